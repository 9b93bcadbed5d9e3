#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "ui/audio.h"

namespace cards_test {

// A sine tone of the given length, 16-bit mono at 22050 Hz.
ui::Pcm tone(int milliseconds);

// Plays on a pool worker, as the program's jobs do, and waits for the result.
struct PlayResult {
    bool played = false;
    double seconds = 0;
};
PlayResult play_on_worker(ui::AudioOutput& output, const ui::Pcm& sound);

// A PulseAudio server with only a null sink, in its own runtime folder, for this process.
class NullSinkServer {
  public:
    explicit NullSinkServer(const std::filesystem::path& folder);
    ~NullSinkServer();
    NullSinkServer(const NullSinkServer&) = delete;
    NullSinkServer& operator=(const NullSinkServer&) = delete;
    bool ready() const { return ready_; }

  private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

// Points this process's sound client at a folder where no server runs, and forbids it to start
// one by itself.
void without_sound_server(const std::filesystem::path& folder);

}  // namespace cards_test
