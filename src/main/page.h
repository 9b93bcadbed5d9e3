#pragma once

#include <variant>

#include "quiz/state.h"
#include "randomizer/state.h"
#include "selector/state.h"
#include "writing/state.h"

namespace app {

// Not a page: what `navigate` returns to close the page on top.
struct Back {};

struct Page {
    using Value = std::variant<selector::SelectorState, quiz::QuizState, writing::WritingState,
                               randomizer::RandomizerState, Back>;
    Value value;

    template <class T>
        requires std::is_constructible_v<Value, T&&>
    Page(T&& v) : value(std::forward<T>(v)) {}
};

}  // namespace app
