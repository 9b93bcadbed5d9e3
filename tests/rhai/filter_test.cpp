// get_word_list: which words a card set's filter selects.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lang/card_set_settings.h"

namespace {

using lang::CardSetSettings;
using lang::WordData;
using lang::WordGroup;

std::vector<WordGroup> groups() { return {{1, "Слова"}, {2, "Кандзи"}}; }

std::vector<WordData> words() {
    return {
        {1, "猫", "кошка", "jlpt,n5,animal", {{"reading", "ねこ"}, {"context", " 猫が好き "}}, 1},
        {2, "犬", "собака", "n4", {{"reading", "いぬ"}}, 2},
        {0, "食べる", "есть", "", {}, 1},  // not stored yet: still a candidate
        {4, "山", "гора", "n5", {{"level", "3"}}, 9},  // its group was deleted
    };
}

std::vector<std::string> keys_for(const std::string& filter) {
    CardSetSettings set;
    set.filter = filter;
    std::vector<std::string> keys;
    for (const auto& w : set.get_word_list(words(), groups())) keys.push_back(w.key);
    return keys;
}

struct Case {
    const char* filter;
    std::vector<std::string> keys;
};

class Selection : public ::testing::TestWithParam<Case> {};

TEST_P(Selection, SelectsExactlyTheseWordsInDictionaryOrder) {
    EXPECT_EQ(keys_for(GetParam().filter), GetParam().keys) << GetParam().filter;
}

INSTANTIATE_TEST_SUITE_P(
    GetWordList, Selection,
    ::testing::Values(
        Case{"true", {"猫", "犬", "食べる", "山"}},
        Case{"", {}},
        Case{"// only a comment", {}},
        Case{"group == ", {}},                   // does not compile
        Case{"group === \"Слова\"", {}},         // does not compile
        Case{"1", {}},                           // a number is not true
        Case{"\"true\"", {}},                    // nor is a string
        Case{"let ok = true;", {}},              // a let statement gives ()
        Case{"group == \"Слова\"", {"猫", "食べる"}},
        Case{"group == \"Кандзи\"", {"犬"}},
        Case{"group == \"\"", {"山"}},           // a deleted group reads as an empty name
        Case{"more.reading == \"ねこ\"", {"猫"}},  // words without a reading are not errors
        Case{"more.reading != \"ねこ\"", {"犬", "食べる", "山"}},
        Case{"more.reading.len() == 2", {"猫", "犬"}},  // () has no len: those words drop out
        Case{"\"n5\" in tags", {"猫", "山"}},
        Case{"tags.split(\",\").contains(\"n4\")", {"犬"}},
        Case{"more.context.trim(); more.context == \"猫が好き\"", {"猫"}},
        // Variables live for one word: a counter that leaked would select only the first.
        Case{"let n = 0; n += 1; n == 1", {"猫", "犬", "食べる", "山"}},
        // The script may change its copy of a variable; the next word starts afresh.
        Case{"key += \"!\"; key.len() == 2", {"猫", "犬", "山"}},
        // A word that fails deep inside calls or inside a callback leaves the next ones unharmed.
        Case{"fn f(n, k) { if n == 0 { if k == \"犬\" { 1 / 0 } else { true } }"
             " else { f(n - 1, k) } } f(30, key)",
             {"猫", "食べる", "山"}},
        Case{"tags.split(\",\").map(|t| 6 / (t.len() - 2)).len() > 0", {"食べる"}},
        Case{"loop {}", {}},
        Case{"fn f(x) { f(x + 1) } f(0)", {}}),
    [](const ::testing::TestParamInfo<Case>& info) { return "filter" + std::to_string(info.index); });

TEST(GetWordList, CopiesWholeWordsAndLeavesTheDictionaryUnchanged) {
    const std::vector<WordData> dictionary = words();
    CardSetSettings set;
    set.filter = "more.context.trim(); key += \"x\"; more.reading = \"?\"; tags.contains(\"animal\")";
    std::vector<WordData> selected = set.get_word_list(dictionary, groups());
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0], dictionary[0]);  // every field, untouched by the script
    EXPECT_EQ(dictionary, words());
}

TEST(GetWordList, EmptyDictionary) {
    CardSetSettings set;
    set.filter = "true";
    EXPECT_TRUE(set.get_word_list({}, {}).empty());
}

}  // namespace
