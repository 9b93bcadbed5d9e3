#pragma once

#include <iostream>

#include "data_provider/sqlite.h"

namespace data_provider {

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

// Runs an INSERT … RETURNING id to its end and gives the new row's id. The statement is stepped
// past its row so that the autocommit has happened before the id is handed out.
std::uint32_t insert_returning_id(Statement& insert);

}  // namespace data_provider
