#pragma once

// Small helpers shared by the synchronisation tests: file bytes, database images built for a
// case, and the page opened from the menu as the learner does.

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/app_harness.h"
#include "sync/protocol.h"
#include "sync/state.h"

namespace sync_testing {

std::string read_bytes(const std::filesystem::path& file);
std::set<std::string> folder_names(const std::filesystem::path& dir);

// The bytes of a database file made by running `statements` on a new file.
std::string sqlite_image(const std::vector<std::string>& statements);
// The bytes of a database file made by the program's own opening, then `fill` on it.
std::string program_image(const std::function<void(data_provider::Connection&)>& fill = {});

app::AppHandle app_of(testing_support::AppHarness& h);
lang::WordData add_word(testing_support::AppHarness& h, const std::string& key,
                        const std::string& value);

// Opens the page from the menu and points it at `service`.
sync_page::SyncState& open_sync_page(testing_support::AppHarness& h,
                                     std::shared_ptr<const sync_page::SyncService> service);
void paste_key(testing_support::AppHarness& h, std::optional<std::string> clipboard);

// Sends one message but keeps back the background jobs it starts, so the test decides when a
// transfer ends.
using HeldJob = std::function<std::optional<app::RootMessage>(ui::JobContext&)>;
std::vector<HeldJob> send_holding_jobs(testing_support::AppHarness& h, app::RootMessage msg);
void finish(testing_support::AppHarness& h, std::vector<HeldJob>& jobs);

}  // namespace sync_testing
