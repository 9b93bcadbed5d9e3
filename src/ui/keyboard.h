#pragma once

#include <cstdint>
#include <string>

namespace ui {

// Keys named by where they sit on the keyboard, so a Russian or French layout grades the same.
enum class PhysicalKey : std::uint8_t { Unidentified, Digit1, Digit2, Digit3, Digit4, Space };

enum class KeyLocation : std::uint8_t { Standard, Left, Right, Numpad };

struct Modifiers {
    bool shift = false, control = false, alt = false, logo = false;
    bool operator==(const Modifiers&) const = default;
};

struct KeyEvent {
    enum class Type : std::uint8_t { Pressed, Released, ModifiersChanged } type = Type::Pressed;
    int logical_key = 0;  // the toolkit's key code as the layout gives it
    PhysicalKey physical = PhysicalKey::Unidentified;
    std::uint32_t native_code = 0;
    KeyLocation location = KeyLocation::Standard;
    Modifiers modifiers;
    std::string text;
    bool repeat = false;
    bool operator==(const KeyEvent&) const = default;
};

// Native scan code (X11/Wayland keycode, macOS virtual key, Windows scan code) to position.
enum class NativeKeyboard : std::uint8_t { Xkb, MacOS, Windows };
PhysicalKey physical_key_from_native(std::uint32_t code, NativeKeyboard platform);

}  // namespace ui
