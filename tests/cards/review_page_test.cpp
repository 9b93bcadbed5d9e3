/*
 * Tests the review page end to end: keys and buttons, the text on each card face, the progress and
 * points wording, an empty deck, and pronunciation through a local speech engine. ReviewPage adds
 * start(), which opens the card-set page, makes a set through the interface and starts its review.
 * It also adds press() and a score lookup by word. ReviewSpeech adds a FakeEngine, a cache folder,
 * and helpers that aim the review's voice at an address and count jobs and synthesis requests.
 */
#include <gtest/gtest.h>

#include "fake_engine.h"
#include "page_fixture.h"
#include "repetition/state.h"
#include "repetitions/state.h"

using namespace cards_test;
using repetition::RepetitionState;
using testing_support::find_kind;
using testing_support::has_button;
using testing_support::has_text;

namespace {

using Days = std::chrono::duration<std::int64_t, std::ratio<86400>>;

// By default a plain press that is not a repeat. Keys without their own case report the text "q".
ui::KeyEvent key(ui::PhysicalKey physical, ui::KeyEvent::Type type = ui::KeyEvent::Type::Pressed,
                 bool repeat = false) {
    ui::KeyEvent e;
    e.type = type;
    e.physical = physical;
    e.repeat = repeat;
    // What a French layout with Shift would report for the same keys: only the position counts.
    e.modifiers.shift = true;
    switch (physical) {
        case ui::PhysicalKey::Digit1:
            e.text = "&";
            break;
        case ui::PhysicalKey::Digit2:
            e.text = "é";
            break;
        case ui::PhysicalKey::Digit3:
            e.text = "\"";
            break;
        case ui::PhysicalKey::Digit4:
            e.text = "'";
            break;
        case ui::PhysicalKey::Space:
            e.text = " ";
            break;
        default:
            e.text = "q";
            break;
    }
    return e;
}

}  // namespace

class ReviewPage : public PageTest {
  public:
    // Opens the review of a saved set over the words added so far.
    RepetitionState& start(const std::string& forward = "key",
                           const std::string& backward = "value",
                           const std::string& filter = "true") {
        open_card_sets();
        make_set(filter, forward, backward);
        // make_set leaves the new set selected, so the start button opens its review.
        h.click("▷");
        return h.top<RepetitionState>();
    }
    RepetitionState& review() { return h.top<RepetitionState>(); }
    void press(ui::PhysicalKey k, bool repeat = false) {
        h.send(app::RootMessage{key(k, ui::KeyEvent::Type::Pressed, repeat)});
    }
    // Reads the score back from the database, not from the deck, so it checks what was stored. A
    // missing row is a failure and gives 0.
    std::int32_t stored_score(std::uint32_t word_id) {
        for (const auto& s : stats_of(review().settings.id))
            if (s.word_id == word_id) return s.score;
        ADD_FAILURE() << "no statistic for word " << word_id;
        return 0;
    }
};

TEST_F(ReviewPage, GradeKeysWorkOnlyOnATurnedCard) {
    // All five words share one translation, so finding it in the view shows that the back side is
    // up.
    for (auto k : {"一", "二", "三", "四", "五"}) add_word(k, "перевод");
    auto& r = start();
    auto first = r.card->id;

    // On a card not yet turned, digits and an unidentified key must change nothing. The card stays
    // the same and hidden, the fresh score of 1 stays, and no grade buttons appear.
    for (auto k : {ui::PhysicalKey::Digit1, ui::PhysicalKey::Digit2, ui::PhysicalKey::Digit3,
                   ui::PhysicalKey::Digit4, ui::PhysicalKey::Unidentified})
        press(k);
    EXPECT_EQ(review().card->id, first);
    EXPECT_FALSE(review().revealed);
    EXPECT_EQ(stored_score(first), 1);
    EXPECT_FALSE(has_button(h.view(), "Легко"));

    // A release of Space does not turn the card; a press does.
    h.send(app::RootMessage{key(ui::PhysicalKey::Space, ui::KeyEvent::Type::Released)});
    EXPECT_FALSE(review().revealed);
    press(ui::PhysicalKey::Space);
    EXPECT_TRUE(review().revealed);
    EXPECT_TRUE(has_text(h.view(), "перевод"));
    // The points text for score 1 answered just now, as in ReviewText below.
    EXPECT_TRUE(has_text(h.view(), "1 очков"));

    press(ui::PhysicalKey::Digit4);
    // Easy takes 1 to 6, as in the first row of the scheduling table.
    EXPECT_EQ(stored_score(first), 6);
    EXPECT_FALSE(review().revealed);
    EXPECT_NE(review().card->id, first);  // five cards: the last one is kept out
    EXPECT_FALSE(has_text(h.view(), "перевод"));
    // One word of five touched: 1/5 is 20%.
    EXPECT_TRUE(has_text(h.view(), "Затронуто слов 1, 20%"));
}

