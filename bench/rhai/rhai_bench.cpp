// Filters over 100,000 synthetic words: get_word_list as the application calls it (one compile,
// a fresh scope of five variables per word, copies of the selected words), and the same loop
// without the copies, to tell the interpreter's share from the copying.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "lang/card_set_settings.h"
#include "lang/filter_scope.h"
#include "rhai/engine.h"
#include "synthetic.h"

namespace {

constexpr std::size_t kWords = 100'000;

// The filters of the shared benchmark set (f1 … f6b).
const char* const kFilters[][2] = {
    {"f1_true", "true"},
    {"f2_group", "group == \"Слова\""},
    {"f3_tags_contains", "tags.contains(\"jlpt\")"},
    {"f4_more_reading", "more.reading == \"ねこ\""},
    {"f5_len_startswith", "key.len() > 2 && value.starts_with(\"к\")"},
    {"f6_split_loop",
     "let n = 0; for t in tags.split(\",\") { if t.trim() == \"n5\" { n += 1; } } n > 0"},
    {"f6b_split_loop_trim_fixed",
     "let n = 0; for t in tags.split(\",\") { t.trim(); if t == \"n5\" { n += 1; } } n > 0"},
};

// Filters that fail on (nearly) every word: a missing property is (), and ().len() is an error.
// They must cost about as much as filters that succeed.
const char* const kFailingFilters[][2] = {
    {"failing_method", "more.reading.len() > 2"},
    {"division_by_zero", "let x = 1 / 0; true"},
    {"failing_deep_call", "fn f(n) { if n == 0 { 1 / 0 } else { f(n - 1) } } f(20) == 1"},
};

struct Dictionary {
    std::vector<lang::WordData> words;
    std::vector<lang::WordGroup> groups;
};

const Dictionary& dictionary() {
    static const Dictionary d = [] {
        Dictionary out;
        const auto& names = synthetic::group_names();
        for (std::size_t i = 0; i < names.size(); ++i)
            out.groups.push_back({static_cast<std::uint32_t>(i + 1), names[i]});
        std::uint32_t id = 0;
        for (auto& w : synthetic::generate_words(kWords)) {
            lang::WordData wd;
            wd.id = ++id;
            wd.key = w.key;
            wd.value = w.value;
            wd.tags = w.tags;
            for (const auto& [name, text] : w.more) wd.more.set(name, text);
            for (const auto& g : out.groups)
                if (g.name == w.group) wd.group_id = g.id;
            out.words.push_back(std::move(wd));
        }
        return out;
    }();
    return d;
}

void per_word(benchmark::State& state, std::size_t matches) {
    // Seconds per word (shown with an SI prefix: 120n is 120 ns).
    state.counters["per_word"] = benchmark::Counter(
        static_cast<double>(kWords),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["matches"] = static_cast<double>(matches);
}

void BM_GetWordList(benchmark::State& state, const char* filter) {
    const Dictionary& d = dictionary();
    lang::CardSetSettings set;
    set.filter = filter;
    std::size_t matches = 0;
    for (auto _ : state) {
        std::vector<lang::WordData> selected = set.get_word_list(d.words, d.groups);
        matches = selected.size();
        benchmark::DoNotOptimize(selected.data());
        state.PauseTiming();  // freeing the list is the caller's business, later
        selected = {};
        state.ResumeTiming();
    }
    per_word(state, matches);
}

// The evaluation alone: what get_word_list does before it copies the selected words.
void BM_Evaluate(benchmark::State& state, const char* filter) {
    const Dictionary& d = dictionary();
    rhai::Engine engine;
    auto script = engine.compile(filter, lang::FilterScope::names());
    if (!script) {
        state.SkipWithError("filter does not compile");
        return;
    }
    std::size_t matches = 0;
    lang::FilterScope variables;
    rhai::Value scope[lang::FilterScope::kSize];
    for (auto _ : state) {
        matches = 0;
        for (std::size_t i = 0; i < d.words.size(); ++i) {
            const auto& w = d.words[i];
            // As get_word_list does.
            if (i + 2 < d.words.size()) lang::FilterScope::fetch_ahead(d.words[i + 2]);
            std::string_view group = d.groups[w.group_id - 1].name;
            variables.fill(w, group, scope);
            matches += engine.eval_is_true(*script, scope);
        }
        benchmark::DoNotOptimize(matches);
    }
    per_word(state, matches);
}

void BM_EndlessFilter(benchmark::State& state, const char* filter) { BM_GetWordList(state, filter); }

const bool kRegistered = [] {
    for (const auto& f : kFilters) {
        benchmark::RegisterBenchmark((std::string("get_word_list/") + f[0]).c_str(), BM_GetWordList, f[1])
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("evaluate/") + f[0]).c_str(), BM_Evaluate, f[1])
            ->Unit(benchmark::kMillisecond);
    }
    for (const auto& f : kFailingFilters) {
        benchmark::RegisterBenchmark((std::string("get_word_list/") + f[0]).c_str(), BM_GetWordList,
                                     f[1])
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("evaluate/") + f[0]).c_str(), BM_Evaluate, f[1])
            ->Unit(benchmark::kMillisecond);
    }
    // Filters that never end must still return quickly over the whole dictionary.
    benchmark::RegisterBenchmark("get_word_list/endless_loop", BM_EndlessFilter, "loop {}")
        ->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark("get_word_list/doubling_string", BM_EndlessFilter,
                                 "let s = \"a\"; loop { s += s; }")
        ->Unit(benchmark::kMillisecond)->Iterations(1);
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
