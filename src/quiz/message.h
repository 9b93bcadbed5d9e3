/*
 * Quiz page messages: Input carries the field's whole current text, and Finish closes the page.
 */
#pragma once

#include <string>
#include <variant>

namespace quiz {

struct Input {
    std::string text;
    bool operator==(const Input&) const = default;
};
struct Finish { bool operator==(const Finish&) const = default; };

using QuizMessage = std::variant<Input, Finish>;

}  // namespace quiz
