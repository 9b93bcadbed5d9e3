#include "sync/key.h"

#include <algorithm>

namespace sync_page {

bool is_valid_key(std::string_view text) {
    // Not std::isalnum: it follows the locale and could let other bytes through.
    auto ascii_alnum = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    };
    return text.size() == 24 && std::all_of(text.begin(), text.end(), ascii_alnum);
}

}  // namespace sync_page
