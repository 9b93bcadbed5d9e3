#pragma once

#include <cstdint>
#include <vector>

namespace ui {

// Decoded sound ready for the device.
struct Pcm {
    int sample_rate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;  // interleaved
};

// The platform's sound output. play blocks the calling worker until the sound has ended (or
// failed), never longer than the sound's length plus a margin.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    virtual bool play(const Pcm& sound) = 0;
};

}  // namespace ui
