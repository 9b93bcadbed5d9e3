#pragma once

#include <string>
#include <vector>

#include "lang/kana_set.h"
#include "ui/element.h"
#include "ui/task.h"
#include "writing/message.h"

namespace app {
struct RootMessage;
}

namespace writing {

// Shows romaji to be written on paper, then the kana to check them against.
struct WritingState {
    using Message = WritingMessage;
    std::string current;
    std::vector<lang::KanaPair> queue;
    std::vector<lang::KanaPair> all;
    std::string kana_line;
    std::string romaji_line;
    std::string next_label = "Дальше";
    bool show_all = false;

    static WritingState create(const lang::KanaSet& kana);
    static bool is_back(const WritingMessage& msg) { return std::holds_alternative<Finish>(msg); }
    ui::Element<WritingMessage> view() const;
    ui::Task<app::RootMessage> update(const WritingMessage& msg);
};

}  // namespace writing
