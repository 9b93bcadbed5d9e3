/*
 * Tests the voice fetcher against a local fake engine. The first request for a text makes an
 * audio-query call and then a synthesis call, and writes the returned WAV into a cache folder
 * under a name made from the text's hash. Later requests play that file. Each fixture gets its own
 * temporary folder, a fresh fake engine and a Voice pointed at both, so request counts start at
 * zero. Failure cases swap the engine's answer functions, or give Voice a closed address or an
 * unusable cache path, and then check that nothing is kept or played.
 */
#include "data_provider/voice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fake_engine.h"
#include "support/app_harness.h"

using cards_test::FakeEngine;
using data_provider::Voice;
namespace fs = std::filesystem;

namespace {

// Reads raw bytes so the result compares byte for byte with the WAV the engine served; a missing
// file reads as an empty string.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The error_code overload keeps a missing folder from throwing: the loop ends at once and the
// result is empty, which the failure tests rely on when no cache folder was ever made.
std::vector<fs::path> files_in(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) out.push_back(entry.path());
    return out;
}

// Plays nothing; remembers what it was given.
class RecordingOutput : public ui::AudioOutput {
  public:
    // Always reports success, so a false from play_sound in these tests comes from Voice, not from
    // the output.
    bool play(const ui::Pcm& sound) override {
        played.push_back(sound);
        return true;
    }
    std::vector<ui::Pcm> played;
};

class VoiceTest : public ::testing::Test {
  protected:
    testing_support::TempDir dir;
    FakeEngine engine;
    fs::path cache = dir.path() / "voice";
    // Members initialise in declaration order, so dir, engine and cache are all built before this
    // initialiser reads them; moving voice above them would hand it unconstructed values.
    Voice voice{engine.address(), cache};
};

}  // namespace

