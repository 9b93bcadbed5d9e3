#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "data_provider/sqlite.h"
#include "support/temp_dir.h"

namespace storage_test {

using TempDir = testing_support::TempDir;

// A test with a freshly created data.db open on `db`.
class StorageTest : public ::testing::Test {
  protected:
    StorageTest();

    // Raw SQL for setting up rows the stores would never write themselves.
    void exec(const std::string& sql);
    std::int64_t count(const std::string& table);
    // The first column of the first row, as text; nothing for NULL or no row.
    std::optional<std::string> query_text(const std::string& sql);

    TempDir dir;
    std::filesystem::path db_file;
    data_provider::Connection db;
};

// Makes every write of the given kind on `table` fail with `message`, the way a full disk or a
// locked file would, but reproducibly.
void fail_writes(data_provider::Connection& db, const std::string& table, const std::string& kind,
                 const std::string& message);

}  // namespace storage_test
