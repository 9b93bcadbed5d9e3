/*
 * Holds the dictionary page's state and turns its messages into changes to the shared AppState and
 * the database. Edits change AppState::words in place and arm a one-second AutoSave timer.
 * WordTracker keeps, for each word position, an include flag and a row id that follows the word as
 * positions shift, along with the save deadlines by row. A timer saves only if its word is still
 * in place and no later edit has moved the deadline. Leaving, opening the editor or starting a
 * test flushes pending saves first, and removals re-arm timers.
 */
#include "dictionary/state.h"

#include <fmt/format.h>

#include <chrono>
#include <exception>
#include <iostream>
#include <random>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "data_provider/words.h"
#include "lang/random.h"
#include "main/page.h"
#include "main/root_message.h"

namespace dictionary {

namespace {

using Task = ui::Task<app::RootMessage>;

// Each edit arms its own timer. Earlier timers of the same word find the deadline moved past them
// and save nothing, so a burst of typing ends in one save about a second after the last key.
constexpr auto auto_save_delay = std::chrono::milliseconds(1000);
// A little under the timer's delay, so the timer of the latest edit always finds it passed.
constexpr auto auto_save_quiet = std::chrono::milliseconds(900);

// Carries the position and the row so the handler can tell whether the word has moved meanwhile.
Task auto_save_timer(std::size_t position, std::uint64_t row) {
    return Task::after(auto_save_delay,
                       app::RootMessage{DictionaryMessage{AutoSave{position, row}}});
}

}  // namespace

// Every word starts excluded and gets a fresh row id; words_include and row_ids are kept parallel
// to AppState::words.
WordTracker::WordTracker(app::AppHandle app, std::size_t words)
    : words_include(words, false), app_(std::move(app)) {
    row_ids.reserve(words);
    for (std::size_t i = 0; i < words; ++i) row_ids.push_back(next_row());
}

WordTracker::~WordTracker() {
    // The page goes away with edits not yet stored: the program is ending. Nothing may escape a
    // destructor, and a failed write has already been reported by the store.
    try {
        flush();
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
    }
}

std::uint64_t WordTracker::next_row() {
    // Pages live on the user-interface thread only.
    static std::uint64_t next = 1;
    // Row ids are never reused within a run, so an old timer cannot match a word that later took
    // its position.
    return next++;
}

void WordTracker::append() {
    words_include.push_back(false);
    row_ids.push_back(next_row());
}

void WordTracker::remove_at(std::size_t position) {
    // A position out of range changes nothing.
    if (position >= row_ids.size()) return;
    // The word's pending save goes with it.
    auto_save_deadlines.erase(row_ids[position]);
    words_include.erase(words_include.begin() + static_cast<long>(position));
    row_ids.erase(row_ids.begin() + static_cast<long>(position));
}

std::optional<std::size_t> WordTracker::position_of(std::uint64_t row) const {
    // A linear search; row ids are unique, so the first match is the only one.
    for (std::size_t i = 0; i < row_ids.size(); ++i)
        if (row_ids[i] == row) return i;
    return std::nullopt;
}

void WordTracker::flush() {
    // Taken out and cleared explicitly, since a moved-from map is only valid but unspecified. Each
    // pending row is saved once, whatever its deadline, and rows whose word is gone are skipped.
    auto pending = std::move(auto_save_deadlines);
    auto_save_deadlines.clear();
    for (const auto& [row, deadline] : pending)
        if (auto position = position_of(row)) save_word(app_, *position);
}

void save_word(const app::AppHandle& handle, std::size_t position) {
    auto app = handle.lock();
    if (position >= app->words.size()) return;
    // Works on a copy so that update_word, which may set the id of a new word, touches the shared
    // list only once; the copy is written back either way.
    lang::WordData copy = app->words[position];
    data_provider::update_word(copy, app->connection);
    app->words[position] = std::move(copy);
}

std::string tidy_tags_edit(std::string_view old_tags, std::string edited) {
    // Undoes one kind of edit. When the text got shorter and ends in ", ", that separator is
    // dropped: old "noun, verb" edited to "noun, " becomes "noun".
    if (edited.size() >= 2 && edited.ends_with(", ") && edited.size() < old_tags.size())
        edited.resize(edited.size() - 2);
    // Collapses repeated commas one at a time: "a,,,b" becomes "a,b".
    for (auto pair = edited.find(",,"); pair != std::string::npos; pair = edited.find(",,"))
        edited.erase(pair, 1);
    return edited;
}

DictionaryState DictionaryState::create(app::AppHandle app) {
    // The tracker is sized from the words present now; later words join through add_word and
    // append.
    std::size_t count = app.lock()->words.size();
    DictionaryState state;
    state.tracker = std::make_shared<WordTracker>(app, count);
    state.app = std::move(app);
    state.update_tags();
    return state;
}

std::optional<app::Page> DictionaryState::navigate(const DictionaryMessage& msg) const {
    // Pending saves are written before leaving, so none is lost with the tracker.
    if (std::holds_alternative<Back>(msg)) {
        tracker->flush();
        return app::Page{app::Back{}};
    }
    if (const auto* action = std::get_if<WordAction>(&msg)) {
        lang::WordData word;
        {
            auto state = app.lock();
            if (action->position >= state->words.size()) return std::nullopt;
            // Unsaved words with id 0 are left to update, which removes them.
            if (state->words[action->position].id == 0) return std::nullopt;
        }
        // Flushed before copying, so the editor receives the word after its pending edits are
        // stored.
        tracker->flush();
        word = app.lock()->words[action->position];
        // The editor tells the page which word it deleted, so every flag stays with its word.
        std::weak_ptr<WordTracker> weak = tracker;
        // Holds only a weak pointer: if the editor outlives this page's tracker, a deletion there
        // changes nothing here.
        return app::Page{word::WordState::create(std::move(word), app, action->position,
                                                 [weak](std::size_t removed) {
                                                     if (auto t = weak.lock())
                                                         t->remove_at(removed);
                                                 })};
    }
    if (std::holds_alternative<StartTest>(msg)) {
        std::vector<lang::WordData> chosen;
        {
            auto state = app.lock();
            const auto& include = tracker->words_include;
            // Bounded by both lengths; the chosen words keep the order of AppState::words.
            for (std::size_t i = 0; i < state->words.size() && i < include.size(); ++i)
                if (include[i]) chosen.push_back(state->words[i]);
        }
        // With nothing included no test starts, and pending saves stay armed.
        if (chosen.empty()) return std::nullopt;
        tracker->flush();
        return app::Page{dictionary_test::DictionaryQuizState::create(std::move(chosen),
                                                                      reverse_test, no_typing)};
    }
    return std::nullopt;
}

std::uint32_t DictionaryState::selected_group_id() const {
    auto state = app.lock();
    // An index out of range gives group id 0.
    if (group_index >= state->word_groups.size()) return 0;
    return state->word_groups[group_index].id;
}

ui::Task<app::RootMessage> DictionaryState::launch_auto_save_offset(std::size_t position) {
    if (position >= tracker->row_ids.size()) return {};
    std::uint64_t row = tracker->row_ids[position];
    // Each edit moves its row's deadline; the timer armed here fires 100 ms after that deadline.
    tracker->auto_save_deadlines[row] = ui::now() + auto_save_quiet;
    return auto_save_timer(position, row);
}

ui::Task<app::RootMessage> DictionaryState::rearm_pending() const {
    // Timers already running carry the old positions and will find them taken by other words.
    std::vector<Task> timers;
    // Goes by row, so each pending word gets one timer at its current position; rows whose word is
    // gone are skipped.
    for (const auto& [row, deadline] : tracker->auto_save_deadlines)
        if (auto position = tracker->position_of(row))
            timers.push_back(auto_save_timer(*position, row));
    return Task::batch(std::move(timers));
}

void DictionaryState::update_tags() {
    std::map<std::string, bool> tags;
    {
        auto state = app.lock();
        lang::ListSplitter splitter;
        std::unordered_set<std::string_view> seen_texts;
        for (const auto& word : state->words) {
            // Many words share the same tags text, so each distinct text is split only once.
            if (!seen_texts.insert(word.tags).second) continue;
            splitter.for_each_item(word.tags, [&](std::string_view item) {
                tags.try_emplace(std::string(item), false);
            });
        }
    }
    // tag_filter is replaced whole, so every rebuild clears all ticks.
    tag_filter = std::move(tags);
}

void DictionaryState::update_words_include(std::uint32_t group_id) {
    std::vector<std::string_view> ticked;
    for (const auto& [tag, on] : tag_filter)
        if (on) ticked.push_back(tag);
    auto& include = tracker->words_include;
    // With no tag ticked every word is excluded, including words ticked by hand.
    if (ticked.empty()) {
        include.assign(include.size(), false);
        return;
    }
    auto started = std::chrono::steady_clock::now();
    {
        auto state = app.lock();
        lang::ListSplitter splitter;
        // Words share few distinct tag texts; judge each text once.
        std::unordered_map<std::string_view, bool> verdicts;
        const auto& words = state->words;
        include.resize(words.size(), false);
        for (std::size_t i = 0; i < words.size(); ++i) {
            // Words of other groups are excluded whatever their tags.
            if (words[i].group_id != group_id) {
                include[i] = false;
                continue;
            }
            auto found = verdicts.find(words[i].tags);
            if (found == verdicts.end()) {
                bool all_ticked = true;
                // A word is included only when each of its tags is among the ticked ones. The
                // first unticked tag settles it, and the remaining items are skipped.
                splitter.for_each_item(words[i].tags, [&](std::string_view item) {
                    if (!all_ticked) return;
                    bool is_ticked = false;
                    for (auto t : ticked) is_ticked = is_ticked || t == item;
                    all_ticked = is_ticked;
                });
                found = verdicts.emplace(words[i].tags, all_ticked).first;
            }
            include[i] = found->second;
        }
    }
    auto took = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - started);
    // Prints the elapsed microseconds on standard output.
    std::cout << fmt::format("Time {}", took.count()) << std::endl;
}

