#pragma once

#include <vector>

#include "data_provider/sqlite.h"
#include "lang/card_set_settings.h"
#include "lang/card_stat.h"

namespace data_provider {

// The statistics of one card set, their set_id taken from `settings`. Any unreadable row throws
// StorageError, a last_opened that is not a date-time included.
std::vector<lang::CardStat> load_stats_of_set(const lang::CardSetSettings& settings,
                                              Connection& connection);

// Inserts the statistic, which takes the new id (it stays 0 if the insert fails).
void add_stat(lang::CardStat& stat, Connection& connection);

// Stores a graded card's new score and time. A statistic with id 0 has no row and is skipped.
void update_stat_score(const lang::CardStat& stat, Connection& connection);

// Deletes one statistic, for a word that has left its set.
void delete_stat(const lang::CardStat& stat, Connection& connection);

}  // namespace data_provider
