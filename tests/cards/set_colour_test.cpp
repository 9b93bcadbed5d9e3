#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>

#include "support/app_harness.h"
#include "ui/qt/renderer.h"

// The set list on real widgets: a set's colour must follow its flag from one render to the next,
// as it does when a save finds a filter that no longer compiles.
TEST(SetList, LabelColourFollowsTheFlagAcrossRenders) {
    testing_support::AppHarness h;
    h.click("Повторение");
    h.click("Добавить");
    h.click("Добавить");

    QWidget host;
    host.resize(1024, 768);
    ui::qt::Renderer<app::RootMessage> renderer(
        &host, [](app::RootMessage) {}, [] {});
    host.show();
    auto colour_of = [&](const char* label) {
        for (auto* b : host.findChildren<QPushButton*>()) {
            if (b->text() != QString::fromUtf8(label)) continue;
            b->ensurePolished();
            return b->palette().color(QPalette::ButtonText);
        }
        ADD_FAILURE() << "no button " << label;
        return QColor();
    };
    const QColor primary(ui::theme::primary.r, ui::theme::primary.g, ui::theme::primary.b);
    const QColor warning(ui::theme::warning.r, ui::theme::warning.g, ui::theme::warning.b);

    renderer.render(h.view());
    EXPECT_EQ(colour_of("Card set #2"), primary);

    h.send(app::RootMessage{repetitions::RepetitionsMessage{repetitions::SelectSet{1}}});
    h.type("", "((");
    h.click("Сохранить");
    renderer.render(h.view());
    EXPECT_EQ(colour_of("Card set #1"), primary);
    EXPECT_EQ(colour_of("Card set #2"), warning);

    h.type("", "true");
    h.click("Сохранить");
    renderer.render(h.view());
    EXPECT_EQ(colour_of("Card set #2"), primary);
}
