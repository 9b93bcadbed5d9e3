#include <gtest/gtest.h>

#include "audio_support.h"
#include "data_provider/voice.h"
#include "fake_engine.h"
#include "support/app_harness.h"
#include "ui/qt/audio.h"

using namespace cards_test;

// Run alone in its process: the sound client reads its environment once.
TEST(AudioOutput, WithoutASoundServerEndsAtOnceAndQuietly) {
    testing_support::TempDir dir;
    without_sound_server(dir.path());
    ui::qt::AudioOutput output;
    // A sound of a minute: an output that waited for it would be plain to see.
    auto result = play_on_worker(output, tone(60000));
    EXPECT_FALSE(result.played);
    EXPECT_LT(result.seconds, 30.0);

    FakeEngine engine;
    data_provider::Voice voice(engine.address(), dir.path() / "voice");
    EXPECT_FALSE(voice.play_sound("猫", &output));
    EXPECT_TRUE(std::filesystem::exists(voice.cache_file("猫")));
}