ui::Task<app::RootMessage> DictionaryState::add_word() {
    std::uint32_t group_id = 0;
    {
        auto state = app.lock();
        // Nothing is added while no valid group is selected.
        if (group_index >= state->word_groups.size()) return {};
        auto& group = state->word_groups[group_index];
        if (group.id == 0) {
            // A word must name a stored group: store the group first.
            lang::WordGroup stored = group;
            data_provider::save_group(stored, state->connection);
            group = stored;
            // The store has printed why; a word without a group would only fail in turn.
            if (group.id == 0) return {};
        }
        group_id = group.id;
        lang::WordData word;
        word.group_id = group_id;
        // Not stored yet; its first save stores it with the group's id.
        state->words.push_back(std::move(word));
    }
    // Runs after the words grew, so the tracker stays parallel; the new word starts excluded.
    tracker->append();
    return {};
}

void DictionaryState::delete_group() {
    // The group at index 0 cannot be deleted here, and after any deletion the selection falls back
    // to it.
    if (group_index == 0) return;
    {
        auto state = app.lock();
        if (group_index >= state->word_groups.size()) return;
        lang::WordGroup group = state->word_groups[group_index];
        data_provider::delete_group(group, state->connection);
        state->word_groups.erase(state->word_groups.begin() + static_cast<long>(group_index));
        group_index = 0;
        // The cascade took the group's words from the database; they leave memory too, so that
        // no count, test or card set shows words that no longer exist.
        if (group.id != 0) {
            auto& words = state->words;
            // Walks backwards so that an erase never shifts positions still to be visited; each
            // erase is repeated in the tracker at the same index.
            for (std::size_t i = words.size(); i-- > 0;) {
                if (words[i].group_id != group.id) continue;
                words.erase(words.begin() + static_cast<long>(i));
                tracker->remove_at(i);
            }
        }
    }
    // Tags are rebuilt from the remaining words, which also clears every tick.
    update_tags();
}

