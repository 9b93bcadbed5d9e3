/*
 * Tests how card sets and card statistics are stored, using the database and helpers (exec, count,
 * query_text) that StorageTest provides. The fixture seeds words 1 and 2 so statistics satisfy
 * their word foreign key. stored_set inserts a set by SQL and returns the matching struct, so
 * statistic tests do not depend on update_card_set. The cases cover id assignment, exact matching
 * of text-stored set ids, nanosecond timestamps, id 0 as a no-op, StorageError on malformed rows,
 * and commit and rollback through Transaction.
 */
#include <gtest/gtest.h>

#include "data_provider/card_sets.h"
#include "data_provider/card_stats.h"
#include "data_provider/store.h"
#include "data_provider/timestamp.h"
#include "data_provider/words.h"
#include "storage_fixture.h"

namespace {

using namespace data_provider;
using namespace std::chrono;
using storage_test::StorageTest;

class CardStore : public StorageTest {
  protected:
    CardStore() {
        exec(
            "INSERT INTO words (id, key, value, tags, more) VALUES"
            " (1, 'a', '', '', '{}'), (2, 'b', '', '', '{}')");
    }

    // The returned struct mirrors the inserted row field for field, so it can be passed straight
    // to load_stats_of_set or compared with loaded sets.
    lang::CardSetSettings stored_set(std::uint32_t id) {
        exec("INSERT INTO card_set (id, name, forward, backward, filter) VALUES (" +
             std::to_string(id) + ", 'set', 'key', 'value', 'true')");
        return lang::CardSetSettings{
            .id = id, .name = "set", .forward = "key", .backward = "value", .filter = "true"};
    }
};

// A set with id 0 is inserted and gets its new id written back; the second call, now carrying that
// id, updates the same row instead of adding one.
TEST_F(CardStore, SavingANewSetTwiceKeepsOneRow) {
    lang::CardSetSettings set{.name = "Card set #1", .filter = "true"};
    update_card_set(set, db);
    ASSERT_NE(set.id, 0u);
    std::uint32_t id = set.id;

    set.forward = "speech";
    set.word_count = 3;  // kept in memory only
    update_card_set(set, db);

    EXPECT_EQ(set.id, id);
    auto loaded = load_card_sets(db);
    ASSERT_EQ(loaded.size(), 1u);
    lang::CardSetSettings expected = set;
    // word_count is not persisted, so the loaded set has it empty.
    expected.word_count.reset();
    EXPECT_EQ(loaded[0], expected);
}

// Sets 70 and 8 are near misses for id 7; since set_id is stored as text, a prefix or loose
// comparison would wrongly return the statistic for 70.
TEST_F(CardStore, StatisticsAreFoundByTheirExactSetId) {
    auto set7 = stored_set(7);
    auto set70 = stored_set(70);
    auto set8 = stored_set(8);
    lang::CardStat stat{.word_id = 1, .set_id = 7, .score = 3, .last_opened = system_clock::now()};
    add_stat(stat, db);
    ASSERT_NE(stat.id, 0u);

    EXPECT_EQ(load_stats_of_set(set7, db), std::vector<lang::CardStat>{stat});
    EXPECT_TRUE(load_stats_of_set(set70, db).empty());
    EXPECT_TRUE(load_stats_of_set(set8, db).empty());
    EXPECT_EQ(query_text("SELECT typeof(set_id) FROM card_stats"), "text");
}

// The time must survive the update at full nanosecond precision and be stored as text with nine
// fraction digits and a +00:00 offset.
TEST_F(CardStore, UpdatedScoreAndTimeComeBackToTheNanosecond) {
    auto set = stored_set(3);
    lang::CardStat stat{.word_id = 2,
                        .set_id = 3,
                        .score = 1,
                        .last_opened = sys_days{2025y / 3 / 1} + 14h + 5min + 9s};
    add_stat(stat, db);

    stat.score = -25;
    stat.last_opened += 123456789ns;
    update_stat_score(stat, db);

    EXPECT_EQ(load_stats_of_set(set, db), std::vector<lang::CardStat>{stat});
    EXPECT_EQ(query_text("SELECT last_opened FROM card_stats"),
              "2025-03-01 14:05:09.123456789+00:00");
}

// Rows with id 0 exist in both tables, yet deleting or updating a record whose id is 0 must touch
// nothing: three statistics minus the first leave 2, the id-0 score stays 1, and both sets remain.
TEST_F(CardStore, DeletingAStatisticRemovesOnlyThatRowAndIdZeroNothing) {
    auto set = stored_set(1);
    lang::CardStat first{.word_id = 1, .set_id = 1}, second{.word_id = 2, .set_id = 1};
    add_stat(first, db);
    add_stat(second, db);
    exec(
        "INSERT INTO card_stats (id, word_id, set_id, score, last_opened) VALUES"
        " (0, 1, 1, 1, '2025-01-01 00:00:00+00:00');"
        "INSERT INTO card_set (id, name, forward, backward, filter) VALUES (0, 'z', '', '', '')");

    delete_stat(first, db);
    delete_stat(lang::CardStat{}, db);
    update_stat_score(lang::CardStat{.score = 99}, db);
    delete_card_set(lang::CardSetSettings{}, db);

    EXPECT_EQ(count("card_stats"), 2);
    EXPECT_EQ(query_text("SELECT score FROM card_stats WHERE id = 0"), "1");
    EXPECT_EQ(count("card_set"), 2);
    auto left = load_stats_of_set(set, db);
    // Left are the second statistic and the id-0 row, both in set 1.
    ASSERT_EQ(left.size(), 2u);
}

// Each case stores one row; it must either load to the expected instant or make the whole load
// throw StorageError. A +09:00 offset at 23:05:09 is the same instant as 14:05:09 at +00:00.
// 2147483648 is one past the largest signed 32-bit value, and 4294967296 is one past the largest
// unsigned 32-bit value.
TEST_F(CardStore, UnreadableStatisticsFailTheLoad) {
    struct Case {
        const char* name;
        const char* values;  // (id, word_id, set_id, score, last_opened)
        bool loads;
    };
    const Case cases[] = {
        {"as written", "(1, 1, 4, 1, '2025-03-01 14:05:09.123+00:00')", true},
        {"other offset", "(1, 1, 4, 1, '2025-03-01 23:05:09+09:00')", true},
        {"not a date-time", "(1, 1, 4, 1, 'yesterday')", false},
        {"a number", "(1, 1, 4, 1, 1740837909)", false},
        {"no offset", "(1, 1, 4, 1, '2025-03-01 14:05:09')", false},
        {"score above 32 bits", "(1, 1, 4, 2147483648, '2025-03-01 14:05:09+00:00')", false},
        {"score as text", "(1, 1, 4, 'high', '2025-03-01 14:05:09+00:00')", false},
        {"id above 32 bits", "(4294967296, 1, 4, 1, '2025-03-01 14:05:09+00:00')", false},
        {"negative word id", "(1, -1, 4, 1, '2025-03-01 14:05:09+00:00')", false},
    };
    auto set = stored_set(4);
    // Needed so rows with a negative or unmatched word id can be inserted at all.
    exec("PRAGMA foreign_keys = OFF");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM card_stats");
        exec(std::string(
                 "INSERT INTO card_stats (id, word_id, set_id, score, last_opened) VALUES ") +
             c.values);
        if (c.loads) {
            // Only the first case carries a .123 fraction, so only it adds 123 ms.
            EXPECT_EQ(load_stats_of_set(set, db).at(0).last_opened,
                      sys_days{2025y / 3 / 1} + 14h + 5min + 9s +
                          (std::string(c.name) == "as written" ? 123ms : 0ms));
        } else {
            EXPECT_THROW(load_stats_of_set(set, db), StorageError);
        }
    }
}

