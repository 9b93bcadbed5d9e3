/*
 * Lists the filter's variable names and, for one word, fills the scope slots with borrowed views
 * in that same order.
 */
#include "lang/filter_scope.h"

namespace lang {

const std::vector<std::string>& FilterScope::names() {
    static const std::vector<std::string> kNames = {"key", "value", "tags", "more", "group"};
    return kNames;
}

void FilterScope::fill(const WordData& word, std::string_view group,
                       rhai::Value (&scope)[kSize]) {
    // Cleared rather than rebuilt, so its capacity carries over between words; map_ points into
    // it, so each fill replaces the previous word's map.
    more_.clear();
    for (const auto& [name, text] : word.more) more_.push_back({name.view(), text.view()});
    map_ = {more_.data(), more_.size()};
    scope[0] = rhai::Value::view(word.key);
    scope[1] = rhai::Value::view(word.value);
    scope[2] = rhai::Value::view(word.tags);
    scope[3] = rhai::Value::borrowed_map(&map_);
    scope[4] = rhai::Value::view(group);
}

}  // namespace lang
