/*
 * Builds the menu page from top to bottom: a row of navigation buttons and the kana chart, then
 * the writing-mode toggler and the start button. The chart has one column per kana row, each
 * showing the row's tick box above its kana in large text. Every control carries the
 * SelectorMessage that navigate or apply handles.
 */
#include "selector/state.h"

namespace selector {

using El = ui::Element<SelectorMessage>;

// Captures row by value, so each checkbox reports its own row index together with the new tick.
std::function<SelectorMessage(bool)> SelectorState::rows_selector(std::size_t row) {
    return [row](bool ticked) { return SelectorMessage{ToggleRow{row, ticked}}; };
}

ui::Element<SelectorMessage> SelectorState::view() const {
    auto menu = ui::row<SelectorMessage>({
                    ui::button<SelectorMessage>("Переключить азбуки", SwitchAlphabet{}),
                    ui::button<SelectorMessage>("Словарь", OpenDictionary{}),
                    ui::button<SelectorMessage>("Рандомайзер", OpenRandomizer{}),
                    ui::button<SelectorMessage>("Повторение", OpenRepetitions{}),
                    ui::button<SelectorMessage>("Синхронизация", OpenSync{}),
                })
                    .spacing(10);

    auto chart = ui::row<SelectorMessage>().spacing(10);
    for (std::size_t r = 0; r < kana.rows.size(); ++r) {
        auto col = ui::column<SelectorMessage>().spacing(10).center_x();
        // Expects selected to have an entry for every chart row.
        col.add(ui::checkbox<SelectorMessage>("", kana.selected[r], rows_selector(r)));
        for (const auto& [k, romaji] : kana.rows[r])
            col.add(ui::container(ui::text<SelectorMessage>(k).size(36)).padding(20));
        chart.add(std::move(col));
    }

    auto page = ui::column<SelectorMessage>({
                    std::move(menu),
                    std::move(chart),
                    ui::toggler<SelectorMessage>("Режим письма", writing_mode,
                                                 [](bool on) {
                                                     return SelectorMessage{ToggleWritingMode{on}};
                                                 }),
                    ui::button<SelectorMessage>("К тесту", StartTest{}),
                })
                    .spacing(10);
    return ui::container(std::move(page)).padding(10);
}

}  // namespace selector
