/*
 * Draws the quiz page. It shows the kana, with the answer beside it while a hint is active, then
 * the romaji field and the total, correct and wrong counters. It adds a notice when no kana row is
 * selected, and the finish button.
 */
#include "quiz/state.h"

namespace quiz {

ui::Element<QuizMessage> QuizState::view() const {
    using ui::column, ui::row, ui::text;
    auto prompt = row<QuizMessage>({
                      text<QuizMessage>(shown).size(54),
                      text<QuizMessage>(hint ? answer : ""),
                  })
                      .spacing(20)
                      .center_y();
    auto field = ui::text_input<QuizMessage>("Романдзи", input,
                                             [](const std::string& t) {
                                                 // Every keystroke sends the full text; update judges
                                                 // it once its length equals the answer's.
                                                 return QuizMessage{Input{t}};
                                             })
                     .size(28)
                     .width(150)
                     .autofocus();
    auto counters = row<QuizMessage>({
                        text<QuizMessage>(std::to_string(total)).size(25),
                        text<QuizMessage>(std::to_string(correct)).size(25).color(ui::theme::right_answer),
                        text<QuizMessage>(std::to_string(wrong)).size(25).color(ui::theme::wrong_answer),
                    })
                        .spacing(10);
    auto page = column<QuizMessage>().spacing(10).center_x();
    page.add(std::move(prompt));
    page.add(std::move(field));
    page.add(std::move(counters));
    if (kana.list().empty()) page.add(text<QuizMessage>("Не выбрано ни одного ряда"));
    page.add(ui::button<QuizMessage>("Закончить", Finish{}));
    return ui::container(std::move(page)).width(ui::Length::fill()).height(ui::Length::fill()).center();
}

}  // namespace quiz
