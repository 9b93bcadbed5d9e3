#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "ui/audio.h"

namespace data_provider {

// The speech engine runs on this machine and answers plain HTTP on the loopback interface.
inline constexpr const char* kSpeechEngineAddress = "http://127.0.0.1:50021";

// Lowercase hexadecimal SHA-256 of the bytes.
std::string sha256_hex(std::string_view bytes);

// Decodes a sound file (the engine sends WAV) to 16-bit PCM; nothing when it is not one.
std::optional<ui::Pcm> decode_sound(const std::string& bytes);
std::optional<ui::Pcm> decode_sound_file(const std::filesystem::path& path);

// Speech of a text: from the cache folder when it is there, otherwise from the engine, and only
// a body that decodes as sound is kept. Failures are printed on standard error and reported as
// nothing; none throws.
class Voice {
  public:
    // Without a cache folder, the folder "voice" of the data folder is used.
    explicit Voice(std::string engine_address = kSpeechEngineAddress,
                   std::optional<std::filesystem::path> cache_folder = std::nullopt);

    std::filesystem::path cache_folder() const;
    std::filesystem::path cache_file(std::string_view text) const;

    // The path of the cached sound of `text`, fetched first when missing.
    std::optional<std::filesystem::path> get_voice(const std::string& text) const;

    // get_voice, then plays the sound on `output` until it has ended. A null output (no sound
    // device) ends at once. Returns whether the sound was played to its end.
    bool play_sound(const std::string& text, ui::AudioOutput* output) const;

  private:
    std::string engine_;
    std::optional<std::filesystem::path> cache_folder_;
};

}  // namespace data_provider
