#pragma once

#include <string>
#include <variant>

namespace randomizer {

// The editor performs the action itself; the message carries the text it left.
struct Edit {
    std::string text;
    bool operator==(const Edit&) const = default;
};
struct Back { bool operator==(const Back&) const = default; };
struct Shuffle { bool operator==(const Shuffle&) const = default; };

using RandomizerMessage = std::variant<Edit, Back, Shuffle>;

}  // namespace randomizer
