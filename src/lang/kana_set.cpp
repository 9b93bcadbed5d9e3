/*
 * Builds the hiragana and katakana sets from fixed ten-by-five tables, pairing each kana with the
 * romaji in the same row and column, and flattens the rows a learner has selected into one list.
 */
#include "lang/kana_set.h"

namespace lang {

namespace {

// Row order is the drills' own: the s-row comes before the k-row.
constexpr const char* kRomaji[10][5] = {
    {"a", "i", "u", "e", "o"},      {"sa", "shi", "su", "se", "so"},
    {"ka", "ki", "ku", "ke", "ko"}, {"ta", "chi", "tsu", "te", "to"},
    {"na", "ni", "nu", "ne", "no"}, {"ha", "hi", "fu", "he", "ho"},
    {"ma", "mi", "mu", "me", "mo"}, {"ya", "yu", "yo", nullptr, nullptr},
    {"ra", "ri", "ru", "re", "ro"}, {"wa", "wo", "n", nullptr, nullptr},
};
// build reads kRomaji at the same row and column for each non-null cell here, so the three tables
// share their shape, nulls included.
constexpr const char* kHiragana[10][5] = {
    {"あ", "い", "う", "え", "お"}, {"さ", "し", "す", "せ", "そ"},
    {"か", "き", "く", "け", "こ"}, {"た", "ち", "つ", "て", "と"},
    {"な", "に", "ぬ", "ね", "の"}, {"は", "ひ", "ふ", "へ", "ほ"},
    {"ま", "み", "む", "め", "も"}, {"や", "ゆ", "よ", nullptr, nullptr},
    {"ら", "り", "る", "れ", "ろ"}, {"わ", "を", "ん", nullptr, nullptr},
};
constexpr const char* kKatakana[10][5] = {
    {"ア", "イ", "ウ", "エ", "オ"}, {"サ", "シ", "ス", "セ", "ソ"},
    {"カ", "キ", "ク", "ケ", "コ"}, {"タ", "チ", "ツ", "テ", "ト"},
    {"ナ", "ニ", "ヌ", "ネ", "ノ"}, {"ハ", "ヒ", "フ", "ヘ", "ホ"},
    {"マ", "ミ", "ム", "メ", "モ"}, {"ヤ", "ユ", "ヨ", nullptr, nullptr},
    {"ラ", "リ", "ル", "レ", "ロ"}, {"ワ", "ヲ", "ン", nullptr, nullptr},
};

KanaSet build(const char* name, const char* const (&kana)[10][5], bool katakana) {
    KanaSet set;
    set.name = name;
    set.is_katakana = katakana;
    for (int r = 0; r < 10; ++r) {
        // A row stops at its first null cell, so the y-row and the w-row give three pairs each.
        for (int i = 0; i < 5 && kana[r][i]; ++i) set.rows[r].emplace_back(kana[r][i], kRomaji[r][i]);
        // Every row starts selected, so list() on a fresh set returns all 46 pairs: eight full
        // rows of five plus two rows of three.
        set.selected[r] = true;
    }
    return set;
}

}  // namespace

KanaSet KanaSet::hiragana() { return build("Хирагана", kHiragana, false); }
KanaSet KanaSet::katakana() { return build("Катакана", kKatakana, true); }

// Rows come out in table order, so the s-row pairs precede the k-row pairs.
std::vector<KanaPair> KanaSet::list() const {
    std::vector<KanaPair> out;
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (selected[r]) out.insert(out.end(), rows[r].begin(), rows[r].end());
    return out;
}

}  // namespace lang
