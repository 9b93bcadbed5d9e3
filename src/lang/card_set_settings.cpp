#include "lang/card_set_settings.h"

#include <algorithm>
#include <unordered_map>

#include "lang/filter_scope.h"
#include "rhai/engine.h"

namespace lang {

namespace {
// About a quarter of a second of the cheapest operations, and some more per word.
constexpr std::uint64_t kOperationBudget = 50'000'000;
constexpr std::uint64_t kOperationsPerWord = 256;
constexpr std::uint64_t kReservePerWord = 64;
}  // namespace

std::vector<WordData> CardSetSettings::get_word_list(const std::vector<WordData>& words,
                                                     const std::vector<WordGroup>& groups) const {
    rhai::Engine engine;
    std::optional<rhai::Script> script = engine.compile(filter, FilterScope::names());
    if (!script) return {};

    // Group names by id: a plain table for the usual small ids.
    std::uint32_t max_id = 0;
    for (const auto& g : groups) max_id = std::max(max_id, g.id);
    const bool small_ids = max_id < 4096;
    std::vector<std::string_view> by_index(small_ids ? max_id + 1 : 0);
    std::unordered_map<std::uint32_t, std::string_view> by_id;
    for (const auto& g : groups) {
        if (small_ids) {
            if (by_index[g.id].empty()) by_index[g.id] = g.name;
        } else {
            by_id.emplace(g.id, g.name);
        }
    }
    auto group_name = [&](std::uint32_t id) -> std::string_view {
        if (small_ids) return id < by_index.size() ? by_index[id] : std::string_view();
        auto it = by_id.find(id);
        return it == by_id.end() ? std::string_view() : it->second;
    };

    // The whole call shares one operation budget, so that a filter that never ends costs a
    // bounded time over any dictionary. A word may use up to the engine's own limit, or less when
    // the budget runs low; a word that runs out is left out like one that fails.
    std::uint64_t budget = kOperationBudget + kOperationsPerWord * words.size();

    // Pick first, copy after: the result is allocated once at its final size.
    std::vector<std::size_t> picked;
    FilterScope variables;
    rhai::Value scope[FilterScope::kSize];
    for (std::size_t i = 0; i < words.size(); ++i) {
        const WordData& word = words[i];
        const std::size_t left = words.size() - i;
        // Once the budget could not give each remaining word a few dozen steps, the filter has
        // shown that it does not end: the other words are left out without running it, as each
        // would only run out of its share in turn.
        if (budget < kReservePerWord * left) break;
        const std::uint64_t allowed = budget / ((left + 255) / 256);
        if (i + 2 < words.size()) FilterScope::fetch_ahead(words[i + 2]);
        // A word whose group was deleted meanwhile gets an empty group name.
        std::string_view group = group_name(word.group_id);
        // The scope borrows the word's texts; the script copies them only when it changes them.
        variables.fill(word, group, scope);
        if (engine.eval_is_true(*script, scope, &budget, allowed)) picked.push_back(i);
    }
    std::vector<WordData> selected;
    selected.reserve(picked.size());
    for (std::size_t k = 0; k < picked.size(); ++k) {
        if (k + 4 < picked.size()) FilterScope::fetch_ahead(words[picked[k + 4]]);
        selected.push_back(words[picked[k]]);
    }
    return selected;
}

}  // namespace lang
