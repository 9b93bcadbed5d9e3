/*
 * Drives the dictionary page through the harness on a real database and checks what reaches the
 * file. It covers auto-save timing as counted in word_writes, storing new words and groups, saving
 * when the page is left, tag editing, tag-based selection, search, reverse order, group deletion
 * and opening the quiz. The clock only moves through advance, so timers fire at exact, repeatable
 * moments.
 */
#include <gtest/gtest.h>

#include <regex>

#include "dictionary_fixture.h"

using namespace std::chrono_literals;
using dictionary_testing::DictionaryApp;
using dictionary_testing::query_int;
using dictionary_testing::Seed;
using dictionary_testing::stored_groups;
using dictionary_testing::stored_words;
using testing_support::find_button;
using testing_support::has_text;

namespace {

// Three words in group 1; the first two share the tag "животное".
const std::vector<Seed> three_words = {
    {"猫", "кошка", "животное"},
    {"犬", "собака", "животное"},
    {"本", "книга", ""},
};

std::string stored_key(const DictionaryApp& d, std::uint32_t id) {
    for (const auto& w : stored_words(d.db))
        if (w.id == id) return w.key;
    return "<none>";
}

}  // namespace

TEST(DictionaryPage, OpensOnTheFirstGroupWithNothingSelected) {
    DictionaryApp d(three_words);
    auto view = d.h->view();
    // Rows follow insertion order, and the tag filter lists each distinct tag once, unticked.
    EXPECT_EQ(d.shown_keys(), (std::vector<std::string>{"猫", "犬", "本"}));
    EXPECT_TRUE(has_text(view, "Всего слов: 3"));
    EXPECT_TRUE(has_text(view, "Выбрано слов: 0"));
    EXPECT_EQ(testing_support::find_input(view, "Название группы слов").props.text, "Слова");
    EXPECT_EQ(d.page().tag_filter, (std::map<std::string, bool>{{"животное", false}}));
}

