#include "data_provider/store.h"

namespace data_provider {

std::uint32_t returned_id(Statement& insert) {
    if (!insert.step()) throw StorageError("the insert returned no id");
    std::uint32_t id = insert.column_id(0);
    // Stepped past the row so that the autocommit has happened before the id is handed out.
    insert.run();
    // Id 0 is reserved for "not stored"; a row that got it could never be updated or deleted.
    if (id == 0) throw StorageError("the insert returned id 0");
    return id;
}

void delete_by_id(Connection& connection, std::string_view sql, std::uint32_t id) {
    if (id == 0) return;
    write_or_report([&] { execute(connection, sql, id); });
}

Transaction::Transaction(Connection& connection) : connection_(connection) {
    open_ = write_or_report([&] { connection_.execute("BEGIN IMMEDIATE"); });
}

bool Transaction::commit() {
    if (!open_) return true;
    open_ = false;
    if (write_or_report([&] { connection_.execute("COMMIT"); })) return true;
    // A failed commit may leave the transaction open; nothing of it is kept.
    try {
        connection_.execute("ROLLBACK");
    } catch (const StorageError&) {
    }
    return false;
}

Transaction::~Transaction() {
    if (!open_) return;
    try {
        connection_.execute("ROLLBACK");
    } catch (const StorageError&) {
    }
}

}  // namespace data_provider
