/*
 * Builds the world each deck test runs in, plus small helpers over it. The constructor opens a
 * database file in the fixture's temporary folder, loads the word groups from it and only then
 * moves the whole state into app. Each helper takes app.lock() for its own body only, so a test
 * can call helpers between deck operations. Words and sets go both into the database and into the
 * in-memory lists. Statistics go only into the database.
 */
#include "deck_fixture.h"

#include "data_provider/card_sets.h"
#include "data_provider/card_stats.h"
#include "data_provider/words.h"

namespace cards_test {

DeckTest::DeckTest() {
    app::AppState state;
    state.connection = data_provider::open_database(dir.path() / "data.db");
    // Durability is not under test here; without a sync per write the tables fill quickly.
    state.connection.execute("PRAGMA synchronous = OFF");
    state.word_groups = data_provider::load_word_groups(state.connection);
    app = app::AppHandle(std::move(state));
}

lang::WordData& DeckTest::add_word(const std::string& key, const std::string& value,
                                   lang::Fields more) {
    auto state = app.lock();
    return testing_support::store_word(*state, key, value, std::move(more));
}

lang::CardSetSettings DeckTest::add_set(const std::string& filter, const std::string& forward,
                                        const std::string& backward) {
    auto state = app.lock();
    lang::CardSetSettings set;
    // Names count up with the list: with two sets already held, the new one is "Card set #3".
    set.name = "Card set #" + std::to_string(state->card_sets.size() + 1);
    set.filter = filter;
    set.forward = forward;
    set.backward = backward;
    // update_card_set is expected to write the new row's id back into set, and the check below
    // fails the test if it stays 0. The set is pushed only afterwards, so the kept copy carries
    // that id.
    data_provider::update_card_set(set, state->connection);
    EXPECT_NE(set.id, 0u);
    state->card_sets.push_back(set);
    return set;
}

lang::CardStat DeckTest::store_stat(const lang::CardSetSettings& set, std::uint32_t word_id,
                                    std::int32_t score, lang::TimePoint last_opened) {
    auto state = app.lock();
    // The id starts at 0 for add_stat to fill in. The returned copy is what a test later compares
    // loaded rows with.
    lang::CardStat stat{0, word_id, set.id, score, last_opened};
    data_provider::add_stat(stat, state->connection);
    EXPECT_NE(stat.id, 0u);
    return stat;
}

std::vector<lang::CardStat> DeckTest::stored_stats(const lang::CardSetSettings& set) {
    auto state = app.lock();
    return data_provider::load_stats_of_set(set, state->connection);
}

std::vector<std::uint32_t> draw_ids(lang::CardSet& deck, int n) {
    std::vector<std::uint32_t> ids;
    for (int i = 0; i < n; ++i) {
        auto card = deck.next();
        EXPECT_TRUE(card.has_value());
        // Stops at the first empty draw, so the result can hold fewer than n ids; the check above
        // has already recorded the failure.
        if (!card) break;
        // first is the word and second its statistic, so a mismatch means the deck paired a word
        // with another word's row.
        EXPECT_EQ(card->first.id, card->second.word_id) << "a card shown with another's score";
        ids.push_back(card->first.id);
    }
    return ids;
}

}  // namespace cards_test
