#pragma once

// The whole program without a window: a real database file in a temporary folder, the real
// ScreenState, the deterministic runtime, and the learner's actions by label.

#include <filesystem>
#include <map>
#include <string>

#include "main/screen_state.h"
#include "support/temp_dir.h"
#include "support/test_runtime.h"
#include "support/view_query.h"

namespace testing_support {

// Stores a new word in the first group, in the database and in the in-memory list; the returned
// reference is the list's copy, valid until the list changes.
lang::WordData& store_word(app::AppState& state, const std::string& key, const std::string& value,
                           lang::Fields more = {});

class AppHarness {
public:
    AppHarness();
    explicit AppHarness(const std::filesystem::path& db_file);

    TempDir dir;  // first: the screen's database lives in it
    app::ScreenState screen;
    TestRuntime<app::RootMessage> runtime;

    ui::Element<app::RootMessage> view() const { return screen.view(); }
    // Routes one message as the event loop would, then everything that follows from it.
    void send(app::RootMessage msg);
    void click(const std::string& label);
    void type(const std::string& placeholder, const std::string& text);
    void advance(std::chrono::milliseconds d);
    std::size_t depth() const { return screen.pages.size(); }
    template <class State>
    State& top() {
        return std::get<State>(screen.pages.back().value);
    }
    template <class State>
    bool top_is() const {
        return std::holds_alternative<State>(screen.pages.back().value);
    }
};

}  // namespace testing_support
