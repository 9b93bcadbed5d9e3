#pragma once

#include <optional>

#include "main/app_state.h"
#include "word/message.h"
#include "ui/element.h"
#include "ui/task.h"

namespace app {
struct Page;
struct RootMessage;
}  // namespace app

namespace word {

// Placeholder until the page is built: it only closes itself.
struct WordState {
    using Message = WordMessage;
    app::AppHandle app;

    static bool is_back(const WordMessage& msg) { return std::holds_alternative<Back>(msg); }
    ui::Element<WordMessage> view() const;
    ui::Task<app::RootMessage> update(const WordMessage& msg);
};

}  // namespace word
