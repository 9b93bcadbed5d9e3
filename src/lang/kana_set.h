#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace lang {

using KanaPair = std::pair<std::string, std::string>;  // (kana, romaji)

// One syllabary of ten rows with the learner's choice of rows.
struct KanaSet {
    std::string name;
    std::array<std::vector<KanaPair>, 10> rows;
    std::array<bool, 10> selected{};
    bool is_katakana = false;

    static KanaSet hiragana();
    static KanaSet katakana();

    // The pairs of the selected rows, row by row in index order.
    std::vector<KanaPair> list() const;

    bool operator==(const KanaSet&) const = default;
};

}  // namespace lang