TEST_F(ReviewPage, KeysAndButtonsGiveTheirGrades) {
    struct Case {
        std::function<void(ReviewPage&)> grade;
        std::int32_t score;  // from 10, answered today
    };
    // Each case grades a card at score 10, last opened now. The expected scores are the score-10,
    // age-0 row of the scheduling table: easy 15, normal 12, hard 8, failed 4.
    const Case cases[] = {
        {[](ReviewPage& t) { t.press(ui::PhysicalKey::Digit1); }, 4},
        {[](ReviewPage& t) { t.press(ui::PhysicalKey::Digit2); }, 8},
        {[](ReviewPage& t) { t.press(ui::PhysicalKey::Digit3); }, 12},
        {[](ReviewPage& t) { t.press(ui::PhysicalKey::Digit4); }, 15},
        // Space on a turned card means it was not known.
        {[](ReviewPage& t) { t.press(ui::PhysicalKey::Space); }, 4},
        {[](ReviewPage& t) { t.h.click("Не получилось"); }, 4},
        {[](ReviewPage& t) { t.h.click("Трудно"); }, 8},
        {[](ReviewPage& t) { t.h.click("Нормально"); }, 12},
        {[](ReviewPage& t) { t.h.click("Легко"); }, 15},
    };
    auto word = add_word("一");
    auto set_id = store_set("true");
    open_card_sets();
    for (const auto& c : cases) {
        {
            auto state = handle().lock();
            // Clearing the rows and storing a fresh 10 starts every case from the same score, not
            // from the previous case's grade.
            state->connection.execute("DELETE FROM card_stats");
        }
        store_stat(set_id, word, 10, h.runtime.now());
        // The set stored before the page opened is at position 0.
        select(0);
        h.click("▷");
        // Turns the card first, since grades only count on a turned card.
        press(ui::PhysicalKey::Space);
        c.grade(*this);
        EXPECT_EQ(stored_score(word), c.score);
        // Returns to the set list so the next case starts a new review.
        h.click("Назад");
    }
}

TEST_F(ReviewPage, HeldKeyGradesOnceThenWaitsForSpace) {
    for (auto k : {"一", "二", "三", "四", "五"}) add_word(k);
    auto& r = start();
    auto first = r.card->id;
    press(ui::PhysicalKey::Space);
    press(ui::PhysicalKey::Digit4);
    auto second = review().card->id;
    // After the first grade the next card is unturned, so repeats from a held key must neither
    // grade it nor turn it.
    for (int i = 0; i < 5; ++i) press(ui::PhysicalKey::Digit4, true);
    EXPECT_EQ(review().card->id, second);
    EXPECT_FALSE(review().revealed);
    // first got one Easy (1 to 6), second kept its starting 1, and only first counts as touched.
    EXPECT_EQ(stored_score(first), 6);
    EXPECT_EQ(stored_score(second), 1);
    EXPECT_EQ(review().touched, std::set<std::uint32_t>{first});
}

