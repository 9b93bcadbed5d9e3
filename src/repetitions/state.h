#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "lang/card_set_settings.h"
#include "lang/card_stat.h"
#include "lang/word.h"
#include "main/app_state.h"
#include "repetitions/message.h"
#include "ui/element.h"
#include "ui/task.h"

namespace app {
struct Page;
struct RootMessage;
}  // namespace app

namespace repetitions {

// The card sets: a list, an editor for the selected one, its worst-known words, and the start
// of a review.
struct RepetitionsState {
    using Message = RepetitionsMessage;
    std::optional<std::size_t> selected;
    std::vector<bool> filter_ok;  // one per card set: compiled at the last save
    app::AppHandle app;

    static RepetitionsState create(app::AppHandle app);
    // The page a message opens, or app::Back to close this one.
    std::optional<app::Page> navigate(const RepetitionsMessage& msg) const;
    ui::Element<RepetitionsMessage> view() const;
    ui::Task<app::RootMessage> update(const RepetitionsMessage& msg);
    ui::Element<RepetitionsMessage> sets_list(const std::vector<lang::CardSetSettings>& sets) const;
};

// The words whose decayed score lies below 70 % of the set's average, poorest first. Statistics
// of words missing from `words` are skipped.
std::vector<lang::WordData> worst_words(const std::vector<lang::CardStat>& stats,
                                        const std::vector<lang::WordData>& words,
                                        lang::TimePoint now);

// Whether a filter compiles the way get_word_list compiles it.
bool filter_compiles(const std::string& filter);

}  // namespace repetitions