// Each step: move the clock to `at` (ms after the first step), then act; `saves` is how many
// times the word has reached the database once the step is done.
TEST(DictionaryPage, AutoSaveStoresAWordOnceAboutASecondAfterTypingStops) {
    struct Step {
        int at;
        const char* action;  // "type:<text>", "enter", or "" to only let time pass
        std::int64_t saves;
        const char* stored;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // In "quick typing", the keystroke at 150 ms restarts the timer, so nothing is stored at 1100
    // ms and the save lands by 1150 ms, about a second after the last key. In the Enter case,
    // submitting saves at once and the still-running timer saves again at 1000 ms, giving two
    // writes of the same text.
    const Case cases[] = {
        {"quick typing",
         {{0, "type:a", 0, "猫"}, {150, "type:ab", 0, "猫"}, {1100, "", 0, "猫"},
          {1150, "", 1, "ab"}, {5000, "", 1, "ab"}}},
        {"two pauses",
         {{0, "type:a", 0, "猫"}, {1000, "", 1, "a"}, {1500, "type:ab", 1, "a"},
          {2500, "", 2, "ab"}, {6000, "", 2, "ab"}}},
        {"enter saves at once, the timer once more",
         {{0, "type:x", 0, "猫"}, {100, "enter", 1, "x"}, {1000, "", 2, "x"}, {4000, "", 2, "x"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DictionaryApp d(three_words);
        const std::uint32_t id = 1;  // the first seeded word
        int now = 0;
        for (const auto& s : c.steps) {
            SCOPED_TRACE(s.at);
            // Steps give absolute times, so the clock is advanced by the difference from the
            // previous step.
            d.h->advance(std::chrono::milliseconds(s.at - now));
            now = s.at;
            std::string action = s.action;
            if (action.starts_with("type:")) d.type_key(0, action.substr(5));
            // This is the message the first key field sends when Enter is pressed.
            if (action == "enter") d.h->send(d.fields("Слово").at(0).on_submit());
            EXPECT_EQ(d.writes(), s.saves);
            EXPECT_EQ(stored_key(d, id), s.stored);
        }
    }
}

TEST(DictionaryPage, ANewWordIsStoredByItsFirstSaveAndItsButtonChanges) {
    for (bool by_enter : {false, true}) {
        SCOPED_TRACE(by_enter ? "enter" : "auto-save");
        DictionaryApp d(three_words);
        // The new word exists only in memory: its button shows "-" and the file still holds three
        // words.
        d.h->click("Добавить слово");
        ASSERT_EQ(d.shown_keys().size(), 4u);
        EXPECT_EQ(d.row_buttons().back().props.text, "-");
        EXPECT_EQ(stored_words(d.db).size(), 3u);

        d.type_key(3, "水");
        if (by_enter)
            d.h->send(d.fields("Перевод").at(3).on_submit());
        else
            d.h->advance(1s);

        auto stored = stored_words(d.db);
        ASSERT_EQ(stored.size(), 4u);
        EXPECT_EQ(stored.back().key, "水");
        EXPECT_EQ(stored.back().group_id, 1u);
        // After the insert, the in-memory word carries the row id, which is why later edits update
        // the row instead of inserting again.
        lang::WordData in_memory = d.page().app.lock()->words.back();
        EXPECT_EQ(in_memory.id, stored.back().id);
        auto button = d.row_buttons().back();
        // Once the word is stored, its button loses the "-" text and becomes fixed at width 15.
        EXPECT_EQ(button.props.text, "");
        EXPECT_EQ(button.props.width, ui::Length::fixed(15));
        // Later edits update the same row.
        d.type_key(3, "水曜日");
        d.h->advance(2s);
        stored = stored_words(d.db);
        ASSERT_EQ(stored.size(), 4u);
        EXPECT_EQ(stored.back().key, "水曜日");
    }
}

TEST(DictionaryPage, NothingTypedIsLostWhenThePageIsLeftOrCoveredOrTheProgramEnds) {
    // The four ways are the back button, the editor for a word, the quiz, and destroying the
    // harness.
    const char* ways[] = {"Назад", "editor", "test", "program ends"};
    for (const char* way : ways) {
        SCOPED_TRACE(way);
        DictionaryApp d(three_words);
        // Ticking row 2 gives the quiz a selected word, so it can open.
        d.tick_row(2, true);
        d.type_key(0, "猫猫");
        d.h->advance(300ms);
        // After only 300 ms the timer has not saved, so the save must come from the leaving
        // itself.
        ASSERT_EQ(d.writes(), 0);
        std::string w = way;
        if (w == "Назад") d.h->click("Назад");
        if (w == "editor") d.h->send(d.row_buttons().at(1).on_press());
        if (w == "test") d.h->click("Тест");
        if (w == "program ends") d.close();
        EXPECT_EQ(stored_key(d, 1), "猫猫");
        // For the editor and the quiz, the page stays underneath at depth 3. Returning and waiting
        // 3 s must not add a second write.
        if (w == "editor" || w == "test") {
            // The page underneath comes back unchanged and saves nothing twice.
            ASSERT_EQ(d.h->depth(), 3u);
            d.h->send(w == "editor" ? app::RootMessage{word::WordMessage{word::Back{}}}
                                    : app::RootMessage{dictionary_test::DictionaryQuizMessage{
                                          dictionary_test::Finish{}}});
            d.h->advance(3s);
            EXPECT_EQ(d.writes(), 1);
            EXPECT_EQ(d.shown_keys().front(), "猫猫");
        }
    }
}

TEST(DictionaryPage, PendingSavesFollowTheirWordsWhenAnEarlierWordIsRemoved) {
    DictionaryApp d(three_words);
    d.h->click("Добавить слово");  // position 3, removed below
    d.h->click("Добавить слово");  // position 4: typed into
    d.h->click("Добавить слово");  // position 5: stays empty
    d.type_key(4, "月");
    d.h->advance(200ms);
    // Removing the unsaved word at 3 moves "月" to 3 and the empty word to 4, where the running
    // timer of "月" will land.
    d.h->send(d.row_buttons().at(3).on_press());
    ASSERT_EQ(d.shown_keys(), (std::vector<std::string>{"猫", "犬", "本", "月", ""}));
    // Only "月" gets stored, as the fourth word. The empty word at position 4 must keep id 0.
    d.h->advance(3s);

    auto stored = stored_words(d.db);
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(stored.back().key, "月");
    auto app = d.page().app.lock();
    EXPECT_NE(app->words[3].id, 0u);
    EXPECT_EQ(app->words[4].id, 0u) << "the empty word took another word's save";
}

TEST(DictionaryPage, AStaleAutoSaveSavesNothingAndFailsNothing) {
    DictionaryApp d(three_words);
    d.type_key(1, "犬犬");
    // row_ids gives the tracker's identity for the row at position 1, the word "犬".
    auto row = d.page().tracker->row_ids[1];
    // AutoSave messages with this row's identity but the wrong position, including one past the
    // end, must save nothing and fail nothing. Only the real timer saves, and only once.
    for (std::size_t position : {0u, 2u, 3u, 1000u}) d.send(dictionary::AutoSave{position, row});
    d.h->advance(1s);
    EXPECT_EQ(d.writes(), 1);
    EXPECT_EQ(stored_key(d, 2), "犬犬");
}

TEST(DictionaryPage, TagEditsKeepTheSeparatorWhileTypingAndDropItWithTheLastTag) {
    struct Case {
        const char* before;
        const char* typed;
        const char* after;
    };
    // A trailing comma or ", " stays while typing, and runs of commas collapse into one. Removing
    // the last tag after a comma drops the separator too: "кот, a" edited to "кот, " becomes
    // "кот". The stored tags match what is shown.
    const Case cases[] = {
        {"кот", "кот,", "кот,"},
        {"кот,", "кот, ", "кот, "},
        {"кот, a", "кот, ", "кот"},
        {"a,b", "a,,b", "a,b"},
        {"a", "a,,,,b", "a,b"},
        {", ", ",", ","},
        {"кот, пёс", "кот, пёс, ", "кот, пёс, "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " -> " + c.typed);
        DictionaryApp d({{"猫", "кошка", c.before}});
        d.type_tags(0, c.typed);
        EXPECT_EQ(d.fields("Тэги").at(0).props.text, c.after);
        d.h->advance(1s);
        EXPECT_EQ(stored_words(d.db).at(0).tags, c.after);
    }
}

TEST(DictionaryPage, TickedTagsSelectTheGroupsWordsWhoseTagsAreAllTicked) {
    // Tags are split on commas, trimmed, and compared without regard to case ("a, B", " A"). A
    // word is selected when all its tags are ticked, so ", " with no tags always counts. The last
    // word is in group 2 and is never selected.
    const std::vector<Seed> words = {
        {"a1", "", "a"},     {"b1", "", "b"},  {"ab", "", "a, B"},
        {"none", "", ", "},  {"a2", "", " A"}, {"other group", "", "a", 2},
    };
    struct Case {
        std::vector<std::string> ticked;
        std::vector<bool> selected;
    };
    const Case cases[] = {
        {{"a"}, {true, false, false, true, true, false}},
        {{"b"}, {false, true, false, true, false, false}},
        {{"a", "b"}, {true, true, true, true, true, false}},
    };
    for (const auto& c : cases) {
        DictionaryApp d(words);
        testing::internal::CaptureStdout();
        for (const auto& t : c.ticked) d.tick_tag(t, true);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(d.page().words_include(), c.selected);
        // Ticking a tag also prints a line starting with "Time " and digits.
        EXPECT_TRUE(std::regex_search(out, std::regex("^Time [0-9]+\n")));
        // Row checkboxes show the same selection, group 1's rows only.
        std::vector<bool> shown(c.selected.begin(), c.selected.end() - 1);
        EXPECT_EQ(d.row_checks(), shown);
    }
}

TEST(DictionaryPage, ATagsEditUnticksEveryTagButKeepsTheSelection) {
    DictionaryApp d({{"a1", "", "a"}, {"b1", "", "b"}});
    d.tick_tag("a", true);
    ASSERT_TRUE(has_text(d.h->view(), "Выбрано слов: 1"));
    // Editing tags rebuilds the filter, with the new tag added and every tag unticked, while the
    // selection stays at one word.
    d.type_tags(1, "b, новый");
    EXPECT_EQ(d.page().tag_filter,
              (std::map<std::string, bool>{{"a", false}, {"b", false}, {"новый", false}}));
    EXPECT_TRUE(has_text(d.h->view(), "Выбрано слов: 1"));
    // Selecting a group with no tag ticked unselects everything.
    d.tick_row(1, true);
    // Selecting the group again with no tag ticked clears the row tick.
    d.send(dictionary::SelectGroup{0});
    EXPECT_TRUE(has_text(d.h->view(), "Выбрано слов: 0"));
    d.tick_row(0, true);
    // "Сбросить" clears a ticked row as well.
    d.h->click("Сбросить");
    EXPECT_TRUE(has_text(d.h->view(), "Выбрано слов: 0"));
}

TEST(DictionaryPage, SearchMatchesKeyOrValueByteForByte) {
    struct Case {
        const char* search;
        std::vector<std::string> keys;
    };
    const std::vector<Seed> words = {
        {"猫", "кошка", "ко"}, {"こと", "дело", ""}, {"Кот", "cat", ""}, {"犬", "собака, кобель", ""}};
    // Matching is a plain byte substring: "ко" finds "кошка" and "кобель" but not "Кот", whose
    // capital К is a different byte sequence.
    const Case cases[] = {
        {"", {"猫", "こと", "Кот", "犬"}},
        {"ко", {"猫", "犬"}},
        {"Ко", {"Кот"}},
        {"こ", {"こと"}},
        {"zz", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search);
        DictionaryApp d(words);
        d.h->type("Поиск", c.search);
        EXPECT_EQ(d.shown_keys(), c.keys);
    }
}

TEST(DictionaryPage, ReverseOrderListsTheLastWordFirst) {
    DictionaryApp d(three_words);
    // After "⇳" the list runs in reverse, so a newly added word appears at the top.
    d.h->click("⇳");
    EXPECT_EQ(d.shown_keys(), (std::vector<std::string>{"本", "犬", "猫"}));
    d.h->click("Добавить слово");
    EXPECT_EQ(d.shown_keys().front(), "");
}

TEST(DictionaryPage, GroupsAreAddedStoredOnEnterRenamedAndDeletedWithTheirWords) {
    DictionaryApp d({{"猫", "кошка", ""}, {"漢", "иероглиф", "", 2}, {"字", "знак", "", 2}});
    // "+" adds a group only in memory, with id 0 and a name of "Группа слов" followed by a number
    // from 100 to 999.
    d.h->click("+");
    auto groups = d.page().app.lock()->word_groups;
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[2].id, 0u);
    EXPECT_TRUE(std::regex_match(groups[2].name, std::regex("Группа слов [1-9][0-9][0-9]")));
    EXPECT_EQ(stored_groups(d.db).size(), 2u);

    d.send(dictionary::SelectGroup{2});
    // Submitting the name field stores the group. After the rename, a second submit leaves a
    // single new row with the new name and a non-zero id.
    d.h->send(testing_support::find_input(d.h->view(), "Название группы слов").on_submit());
    d.h->type("Название группы слов", "Глаголы");
    d.h->send(testing_support::find_input(d.h->view(), "Название группы слов").on_submit());
    auto stored = stored_groups(d.db);
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[2].name, "Глаголы");
    EXPECT_NE(stored[2].id, 0u);

    // The first group stays.
    d.send(dictionary::SelectGroup{0});
    // Deleting while the first group is selected removes nothing.
    d.h->click("Удалить");
    EXPECT_EQ(stored_groups(d.db).size(), 3u);

    // Deleting "Кандзи" takes its words from the database and from the page.
    d.send(dictionary::SelectGroup{1});
    d.tick_row(0, true);
    d.h->click("Удалить");
    // Deleting the selected group moves the page back to group 0 and clears the selection.
    EXPECT_EQ(d.page().group_index, 0u);
    EXPECT_EQ(stored_groups(d.db).size(), 2u);
    auto words = stored_words(d.db);
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words[0].key, "猫");
    EXPECT_TRUE(has_text(d.h->view(), "Всего слов: 1"));
    EXPECT_TRUE(has_text(d.h->view(), "Выбрано слов: 0"));
    EXPECT_EQ(d.shown_keys(), (std::vector<std::string>{"猫"}));
}

TEST(DictionaryPage, AWordAddedToAnUnstoredGroupStoresTheGroupFirst) {
    DictionaryApp d(three_words);
    d.h->click("+");
    // The new, still unstored group is selected, so the added word belongs to it.
    d.send(dictionary::SelectGroup{2});
    d.h->click("Добавить слово");
    d.type_key(0, "新");
    d.h->advance(1s);

    auto groups = stored_groups(d.db);
    ASSERT_EQ(groups.size(), 3u);
    auto words = stored_words(d.db);
    ASSERT_EQ(words.size(), 4u);
    EXPECT_EQ(words.back().key, "新");
    EXPECT_EQ(words.back().group_id, groups[2].id);
    // No word was stored with group_id 0, so the group was inserted first and its new id was used
    // for the word.
    EXPECT_EQ(query_int(d.db, "SELECT count(*) FROM words WHERE group_id = 0"), 0);
    EXPECT_EQ(d.page().app.lock()->word_groups[2].id, groups[2].id);
    EXPECT_EQ(d.shown_keys(), (std::vector<std::string>{"新"}));
}

TEST(DictionaryPage, TestOpensOnlyWithSelectedWordsInListOrder) {
    DictionaryApp d(three_words);
    d.h->click("Тест");
    // With no word selected, "Тест" opens nothing and the depth stays at 2.
    EXPECT_EQ(d.h->depth(), 2u);
    d.h->click("⇳");
    d.tick_row(0, true);  // 本
    d.tick_row(2, true);  // 猫
    for (const auto& t : testing_support::find_kind(d.h->view(), ui::Kind::Toggler))
        if (t.props.text == "Обратный тест") d.h->send(t.on_toggle(true));
    d.h->click("Тест");
    ASSERT_EQ(d.h->depth(), 3u);
    // Quiz words follow the stored list order, not the reversed view, so 猫 comes before 本.
    auto& quiz = d.h->top<dictionary_test::DictionaryQuizState>();
    ASSERT_EQ(quiz.words.size(), 2u);
    EXPECT_EQ(quiz.words[0].key, "猫");
    EXPECT_EQ(quiz.words[1].key, "本");
    EXPECT_TRUE(quiz.reverse);
    EXPECT_FALSE(quiz.no_typing);
    // The test is closed onto the page as it was.
    d.h->click("Закончить");
    // Finishing returns to the page unchanged; the view is still reversed, so rows 0 and 2 stay
    // ticked.
    EXPECT_EQ(d.row_checks(), (std::vector<bool>{true, false, true}));
}
