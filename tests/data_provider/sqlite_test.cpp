/*
 * Tests locating the data folder and opening the database file. app_data_dir is driven through
 * XDG_DATA_HOME and HOME, which ScopedEnv changes process-wide and restores when it goes out of
 * scope. open_database gives a new file the schema, a seed group and foreign keys, but leaves an
 * existing file, even an empty one, as it is. Other tests cover cascades across tables and the WAL
 * checkpoint's error handling.
 */
#include "data_provider/sqlite.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <set>

#include "data_provider/card_sets.h"
#include "data_provider/card_stats.h"
#include "data_provider/settings.h"
#include "data_provider/words.h"
#include "storage_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace data_provider;
using storage_test::StorageTest;
using storage_test::TempDir;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
  public:
    // Keeps only the name pointer, so the name must outlive the object; string literals do.
    // nullopt unsets the variable.
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

std::set<std::string> table_names(Connection& db) {
    std::set<std::string> names;
    Statement select(db, "SELECT name FROM sqlite_master WHERE type = 'table'");
    while (select.step()) names.insert(select.column_text(0));
    names.erase("sqlite_sequence");  // SQLite's own bookkeeping for AUTOINCREMENT
    return names;
}

TEST(AppDataDir, FollowsXdgDataHomeAndCreatesOnlyItsOwnFolder) {
    TempDir tmp;
    fs::create_directories(tmp.path() / "home" / ".local" / "share");
    fs::create_directories(tmp.path() / "xdg");
    // HOME points into the temporary folder with ~/.local/share already made, since app_data_dir
    // creates only its last folder and must never touch the real home.
    ScopedEnv home("HOME", (tmp.path() / "home").string());

    struct Case {
        const char* name;
        std::optional<std::string> xdg;
        std::optional<fs::path> expected;  // nothing: StorageError
    };
    const Case cases[] = {
        {"absolute XDG_DATA_HOME", (tmp.path() / "xdg").string(), tmp.path() / "xdg" / "zenkari"},
        {"unset falls back to ~/.local/share", std::nullopt,
         tmp.path() / "home" / ".local" / "share" / "zenkari"},
        {"relative value is ignored", std::string("relative/dir"),
         tmp.path() / "home" / ".local" / "share" / "zenkari"},
        {"missing parent is not created", (tmp.path() / "absent" / "deeper").string(),
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Constructed inside the loop, so each case's value is restored before the next case sets
        // its own.
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        if (!c.expected) {
            EXPECT_THROW(app_data_dir(), StorageError);
            // The throw must come before any of the missing parents is created.
            EXPECT_FALSE(fs::exists(tmp.path() / "absent"));
            continue;
        }
        EXPECT_EQ(app_data_dir(), *c.expected);
        EXPECT_TRUE(fs::is_directory(*c.expected));
        // A second call finds the folder and leaves it alone.
        EXPECT_EQ(app_data_dir(), *c.expected);
    }
}

TEST(OpenDatabase, FirstStartCreatesFolderFileSchemaAndSeedGroup) {
    TempDir tmp;
    // app_data_dir reads this, so the whole first start happens inside the temporary folder.
    ScopedEnv xdg("XDG_DATA_HOME", tmp.path().string());
    fs::path db_file = app_data_dir() / "data.db";
    ASSERT_FALSE(fs::exists(db_file));

    Connection db = open_database(db_file);

    EXPECT_TRUE(fs::is_regular_file(db_file));
    EXPECT_EQ(table_names(db),
              (std::set<std::string>{"card_set", "card_stats", "settings", "word_group", "words"}));
    // A new file holds exactly one group, id 1, from the seed.
    EXPECT_EQ(load_word_groups(db), (std::vector<lang::WordGroup>{{1, "Слова"}}));
    EXPECT_TRUE(load_words(db).empty());
    EXPECT_TRUE(load_card_sets(db).empty());
    EXPECT_TRUE(get_settings_list(db).empty());

    Statement pragma(db, "PRAGMA foreign_keys");
    ASSERT_TRUE(pragma.step());
    // Foreign keys are on for this connection, which the cascade tests depend on.
    EXPECT_EQ(pragma.column_int64(0), 1);
}

TEST(OpenDatabase, SecondStartChangesNothing) {
    TempDir tmp;
    fs::path db_file = tmp.path() / "data.db";
    lang::WordData word{0, "水", "вода", "", {{"reading", "みず"}}, 1};
    {
        Connection db = open_database(db_file);
        update_word(word, db);
        set_setting("SYNC_KEY", "abc", db);
    }
    // Reopening runs no schema or seed step again: the word, the single group and the setting are
    // as left.
    Connection db = open_database(db_file);
    EXPECT_EQ(load_words(db), std::vector<lang::WordData>{word});
    EXPECT_EQ(load_word_groups(db).size(), 1u);  // no second seed row
    EXPECT_EQ(get_setting("SYNC_KEY", db), "abc");
}

// An existing empty file counts as existing: it gets no tables, every load throws, and the file
// stays at zero bytes.
TEST(OpenDatabase, ExistingEmptyFileGetsNoSchemaAndFailsToLoad) {
    TempDir tmp;
    fs::path db_file = tmp.path() / "data.db";
    std::ofstream(db_file).close();

    Connection db = open_database(db_file);

    EXPECT_TRUE(table_names(db).empty());
    EXPECT_THROW(load_word_groups(db), StorageError);
    EXPECT_THROW(load_words(db), StorageError);
    EXPECT_THROW(load_card_sets(db), StorageError);
    EXPECT_EQ(fs::file_size(db_file), 0u);
}

// Creation fails at the first CREATE, and open_database must remove the database file it had just
// made.
TEST(OpenDatabase, FailedCreationLeavesNoHalfMadeFile) {
    TempDir tmp;
    fs::path db_file = tmp.path() / "data.db";
    // SQLite cannot write its rollback journal where a folder stands, so the first CREATE fails.
    fs::create_directory(tmp.path() / "data.db-journal");

    EXPECT_THROW(open_database(db_file), StorageError);
    EXPECT_FALSE(fs::exists(db_file));
}

TEST(OpenDatabase, UnopenablePathThrows) {
    TempDir tmp;
    fs::create_directory(tmp.path() / "data.db");  // a folder where the file belongs
    EXPECT_THROW(open_database(tmp.path() / "data.db"), StorageError);
    // open_existing must fail on a missing file rather than create it.
    EXPECT_THROW(open_existing(tmp.path() / "missing.db"), StorageError);
    EXPECT_FALSE(fs::exists(tmp.path() / "missing.db"));
}

TEST_F(StorageTest, WordInsertedWithoutGroupBelongsToSeedGroup) {
    exec("INSERT INTO words (key, value, tags, more) VALUES ('k', 'v', '', '{}')");
    // A word inserted without group_id falls back to group 1, the seed group.
    EXPECT_EQ(load_words(db).at(0).group_id, 1u);
}

// Each case deletes one parent row and says which rows must be gone afterwards. Foreign keys are
// per connection, so these fail if a connection is handed out without them.
TEST_F(StorageTest, DeletesCascadeThroughTheSchema) {
    struct Case {
        const char* name;
        void (*remove)(Connection&);
        std::int64_t words_left, stats_left;
    };
    // Group 2 holds only word 10, so deleting it or word 10 leaves words 11 and 12 and their two
    // statistics. Set 5 owns the text '5' row and the integer 5 row, so deleting it leaves only
    // the statistic of set 6.
    const Case cases[] = {
        {"group takes its words and their statistics",
         [](Connection& c) {
             delete_group(lang::WordGroup{2, "g"}, c);
         },
         2, 2},
        {"word takes its statistics",
         [](Connection& c) { delete_word(lang::WordData{.id = 10}, c); }, 2, 2},
        {"card set takes its statistics though set_id is text",
         [](Connection& c) { delete_card_set(lang::CardSetSettings{.id = 5}, c); }, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilds the same rows for every case but keeps seed group 1, which words 11 and 12 use.
        exec(
            "DELETE FROM card_stats; DELETE FROM words; DELETE FROM card_set;"
            "DELETE FROM word_group WHERE id > 1;"
            "INSERT INTO word_group (id, name) VALUES (2, 'g');"
            "INSERT INTO words (id, key, value, tags, more, group_id) VALUES"
            " (10, 'a', '', '', '{}', 2), (11, 'b', '', '', '{}', 1), (12, 'c', '', '', '{}', 1);"
            "INSERT INTO card_set (id, name, forward, backward, filter) VALUES"
            " (5, 's', '', '', 'true'), (6, 't', '', '', 'true');"
            // One row as an old file holds it (text), two as the program binds it (integer).
            "INSERT INTO card_stats (word_id, set_id, score, last_opened) VALUES"
            " (10, '5', 1, 'x'), (11, 5, 1, 'x'), (12, 6, 1, 'x');");
        c.remove(db);
        EXPECT_EQ(count("words"), c.words_left);
        EXPECT_EQ(count("card_stats"), c.stats_left);
    }
}

TEST(Checkpoint, TruncatesTheWriteAheadLog) {
    TempDir tmp;
    fs::path db_file = tmp.path() / "data.db";
    Connection db = open_database(db_file);
    db.execute("PRAGMA journal_mode = WAL");
    set_setting("SYNC_KEY", "k", db);
    // In WAL mode the write goes into the -wal file first, so it must be non-empty before the
    // checkpoint.
    ASSERT_GT(fs::file_size(tmp.path() / "data.db-wal"), 0u);

    testing::internal::CaptureStderr();
    checkpoint(db);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(fs::file_size(tmp.path() / "data.db-wal"), 0u);
}

TEST(Checkpoint, FailureIsReportedOnStandardErrorAndNotThrown) {
    // A default Connection has no open database, so the checkpoint must fail.
    Connection closed;
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(checkpoint(closed));
    // rfind with position 0 tests only whether the output begins with the fixed message prefix.
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("Ошибка при checkpoint WAL: ", 0), 0u);
}

}  // namespace
