#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lang/kana_set.h"
#include "quiz/message.h"
#include "ui/element.h"
#include "ui/task.h"

namespace app {
struct RootMessage;
}

namespace quiz {

// Shows one kana and judges the typed romaji as soon as it is as long as the expected one.
struct QuizState {
    using Message = QuizMessage;
    std::string shown;
    std::string input;
    std::string answer;
    lang::KanaSet kana;
    std::vector<lang::KanaPair> queue;
    std::int32_t total = 0;
    std::int32_t correct = 0;
    std::int32_t wrong = 0;
    bool hint = false;

    static QuizState create();
    static bool is_back(const QuizMessage& msg) { return std::holds_alternative<Finish>(msg); }
    ui::Element<QuizMessage> view() const;
    ui::Task<app::RootMessage> update(const QuizMessage& msg);
    void update_showed();
};

}  // namespace quiz
