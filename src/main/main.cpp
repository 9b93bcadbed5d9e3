#include <QApplication>
#include <iostream>
#include <memory>

#include "data_provider/sqlite.h"
#include "main/screen_state.h"
#include "ui/qt/app.h"
#include "ui/qt/audio.h"
#include "ui/qt/fonts.h"

int main(int argc, char** argv) {
    // The database comes first: a program that cannot read its data shows no window.
    std::optional<app::ScreenState> screen;
    try {
        screen = app::ScreenState::boot();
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

    using Msg = app::RootMessage;
    ui::qt::App<Msg>::Program program{
        [&](Msg m) { return screen->update(std::move(m)); },
        [&] { return screen->view(); },
        &app::ScreenState::subscription,
    };
    auto jobs = std::make_shared<ui::qt::QtJobContext>(ui::qt::default_audio_output());
    ui::qt::App<Msg> app(std::move(program), &window, jobs);
    window.show();
    return QApplication::exec();
}
