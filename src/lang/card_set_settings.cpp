#include "lang/card_set_settings.h"

#include <unordered_map>

#include "rhai/engine.h"

namespace lang {

std::vector<WordData> CardSetSettings::get_word_list(const std::vector<WordData>& words,
                                                     const std::vector<WordGroup>& groups) const {
    static const std::vector<std::string> kScopeNames = {"key", "value", "tags", "more", "group"};
    rhai::Engine engine;
    std::optional<rhai::Script> script = engine.compile(filter, kScopeNames);
    if (!script) return {};

    std::unordered_map<std::uint32_t, std::string_view> group_names;
    for (const auto& g : groups) group_names.emplace(g.id, g.name);

    std::vector<WordData> selected;
    for (const auto& word : words) {
        // A word whose group was deleted meanwhile gets an empty group name.
        auto g = group_names.find(word.group_id);
        std::string_view group = g == group_names.end() ? std::string_view() : g->second;
        // The scope borrows the word's texts; the script copies them only when it changes them.
        rhai::Value scope[5] = {rhai::Value::view(word.key), rhai::Value::view(word.value),
                                rhai::Value::view(word.tags), rhai::Value::borrowed_map(&word.more),
                                rhai::Value::view(group)};
        if (engine.eval_is_true(*script, scope)) selected.push_back(word);
    }
    return selected;
}

}  // namespace lang
