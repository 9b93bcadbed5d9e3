#pragma once

#include <cstddef>
#include <filesystem>

namespace synthetic {

// Writes a new data.db at `db_file` through the program's own store functions: the five groups
// (the seed group first), the first `words` synthetic words and `card_sets` card sets with simple
// filters, and a sync key. Refuses to touch an existing file. Throws std::runtime_error.
void write_bench_db(const std::filesystem::path& db_file, std::size_t words, std::size_t card_sets);

}  // namespace synthetic
