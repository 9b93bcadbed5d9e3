/*
 * Turns Qt key events into the toolkit-free KeyEvent, and has the window pass each press and
 * release to its on_key handler before Qt's default handling. The platform is chosen at compile
 * time; it decides which native code is read and how that code maps to a key position.
 */
#include "ui/qt/app.h"

#include <QKeyEvent>

namespace ui::qt {

namespace {

NativeKeyboard native_keyboard() {
#if defined(Q_OS_MACOS)
    return NativeKeyboard::MacOS;
#elif defined(Q_OS_WIN)
    return NativeKeyboard::Windows;
#else
    return NativeKeyboard::Xkb;
#endif
}

}  // namespace

KeyEvent to_key_event(const QKeyEvent& e) {
    KeyEvent k;
    k.type = e.type() == QEvent::KeyRelease ? KeyEvent::Type::Released : KeyEvent::Type::Pressed;
    switch (e.key()) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_Meta:
        case Qt::Key_AltGr:
            // Pressing or releasing a modifier key alone yields ModifiersChanged instead of
            // Pressed or Released.
            k.type = KeyEvent::Type::ModifiersChanged;
            break;
        default:
            break;
    }
    k.logical_key = e.key();
    // macOS reports the key's position as its virtual key code; the others as a scan code.
    NativeKeyboard platform = native_keyboard();
    k.native_code = platform == NativeKeyboard::MacOS ? e.nativeVirtualKey() : e.nativeScanCode();
    k.physical = physical_key_from_native(k.native_code, platform);
    // Only Numpad or Standard is set here; Left and Right are never chosen.
    k.location = e.modifiers().testFlag(Qt::KeypadModifier) ? KeyLocation::Numpad
                                                             : KeyLocation::Standard;
    k.modifiers.shift = e.modifiers().testFlag(Qt::ShiftModifier);
    k.modifiers.control = e.modifiers().testFlag(Qt::ControlModifier);
    k.modifiers.alt = e.modifiers().testFlag(Qt::AltModifier);
    k.modifiers.logo = e.modifiers().testFlag(Qt::MetaModifier);
    k.text = to_std(e.text());
    k.repeat = e.isAutoRepeat();
    return k;
}

void Window::keyPressEvent(QKeyEvent* e) {
    if (on_key) on_key(to_key_event(*e));
    // The event still goes to QWidget, so handling the key here does not stop Qt's default
    // processing.
    QWidget::keyPressEvent(e);
}

void Window::keyReleaseEvent(QKeyEvent* e) {
    if (on_key) on_key(to_key_event(*e));
    QWidget::keyReleaseEvent(e);
}

}  // namespace ui::qt
