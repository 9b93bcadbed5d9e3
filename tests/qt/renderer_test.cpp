/*
 * Exercises the Qt renderer that turns ui::Element trees into widgets inside a host. Each render
 * call is matched against the previous widgets, and a widget of the same kind at the same position
 * is kept. Because of this, focus, cursor and scroll position survive a render. User edits come
 * back as messages through the first callback, while text set by a render does not. Lazy lists
 * build widgets only near the viewport and ask for a new render through the second callback when
 * they scroll.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "ui/qt/renderer.h"

namespace {

using Msg = std::string;
using El = ui::Element<Msg>;

// A host window with a renderer whose messages land in `sent`.
struct Fixture {
    QWidget host;
    std::vector<Msg> sent;
    int render_requests = 0;
    // The first callback collects every message raised by widget signals; the second counts the
    // renderer's requests for a new render.
    ui::qt::Renderer<Msg> renderer{&host, [this](Msg m) { sent.push_back(std::move(m)); },
                                   [this] { ++render_requests; }};

    // The host is shown and events are processed before any render, so layouts in the tests start
    // from a real 800 by 600 size.
    Fixture() {
        host.resize(800, 600);
        host.show();
        QApplication::processEvents();
    }
    template <class W>
    QList<W*> all() {
        return host.findChildren<W*>();
    }
};

// An optional label, then a text input whose edits become "input:" plus the new text, then a
// trailing text; adding the label moves the field from position 0 to position 1.
El field_page(const std::string& value, const std::string& label = "") {
    auto col = ui::column<Msg>();
    if (!label.empty()) col.add(ui::text<Msg>(label));
    col.add(ui::text_input<Msg>("Поле", value, [](const std::string& t) { return "input:" + t; }));
    col.add(ui::text<Msg>("below"));
    return col;
}

// A key press with key 0 and only text inserts that character at the cursor, as typing would.
void type_char(QLineEdit* edit, const QString& ch) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, ch);
    QApplication::sendEvent(edit, &press);
}

}  // namespace

TEST(Renderer, ATextFieldKeepsFocusAndCursorAcrossRenders) {
    Fixture f;
    f.renderer.render(field_page("abcd"));
    auto* edit = f.all<QLineEdit>().value(0);
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    // With the cursor at 2 in "abcd", typing X gives "abXcd", sends "input:abXcd" and leaves the
    // cursor at 3.
    edit->setCursorPosition(2);

    type_char(edit, "X");
    ASSERT_EQ(f.sent, (std::vector<Msg>{"input:abXcd"}));
    // The render passes the accepted text back, so the field's text already matches and the cursor
    // is not disturbed.
    f.renderer.render(field_page("abXcd"));
    EXPECT_EQ(f.all<QLineEdit>().value(0), edit);
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(edit->cursorPosition(), 3);

    // The page rewrites the text and grows a label above the field: same widget, cursor kept.
    f.renderer.render(field_page("abX", "заголовок"));
    // Even though a label now comes before the field, the same QLineEdit is kept; the cursor stays
    // at 3, which the shortened text "abX" still allows.
    ASSERT_EQ(f.all<QLineEdit>().size(), 1);
    EXPECT_EQ(f.all<QLineEdit>().value(0), edit);
    EXPECT_EQ(edit->text(), "abX");
    EXPECT_EQ(edit->cursorPosition(), 3);
    EXPECT_TRUE(edit->hasFocus());
    // Programmatic changes never come back as messages.
    EXPECT_EQ(f.sent.size(), 1u);
}

TEST(Renderer, ARefusedEditIsPutBackToTheModelsText) {
    Fixture f;
    f.renderer.render(field_page("kept"));
    auto* edit = f.all<QLineEdit>().value(0);
    edit->setFocus();
    type_char(edit, "!");
    // The model still says "kept" after "!" was typed, so the render writes the model's text back
    // over the typed character.
    f.renderer.render(field_page("kept"));  // the page refused the change
    EXPECT_EQ(edit->text(), "kept");
}

// The button is kept across renders, and a click sends the message from the latest render,
// "second", not the one it was created with.
TEST(Renderer, SignalsGoToTheLatestCallback) {
    Fixture f;
    auto page = [](const std::string& answer) {
        return ui::column<Msg>({ui::button<Msg>("Жми", answer)});
    };
    f.renderer.render(page("first"));
    auto* button = f.all<QPushButton>().value(0);
    f.renderer.render(page("second"));
    ASSERT_EQ(f.all<QPushButton>().value(0), button);
    button->click();
    EXPECT_EQ(f.sent, (std::vector<Msg>{"second"}));
}

TEST(Renderer, AKindChangeAtAPositionReplacesOnlyThatWidget) {
    Fixture f;
    f.renderer.render(ui::column<Msg>({ui::text<Msg>("a"), ui::button<Msg>("b", "b")}));
    auto* button = f.all<QPushButton>().value(0);
    // Position 0 changes from text to button and gets a new widget, while the button at position 1
    // stays, so there are two buttons and the old one is among them.
    f.renderer.render(ui::column<Msg>({ui::button<Msg>("a", "a"), ui::button<Msg>("b", "b")}));
    QApplication::processEvents();
    auto buttons = f.all<QPushButton>();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_TRUE(buttons.contains(button));
}

// Two hundred text rows in a fill-height scroll area overflow the 600-pixel host, so the scroll
// bar can hold 500; a render with different texts leaves it there.
TEST(Renderer, ScrollPositionSurvivesARender) {
    Fixture f;
    auto page = [](const std::string& title) {
        auto col = ui::column<Msg>();
        for (int i = 0; i < 200; ++i) col.add(ui::text<Msg>(title + std::to_string(i)));
        return ui::scrollable(std::move(col)).height(ui::Length::fill());
    };
    f.renderer.render(page("a"));
    QApplication::processEvents();
    auto* area = f.all<QScrollArea>().value(0);
    ASSERT_NE(area, nullptr);
    area->verticalScrollBar()->setValue(500);
    f.renderer.render(page("b"));
    QApplication::processEvents();
    EXPECT_EQ(area->verticalScrollBar()->value(), 500);
}

// Builds 10,000 rows of 32 pixels each. About 19 rows fit a 600-pixel view, so between 10 and 60
// editors means only rows near the viewport were built.
TEST(Renderer, ALongListBuildsWidgetsOnlyNearTheViewportAndKeepsTheRowBeingTyped) {
    Fixture f;
    std::vector<std::string> values(10000);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = "слово " + std::to_string(i);
    auto page = [&] {
        return ui::column<Msg>({ui::lazy_list<Msg>(values.size(), 32, [&](std::size_t i) {
                                    return ui::row<Msg>({ui::text_input<Msg>(
                                        "Слово", values[i], [i](const std::string& t) {
                                            return std::to_string(i) + "=" + t;
                                        })});
                                })
                                    .height(ui::Length::fill())})
            .height(ui::Length::fill());
    };
    f.renderer.render(page());
    QApplication::processEvents();
    f.renderer.render(page());  // after the first layout the viewport has its size
    QApplication::processEvents();
    auto edits = f.all<QLineEdit>();
    EXPECT_GT(edits.size(), 10);
    EXPECT_LT(edits.size(), 60);

    QLineEdit* row5 = nullptr;
    for (auto* e : edits)
        if (e->text() == "слово 5") row5 = e;
    ASSERT_NE(row5, nullptr);
    row5->setFocus();
    // With the cursor at 2 in "слово 5", typing "ж" sends "5=слжово 5"; the model is updated
    // before the next render, so the same widget keeps its focus and the cursor at 3.
    row5->setCursorPosition(2);
    type_char(row5, "ж");
    ASSERT_EQ(f.sent.back(), "5=слжово 5");
    values[5] = "слжово 5";
    f.renderer.render(page());
    EXPECT_TRUE(row5->hasFocus());
    EXPECT_EQ(row5->text(), "слжово 5");
    EXPECT_EQ(row5->cursorPosition(), 3);

    // Scrolled to the end: the last rows get widgets, the focused row keeps its own.
    auto* area = f.host.findChild<ui::qt::LazyListArea*>();
    ASSERT_NE(area, nullptr);
    // Scrolling alone asks for a render through the fixture's callback. After the test renders,
    // row 9999 has a visible editor while the total stays under 80. The far-off focused row 5
    // keeps its own widget and text.
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    EXPECT_GT(f.render_requests, 0);
    f.renderer.render(page());
    QApplication::processEvents();
    bool last_shown = false;
    for (auto* e : f.all<QLineEdit>())
        if (e->text() == "слово 9999" && e->isVisible()) last_shown = true;
    EXPECT_TRUE(last_shown);
    EXPECT_LT(f.all<QLineEdit>().size(), 80);
    EXPECT_TRUE(row5->hasFocus());
    EXPECT_EQ(row5->text(), "слжово 5");
}
