/*
 * Tests the App loop that joins a program's update and view to a Qt window. `dispatch` hands a
 * message to update. The Task it returns may run a job, start a timer or use the clipboard, and
 * each result comes back later as a new message through the event loop. Rendering is deferred, so
 * many dispatches in one turn lead to a single view call. A button click in the rendered window
 * reaches update as its message.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QPushButton>

#include "ui/qt/app.h"

namespace {

using Msg = std::string;

// A tiny program: it records every message, and some messages start tasks.
struct Program {
    std::vector<Msg> seen;
    int views = 0;

    ui::Task<Msg> update(const Msg& m) {
        seen.push_back(m);
        if (m == "start-job")
            return ui::Task<Msg>::perform([](ui::JobContext&) -> std::optional<Msg> {
                return Msg("job-done");
            });
        if (m == "start-timer") return ui::Task<Msg>::after(std::chrono::milliseconds(30), "tick");
        if (m == "copy")
            return ui::Task<Msg>::batch({ui::Task<Msg>::clipboard_write("ключ"),
                                         ui::Task<Msg>::clipboard_read([](std::optional<std::string> t) {
                                             return "pasted:" + t.value_or("<none>");
                                         })});
        return {};
    }
    ui::Element<Msg> view() {
        ++views;
        return ui::column<Msg>({ui::button<Msg>("кнопка", Msg("pressed"))});
    }
};

// Runs the event loop until `done` holds or two seconds pass.
template <class F>
bool spin_until(F done) {
    // Processes events in slices of up to 20 ms, so that timers and job results can arrive, and
    // checks `done` once more at the end so that a success on the last slice still counts.
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 2000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

struct Fixture {
    Program program;
    ui::qt::Window window;
    // The app gets update, view, a key mapper that turns every key into "key", the window to
    // render into, and a job context for background work.
    ui::qt::App<Msg> app{{[this](Msg m) { return program.update(m); },
                          [this] { return program.view(); },
                          [](const ui::KeyEvent&) { return Msg("key"); }},
                         &window, std::make_shared<ui::qt::QtJobContext>(nullptr)};
    bool saw(const Msg& m) const {
        return std::find(program.seen.begin(), program.seen.end(), m) != program.seen.end();
    }
};

}  // namespace

TEST(Runtime, TasksComeBackThroughTheEventLoop) {
    Fixture f;
    f.app.dispatch("start-job");
    f.app.dispatch("start-timer");
    EXPECT_TRUE(spin_until([&] { return f.saw("job-done") && f.saw("tick"); }));

    // The test expects the read in the batch to see "ключ", and the system clipboard to hold it
    // afterwards.
    f.app.dispatch("copy");
    EXPECT_TRUE(spin_until([&] { return f.saw("pasted:ключ"); }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("ключ"));
}

TEST(Runtime, ManyMessagesInOneTurnGiveOneRender) {
    Fixture f;
    QApplication::processEvents();
    int before = f.program.views;
    // Fifty dispatches with no event processing in between reach update one by one, but give only
    // one extra view call once the loop turns.
    for (int i = 0; i < 50; ++i) f.app.dispatch("m" + std::to_string(i));
    QApplication::processEvents();
    EXPECT_EQ(f.program.views, before + 1);
    EXPECT_EQ(f.program.seen.size(), 50u);
}

TEST(Runtime, AClickReachesUpdate) {
    Fixture f;
    f.window.show();
    QApplication::processEvents();
    auto* button = f.window.findChild<QPushButton*>();
    ASSERT_NE(button, nullptr);
    // No event loop runs after the click, so the message reaches update at once.
    button->click();
    EXPECT_TRUE(f.saw("pressed"));
}
