/*
 * Runs the quiz. show_next takes words from a queue that is refilled with a shuffled copy of the
 * word list on each lap. update moves Submit through start, check and reveal while keeping the
 * total, correct and wrong counters. view draws one square per lap, the prompt, the answer once
 * revealed, the input and the counters. Prompt and answer swap when reverse is set.
 */
#include "dictionary_test/state.h"

#include <algorithm>

#include "lang/random.h"
#include "main/root_message.h"

namespace dictionary_test {

using Task = ui::Task<app::RootMessage>;

// prompt keeps not_started, so the first Submit only calls show_next.
DictionaryQuizState DictionaryQuizState::create(std::vector<lang::WordData> words, bool reverse,
                                                bool no_typing) {
    DictionaryQuizState state;
    state.words = std::move(words);
    state.reverse = reverse;
    state.no_typing = no_typing;
    return state;
}

// A refill counts as a lap only after some answer was counted, so the first fill leaves laps at 0.
// With no words the queue stays empty and prompt keeps its old text.
void DictionaryQuizState::show_next() {
    revealed = false;
    input.clear();
    if (queue.empty()) {
        queue = words;
        if (queue.size() > 1) lang::shuffle(queue);
        if (total != 0) ++laps;
    }
    if (queue.empty()) return;
    // Taken from the back of the shuffled copy.
    lang::WordData next = std::move(queue.back());
    queue.pop_back();
    prompt = reverse ? next.value : next.key;
    answer = reverse ? next.key : next.value;
}

// Accepts an exact match with the whole answer, or with any single item that lang::split_list
// yields from it.
bool DictionaryQuizState::is_right() const {
    if (input == answer) return true;
    auto items = lang::split_list(answer);
    return std::find(items.begin(), items.end(), input) != items.end();
}

ui::Task<app::RootMessage> DictionaryQuizState::update(const DictionaryQuizMessage& msg) {
    if (const auto* typed = std::get_if<Input>(&msg)) {
        input = typed->text;
    } else if (std::holds_alternative<Submit>(msg)) {
        if (prompt == not_started) {
            show_next();
        } else if (no_typing) {
            if (revealed) {
                ++total;
                show_next();
            } else {
                revealed = true;
            }
        } else {
            // total grows once per word, on the first check. A wrong first answer reveals the
            // word; typing the right one afterwards moves on without adding to correct, so the
            // counters stay total 1, correct 0, wrong 1.
            if (!revealed) ++total;
            if (is_right()) {
                if (!revealed) ++correct;
                show_next();
            } else {
                ++wrong;
                revealed = true;
            }
        }
    } else if (std::holds_alternative<Appeal>(msg)) {
        // Only offered on a revealed wrong answer; a stray one must not skew the counters.
        if (revealed && !no_typing) {
            // Moves one answer from wrong to correct; total is left as is.
            ++correct;
            --wrong;
            show_next();
        }
    }
    return {};
}

ui::Element<DictionaryQuizMessage> DictionaryQuizState::laps_row() const {
    auto squares = ui::row<DictionaryQuizMessage>().spacing(10);
    for (std::int32_t i = 0; i < laps; ++i)
        squares.add(ui::square<DictionaryQuizMessage>(15, ui::theme::primary));
    return squares;
}

ui::Element<DictionaryQuizMessage> DictionaryQuizState::view() const {
    using El = ui::Element<DictionaryQuizMessage>;
    using ui::button, ui::column, ui::row, ui::text;
    auto asked = column<DictionaryQuizMessage>(
                     {text<DictionaryQuizMessage>(prompt).size(54),
                      revealed ? text<DictionaryQuizMessage>(answer).size(20)
                               : text<DictionaryQuizMessage>("")})
                     .spacing(5)
                     .center_x();
    auto field = ui::text_input<DictionaryQuizMessage>(
                     "Перевод", input,
                     [](const std::string& t) { return DictionaryQuizMessage{Input{t}}; })
                     .on_submit_msg(Submit{})
                     .size(28)
                     .width(250)
                     .autofocus();
    auto counters =
        row<DictionaryQuizMessage>(
            {text<DictionaryQuizMessage>(std::to_string(total)).size(25),
             text<DictionaryQuizMessage>(std::to_string(correct)).size(25).color(ui::theme::right_answer),
             text<DictionaryQuizMessage>(std::to_string(wrong)).size(25).color(ui::theme::wrong_answer)})
            .spacing(10);
    auto buttons = row<DictionaryQuizMessage>({button<DictionaryQuizMessage>("Закончить", Finish{})})
                       .spacing(10);
    // Shown under the same condition that update requires before it accepts Appeal.
    if (revealed && !no_typing) buttons.add(button<DictionaryQuizMessage>("Апелляция", Appeal{}));
    El page = column<DictionaryQuizMessage>({laps_row(), std::move(asked), std::move(field),
                                             std::move(counters), std::move(buttons)})
                  .spacing(10)
                  .center_x();
    return ui::container(std::move(page))
        .width(ui::Length::fill())
        .height(ui::Length::fill())
        .center();
}

}  // namespace dictionary_test