TEST_F(ReviewPage, FacesFollowTheirTemplates) {
    // words[0] has reading and context fields; words[1], the plain one, has only key and value.
    add_word("食べる", "есть", {{"reading", "たべる"}, {"context", "ご飯を食べる"}});
    auto plain = add_word("猫", "кошка");
    struct Case {
        const char* forward;
        bool reading_word;
        std::vector<std::pair<std::string, float>> texts;
        bool play;
    };
    // Texts are paired with their font size: the key at 36, every other field at 24, in template
    // order. Tokens are case-sensitive, so capitalised or unknown ones show nothing.
    const Case cases[] = {
        {"key reading", false, {{"猫", 36}}, false},
        {"key reading", true, {{"食べる", 36}, {"たべる", 24}}, false},
        {"value context key", true, {{"есть", 24}, {"ご飯を食べる", 24}, {"食べる", 36}}, false},
        {"", false, {}, false},
        {"  ", true, {}, false},
        {"key  value", true, {{"食べる", 36}, {"есть", 24}}, false},  // the empty token is nothing
        {"Key VALUE translation", true, {}, false},
        {"speech", true, {}, true},
        {"key speech", false, {{"猫", 36}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.forward + "\"");
        RepetitionState r;
        r.settings.forward = c.forward;
        // reading_word picks the word by position, and the assertion below checks that position
        // against the id add_word returned.
        r.card = handle().lock()->words[c.reading_word ? 0 : 1];
        ASSERT_EQ(r.card->id == plain, !c.reading_word);
        // The face is drawn from a bare state without a deck, so only the template and the card
        // affect it.
        auto face = r.draw_card_view(c.forward);
        std::vector<std::pair<std::string, float>> shown;
        for (const auto& t : find_kind(face, ui::Kind::Text))
            shown.emplace_back(t.props.text, t.props.size);
        EXPECT_EQ(shown, c.texts);
        EXPECT_EQ(has_button(face, "Воспроизвести"), c.play);
    }
}

TEST_F(ReviewPage, ProgressCountsWordsNotAnswers) {
    for (auto k : {"一", "二", "三"}) add_word(k);
    auto& r = start();
    std::set<std::uint32_t> seen;
    // Three cards, L = 0: keep grading until two different words have been graded.
    while (seen.size() < 2) {
        // The shown card is inserted before it is graded, so progress counts distinct words; a
        // card that comes back does not raise it.
        seen.insert(r.card->id);
        press(ui::PhysicalKey::Space);
        press(ui::PhysicalKey::Digit3);
        EXPECT_TRUE(has_text(h.view(), repetition::progress_text(seen.size(), 3)));
    }
    // 2 of 3 words is 66.67%, with two decimals.
    EXPECT_TRUE(has_text(h.view(), "Затронуто слов 2, 66.67%"));
}

TEST(ReviewText, ProgressAndPointsAreRoundedAsShown) {
    // Progress shows at most two decimals and no trailing zeros: 1/8 is 12.5%, 1/7 is 14.29%, and
    // 1/30000 rounds to 0%.
    const std::tuple<std::size_t, std::size_t, const char*> progress[] = {
        {0, 3, "Затронуто слов 0, 0%"},     {1, 2, "Затронуто слов 1, 50%"},
        {1, 3, "Затронуто слов 1, 33.33%"}, {2, 3, "Затронуто слов 2, 66.67%"},
        {3, 3, "Затронуто слов 3, 100%"},   {1, 7, "Затронуто слов 1, 14.29%"},
        {1, 8, "Затронуто слов 1, 12.5%"},  {1, 30000, "Затронуто слов 1, 0%"},
    };
    for (auto [touched, cards, text] : progress)
        EXPECT_EQ(repetition::progress_text(touched, cards), text);

    auto now = std::chrono::sys_days{std::chrono::year{2026} / 2 / 1};
    // Points are the score decayed over the days since last_opened, rounded to a whole number. The
    // trailing comments give the unrounded value, so 8.57 shows as 9 and 1.54 as 2.
    const std::tuple<std::int32_t, std::int64_t, const char*> points[] = {
        {10, 3, "9 очков"},                          // 8.57
        {1, 0, "1 очков"},     {25, 30, "5 очков"},  // 5.37
        {5, 14, "2 очков"},                          // 2.44
        {3, 13, "2 очков"},                          // 1.54
        {25, 5000, "0 очков"},
    };
    for (auto [score, days, text] : points)
        EXPECT_EQ(repetition::points_text(lang::CardStat{1, 1, 1, score, now - Days{days}}, now),
                  text)
            << score << " after " << days << " days";
}

TEST_F(ReviewPage, DeckWithoutCardsSaysSoAndIgnoresEverything) {
    add_word("一");
    // The filter "false" admits no word, so the deck is empty though a word exists.
    start("key", "value", "false");
    auto view = h.view();
    EXPECT_TRUE(has_text(view, "В наборе нет слов"));
    EXPECT_FALSE(has_button(view, "Легко"));
    // Keys, a direct Easy answer and a Play message must all be ignored: nothing turns, and the
    // sound stays ready.
    for (auto k : {ui::PhysicalKey::Space, ui::PhysicalKey::Digit4, ui::PhysicalKey::Space})
        press(k);
    h.send(app::RootMessage{repetition::RepetitionMessage{repetition::Answer{lang::Grade::Easy}}});
    h.send(app::RootMessage{repetition::RepetitionMessage{repetition::Play{}}});
    EXPECT_FALSE(review().revealed);
    EXPECT_TRUE(review().sound_ready);
    // Back still leaves an empty review.
    h.click("Назад");
    EXPECT_TRUE(h.top_is<repetitions::RepetitionsState>());
}

class ReviewSpeech : public ReviewPage {
  protected:
    void aim_at(const std::string& address) {
        // Replaces the review's voice with one aimed at this address and caching into the
        // fixture's voice folder. Tests call it after start, so setting up the first card does not
        // reach the engine.
        review().voice = std::make_shared<const data_provider::Voice>(address, cache);
    }
    // The jobs a message starts, without running them.
    std::size_t jobs_started(repetition::RepetitionMessage msg) {
        // update only builds the task, so counting its Perform leaves before running it shows how
        // many background jobs the message asks for.
        auto task = h.screen.update(app::RootMessage{std::move(msg)});
        std::size_t jobs = 0;
        for (const auto& leaf : task.leaves())
            jobs += std::holds_alternative<ui::Task<app::RootMessage>::Perform>(leaf);
        // The task is still run afterwards, so the message takes effect as usual.
        h.runtime.run(std::move(task));
        return jobs;
    }
    std::size_t synthesis_requests() {
        std::size_t n = 0;
        for (const auto& r : engine.requests()) n += r.path == "/synthesis";
        return n;
    }
    FakeEngine engine;
    // h belongs to the base fixture and is built first, so h.dir exists when this member is
    // initialised.
    std::filesystem::path cache = h.dir.path() / "voice";
};

TEST_F(ReviewSpeech, SpeechTemplatePronouncesEveryNewCardButNotTheFirst) {
    for (auto k : {"一", "二", "三", "四", "五"}) add_word(k);
    start("speech", "key value");
    aim_at(engine.address());
    // The first card was shown before aim_at, so nothing reached this engine for it.
    EXPECT_TRUE(engine.requests().empty());
    EXPECT_TRUE(has_button(h.view(), "Воспроизвести"));
    // The front template is only speech, so the key text is absent and only the play button shows.
    EXPECT_FALSE(has_text(h.view(), review().card->key));

    for (int i = 0; i < 3; ++i) {
        press(ui::PhysicalKey::Space);
        press(ui::PhysicalKey::Digit4);
        // Each new card's word has been fetched (or was already in the cache) and played.
        EXPECT_TRUE(std::filesystem::exists(review().voice->cache_file(review().card->key)));
        EXPECT_TRUE(review().sound_ready);
    }
    // Words already in the cache are not fetched again, so at least one request is all that is
    // certain.
    EXPECT_GE(synthesis_requests(), 1u);
}

TEST_F(ReviewSpeech, PlayButtonStartsOnePlaybackAtATime) {
    add_word("一");
    add_word("二");
    start("key speech");
    aim_at(engine.address());
    // No automatic playback for a template with more than "speech".
    press(ui::PhysicalKey::Space);
    press(ui::PhysicalKey::Digit3);
    EXPECT_TRUE(engine.requests().empty());

    // The first Play starts one job and marks the sound not ready. A second Play while that job is
    // pending starts none.
    EXPECT_EQ(jobs_started(repetition::Play{}), 1u);
    EXPECT_FALSE(review().sound_ready);
    EXPECT_EQ(jobs_started(repetition::Play{}), 0u);
    // settle routes the jobs' messages back through h.screen.update; afterwards the playback has
    // finished.
    h.runtime.settle([this](app::RootMessage m) { return h.screen.update(std::move(m)); });
    EXPECT_TRUE(review().sound_ready);
    EXPECT_EQ(synthesis_requests(), 1u);
    // The text sent for synthesis is the card's key.
    EXPECT_EQ(engine.requests()[0].text, review().card->key);

    // The same word again comes from the cache.
    h.click("Воспроизвести");
    // Pressing the play button again for the same word makes no new request.
    EXPECT_EQ(synthesis_requests(), 1u);
    EXPECT_TRUE(review().sound_ready);
}

TEST_F(ReviewSpeech, FailedPronunciationStillFinishes) {
    add_word("一");
    struct Case {
        const char* name;
        int status;
        std::string body;
        bool engine_down;
    };
    const Case cases[] = {
        {"engine answers 500", 500, "oops", false},
        {"engine answers HTML", 200, "<!doctype html><title>x</title>", false},
        {"engine down", 200, "", true},
    };
    start("key speech");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The lambda holds c by reference; c lives in the array for the whole test.
        engine.synthesis = [&c](const FakeEngine::Request&) {
            return FakeEngine::Answer{c.status, c.body, "text/html"};
        };
        // The engine-down case aims at a port where nothing listens.
        aim_at(c.engine_down ? closed_address() : engine.address());
        h.click("Воспроизвести");
        // Whatever the failure, the review ends ready to play again, and no file is left in the
        // cache.
        EXPECT_TRUE(review().sound_ready);
        std::error_code ec;
        // The error_code form keeps is_empty from throwing when the folder was never created; the
        // exists check then decides.
        EXPECT_TRUE(std::filesystem::is_empty(cache, ec) || !std::filesystem::exists(cache));
    }
}
