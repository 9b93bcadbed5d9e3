#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "main/app_state.h"

namespace sync_page {

// Neither direction accepts a database image larger than this.
inline constexpr std::size_t kMaxImageBytes = std::size_t{2} << 30;

// The whole database file as it stands once every committed change is in it. Taken in one step
// under the AppState lock, which every write goes through, so no write can land half-way.
// Throws SyncError.
std::string take_image(const app::AppHandle& app);

// Replaces the database file with a downloaded image and brings AppState in line with it.
// The image is accepted only when it is an intact SQLite database with the program's five tables;
// the replaced file stays as data.db.previous. The sync key stays the one AppState holds. On any
// failure the database file is left as it was (or put back) and SyncError says why.
void install_image(std::string_view image, const app::AppHandle& app);

}  // namespace sync_page
