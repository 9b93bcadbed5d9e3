#include <gtest/gtest.h>

#include <QApplication>

#include "ui/qt/fonts.h"

// Defaults to the offscreen platform unless one is already set, and installs the application font
// before any test builds widgets.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen"
                                                                  : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    ui::qt::install_application_font();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
