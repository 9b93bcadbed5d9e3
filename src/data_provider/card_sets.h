#pragma once

#include <vector>

#include "data_provider/sqlite.h"
#include "lang/card_set_settings.h"

namespace data_provider {

// Start-up load, in the order SQLite returns the rows. The fields kept only in memory take their
// initial values. Any unreadable row throws StorageError.
std::vector<lang::CardSetSettings> load_card_sets(Connection& connection);

// Inserts a set with id 0 (it takes the new id) or updates the stored one.
void update_card_set(lang::CardSetSettings& settings, Connection& connection);

// Deletes the set; the schema's cascade takes its card statistics.
void delete_card_set(const lang::CardSetSettings& settings, Connection& connection);

}  // namespace data_provider
