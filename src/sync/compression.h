#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sync_page {

// The file image as the service stores it: one zstd frame at level 3, no dictionary.
std::string compress_image(std::string_view image);

// Decodes a whole answer of the service. Throws SyncError when it is not zstd, is cut short, or
// would grow beyond `limit` bytes (a small answer can claim an enormous size).
std::string decompress_image(std::string_view frame, std::size_t limit);

}  // namespace sync_page
