/*
 * Implements the word editor. view builds the form from the copy held in word, and update changes
 * that copy for each message. Only Save and Delete touch the shared list and the database, after
 * checking that the word at index is still the same one, and both then leave the page through the
 * Back message. The known_fields table decides both which add buttons appear and which entries of
 * word.more get an input, so an entry with any other key is kept but never drawn.
 */
#include "word/state.h"

#include <array>

#include "data_provider/words.h"
#include "main/page.h"
#include "main/root_message.h"

namespace word {

namespace {

using Task = ui::Task<app::RootMessage>;
using El = ui::Element<WordMessage>;

// key is the entry in word.more; button labels the add button while that entry is absent, and
// label heads its input once the entry exists.
struct KnownField {
    const char* key;
    const char* button;
    const char* label;
};
constexpr std::array<KnownField, 3> known_fields{{
    {"reading", "Чтение", "Чтение слова"},
    {"description", "Описание", "Описание"},
    {"context", "В контексте", "В контексте"},
}};

// Save and Delete leave the page through the same Back message the back button sends, delivered at
// once as a Done task.
Task close_editor() { return Task::done(app::RootMessage{WordMessage{Back{}}}); }

}  // namespace

WordState WordState::create(lang::WordData word, app::AppHandle app, std::size_t index,
                            std::function<void(std::size_t)> on_deleted) {
    WordState state;
    state.word = std::move(word);
    state.app = std::move(app);
    state.index = index;
    state.on_deleted = std::move(on_deleted);
    return state;
}

// The key serves as the input's placeholder and as the target of FieldChanged; the lambda captures
// it by value, so the callback does not refer to the caller's string.
ui::Element<WordMessage> WordState::additional_field(const std::string& text,
                                                     const std::string& label,
                                                     const std::string& key) {
    return ui::column<WordMessage>(
               {ui::text<WordMessage>(label),
                ui::text_input<WordMessage>(key, text,
                                            [key](const std::string& t) {
                                                return WordMessage{FieldChanged{key, t}};
                                            })
                    .width(ui::Length::fill())})
        .spacing(10)
        .width(ui::Length::fill());
}

ui::Element<WordMessage> WordState::view() const {
    using ui::button, ui::column, ui::row, ui::text;
    auto input = [](const char* placeholder, const std::string& value, auto make) {
        return ui::text_input<WordMessage>(
                   placeholder, value,
                   [make](const std::string& t) { return WordMessage{make(t)}; })
            .width(ui::Length::fill());
    };
    // Only fields missing from word.more get a button, so a button disappears once used and the
    // row is empty when all three fields exist.
    auto add_buttons = row<WordMessage>().spacing(10);
    for (const auto& f : known_fields)
        if (!word.more.contains(f.key))
            add_buttons.add(
                button<WordMessage>(f.button, AddField{f.key}).style(ui::ButtonStyle::Text));

    auto page =
        column<WordMessage>(
            {
                button<WordMessage>("Назад", Back{}),
                text<WordMessage>("Ключ"),
                input("key", word.key, [](const std::string& t) { return KeyChanged{t}; }),
                text<WordMessage>("Значение"),
                input("value", word.value, [](const std::string& t) { return ValueChanged{t}; }),
                text<WordMessage>("Теги"),
                input("tags", word.tags, [](const std::string& t) { return TagsChanged{t}; }),
                ui::rule<WordMessage>(),
                ui::scrollable(std::move(add_buttons)).horizontal().width(ui::Length::fill()),
            })
            .spacing(10)
            .width(ui::Length::fill());
    // Fields appear in the iteration order of word.more, not in the order of known_fields.
    for (const auto& [key, value] : word.more)
        for (const auto& f : known_fields)
            if (key == f.key) page.add(additional_field(value, f.label, key));
    page.add(row<WordMessage>(
                 {button<WordMessage>("Сохранить", Save{}),
                  button<WordMessage>("Удалить", Delete{}).style(ui::ButtonStyle::Destructive)})
                 .spacing(10));
    return ui::container(std::move(page)).padding(10).width(ui::Length::fill());
}

ui::Task<app::RootMessage> WordState::update(const WordMessage& msg) {
    return std::visit(
        [this](const auto& m) -> Task {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, KeyChanged>) {
                word.key = m.text;
            } else if constexpr (std::is_same_v<M, ValueChanged>) {
                word.value = m.text;
            } else if constexpr (std::is_same_v<M, TagsChanged>) {
                word.tags = m.text;
            } else if constexpr (std::is_same_v<M, AddField>) {
                // The view offers AddField only for keys absent from more, so this creates an
                // empty entry rather than clearing a filled one.
                word.more.set(m.key, "");
            } else if constexpr (std::is_same_v<M, FieldChanged>) {
                word.more.set(m.key, m.text);
            } else if constexpr (std::is_same_v<M, Save>) {
                auto state = app.lock();
                // The list cannot change under an open editor; a mismatch means a bug, and the
                // edit must not land on another word.
                if (index < state->words.size() && state->words[index].id == word.id) {
                    state->words[index] = word;
                    data_provider::update_word(state->words[index], state->connection);
                }
                // On a mismatch the edit is dropped and the page still closes.
                return close_editor();
            } else if constexpr (std::is_same_v<M, Delete>) {
                // The braces end state before on_deleted runs, so the callback is never called
                // while this branch still holds the locked app state.
                bool removed = false;
                {
                    auto state = app.lock();
                    if (index < state->words.size() && state->words[index].id == word.id) {
                        // Erasing shifts every later word down one place, which is why on_deleted
                        // is told the index.
                        state->words.erase(state->words.begin() + static_cast<long>(index));
                        data_provider::delete_word(word, state->connection);
                        removed = true;
                    }
                }
                if (removed && on_deleted) on_deleted(index);
                return close_editor();
            }
            // Back changes nothing here; callers detect it with is_back.
            return {};
        },
        msg);
}

}  // namespace word
