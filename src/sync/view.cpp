/*
 * Builds the sync page's element tree on each render: a back button over a 300-pixel column
 * centred between two fill spaces. Without a sync key the column offers to create or paste one.
 * With a key it shows the key and the copy, transfer and disable buttons, plus a progress bar
 * while busy or else the wrapped last status.
 */
#include <algorithm>

#include "sync/state.h"

namespace sync_page {

namespace {

using E = ui::Element<SyncMessage>;

// Labels do not wrap, and a reason can be longer than the 300-pixel column: the status goes on
// as many lines as it needs, broken between words.
E status_lines(const std::string& status) {
    constexpr std::size_t kLineChars = 32;
    auto chars = [](const std::string& s) {
        std::size_t n = 0;
        // UTF-8 continuation bytes (10xxxxxx) are not counted, so each code point counts once:
        // "Ключ" is 8 bytes but 4 characters.
        for (unsigned char c : s) n += (c & 0xC0) != 0x80;
        return n;
    };
    std::vector<E> lines;
    std::string line;
    std::size_t start = 0;
    while (start < status.size()) {
        std::size_t end = status.find(' ', start);
        if (end == std::string::npos) end = status.size();
        std::string word = status.substr(start, end - start);
        // A line is flushed only when it already holds text, so an over-long word sits alone on
        // its line, unsplit. Example: a 30-character line and a 5-character word give 30 + 1 + 5 =
        // 36 > 32, so the word starts a new line.
        if (!line.empty() && chars(line) + 1 + chars(word) > kLineChars) {
            lines.push_back(ui::text<SyncMessage>(line));
            line.clear();
        }
        line += line.empty() ? word : " " + word;
        start = end + 1;
    }
    if (!line.empty()) lines.push_back(ui::text<SyncMessage>(line));
    // The key lets the renderer find this column by kind and key rather than by its position in
    // the parent column.
    return ui::column<SyncMessage>(std::move(lines)).key("status");
}

E key_column(const std::optional<std::string>& key, const SyncState& page) {
    std::vector<E> items;
    if (!key) {
        items.push_back(ui::button<SyncMessage>("Создать сохранение", CreateKey{}));
        items.push_back(ui::button<SyncMessage>("Вставить ключ из буффера", PasteKey{}));
        if (!page.status.empty()) items.push_back(status_lines(page.status));
        return ui::column<SyncMessage>(std::move(items)).spacing(10).width(300);
    }
    items.push_back(ui::text<SyncMessage>("Ваш ключ синхронизации"));
    items.push_back(ui::container(ui::text<SyncMessage>(*key).size(20)).padding(3).bordered());
    items.push_back(ui::button<SyncMessage>("Скопировать в буффер обмена", CopyKey{}));
    items.push_back(ui::row<SyncMessage>({ui::button<SyncMessage>("↑ Отправить", Upload{}),
                                          ui::space<SyncMessage>(),
                                          ui::button<SyncMessage>("↓ Скачать", Download{})})
                        .spacing(10));
    // While busy, the bar takes the status's place. Progress is clamped to 0…5 against a maximum
    // of 5, so 2.5 shows a half-full bar.
    if (page.busy) {
        items.push_back(ui::progress_bar<SyncMessage>(std::clamp(page.progress, 0.0f, 5.0f), 5)
                            .width(ui::Length::fill())
                            .height(30));
    } else if (!page.status.empty()) {
        items.push_back(status_lines(page.status));
    }
    items.push_back(ui::button<SyncMessage>("Отключить синхронизацию", DisableSync{}));
    return ui::column<SyncMessage>(std::move(items)).spacing(10).width(300);
}

}  // namespace

ui::Element<SyncMessage> SyncState::view() const {
    // The key is copied, so the object lock() returns lives only to the end of this statement.
    std::optional<std::string> key = app.lock()->sync_key;
    return ui::container(ui::column<SyncMessage>({ui::button<SyncMessage>("Назад", Back{}),
                                                  ui::row<SyncMessage>({ui::space<SyncMessage>(),
                                                                        key_column(key, *this),
                                                                        ui::space<SyncMessage>()})
                                                      .width(ui::Length::fill())})
                             .spacing(10)
                             .width(ui::Length::fill()))
        .padding(10);
}

}  // namespace sync_page
