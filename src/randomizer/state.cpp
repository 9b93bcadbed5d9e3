/*
 * Keeps the editor's text and its lines in step. Each Edit stores the text and recuts it at line
 * feeds. Shuffle reorders those lines, joins them back with line feeds and bumps content_version
 * so the editor reloads. Back is handled by the root through is_back.
 */
#include "randomizer/state.h"

#include "lang/random.h"
#include "main/root_message.h"

namespace randomizer {

namespace {
std::vector<std::string> cut_lines(const std::string& text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        std::size_t lf = text.find('\n', start);
        // Each line feed ends one piece, so "a\nb\n" gives "a", "b" and an empty last line, and
        // empty text gives one empty line; shuffling moves these blanks too.
        pieces.push_back(text.substr(start, lf - start));
        if (lf == std::string::npos) break;
        start = lf + 1;
    }
    return pieces;
}
}  // namespace

ui::Task<app::RootMessage> RandomizerState::update(const RandomizerMessage& msg) {
    if (const auto* e = std::get_if<Edit>(&msg)) {
        content = e->text;
        lines = cut_lines(content);
    } else if (std::holds_alternative<Shuffle>(msg)) {
        // Joining with line feeds mirrors cut_lines, so lines still matches content after a
        // shuffle.
        if (lines.size() > 1) lang::shuffle(lines);
        std::string joined;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i) joined += '\n';
            joined += lines[i];
        }
        content = std::move(joined);
        ++content_version;
    }
    return {};
}

ui::Element<RandomizerMessage> RandomizerState::view() const {
    auto editor = ui::text_editor<RandomizerMessage>(content, content_version,
                                                     [](const std::string& t) {
                                                         return RandomizerMessage{Edit{t}};
                                                     })
                      .placeholder("Каждый элемент с новой строки")
                      .width(400)
                      .height(400)
                      .padding(5);
    auto page = ui::column<RandomizerMessage>({
                    ui::button<RandomizerMessage>("Назад", Back{}),
                    std::move(editor),
                    ui::button<RandomizerMessage>("Перемешать", Shuffle{}),
                })
                    .spacing(5);
    return ui::container(std::move(page)).padding(10);
}

}  // namespace randomizer