// An id past 32 bits and a blob in a text column must each fail the load.
TEST_F(CardStore, UnreadableCardSetsFailTheLoad) {
    const char* rows[] = {
        "INSERT INTO card_set (id, name, forward, backward, filter) VALUES (4294967296, '', '', "
        "'', '')",
        "INSERT INTO card_set (id, name, forward, backward, filter) VALUES (1, '', '', X'00', '')",
    };
    for (const char* row : rows) {
        SCOPED_TRACE(row);
        exec("DELETE FROM card_set");
        exec(row);
        EXPECT_THROW(load_card_sets(db), StorageError);
    }
}

TEST_F(CardStore, ManyStatisticsUnderOneCommitAllStayOrAllGo) {
    lang::CardSetSettings set = stored_set(7);
    {
        Transaction batch(db);
        for (std::uint32_t word : {1u, 2u}) {
            // Fields in order: id, word_id, set_id, score, last_opened; id 0 marks a new row.
            lang::CardStat stat{0, word, set.id, 1, system_clock::now()};
            add_stat(stat, db);
            EXPECT_NE(stat.id, 0u);
        }
        EXPECT_TRUE(batch.commit());
    }
    EXPECT_EQ(count("card_stats"), 2);

    {
        // Leaving scope without commit rolls the insert back.
        Transaction dropped(db);  // never committed: rolled back
        lang::CardStat stat{0, 1, set.id, 1, system_clock::now()};
        add_stat(stat, db);
    }
    EXPECT_EQ(count("card_stats"), 2);

    {
        // A check that only the commit makes: it fails, and nothing of the batch stays.
        Transaction failing(db);
        // Defers the foreign-key check to commit time, so the orphan with word 99 is accepted by
        // add_stat and only the commit fails.
        exec("PRAGMA defer_foreign_keys = ON");
        lang::CardStat good{0, 1, set.id, 1, system_clock::now()};
        lang::CardStat orphan{0, 99, set.id, 1, system_clock::now()};
        add_stat(good, db);
        add_stat(orphan, db);
        testing::internal::CaptureStdout();
        // A failed commit returns false, reports the SQLite message on standard output, and
        // discards the good row as well.
        EXPECT_FALSE(failing.commit());
        EXPECT_NE(testing::internal::GetCapturedStdout().find("FOREIGN KEY"), std::string::npos);
    }
    EXPECT_EQ(count("card_stats"), 2);

    // The connection is back to committing each write on its own.
    lang::CardStat after{0, 2, set.id, 1, system_clock::now()};
    // After the failed batch, a plain write persists without any Transaction.
    add_stat(after, db);
    EXPECT_EQ(count("card_stats"), 3);
}

}  // namespace
