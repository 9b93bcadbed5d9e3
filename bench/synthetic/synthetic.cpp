#include "synthetic.h"

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>

namespace synthetic {

namespace {

// SplitMix64: the same stream the reference generator draws from, so both produce equal words.
class SplitMix64 {
  public:
    explicit SplitMix64(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() {
        state_ += 0x9E3779B97F4A7C15ULL;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }

  private:
    std::uint64_t state_;
};

// Each entry is one UTF-8 character, so that a draw picks a whole character.
const std::array<const char*, 66> kKeyChars = {
    "あ", "い", "う", "え", "お", "か", "き", "く", "け", "こ", "さ", "し", "す", "せ",
    "そ", "た", "ち", "つ", "て", "と", "な", "に", "ぬ", "ね", "の", "は", "ひ", "ふ",
    "へ", "ほ", "ま", "み", "む", "め", "も", "や", "ゆ", "よ", "ら", "り", "る", "れ",
    "ろ", "わ", "を", "ん", "日", "本", "語", "学", "生", "先", "時", "間", "人", "大",
    "小", "山", "川", "水", "火", "木", "金", "土", "月", "年"};

const std::array<const char*, 30> kValues = {
    "кошка",  "книга",  "красный", "ключ",    "корабль", "кофе",    "вода",  "огонь",
    "дерево", "солнце", "луна",    "гора",    "река",    "человек", "время", "день",
    "ночь",   "школа",  "учитель", "студент", "язык",    "слово",   "город", "дом",
    "собака", "птица",  "цветок",  "небо",    "море",    "машина"};

// clang-format off
const std::array<const char*, 20> kTags = {
    "jlpt", "n5", "n4", "n3", "n2", "n1", "глагол", "существительное", "прилагательное",
    "наречие", "частица", "кандзи", "хирагана", "катакана", "быт", "еда", "путешествие",
    "работа", "природа", "семья"};
// clang-format on

const std::array<const char*, 3> kMoreKeys = {"reading", "context", "description"};

const std::array<std::vector<const char*>, 3> kMorePools = {{
    {"ねこ", "いぬ", "みず", "ひ", "やま", "かわ", "ひと", "にほんご", "がくせい", "せんせい"},
    {"в тексте", "в диалоге", "в песне", "в новостях", "в учебнике"},
    {"часто используется", "редкое слово", "вежливая форма", "разговорное", "книжное"},
}};

}  // namespace

const std::vector<std::string>& group_names() {
    static const std::vector<std::string> names = {"Слова", "Кандзи", "Фразы", "Грамматика",
                                                   "Избранное"};
    return names;
}

std::vector<SyntheticWord> generate_words(std::size_t n) {
    SplitMix64 rng(42);
    std::vector<SyntheticWord> words;
    words.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        SyntheticWord word;

        std::size_t key_length = 2 + rng.below(5);
        for (std::size_t c = 0; c < key_length; ++c)
            word.key += kKeyChars[rng.below(kKeyChars.size())];

        word.value = kValues[rng.below(kValues.size())];

        std::size_t tag_count = rng.below(4);
        std::vector<std::size_t> chosen;
        while (chosen.size() < tag_count) {
            std::size_t tag = rng.below(kTags.size());
            bool seen = false;
            for (std::size_t c : chosen) seen = seen || c == tag;
            if (!seen) chosen.push_back(tag);
        }
        for (std::size_t c = 0; c < chosen.size(); ++c) {
            if (c > 0) word.tags += ", ";
            word.tags += kTags[chosen[c]];
        }

        word.group = group_names()[rng.below(group_names().size())];

        std::size_t more_count = rng.below(4);
        while (word.more.size() < more_count) {
            std::size_t k = rng.below(kMoreKeys.size());
            if (word.more.count(kMoreKeys[k]) != 0) continue;
            // The value is drawn only for a key that is accepted; a repeat draws nothing more.
            const auto& pool = kMorePools[k];
            word.more[kMoreKeys[k]] = pool[rng.below(pool.size())];
        }

        words.push_back(std::move(word));
    }
    return words;
}

std::string to_json_line(const SyntheticWord& word) {
    // nlohmann's object is a std::map, so members come out in byte order: group, key, more,
    // tags, value, and the more keys sorted, as the reference prints them. dump() without an
    // indent uses "," and ":" with no spaces and leaves non-ASCII text unescaped.
    nlohmann::json line = {{"group", word.group},
                           {"key", word.key},
                           {"more", word.more},
                           {"tags", word.tags},
                           {"value", word.value}};
    return line.dump();
}

}  // namespace synthetic
