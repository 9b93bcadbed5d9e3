#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "data_provider/voice.h"
#include "lang/card_set.h"
#include "lang/card_set_settings.h"
#include "main/app_state.h"
#include "repetition/message.h"
#include "ui/element.h"
#include "ui/keyboard.h"
#include "ui/task.h"

namespace app {
struct Page;
struct RootMessage;
}  // namespace app

namespace repetition {

// Flash cards of one card set: Space turns the card, keys 1–4 or the buttons grade it.
struct RepetitionState {
    using Message = RepetitionMessage;
    lang::CardSetSettings settings;  // the copy being reviewed, unsaved edits included
    lang::CardSet deck;
    std::optional<lang::WordData> card;  // nothing for a deck without cards
    lang::CardStat stat;                 // the card's statistic as it was when drawn
    std::shared_ptr<const data_provider::Voice> voice;
    std::set<std::uint32_t> touched;  // ids of the words graded on this page
    bool revealed = false;
    bool sound_ready = true;  // no playback started by the play button is running

    // Builds the deck and draws the first card, which is not pronounced.
    static RepetitionState create(lang::CardSetSettings settings, app::AppHandle app);

    static bool is_back(const RepetitionMessage& msg) { return std::holds_alternative<Back>(msg); }
    ui::Task<app::RootMessage> press(const ui::KeyEvent& event);
    ui::Task<app::RootMessage> update(const RepetitionMessage& msg);
    ui::Task<app::RootMessage> answer(lang::Grade grade);
    ui::Element<RepetitionMessage> view() const;
    ui::Element<RepetitionMessage> draw_card_view(const std::string& card_template) const;

  private:
    ui::Task<app::RootMessage> pronounce(const std::string& text) const;
};

// "Затронуто слов {}, {}%": the percentage rounded to two decimals in single precision and
// printed in its shortest form.
std::string progress_text(std::size_t touched, std::size_t cards);

// The decayed score rounded half away from zero, as the points line shows it.
std::string points_text(const lang::CardStat& stat, lang::TimePoint now);

}  // namespace repetition
