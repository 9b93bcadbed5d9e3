/*
 * Builds the dictionary page: a strip of group buttons, a bar for the selected group, a lazily
 * built list of word rows, and a side column with search, counters, tag checkboxes, test toggles
 * and the start button. Under one app lock, view collects the positions of the selected group's
 * words that match the search, in stored or reversed order, into a RowSource. The list's row
 * builder reads that RowSource later and re-locks the app for each row. Row messages carry the
 * word position, and each row is keyed by the tracker's row id so a row keeps its identity as
 * words come and go.
 */
#include <fmt/format.h>

#include <algorithm>

#include "dictionary/state.h"

namespace dictionary {

namespace {

using El = ui::Element<DictionaryMessage>;
using ui::Length;

// One fixed height for every row, so the list can build only the rows in view.
constexpr float row_height = 44;

// Held through a shared_ptr by the list's row callback, so it outlives view(); positions index
// AppState::words as they stood when view ran.
struct RowSource {
    app::AppHandle app;
    std::shared_ptr<WordTracker> tracker;
    std::vector<std::size_t> positions;  // the word behind each row, in display order
};

// Copies the word's fields while the app is locked and drops the lock before building widgets. The
// tracker vectors are read with bounds checks: a position past their end shows unticked and gets
// identity 0.
El word_row(const RowSource& source, std::size_t row) {
    std::size_t p = source.positions[row];
    lang::WordData word;
    {
        auto state = source.app.lock();
        // The list changed since the rows were chosen: draw nothing rather than another word.
        if (p >= state->words.size()) return ui::row<DictionaryMessage>();
        const auto& w = state->words[p];
        word.id = w.id;
        word.key = w.key;
        word.value = w.value;
        word.tags = w.tags;
    }
    const auto& include = source.tracker->words_include;
    bool ticked = p < include.size() && include[p];
    std::uint64_t identity = p < source.tracker->row_ids.size() ? source.tracker->row_ids[p] : 0;

    // make turns the position and the typed text into one specific message; submitting any of the
    // three fields sends SaveWord for the same position.
    auto field = [p](std::string placeholder, std::string value, auto make) {
        return ui::text_input<DictionaryMessage>(
                   std::move(placeholder), std::move(value),
                   [p, make](const std::string& t) { return DictionaryMessage{make(p, t)}; })
            .on_submit_msg(SaveWord{p})
            .width(Length::fill());
    };
    // A word with a nonzero id gets a narrow button with an empty label, and a word with id 0 gets
    // a plain "-" button; both send WordAction for the position.
    El action = word.id != 0 ? ui::button<DictionaryMessage>("", WordAction{p}).width(15)
                             : ui::button<DictionaryMessage>("-", WordAction{p})
                                   .style(ui::ButtonStyle::Plain)
                                   .color(ui::theme::black);
    // The key comes from the row id, not the display position; for example, row id 7 gives
    // "word-7" wherever the word sits in the list.
    return ui::row<DictionaryMessage>(
               {ui::checkbox<DictionaryMessage>("", ticked,
                                                [p](bool on) {
                                                    return DictionaryMessage{IncludeToggled{p, on}};
                                                }),
                field("Слово", std::move(word.key),
                      [](std::size_t q, const std::string& t) {
                          return KeyChanged{q, t};
                      }),
                field("Перевод", std::move(word.value),
                      [](std::size_t q, const std::string& t) {
                          return ValueChanged{q, t};
                      }),
                field("Тэги", std::move(word.tags),
                      [](std::size_t q, const std::string& t) {
                          return TagsChanged{q, t};
                      }),
                std::move(action)})
        .spacing(10)
        .center_y()
        .key(fmt::format("word-{}", identity));
}

}  // namespace

ui::Element<DictionaryMessage> DictionaryState::view() const {
    using ui::button, ui::column, ui::row, ui::text;
    auto source = std::make_shared<RowSource>();
    source->app = app;
    source->tracker = tracker;

    auto groups = row<DictionaryMessage>().spacing(5);
    groups.add(button<DictionaryMessage>("+", AddGroup{}).style(ui::ButtonStyle::Text));
    std::string group_name;
    std::size_t total = 0;
    {
        auto state = app.lock();
        const auto& list = state->word_groups;
        for (std::size_t g = 0; g < list.size(); ++g)
            groups.add(button<DictionaryMessage>(list[g].name, SelectGroup{g})
                           .style(ui::ButtonStyle::Text));
        // Stays 0 when group_index is past the end, for instance with no groups at all, so only
        // words whose group_id is 0 are listed.
        std::uint32_t group_id = 0;
        if (group_index < list.size()) {
            group_name = list[group_index].name;
            group_id = list[group_index].id;
        }
        const auto& words = state->words;
        total = words.size();
        // The search is a case-sensitive byte substring match on key or value; an empty search
        // keeps every word of the group.
        auto shown = [&](const lang::WordData& w) {
            return w.group_id == group_id &&
                   (search.empty() || w.key.view().find(search) != std::string::npos ||
                    w.value.view().find(search) != std::string::npos);
        };
        if (!reverse_order) {
            for (std::size_t i = 0; i < words.size(); ++i)
                if (shown(words[i])) source->positions.push_back(i);
        } else {
            // `i-- > 0` visits size-1 down to 0 without an unsigned wrap; for 3 words the loop
            // sees 2, 1, 0.
            for (std::size_t i = words.size(); i-- > 0;)
                if (shown(words[i])) source->positions.push_back(i);
        }
    }

    auto group_bar =
        row<DictionaryMessage>(
            {button<DictionaryMessage>("⇳", ToggleOrder{}),
             ui::text_input<DictionaryMessage>(
                 "Название группы слов", group_name,
                 [](const std::string& t) { return DictionaryMessage{GroupNameChanged{t}}; })
                 .on_submit_msg(SaveGroup{})
                 .width(250),
             ui::space<DictionaryMessage>(),
             button<DictionaryMessage>("Удалить", DeleteGroup{})
                 .style(ui::ButtonStyle::Destructive)})
            .spacing(10)
            .center_y();

    // The row count is fixed here; lazy_list calls word_row only for the rows in view, each
    // row_height tall.
    std::size_t rows = source->positions.size();
    auto list = ui::lazy_list<DictionaryMessage>(
                    rows, row_height, [source](std::size_t r) { return word_row(*source, r); })
                    .width(Length::fill())
                    .height(Length::fill());

    auto main_column =
        column<DictionaryMessage>(
            {
                button<DictionaryMessage>("Назад", Back{}),
                ui::scrollable(std::move(groups)).horizontal().width(Length::fill()).height(44),
                std::move(group_bar),
                std::move(list),
                button<DictionaryMessage>("Добавить слово", AddWord{}),
            })
            .spacing(10)
            .width(Length::fill())
            .height(Length::fill());

    // Counts ticks across every word of AppState::words, not only the group or search shown, just
    // as total counts every word.
    const auto& include = tracker->words_include;
    auto selected = static_cast<std::size_t>(std::count(include.begin(), include.end(), true));
    auto tags = column<DictionaryMessage>().spacing(5);
    tags.add(button<DictionaryMessage>("Сбросить", Reset{}).style(ui::ButtonStyle::PrimaryText));
    // tag_filter is a std::map, so the checkboxes follow the byte order of the tag text.
    for (const auto& [tag, on] : tag_filter)
        tags.add(ui::checkbox<DictionaryMessage>(tag, on, [tag](bool f) {
            return DictionaryMessage{TagToggled{tag, f}};
        }));

    auto side =
        column<DictionaryMessage>(
            {
                ui::text_input<DictionaryMessage>(
                    "Поиск", search,
                    [](const std::string& t) { return DictionaryMessage{SearchChanged{t}}; }),
                text<DictionaryMessage>(fmt::format("Всего слов: {}", total)),
                text<DictionaryMessage>(fmt::format("Выбрано слов: {}", selected)),
                ui::scrollable(std::move(tags)).height(Length::fill()),
                ui::toggler<DictionaryMessage>(
                    "Без набора", no_typing,
                    [](bool f) { return DictionaryMessage{NoTypingToggled{f}}; }),
                ui::toggler<DictionaryMessage>(
                    "Обратный тест", reverse_test,
                    [](bool f) { return DictionaryMessage{ReverseTestToggled{f}}; }),
                button<DictionaryMessage>("Тест", StartTest{}),
            })
            .spacing(10)
            .width(250)
            .height(Length::fill());

    return row<DictionaryMessage>({std::move(main_column), std::move(side)})
        .spacing(10)
        .padding(10)
        .width(Length::fill())
        .height(Length::fill());
}

}  // namespace dictionary
