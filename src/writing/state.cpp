/*
 * Runs the kana writing drill. create shuffles the pairs once into all and copies them to queue.
 * Each Next takes pairs from queue and appends them to the romaji and kana lines, and view keeps
 * the kana line hidden until queue is empty.
 */
#include "writing/state.h"

#include "lang/random.h"
#include "main/root_message.h"

namespace writing {

namespace {
// Shuffling is skipped for fewer than two pairs.
std::vector<lang::KanaPair> shuffled(std::vector<lang::KanaPair> pairs) {
    if (pairs.size() > 1) lang::shuffle(pairs);
    return pairs;
}
}  // namespace

WritingState WritingState::create(const lang::KanaSet& kana) {
    WritingState s;
    s.all = shuffled(kana.list());
    s.queue = s.all;
    return s;
}

ui::Task<app::RootMessage> WritingState::update(const WritingMessage& msg) {
    if (const auto* s = std::get_if<ShowAll>(&msg)) {
        show_all = s->on;
        return {};
    }
    if (!std::holds_alternative<Next>(msg)) return {};

    // A Next after the queue has run out starts a new round, with cleared lines and a fresh
    // shuffle of all.
    if (queue.empty()) {
        current.clear();
        romaji_line.clear();
        kana_line.clear();
        queue = shuffled(all);
    } else if (show_all) {
        if (!kana_line.empty()) {
            queue.clear();
        } else {
            for (const auto& [kana, romaji] : queue) {
                current = "---";
                romaji_line += romaji + " ";
                kana_line += kana + " ";
            }
        }
    } else {
        // Pairs come off the back of the queue, one per Next.
        auto [kana, romaji] = queue.back();
        queue.pop_back();
        kana_line += kana + " ";
        romaji_line += romaji + " ";
        current = romaji;
    }
    return {};
}

ui::Element<WritingMessage> WritingState::view() const {
    using El = ui::Element<WritingMessage>;
    auto page = ui::column<WritingMessage>().spacing(10).padding(10).center_x();
    page.add(ui::checkbox<WritingMessage>("Показывать все сразу", show_all, [](bool on) {
        return WritingMessage{ShowAll{on}};
    }));
    page.add(ui::text<WritingMessage>(romaji_line).size(34));
    page.add(ui::text<WritingMessage>(current).size(48));
    // A spacer stands in for the kana line while the round is unfinished.
    if (queue.empty())
        page.add(ui::text<WritingMessage>(kana_line).size(36));
    else
        page.add(ui::space<WritingMessage>(ui::Length::shrink(), ui::Length::fixed(36)));
    page.add(ui::row<WritingMessage>({
                 ui::button<WritingMessage>(next_label, Next{}),
                 ui::button<WritingMessage>("Закончить", Finish{}),
             })
                 .spacing(10));
    El root = ui::container(std::move(page)).width(ui::Length::fill()).height(ui::Length::fill());
    return std::move(root).center();
}

}  // namespace writing
