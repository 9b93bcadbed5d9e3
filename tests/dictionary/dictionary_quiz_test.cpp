/*
 * Tests the dictionary quiz state by driving it only through Input, Submit and Appeal messages and
 * reading back its public fields and its view. The first Submit only brings up the first word.
 * Each later Submit judges the typed text against the value, or against the key when reversed. It
 * counts total, correct and wrong, and reveals the answer on a miss. The quiz moves on once the
 * answer is right or has been revealed and then typed, and each lap asks every word once and adds
 * one square to the view.
 */
#include <gtest/gtest.h>

#include <set>

#include "dictionary_test/state.h"
#include "main/root_message.h"
#include "support/view_query.h"

using dictionary_test::Appeal;
using dictionary_test::DictionaryQuizState;
using dictionary_test::Input;
using dictionary_test::Submit;

namespace {

// Every word gets id 1. The tests here tell words apart only by key and value.
lang::WordData make_word(std::string key, std::string value) {
    lang::WordData w;
    w.id = 1;
    w.key = std::move(key);
    w.value = std::move(value);
    return w;
}

// Input only stores the text and Submit judges it, so each call here is one press of enter on the
// given text.
void answer(DictionaryQuizState& q, const std::string& text) {
    q.update(Input{text});
    q.update(Submit{});
}

// Kept in the order total, correct, wrong so that a whole state is checked in one comparison.
std::vector<int> counters(const DictionaryQuizState& q) { return {q.total, q.correct, q.wrong}; }

}  // namespace

// Before the first Submit the prompt is drawn as dashes, with no lap squares and no appeal button.
// That Submit ignores the typed text, clears the input and counts nothing.
TEST(DictionaryQuiz, StartsWithDashesAndTheFirstEnterOnlyShowsTheFirstWord) {
    auto q = DictionaryQuizState::create({make_word("猫", "кошка")}, false, false);
    auto view = q.view();
    EXPECT_TRUE(testing_support::has_text(view, "---"));
    EXPECT_TRUE(testing_support::find_kind(view, ui::Kind::Square).empty());
    EXPECT_FALSE(testing_support::has_button(view, "Апелляция"));
    answer(q, "что угодно");
    EXPECT_EQ(q.prompt, "猫");
    EXPECT_EQ(q.input, "");
    EXPECT_EQ(counters(q), (std::vector<int>{0, 0, 0}));
}

TEST(DictionaryQuiz, JudgesTheWholeTextOrOneOfItsItemsByteForByte) {
    struct Case {
        const char* expected;
        const char* typed;
        bool right;
    };
    // The expected items are lowercased and trimmed, but the typed text is taken as it is: "Кот"
    // and " кот" fail against the item "кот", while "кошка" passes against "Кошка". Matching the
    // whole text makes "Кошка"/"Кошка" and ""/"" right, but "КОШКА" wrong.
    const Case cases[] = {
        {"кошка, кот", "кот", true},       {"кошка, кот", "кошка", true},
        {"кошка, кот", "кошка, кот", true}, {"кошка, кот", "Кот", false},
        {"кошка, кот", " кот", false},      {"Кошка", "Кошка", true},
        {"Кошка", "кошка", true},           {"Кошка", "КОШКА", false},
        {"кошка", "", false},               {"", "", true},
    };
    // Reverse mode asks the value and expects the key, so the expected text goes on the answered
    // side and the prompt stays "猫" in both modes.
    for (bool reverse : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.expected) + " / " + c.typed + (reverse ? " reverse" : ""));
            auto w = reverse ? make_word(c.expected, "猫") : make_word("猫", c.expected);
            auto q = DictionaryQuizState::create({w}, reverse, false);
            q.update(Submit{});
            EXPECT_EQ(q.prompt, "猫");
            answer(q, c.typed);
            // One answer gives total 1 and exactly one of correct or wrong, and only a wrong one
            // leaves the answer revealed.
            EXPECT_EQ(counters(q), (std::vector<int>{1, c.right ? 1 : 0, c.right ? 0 : 1}));
            EXPECT_EQ(q.revealed, !c.right);
        }
    }
}

