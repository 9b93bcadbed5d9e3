#pragma once

#include <optional>

#include "main/app_state.h"
#include "sync/message.h"
#include "ui/element.h"
#include "ui/task.h"

namespace app {
struct Page;
struct RootMessage;
}  // namespace app

namespace sync_page {

// Placeholder until the page is built: it only closes itself.
struct SyncState {
    using Message = SyncMessage;
    app::AppHandle app;

    static SyncState create(app::AppHandle app);
    static bool is_back(const SyncMessage& msg) { return std::holds_alternative<Back>(msg); }
    bool is_busy() const { return false; }
    ui::Element<SyncMessage> view() const;
    ui::Task<app::RootMessage> update(const SyncMessage& msg);
};

}  // namespace sync_page
