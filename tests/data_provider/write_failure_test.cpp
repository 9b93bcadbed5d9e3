/*
 * Checks every data_provider write function while SQLite refuses its statement. A trigger from
 * fail_writes aborts one kind of write on one table. The function must print the error and a
 * newline to standard output instead of throwing, and every table must stay as it was. A second
 * test shows the same path when a foreign key fails.
 */
#include <gtest/gtest.h>

#include <functional>

#include "data_provider/card_sets.h"
#include "data_provider/card_stats.h"
#include "data_provider/settings.h"
#include "data_provider/words.h"
#include "storage_fixture.h"

namespace {

using namespace data_provider;
using storage_test::fail_writes;
using storage_test::StorageTest;

// Every write function under one failing write: the message and a line break go to standard
// output, nothing is thrown, and an insert leaves the record's id at 0 so the next save retries.
TEST_F(StorageTest, FailedWritesArePrintedAndLeaveNewRecordsUnstored) {
    // One row per table gives the update and delete cases something to hit. The statistic row
    // refers to word 1 and set 1, and the word row leaves group_id to the column's default.
    exec(
        "INSERT INTO words (id, key, value, tags, more) VALUES (1, 'k', 'v', '', '{}');"
        "INSERT INTO card_set (id, name, forward, backward, filter) VALUES (1, 's', '', '', '');"
        "INSERT INTO card_stats (id, word_id, set_id, score, last_opened)"
        " VALUES (1, 1, 1, 1, '2025-01-01 00:00:00+00:00');"
        "INSERT INTO settings (id, value) VALUES ('SYNC_KEY', 'old')");

    struct Case {
        const char* name;
        const char* table;
        const char* kind;
        // Runs the write and returns the id the record holds afterwards (or 0 for none).
        std::function<std::uint32_t(Connection&)> write;
    };
    // Each case pairs a write with the table and statement kind that its trigger blocks. Inserts
    // return the id left on the record; other writes return 0 because they assign no id.
    const Case cases[] = {
        {"insert word", "words", "INSERT",
         [](Connection& c) {
             // An id of 0 makes update_word insert.
             lang::WordData w{0, "k", "v", "", {}, 1};
             update_word(w, c);
             return w.id;
         }},
        {"update word", "words", "UPDATE",
         [](Connection& c) {
             // A set id makes the same function run an UPDATE instead.
             lang::WordData w{1, "k2", "v", "", {}, 1};
             update_word(w, c);
             return 0u;
         }},
        {"delete word", "words", "DELETE",
         [](Connection& c) {
             delete_word(lang::WordData{.id = 1}, c);
             return 0u;
         }},
        {"insert group", "word_group", "INSERT",
         [](Connection& c) {
             lang::WordGroup g{0, "g"};
             save_group(g, c);
             return g.id;
         }},
        {"rename group", "word_group", "UPDATE",
         [](Connection& c) {
             lang::WordGroup g{1, "g"};
             save_group(g, c);
             return 0u;
         }},
        {"delete group", "word_group", "DELETE",
         [](Connection& c) {
             delete_group(lang::WordGroup{1, ""}, c);
             return 0u;
         }},
        {"insert card set", "card_set", "INSERT",
         [](Connection& c) {
             lang::CardSetSettings s{.name = "s"};
             update_card_set(s, c);
             return s.id;
         }},
        {"update card set", "card_set", "UPDATE",
         [](Connection& c) {
             lang::CardSetSettings s{.id = 1, .name = "s2"};
             update_card_set(s, c);
             return 0u;
         }},
        {"delete card set", "card_set", "DELETE",
         [](Connection& c) {
             delete_card_set(lang::CardSetSettings{.id = 1}, c);
             return 0u;
         }},
        {"add statistic", "card_stats", "INSERT",
         [](Connection& c) {
             lang::CardStat s{.word_id = 1, .set_id = 1};
             add_stat(s, c);
             return s.id;
         }},
        {"update score", "card_stats", "UPDATE",
         [](Connection& c) {
             update_stat_score(lang::CardStat{.id = 1, .score = 5}, c);
             return 0u;
         }},
        {"delete statistic", "card_stats", "DELETE",
         [](Connection& c) {
             delete_stat(lang::CardStat{.id = 1}, c);
             return 0u;
         }},
        {"insert setting", "settings", "INSERT",
         [](Connection& c) {
             // OTHER is a new key, so an INSERT is expected. In the next case, the existing key
             // SYNC_KEY is expected to go through an UPDATE.
             set_setting("OTHER", "v", c);
             return 0u;
         }},
        {"replace setting", "settings", "UPDATE",
         [](Connection& c) {
             set_setting("SYNC_KEY", "new", c);
             return 0u;
         }},
        {"delete setting", "settings", "DELETE",
         [](Connection& c) {
             delete_settings("SYNC_KEY", c);
             return 0u;
         }},
    };
    const char* tables[] = {"words", "word_group", "card_set", "card_stats", "settings"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, std::int64_t> before;
        // Row counts and a text dump of words and card sets are taken before the failing write, so
        // they can be compared afterwards.
        for (const char* t : tables) before[t] = count(t);
        // Dereferencing is valid only because the seeded tables are never empty here; group_concat
        // over no rows gives NULL.
        std::string dump_before = *query_text("SELECT group_concat(key || value, ';') FROM words") +
                                  *query_text("SELECT group_concat(name, ';') FROM card_set");

        fail_writes(db, c.table, c.kind, "disk is full");
        testing::internal::CaptureStdout();
        // id starts non-zero, so a write that throws, and therefore never assigns id, also fails
        // the id check below.
        std::uint32_t id = 1;
        EXPECT_NO_THROW(id = c.write(db));
        // The trigger's RAISE message is printed exactly, followed by a single line break.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "disk is full\n");
        EXPECT_EQ(id, 0u);
        // The trigger is dropped before the checks so the next case starts without it. The name
        // follows fail_writes's pattern, fail_<table>_<kind>.
        exec(std::string("DROP TRIGGER fail_") + c.table + "_" + c.kind);

        for (const char* t : tables) EXPECT_EQ(count(t), before[t]) << t;
        EXPECT_EQ(*query_text("SELECT group_concat(key || value, ';') FROM words") +
                      *query_text("SELECT group_concat(name, ';') FROM card_set"),
                  dump_before);
        // No case, not even replace or delete, may change the stored setting.
        EXPECT_EQ(query_text("SELECT value FROM settings WHERE id = 'SYNC_KEY'"), "old");
    }
}

TEST_F(StorageTest, WordInMissingGroupIsNotStored) {
    // Group 42 does not exist, so the foreign key rejects the insert and SQLite's own message is
    // printed.
    lang::WordData word{0, "k", "v", "", {}, 42};
    testing::internal::CaptureStdout();
    update_word(word, db);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "FOREIGN KEY constraint failed\n");
    EXPECT_EQ(word.id, 0u);
    EXPECT_EQ(count("words"), 0);
}

}  // namespace
