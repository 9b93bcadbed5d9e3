#include <gtest/gtest.h>

#include "lang/word.h"

namespace {

struct Case {
    const char* text;
    std::vector<std::string> items;
};

const Case cases[] = {
    {"", {}},
    {",", {}},
    {" , ,  ", {}},
    {"Глагол, JLPT ,, редкое ", {"глагол", "jlpt", "редкое"}},
    {"a,A, a", {"a", "a", "a"}},
    {"ПРИВЕТ, Ёж", {"привет", "ёж"}},
    // Ideographic space (U+3000), no-break space (U+00A0), tab and line breaks are White_Space.
    {"猫\u3000", {"猫"}},
    {"\u3000犬\u3000,\u00A0кот\t, \nмышь\r\n", {"犬", "кот", "мышь"}},
    // Spaces inside an item stay.
    {"очень  редкое", {"очень  редкое"}},
    // The full mapping: capital I with dot above becomes i and a combining dot.
    {"\u0130", {"i\u0307"}},
    {"ΣΟΦΊΑ", {"σοφία"}},
    // Zero-width space is not White_Space: the item is kept as it is.
    {"\u200B", {"\u200B"}},
};

TEST(SplitList, CutsLowerCasesTrimsAndDropsEmptyPieces) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(lang::split_list(c.text), c.items);
    }
}

TEST(SplitList, TheCachingSplitterAgreesWithTheRule) {
    lang::ListSplitter splitter;
    // Twice over, so the second pass reads every piece from the cache.
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.text);
            std::vector<std::string> items;
            splitter.for_each_item(c.text, [&](std::string_view i) { items.emplace_back(i); });
            EXPECT_EQ(items, c.items);
        }
    }
}

}  // namespace
