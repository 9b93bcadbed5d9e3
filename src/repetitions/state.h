#pragma once

#include <optional>

#include "main/app_state.h"
#include "repetitions/message.h"
#include "ui/element.h"
#include "ui/task.h"

namespace app {
struct Page;
struct RootMessage;
}  // namespace app

namespace repetitions {

// Placeholder until the page is built: it only closes itself.
struct RepetitionsState {
    using Message = RepetitionsMessage;
    app::AppHandle app;

    static RepetitionsState create(app::AppHandle app);
    // The page a message opens, or app::Back to close this one.
    std::optional<app::Page> navigate(const RepetitionsMessage& msg) const;
    ui::Element<RepetitionsMessage> view() const;
    ui::Task<app::RootMessage> update(const RepetitionsMessage& msg);
};

}  // namespace repetitions
