/*
 * The sync page's reaction to each message. Each SyncMessage updates busy, progress and status on
 * SyncState and may return a Task. Transfers and key requests run as background jobs and come back
 * as Done, SetKey or KeyFailed messages. While busy, a Tick every 200 ms cycles progress through 0
 * to 5. The key lives both in AppState and in the SYNC_KEY setting, and every key change writes
 * both while holding the AppState lock.
 */
#include "sync/state.h"

#include <chrono>
#include <exception>

#include "data_provider/settings.h"
#include "main/page.h"
#include "main/root_message.h"
#include "sync/error.h"
#include "sync/key.h"

namespace sync_page {

namespace {

using Task = ui::Task<app::RootMessage>;

constexpr std::chrono::milliseconds kTick{200};
constexpr const char* kSettingKey = "SYNC_KEY";

// Lifts a page message into the root message type, which is the only kind a task can deliver.
app::RootMessage wrap(SyncMessage m) { return app::RootMessage{std::move(m)}; }

Task tick_later() { return Task::after(kTick, wrap(Tick{})); }

// Runs a transfer on a worker; whatever happens, it ends with Done so the page leaves its busy
// state. No exception leaves the job.
Task transfer(Transfer kind, std::shared_ptr<const SyncService> service, std::string key,
              app::AppHandle app) {
    return Task::perform(
        [kind, service = std::move(service), key = std::move(key),
         app = std::move(app)](ui::JobContext&) -> std::optional<app::RootMessage> {
            // Starts with an empty error, so reaching the end without a throw reports success.
            Done done{kind, {}};
            try {
                if (kind == Transfer::Upload) {
                    service->send_data(key, app);
                } else {
                    service->load_data(key, app);
                }
            } catch (const SyncError& e) {
                done.error = e.what();
            } catch (const std::bad_alloc&) {
                done.error = "не хватает памяти";
            } catch (const std::exception&) {
                done.error = "внутренняя ошибка";
            }
            return wrap(std::move(done));
        });
}

Task request_key(std::shared_ptr<const SyncService> service) {
    return Task::perform(
        [service = std::move(service)](ui::JobContext&) -> std::optional<app::RootMessage> {
            try {
                std::string text = service->first_sync();
                // The whole answer must be a valid key, so a padded or otherwise odd body counts
                // as no key.
                if (!is_valid_key(text)) return wrap(KeyFailed{"сервер не выдал ключ"});
                return wrap(SetKey{std::move(text)});
            } catch (const SyncError& e) {
                return wrap(KeyFailed{e.what()});
            } catch (const std::exception&) {
                return wrap(KeyFailed{"внутренняя ошибка"});
            }
        });
}

}  // namespace

SyncState SyncState::create(app::AppHandle app) {
    SyncState page;
    page.app = std::move(app);
    return page;
}

ui::Task<app::RootMessage> SyncState::update(const SyncMessage& msg) {
    return std::visit(
        [this](const auto& m) -> Task {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, Back>) {
                // Reaches the page only while busy: the root closes an idle page itself.
                return {};
            } else if constexpr (std::is_same_v<M, CopyKey>) {
                // Copies the key under the lock; the lock is released at the end of this
                // statement.
                std::optional<std::string> key = app.lock()->sync_key;
                if (!key) return {};
                return Task::clipboard_write(*key);
            } else if constexpr (std::is_same_v<M, CreateKey>) {
                return request_key(service);
            } else if constexpr (std::is_same_v<M, PasteKey>) {
                return Task::clipboard_read([](std::optional<std::string> text) {
                    // No clipboard text becomes an empty SetKey, which the SetKey branch then
                    // drops as invalid.
                    return wrap(SetKey{text.value_or(std::string{})});
                });
            } else if constexpr (std::is_same_v<M, SetKey>) {
                // Invalid text is ignored silently, and the previous status stays.
                if (!is_valid_key(m.text)) return {};
                auto state = app.lock();
                state->sync_key = m.text;
                data_provider::set_setting(kSettingKey, m.text, state->connection);
                status.clear();
                return {};
            } else if constexpr (std::is_same_v<M, Upload> || std::is_same_v<M, Download>) {
                // The buttons stay live while busy; a second transfer would read the file while
                // the first rewrites it, so the press is dropped.
                if (busy) return {};
                std::optional<std::string> key = app.lock()->sync_key;
                if (!key) return {};
                // Set before the tasks start, so a press that arrives meanwhile is dropped. The
                // batch starts the tick loop and the job together, and the job gets its own copy
                // of the key.
                busy = true;
                progress = 0;
                status.clear();
                Transfer kind = std::is_same_v<M, Upload> ? Transfer::Upload : Transfer::Download;
                return Task::batch({tick_later(), transfer(kind, service, std::move(*key), app)});
            } else if constexpr (std::is_same_v<M, Tick>) {
                progress += 1;
                // Cycles through 0 to 5: 5 becomes 6 and then 0.
                if (progress > 5) progress = 0;
                // Once Done has cleared busy, the next Tick schedules nothing, which ends the
                // loop.
                return busy ? tick_later() : Task{};
            } else if constexpr (std::is_same_v<M, Done>) {
                busy = false;
                if (!m.error.empty()) {
                    status = "Ошибка синхронизации: " + m.error;
                } else {
                    status =
                        m.transfer == Transfer::Upload ? "Данные отправлены" : "Данные загружены";
                }
                return {};
            } else if constexpr (std::is_same_v<M, KeyFailed>) {
                status = "Ошибка синхронизации: " + m.error;
                return {};
            } else {
                // Adding an alternative to SyncMessage fails to compile until a branch above
                // handles it.
                static_assert(std::is_same_v<M, DisableSync>);
                auto state = app.lock();
                state->sync_key.reset();
                data_provider::delete_settings(kSettingKey, state->connection);
                // A running transfer keeps the key it was given and goes on, and its Done will set
                // the status.
                if (!busy) status.clear();
                return {};
            }
        },
        msg);
}

}  // namespace sync_page
