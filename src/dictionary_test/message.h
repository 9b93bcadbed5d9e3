/*
 * Messages of the quiz page: Finish leaves it, Input carries the typed text, Submit starts, checks
 * or advances, and Appeal counts a revealed wrong answer as right.
 */
#pragma once

#include <string>
#include <variant>

namespace dictionary_test {

struct Finish { bool operator==(const Finish&) const = default; };
struct Input {
    std::string text;
    bool operator==(const Input&) const = default;
};
struct Submit { bool operator==(const Submit&) const = default; };
struct Appeal { bool operator==(const Appeal&) const = default; };

using DictionaryQuizMessage = std::variant<Finish, Input, Submit, Appeal>;

}  // namespace dictionary_test
