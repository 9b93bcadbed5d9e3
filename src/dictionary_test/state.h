#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dictionary_test/message.h"
#include "lang/word.h"
#include "ui/element.h"
#include "ui/task.h"

namespace app {
struct RootMessage;
}  // namespace app

namespace dictionary_test {

// Asks copies of the selected words in laps, each lap in a new random order; nothing of it is
// stored.
struct DictionaryQuizState {
    using Message = DictionaryQuizMessage;

    // Shown before the first question; a word whose asked text is this is passed over the same way.
    static constexpr const char* not_started = "---";

    std::vector<lang::WordData> words;
    std::vector<lang::WordData> queue;
    std::string input;
    std::string prompt = not_started;
    std::string answer;
    std::int32_t total = 0;
    std::int32_t correct = 0;
    std::int32_t wrong = 0;
    std::int32_t laps = 0;
    bool revealed = false;
    bool reverse = false;
    bool no_typing = false;

    static DictionaryQuizState create(std::vector<lang::WordData> words, bool reverse,
                                      bool no_typing);

    static bool is_back(const DictionaryQuizMessage& msg) {
        return std::holds_alternative<Finish>(msg);
    }
    ui::Element<DictionaryQuizMessage> view() const;
    ui::Element<DictionaryQuizMessage> laps_row() const;
    ui::Task<app::RootMessage> update(const DictionaryQuizMessage& msg);
    void show_next();
    bool is_right() const;
};

}  // namespace dictionary_test
