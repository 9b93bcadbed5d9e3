/*
 * Runs a repetition session over one card set. create builds the deck from the settings and draws
 * the first card. The front shows the fields named in settings.forward; once revealed, the back
 * shows those from settings.backward along with the grade buttons. Grading by button or by keys 1
 * to 4 opens the deck with that grade, marks the card touched and draws the next card.
 * Pronunciation runs as a task that reports PlayFinished, which re-enables Play.
 */
#include "repetition/state.h"

#include <fmt/format.h>

#include <cmath>

#include "main/page.h"
#include "main/root_message.h"
#include "ui/clock.h"

namespace repetition {

namespace {

using Msg = RepetitionMessage;

std::vector<std::string> split_at_spaces(const std::string& text) {
    std::vector<std::string> tokens;
    std::size_t start = 0;
    for (;;) {
        std::size_t space = text.find(' ', start);
        // Cuts at single spaces, so two spaces in a row give an empty token, which draw_card_view
        // matches to nothing.
        tokens.push_back(text.substr(start, space - start));
        if (space == std::string::npos) break;
        start = space + 1;
    }
    return tokens;
}

}  // namespace

std::string progress_text(std::size_t touched, std::size_t cards) {
    // An empty deck shows 0% instead of dividing by zero.
    float quotient = cards == 0 ? 0.0f : static_cast<float>(touched) / static_cast<float>(cards);
    // Rounds to two decimals: 1 of 3 cards gives 0.3333, times 10000 rounds to 3333, and divided
    // by 100 gives 33.33.
    float percent = std::round(quotient * 10000.0f) / 100.0f;
    return fmt::format("Затронуто слов {}, {}%", touched, percent);
}

std::string points_text(const lang::CardStat& stat, lang::TimePoint now) {
    float points = std::round(lang::decayed_score(stat, now));
    return fmt::format("{:.0f} очков", points);
}

RepetitionState RepetitionState::create(lang::CardSetSettings settings, app::AppHandle app) {
    RepetitionState state;
    state.deck = lang::CardSet::create(settings, std::move(app));
    state.settings = std::move(settings);
    state.voice = std::make_shared<const data_provider::Voice>();
    // When the deck yields nothing, card stays empty and the page says the set has no words.
    if (auto first = state.deck.next()) {
        state.card = std::move(first->first);
        state.stat = first->second;
    }
    return state;
}

ui::Task<app::RootMessage> RepetitionState::press(const ui::KeyEvent& event) {
    if (event.type != ui::KeyEvent::Type::Pressed) return {};
    switch (event.physical) {
        case ui::PhysicalKey::Digit1:
            return answer(lang::Grade::Failed);
        case ui::PhysicalKey::Digit2:
            return answer(lang::Grade::Hard);
        case ui::PhysicalKey::Digit3:
            return answer(lang::Grade::Normal);
        case ui::PhysicalKey::Digit4:
            return answer(lang::Grade::Easy);
        // The first Space reveals the back; a second Space grades the card as Failed.
        case ui::PhysicalKey::Space:
            if (!card) return {};
            if (!revealed) {
                revealed = true;
                return {};
            }
            return answer(lang::Grade::Failed);
        default:
            return {};
    }
}

ui::Task<app::RootMessage> RepetitionState::update(const RepetitionMessage& msg) {
    if (const auto* a = std::get_if<Answer>(&msg)) return answer(a->grade);
    if (std::holds_alternative<Play>(msg)) {
        // sound_ready blocks another Play until the running pronunciation reports PlayFinished.
        if (!sound_ready || !card) return {};
        sound_ready = false;
        return pronounce(card->key);
    }
    if (std::holds_alternative<PlayFinished>(msg)) sound_ready = true;
    return {};
}

ui::Task<app::RootMessage> RepetitionState::answer(lang::Grade grade) {
    // Grades only a revealed card, so digit keys and grade messages arriving before the reveal do
    // nothing.
    if (!revealed || !card) return {};
    deck.open(grade);
    revealed = false;
    touched.insert(card->id);
    // When deck.next gives nothing, the graded card stays in place and can be revealed and graded
    // again.
    if (auto next = deck.next()) {
        card = std::move(next->first);
        stat = next->second;
    }
    // When either face includes speech, the new card's key is spoken at once, without waiting for
    // Play.
    if (settings.forward == "speech" || settings.backward == "speech") return pronounce(card->key);
    return {};
}

ui::Task<app::RootMessage> RepetitionState::pronounce(const std::string& text) const {
    // The job owns what it needs: the page may be gone before it ends.
    return ui::Task<app::RootMessage>::perform(
        [voice = voice, text](ui::JobContext& jobs) -> std::optional<app::RootMessage> {
            // PlayFinished is returned whether or not a voice exists, so sound_ready is set again
            // in either case.
            if (voice) voice->play_sound(text, jobs.audio());
            return app::RootMessage{RepetitionMessage{PlayFinished{}}};
        });
}

ui::Element<RepetitionMessage> RepetitionState::draw_card_view(
    const std::string& card_template) const {
    auto face = ui::column<Msg>().spacing(10).center_x();
    if (!card) return face;
    // Only the tokens key, value, reading, context and speech draw anything; reading and context
    // appear only when the word has that field in more.
    for (const auto& token : split_at_spaces(card_template)) {
        if (token == "key") {
            face.add(ui::text<Msg>(card->key).size(36));
        } else if (token == "value") {
            face.add(ui::text<Msg>(card->value).size(24));
        } else if (token == "reading" || token == "context") {
            if (const auto* text = card->more.find(token)) face.add(ui::text<Msg>(*text).size(24));
        } else if (token == "speech") {
            face.add(ui::button<Msg>("Воспроизвести", Play{}));
        }
    }
    return face;
}

ui::Element<RepetitionMessage> RepetitionState::view() const {
    auto page = ui::column<Msg>().spacing(10).width(ui::Length::fill());
    page.add(ui::button<Msg>("Назад", Back{}));
    if (!card) {
        page.add(ui::container(ui::text<Msg>("В наборе нет слов").size(24))
                     .center_x()
                     .width(ui::Length::fill()));
        return ui::container(std::move(page)).padding(10).width(ui::Length::fill());
    }
    page.add(ui::container(draw_card_view(settings.forward)).center_x().width(ui::Length::fill()));
    page.add(ui::rule<Msg>());
    if (revealed) {
        page.add(
            ui::container(draw_card_view(settings.backward)).center_x().width(ui::Length::fill()));
    }
    // The grading column keeps its height of 60 whether or not it is filled.
    auto grading = ui::column<Msg>().spacing(10).height(60);
    if (revealed) {
        grading.add(ui::text<Msg>(points_text(stat, ui::now())));
        grading.add(ui::row<Msg>({ui::button<Msg>("Не получилось", Answer{lang::Grade::Failed}),
                                  ui::button<Msg>("Трудно", Answer{lang::Grade::Hard}),
                                  ui::button<Msg>("Нормально", Answer{lang::Grade::Normal}),
                                  ui::button<Msg>("Легко", Answer{lang::Grade::Easy})})
                        .spacing(10));
    }
    page.add(std::move(grading));
    // Progress counts distinct touched card ids against the deck size.
    page.add(ui::text<Msg>(progress_text(touched.size(), deck.size())));
    return ui::container(std::move(page)).padding(10).width(ui::Length::fill());
}

}  // namespace repetition
