#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace synthetic {

// One word of the shared benchmark dictionary. `group` is the group's name, not its id, so the
// same words can be loaded into a database whose group ids differ.
struct SyntheticWord {
    std::string group;
    std::string key;
    std::string value;
    std::string tags;
    std::map<std::string, std::string> more;
};

// The group names in the order their ids are given (1 to 5), the first being the seed group.
const std::vector<std::string>& group_names();

// The first n words of the shared synthetic dictionary; the first n of a larger call are the
// same words, so figures taken at different sizes compare.
std::vector<SyntheticWord> generate_words(std::size_t n);

// The JSON line the reference Python generator prints for a word (no line break).
std::string to_json_line(const SyntheticWord& word);

}  // namespace synthetic

using synthetic::SyntheticWord;
