#pragma once

#include <optional>

#include "main/app_state.h"
#include "repetition/message.h"
#include "ui/element.h"
#include "ui/task.h"

namespace app {
struct Page;
struct RootMessage;
}  // namespace app

namespace repetition {

// Placeholder until the page is built: it only closes itself.
struct RepetitionState {
    using Message = RepetitionMessage;
    app::AppHandle app;

    static bool is_back(const RepetitionMessage& msg) { return std::holds_alternative<Back>(msg); }
    ui::Element<RepetitionMessage> view() const;
    ui::Task<app::RootMessage> update(const RepetitionMessage& msg);
};

}  // namespace repetition
