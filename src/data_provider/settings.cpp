/*
 * Stores string settings in a key-value table whose text id is the key. Reads treat step and read
 * failures as "unset". Writes and deletes follow the write policy. set_setting first lists every
 * key to choose between UPDATE and INSERT.
 */
#include "data_provider/settings.h"

#include <algorithm>

#include "data_provider/store.h"

namespace data_provider {

std::optional<std::string> get_setting(std::string key, Connection& connection) {
    Statement select(connection, "SELECT value FROM settings WHERE id = ?1");
    // Bound outside the try, so a bind failure still reaches the caller as StorageError.
    select.bind(1, key);
    try {
        if (!select.step() || select.is_null(0)) return std::nullopt;
        return select.column_text(0);
    } catch (const StorageError&) {
        // Unreadable counts as unset: at worst synchronisation starts switched off.
        return std::nullopt;
    }
}

std::vector<std::string> get_settings_list(Connection& connection) {
    std::vector<std::string> keys;
    Statement select(connection, "SELECT id FROM settings");
    while (select.step()) keys.push_back(select.column_text(0));
    return keys;
}

void set_setting(std::string key, std::string value, Connection& connection) {
    std::vector<std::string> keys = get_settings_list(connection);
    // A linear search over all keys. For example, with keys {"a", "b"}, key "b" takes the UPDATE
    // path and key "c" takes the INSERT.
    bool exists = std::find(keys.begin(), keys.end(), key) != keys.end();
    write_or_report([&] {
        execute(connection,
                exists ? "update settings\nset value = ?2\nwhere id = ?1"
                       : "INSERT into settings (id, value) VALUES (?1, ?2)",
                key, value);
    });
}

void delete_settings(std::string key, Connection& connection) {
    write_or_report([&] { execute(connection, "DELETE FROM settings WHERE id = ?1", key); });
}

}  // namespace data_provider
