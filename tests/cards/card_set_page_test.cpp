/*
 * Drives the card set page through the app harness and checks its model, its view and the database
 * rows. The tests cover adding and saving sets, marking filters that fail to compile, the filter
 * check count, and the worst-words list and its threshold. They also cover deleting a set with its
 * statistics, starting a review, and which edits survive a restart.
 */
#include <gtest/gtest.h>

#include "page_fixture.h"
#include "repetition/state.h"
#include "repetitions/state.h"

using namespace cards_test;
using testing_support::find_button;
using testing_support::find_kind;
using testing_support::has_button;
using testing_support::has_text;
using testing_support::texts;

namespace {

using Days = std::chrono::duration<std::int64_t, std::ratio<86400>>;

// Reads the colour of the button labelled with a set's name; the result is nullopt when that
// button sets none.
std::optional<ui::Color> label_color(const ui::Element<app::RootMessage>& view,
                                     const std::string& name) {
    return find_button(view, name).props.color;
}

// Sends the radio's toggle callback with true, as a click would, and fails the test when no radio
// carries the label.
void choose(testing_support::AppHarness& h, const std::string& label) {
    for (const auto& radio : find_kind(h.view(), ui::Kind::Radio))
        if (radio.props.text == label) return h.send(radio.on_toggle(true));
    FAIL() << "no radio button " << label;
}

}  // namespace

class CardSetPage : public PageTest {};

TEST_F(CardSetPage, AddCreatesNumberedSetsNeitherSelectedNorSaved) {
    open_card_sets();
    h.click("Добавить");
    h.click("Добавить");
    auto view = h.view();
    EXPECT_TRUE(has_button(view, "Card set #1"));
    EXPECT_TRUE(has_button(view, "Card set #2"));
    EXPECT_FALSE(has_button(view, "Сохранить"));
    EXPECT_FALSE(has_button(view, "▷"));
    EXPECT_EQ(count_rows("SELECT count(*) FROM card_set"), 0);
    auto sets = handle().lock()->card_sets;
    ASSERT_EQ(sets.size(), 2u);
    // A new set starts with the filter "true" and id 0; saving later gives it a nonzero id.
    EXPECT_EQ(sets[1].filter, "true");
    EXPECT_EQ(sets[1].id, 0u);
}

TEST_F(CardSetPage, EditsShowAtOnceAndSaveInsertsThenUpdatesOneRow) {
    open_card_sets();
    h.click("Добавить");
    select(0);
    h.type("Название набора", "Глаголы");
    h.type("Передняя сторона", "key reading");
    h.type("Задняя сторона", "value");
    // The filter is typed into the field found by an empty name, as the saved row checked below
    // confirms.
    h.type("", "tags.contains(\"verb\")");
    EXPECT_TRUE(has_button(h.view(), "Глаголы"));
    // The second text input on the page holds the front side.
    EXPECT_EQ(find_kind(h.view(), ui::Kind::TextInput)[1].props.text, "key reading");
    EXPECT_EQ(count_rows("SELECT count(*) FROM card_set"), 0);

    // The first save inserts a row and assigns an id; the second save keeps that id and updates
    // the same row.
    h.click("Сохранить");
    auto id = handle().lock()->card_sets[0].id;
    EXPECT_NE(id, 0u);
    h.type("Название набора", "Глаголы 2");
    h.click("Сохранить");
    EXPECT_EQ(handle().lock()->card_sets[0].id, id);
    EXPECT_EQ(count_rows("SELECT count(*) FROM card_set"), 1);
    EXPECT_EQ(count_rows("SELECT count(*) FROM card_set WHERE name = 'Глаголы 2' AND forward = "
                         "'key reading' AND backward = 'value' AND filter = "
                         "'tags.contains(\"verb\")'"),
              1);
}

TEST_F(CardSetPage, SaveMarksEverySetWhoseFilterDoesNotCompile) {
    open_card_sets();
    for (int i = 0; i < 3; ++i) h.click("Добавить");
    select(1);
    h.type("", "key == ");  // left unfinished, not saved
    select(2);
    h.type("", "((");
    select(0);
    // Before any save every set is drawn as fine.
    for (auto name : {"Card set #1", "Card set #2", "Card set #3"})
        EXPECT_EQ(label_color(h.view(), name), ui::theme::primary) << name;

    // One save marks every set whose filter fails to compile, though only the selected set is
    // written.
    h.click("Сохранить");
    auto view = h.view();
    EXPECT_EQ(label_color(view, "Card set #1"), ui::theme::primary);
    EXPECT_EQ(label_color(view, "Card set #2"), ui::theme::warning);
    EXPECT_EQ(label_color(view, "Card set #3"), ui::theme::warning);
    EXPECT_EQ(count_rows("SELECT count(*) FROM card_set"), 1);  // only the selected one

    // Deleting the middle set takes its flag along; the last keeps its own colour.
    select(1);
    h.type("", "true");
    h.click("Удалить");
    view = h.view();
    EXPECT_FALSE(has_button(view, "Card set #2"));
    EXPECT_EQ(label_color(view, "Card set #1"), ui::theme::primary);
    EXPECT_EQ(label_color(view, "Card set #3"), ui::theme::warning);
    EXPECT_FALSE(has_button(view, "Сохранить"));  // nothing selected after a deletion
}

