/*
 * Messages of the kana writing drill: advance, leave, and turn the show-all mode on or off.
 */
#pragma once

#include <variant>

namespace writing {

struct Next { bool operator==(const Next&) const = default; };
struct Finish { bool operator==(const Finish&) const = default; };
struct ShowAll {
    bool on = false;
    bool operator==(const ShowAll&) const = default;
};

using WritingMessage = std::variant<Next, Finish, ShowAll>;

}  // namespace writing
