/*
 * Provides audio test helpers: a synthetic tone, and a play call that runs on the global Qt thread
 * pool and is timed. It also gives two ways to set up this process's PulseAudio client: one with a
 * private server, spawned as a child with only a null sink, and one aimed at a socket where
 * nothing listens.
 */
#include "audio_support.h"

#include <spawn.h>
#include <sys/wait.h>

#include <QThreadPool>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

extern char** environ;

namespace cards_test {

namespace fs = std::filesystem;

ui::Pcm tone(int milliseconds) {
    ui::Pcm pcm;
    pcm.sample_rate = 22050;
    pcm.channels = 1;
    // For 600 ms this is 22050 * 600 / 1000 = 13230 frames. The product stays within int up to
    // about 97 seconds; the 60000 ms tone reaches 1,323,000,000 before the division.
    int frames = pcm.sample_rate * milliseconds / 1000;
    // Each sample is a 440 Hz sine at amplitude 6000, well inside the 16-bit range.
    for (int i = 0; i < frames; ++i)
        pcm.samples.push_back(
            static_cast<std::int16_t>(6000 * std::sin(i * 2 * M_PI * 440 / 22050)));
    return pcm;
}

PlayResult play_on_worker(ui::AudioOutput& output, const ui::Pcm& sound) {
    std::promise<PlayResult> result;
    auto future = result.get_future();
    // The by-reference capture relies on future.get() below blocking until the worker has called
    // set_value, so output, sound and result outlive the job.
    QThreadPool::globalInstance()->start([&] {
        auto start = std::chrono::steady_clock::now();
        bool played = output.play(sound);
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        result.set_value({played, took.count()});
    });
    return future.get();
}

namespace {

// Gives the client private runtime and home folders, a config that forbids autospawn, and no
// PULSE_SERVER, so the client falls back to the runtime folder given here.
void client_environment(const fs::path& folder) {
    fs::create_directories(folder / "run");
    fs::create_directories(folder / "home");
    fs::permissions(folder / "run", fs::perms::owner_all, fs::perm_options::replace);
    std::ofstream(folder / "client.conf") << "autospawn = no\n";
    setenv("XDG_RUNTIME_DIR", (folder / "run").c_str(), 1);
    setenv("HOME", (folder / "home").c_str(), 1);
    setenv("PULSE_CLIENTCONFIG", (folder / "client.conf").c_str(), 1);
    unsetenv("PULSE_SERVER");
}

}  // namespace

NullSinkServer::NullSinkServer(const fs::path& folder) {
    client_environment(folder);
    std::vector<std::string> args = {"pulseaudio",
                                     "-n",
                                     "--daemonize=no",
                                     "--exit-idle-time=-1",
                                     "--log-target=stderr",
                                     "--log-level=error",
                                     "-L",
                                     "module-null-sink",
                                     "-L",
                                     "module-native-protocol-unix auth-anonymous=1"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Passing environ lets the child inherit the variables just set. If the spawn fails, pid_
    // becomes -1 and ready_ stays false.
    if (posix_spawnp(&pid_, "pulseaudio", nullptr, nullptr, argv.data(), environ) != 0) {
        pid_ = -1;
        return;
    }
    auto socket = folder / "run" / "pulse" / "native";
    // Polls for the server's socket every 50 ms, up to 200 times, so about 10 seconds. If the
    // socket never appears, ready_ stays false, but the child keeps running until the destructor.
    for (int i = 0; i < 200 && !ready_; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ready_ = fs::exists(socket);
    }
}

NullSinkServer::~NullSinkServer() {
    // Only a spawned server is stopped, and waitpid reaps it so that no zombie stays behind.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
}

void without_sound_server(const fs::path& folder) {
    client_environment(folder);
    setenv("PULSE_SERVER", ("unix:" + (folder / "run" / "nothing-here").string()).c_str(), 1);
}

}  // namespace cards_test
