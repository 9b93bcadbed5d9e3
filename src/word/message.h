/*
 * Lists what the word editor page can receive: three bare commands and five alternatives that
 * carry text, each comparable by value through a defaulted ==.
 */
#pragma once

#include <string>
#include <variant>

namespace word {

struct Save { bool operator==(const Save&) const = default; };
struct Back { bool operator==(const Back&) const = default; };
struct Delete { bool operator==(const Delete&) const = default; };
struct TagsChanged {
    std::string text;
    bool operator==(const TagsChanged&) const = default;
};
struct KeyChanged {
    std::string text;
    bool operator==(const KeyChanged&) const = default;
};
struct ValueChanged {
    std::string text;
    bool operator==(const ValueChanged&) const = default;
};
struct AddField {
    std::string key;
    bool operator==(const AddField&) const = default;
};
// key names the entry among the word's additional fields whose value text replaces.
struct FieldChanged {
    std::string key;
    std::string text;
    bool operator==(const FieldChanged&) const = default;
};

using WordMessage = std::variant<Save, Back, Delete, TagsChanged, KeyChanged, ValueChanged,
                                 AddField, FieldChanged>;

}  // namespace word
