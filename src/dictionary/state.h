#pragma once

#include <optional>

#include "main/app_state.h"
#include "dictionary/message.h"
#include "ui/element.h"
#include "ui/task.h"

namespace app {
struct Page;
struct RootMessage;
}  // namespace app

namespace dictionary {

// Placeholder until the page is built: it only closes itself.
struct DictionaryState {
    using Message = DictionaryMessage;
    app::AppHandle app;

    static DictionaryState create(app::AppHandle app);
    // The page a message opens, or app::Back to close this one.
    std::optional<app::Page> navigate(const DictionaryMessage& msg) const;
    ui::Element<DictionaryMessage> view() const;
    ui::Task<app::RootMessage> update(const DictionaryMessage& msg);
};

}  // namespace dictionary
