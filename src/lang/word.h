#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lang/text.h"

namespace lang {

// A dictionary word. `more` holds the additional fields (reading, context, description and any
// key the program does not know, which must survive every load and save untouched). Copies are
// cheap: a filter that selects the whole dictionary copies every word.
struct WordData {
    std::uint32_t id = 0;  // 0: never stored
    Text key;
    Text value;
    Text tags;  // raw text as typed, comma separated
    Fields more;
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

// split_list for many texts that share few distinct pieces (the tags of a whole dictionary):
// each distinct piece is lower-cased and trimmed once. The views handed to `each` stay valid as
// long as the splitter lives.
class ListSplitter {
  public:
    template <class F>
    void for_each_item(std::string_view text, F&& each) {
        std::size_t start = 0;
        while (true) {
            std::size_t comma = text.find(',', start);
            const std::string& item = piece(text.substr(start, comma - start));
            if (!item.empty()) each(std::string_view(item));
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
    }

  private:
    const std::string& piece(std::string_view raw);
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };
    std::unordered_map<std::string, std::string, Hash, std::equal_to<>> items_;
};

}  // namespace lang
