#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "lang/card_set.h"
#include "main/app_state.h"
#include "support/app_harness.h"
#include "support/test_runtime.h"

namespace cards_test {

using namespace std::chrono_literals;
using Days = std::chrono::duration<std::int64_t, std::ratio<86400>>;

// A real data.db in a temporary folder behind an AppHandle, with the clock held by the test.
class DeckTest : public ::testing::Test {
  protected:
    DeckTest();

    // Stores a word and keeps it in the in-memory list, as the dictionary would.
    lang::WordData& add_word(const std::string& key, const std::string& value = "",
                             lang::Fields more = {});
    // Stores a card set with this filter (and templates) and keeps it in the list.
    lang::CardSetSettings add_set(const std::string& filter, const std::string& forward = "key",
                                  const std::string& backward = "value");
    // Writes a statistic row directly, as an earlier review would have left it.
    lang::CardStat store_stat(const lang::CardSetSettings& set, std::uint32_t word_id,
                              std::int32_t score, lang::TimePoint last_opened);
    std::vector<lang::CardStat> stored_stats(const lang::CardSetSettings& set);
    lang::TimePoint now() const { return runtime.now(); }
    void advance(std::chrono::milliseconds d) { runtime.set_now(runtime.now() + d); }

    testing_support::TempDir dir;
    testing_support::TestRuntime<int> runtime;  // owns ui::now for the test
    app::AppHandle app;
};

// The word ids of the cards a deck shows, in order, for n draws.
std::vector<std::uint32_t> draw_ids(lang::CardSet& deck, int n);

}  // namespace cards_test
