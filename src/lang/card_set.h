#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <utility>
#include <variant>
#include <vector>

#include "lang/card_set_settings.h"
#include "lang/card_stat.h"
#include "lang/word.h"
#include "main/app_state.h"

namespace lang {

// Whole days from `from` to `to`: whole seconds truncated toward zero, then divided by 86400
// and truncated again, so a time in the future gives a negative count.
std::int64_t whole_days(TimePoint from, TimePoint to);

// 0.95 to the power of `days`, by repeated single-precision multiplication (division for a
// negative count). Stops early once the value can no longer change (zero or infinity).
float decay_factor(std::int64_t days);

// score × 0.95^d, d the whole days from last_opened to `now`.
float decayed_score(const CardStat& stat, TimePoint now);

// (100 / decayed score)², single precision. May be infinite for a card unseen for years; the
// weighted order does not rely on it being finite.
float card_weight(const CardStat& stat, TimePoint now);

// The score a grade gives, clamped to 1 … 25.
std::int32_t graded_score(const CardStat& stat, Grade grade, TimePoint now);

// How many recently drawn cards the weighted order keeps out of the next draws.
std::size_t recent_limit(std::size_t card_count);

// Shuffled passes: every card once per pass.
struct Random {
    std::vector<std::size_t> queue;  // taken from the end
};

// Weighted choice over positions. Weights are kept as natural logarithms and the sums hold them
// relative to the largest one, so neither a card unseen for years nor a deck of many such cards
// can overflow them, while the proportions between cards stay as they are. The running sums sit
// in a Fenwick tree: a draw and a change of one weight each cost a search by halving.
class WeightedIndex {
  public:
    void assign(std::vector<double> log_weights);
    void set(std::size_t position, double log_weight);
    std::size_t size() const { return log_weights_.size(); }
    // The weight itself (infinite when beyond double range; only for inspection).
    double weight(std::size_t position) const;
    // Draws a position with probability weight / sum, skipping `excluded` positions; never
    // loops forever, even when every allowed card is negligible next to an excluded one.
    std::size_t draw(std::mt19937_64& rng, const std::deque<std::size_t>& excluded) const;

  private:
    void rebuild();
    void add(std::size_t position, double delta);
    double total() const;
    // The first position whose running sum exceeds u.
    std::size_t find(double u) const;

    std::vector<double> log_weights_;
    std::vector<double> relative_;  // exp(log_weight − max_log_), each in [0, 1]
    std::vector<double> tree_;      // Fenwick tree over relative_, 1-based
    double max_log_ = 0;
    std::size_t max_position_ = 0;
};

struct SemiRandomSRSModule {
    std::deque<std::size_t> recent;  // oldest first
    WeightedIndex weights;
    bool weights_ready = false;
    std::mt19937_64 rng{std::random_device{}()};
};

struct SemiRandomSRS {
    SemiRandomSRSModule module;
};

using OrderModule = std::variant<Random, SemiRandomSRS>;

// The log of a card's weight; equal to log(card_weight) whenever that is finite, and still
// finite and ordered beyond it.
double card_log_weight(const CardStat& stat, TimePoint now);

// The deck in play while one card set is reviewed.
class CardSet {
  public:
    // Loads the set's statistics, builds its word list, inserts statistics for new words and
    // deletes those of words that left the set. Holds the AppState lock throughout.
    static CardSet create(const CardSetSettings& settings, app::AppHandle app);

    std::size_t size() const { return words.size(); }
    bool empty() const { return words.empty(); }

    // The next card, or nothing for a deck without cards.
    std::optional<std::pair<WordData, CardStat>> next();
    // Grades the card last drawn and stores its statistic at once.
    void open(Grade grade);

    std::optional<std::size_t> current;
    std::vector<WordData> words;
    std::vector<CardStat> stats;  // stats[i] belongs to words[i]
    OrderModule order;
    app::AppHandle app;
};

}  // namespace lang