TEST(DictionaryQuiz, AWrongAnswerRevealsAndIsFixedByTypingOrByAppeal) {
    auto q = DictionaryQuizState::create({make_word("猫", "кошка"), make_word("犬", "собака")}, false, false);
    q.update(Submit{});
    std::string asked = q.prompt;
    answer(q, "не то");
    answer(q, "опять не то");
    // A word counts once in total but every miss counts as wrong: two misses on one word give 1,
    // 0, 2. The prompt and the typed text stay.
    EXPECT_EQ(counters(q), (std::vector<int>{1, 0, 2}));
    EXPECT_EQ(q.prompt, asked);
    EXPECT_EQ(q.input, "опять не то");
    auto view = q.view();
    EXPECT_TRUE(testing_support::has_text(view, q.answer));
    EXPECT_TRUE(testing_support::has_button(view, "Апелляция"));

    answer(q, q.answer);  // right, but too late to count
    EXPECT_EQ(counters(q), (std::vector<int>{1, 0, 2}));
    EXPECT_NE(q.prompt, asked);

    answer(q, "не то");
    // The appeal turns the last miss into a right answer: wrong 3 becomes 2, correct 0 becomes 1,
    // and the reveal is cleared.
    q.update(Appeal{});
    EXPECT_EQ(counters(q), (std::vector<int>{2, 1, 2}));
    EXPECT_FALSE(q.revealed);
    // An appeal with nothing revealed changes nothing.
    q.update(Appeal{});
    EXPECT_EQ(counters(q), (std::vector<int>{2, 1, 2}));
}

TEST(DictionaryQuiz, EveryWordOnceALapAndASquarePerFinishedLap) {
    std::vector<lang::WordData> words = {make_word("一", "1"), make_word("二", "2"), make_word("三", "3")};
    auto q = DictionaryQuizState::create(words, false, false);
    q.update(Submit{});
    // Each lap of three right answers asks each of the three words once, and laps and squares both
    // grow by one.
    for (int lap = 0; lap < 4; ++lap) {
        std::set<std::string> asked;
        for (int i = 0; i < 3; ++i) {
            asked.insert(q.prompt);
            answer(q, q.answer);
        }
        EXPECT_EQ(asked, (std::set<std::string>{"一", "二", "三"}));
        EXPECT_EQ(q.laps, lap + 1);
        EXPECT_EQ(testing_support::find_kind(q.view(), ui::Kind::Square).size(),
                  static_cast<std::size_t>(lap + 1));
    }
    // The words themselves are never touched.
    EXPECT_EQ(q.words, words);

    // With a single word the same prompt comes back and every right answer closes a lap.
    auto one = DictionaryQuizState::create({make_word("猫", "кошка")}, false, false);
    one.update(Submit{});
    for (int i = 1; i <= 3; ++i) {
        answer(one, "кошка");
        EXPECT_EQ(one.prompt, "猫");
        EXPECT_EQ(one.laps, i);
    }
}

TEST(DictionaryQuiz, WithoutTypingEnterRevealsThenMovesOnAndNothingIsJudged) {
    // The third flag turns judging off: one Submit reveals, the next moves on, total counts the
    // words, correct and wrong stay 0, and Appeal is neither offered nor acted on.
    auto q = DictionaryQuizState::create({make_word("猫", "кошка"), make_word("犬", "собака")}, false, true);
    q.update(Submit{});
    for (int i = 1; i <= 4; ++i) {
        answer(q, "неверно");
        EXPECT_TRUE(q.revealed);
        EXPECT_FALSE(testing_support::has_button(q.view(), "Апелляция"));
        q.update(Appeal{});
        q.update(Submit{});
        EXPECT_FALSE(q.revealed);
        EXPECT_EQ(counters(q), (std::vector<int>{i, 0, 0}));
    }
}

TEST(DictionaryQuiz, AWordAskedAsDashesIsPassedOverLikeTheStart) {
    // A word whose key is the dash placeholder is treated like the start: Submits count nothing
    // and reveal nothing.
    auto q = DictionaryQuizState::create({make_word("---", "тире")}, false, false);
    q.update(Submit{});
    EXPECT_EQ(q.prompt, "---");
    answer(q, "неверно");
    answer(q, "тире");
    EXPECT_EQ(counters(q), (std::vector<int>{0, 0, 0}));
    EXPECT_FALSE(q.revealed);
}
