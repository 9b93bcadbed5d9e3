/*
 * Messages the main menu sends: one empty struct per button, plus ToggleRow with a row index and
 * its tick, and ToggleWritingMode with the new switch state. Each struct defaults ==, so two
 * SelectorMessage variants can be compared directly.
 */
#pragma once

#include <cstddef>
#include <variant>

namespace selector {

struct SwitchAlphabet { bool operator==(const SwitchAlphabet&) const = default; };
struct StartTest { bool operator==(const StartTest&) const = default; };
struct ToggleRow {
    std::size_t row = 0;
    bool ticked = false;
    bool operator==(const ToggleRow&) const = default;
};
struct ToggleWritingMode {
    bool on = false;
    bool operator==(const ToggleWritingMode&) const = default;
};
struct OpenDictionary { bool operator==(const OpenDictionary&) const = default; };
struct OpenRandomizer { bool operator==(const OpenRandomizer&) const = default; };
struct OpenRepetitions { bool operator==(const OpenRepetitions&) const = default; };
struct OpenSync { bool operator==(const OpenSync&) const = default; };

using SelectorMessage = std::variant<SwitchAlphabet, StartTest, ToggleRow, ToggleWritingMode,
                                     OpenDictionary, OpenRandomizer, OpenRepetitions, OpenSync>;

}  // namespace selector
