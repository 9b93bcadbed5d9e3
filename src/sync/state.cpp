#include "sync/state.h"

#include "main/page.h"
#include "main/root_message.h"

namespace sync_page {

SyncState SyncState::create(app::AppHandle app) { return SyncState{std::move(app)}; }

ui::Element<SyncMessage> SyncState::view() const {
    return ui::container(ui::column<SyncMessage>({ui::button<SyncMessage>("Назад", Back{})}))
        .padding(10);
}

ui::Task<app::RootMessage> SyncState::update(const SyncMessage&) { return {}; }

}  // namespace sync_page
