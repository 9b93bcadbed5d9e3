/*
 * Tests KanaSet, which lists kana and romaji pairs for the rows whose selected flag is set, in
 * hiragana or katakana. only() ticks exactly the given rows of a set, and romaji_of flattens a
 * list to space-separated romaji for compact comparison.
 */
#include <gtest/gtest.h>

#include "lang/kana_set.h"

namespace {

// The set is taken by value, so the default or given syllabary is changed only in this copy.
lang::KanaSet only(std::initializer_list<int> rows, lang::KanaSet set = lang::KanaSet::hiragana()) {
    set.selected.fill(false);
    for (int r : rows) set.selected[r] = true;
    return set;
}

std::string romaji_of(const std::vector<lang::KanaPair>& list) {
    std::string out;
    for (const auto& [k, r] : list) out += r + " ";
    return out;
}

}  // namespace

TEST(KanaSet, BothSyllabariesListAllRowsInRowOrder) {
    for (auto set : {lang::KanaSet::hiragana(), lang::KanaSet::katakana()}) {
        auto list = set.list();
        ASSERT_EQ(list.size(), 46u);
        EXPECT_EQ(list.front().second, "a");
        EXPECT_EQ(list.back().second, "n");
        // Every kana here lies in the U+3040 to U+30FF range and is three bytes in UTF-8.
        for (const auto& [kana, romaji] : list) EXPECT_EQ(kana.size(), 3u) << romaji;
    }
    EXPECT_EQ(lang::KanaSet::hiragana().list().front().first, "あ");
    EXPECT_EQ(lang::KanaSet::katakana().list().back().first, "ン");
    EXPECT_EQ(lang::KanaSet::hiragana().name, "Хирагана");
    EXPECT_EQ(lang::KanaSet::katakana().name, "Катакана");
    EXPECT_TRUE(lang::KanaSet::katakana().is_katakana);
}

TEST(KanaSet, SelectionPicksRowsByIndexNotByTickOrder) {
    struct Case {
        std::initializer_list<int> rows;
        const char* romaji;
    };
    // Rows come back in index order whatever order they were ticked in: {2, 1} lists row 1 ("sa"…)
    // before row 2 ("ka"…). No ticked rows gives an empty list.
    const Case cases[] = {
        {{7}, "ya yu yo "},
        {{2, 1}, "sa shi su se so ka ki ku ke ko "},
        {{9, 3}, "ta chi tsu te to wa wo n "},
        {{5}, "ha hi fu he ho "},
        {{}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(romaji_of(only(c.rows).list()), c.romaji);
    auto katakana_ya = only({7}, lang::KanaSet::katakana()).list();
    ASSERT_EQ(katakana_ya.size(), 3u);
    EXPECT_EQ(katakana_ya[1].first, "ユ");
}
