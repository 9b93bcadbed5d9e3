#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>

#include "data_provider/sqlite.h"
#include "support/app_harness.h"
#include "ui/qt/renderer.h"

using namespace std::chrono_literals;

namespace {

// The real page over a real 20,000-word group, drawn by the real renderer; messages go through
// the shell with the deterministic runtime, and every message is followed by a render, as the
// event loop does.
struct LongDictionary {
    testing_support::TempDir dir;
    std::unique_ptr<testing_support::AppHarness> h;
    QWidget host;
    std::unique_ptr<ui::qt::Renderer<app::RootMessage>> renderer;

    LongDictionary() {
        auto db = dir.path() / "data.db";
        {
            auto c = data_provider::open_database(db);
            c.execute(
                "INSERT INTO words (key, value, tags, more, group_id) "
                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 19999) "
                "SELECT 'слово' || i, 'перевод' || i, 'тег', '{}', 1 FROM n");
        }
        h = std::make_unique<testing_support::AppHarness>(db);
        h->click("Словарь");
        renderer = std::make_unique<ui::qt::Renderer<app::RootMessage>>(
            &host, [this](app::RootMessage m) { h->send(std::move(m)); render(); }, [] {});
        host.resize(1024, 768);
        host.show();
        render();
        QApplication::processEvents();
        render();  // the list knows its viewport's height only after the first layout
    }
    void render() { renderer->render(h->view()); }
    QLineEdit* field_with(const QString& text) {
        for (auto* e : host.findChildren<QLineEdit*>())
            if (e->text() == text && e->isVisible()) return e;
        return nullptr;
    }
    void scroll_to_row(int row) {
        // LazyListArea has no meta-object of its own: findChild would take any scroll area.
        ui::qt::LazyListArea* area = nullptr;
        for (auto* a : host.findChildren<QAbstractScrollArea*>())
            if (auto* lazy = dynamic_cast<ui::qt::LazyListArea*>(a)) area = lazy;
        ASSERT_NE(area, nullptr);
        area->verticalScrollBar()->setValue(row * 44);
        render();
        QApplication::processEvents();
    }
};

void type_char(QWidget* w, const QString& ch) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, ch);
    QApplication::sendEvent(w, &press);
}

}  // namespace

TEST(DictionaryOnScreen, TypingInARowOfALongListKeepsFocusAndCursorThroughSavesAndShifts) {
    LongDictionary d;
    // A screenful of rows, not 20,000.
    EXPECT_LT(d.host.findChildren<QLineEdit*>().size(), 200);

    d.scroll_to_row(10000);
    QLineEdit* edit = d.field_with("слово10000");
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->setCursorPosition(5);
    for (const char* ch : {"-", "д", "а"}) type_char(edit, QString::fromUtf8(ch));
    EXPECT_EQ(edit->text(), "слово-да10000");
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(edit->cursorPosition(), 8);

    // The auto-save lands while the learner is still in the field.
    d.h->advance(1s);
    d.render();
    EXPECT_EQ(d.field_with("слово-да10000"), edit);
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(edit->cursorPosition(), 8);

    // Rows move under the field: the list is turned over and a new word is put on top of it.
    d.h->click("⇳");
    d.render();
    d.scroll_to_row(9999);
    d.h->click("Добавить слово");
    d.render();
    QApplication::processEvents();
    EXPECT_EQ(d.field_with("слово-да10000"), edit);
    EXPECT_TRUE(edit->hasFocus());
    type_char(edit, "!");
    EXPECT_EQ(edit->text(), "слово-да!10000");
    EXPECT_EQ(edit->cursorPosition(), 9);
    {
        auto app = d.h->top<dictionary::DictionaryState>().app.lock();
        EXPECT_EQ(app->words[10000].key, "слово-да!10000");
    }
}
