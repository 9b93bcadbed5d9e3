#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lang/word.h"
#include "rhai/value.h"

namespace lang {

// The variables a card-set filter sees for one word, in the order the filter is compiled with.
// They borrow the word's texts: the word and this object must outlive the evaluation.
class FilterScope {
  public:
    static constexpr std::size_t kSize = 5;
    static const std::vector<std::string>& names();  // key, value, tags, more, group

    void fill(const WordData& word, std::string_view group, rhai::Value (&scope)[kSize]);

    // Starts fetching the parts of a word that live apart from it (long texts, the fields), so
    // that they are at hand when a later step reads or copies the word.
    static void fetch_ahead(const WordData& word) {
        __builtin_prefetch(word.key.data());
        __builtin_prefetch(word.value.data());
        __builtin_prefetch(word.tags.data());
        __builtin_prefetch(word.more.begin());
    }

  private:
    std::vector<rhai::BorrowedEntry> more_;  // kept between words: filled without allocating
    rhai::BorrowedMap map_;
};

}  // namespace lang