TEST_F(CardSetPage, CheckFilterShowsTheNumberOfSelectedWords) {
    add_word("猫", "кошка");
    add_word("犬", "собака");
    add_word("鳥", "птица");
    open_card_sets();
    h.click("Добавить");
    select(0);
    EXPECT_FALSE(has_text(h.view(), "Колличество слов: 3"));
    // value.len() counts characters: кошка and птица have five, собака six, so two words match. An
    // empty, unfinished or numeric filter selects none.
    const std::pair<const char*, const char*> cases[] = {
        {"true", "Колличество слов: 3"}, {"value.len() == 5", "Колличество слов: 2"},
        {"", "Колличество слов: 0"},     {"key ==", "Колличество слов: 0"},
        {"42", "Колличество слов: 0"},
    };
    for (auto [filter, shown] : cases) {
        h.type("", filter);
        h.click("Проверить фильтр");
        EXPECT_TRUE(has_text(h.view(), shown)) << filter;
    }
}

TEST_F(CardSetPage, WorstWordsAreThoseBelowSeventyPercentOfTheAverage) {
    auto a = add_word("一", "один");
    auto b = add_word("二", "два");
    auto c = add_word("三", "три");
    auto gone = add_word("四", "четыре");
    auto set_id = store_set("true");
    store_set("true");
    auto now = h.runtime.now();
    // c at 10 lifts the average well above a and b at 1, so only they fall under 70% of it.
    store_stat(set_id, c, 10, now);
    store_stat(set_id, a, 1, now);
    store_stat(set_id, b, 1, now);
    // A statistic whose word is no longer in memory is passed over, not shown.
    store_stat(set_id, gone, 1, now);
    {
        auto state = handle().lock();
        // pop_back drops the last word added, gone, while its statistic stays in the database.
        state->words.pop_back();
    }

    open_card_sets();
    select(0);
    auto view = h.view();
    EXPECT_TRUE(has_text(view, "Худшие слова"));
    auto lines = texts(view);
    std::vector<std::string> worst;
    for (const auto& t : lines)
        if (t.find(" | ") != std::string::npos) worst.push_back(t);
    EXPECT_EQ(worst, (std::vector<std::string>{"一 | один", "二 | два"}));

    // The list is kept for the run: later answers do not refresh it.
    store_stat(set_id, c, 1, now);
    select(1);
    select(0);
    EXPECT_EQ(handle().lock()->card_sets[0].worst_words->size(), 2u);

    // A set never reviewed shows the heading over an empty list.
    select(1);
    view = h.view();
    EXPECT_TRUE(has_text(view, "Худшие слова"));
    auto lists = find_kind(view, ui::Kind::LazyList);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].props.count, 0u);
}

TEST(WorstWords, TruncatedSortAndThresholdWalk) {
    using lang::CardStat;
    // A fixed instant keeps the decay independent of the clock.
    auto now = std::chrono::sys_days{std::chrono::year{2026} / 5 / 1} + std::chrono::hours{9};
    std::vector<lang::WordData> words;
    for (std::uint32_t id = 1; id <= 5; ++id)
        words.push_back({id, std::to_string(id), "", "", {}, 1});
    struct Case {
        const char* name;
        std::vector<CardStat> stats;
        std::vector<std::uint32_t> expected;
    };
    // The second field of each CardStat is the word id, as the expected lists show, and the fourth
    // is the value that is averaged. A single stat is its own average, so the "one" case yields
    // nothing.
    const Case cases[] = {
        {"none", {}, {}},
        {"one", {{1, 1, 1, 5, now}}, {}},
        {"1, 1, 10", {{1, 3, 1, 10, now}, {2, 1, 1, 1, now}, {3, 2, 1, 1, now}}, {1, 2}},
        // 10 unseen for 14 days decays to 4.88: poorest first after sorting.
        {"decay counts",
         {{1, 1, 1, 9, now}, {2, 2, 1, 10, now - Days{14}}, {3, 3, 1, 12, now}, {4, 4, 1, 12, now}},
         {2}},
        // Sorted by truncated values, 2.85 and 2.44 tie and keep the loaded order; the walk
        // stops at 2.85, above the threshold of 2.68, and never reaches 2.44 below it.
        {"stops at the first one not below",
         {{1, 1, 1, 3, now - Days{1}},
          {2, 2, 1, 5, now - Days{14}},
          {3, 3, 1, 5, now},
          {4, 4, 1, 5, now}},
         {}},
    };
    // For "decay counts" the average of 9, 4.88, 12 and 12 is 9.47, and 70% of it is 6.63, so only
    // word 2 falls below.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> ids;
        // Only the ids are compared, in the order worst_words returns them.
        for (const auto& w : repetitions::worst_words(c.stats, words, now)) ids.push_back(w.id);
        EXPECT_EQ(ids, c.expected);
    }
}

