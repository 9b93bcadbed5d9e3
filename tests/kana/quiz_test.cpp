/*
 * Tests the kana quiz state through Input messages, each carrying the field's whole text after a
 * change. Judging waits until the input is as long as the romaji answer, then counts total and
 * correct or wrong and clears the field. A grave accent reveals the romaji, counts a miss and sets
 * the hint. Tests write shown and answer directly to fix the question.
 */
#include <gtest/gtest.h>

#include <set>

#include "main/root_message.h"
#include "quiz/state.h"
#include "support/view_query.h"

namespace {

// Rows are ticked after create, so the question drawn at create stays as it was.
quiz::QuizState quiz_on(std::initializer_list<int> rows) {
    auto q = quiz::QuizState::create();
    q.kana.selected.fill(false);
    for (int r : rows) q.kana.selected[r] = true;
    return q;
}

void type(quiz::QuizState& q, const std::string& text) { q.update(quiz::Input{text}); }

// Types a text one character at a time, as the field reports it.
void type_letters(quiz::QuizState& q, const std::string& word) {
    std::string so_far;
    for (char c : word) {
        so_far += c;
        type(q, so_far);
    }
}

struct Counters {
    int total, correct, wrong;
    bool hint;
};

Counters counters(const quiz::QuizState& q) { return {q.total, q.correct, q.wrong, q.hint}; }

}  // namespace

// "s" and "sh" are shorter than "shi", so they stay in the field unjudged, and "shi" is judged and
// clears it.
TEST(Quiz, JudgesOnlyWhenTheAnswerIsAsLongAsTheRomaji) {
    auto q = quiz_on({1});
    q.shown = "し";
    q.answer = "shi";
    type(q, "s");
    type(q, "sh");
    EXPECT_EQ(q.total, 0);
    EXPECT_EQ(q.input, "sh");
    type(q, "shi");
    EXPECT_EQ(q.total, 1);
    EXPECT_EQ(q.correct, 1);
    EXPECT_EQ(q.wrong, 0);
    EXPECT_EQ(q.input, "");
}

TEST(Quiz, AnswerRules) {
    struct Step {
        std::string typed;
        int total, correct, wrong;
        bool hint;
    };
    struct Case {
        const char* name;
        std::string answer;
        std::vector<Step> steps;
    };
    // A grave counts a miss but not total. After it, a right answer adds to total but not to
    // correct and clears the hint, while a wrong one keeps it. Any one character is judged against
    // "n" because the lengths match.
    const std::vector<Case> cases = {
        {"capital letter is wrong", "a", {{"A", 1, 0, 1, false}}},
        {"any single character for n", "n", {{"x", 1, 0, 1, false}}},
        {"grave reveals and counts wrong each time",
         "ka",
         {{"k`", 0, 0, 1, true}, {"`", 0, 0, 2, true}}},
        {"revealed then right: no correct, hint cleared",
         "ka",
         {{"`", 0, 0, 1, true}, {"ka", 1, 0, 1, false}}},
        {"revealed then wrong: hint stays for the next kana",
         "ka",
         {{"`", 0, 0, 1, true}, {"ko", 1, 0, 2, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto q = quiz_on({0, 1, 2});
        q.answer = c.answer;
        for (const auto& s : c.steps) {
            type(q, s.typed);
            auto got = counters(q);
            EXPECT_EQ(got.total, s.total);
            EXPECT_EQ(got.correct, s.correct);
            EXPECT_EQ(got.wrong, s.wrong);
            EXPECT_EQ(got.hint, s.hint);
        }
    }
}

// The grave is not kept in the field, which falls back to "s".
TEST(Quiz, GraveAccentKeepsThePreviousFieldContent) {
    auto q = quiz_on({1});
    q.answer = "shi";
    type(q, "s");
    type(q, "s`");
    EXPECT_EQ(q.input, "s");
}

// The first question is "あ" whatever rows are ticked. After it, each pass asks や, ゆ and よ once
// each, so the total is 1 + 3 × 3 = 10.
TEST(Quiz, FirstQuestionIsFixedThenEachSelectedKanaOncePerPass) {
    auto q = quiz_on({7});
    EXPECT_EQ(q.shown, "あ");
    type(q, "a");
    for (int pass = 0; pass < 3; ++pass) {
        std::multiset<std::string> asked;
        for (int i = 0; i < 3; ++i) {
            asked.insert(q.shown);
            type_letters(q, q.answer);
        }
        EXPECT_EQ(asked, (std::multiset<std::string>{"や", "ゆ", "よ"}));
    }
    EXPECT_EQ(q.total, 10);
    EXPECT_EQ(q.correct, 10);
}

TEST(Quiz, NoSelectedRowKeepsThePageUsableAndSaysSo) {
    // With no rows ticked the same kana stays and every input is still judged. The view says that
    // no row is chosen.
    auto q = quiz_on({});
    type(q, "a");
    EXPECT_EQ(q.total, 1);
    type(q, "a");  // the kana stays; judging goes on without failing
    EXPECT_EQ(q.total, 2);
    EXPECT_TRUE(testing_support::has_text(q.view(), "Не выбрано ни одного ряда"));
    EXPECT_FALSE(testing_support::has_text(quiz_on({0}).view(), "Не выбрано ни одного ряда"));
}

TEST(Quiz, ViewShowsTheRomajiOnlyWhenRevealed) {
    auto q = quiz_on({2});
    q.answer = "ka";
    EXPECT_FALSE(testing_support::has_text(q.view(), "ka"));
    type(q, "`");
    EXPECT_TRUE(testing_support::has_text(q.view(), "ka"));
    auto input = testing_support::find_input(q.view(), "Романдзи");
    // The field's on_input handler wraps the typed text in an Input message unchanged.
    EXPECT_EQ(std::get<quiz::Input>(input.on_input("k")).text, "k");
}
