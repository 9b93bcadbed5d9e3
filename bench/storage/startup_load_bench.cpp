// Start-up load: everything the program reads from data.db before it can show the main menu,
// on the shared synthetic dictionary (100,000 words in five groups) and 100 card sets.
// Target: under 250 ms.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_db.h"
#include "data_provider/card_sets.h"
#include "data_provider/settings.h"
#include "data_provider/sqlite.h"
#include "data_provider/words.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kWords = 100'000;
constexpr std::size_t kCardSets = 100;

// Built once per process; the file is removed at exit.
class BenchDb {
  public:
    BenchDb() {
        std::string pattern = (fs::temp_directory_path() / "zenkari-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
        file_ = dir_ / "data.db";
        synthetic::write_bench_db(file_, kWords, kCardSets);
    }
    ~BenchDb() {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    const fs::path& file() const { return file_; }

  private:
    fs::path dir_;
    fs::path file_;
};

const fs::path& bench_db() {
    static BenchDb db;
    return db.file();
}

struct Loaded {
    std::vector<lang::WordData> words;
    std::vector<lang::WordGroup> groups;
    std::vector<lang::CardSetSettings> sets;
    std::optional<std::string> sync_key;
};

Loaded load_everything(data_provider::Connection& db, benchmark::State& state) {
    Loaded loaded{data_provider::load_words(db), data_provider::load_word_groups(db),
                  data_provider::load_card_sets(db), data_provider::get_setting("SYNC_KEY", db)};
    if (loaded.words.size() != kWords || loaded.groups.size() != 5 ||
        loaded.sets.size() != kCardSets || !loaded.sync_key) {
        state.SkipWithError("the benchmark database does not hold what it should");
    }
    return loaded;
}

// Start-up keeps what it loaded; freeing the previous round's lists is not part of its cost.
void drop_untimed(Loaded& loaded, benchmark::State& state) {
    state.PauseTiming();
    loaded = Loaded{};
    state.ResumeTiming();
}

// The four loads on the connection the program keeps.
void BM_StartupLoad(benchmark::State& state) {
    data_provider::Connection db = data_provider::open_database(bench_db());
    Loaded loaded;
    for (auto _ : state) {
        drop_untimed(loaded, state);
        loaded = load_everything(db, state);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kWords));
}
BENCHMARK(BM_StartupLoad)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The same with opening the file, as a start of the program does it (page cache warm).
void BM_StartupOpenAndLoad(benchmark::State& state) {
    const fs::path& file = bench_db();
    Loaded loaded;
    for (auto _ : state) {
        drop_untimed(loaded, state);
        data_provider::Connection db = data_provider::open_database(file);
        loaded = load_everything(db, state);
    }
}
BENCHMARK(BM_StartupOpenAndLoad)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
