#include "quiz/state.h"

#include "lang/random.h"
#include "main/root_message.h"

namespace quiz {

QuizState QuizState::create() {
    QuizState s;
    s.shown = "あ";
    s.answer = "a";
    s.kana = lang::KanaSet::hiragana();
    return s;
}

ui::Task<app::RootMessage> QuizState::update(const QuizMessage& msg) {
    const auto* in = std::get_if<Input>(&msg);
    if (!in) return {};
    if (in->text.find('`') != std::string::npos) {
        hint = true;
        ++wrong;
        return {};
    }
    input = in->text;
    if (input.size() != answer.size()) return {};
    if (input == answer) {
        if (!hint) ++correct;
        hint = false;
    } else {
        ++wrong;
    }
    ++total;
    update_showed();
    return {};
}

void QuizState::update_showed() {
    input.clear();
    if (queue.empty()) {
        queue = kana.list();
        if (queue.size() > 1) lang::shuffle(queue);
    }
    // With no row selected there is nothing to ask: the current kana stays and the page says why.
    if (queue.empty()) return;
    std::tie(shown, answer) = queue.back();
    queue.pop_back();
}

}  // namespace quiz