// Pins the cache-name hash to lowercase hex, checked against fixed digests for an empty and a
// short ASCII input.
TEST(Sha256, LowercaseHexOfTheUtf8Bytes) {
    EXPECT_EQ(data_provider::sha256_hex(""),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(data_provider::sha256_hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST_F(VoiceTest, FirstPronunciationFetchesOnceThenTheCacheServes) {
    ASSERT_FALSE(fs::exists(cache));
    auto path = voice.get_voice("猫");
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, cache / (data_provider::sha256_hex("猫") + ".wav"));
    EXPECT_EQ(read_file(*path), cards_test::make_wav(800));

    // A fresh text costs exactly two calls: the query with the text and speaker in its target and
    // an empty body, then the synthesis carrying JSON.
    auto requests = engine.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/audio_query");
    EXPECT_EQ(requests[0].text, "猫");
    EXPECT_EQ(requests[0].speaker, "11");
    EXPECT_EQ(requests[0].body, "");
    EXPECT_EQ(requests[1].path, "/synthesis");
    EXPECT_EQ(requests[1].speaker, "11");
    EXPECT_EQ(requests[1].content_type, "application/json");
    // The audio query goes on exactly as it came.
    EXPECT_EQ(requests[1].body, "{\"accent_phrases\":[],\"kana\":\"猫\"}");

    RecordingOutput output;
    EXPECT_TRUE(voice.play_sound("猫", &output));
    // Still two requests: play_sound found the file written by get_voice and asked the engine for
    // nothing.
    EXPECT_EQ(engine.requests().size(), 2u);
    ASSERT_EQ(output.played.size(), 1u);
    // make_wav(800) decodes to 800 mono samples at 8000 Hz, so the output receives decoded PCM,
    // not the file's bytes.
    EXPECT_EQ(output.played[0].sample_rate, 8000);
    EXPECT_EQ(output.played[0].channels, 1);
    EXPECT_EQ(output.played[0].samples.size(), 800u);

    // A deleted cache file is fetched again.
    fs::remove(*path);
    EXPECT_TRUE(voice.play_sound("猫", &output));
    // The count going from 2 to 4 shows play_sound checks the file each time and, when it is gone,
    // runs a new query and synthesis.
    EXPECT_EQ(engine.requests().size(), 4u);
}

TEST_F(VoiceTest, TextReachesTheEngineAsOneEncodedValue) {
    const std::string texts[] = {"rock & roll", "a#b?c=d", "100%", "日本 語+"};
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(voice.get_voice(text));
        // Each get_voice adds a query then a synthesis, so the query for the current text is
        // second from the end.
        auto query = engine.requests()[engine.requests().size() - 2];
        EXPECT_EQ(query.text, text);
        EXPECT_EQ(query.speaker, "11");
        EXPECT_EQ(query.target.find(' '), std::string::npos) << query.target;
    }
    // The first text must appear percent-encoded, space as %20 and ampersand as %26, directly
    // followed by the speaker parameter, so the ampersand cannot split the value.
    EXPECT_NE(engine.requests()[0].target.find("rock%20%26%20roll&speaker=11"), std::string::npos)
        << engine.requests()[0].target;
}

// Names come from the hash of the exact bytes, so texts differing only in case get separate files.
TEST_F(VoiceTest, LetterCaseGivesTwoFiles) {
    auto lower = voice.get_voice("kana");
    auto upper = voice.get_voice("Kana");
    ASSERT_TRUE(lower && upper);
    EXPECT_NE(*lower, *upper);
    EXPECT_EQ(files_in(cache).size(), 2u);
}

// The case name doubles as the text, so every case asks for a new, uncached text and cannot be
// served by an earlier file.
TEST_F(VoiceTest, FailuresKeepNothingAndPlayNothing) {
    struct Case {
        const char* name;
        std::function<FakeEngine::Answer(const FakeEngine::Request&)> audio_query, synthesis;
    };
    // Copies of the working handlers let a case break one step while the other answers normally.
    auto ok_query = engine.audio_query;
    auto ok_sound = engine.synthesis;
    const Case cases[] = {
        {"query refused",
         [](auto&) {
             return FakeEngine::Answer{500, "{}", ""};
         },
         ok_sound},
        {"synthesis refused", ok_query,
         [](auto&) {
             // A 500 status must fail even with a valid WAV body, so the status is checked and not
             // only the content.
             return FakeEngine::Answer{500, cards_test::make_wav(10), "audio/wav"};
         }},
        {"an HTML page instead of sound", ok_query,
         [](auto&) {
             return FakeEngine::Answer{200, "<html><body>Bad gateway</body></html>", "text/html"};
         }},
        {"an empty body", ok_query,
         [](auto&) {
             return FakeEngine::Answer{200, "", ""};
         }},
        {"a WAV header cut short", ok_query,
         [](auto&) {
             // Only the first 30 bytes of a WAV, stopping inside the header, arrive with a 200
             // status.
             return FakeEngine::Answer{200, cards_test::make_wav(800).substr(0, 30), ""};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine.audio_query = c.audio_query;
        engine.synthesis = c.synthesis;
        RecordingOutput output;
        EXPECT_FALSE(voice.get_voice(c.name));
        EXPECT_FALSE(voice.play_sound(c.name, &output));
        EXPECT_TRUE(output.played.empty());
        // No file may remain, including a partly written one.
        EXPECT_TRUE(files_in(cache).empty());
    }
}

// Voice is built per case; each failure must end in false with no exception, and no voice folder
// may appear in the temporary folder.
TEST(VoiceFailure, EngineDownOrCacheUnwritableEndsQuietly) {
    testing_support::TempDir dir;
    FakeEngine engine;
    // A plain file standing where a cache folder is expected.
    std::ofstream(dir.path() / "a-file") << "x";
    struct Case {
        const char* name;
        std::string address;
        fs::path cache;
    };
    const Case cases[] = {
        {"engine down", cards_test::closed_address(), dir.path() / "voice"},
        {"cache folder is a file", engine.address(), dir.path() / "a-file"},
        {"cache folder's parent missing", engine.address(), dir.path() / "none" / "voice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Voice voice(c.address, c.cache);
        RecordingOutput output;
        EXPECT_FALSE(voice.get_voice("猫"));
        EXPECT_FALSE(voice.play_sound("猫", &output));
        EXPECT_TRUE(output.played.empty());
        EXPECT_TRUE(files_in(dir.path() / "voice").empty());
    }
}

// With no output play_sound returns false, yet the file already exists afterwards, so fetching and
// caching happen before the output is checked.
TEST_F(VoiceTest, NoOutputDeviceEndsAtOnceButStillCaches) {
    EXPECT_FALSE(voice.play_sound("猫", nullptr));
    EXPECT_TRUE(fs::exists(voice.cache_file("猫")));
}
