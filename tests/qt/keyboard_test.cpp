/*
 * Tests how Qt key events become ui::KeyEvent values whose `physical` field names a key by its
 * position rather than by the character the layout produces. X11 events are read through their
 * scan code. Other platforms go through physical_key_from_native with their own code tables. A
 * Window passes to `on_key` only those events that no child widget consumed, and it reports both
 * presses and releases.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include "ui/qt/app.h"

namespace {

// A key as X11 delivers it: the scan code names the position, key and text follow the layout.
QKeyEvent x11_key(QEvent::Type type, int key, quint32 scan, const QString& text) {
    // The two zeros are the native virtual key and the native modifiers; only the scan code
    // decides the position.
    return QKeyEvent(type, key, Qt::NoModifier, scan, 0, 0, text);
}

}  // namespace

TEST(Keyboard, DigitsAndSpaceAreKnownByPositionInEveryLayout) {
    struct Case {
        int key;
        quint32 scan;
        const char* text;
        ui::PhysicalKey expected;
    };
    // The French cases show one scan code giving "&" or "é" yet the same digit. The Russian case
    // shows that the key code does not matter either. Scan code 14 and the keypad code 87 are
    // outside the mapped set, so they come back Unidentified even though their text is a digit.
    const Case cases[] = {
        {Qt::Key_1, 10, "1", ui::PhysicalKey::Digit1},         // us
        {Qt::Key_Ampersand, 10, "&", ui::PhysicalKey::Digit1},  // fr
        {Qt::Key_Eacute, 11, "é", ui::PhysicalKey::Digit2},
        {Qt::Key_QuoteDbl, 12, "\"", ui::PhysicalKey::Digit3},
        {Qt::Key_Apostrophe, 13, "'", ui::PhysicalKey::Digit4},
        {Qt::Key_4, 13, "4", ui::PhysicalKey::Digit4},  // ru keeps digits on the main row
        {Qt::Key_Space, 65, " ", ui::PhysicalKey::Space},
        {Qt::Key_5, 14, "5", ui::PhysicalKey::Unidentified},
        {Qt::Key_1, 87, "1", ui::PhysicalKey::Unidentified},  // numeric keypad
    };
    for (const auto& c : cases) {
        auto e = x11_key(QEvent::KeyPress, c.key, c.scan, QString::fromUtf8(c.text));
        EXPECT_EQ(ui::qt::to_key_event(e).physical, c.expected) << c.text << " " << c.scan;
    }
}

TEST(Keyboard, OtherPlatformsMapTheirOwnCodes) {
    using ui::NativeKeyboard;
    using ui::PhysicalKey;
    // The same four keys have different native numbers per platform, for example Digit1 is 0x12 on
    // macOS and 2 on Windows.
    EXPECT_EQ(ui::physical_key_from_native(0x12, NativeKeyboard::MacOS), PhysicalKey::Digit1);
    EXPECT_EQ(ui::physical_key_from_native(0x15, NativeKeyboard::MacOS), PhysicalKey::Digit4);
    EXPECT_EQ(ui::physical_key_from_native(0x31, NativeKeyboard::MacOS), PhysicalKey::Space);
    EXPECT_EQ(ui::physical_key_from_native(2, NativeKeyboard::Windows), PhysicalKey::Digit1);
    EXPECT_EQ(ui::physical_key_from_native(57, NativeKeyboard::Windows), PhysicalKey::Space);
}

// The digit is sent straight to the field, which accepts it, so `on_key` never sees it. The space
// press and release are sent to the window itself and arrive as two events, in order.
TEST(Keyboard, WindowGetsOnlyKeysNoWidgetConsumed) {
    ui::qt::Window window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    layout->addWidget(field);
    std::vector<ui::KeyEvent> seen;
    window.on_key = [&](const ui::KeyEvent& e) { seen.push_back(e); };
    window.show();

    auto digit = x11_key(QEvent::KeyPress, Qt::Key_1, 10, "1");
    QApplication::sendEvent(field, &digit);  // typed into the field: consumed there
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(field->text(), "1");

    auto space = x11_key(QEvent::KeyPress, Qt::Key_Space, 65, " ");
    QApplication::sendEvent(&window, &space);
    auto release = x11_key(QEvent::KeyRelease, Qt::Key_Space, 65, " ");
    QApplication::sendEvent(&window, &release);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].physical, ui::PhysicalKey::Space);
    EXPECT_EQ(seen[0].type, ui::KeyEvent::Type::Pressed);
    EXPECT_EQ(seen[1].type, ui::KeyEvent::Type::Released);
}
