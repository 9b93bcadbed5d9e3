/*
 * Tests the word and group store against a real SQLite file. A save inserts once and afterwards
 * updates the same row, and deletes of records with id 0 touch nothing. load_words and
 * load_word_groups throw StorageError on any row they cannot read in full. Raw SQL through the
 * fixture plants the rows that the store would not write itself.
 */
#include "data_provider/words.h"

#include <gtest/gtest.h>

#include <limits>

#include "storage_fixture.h"

namespace {

using namespace data_provider;
using storage_test::StorageTest;

using WordStore = StorageTest;

TEST_F(WordStore, SavingANewWordTwiceKeepsOneRowAndItsGroup) {
    // This creates group 2; the fresh database already holds group 1 "Слова".
    exec("INSERT INTO word_group (name) VALUES ('Кандзи')");
    lang::WordData word{
        0, "日本", "Япония", "n5", {{"reading", "にほん"}, {"custom", "a \"b\"\\\n\u3042"}}, 2};

    // The first save inserts the row and writes the new row id back into word.id.
    update_word(word, db);
    ASSERT_NE(word.id, 0u);
    std::uint32_t first_id = word.id;

    word.value = "Япония (страна)";
    word.more.erase("reading");
    // Because word.id is now set, this save is an update. It changes key, value and more but keeps
    // group_id 2 in the database, so the expected record keeps group 2.
    word.group_id = 1;  // moving a word is not something a save does
    update_word(word, db);

    EXPECT_EQ(word.id, first_id);
    EXPECT_EQ(count("words"), 1);
    lang::WordData expected = word;
    expected.group_id = 2;
    EXPECT_EQ(load_words(db), std::vector<lang::WordData>{expected});
}

TEST_F(WordStore, EmptyMoreIsStoredAsEmptyObject) {
    lang::WordData word{0, "k", "v", "", {}, 1};
    update_word(word, db);
    // An empty map is written as the JSON text "{}". An empty string would not do, because
    // load_words rejects it.
    EXPECT_EQ(query_text("SELECT more FROM words"), "{}");
    EXPECT_TRUE(load_words(db).at(0).more.empty());
}

TEST_F(WordStore, SavingAGroupThenRenamingItKeepsOneRow) {
    lang::WordGroup group{0, "Новая группа"};
    save_group(group, db);
    // The id is 2 because group 1 already exists.
    ASSERT_EQ(group.id, 2u);
    group.name = "Глаголы";
    save_group(group, db);
    EXPECT_EQ(load_word_groups(db), (std::vector<lang::WordGroup>{{1, "Слова"}, {2, "Глаголы"}}));
}

// A row with id 0 is what a delete "by id 0" would hit; the stores must not touch it.
TEST_F(WordStore, DeletesOfUnstoredRecordsRunNoStatement) {
    // These rows with id 0 are what a delete of a default record, whose id is 0, would hit. The
    // counts must stay at 1 word and 2 groups.
    exec(
        "INSERT INTO word_group (id, name) VALUES (0, 'zero');"
        "INSERT INTO words (id, key, value, tags, more, group_id) VALUES (0, 'k', '', '', '{}', "
        "1)");
    delete_word(lang::WordData{}, db);
    delete_group(lang::WordGroup{}, db);
    EXPECT_EQ(count("words"), 1);
    EXPECT_EQ(count("word_group"), 2);
}

// Rows that stop start-up. The program must not start on a dictionary it read only in part.
TEST_F(WordStore, UnreadableRowsFailTheLoad) {
    struct Case {
        const char* name;
        const char* values;  // (id, key, value, tags, more, group_id)
        bool loads;
    };
    // Ids must fit 0..4294967295. more must be a single JSON object, optionally surrounded by
    // whitespace, whose values are all strings. Text columns must hold text, not blobs.
    const Case cases[] = {
        {"plain object", "(1, 'k', 'v', 't', '{\"reading\":\"よみ\"}', 1)", true},
        {"whitespace around the object", "(1, 'k', 'v', 't', ' \n{\"a\":\"b\"}\t ', 1)", true},
        {"largest id", "(4294967295, 'k', 'v', 't', '{}', 4294967295)", true},
        {"NULL more", "(1, 'k', 'v', 't', NULL, 1)", false},
        {"more is an array", "(1, 'k', 'v', 't', '[]', 1)", false},
        {"more is a string", "(1, 'k', 'v', 't', '\"{}\"', 1)", false},
        {"two objects", "(1, 'k', 'v', 't', '{} {}', 1)", false},
        {"trailing text", "(1, 'k', 'v', 't', '{}x', 1)", false},
        {"not JSON", "(1, 'k', 'v', 't', 'reading=よみ', 1)", false},
        {"empty text", "(1, 'k', 'v', 't', '', 1)", false},
        {"non-text field value", "(1, 'k', 'v', 't', '{\"a\":1}', 1)", false},
        {"nested object", "(1, 'k', 'v', 't', '{\"a\":{\"b\":\"c\"}}', 1)", false},
        {"array value", "(1, 'k', 'v', 't', '{\"a\":[\"b\"]}', 1)", false},
        {"id above 32 bits", "(4294967296, 'k', 'v', 't', '{}', 1)", false},
        {"negative group id", "(1, 'k', 'v', 't', '{}', -1)", false},
        {"group id above 32 bits", "(1, 'k', 'v', 't', '{}', 4294967296)", false},
        {"key stored as a blob", "(1, X'6B', 'v', 't', '{}', 1)", false},
    };
    exec("PRAGMA foreign_keys = OFF");  // lets the cases use group ids that do not exist
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty words table, so load_words sees only that case's row.
        exec("DELETE FROM words");
        exec(std::string("INSERT INTO words (id, key, value, tags, more, group_id) VALUES ") +
             c.values);
        if (c.loads) {
            EXPECT_EQ(load_words(db).size(), 1u);
        } else {
            EXPECT_THROW(load_words(db), StorageError);
        }
    }
}

TEST_F(WordStore, UnreadableGroupsFailTheLoad) {
    // A group id outside 32 bits, a negative id, and a name stored as a blob must each fail the
    // load.
    const char* rows[] = {
        "INSERT INTO word_group (id, name) VALUES (4294967296, 'big')",
        "INSERT INTO word_group (id, name) VALUES (-3, 'negative')",
        "INSERT INTO word_group (id, name) VALUES (7, X'00')",
    };
    for (const char* row : rows) {
        SCOPED_TRACE(row);
        exec("DELETE FROM word_group");
        exec(row);
        EXPECT_THROW(load_word_groups(db), StorageError);
    }
}

}  // namespace
