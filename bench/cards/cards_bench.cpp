// Card scheduling on large decks.
// Targets: CardSet::next in the weighted order on 100,000 cards under 2 µs per draw; open then
// next on that deck (without the database write) under 50 µs; CardSet::create for a set of
// 10,000 words with stored statistics under 300 ms, filter included.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <random>
#include <stdexcept>

#include "bench_db.h"
#include "data_provider/card_sets.h"
#include "data_provider/sqlite.h"
#include "data_provider/words.h"
#include "lang/card_set.h"
#include "ui/clock.h"

namespace {

namespace fs = std::filesystem;
using Days = std::chrono::duration<std::int64_t, std::ratio<86400>>;

// A deck held in memory only: scores and ages spread as after months of reviews.
lang::CardSet memory_deck(std::size_t cards) {
    lang::CardSet deck;
    deck.order = lang::SemiRandomSRS{};
    std::mt19937 rng(1);
    auto now = ui::now();
    for (std::size_t i = 0; i < cards; ++i) {
        auto id = static_cast<std::uint32_t>(i + 1);
        deck.words.push_back(lang::WordData{id, "語" + std::to_string(i), "слово", "", {}, 1});
        deck.stats.push_back(lang::CardStat{id, id, 1, static_cast<std::int32_t>(1 + rng() % 25),
                                            now - Days{rng() % 120}});
    }
    return deck;
}

void BM_NextWeighted(benchmark::State& state) {
    auto deck = memory_deck(static_cast<std::size_t>(state.range(0)));
    deck.next();  // builds the weights
    for (auto _ : state) benchmark::DoNotOptimize(deck.next());
}
BENCHMARK(BM_NextWeighted)->Arg(100'000)->Unit(benchmark::kMicrosecond);

void BM_OpenThenNext(benchmark::State& state) {
    auto deck = memory_deck(static_cast<std::size_t>(state.range(0)));
    deck.next();
    const lang::Grade grades[] = {lang::Grade::Easy, lang::Grade::Normal, lang::Grade::Hard,
                                  lang::Grade::Failed};
    std::size_t i = 0;
    for (auto _ : state) {
        deck.open(grades[i++ % 4]);
        benchmark::DoNotOptimize(deck.next());
    }
}
BENCHMARK(BM_OpenThenNext)->Arg(100'000)->Unit(benchmark::kMicrosecond);

class BenchDb {
  public:
    explicit BenchDb(std::size_t words) {
        std::string pattern = (fs::temp_directory_path() / "zenkari-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
        file_ = dir_ / "data.db";
        synthetic::write_bench_db(file_, words, 1);
    }
    ~BenchDb() {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    const fs::path& file() const { return file_; }

  private:
    fs::path dir_, file_;
};

void BM_CreateWithStoredStatistics(benchmark::State& state) {
    BenchDb db(static_cast<std::size_t>(state.range(0)));
    app::AppState loaded;
    loaded.connection = data_provider::open_database(db.file());
    loaded.words = data_provider::load_words(loaded.connection);
    loaded.word_groups = data_provider::load_word_groups(loaded.connection);
    loaded.card_sets = data_provider::load_card_sets(loaded.connection);
    lang::CardSetSettings set = loaded.card_sets.front();
    set.filter = "true";
    app::AppHandle app(std::move(loaded));
    // The first review stores a statistic for every word (in one transaction, to set up
    // quickly); the measured ones find them all.
    app.lock()->connection.execute("BEGIN");
    lang::CardSet::create(set, app);
    app.lock()->connection.execute("COMMIT");
    for (auto _ : state) benchmark::DoNotOptimize(lang::CardSet::create(set, app));
}
BENCHMARK(BM_CreateWithStoredStatistics)->Arg(10'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
