#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lang/word.h"

namespace lang {

// A saved card-set definition. Only id, name, forward, backward and filter are stored; the other
// three live in memory and start afresh at every program start.
struct CardSetSettings {
    std::uint32_t id = 0;  // 0: never stored
    std::string name;
    std::string forward;
    std::string backward;
    std::string filter;
    std::optional<std::size_t> word_count;
    std::optional<std::vector<WordData>> worst_words;
    bool fully_random = false;

    // Copies of the words (in dictionary order) for which the filter yields boolean true. The
    // filter is compiled once; each word is evaluated in a fresh scope of key, value, tags, more
    // and group. A filter that does not compile selects nothing.
    std::vector<WordData> get_word_list(const std::vector<WordData>& words,
                                        const std::vector<WordGroup>& groups) const;

    bool operator==(const CardSetSettings&) const = default;
};

}  // namespace lang
