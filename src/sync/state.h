#pragma once

#include <memory>
#include <optional>
#include <string>

#include "main/app_state.h"
#include "sync/message.h"
#include "sync/protocol.h"
#include "ui/element.h"
#include "ui/task.h"

namespace app {
struct Page;
struct RootMessage;
}  // namespace app

namespace sync_page {

// The synchronisation page: obtain a sync key, then upload or download the whole database.
struct SyncState {
    using Message = SyncMessage;
    app::AppHandle app;
    // Phase of the progress animation, 0 … 5.
    float progress = 0;
    // A transfer started here is running; a second one must not start while the file is in use.
    bool busy = false;
    // How the last transfer (or key request) ended, for the learner.
    std::string status;
    // Shared with the jobs it starts, which may outlive the page.
    std::shared_ptr<const SyncService> service = SyncService::standard();

    static SyncState create(app::AppHandle app);
    static bool is_back(const SyncMessage& msg) { return std::holds_alternative<Back>(msg); }
    bool is_busy() const { return busy; }
    ui::Element<SyncMessage> view() const;
    ui::Task<app::RootMessage> update(const SyncMessage& msg);
};

}  // namespace sync_page
