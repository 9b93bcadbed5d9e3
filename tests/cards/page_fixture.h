#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "lang/card_stat.h"
#include "support/app_harness.h"

namespace cards_test {

// The whole program on a real data.db, opened at the card-set page.
class PageTest : public ::testing::Test {
  public:
    PageTest();

    app::AppHandle handle();
    // Stores a word and keeps it in memory, as the dictionary would.
    std::uint32_t add_word(const std::string& key, const std::string& value = "",
                           lang::Fields more = {});
    void open_card_sets();
    // Adds a set through the page, selects it, fills it in and saves it; returns its position.
    std::size_t make_set(const std::string& filter, const std::string& forward = "key",
                         const std::string& backward = "value");
    void select(std::size_t position);
    // A set saved earlier, before the page opens; returns its id.
    std::uint32_t store_set(const std::string& filter);
    std::int64_t count_rows(const std::string& sql);
    void store_stat(std::uint32_t set_id, std::uint32_t word_id, std::int32_t score,
                    lang::TimePoint last_opened);
    std::vector<lang::CardStat> stats_of(std::uint32_t set_id);

    testing_support::AppHarness h;
};

}  // namespace cards_test
