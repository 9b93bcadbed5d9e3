/*
 * Tests the key-value settings table: a second write to a key replaces its value, keys match by
 * exact bytes, values that are not text read as unset, and deleting an absent key is silent.
 * Without a settings table, reads throw StorageError while a delete only prints the error.
 */
#include "data_provider/settings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "storage_fixture.h"

namespace {

using namespace data_provider;
using storage_test::StorageTest;
using storage_test::TempDir;

using SettingsStore = StorageTest;

TEST_F(SettingsStore, SetReplaceReadAndDelete) {
    EXPECT_EQ(get_setting("SYNC_KEY", db), std::nullopt);

    set_setting("SYNC_KEY", "first", db);
    // Replaces rather than appends, so one row remains.
    set_setting("SYNC_KEY", "second", db);
    EXPECT_EQ(count("settings"), 1);
    EXPECT_EQ(get_setting("SYNC_KEY", db), "second");

    // Keys compare byte for byte.
    EXPECT_EQ(get_setting("sync_key", db), std::nullopt);
    set_setting("sync_key", "other", db);
    EXPECT_EQ(get_setting("SYNC_KEY", db), "second");
    EXPECT_EQ(get_settings_list(db), (std::vector<std::string>{"SYNC_KEY", "sync_key"}));

    delete_settings("SYNC_KEY", db);
    EXPECT_EQ(get_setting("SYNC_KEY", db), std::nullopt);
    EXPECT_EQ(get_setting("sync_key", db), "other");

    testing::internal::CaptureStdout();
    // Deleting an absent key is not an error and prints nothing.
    delete_settings("never-set", db);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Anything but a text value counts as unset, so start-up goes on with synchronisation off.
TEST_F(SettingsStore, NonTextValueReadsAsUnset) {
    const char* values[] = {"NULL", "X'41'"};
    for (const char* value : values) {
        SCOPED_TRACE(value);
        exec("DELETE FROM settings");
        exec(std::string("INSERT INTO settings (id, value) VALUES ('SYNC_KEY', ") + value + ")");
        EXPECT_EQ(get_setting("SYNC_KEY", db), std::nullopt);
    }
}

TEST(SettingsWithoutTable, ReadsStopButDeletesOnlyReport) {
    TempDir tmp;
    // An existing empty file is opened without getting a schema, so the settings table is missing.
    std::ofstream(tmp.path() / "data.db").close();
    Connection db = open_database(tmp.path() / "data.db");

    EXPECT_THROW(get_setting("SYNC_KEY", db), StorageError);
    EXPECT_THROW(get_settings_list(db), StorageError);

    testing::internal::CaptureStdout();
    EXPECT_NO_THROW(delete_settings("SYNC_KEY", db));
    // The SQLite message is printed verbatim with a newline instead of being thrown.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "no such table: settings\n");
}

}  // namespace
