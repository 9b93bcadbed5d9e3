/*
 * One entry of the page stack: a variant over every page's state plus Back. Its alternatives stand
 * in the same order as the messages in RootMessage::Value, which screen_state.cpp checks at
 * compile time.
 */
#pragma once

#include <variant>

#include "dictionary/state.h"
#include "dictionary_test/state.h"
#include "quiz/state.h"
#include "randomizer/state.h"
#include "repetition/state.h"
#include "repetitions/state.h"
#include "selector/state.h"
#include "sync/state.h"
#include "word/state.h"
#include "writing/state.h"

namespace app {

// Not a page: what `navigate` returns to close the page on top.
struct Back {};

struct Page {
    using Value = std::variant<selector::SelectorState, quiz::QuizState, writing::WritingState,
                               dictionary::DictionaryState, dictionary_test::DictionaryQuizState,
                               randomizer::RandomizerState, repetitions::RepetitionsState,
                               repetition::RepetitionState, word::WordState,
                               sync_page::SyncState, Back>;
    Value value;

    // Converts implicitly from any page state, so navigate can return a page state or Back
    // directly as a Page.
    template <class T>
        requires std::is_constructible_v<Value, T&&>
    Page(T&& v) : value(std::forward<T>(v)) {}
};

}  // namespace app
