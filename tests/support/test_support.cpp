/*
 * Implements the support pieces the tests share. TempDir makes a unique folder with mkdtemp and
 * removes it on destruction. store_word writes a word both to the database and to the in-memory
 * list. AppHarness boots the real screen from a database file and sends every message through
 * ScreenState::update, with the deterministic runtime handling whatever tasks each update returns.
 */
#include <stdlib.h>

#include <stdexcept>
#include <system_error>

#include "support/app_harness.h"

#include <gtest/gtest.h>

#include "data_provider/words.h"

namespace testing_support {

TempDir::TempDir() {
    // mkdtemp replaces the trailing XXXXXX with unique characters in place and creates the folder.
    std::string pattern = (std::filesystem::temp_directory_path() / "zenkari-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

lang::WordData& store_word(app::AppState& state, const std::string& key, const std::string& value,
                           lang::Fields more) {
    lang::WordData word;
    word.key = key;
    word.value = value;
    word.more = std::move(more);
    // The word goes into the first group, so the state must hold at least one group.
    word.group_id = state.word_groups.front().id;
    data_provider::update_word(word, state.connection);
    // update_word is expected to give the new word a nonzero id.
    EXPECT_NE(word.id, 0u);
    state.words.push_back(std::move(word));
    return state.words.back();
}

// dir is declared before screen, so the folder already exists when the database file is created in
// it.
AppHarness::AppHarness() : screen(app::ScreenState::boot_from(dir.path() / "data.db")) {}

AppHarness::AppHarness(const std::filesystem::path& db_file)
    : screen(app::ScreenState::boot_from(db_file)) {}

void AppHarness::send(app::RootMessage msg) {
    // The first task is run here and settle then handles everything it leads to, which is how a
    // single send reaches a quiet state.
    auto update = [this](app::RootMessage m) { return screen.update(std::move(m)); };
    runtime.run(update(std::move(msg)));
    runtime.settle(update);
}

void AppHarness::click(const std::string& label) {
    auto b = find_button(view(), label);
    // A disabled button carries an empty on_press; the failed assertion returns from click without
    // sending anything.
    ASSERT_TRUE(b.on_press) << "button \"" << label << "\" is disabled";
    send(b.on_press());
}

void AppHarness::type(const std::string& placeholder, const std::string& text) {
    auto input = find_input(view(), placeholder);
    ASSERT_TRUE(input.on_input);
    send(input.on_input(text));
}

void AppHarness::advance(std::chrono::milliseconds d) {
    runtime.advance(d, [this](app::RootMessage m) { return screen.update(std::move(m)); });
}

}  // namespace testing_support
