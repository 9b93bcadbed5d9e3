// Time from process start to the first painted frame of the main menu, offscreen: the real
// program is started for every iteration and reports its first paint on standard output.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "bench_db.h"

// The parent's environment, copied into each child's except for the two variables set for it.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// A data folder holding a dictionary of `words` words and 100 card sets.
fs::path data_home(std::size_t words) {
    // A random suffix keeps separate runs apart; the file goes under zenkari/ because the child is
    // pointed at this folder through XDG_DATA_HOME.
    fs::path home = fs::temp_directory_path() /
                    ("zenkari-first-frame-" + std::to_string(words) + "-" +
                     std::to_string(std::random_device{}()));
    fs::create_directories(home / "zenkari");
    synthetic::write_bench_db(home / "zenkari" / "data.db", words, 100);
    return home;
}

double start_once(const fs::path& home) {
    int out[2];
    if (pipe(out) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end, and its copy of the read end is
    // closed.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);

    std::string xdg = "XDG_DATA_HOME=" + home.string();
    std::vector<std::string> env_strings = {xdg, "QT_QPA_PLATFORM=offscreen"};
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        if (v.rfind("XDG_DATA_HOME=", 0) != 0 && v.rfind("QT_QPA_PLATFORM=", 0) != 0)
            env_strings.push_back(v);
    }
    std::vector<char*> envp;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(FIRST_FRAME_PROBE), nullptr};

    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    int rc = posix_spawn(&pid, FIRST_FRAME_PROBE, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its write end at once, so read sees end of file if the child exits without
    // printing.
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        return -1;
    }
    char buf[16] = {};
    // Timing stops at the first bytes read; the child's shutdown and waitpid are not counted.
    ssize_t n = read(out[0], buf, sizeof buf - 1);
    auto t1 = std::chrono::steady_clock::now();
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A failed spawn, no output, or output not starting with "frame" gives -1.
    if (n <= 0 || std::string(buf).rfind("frame", 0) != 0) return -1;
    return std::chrono::duration<double>(t1 - t0).count();
}

void first_frame(benchmark::State& state) {
    fs::path home = data_home(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        double seconds = start_once(home);
        if (seconds < 0) {
            state.SkipWithError("the program did not draw a frame");
            break;
        }
        // Manual time records only the spawn-to-first-read span of each launch.
        state.SetIterationTime(seconds);
    }
    fs::remove_all(home);
}

}  // namespace

// Ten launches each, on an empty dictionary and on 100,000 words.
BENCHMARK(first_frame)->Arg(0)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Iterations(10);

BENCHMARK_MAIN();
