/*
 * Drives the whole program through AppHarness by the labels the learner sees, checking how pages
 * stack on the root menu. Each drill button must push exactly one page whose variant index names
 * the drill, and its close button must pop back to a menu whose kana selection and writing mode
 * are unchanged. Messages addressed to a page that is not on top are expected to be dropped, and
 * keys are expected to act only on the review page. The helpers assert the menu's layout of ten
 * row checkboxes and one toggler, so they only work while the menu is the top page.
 */
#include <gtest/gtest.h>

#include "support/app_harness.h"

using testing_support::AppHarness;
using testing_support::find_kind;

namespace {

// Ticks the checkbox of one kana row through the page, as the learner would.
void tick_row(AppHarness& h, std::size_t row, bool on) {
    // The row index counts checkboxes in walk order, so this relies on the menu showing exactly
    // ten kana rows and no other checkbox.
    auto boxes = find_kind(h.view(), ui::Kind::Checkbox);
    ASSERT_EQ(boxes.size(), 10u);
    h.send(boxes[row].on_toggle(on));
}

void set_writing_mode(AppHarness& h, bool on) {
    // Writing mode is the only toggler on the menu, so a second toggler anywhere on the page would
    // fail this assertion.
    auto togglers = find_kind(h.view(), ui::Kind::Toggler);
    ASSERT_EQ(togglers.size(), 1u);
    h.send(togglers[0].on_toggle(on));
}

}  // namespace

TEST(Shell, StartsWithTheMenuOnHiraganaAllRowsAndWritingOff) {
    AppHarness h;
    ASSERT_EQ(h.depth(), 1u);
    auto& menu = h.top<selector::SelectorState>();
    EXPECT_EQ(menu.kana, lang::KanaSet::hiragana());
    EXPECT_FALSE(menu.writing_mode);
    EXPECT_TRUE(testing_support::has_text(h.view(), "あ"));
}

// Each case gets a fresh harness, so no state carries from one drill into the next.
TEST(Shell, EveryDrillOpensOnTopAndClosesBackToAnUnchangedMenu) {
    struct Case {
        bool writing;
        const char* open;
        const char* close;
        // The index of the page's variant in the screen's page value, where index 0 is the menu.
        std::size_t page_index;
    };
    const Case cases[] = {
        {false, "К тесту", "Закончить", 1},
        {true, "К тесту", "Закончить", 2},
        {false, "Рандомайзер", "Назад", 5},
        {false, "Словарь", "Назад", 3},
        {false, "Повторение", "Назад", 6},
        {false, "Синхронизация", "Назад", 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.open);
        AppHarness h;
        // Unticking row 3 moves the menu away from its defaults, so a menu rebuilt from scratch on
        // close would fail the comparison.
        tick_row(h, 3, false);
        set_writing_mode(h, c.writing);
        // A copy, taken before the drill opens, because the reference would otherwise show the
        // live state.
        auto before = h.top<selector::SelectorState>();

        h.click(c.open);
        ASSERT_EQ(h.depth(), 2u);
        EXPECT_EQ(h.screen.pages.back().value.index(), c.page_index);
        // The opening message is not also applied to the menu.
        EXPECT_EQ(h.screen.pages.front().value.index(), 0u);

        h.click(c.close);
        ASSERT_EQ(h.depth(), 1u);
        const auto& after = h.top<selector::SelectorState>();
        EXPECT_EQ(after.kana, before.kana);
        EXPECT_EQ(after.writing_mode, before.writing_mode);
    }
}

// Turning writing mode on and back off must leave the button opening the plain quiz and not the
// writing variant.
TEST(Shell, WritingModeOnThenOffOpensTheQuiz) {
    AppHarness h;
    set_writing_mode(h, true);
    set_writing_mode(h, false);
    h.click("К тесту");
    EXPECT_TRUE(h.top_is<quiz::QuizState>());
}

TEST(Shell, MessagesForAPageNotOnTopAreDropped) {
    AppHarness h;
    h.click("К тесту");
    h.click("Закончить");
    // A late message of the closed quiz, and one for a page that never opened.
    h.send(app::RootMessage{quiz::QuizMessage{quiz::Input{"a"}}});
    h.send(app::RootMessage{randomizer::RandomizerMessage{randomizer::Shuffle{}}});
    h.send(app::RootMessage{quiz::QuizMessage{quiz::Finish{}}});
    ASSERT_EQ(h.depth(), 1u);
    EXPECT_TRUE(h.top_is<selector::SelectorState>());
}

// Space and Digit1 go through the key subscription the event loop uses; on the menu they must not
// open a page.
TEST(Shell, KeysDoNothingOutsideTheReviewPage) {
    AppHarness h;
    ui::KeyEvent space;
    space.physical = ui::PhysicalKey::Space;
    ui::KeyEvent one;
    one.physical = ui::PhysicalKey::Digit1;
    h.send(app::ScreenState::subscription(space));
    h.send(app::ScreenState::subscription(one));
    EXPECT_EQ(h.depth(), 1u);
    h.click("К тесту");
    h.send(app::ScreenState::subscription(one));
    EXPECT_EQ(h.depth(), 2u);
    // Inside the quiz, Digit1 must not count as an answer either, so the quiz's total stays 0.
    EXPECT_EQ(h.top<quiz::QuizState>().total, 0);
}

TEST(Shell, SwitchingSyllabaryResetsTheRowsAndTwiceReturnsToHiragana) {
    AppHarness h;
    // Unticking row 0 first shows that the switch replaces the selection: the expected set is the
    // full katakana set, not one missing a row.
    tick_row(h, 0, false);
    h.click("Переключить азбуки");
    EXPECT_EQ(h.top<selector::SelectorState>().kana, lang::KanaSet::katakana());
    EXPECT_TRUE(testing_support::has_text(h.view(), "ア"));
    tick_row(h, 5, false);
    h.click("Переключить азбуки");
    EXPECT_EQ(h.top<selector::SelectorState>().kana, lang::KanaSet::hiragana());
}

TEST(Shell, TheQuizTakesACopyOfTheMenuSelection) {
    AppHarness h;
    // Every row except row 7 is unticked.
    for (std::size_t r = 0; r < 10; ++r)
        if (r != 7) tick_row(h, r, false);
    h.click("К тесту");
    auto& q = h.top<quiz::QuizState>();
    EXPECT_EQ(q.shown, "あ");  // the first question is fixed
    auto list = q.kana.list();
    // Row 7 alone gives the quiz three kana, the first being "や", which shows the quiz copied the
    // menu's selection at the moment it opened.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].first, "や");
}