ui::Task<app::RootMessage> DictionaryState::update(const DictionaryMessage& msg) {
    return std::visit(
        [this](const auto& m) -> Task {
            using M = std::decay_t<decltype(m)>;
            // Key and value share one branch, and the conditional picks the member to assign.
            if constexpr (std::is_same_v<M, KeyChanged> || std::is_same_v<M, ValueChanged>) {
                {
                    auto state = app.lock();
                    if (m.position >= state->words.size()) return {};
                    auto& word = state->words[m.position];
                    (std::is_same_v<M, KeyChanged> ? word.key : word.value) = m.text;
                }
                return launch_auto_save_offset(m.position);
            } else if constexpr (std::is_same_v<M, TagsChanged>) {
                {
                    auto state = app.lock();
                    if (m.position >= state->words.size()) return {};
                    auto& word = state->words[m.position];
                    word.tags = tidy_tags_edit(word.tags, m.text);
                }
                // The tag list is rebuilt on every edit of the tags, so new tags appear at once
                // and all ticks clear.
                update_tags();
                return launch_auto_save_offset(m.position);
            } else if constexpr (std::is_same_v<M, SaveWord>) {
                // An explicit save leaves any armed deadline in place, so its timer saves again
                // when it fires.
                save_word(app, m.position);
                return {};
            } else if constexpr (std::is_same_v<M, WordAction>) {
                // Only an unsaved word gets here (navigate opens the editor for stored ones).
                {
                    auto state = app.lock();
                    // A stored word is refused here, so this message can never delete it.
                    if (m.position >= state->words.size() || state->words[m.position].id != 0)
                        return {};
                    state->words.erase(state->words.begin() + static_cast<long>(m.position));
                }
                tracker->remove_at(m.position);
                // Positions after the removed word shifted down by one, so pending timers are
                // re-armed at their new positions.
                return rearm_pending();
            } else if constexpr (std::is_same_v<M, AddWord>) {
                return add_word();
            } else if constexpr (std::is_same_v<M, IncludeToggled>) {
                if (m.position < tracker->words_include.size())
                    tracker->words_include[m.position] = m.flag;
                return {};
            } else if constexpr (std::is_same_v<M, TagToggled>) {
                auto found = tag_filter.find(m.tag);
                if (found == tag_filter.end()) return {};
                found->second = m.flag;
                // Recomputes inclusion for the selected group, overwriting flags set by hand.
                update_words_include(selected_group_id());
                return {};
            } else if constexpr (std::is_same_v<M, Reset>) {
                for (auto& [tag, on] : tag_filter) on = false;
                auto& include = tracker->words_include;
                // Clears every tick and flag without touching the words.
                include.assign(include.size(), false);
                return {};
            } else if constexpr (std::is_same_v<M, ReverseTestToggled>) {
                reverse_test = m.flag;
                return {};
            } else if constexpr (std::is_same_v<M, SearchChanged>) {
                search = m.text;
                return {};
            } else if constexpr (std::is_same_v<M, NoTypingToggled>) {
                no_typing = m.flag;
                return {};
            } else if constexpr (std::is_same_v<M, AddGroup>) {
                // A random three-digit suffix tells new groups apart, though names can still
                // repeat. The group exists only in memory, with id 0, until SaveGroup or its first
                // word stores it.
                std::uniform_int_distribution<int> number(100, 999);
                lang::WordGroup group;
                group.name = fmt::format("Группа слов {}", number(lang::random_engine()));
                app.lock()->word_groups.push_back(std::move(group));
                return {};
            } else if constexpr (std::is_same_v<M, GroupNameChanged>) {
                auto state = app.lock();
                // Renames in memory only; SaveGroup writes the name.
                if (group_index < state->word_groups.size())
                    state->word_groups[group_index].name = m.text;
                return {};
            } else if constexpr (std::is_same_v<M, SaveGroup>) {
                auto state = app.lock();
                if (group_index >= state->word_groups.size()) return {};
                lang::WordGroup group = state->word_groups[group_index];
                // On failure the copy keeps id 0 and is written back unchanged.
                data_provider::save_group(group, state->connection);
                state->word_groups[group_index] = std::move(group);
                return {};
            } else if constexpr (std::is_same_v<M, SelectGroup>) {
                if (m.group >= app.lock()->word_groups.size()) return {};
                group_index = m.group;
                // Switching groups recomputes inclusion with the current ticks.
                update_words_include(selected_group_id());
                return {};
            } else if constexpr (std::is_same_v<M, DeleteGroup>) {
                delete_group();
                // Removing the group's words shifts positions, so pending timers are re-armed.
                return rearm_pending();
            } else if constexpr (std::is_same_v<M, ToggleOrder>) {
                reverse_order = !reverse_order;
                return {};
            } else if constexpr (std::is_same_v<M, AutoSave>) {
                const auto& rows = tracker->row_ids;
                // A timer whose position now holds another word, or lies past the end, saves
                // nothing; a re-armed timer for that word takes over.
                if (m.position >= rows.size() || rows[m.position] != m.row) return {};
                auto& deadlines = tracker->auto_save_deadlines;
                auto pending = deadlines.find(m.row);
                // A deadline still ahead means a later edit armed a later timer. A missing entry
                // means flush or another timer has already saved the word.
                if (pending == deadlines.end() || ui::now() < pending->second) return {};
                // The entry is erased before saving, so it is cleared even when the save fails.
                deadlines.erase(pending);
                save_word(app, m.position);
                return {};
            } else {
                // Back and StartTest: navigate's business.
                return {};
            }
        },
        msg);
}

}  // namespace dictionary
