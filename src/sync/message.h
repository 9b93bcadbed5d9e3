#pragma once

#include <variant>

namespace sync_page {

struct Back { bool operator==(const Back&) const = default; };

using SyncMessage = std::variant<Back>;

}  // namespace sync_page
