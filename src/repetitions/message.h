/*
 * Messages of the card-set page: unit tags for its buttons, and structs that carry the new text of
 * an edited field, a list position or the chosen mode. RepetitionsMessage gathers them in one
 * variant, which RepetitionsState::navigate and update inspect with holds_alternative, get_if and
 * visit; the defaulted operator== compares two messages field by field.
 */
#pragma once

#include <cstddef>
#include <string>
#include <variant>

namespace repetitions {

struct Back { bool operator==(const Back&) const = default; };
struct Start { bool operator==(const Start&) const = default; };
struct AddSet { bool operator==(const AddSet&) const = default; };
struct DeleteSet { bool operator==(const DeleteSet&) const = default; };
struct NameChanged {
    std::string text;
    bool operator==(const NameChanged&) const = default;
};
struct SelectSet {
    // An index into the app's card_sets; update ignores a position at or past the end.
    std::size_t position;
    bool operator==(const SelectSet&) const = default;
};
struct SaveSet { bool operator==(const SaveSet&) const = default; };
struct ForwardChanged {
    std::string text;
    bool operator==(const ForwardChanged&) const = default;
};
struct BackwardChanged {
    std::string text;
    bool operator==(const BackwardChanged&) const = default;
};
struct FilterChanged {
    std::string text;
    bool operator==(const FilterChanged&) const = default;
};
struct CheckFilter { bool operator==(const CheckFilter&) const = default; };
struct SetFullyRandom {
    bool on;
    bool operator==(const SetFullyRandom&) const = default;
};

using RepetitionsMessage =
    std::variant<Back, Start, AddSet, DeleteSet, NameChanged, SelectSet, SaveSet, ForwardChanged,
                 BackwardChanged, FilterChanged, CheckFilter, SetFullyRandom>;

}  // namespace repetitions
