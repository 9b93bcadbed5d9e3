/*
 * Tests the benchmark database writer by writing a file into a fresh temporary directory with
 * synthetic::write_bench_db, reopening it through data_provider and comparing what loads against
 * the synthetic generator's output. The fixture's constructor creates a unique directory for each
 * test and its destructor removes it with everything inside, ignoring errors, so a failed
 * assertion still leaves no files behind.
 */
#include "bench_db.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "data_provider/card_sets.h"
#include "data_provider/settings.h"
#include "data_provider/words.h"
#include "synthetic.h"

namespace {

namespace fs = std::filesystem;

class BenchDbTest : public ::testing::Test {
  protected:
    BenchDbTest() {
        // mkdtemp rewrites the trailing six X characters in place, so the pattern must end in
        // XXXXXX and be held in a writable buffer, which pattern.data() provides.
        std::string pattern = (fs::temp_directory_path() / "zenkari-benchdb-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        // The directory name is taken only after mkdtemp has filled in the random part.
        dir = pattern;
    }
    ~BenchDbTest() override {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    fs::path dir;
};

// Other engines are timed on the same words in the same groups, so the file must hold exactly
// the generated words, each in the group its name says, with the ids the shared rules give.
TEST_F(BenchDbTest, HoldsTheSyntheticWordsInTheirNamedGroups) {
    fs::path file = dir / "data.db";
    synthetic::write_bench_db(file, 300, 7);

    data_provider::Connection db = data_provider::open_existing(file);
    auto groups = data_provider::load_word_groups(db);
    ASSERT_EQ(groups.size(), synthetic::group_names().size());
    for (std::size_t i = 0; i < groups.size(); ++i) {
        // Group ids must start at 1 and follow the order of group_names().
        EXPECT_EQ(groups[i].id, i + 1);
        EXPECT_EQ(groups[i].name, synthetic::group_names()[i]);
    }

    auto words = data_provider::load_words(db);
    auto expected = synthetic::generate_words(300);
    ASSERT_EQ(words.size(), expected.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(words[i].key, expected[i].key);
        EXPECT_EQ(words[i].value, expected[i].value);
        EXPECT_EQ(words[i].tags, expected[i].tags);
        EXPECT_EQ(words[i].more, lang::Fields(expected[i].more));
        // Because ids are i + 1, group_id - 1 indexes groups; at() throws on an id outside that
        // range instead of reading past the end.
        EXPECT_EQ(groups.at(words[i].group_id - 1).name, expected[i].group);
    }

    // Seven is the card set count passed as the third argument to write_bench_db above.
    EXPECT_EQ(data_provider::load_card_sets(db).size(), 7u);
    EXPECT_TRUE(data_provider::get_setting("SYNC_KEY", db).has_value());
}

TEST_F(BenchDbTest, RefusesToWriteIntoAnExistingFile) {
    fs::path file = dir / "data.db";
    synthetic::write_bench_db(file, 1, 0);
    // The first file, holding one word, must survive the refused second write, which the check
    // below confirms.
    EXPECT_THROW(synthetic::write_bench_db(file, 1, 0), std::runtime_error);
    data_provider::Connection db = data_provider::open_existing(file);
    EXPECT_EQ(data_provider::load_words(db).size(), 1u);
}

}  // namespace
