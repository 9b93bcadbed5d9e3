#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace lang {

// A dictionary word. `more` holds the additional fields (reading, context, description and any
// key the program does not know, which must survive every load and save untouched).
struct WordData {
    std::uint32_t id = 0;  // 0: never stored
    std::string key;
    std::string value;
    std::string tags;  // raw text as typed, comma separated
    std::map<std::string, std::string> more;
    std::uint32_t group_id = 0;

    bool operator==(const WordData&) const = default;
};

struct WordGroup {
    std::uint32_t id = 0;  // 0: never stored
    std::string name;

    bool operator==(const WordGroup&) const = default;
};

// Cuts at commas, lower-cases each piece by the full Unicode mapping, trims Unicode White_Space
// and drops empty pieces. The one rule for tags and for the accepted variants of an answer.
std::vector<std::string> split_list(std::string_view text);

}  // namespace lang
