#include <gtest/gtest.h>

#include "audio_support.h"
#include "data_provider/voice.h"
#include "fake_engine.h"
#include "support/app_harness.h"
#include "ui/qt/audio.h"

using namespace cards_test;

// Run alone in its process: the sound client reads its environment once.
TEST(AudioOutput, PlaysToTheEndThroughANullSink) {
    testing_support::TempDir dir;
    NullSinkServer server(dir.path());
    ASSERT_TRUE(server.ready()) << "pulseaudio did not start";
    ui::qt::AudioOutput output;

    auto result = play_on_worker(output, tone(600));
    EXPECT_TRUE(result.played);
    // It waited for the sound rather than returning as soon as it was queued.
    EXPECT_GE(result.seconds, 0.5);

    // Two at once mix instead of waiting for each other.
    PlayResult first, second;
    std::thread a([&] { first = play_on_worker(output, tone(400)); });
    std::thread b([&] { second = play_on_worker(output, tone(400)); });
    a.join();
    b.join();
    EXPECT_TRUE(first.played);
    EXPECT_TRUE(second.played);

    // The whole way: engine, cache, decoding, playback.
    FakeEngine engine;
    engine.synthesis = [](const FakeEngine::Request&) {
        return FakeEngine::Answer{200, make_wav(4000), "audio/wav"};
    };
    data_provider::Voice voice(engine.address(), dir.path() / "voice");
    EXPECT_TRUE(voice.play_sound("猫", &output));
}
