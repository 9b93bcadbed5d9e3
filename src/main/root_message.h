#pragma once

#include <variant>

#include "dictionary/message.h"
#include "dictionary_test/message.h"
#include "quiz/message.h"
#include "randomizer/message.h"
#include "repetition/message.h"
#include "repetitions/message.h"
#include "selector/message.h"
#include "sync/message.h"
#include "ui/keyboard.h"
#include "word/message.h"
#include "writing/message.h"

namespace app {

// Every user action and every finished task arrives as one of these. A page's message stands at
// the same index as its page in Page::Value; routing relies on it.
struct RootMessage {
    using Value = std::variant<selector::SelectorMessage, quiz::QuizMessage,
                               writing::WritingMessage, dictionary::DictionaryMessage,
                               dictionary_test::DictionaryQuizMessage,
                               randomizer::RandomizerMessage, repetitions::RepetitionsMessage,
                               repetition::RepetitionMessage, word::WordMessage,
                               sync_page::SyncMessage, ui::KeyEvent>;
    Value value;

    RootMessage() = default;
    template <class T>
        requires std::is_constructible_v<Value, T&&>
    RootMessage(T&& v) : value(std::forward<T>(v)) {}
};

}  // namespace app
