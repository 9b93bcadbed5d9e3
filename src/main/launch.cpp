/*
 * Starts the program. It loads the screen state from the database first, then creates the Qt
 * application, installs the bundled font and builds the window. It hands update, view and the
 * keyboard subscription to the Qt app runner and enters the event loop. A one-shot event filter
 * reports the window's first paint.
 */
#include "main/launch.h"

#include <QApplication>
#include <iostream>
#include <memory>

#include "data_provider/sqlite.h"
#include "main/screen_state.h"
#include "ui/qt/app.h"
#include "ui/qt/fonts.h"

namespace app {

namespace {

// Reports the first paint of the window once.
class FirstFrame : public QObject {
public:
    explicit FirstFrame(std::function<void()> done) : done_(std::move(done)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && done_) {
            // The callback is moved out and cleared before it is queued, so later paints find
            // done_ empty and never fire it again.
            auto done = std::move(done_);
            done_ = nullptr;
            // After this paint has finished.
            QMetaObject::invokeMethod(watched, [done] { done(); }, Qt::QueuedConnection);
        }
        // Returning false lets the paint reach the window as usual.
        return false;
    }

private:
    std::function<void()> done_;
};

}  // namespace

int launch(int argc, char** argv, std::function<void()> on_first_frame) {
    // The database comes first: a program that cannot read its data shows no window.
    std::optional<ScreenState> screen;
    try {
        screen = ScreenState::boot();
    } catch (const std::exception& e) {
        std::cerr << "Не удалось открыть данные: " << e.what() << std::endl;
        return 1;
    }

    QApplication application(argc, argv);
    if (!ui::qt::install_application_font()) {
        std::cerr << "Не удалось загрузить встроенный шрифт" << std::endl;
        return 1;
    }

    ui::qt::Window window;
    window.setWindowTitle(QStringLiteral("Zenkari app"));
    window.resize(1024, 768);

    using Msg = RootMessage;
    // The lambdas capture screen by reference; it lives in this frame until exec returns.
    ui::qt::App<Msg>::Program program{
        [&](Msg m) { return screen->update(std::move(m)); },
        [&] { return screen->view(); },
        &ScreenState::subscription,
    };
    auto jobs = std::make_shared<ui::qt::QtJobContext>(nullptr);
    ui::qt::App<Msg> app(std::move(program), &window, jobs);

    FirstFrame first_frame(std::move(on_first_frame));
    window.installEventFilter(&first_frame);
    window.show();
    return QApplication::exec();
}

}  // namespace app
