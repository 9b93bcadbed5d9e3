/*
 * Declares the messages that the dictionary page sends to DictionaryState::update and navigate,
 * one struct per user action or timer, gathered in the DictionaryMessage variant. Each struct
 * carries only what its handler needs, and the defaulted equality compares messages field by
 * field.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

namespace dictionary {

// Positions are indexes into AppState::words (groups: into AppState::word_groups), taken from
// the rows just drawn.
struct Back { bool operator==(const Back&) const = default; };
// text is the whole edited field, not a change to it; the handler tidies it against the old tags
// before storing it.
struct TagsChanged {
    std::size_t position = 0;
    std::string text;
    bool operator==(const TagsChanged&) const = default;
};
struct KeyChanged {
    std::size_t position = 0;
    std::string text;
    bool operator==(const KeyChanged&) const = default;
};
// Handled in the same branch as KeyChanged, writing the text into the word's value instead of its
// key.
struct ValueChanged {
    std::size_t position = 0;
    std::string text;
    bool operator==(const ValueChanged&) const = default;
};
// Stores the word at once, without waiting for the auto-save timer.
struct SaveWord {
    std::size_t position = 0;
    bool operator==(const SaveWord&) const = default;
};
// A stored word opens the editor, and an unsaved one is removed.
struct WordAction {
    std::size_t position = 0;
    bool operator==(const WordAction&) const = default;
};
struct AddWord { bool operator==(const AddWord&) const = default; };
// flag is the new state of the row's checkbox, not a request to flip it.
struct IncludeToggled {
    std::size_t position = 0;
    bool flag = false;
    bool operator==(const IncludeToggled&) const = default;
};
// A tag missing from the page's tag filter is ignored.
struct TagToggled {
    std::string tag;
    bool flag = false;
    bool operator==(const TagToggled&) const = default;
};
struct StartTest { bool operator==(const StartTest&) const = default; };
struct Reset { bool operator==(const Reset&) const = default; };
struct ReverseTestToggled {
    bool flag = false;
    bool operator==(const ReverseTestToggled&) const = default;
};
struct SearchChanged {
    std::string text;
    bool operator==(const SearchChanged&) const = default;
};
struct NoTypingToggled {
    bool flag = false;
    bool operator==(const NoTypingToggled&) const = default;
};
struct AddGroup { bool operator==(const AddGroup&) const = default; };
struct GroupNameChanged {
    std::string text;
    bool operator==(const GroupNameChanged&) const = default;
};
struct SaveGroup { bool operator==(const SaveGroup&) const = default; };
// An index into word_groups, not a group id.
struct SelectGroup {
    std::size_t group = 0;
    bool operator==(const SelectGroup&) const = default;
};
struct DeleteGroup { bool operator==(const DeleteGroup&) const = default; };
struct ToggleOrder { bool operator==(const ToggleOrder&) const = default; };
// `row` names the word the timer was armed for: a timer whose position has since come to hold
// another word (a word before it was removed) saves nothing.
struct AutoSave {
    // Where the word stood when the timer was armed; row decides whether it still stands there.
    std::size_t position = 0;
    std::uint64_t row = 0;
    bool operator==(const AutoSave&) const = default;
};

using DictionaryMessage =
    std::variant<Back, TagsChanged, KeyChanged, ValueChanged, SaveWord, WordAction, AddWord,
                 IncludeToggled, TagToggled, StartTest, Reset, ReverseTestToggled, SearchChanged,
                 NoTypingToggled, AddGroup, GroupNameChanged, SaveGroup, SelectGroup, DeleteGroup,
                 ToggleOrder, AutoSave>;

}  // namespace dictionary
