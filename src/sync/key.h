#pragma once

#include <string_view>

namespace sync_page {

// A sync key as the service hands it out: exactly 24 ASCII letters and digits. The key goes into
// a URL path, so nothing else may pass, whatever its source (clipboard, service, database file).
bool is_valid_key(std::string_view text);

}  // namespace sync_page
