#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/app_harness.h"

namespace dictionary_testing {

struct Seed {
    std::string key;
    std::string value;
    std::string tags;
    std::uint32_t group = 1;  // 1: the seed group "Слова"; 2: a second group "Кандзи"
    lang::Fields more = {};
};

// The application on a real data.db holding the seeded words (group 1 "Слова", group 2
// "Кандзи"), with the dictionary page open. Every UPDATE or INSERT on `words` is logged by a
// trigger, so a test sees how often a word really reached the database.
class DictionaryApp {
  public:
    explicit DictionaryApp(const std::vector<Seed>& words);

    testing_support::TempDir dir;
    std::filesystem::path db;
    std::unique_ptr<testing_support::AppHarness> h;

    void send(dictionary::DictionaryMessage m) { h->send(app::RootMessage{std::move(m)}); }
    dictionary::DictionaryState& page() { return h->top<dictionary::DictionaryState>(); }
    // The rows' fields with this placeholder ("Слово", "Перевод", "Тэги"), top to bottom.
    std::vector<ui::Element<app::RootMessage>> fields(const std::string& placeholder) const;
    std::vector<std::string> shown_keys() const;
    std::vector<bool> row_checks() const;
    std::vector<ui::Element<app::RootMessage>> row_buttons() const;
    void type_key(std::size_t row, const std::string& text);
    void type_tags(std::size_t row, const std::string& text);
    void tick_tag(const std::string& tag, bool on);
    void tick_row(std::size_t row, bool on);
    std::int64_t writes() const;
    void close() { h.reset(); }
};

// What a fresh connection reads from the file.
std::vector<lang::WordData> stored_words(const std::filesystem::path& db);
std::vector<lang::WordGroup> stored_groups(const std::filesystem::path& db);
std::int64_t query_int(const std::filesystem::path& db, const std::string& sql);
// Runs SQL on the file through a connection of its own (the program's sees the change).
void exec(const std::filesystem::path& db, const std::string& sql);

}  // namespace dictionary_testing
