#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "lang/word.h"
#include "main/app_state.h"
#include "ui/element.h"
#include "ui/task.h"
#include "word/message.h"

namespace app {
struct RootMessage;
}  // namespace app

namespace word {

// One stored word on a page of its own, edited as a copy: nothing reaches the list or the
// database before "Сохранить" or "Удалить".
struct WordState {
    using Message = WordMessage;

    lang::WordData word;
    app::AppHandle app;
    std::size_t index = 0;  // of the word in AppState::words
    // Told the position of the word "Удалить" took out of the list, so the page below can keep
    // what it holds per position aligned with the words.
    std::function<void(std::size_t)> on_deleted;

    static WordState create(lang::WordData word, app::AppHandle app, std::size_t index,
                            std::function<void(std::size_t)> on_deleted = {});

    static bool is_back(const WordMessage& msg) { return std::holds_alternative<Back>(msg); }
    ui::Element<WordMessage> view() const;
    ui::Task<app::RootMessage> update(const WordMessage& msg);
    // A known additional field: its label and a text field named by its key.
    static ui::Element<WordMessage> additional_field(const std::string& text,
                                                     const std::string& label,
                                                     const std::string& key);
};

}  // namespace word
