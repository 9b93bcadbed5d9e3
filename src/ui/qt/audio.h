#pragma once

#include "ui/audio.h"

namespace ui::qt {

// The default output device through QAudioSink. Each play opens its own sink, so sounds that
// overlap are mixed by the sound server. Safe to call from any worker thread while the
// application object exists.
class AudioOutput : public ui::AudioOutput {
  public:
    // Blocks until the sound has played, the device failed, or the sound's length plus a margin
    // has passed. No output device: returns false at once.
    bool play(const Pcm& sound) override;
};

// The one output of the program.
AudioOutput* default_audio_output();

}  // namespace ui::qt
