#include "ui/qt/fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

#include "ui/qt/widgets.h"

// The resource's initialiser lives in the global namespace.
static void init_font_resource() { Q_INIT_RESOURCE(fonts); }

namespace ui::qt {

bool install_application_font() {
    init_font_resource();
    int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/NotoSansJP-Thin.ttf"));
    if (id < 0) return false;
    // The program brings the Thin face only; Qt reports an exact match of it only when the
    // weight is asked for explicitly.
    QFont font(QString::fromLatin1(kFontFamily));
    font.setWeight(QFont::Thin);
    font.setPixelSize(kDefaultTextSize);
    QGuiApplication::setFont(font);
    return true;
}

}  // namespace ui::qt
