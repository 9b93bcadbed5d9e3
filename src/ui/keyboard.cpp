/*
 * Maps a native key code to a keyboard position. On each platform, digits 1 to 4 have consecutive
 * codes and become Digit1…Digit4 by offset, one code means Space, and any other code is
 * Unidentified.
 */
#include "ui/keyboard.h"

namespace ui {

PhysicalKey physical_key_from_native(std::uint32_t code, NativeKeyboard platform) {
    switch (platform) {
        case NativeKeyboard::Xkb:
            // Example: keycode 12 gives 12 - 10 + 1 = 3, which is Digit3.
            if (code >= 10 && code <= 13) return static_cast<PhysicalKey>(code - 10 + 1);
            if (code == 65) return PhysicalKey::Space;
            break;
        case NativeKeyboard::MacOS:
            if (code >= 0x12 && code <= 0x15) return static_cast<PhysicalKey>(code - 0x12 + 1);
            if (code == 0x31) return PhysicalKey::Space;
            break;
        case NativeKeyboard::Windows:
            if (code >= 2 && code <= 5) return static_cast<PhysicalKey>(code - 2 + 1);
            if (code == 57) return PhysicalKey::Space;
            break;
    }
    return PhysicalKey::Unidentified;
}

}  // namespace ui
