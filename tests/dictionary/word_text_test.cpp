// Word texts are shared between copies of a word; a change to one copy must never show in
// another, whatever the length of the text (held in the word or shared).

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "lang/word.h"

namespace {

TEST(WordText, CopiesKeepTheirTextsWhenOneChanges) {
    // Lengths around the point where a text stops fitting inside the word.
    for (std::size_t length : {0u, 1u, 22u, 23u, 24u, 25u, 300u}) {
        SCOPED_TRACE(length);
        const std::string original(length, 'a');
        lang::WordData word;
        word.key = original;
        word.more.set("reading", original);

        lang::WordData copy = word;
        EXPECT_EQ(copy, word);
        EXPECT_EQ(copy.key.size(), length);
        copy.key = "ねこ";
        copy.more.set("reading", "ネコ");
        copy.more.set("context", "в тексте");

        EXPECT_EQ(word.key, original);
        EXPECT_EQ(word.more.get("reading"), original);
        EXPECT_FALSE(word.more.contains("context"));
        EXPECT_EQ(copy.key, "ねこ");
        EXPECT_EQ(copy.more.get("reading"), "ネコ");

        // Moving leaves the source empty, assigning a text to itself keeps it.
        lang::Text moved = std::move(copy.key);
        EXPECT_EQ(moved, "ねこ");
        EXPECT_TRUE(copy.key.empty());
        word.key = *&word.key;
        EXPECT_EQ(word.key, original);
    }
}

TEST(WordText, FieldsStayInNameOrderWithTheLastValueOfARepeatedName) {
    lang::Fields more(std::vector<lang::Fields::Entry>{
        {"reading", "ねこ"}, {"context", "в тексте"}, {"reading", "ネコ"}, {"Z", "1"}});
    std::vector<std::string> seen;
    for (const auto& [name, text] : more) seen.push_back(name.str() + "=" + text.str());
    EXPECT_EQ(seen, (std::vector<std::string>{"Z=1", "context=в тексте", "reading=ネコ"}));

    lang::Fields copy = more;
    EXPECT_TRUE(copy.erase("context"));
    EXPECT_FALSE(copy.erase("context"));
    EXPECT_EQ(copy.size(), 2u);
    EXPECT_EQ(more.size(), 3u);
    EXPECT_NE(copy, more);
    EXPECT_TRUE(copy.erase("Z") && copy.erase("reading"));
    EXPECT_EQ(copy, lang::Fields{});
}

TEST(WordText, CopiesMayBeDroppedOnOtherThreads) {
    // Words travel to background saves while the window keeps its own copies.
    lang::WordData word;
    word.value = std::string(100, 'x');
    word.more.set("description", std::string(100, 'y'));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([word] {
            for (int i = 0; i < 10'000; ++i) {
                lang::WordData copy = word;
                copy.more.set("description", "z");
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(word.value, std::string(100, 'x'));
    EXPECT_EQ(word.more.get("description"), std::string(100, 'y'));
}

}  // namespace
