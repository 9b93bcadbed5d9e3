#pragma once

#include <optional>
#include <string>
#include <vector>

#include "data_provider/sqlite.h"

namespace data_provider {

// The value stored under key, or nothing when there is no row, the value is NULL or reading it
// fails. Only a statement that cannot be prepared or bound throws StorageError.
std::optional<std::string> get_setting(std::string key, Connection& connection);

// Every key in the table. Throws StorageError on any failure.
std::vector<std::string> get_settings_list(Connection& connection);

// Inserts or replaces the value under key. A failed write is printed, not thrown.
void set_setting(std::string key, std::string value, Connection& connection);

// Removes the key; a key without a row is not an error. A failure is printed, not thrown.
void delete_settings(std::string key, Connection& connection);

}  // namespace data_provider
