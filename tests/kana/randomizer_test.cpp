/*
 * Checks the randomizer page's state as it reacts to messages. An Edit message cuts the text at
 * every line feed into `lines`. A Shuffle message reorders those lines and joins them back into
 * `content`, with a line feed between pieces and none after the last one. Each case starts from a
 * fresh RandomizerState, so no run depends on another.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "main/root_message.h"
#include "randomizer/state.h"

namespace {

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace

TEST(Randomizer, CutsAtEveryLineFeedKeepingEmptyPieces) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    // Worked example: "a\n" cuts into "a" and an empty piece, and the empty text still gives one
    // empty piece, so `lines` is never empty after an edit.
    const Case cases[] = {
        {"a\nb\nc", {"a", "b", "c"}},
        {"a\n", {"a", ""}},
        {"a\n\nb", {"a", "", "b"}},
        {"", {""}},
    };
    for (const auto& c : cases) {
        randomizer::RandomizerState r;
        r.update(randomizer::Edit{c.text});
        EXPECT_EQ(r.lines, c.lines) << c.text;
    }
}

TEST(Randomizer, ShuffleKeepsEveryLineAndJoinsWithoutTrailingFeed) {
    randomizer::RandomizerState r;
    r.update(randomizer::Edit{"a\nb\nc\n"});
    std::set<std::string> orders;
    // Four pieces allow 24 orders, but three letters alone allow only 6, so more than 6 distinct
    // results in 200 shuffles shows that the empty piece moves as well.
    for (int i = 0; i < 200; ++i) {
        r.update(randomizer::Shuffle{});
        EXPECT_EQ(sorted(r.lines), (std::vector<std::string>{"", "a", "b", "c"}));
        EXPECT_EQ(r.content.size(), 6u);  // three letters, three feeds between four pieces
        orders.insert(r.content);
    }
    EXPECT_GT(orders.size(), 6u);  // the empty line takes part in the shuffle
}

TEST(Randomizer, FreshPageAndSingleLine) {
    randomizer::RandomizerState fresh;
    fresh.update(randomizer::Shuffle{});
    EXPECT_EQ(fresh.content, "");

    randomizer::RandomizerState one;
    one.update(randomizer::Edit{"только"});
    // The version is read before the shuffle, so the comparison shows that a shuffle changes it
    // even when the text stays the same.
    auto version = one.content_version;
    one.update(randomizer::Shuffle{});
    EXPECT_EQ(one.content, "только");
    EXPECT_NE(one.content_version, version);  // the editor starts afresh
}
