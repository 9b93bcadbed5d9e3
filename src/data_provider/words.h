#pragma once

#include <vector>

#include "data_provider/sqlite.h"
#include "lang/word.h"

namespace data_provider {

// Start-up loads, in the order SQLite returns the rows. Any unreadable row throws StorageError:
// the program must not start on a partial dictionary.
std::vector<lang::WordData> load_words(Connection& connection);
std::vector<lang::WordGroup> load_word_groups(Connection& connection);

// Inserts a word with id 0 (it takes the new id) or updates the stored one. An update never
// writes group_id: a word stays in the group it was created in.
void update_word(lang::WordData& word, Connection& connection);
// Inserts a group with id 0 (it takes the new id) or renames the stored one.
void save_group(lang::WordGroup& group, Connection& connection);
// Deletes the group; the schema's cascades take its words and their card statistics with it.
void delete_group(const lang::WordGroup& group, Connection& connection);
// Deletes the word; the cascade takes its card statistics.
void delete_word(const lang::WordData& word, Connection& connection);

}  // namespace data_provider
