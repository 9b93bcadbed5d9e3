#pragma once

#include <cstdint>

namespace ui {

struct Color {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Color&) const = default;
};

// The default theme's roles that pages name; the renderer draws everything else in the
// toolkit's own palette.
namespace theme {
inline constexpr Color primary{0x5E, 0x7C, 0xE2};
inline constexpr Color warning{0xD3, 0x2F, 0x2F};
inline constexpr Color black{0, 0, 0};
inline constexpr Color right_answer{60, 170, 60};
inline constexpr Color wrong_answer{255, 79, 0};
}  // namespace theme

}  // namespace ui
