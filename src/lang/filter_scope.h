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

  private:
    std::vector<rhai::BorrowedEntry> more_;  // kept between words: filled without allocating
    rhai::BorrowedMap map_;
};

}  // namespace lang
