#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <iostream>
#include <string_view>

#include "data_provider/sqlite.h"

// Helpers shared by the stores: their two failure policies and one-shot statements.
namespace data_provider {

// The load policy: any failure stops start-up, with a message that says what was being loaded.
template <class Load>
auto load_or_throw(const char* what, Load&& load) {
    try {
        return load();
    } catch (const StorageError& error) {
        throw StorageError(fmt::format("cannot load {}: {}", what, error.what()));
    }
}

// The write policy of every store: a failed write prints SQLite's message and a line break on
// standard output and is abandoned; the program carries on with its in-memory state. Returns
// whether the write went through.
template <class Write>
bool write_or_report(Write&& write) {
    try {
        write();
        return true;
    } catch (const StorageError& error) {
        std::cout << error.what() << std::endl;
        return false;
    }
}

// Runs a statement with the arguments as ?1, ?2, … to its end.
template <class... Args>
void execute(Connection& connection, std::string_view sql, const Args&... args) {
    Statement statement(connection, sql);
    statement.bind_all(args...);
    statement.run();
}

// Runs a statement that ends in RETURNING id to its end and gives the new row's id.
std::uint32_t returned_id(Statement& insert);

template <class... Args>
std::uint32_t insert_returning_id(Connection& connection, std::string_view sql,
                                  const Args&... args) {
    Statement insert(connection, sql);
    insert.bind_all(args...);
    return returned_id(insert);
}

// Many writes under one commit. Every commit waits for the disk, so ten thousand single-row
// commits take minutes where one commit of ten thousand rows takes a moment. Failures follow the
// write policy: when the transaction cannot begin, the writes commit one by one as they would
// without it; when it cannot commit, it is rolled back and commit() says so.
class Transaction {
  public:
    explicit Transaction(Connection& connection);
    ~Transaction();  // rolls back what was not committed
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Whether the writes since the start are stored.
    bool commit();

  private:
    Connection& connection_;
    bool open_ = false;
};

// Runs "DELETE … WHERE id = ?1" under the write policy; id 0 was never stored and runs nothing.
void delete_by_id(Connection& connection, std::string_view sql, std::uint32_t id);

}  // namespace data_provider
