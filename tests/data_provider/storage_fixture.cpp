/*
 * Gives each storage test a fresh data.db in its own temporary directory, open on `db`, along with
 * helpers that run raw SQL, count rows and read one text value through that same connection.
 * fail_writes adds a trigger that aborts one kind of write on one table, so a write failure can be
 * reproduced.
 */
#include "storage_fixture.h"

#include <sqlite3.h>

#include <stdexcept>

namespace storage_test {

StorageTest::StorageTest()
    : db_file(dir.path() / "data.db"), db(data_provider::open_database(db_file)) {}

void StorageTest::exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        // sqlite3_exec may leave error null, so a fallback text is used. The message is copied
        // into a std::string before sqlite3_free releases the buffer.
        std::string message = error != nullptr ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error(sql + ": " + message);
    }
}

std::int64_t StorageTest::count(const std::string& table) {
    data_provider::Statement select(db, "SELECT count(*) FROM " + table);
    select.step();
    return select.column_int64(0);
}

std::optional<std::string> StorageTest::query_text(const std::string& sql) {
    data_provider::Statement select(db, sql);
    if (!select.step() || select.is_null(0)) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 0)));
}

void fail_writes(data_provider::Connection& db, const std::string& table, const std::string& kind,
                 const std::string& message) {
    // The trigger is named fail_<table>_<kind>, for example fail_words_INSERT, and tests drop it
    // by that same name. kind must be INSERT, UPDATE or DELETE for the SQL to be valid.
    std::string sql = "CREATE TRIGGER fail_" + table + "_" + kind + " BEFORE " + kind + " ON " +
                      table + " BEGIN SELECT RAISE(ABORT, '" + message + "'); END";
    if (sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        throw std::runtime_error(sqlite3_errmsg(db.get()));
    }
}

}  // namespace storage_test
