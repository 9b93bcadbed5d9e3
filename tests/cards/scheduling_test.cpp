/*
 * Tests the scheduling rules in lang. It covers how a grade moves a score after decay, the decay
 * factors and card weights, and the size of the recent list. It also covers the weighted index,
 * which draws by log weight, and how a CardSet built from the database keeps its statistics and
 * orders its cards. Pure functions are checked against tables of worked values. Deck tests use
 * DeckTest's real database and clock, and seed the weighted order's generator wherever hit counts
 * are compared with expected shares.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "deck_fixture.h"

using namespace cards_test;
using lang::CardSet;
using lang::CardStat;
using lang::Grade;

namespace {

CardStat stat_of(std::int32_t score, lang::TimePoint last_opened) {
    // Ids are fixed at 1; only the score and the time vary between cases.
    return CardStat{1, 1, 1, score, last_opened};
}

lang::SemiRandomSRSModule& weighted(CardSet& deck) {
    // std::get throws if the deck is not in weighted order, so callers rely on fully_random being
    // false.
    return std::get<lang::SemiRandomSRS>(deck.order).module;
}

}  // namespace

TEST(Scoring, GradesMoveTheDecayedScoreWithSinglePrecisionRounding) {
    struct Case {
        std::int32_t score;
        std::chrono::seconds age;
        int easy, normal, hard, failed;
    };
    // Each row gives the result of all four grades. For example, score 10 opened three days ago
    // has decayed to about 8.57, giving 14, 11, 6 and 3.
    const Case cases[] = {
        {1, 0s, 6, 3, 1, 1},
        {6, 0s, 11, 8, 5, 2},  // Hard: 4.5 rounds away from zero
        {10, 0s, 15, 12, 8, 4},
        {10, Days{3}, 14, 11, 6, 3},
        {23, 0s, 25, 25, 17, 9},
        {5, Days{14}, 7, 4, 2, 1},
        // Whole days only: 23 hours is no day, 47 hours is one.
        {10, std::chrono::hours{23}, 15, 12, 8, 4},
        {10, std::chrono::hours{47}, 15, 12, 7, 3},
        // A time in the future grows the score; far enough, it is beyond any float.
        {10, -Days{1}, 16, 13, 8, 4},
        {10, -Days{5000}, 25, 25, 25, 25},
        // Long unseen: the decayed score is nothing, and even zero is handled.
        {25, Days{1000}, 5, 2, 1, 1},
        {25, Days{5000}, 5, 2, 1, 1},
        // Scores that grading never produces, as a foreign file might hold them.
        {0, 0s, 5, 2, 1, 1},
        {-7, 0s, 1, 1, 1, 1},
    };
    // now is noon, so 23 hours ago falls on the previous calendar day. The table expects no day
    // counted there, so days come from elapsed time, not dates.
    auto now = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + 12h;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "score " << c.score << ", age " << c.age.count() << " s");
        CardStat s = stat_of(c.score, now - c.age);
        EXPECT_EQ(lang::graded_score(s, Grade::Easy, now), c.easy);
        EXPECT_EQ(lang::graded_score(s, Grade::Normal, now), c.normal);
        EXPECT_EQ(lang::graded_score(s, Grade::Hard, now), c.hard);
        EXPECT_EQ(lang::graded_score(s, Grade::Failed, now), c.failed);
    }
}

TEST(Scoring, DecayAndWeightsMatchTheWorkedValues) {
    auto now = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1};
    // 0.857375 is 0.95 cubed exactly.
    EXPECT_FLOAT_EQ(lang::decay_factor(3), 0.857375f);
    EXPECT_NEAR(lang::decay_factor(14), 0.4877f, 1e-4);
    EXPECT_EQ(lang::decay_factor(0), 1.0f);
    // Past some age the factor stops changing: 100000 days gives the same value as 3000.
    EXPECT_EQ(lang::decay_factor(100000), lang::decay_factor(3000));

    struct Case {
        std::int32_t score;
        std::int64_t days;
        float weight;
    };
    // 277.7778 is 10000/36. A score of 25 after 30 days decays to about 5.37 and weighs about
    // 347.3.
    const Case cases[] = {
        {1, 0, 10000.0f}, {6, 0, 277.7778f}, {25, 30, 347.3f},  // decayed score about 5.37
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.score);
        CardStat s = stat_of(c.score, now - Days{c.days});
        // The tolerance is 0.1%, and the log form must give the same weight once exponentiated.
        EXPECT_NEAR(lang::card_weight(s, now), c.weight, c.weight * 1e-3);
        EXPECT_NEAR(std::exp(lang::card_log_weight(s, now)), c.weight, c.weight * 1e-3);
    }
    // Unseen for 1000 days the single-precision weight is infinite; its logarithm is not, and
    // it still ranks above a card unseen for 999 days.
    CardStat old = stat_of(1, now - Days{1000});
    CardStat older = stat_of(1, now - Days{1001});
    EXPECT_TRUE(std::isinf(lang::card_weight(old, now)));
    EXPECT_TRUE(std::isfinite(lang::card_log_weight(old, now)));
    EXPECT_LT(lang::card_log_weight(old, now), lang::card_log_weight(older, now));
    // Score 0, which grading never produces, must still give a finite log weight.
    EXPECT_TRUE(std::isfinite(lang::card_log_weight(stat_of(0, now), now)));
}

TEST(Scoring, RecentListLimitIsAThirdOfTheDeckAtMostTwenty) {
    // The table fits (n − 1) / 3 rounded down, capped at 20: 10 cards give 3, 60 give 19, and 61
    // reach 20. Decks of three or fewer keep nothing recent.
    const std::pair<std::size_t, std::size_t> cases[] = {{0, 0},   {1, 0},    {3, 0},      {4, 1},
                                                         {6, 1},   {7, 2},    {10, 3},     {60, 19},
                                                         {61, 20}, {100, 20}, {100000, 20}};
    for (auto [n, limit] : cases) EXPECT_EQ(lang::recent_limit(n), limit) << n << " cards";
}

TEST(WeightedIndex, DrawsFollowTheWeights) {
    lang::WeightedIndex index;
    const std::vector<double> weights = {1, 2, 3, 4, 0.001};
    std::vector<double> logs;
    // The index takes logs of the weights; position 4 is tiny but not zero.
    for (double w : weights) logs.push_back(std::log(w));
    index.assign(logs);
    std::mt19937_64 rng(12345);
    std::vector<int> hits(weights.size());
    const int draws = 100000;
    // The second argument lists excluded positions; none here.
    for (int i = 0; i < draws; ++i) ++hits[index.draw(rng, {})];
    // The weights sum to 1 + 2 + 3 + 4 + 0.001. Position 2 should get 100000 × 3 / 10.001 ≈ 29997
    // hits, within 5% or 30 hits.
    double total = 10.001;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        double expected = draws * weights[i] / total;
        EXPECT_NEAR(hits[i], expected, std::max(expected * 0.05, 30.0)) << "position " << i;
    }

    // Excluding a position gives the others its share in proportion.
    std::fill(hits.begin(), hits.end(), 0);
    // With position 3 out, the total is 6.001, so position 2's share rises to 3/6.001, about half.
    for (int i = 0; i < draws; ++i) ++hits[index.draw(rng, {3})];
    EXPECT_EQ(hits[3], 0);
    EXPECT_NEAR(hits[2], draws * 3 / 6.001, draws * 0.02);

    // After changing one weight the sums follow it.
    index.set(0, std::log(6.0));
    std::fill(hits.begin(), hits.end(), 0);
    for (int i = 0; i < draws; ++i) ++hits[index.draw(rng, {})];
    EXPECT_NEAR(hits[0], draws * 6 / 15.001, draws * 0.02);
}

TEST(WeightedIndex, HugeWeightsNeitherOverflowNorHang) {
    lang::WeightedIndex index;
    // Natural logs of weights far beyond double range, as years of absence give.
    index.assign({5000.0, 100.0, 4999.0, 2.0});
    std::mt19937_64 rng(7);
    std::vector<int> hits(4);
    for (int i = 0; i < 10000; ++i) ++hits[index.draw(rng, {})];
    EXPECT_GT(hits[0], hits[2]);
    EXPECT_EQ(hits[1] + hits[3], 0);
    // With both giants excluded the choice still ends, among the negligible ones.
    for (int i = 0; i < 100; ++i) {
        // Excluding both large positions leaves only the tiny ones, which must still be drawn.
        auto p = index.draw(rng, {0, 2});
        EXPECT_TRUE(p == 1 || p == 3);
    }
    // Lowering the largest weight makes the next one the reference.
    index.set(0, 1.0);
    std::fill(hits.begin(), hits.end(), 0);
    for (int i = 0; i < 1000; ++i) ++hits[index.draw(rng, {})];
    EXPECT_EQ(hits[2], 1000);
}

class Deck : public DeckTest {};

TEST_F(Deck, FirstReviewInsertsStatisticsAtScoreOneEachWeighingTwentyThousand) {
    for (auto k : {"a", "b", "c"}) add_word(k);
    auto set = add_set("true");
    // Building the deck writes the missing statistics, each at score 1 and last opened now.
    CardSet deck = CardSet::create(set, app);

    auto stored = stored_stats(set);
    ASSERT_EQ(stored.size(), 3u);
    for (const auto& s : stored) {
        EXPECT_EQ(s.score, 1);
        EXPECT_EQ(s.last_opened, now());
    }
    ASSERT_TRUE(deck.next());
    auto& module = weighted(deck);
    // Each fresh card weighs 20000, twice the 10000 of score 1 today, and nothing is recent yet.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(module.weights.weight(i), 20000, 0.1);
    EXPECT_TRUE(module.recent.empty());

    // After a grade the card weighs its plain (not doubled) weight at the new score.
    std::size_t shown = *deck.current;
    deck.open(Grade::Easy);
    EXPECT_NEAR(module.weights.weight(shown), 277.78, 0.01);
    deck.next();
    shown = *deck.current;
    deck.open(Grade::Failed);
    EXPECT_NEAR(module.weights.weight(shown), 10000, 0.1);
}

TEST_F(Deck, GradeIsStoredAtOnceWithTheTimeOfTheAnswer) {
    add_word("a");
    auto set = add_set("true");
    // Stored three days ago at score 10, which decays to about 8.57, so Normal gives 11.
    auto old = store_stat(set, 1, 10, now() - Days{3});
    CardSet deck = CardSet::create(set, app);

    deck.open(Grade::Easy);  // no card drawn yet: nothing happens
    EXPECT_EQ(stored_stats(set), std::vector<CardStat>{old});

    auto card = deck.next();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->second, old);
    // The clock moves on, so the stored time must be the answer's, not the draw's.
    advance(1500ms);
    deck.open(Grade::Normal);
    auto stored = stored_stats(set);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].score, 11);
    EXPECT_EQ(stored[0].last_opened, now());
    // The deck's in-memory copy must equal the stored row.
    EXPECT_EQ(deck.stats[0], stored[0]);
}

TEST_F(Deck, AWordEnteringWithALowerIdGetsItsOwnStatistic) {
    add_word("a");
    add_word("b");
    add_word("c");
    // At first the set admits only a and c, so only words 1 and 3 get statistics. Widening the
    // filter later brings b in between them.
    auto set = add_set("key != \"b\"");
    store_stat(set, 1, 10, now());
    store_stat(set, 3, 20, now());

    {
        // The filter changes in memory only, leaving the stored rows as they were.
        auto state = app.lock();
        state->card_sets[0].filter = "true";
        set = state->card_sets[0];
    }
    CardSet deck = CardSet::create(set, app);
    ASSERT_EQ(deck.words.size(), 3u);
    // The order follows the words: a keeps 10, b is new at 1, and c keeps 20.
    const std::int32_t expected[] = {10, 1, 20};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(deck.stats[i].word_id, deck.words[i].id);
        EXPECT_EQ(deck.stats[i].score, expected[i]) << deck.words[i].key;
    }
    // Every card drawn comes with its own score.
    draw_ids(deck, 30);
}

TEST_F(Deck, StatisticsOfWordsThatLeftTheSetAreDeletedAndStartOverOnReturn) {
    add_word("a");
    add_word("b");
    auto set = add_set("true");
    store_stat(set, 1, 12, now());
    store_stat(set, 2, 17, now());

    {
        auto state = app.lock();
        state->card_sets[0].filter = "key == \"a\"";
        set = state->card_sets[0];
    }
    // Building a deck for the narrowed set deletes b's row; the deck itself is discarded.
    CardSet::create(set, app);
    auto stored = stored_stats(set);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].word_id, 1u);
    EXPECT_EQ(stored[0].score, 12);

    set.filter = "true";
    CardSet deck = CardSet::create(set, app);
    // b returns with a new score of 1, not its old 17.
    EXPECT_EQ(deck.stats[1].score, 1);
    EXPECT_EQ(stored_stats(set).size(), 2u);

    // A word removed from the dictionary loses its statistic the same way.
    {
        auto state = app.lock();
        // Removes word 1 from memory only; the next build drops its statistic.
        state->words.erase(state->words.begin());
    }
    CardSet::create(set, app);
    stored = stored_stats(set);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].word_id, 2u);
}

TEST_F(Deck, UnsavedSetIsReviewedInMemoryOnly) {
    add_word("a");
    add_word("b");
    // This set is never saved, so the deck grades it in memory and card_stats stays empty.
    lang::CardSetSettings unsaved;
    unsaved.filter = "true";
    CardSet deck = CardSet::create(unsaved, app);
    ASSERT_EQ(deck.size(), 2u);
    deck.next();
    deck.open(Grade::Easy);
    EXPECT_EQ(deck.stats[*deck.current].score, 6);
    auto state = app.lock();
    data_provider::Statement count(state->connection, "SELECT count(*) FROM card_stats");
    ASSERT_TRUE(count.step());
    EXPECT_EQ(count.column_int64(0), 0);
}

TEST_F(Deck, EmptyDeckHasNoCardAndIgnoresGrades) {
    add_word("a");
    for (bool fully_random : {false, true}) {
        // Each pass of the loop adds a new set to the list.
        auto set = add_set("false");
        // fully_random is set on the returned copy only, after add_set has stored the set.
        set.fully_random = fully_random;
        CardSet deck = CardSet::create(set, app);
        EXPECT_FALSE(deck.next());
        deck.open(Grade::Easy);
        EXPECT_FALSE(deck.current);
    }
}

TEST_F(Deck, RandomOrderShowsEveryCardOncePerPass) {
    for (auto k : {"a", "b", "c", "d", "e"}) add_word(k);
    auto set = add_set("true");
    set.fully_random = true;
    std::set<std::vector<std::uint32_t>> orders;
    for (int run = 0; run < 20; ++run) {
        CardSet deck = CardSet::create(set, app);
        auto ids = draw_ids(deck, 15);
        for (int pass = 0; pass < 3; ++pass) {
            // Each run's 15 draws split into three passes of five, and each pass must hold ids 1
            // to 5 once.
            std::vector<std::uint32_t> one(ids.begin() + pass * 5, ids.begin() + pass * 5 + 5);
            orders.insert(one);
            std::sort(one.begin(), one.end());
            EXPECT_EQ(one, (std::vector<std::uint32_t>{1, 2, 3, 4, 5})) << "pass " << pass;
        }
    }
    // Sixty passes of five cards: a fixed order would show up as one.
    EXPECT_GT(orders.size(), 20u);
}

TEST_F(Deck, WeightedOrderKeepsRecentCardsOut) {
    struct Case {
        std::size_t cards, limit;
    };
    // Limits come from the recent-list table: 10 cards keep 3 out, while 61 and 100 keep 20.
    for (auto c : {Case{10, 3}, Case{61, 20}, Case{100, 20}}) {
        SCOPED_TRACE(c.cards);
        // Each case has its own key prefix, so its set sees only its own words even though earlier
        // words remain.
        auto set = add_set("key.starts_with(\"n" + std::to_string(c.cards) + "_\")");
        for (std::size_t i = 0; i < c.cards; ++i)
            add_word("n" + std::to_string(c.cards) + "_" + std::to_string(i));
        CardSet deck = CardSet::create(set, app);
        // Holds the last limit ids drawn; each new card must be none of them.
        std::deque<std::uint32_t> last;
        for (int i = 0; i < 1000; ++i) {
            auto card = deck.next();
            ASSERT_TRUE(card);
            EXPECT_EQ(std::find(last.begin(), last.end(), card->first.id), last.end())
                << "card came back within " << c.limit << " draws";
            last.push_back(card->first.id);
            if (last.size() > c.limit) last.pop_front();
            // Grade some, so the weights move while the rule holds.
            if (i % 3 == 0) deck.open(i % 2 ? Grade::Easy : Grade::Failed);
        }
        // After 1000 draws the recent list is full, at exactly the limit.
        EXPECT_EQ(weighted(deck).recent.size(), c.limit);
    }
}

TEST_F(Deck, ThreeCardsMayRepeatBecauseNothingIsKeptRecent) {
    for (auto k : {"a", "b", "c"}) add_word(k);
    auto set = add_set("true");
    CardSet deck = CardSet::create(set, app);
    // With three cards the limit is 0, so back-to-back repeats must show up within 200 draws.
    auto ids = draw_ids(deck, 200);
    bool repeated = false;
    for (std::size_t i = 1; i < ids.size(); ++i) repeated |= ids[i] == ids[i - 1];
    EXPECT_TRUE(repeated);
}

TEST_F(Deck, CardUnseenForAThousandDaysDominatesWithoutOverflow) {
    for (auto k : {"old", "b", "c", "d"}) add_word(k);
    auto set = add_set("true");
    // Word 1, at score 1 and unseen for 1000 days, has an infinite single-precision weight; the
    // other three are at 25 today.
    store_stat(set, 1, 1, now() - Days{1000});
    for (std::uint32_t id : {2u, 3u, 4u}) store_stat(set, id, 25, now());
    CardSet deck = CardSet::create(set, app);
    // Seeding fixes the draw sequence, so the expected pattern is repeatable.
    weighted(deck).rng.seed(99);
    auto ids = draw_ids(deck, 40);
    // L = 1: the old card cannot come twice in a row, but comes back every other draw.
    for (std::size_t i = 0; i < ids.size(); i += 2) EXPECT_EQ(ids[i], 1u) << "draw " << i;
    for (std::size_t i = 1; i < ids.size(); i += 2) EXPECT_NE(ids[i], 1u) << "draw " << i;

    // Answered at last, it takes its ordinary place.
    ASSERT_TRUE(deck.next());
    // Four cards give a limit of 1, so if this draw is not card 1, the next one is.
    if (deck.words[*deck.current].id != 1u) deck.next();
    ASSERT_EQ(deck.words[*deck.current].id, 1u);
    deck.open(Grade::Easy);
    std::map<std::uint32_t, int> hits;
    for (auto id : draw_ids(deck, 400)) ++hits[id];
    // About three draws in seven now, no longer every other one.
    EXPECT_GT(hits[1], 120);
    EXPECT_LT(hits[1], 195);
}

TEST_F(Deck, DeckOfManyLongUnseenCardsFavoursTheLongestUnseen) {
    auto set = add_set("true");
    for (int i = 0; i < 100; ++i) {
        auto& w = add_word("w" + std::to_string(i));
        // Word i was last seen 1000 + i days ago; the mean below takes id − 1 as i.
        store_stat(set, w.id, 1, now() - Days{1000 + i});
    }
    CardSet deck = CardSet::create(set, app);
    weighted(deck).rng.seed(3);
    double days = 0;
    auto ids = draw_ids(deck, 500);
    for (auto id : ids) days += 1000 + (id - 1);
    // The deck's mean absence is 1049.5 days; the draws lean to the far end.
    EXPECT_GT(days / static_cast<double>(ids.size()), 1075.0);
}

TEST_F(Deck, WeightedDrawsFollowTheCardWeights) {
    // Three cards keep nothing recent, so the draws show the weights alone: 20000, 5000, 1250.
    auto set = add_set("true");
    const std::int32_t scores[] = {1, 2, 4};
    for (auto score : scores) {
        auto& w = add_word("w" + std::to_string(score));
        store_stat(set, w.id, score, now());
    }
    CardSet deck = CardSet::create(set, app);
    weighted(deck).rng.seed(2024);
    std::map<std::uint32_t, int> hits;
    const int draws = 20000;
    for (auto id : draw_ids(deck, draws)) ++hits[id];
    // Expected shares: 20000/26250 ≈ 76.2%, about 15238 of 20000 draws. 5000 gives about 3810 and
    // 1250 about 952.
    const double total = 20000 + 5000 + 1250;
    EXPECT_NEAR(hits[1], draws * 20000 / total, draws * 0.02);
    EXPECT_NEAR(hits[2], draws * 5000 / total, draws * 0.02);
    EXPECT_NEAR(hits[3], draws * 1250 / total, draws * 0.01);
}
