/*
 * Tests the word editor page reached from the dictionary list through DictionaryApp, which bundles
 * a harness h, the database and helpers that read the shown rows. Each test opens the editor with
 * a row's small button, types into fields found by their placeholder and clicks buttons by their
 * label. It then checks the view, which state is on top and what the database stores. Save writes
 * the edits and returns to the list, Back returns without storing, and Delete removes the word
 * while the other rows keep their checkboxes.
 */
#include <gtest/gtest.h>

#include "dictionary_fixture.h"

using dictionary_testing::DictionaryApp;
using dictionary_testing::Seed;
using dictionary_testing::stored_words;
using testing_support::find_input;
using testing_support::has_button;
using testing_support::has_text;

namespace {

// Opens the editor on the word of row `row` through its small button.
void open_editor(DictionaryApp& d, std::size_t row) {
    // on_press() gives the message the row's button would send. Sending it through the harness
    // should push the editor, and the assertion checks that it did.
    d.h->send(d.row_buttons().at(row).on_press());
    ASSERT_TRUE(d.h->top_is<word::WordState>());
}

// The placeholder picks the field, for example "key", "value", "tags" or a field name such as
// "reading".
void type(DictionaryApp& d, const std::string& placeholder, const std::string& text) {
    d.h->type(placeholder, text);
}

}  // namespace

TEST(WordEditor, OffersTheKnownFieldsNotYetPresent) {
    struct Case {
        lang::Fields more;
        std::vector<std::string> buttons;  // of "Чтение", "Описание", "В контексте"
        std::vector<std::string> labels;  // field blocks shown
    };
    // Each known field missing from the word is offered as a button, and each one present is shown
    // as a block, even with an empty value. The "pitch" field is neither offered nor shown, so its
    // "2" never appears.
    const Case cases[] = {
        {{}, {"Чтение", "Описание", "В контексте"}, {}},
        {{{"reading", "ねこ"}}, {"Описание", "В контексте"}, {"Чтение слова"}},
        {{{"reading", ""}, {"description", ""}, {"context", ""}},
         {},
         {"Чтение слова", "Описание", "В контексте"}},
        {{{"pitch", "2"}}, {"Чтение", "Описание", "В контексте"}, {}},
    };
    for (const auto& c : cases) {
        DictionaryApp d({{"猫", "кошка", "", 1, c.more}});
        open_editor(d, 0);
        auto view = d.h->view();
        for (const char* b : {"Чтение", "Описание", "В контексте"}) {
            bool offered = std::find(c.buttons.begin(), c.buttons.end(), b) != c.buttons.end();
            EXPECT_EQ(has_button(view, b), offered) << b;
        }
        for (const char* l : {"Чтение слова", "Описание", "В контексте"}) {
            bool shown = std::find(c.labels.begin(), c.labels.end(), l) != c.labels.end();
            EXPECT_EQ(has_text(view, l), shown) << l;
        }
        EXPECT_FALSE(has_text(view, "2"));
    }
}

TEST(WordEditor, SaveStoresEverythingAndKeepsUnknownFields) {
    DictionaryApp d({{"猫", "кошка", "a", 1, {{"pitch", "2"}, {"reading", "ねこ"}}}});
    open_editor(d, 0);
    // Clicking a field's button adds the field, so that button disappears and its input can be
    // typed into.
    d.h->click("Описание");
    EXPECT_FALSE(has_button(d.h->view(), "Описание"));
    type(d, "description", "домашнее животное");
    type(d, "reading", "ネコ");
    type(d, "key", "ねこ");
    type(d, "value", "кот");
    type(d, "tags", "кот,,собака");
    d.h->click("Сохранить");

    ASSERT_TRUE(d.h->top_is<dictionary::DictionaryState>());
    auto stored = stored_words(d.db).at(0);
    EXPECT_EQ(stored.key, "ねこ");
    EXPECT_EQ(stored.value, "кот");
    EXPECT_EQ(stored.tags, "кот,,собака");
    // The unknown "pitch" field survives the save beside the edited and added fields. The tags are
    // stored as typed, empty piece included.
    EXPECT_EQ(stored.more,
              (lang::Fields{
                  {"pitch", "2"}, {"reading", "ネコ"}, {"description", "домашнее животное"}}));
    // The page's shared copy of the words must equal the stored row, so the list and the database
    // agree after a save.
    EXPECT_EQ(d.page().app.lock()->words.at(0), stored);
    EXPECT_EQ(d.shown_keys(), (std::vector<std::string>{"ねこ"}));
}

// Back drops both the typed key and the added field: the list and the database still hold "猫" with
// no fields.
TEST(WordEditor, BackDiscardsTheEdits) {
    DictionaryApp d({{"猫", "кошка", ""}});
    open_editor(d, 0);
    type(d, "key", "ねこ");
    d.h->click("Описание");
    d.h->click("Назад");
    ASSERT_TRUE(d.h->top_is<dictionary::DictionaryState>());
    EXPECT_EQ(d.shown_keys(), (std::vector<std::string>{"猫"}));
    auto stored = stored_words(d.db).at(0);
    EXPECT_EQ(stored.key, "猫");
    EXPECT_TRUE(stored.more.empty());
}

TEST(WordEditor, DeleteKeepsEveryCheckboxWithItsWord) {
    DictionaryApp d(
        {{"一", "один", ""}, {"二", "два", ""}, {"三", "три", ""}, {"四", "четыре", ""}});
    // Ticking rows 0 and 2 and then deleting row 1 checks that the ticks move with their words,
    // giving true, true, false.
    d.tick_row(0, true);
    d.tick_row(2, true);
    open_editor(d, 1);
    d.h->click("Удалить");

    ASSERT_TRUE(d.h->top_is<dictionary::DictionaryState>());
    EXPECT_EQ(d.shown_keys(), (std::vector<std::string>{"一", "三", "四"}));
    EXPECT_EQ(d.row_checks(), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(stored_words(d.db).size(), 3u);

    // Typing in a row still edits that row's word, and the test gets exactly the ticked ones.
    d.type_key(2, "肆");
    EXPECT_EQ(d.shown_keys(), (std::vector<std::string>{"一", "三", "肆"}));
    // "Тест" starts the quiz on the ticked words in list order. The edited row 2 is not ticked, so
    // it stays out.
    d.h->click("Тест");
    auto& quiz = d.h->top<dictionary_test::DictionaryQuizState>();
    ASSERT_EQ(quiz.words.size(), 2u);
    EXPECT_EQ(quiz.words[0].key, "一");
    EXPECT_EQ(quiz.words[1].key, "三");
}
