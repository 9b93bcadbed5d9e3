/*
 * Supports the page tests, which drive the whole program through the AppHarness h. All direct
 * state access goes through handle(), which takes the AppHandle from the first page in
 * h.screen.pages, so it works whatever page is on top. Some helpers act through the interface:
 * open_card_sets, make_set and select. Others write to the database and the in-memory lists
 * directly: add_word, store_set and store_stat. The direct writes set up data from an earlier
 * session before a page opens.
 */
#include "page_fixture.h"

#include "data_provider/card_sets.h"
#include "data_provider/card_stats.h"
#include "data_provider/words.h"
#include "repetitions/state.h"

namespace cards_test {

PageTest::PageTest() {
    // Durability is not under test; without a sync per write the pages' writes are quick.
    handle().lock()->connection.execute("PRAGMA synchronous = OFF");
}

app::AppHandle PageTest::handle() {
    // std::get throws std::bad_variant_access if that first page does not hold a SelectorState.
    return std::get<selector::SelectorState>(h.screen.pages.front().value).app;
}

std::uint32_t PageTest::add_word(const std::string& key, const std::string& value,
                                 lang::Fields more) {
    auto state = handle().lock();
    return testing_support::store_word(*state, key, value, std::move(more)).id;
}

void PageTest::open_card_sets() {
    h.click("Повторение");
    // The assertion stops the test if the button did not bring up the card-set page.
    ASSERT_TRUE(h.top_is<repetitions::RepetitionsState>());
}

void PageTest::select(std::size_t position) {
    h.send(app::RootMessage{repetitions::RepetitionsMessage{repetitions::SelectSet{position}}});
}

std::size_t PageTest::make_set(const std::string& filter, const std::string& forward,
                               const std::string& backward) {
    h.click("Добавить");
    // Relies on the click having appended the new set at the end: with two sets before it, the new
    // one is at position 2.
    std::size_t position = handle().lock()->card_sets.size() - 1;
    select(position);
    // The filter field is the one with an empty label.
    h.type("", filter);
    h.type("Передняя сторона", forward);
    h.type("Задняя сторона", backward);
    h.click("Сохранить");
    return position;
}

std::uint32_t PageTest::store_set(const std::string& filter) {
    auto state = handle().lock();
    lang::CardSetSettings set;
    // Same naming and id check as the deck fixture's add_set, with the templates fixed to key and
    // value.
    set.name = "Card set #" + std::to_string(state->card_sets.size() + 1);
    set.forward = "key";
    set.backward = "value";
    set.filter = filter;
    data_provider::update_card_set(set, state->connection);
    EXPECT_NE(set.id, 0u);
    state->card_sets.push_back(set);
    return set.id;
}

std::int64_t PageTest::count_rows(const std::string& sql) {
    auto state = handle().lock();
    data_provider::Statement count(state->connection, sql);
    // Reads only the first column of the first row, so the query should return a single count.
    EXPECT_TRUE(count.step());
    return count.column_int64(0);
}

void PageTest::store_stat(std::uint32_t set_id, std::uint32_t word_id, std::int32_t score,
                          lang::TimePoint last_opened) {
    auto state = handle().lock();
    lang::CardStat stat{0, word_id, set_id, score, last_opened};
    data_provider::add_stat(stat, state->connection);
    EXPECT_NE(stat.id, 0u);
}

std::vector<lang::CardStat> PageTest::stats_of(std::uint32_t set_id) {
    auto state = handle().lock();
    // A settings value carrying only the id is built, because the loader takes settings rather
    // than an id.
    lang::CardSetSettings set;
    set.id = set_id;
    return data_provider::load_stats_of_set(set, state->connection);
}

}  // namespace cards_test
