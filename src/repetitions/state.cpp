/*
 * Backs the card-set page: RepetitionsState keeps only the selected index and one filter_ok flag
 * per set, while the sets themselves live in the shared app state reached through app.lock().
 * update applies a message to the selected set, persists saves and deletions through
 * data_provider, and computes a set's worst words the first time it is selected; view rebuilds the
 * list, the editor and the start button from that state on each call. navigate turns Back and
 * Start into page changes, Start copying the selected settings into a new review page. Adding,
 * deleting and saving keep filter_ok at one entry per set, and sets_list treats a missing entry as
 * valid.
 */
#include "repetitions/state.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "data_provider/card_sets.h"
#include "data_provider/card_stats.h"
#include "lang/card_set.h"
#include "main/page.h"
#include "main/root_message.h"
#include "rhai/engine.h"
#include "ui/clock.h"

namespace repetitions {

namespace {

// The default name numbers the new set after the existing ones (three sets give "Card set #4"),
// and its filter is the constant script true.
lang::CardSetSettings new_set(std::size_t existing) {
    lang::CardSetSettings set;
    set.name = fmt::format("Card set #{}", existing + 1);
    set.filter = "true";
    return set;
}

// The sort key: the decayed score truncated toward zero, with values no float comparison can
// order (a card dated in the future by ages) kept out of the sort's way.
double truncated(float score) {
    if (std::isnan(score)) return 0;
    return std::trunc(static_cast<double>(score));
}

}  // namespace

bool filter_compiles(const std::string& filter) {
    // Filters are compiled against these five host variables in this order; a fresh Engine with
    // default limits is built on every call.
    static const std::vector<std::string> kScopeNames = {"key", "value", "tags", "more", "group"};
    rhai::Engine engine;
    return engine.compile(filter, kScopeNames).has_value();
}

std::vector<lang::WordData> worst_words(const std::vector<lang::CardStat>& stats,
                                        const std::vector<lang::WordData>& words,
                                        lang::TimePoint now) {
    // No statistics means no average to compare with, and returning here keeps the division by
    // stats.size() below from dividing by zero.
    if (stats.empty()) return {};
    std::vector<const lang::CardStat*> sorted;
    sorted.reserve(stats.size());
    float sum = 0;
    for (const auto& stat : stats) {
        sorted.push_back(&stat);
        sum += lang::decayed_score(stat, now);
    }
    // Cards are ordered by the integer part of their score only; stable_sort keeps the input order
    // among cards with the same integer part, and each comparison computes both scores afresh.
    std::stable_sort(sorted.begin(), sorted.end(), [&](const auto* a, const auto* b) {
        return truncated(lang::decayed_score(*a, now)) < truncated(lang::decayed_score(*b, now));
    });
    // Example: scores 2.0, 10.0 and 3.0 sum to 15, the average is 5 and the threshold 3.5; the
    // walk below takes the cards scoring 2 and 3 and stops at 10.
    float threshold = 0.7f * sum / static_cast<float>(stats.size());

    // With duplicate ids in words, emplace keeps the first word of that id.
    std::unordered_map<std::uint32_t, const lang::WordData*> by_id;
    for (const auto& word : words) by_id.emplace(word.id, &word);
    std::vector<lang::WordData> result;
    for (const auto* stat : sorted) {
        // The walk ends at the first card whose exact score is not below the threshold; a NaN
        // score ends it too, because no comparison with NaN is true.
        if (!(lang::decayed_score(*stat, now) < threshold)) break;
        auto word = by_id.find(stat->word_id);
        if (word != by_id.end()) result.push_back(*word->second);
    }
    return result;
}

RepetitionsState RepetitionsState::create(app::AppHandle app) {
    RepetitionsState state;
    // Each existing set starts as valid, so the list shows every name in the normal colour until a
    // save compiles the filters.
    state.filter_ok.assign(app.lock()->card_sets.size(), true);
    state.app = std::move(app);
    return state;
}

std::optional<app::Page> RepetitionsState::navigate(const RepetitionsMessage& msg) const {
    // Back closes the page; any message other than Back and Start opens nothing.
    if (std::holds_alternative<Back>(msg)) return app::Page{app::Back{}};
    if (std::holds_alternative<Start>(msg)) {
        std::optional<lang::CardSetSettings> settings;
        {
            auto state = app.lock();
            if (selected && *selected < state->card_sets.size())
                settings = state->card_sets[*selected];
        }
        // No selection, or a selection past the end, starts nothing.
        if (!settings) return std::nullopt;
        return app::Page{repetition::RepetitionState::create(std::move(*settings), app)};
    }
    return std::nullopt;
}

ui::Task<app::RootMessage> RepetitionsState::update(const RepetitionsMessage& msg) {
    auto state = app.lock();
    auto& sets = state->card_sets;
    // AddSet and SelectSet work without a selection; every later message needs a valid one.
    if (std::holds_alternative<AddSet>(msg)) {
        sets.push_back(new_set(sets.size()));
        // filter_ok grows with card_sets, so index i of both still names the same set.
        filter_ok.push_back(true);
        return {};
    }
    if (const auto* select = std::get_if<SelectSet>(&msg)) {
        if (select->position >= sets.size()) return {};
        selected = select->position;
        auto& set = sets[select->position];
        // worst_words is filled once per set: later selections reuse it without loading statistics
        // again.
        if (!set.worst_words) {
            auto stats = data_provider::load_stats_of_set(set, state->connection);
            set.worst_words = worst_words(stats, state->words, ui::now());
        }
        return {};
    }
    // Every remaining message edits the selected set, and is dropped when there is none or it
    // points past the end.
    if (!selected || *selected >= sets.size()) return {};
    auto& set = sets[*selected];
    std::visit(
        [&](const auto& m) {
            using M = std::decay_t<decltype(m)>;
            // Field edits change only the in-memory settings; nothing is written to the connection
            // until SaveSet.
            if constexpr (std::is_same_v<M, NameChanged>) {
                set.name = m.text;
            } else if constexpr (std::is_same_v<M, ForwardChanged>) {
                set.forward = m.text;
            } else if constexpr (std::is_same_v<M, BackwardChanged>) {
                set.backward = m.text;
            } else if constexpr (std::is_same_v<M, FilterChanged>) {
                set.filter = m.text;
            } else if constexpr (std::is_same_v<M, SetFullyRandom>) {
                set.fully_random = m.on;
            } else if constexpr (std::is_same_v<M, CheckFilter>) {
                // The word count appears in the editor only after this check, since view shows it
                // only when it is set.
                set.word_count = set.get_word_list(state->words, state->word_groups).size();
            } else if constexpr (std::is_same_v<M, SaveSet>) {
                // A save recompiles the filter of every set, not just this one, so the whole
                // list's colours follow the current texts; the resize first covers sets that have
                // no entry yet.
                filter_ok.resize(sets.size(), true);
                for (std::size_t i = 0; i < sets.size(); ++i)
                    filter_ok[i] = filter_compiles(sets[i].filter);
                // update_card_set is handed a copy, which then replaces the stored settings.
                lang::CardSetSettings copy = set;
                data_provider::update_card_set(copy, state->connection);
                set = std::move(copy);
            } else if constexpr (std::is_same_v<M, DeleteSet>) {
                // set refers to the element that erase destroys, so the settings are moved out
                // first; the moved-out copy is what delete_card_set is given afterwards.
                lang::CardSetSettings removed = std::move(set);
                sets.erase(sets.begin() + static_cast<std::ptrdiff_t>(*selected));
                if (*selected < filter_ok.size())
                    filter_ok.erase(filter_ok.begin() + static_cast<std::ptrdiff_t>(*selected));
                // The selection is cleared because the old index now names the following set, or
                // none.
                selected.reset();
                data_provider::delete_card_set(removed, state->connection);
            }
        },
        msg);
    return {};
}

ui::Element<RepetitionsMessage> RepetitionsState::sets_list(
    const std::vector<lang::CardSetSettings>& sets) const {
    using Msg = RepetitionsMessage;
    auto list = ui::column<Msg>().spacing(2);
    for (std::size_t i = 0; i < sets.size(); ++i) {
        // A set beyond the end of filter_ok counts as valid.
        bool ok = i >= filter_ok.size() || filter_ok[i];
        list.add(ui::button<Msg>(sets[i].name, SelectSet{i})
                     .style(ui::ButtonStyle::Text)
                     .color(ok ? ui::theme::primary : ui::theme::warning));
    }
    return list;
}

ui::Element<RepetitionsMessage> RepetitionsState::view() const {
    using Msg = RepetitionsMessage;
    auto state = app.lock();
    const auto& sets = state->card_sets;

    auto left = ui::column<Msg>({ui::scrollable(sets_list(sets)).height(ui::Length::fill()),
                                 ui::button<Msg>("Добавить", AddSet{})})
                    .spacing(10)
                    .width(220)
                    .height(ui::Length::fill());
    auto body = ui::row<Msg>({std::move(left)}).spacing(10).height(ui::Length::fill());

    // The editor and start button appear only for a valid selection; otherwise the page shows just
    // the list.
    if (selected && *selected < sets.size()) {
        const auto& set = sets[*selected];
        auto fields = ui::column<Msg>()
                          .spacing(10)
                          .padding(ui::Padding{0, 14, 0, 0})
                          .width(ui::Length::fill());
        fields.add(ui::text_input<Msg>("Название набора", set.name, [](const std::string& t) {
                       return NameChanged{t};
                   }).width(ui::Length::fill()));
        fields.add(ui::text_input<Msg>("Передняя сторона", set.forward, [](const std::string& t) {
                       return ForwardChanged{t};
                   }).width(ui::Length::fill()));
        fields.add(ui::text_input<Msg>("Задняя сторона", set.backward, [](const std::string& t) {
                       return BackwardChanged{t};
                   }).width(ui::Length::fill()));
        fields.add(ui::text<Msg>("Фильтр"));
        fields.add(ui::text_input<Msg>("", set.filter, [](const std::string& t) {
                       return FilterChanged{t};
                   }).width(ui::Length::fill()));
        fields.add(ui::button<Msg>("Проверить фильтр", CheckFilter{}));
        // word_count is only filled by CheckFilter.
        if (set.word_count)
            fields.add(ui::text<Msg>(fmt::format("Колличество слов: {}", *set.word_count)));
        fields.add(ui::radio<Msg>("Обычный режим", !set.fully_random, SetFullyRandom{false}));

        // A set whose worst words were never computed shows an empty list; the static keeps the
        // reference valid after this block.
        static const std::vector<lang::WordData> kNone;
        const auto& worst = set.worst_words ? *set.worst_words : kNone;
        // The rows are built after the lock is released: they keep their own copy.
        auto worst_list = ui::lazy_list<Msg>(worst.size(), 28, [copy = worst](std::size_t i) {
            return ui::text<Msg>(fmt::format("{} | {}", copy[i].key.view(), copy[i].value.view()))
                .height(28);
        }).width(ui::Length::fill()).height(ui::Length::fill());
        fields.add(ui::column<Msg>({ui::text<Msg>("Худшие слова"),
                                    ui::container(std::move(worst_list))
                                        .bordered()
                                        .padding(4)
                                        .height(200)
                                        .width(ui::Length::fill()),
                                    ui::radio<Msg>("Полностью случайно", set.fully_random,
                                                   SetFullyRandom{true})})
                       .spacing(10));

        auto middle =
            ui::column<Msg>(
                {ui::scrollable(std::move(fields)).height(ui::Length::fill()),
                 ui::row<Msg>(
                     {ui::button<Msg>("Сохранить", SaveSet{}),
                      ui::button<Msg>("Удалить", DeleteSet{}).style(ui::ButtonStyle::Destructive)})
                     .spacing(10)})
                .spacing(10)
                .width(ui::Length::fill())
                .height(ui::Length::fill());
        body.add(std::move(middle));
        // Start is handled by navigate, which opens the review of this set.
        body.add(ui::button<Msg>("▷", Start{}).width(200).height(200).size(64));
    }

    return ui::container(ui::column<Msg>({ui::button<Msg>("Назад", Back{}), std::move(body)})
                             .spacing(10)
                             .height(ui::Length::fill()))
        .padding(10)
        .width(ui::Length::fill())
        .height(ui::Length::fill());
}

}  // namespace repetitions
