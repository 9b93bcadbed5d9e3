// Synchronisation figures on a database image of about 50 MB made of the shared synthetic
// dictionary:
// - compress_image at level 3 against `zstd -3` on the same file (target: within 10 % of the
//   command's throughput);
// - the peak extra memory of a whole upload, file image to the last byte sent, measured in this
//   process with the service in a child process (target: under three times the file size).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "bench_db.h"
#include "data_provider/sqlite.h"
#include "main/app_state.h"
#include "sync/compression.h"
#include "sync/protocol.h"

#ifdef ZENKARI_BENCH_UPLOAD
#include "fake_service.h"
#endif

namespace {

namespace fs = std::filesystem;

// The synthetic dictionary's words, copied over until the file reaches about 50 MB (writing all
// of them one by one would take minutes).
constexpr std::size_t kWords = 100'000;
constexpr std::uintmax_t kTargetBytes = 50'000'000;

class BenchDb {
  public:
    BenchDb() {
        std::string pattern = (fs::temp_directory_path() / "zenkari-sync-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
        file_ = dir_ / "data.db";
        synthetic::write_bench_db(file_, kWords, 20);
        {
            auto db = data_provider::open_existing(file_);
            while (fs::file_size(file_) < kTargetBytes) {
                db.execute(
                    "INSERT INTO words (key, value, tags, more, group_id) "
                    "SELECT key || '′', value, tags, more, group_id FROM words "
                    "ORDER BY id LIMIT 100000");
            }
        }
        std::ifstream in(file_, std::ios::binary);
        image_.assign(std::istreambuf_iterator<char>(in), {});
    }
    ~BenchDb() {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    const fs::path& file() const { return file_; }
    const std::string& image() const { return image_; }

  private:
    fs::path dir_;
    fs::path file_;
    std::string image_;
};

const BenchDb& bench_db() {
    static BenchDb db;
    return db;
}

void BM_CompressImage(benchmark::State& state) {
    const std::string& image = bench_db().image();
    std::size_t compressed = 0;
    for (auto _ : state) {
        std::string frame = sync_page::compress_image(image);
        compressed = frame.size();
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.size()));
    state.counters["file_MB"] = static_cast<double>(image.size()) / 1e6;
    state.counters["ratio"] = static_cast<double>(compressed) / static_cast<double>(image.size());
}
BENCHMARK(BM_CompressImage)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// The reference: the zstd command at the same level on the same file, output discarded.
void BM_ZstdCommand(benchmark::State& state) {
    const BenchDb& db = bench_db();
    const std::string command = "zstd -3 -q -c -- '" + db.file().string() + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("the zstd command failed or is not installed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * db.image().size()));
}
BENCHMARK(BM_ZstdCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

#ifdef ZENKARI_BENCH_UPLOAD

long status_kb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    }
    return -1;
}

// Peak resident memory of this process during one upload, above what it held before it.
void BM_UploadPeakExtraMemory(benchmark::State& state) {
    const BenchDb& db = bench_db();
    const auto& cert = sync_testing::TestCertificate::get();  // the same in parent and child

    int to_parent[2], to_child[2];
    if (pipe(to_parent) != 0 || pipe(to_child) != 0) {
        state.SkipWithError("pipe failed");
        return;
    }
    pid_t child = fork();
    if (child == 0) {
        close(to_parent[0]);
        close(to_child[1]);  // else the child never sees the parent's end of the pipe
        // The service keeps what it receives; in its own process that memory is not counted.
        sync_testing::FakeSyncService service;
        std::string url = service.base_url();
        if (write(to_parent[1], url.data(), url.size()) < 0) _exit(1);
        close(to_parent[1]);
        char byte;
        while (read(to_child[0], &byte, 1) > 0) {
        }
        _exit(0);
    }
    close(to_parent[1]);
    close(to_child[0]);
    char buffer[256];
    ssize_t n = read(to_parent[0], buffer, sizeof buffer);
    std::string url(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);

    app::AppState app_state;
    app_state.connection = data_provider::open_existing(db.file());
    app::AppHandle app(std::move(app_state));
    sync_page::SyncService client(url, cert.cert_pem);

    double extra_mb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Resets the peak to the current resident size.
        std::ofstream("/proc/self/clear_refs") << "5";
        long before = status_kb("VmRSS:");
        state.ResumeTiming();
        client.send_data("AbCdEfGhIjKlMnOpQrStUv12", app);
        state.PauseTiming();
        extra_mb = static_cast<double>(status_kb("VmHWM:") - before) / 1024.0;
        state.ResumeTiming();
    }
    close(to_child[1]);
    waitpid(child, nullptr, 0);
    close(to_parent[0]);

    double file_mb = static_cast<double>(db.image().size()) / (1024.0 * 1024.0);
    state.counters["file_MiB"] = file_mb;
    state.counters["peak_extra_MiB"] = extra_mb;
    state.counters["peak_extra_per_file"] = extra_mb / file_mb;
}
BENCHMARK(BM_UploadPeakExtraMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

#endif

}  // namespace

BENCHMARK_MAIN();
