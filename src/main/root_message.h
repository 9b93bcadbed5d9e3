#pragma once

#include <variant>

#include "quiz/message.h"
#include "randomizer/message.h"
#include "selector/message.h"
#include "ui/keyboard.h"
#include "writing/message.h"

namespace app {

// Every user action and every finished task arrives as one of these.
struct RootMessage {
    using Value = std::variant<selector::SelectorMessage, quiz::QuizMessage,
                               writing::WritingMessage, randomizer::RandomizerMessage,
                               ui::KeyEvent>;
    Value value;

    RootMessage() = default;
    template <class T>
        requires std::is_constructible_v<Value, T&&>
    RootMessage(T&& v) : value(std::forward<T>(v)) {}
};

}  // namespace app