// Deleting the first saved set removes its statistics but not those of the second, which remains
// as the only set.
TEST_F(CardSetPage, DeletingASavedSetRemovesItsStatisticsToo) {
    auto a = add_word("一");
    auto first = store_set("true");
    auto second = store_set("true");
    open_card_sets();
    store_stat(first, a, 3, h.runtime.now());
    store_stat(second, a, 4, h.runtime.now());
    select(0);
    h.click("Удалить");
    EXPECT_EQ(count_rows("SELECT count(*) FROM card_set"), 1);
    EXPECT_TRUE(stats_of(first).empty());
    EXPECT_EQ(stats_of(second).size(), 1u);
    ASSERT_EQ(handle().lock()->card_sets.size(), 1u);
    EXPECT_EQ(handle().lock()->card_sets[0].id, second);
}

TEST_F(CardSetPage, StartOpensTheReviewOfTheSetAsEditedInEitherOrder) {
    add_word("一", "один");
    add_word("二", "два");
    open_card_sets();
    make_set("true", "value", "key");
    h.type("Передняя сторона", "key");  // not saved: the review still uses it
    choose(h, "Полностью случайно");
    h.click("▷");
    // ▷ pushes a review page built from the selected set as it stands in memory.
    ASSERT_TRUE(h.top_is<repetition::RepetitionState>());
    auto& review = h.top<repetition::RepetitionState>();
    EXPECT_EQ(review.settings.forward, "key");
    EXPECT_TRUE(std::holds_alternative<lang::Random>(review.deck.order));
    ASSERT_TRUE(review.card);
    EXPECT_TRUE(has_text(h.view(), review.card->key));
    EXPECT_FALSE(review.revealed);

    // Back returns to the sets page with the selection kept, so the mode can be switched and the
    // review started again.
    h.click("Назад");
    ASSERT_TRUE(h.top_is<repetitions::RepetitionsState>());
    choose(h, "Обычный режим");
    h.click("▷");
    EXPECT_TRUE(std::holds_alternative<lang::SemiRandomSRS>(
        h.top<repetition::RepetitionState>().deck.order));
}

// Two harnesses open the same database file in turn, standing for two runs of the program.
TEST(CardSetPageRestart, UnsavedEditsLastForTheRunOnly) {
    testing_support::TempDir dir;
    auto db = dir.path() / "data.db";
    {
        testing_support::AppHarness h(db);
        h.click("Повторение");
        h.click("Добавить");
        h.send(app::RootMessage{repetitions::RepetitionsMessage{repetitions::SelectSet{0}}});
        // Saving here stores the set under its default name; the rename and the mode change after
        // it are never saved.
        h.click("Сохранить");
        h.type("Название набора", "Новое имя");
        choose(h, "Полностью случайно");
        h.click("Назад");
        h.click("Повторение");
        EXPECT_TRUE(has_button(h.view(), "Новое имя"));
        h.send(app::RootMessage{repetitions::RepetitionsMessage{repetitions::SelectSet{0}}});
        // Within the run, the second radio, the one chosen, is still checked after leaving and
        // reopening the page.
        EXPECT_TRUE(find_kind(h.view(), ui::Kind::Radio)[1].props.checked);
    }
    // After the restart, the saved name and the default mode come back.
    testing_support::AppHarness h(db);
    h.click("Повторение");
    EXPECT_TRUE(has_button(h.view(), "Card set #1"));
    EXPECT_FALSE(has_button(h.view(), "Новое имя"));
    h.send(app::RootMessage{repetitions::RepetitionsMessage{repetitions::SelectSet{0}}});
    auto radios = find_kind(h.view(), ui::Kind::Radio);
    ASSERT_EQ(radios.size(), 2u);
    EXPECT_EQ(radios[0].props.text, "Обычный режим");
    EXPECT_TRUE(radios[0].props.checked);
    EXPECT_FALSE(radios[1].props.checked);
}
