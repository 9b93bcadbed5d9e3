/*
 * Handles a menu message in one of two ways. navigate builds the page a message opens: StartTest
 * gives a writing drill or a quiz depending on writing_mode, both with the current kana set, and
 * the Open messages build their pages from app. apply makes in-place changes for ToggleRow,
 * ToggleWritingMode and SwitchAlphabet; other messages change nothing.
 */
#include "main/page.h"
#include "selector/state.h"

namespace selector {

std::optional<app::Page> SelectorState::navigate(const SelectorMessage& msg) const {
    if (std::holds_alternative<StartTest>(msg)) {
        if (writing_mode) return app::Page{writing::WritingState::create(kana)};
        quiz::QuizState quiz = quiz::QuizState::create();
        quiz.kana = kana;
        return app::Page{std::move(quiz)};
    }
    if (std::holds_alternative<OpenRandomizer>(msg)) return app::Page{randomizer::RandomizerState{}};
    if (std::holds_alternative<OpenDictionary>(msg))
        return app::Page{dictionary::DictionaryState::create(app)};
    if (std::holds_alternative<OpenRepetitions>(msg))
        return app::Page{repetitions::RepetitionsState::create(app)};
    if (std::holds_alternative<OpenSync>(msg)) return app::Page{sync_page::SyncState::create(app)};
    return std::nullopt;
}

void SelectorState::apply(const SelectorMessage& msg) {
    if (auto* t = std::get_if<ToggleRow>(&msg)) {
        // A row index past the end of selected is ignored.
        if (t->row < kana.selected.size()) kana.selected[t->row] = t->ticked;
    } else if (auto* w = std::get_if<ToggleWritingMode>(&msg)) {
        writing_mode = w->on;
    } else if (std::holds_alternative<SwitchAlphabet>(msg)) {
        // Replaces the whole set, so row ticks come from the fresh set.
        kana = kana.is_katakana ? lang::KanaSet::hiragana() : lang::KanaSet::katakana();
    }
}

}  // namespace selector
