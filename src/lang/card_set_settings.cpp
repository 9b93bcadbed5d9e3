#include "lang/card_set_settings.h"

#include <unordered_map>

#include "rhai/engine.h"

namespace lang {

namespace {
// About a quarter of a second of the cheapest operations.
constexpr std::uint64_t kOperationBudget = 50'000'000;
}  // namespace

std::vector<WordData> CardSetSettings::get_word_list(const std::vector<WordData>& words,
                                                     const std::vector<WordGroup>& groups) const {
    static const std::vector<std::string> kScopeNames = {"key", "value", "tags", "more", "group"};
    rhai::Engine engine;
    std::optional<rhai::Script> script = engine.compile(filter, kScopeNames);
    if (!script) return {};

    std::unordered_map<std::uint32_t, std::string_view> group_names;
    for (const auto& g : groups) group_names.emplace(g.id, g.name);

    // The whole call shares one operation budget, so that a filter that never ends costs a
    // bounded time over any dictionary. A word may use up to the engine's own limit, or less when
    // the budget runs low; a word that runs out is left out like one that fails.
    std::uint64_t budget = kOperationBudget;

    // Pick first, copy after: the result is allocated once at its final size.
    std::vector<std::size_t> picked;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const WordData& word = words[i];
        const std::size_t left = words.size() - i;
        std::uint64_t allowed = budget / ((left + 15) / 16);
        if (allowed == 0) continue;
        // A word whose group was deleted meanwhile gets an empty group name.
        auto g = group_names.find(word.group_id);
        std::string_view group = g == group_names.end() ? std::string_view() : g->second;
        // The scope borrows the word's texts; the script copies them only when it changes them.
        rhai::Value scope[5] = {rhai::Value::view(word.key), rhai::Value::view(word.value),
                                rhai::Value::view(word.tags), rhai::Value::borrowed_map(&word.more),
                                rhai::Value::view(group)};
        std::uint64_t remaining = allowed;
        if (engine.eval_is_true(*script, scope, &remaining)) picked.push_back(i);
        budget -= allowed - remaining;
    }
    std::vector<WordData> selected;
    selected.reserve(picked.size());
    for (std::size_t i : picked) selected.push_back(words[i]);
    return selected;
}

}  // namespace lang
