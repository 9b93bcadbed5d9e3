#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dictionary/message.h"
#include "main/app_state.h"
#include "ui/clock.h"
#include "ui/element.h"
#include "ui/task.h"

namespace app {
struct Page;
struct RootMessage;
}  // namespace app

namespace dictionary {

// What the page keeps per word position. It is shared by every copy of the page and with the
// word editor the page opens, so that a word removed there takes its flag and its row identity
// with it; and it saves the pending edits when the last holder lets it go, so an edit typed just
// before the program ends is not lost.
class WordTracker {
  public:
    WordTracker(app::AppHandle app, std::size_t words);
    ~WordTracker();
    WordTracker(const WordTracker&) = delete;
    WordTracker& operator=(const WordTracker&) = delete;

    // One entry per word of AppState::words, entry i belonging to word i.
    std::vector<bool> words_include;
    // A number per word that stays with it while others come and go: the row's identity for the
    // renderer and the word an auto-save timer belongs to.
    std::vector<std::uint64_t> row_ids;
    // Pending auto-saves by row id: the earliest moment the save may run.
    std::map<std::uint64_t, ui::Clock::time_point> auto_save_deadlines;

    void append();
    void remove_at(std::size_t position);
    std::optional<std::size_t> position_of(std::uint64_t row) const;
    // Saves every word with a pending auto-save now.
    void flush();

  private:
    app::AppHandle app_;
    // Row ids are unique across the pages of a run, so a timer left over from a closed page
    // never matches a row of the page opened after it.
    static std::uint64_t next_row();
};

// Stores word `position` of the list (insert or update) and writes it back with its id.
void save_word(const app::AppHandle& app, std::size_t position);

// The tags text after one edit: a ", " left at the end by a deletion goes with the deleted
// character, and doubled commas collapse.
std::string tidy_tags_edit(std::string_view old_tags, std::string edited);

struct DictionaryState {
    using Message = DictionaryMessage;

    app::AppHandle app;
    std::shared_ptr<WordTracker> tracker;
    std::string search;
    std::map<std::string, bool> tag_filter;  // every tag in use; std::string orders by bytes
    std::size_t group_index = 0;
    bool reverse_test = false;
    bool no_typing = false;
    bool reverse_order = false;

    static DictionaryState create(app::AppHandle app);

    // The page a message opens, or app::Back to close this one. Whatever covers or closes the
    // page first gets the pending edits stored.
    std::optional<app::Page> navigate(const DictionaryMessage& msg) const;
    ui::Element<DictionaryMessage> view() const;
    ui::Task<app::RootMessage> update(const DictionaryMessage& msg);

    const std::vector<bool>& words_include() const { return tracker->words_include; }
    void update_tags();
    void update_words_include(std::uint32_t group_id);
    ui::Task<app::RootMessage> launch_auto_save_offset(std::size_t position);

  private:
    std::uint32_t selected_group_id() const;
    ui::Task<app::RootMessage> rearm_pending() const;
    ui::Task<app::RootMessage> add_word();
    void delete_group();
};

}  // namespace dictionary
