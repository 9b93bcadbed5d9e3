/*
 * Drives the kana writing drill, built from a hiragana set in which only the chosen rows are
 * selected. Each Next message moves one romaji from the pass into `current` and appends it, with a
 * space, to `romaji_line`. Once the pass is used up, the view shows the kana line in the same
 * order. The following Next starts a new pass with an empty display and a refilled queue. ShowAll
 * reveals the rest of the pass at once, either from the start or partway through.
 */
#include <gtest/gtest.h>

#include <set>

#include "main/root_message.h"
#include "support/view_query.h"
#include "writing/state.h"

namespace {

// Clears every row and then selects only the given indices. In these tests row 7 gives ya, yu, yo
// and row 9 gives wa, wo, n; an empty list selects nothing.
writing::WritingState drill_on(std::initializer_list<int> rows) {
    auto set = lang::KanaSet::hiragana();
    set.selected.fill(false);
    for (int r : rows) set.selected[r] = true;
    return writing::WritingState::create(set);
}

void next(writing::WritingState& w) { w.update(writing::Next{}); }

// Expects each word to be followed by a space, as the drill writes them; a trailing space ends the
// loop because `start` then passes the end, so "ya yu " gives {"ya", "yu"} with no empty word.
std::set<std::string> words_of(const std::string& line) {
    std::set<std::string> out;
    std::size_t start = 0;
    while (start < line.size()) {
        auto sp = line.find(' ', start);
        out.insert(line.substr(start, sp - start));
        start = sp + 1;
    }
    return out;
}

}  // namespace

TEST(Writing, OneAtATimeShowsEachRomajiThenTheKanaLine) {
    auto w = drill_on({7});
    std::string shown;
    // After round i the romaji line is the running concatenation of what has been shown; the kana
    // line appears only in the third round, when the row's three sounds are used up.
    for (int i = 0; i < 3; ++i) {
        next(w);
        shown += w.current + " ";
        EXPECT_EQ(w.romaji_line, shown);
        EXPECT_EQ(testing_support::has_text(w.view(), w.kana_line), i == 2);
    }
    EXPECT_EQ(words_of(w.romaji_line), (std::set<std::string>{"ya", "yu", "yo"}));
    // The kana line follows the romaji line's order.
    std::map<std::string, std::string> kana_of{{"ya", "や"}, {"yu", "ゆ"}, {"yo", "よ"}};
    std::string expected_kana;
    // Each romaji here is two letters followed by a space, so the words start at offsets 0, 3 and
    // 6.
    for (const auto& r : {w.romaji_line.substr(0, 2), w.romaji_line.substr(3, 2),
                          w.romaji_line.substr(6, 2)})
        expected_kana += kana_of[r] + " ";
    EXPECT_EQ(w.kana_line, expected_kana);

    next(w);  // a new pass starts with nothing shown
    EXPECT_EQ(w.current, "");
    EXPECT_EQ(w.romaji_line, "");
    EXPECT_EQ(w.kana_line, "");
    EXPECT_EQ(w.queue.size(), 3u);
    next(w);
    // One two-letter romaji plus its space, for example "yu ", gives length 3.
    EXPECT_EQ(w.romaji_line.size(), 3u);
}

// Given before the first Next, ShowAll shows "---" as current and all six romaji at once while the
// queue still holds items; the second Next empties it and shows the kana line, and the third
// starts a new pass with six queued.
TEST(Writing, ShowAllFromTheStart) {
    auto w = drill_on({7, 9});
    w.update(writing::ShowAll{true});
    next(w);
    EXPECT_EQ(w.current, "---");
    EXPECT_EQ(words_of(w.romaji_line), (std::set<std::string>{"ya", "yu", "yo", "wa", "wo", "n"}));
    EXPECT_FALSE(w.queue.empty());
    next(w);
    EXPECT_TRUE(w.queue.empty());
    EXPECT_TRUE(testing_support::has_text(w.view(), w.kana_line));
    next(w);
    EXPECT_EQ(w.romaji_line, "");
    EXPECT_EQ(w.queue.size(), 6u);
}

TEST(Writing, ShowAllInTheMiddleEndsThePassWithWhatWasGiven) {
    auto w = drill_on({0});
    next(w);
    next(w);
    w.update(writing::ShowAll{true});
    next(w);
    EXPECT_TRUE(w.queue.empty());
    EXPECT_EQ(words_of(w.kana_line).size(), 2u);
    EXPECT_EQ(words_of(w.romaji_line).size(), 2u);
}

// With no rows the queue stays empty, and repeated Next keeps an empty display without failing;
// the button still carries its ordinary label.
TEST(Writing, NoRowSelectedNeverFails) {
    auto w = drill_on({});
    for (int i = 0; i < 3; ++i) next(w);
    EXPECT_EQ(w.current, "");
    EXPECT_TRUE(w.queue.empty());
    EXPECT_EQ(w.next_label, "Дальше");
}
