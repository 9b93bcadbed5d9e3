#include "lang/card_set.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include "data_provider/card_stats.h"
#include "data_provider/store.h"
#include "lang/random.h"
#include "ui/clock.h"

namespace lang {

std::int64_t whole_days(TimePoint from, TimePoint to) {
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(to - from).count();
    return seconds / 86400;
}

float decay_factor(std::int64_t days) {
    float product = 1.0f;
    std::int64_t steps = days < 0 ? -days : days;
    // After about 2000 steps the product sinks to a value that the next multiplication leaves
    // as it is; stopping there keeps a card dated decades away from costing a long loop, and
    // changes no result.
    for (std::int64_t i = 0; i < steps; ++i) {
        float next = product * 0.95f;
        if (next == product) break;
        product = next;
    }
    return days < 0 ? 1.0f / product : product;
}

float decayed_score(const CardStat& stat, TimePoint now) {
    return decay_factor(whole_days(stat.last_opened, now)) * static_cast<float>(stat.score);
}

float card_weight(const CardStat& stat, TimePoint now) {
    float ratio = 100.0f / decayed_score(stat, now);
    return ratio * ratio;
}

double card_log_weight(const CardStat& stat, TimePoint now) {
    float weight = card_weight(stat, now);
    if (std::isfinite(weight) && weight > 0.0f) return std::log(static_cast<double>(weight));
    // Beyond single precision (or a stored score of 0): the same formula in logarithms. A score
    // below 1 never comes from grading; it counts as the poorest known score.
    double score = std::max(1.0, std::abs(static_cast<double>(stat.score)));
    double days = static_cast<double>(whole_days(stat.last_opened, now));
    return 2.0 * (std::log(100.0) - std::log(score) - days * std::log(0.95));
}

std::int32_t graded_score(const CardStat& stat, Grade grade, TimePoint now) {
    float x = decay_factor(whole_days(stat.last_opened, now)) * static_cast<float>(stat.score);
    float raw = 0;
    switch (grade) {
        case Grade::Easy:
            raw = std::round(x + 5.0f);
            break;
        case Grade::Normal:
            raw = std::round(x + 2.0f);
            break;
        case Grade::Hard:
            raw = std::round(x * 0.75f);
            break;
        case Grade::Failed:
            raw = std::trunc(x * 0.4f);
            break;
    }
    // Clamped as a float: a card dated in the future can make x infinite.
    if (!(raw >= 1.0f)) return 1;
    if (raw >= 25.0f) return 25;
    return static_cast<std::int32_t>(raw);
}

std::size_t recent_limit(std::size_t card_count) {
    auto limit = static_cast<std::size_t>(static_cast<float>(card_count) * 0.33f);
    return std::min<std::size_t>(limit, 20);
}

// ---- WeightedIndex ----

void WeightedIndex::assign(std::vector<double> log_weights) {
    log_weights_ = std::move(log_weights);
    rebuild();
}

void WeightedIndex::set(std::size_t position, double log_weight) {
    bool was_largest = position == max_position_;
    log_weights_[position] = log_weight;
    // A new largest weight, or the old largest one lowered: every relative weight changes.
    if (log_weight > max_log_ || was_largest) return rebuild();
    double relative = std::exp(log_weight - max_log_);
    add(position, relative - relative_[position]);
    relative_[position] = relative;
}

double WeightedIndex::weight(std::size_t position) const {
    return std::exp(log_weights_[position]);
}

void WeightedIndex::rebuild() {
    std::size_t n = log_weights_.size();
    relative_.assign(n, 0.0);
    tree_.assign(n + 1, 0.0);
    if (n == 0) return;
    auto largest = std::max_element(log_weights_.begin(), log_weights_.end());
    max_position_ = static_cast<std::size_t>(largest - log_weights_.begin());
    max_log_ = *largest;
    for (std::size_t i = 0; i < n; ++i) {
        relative_[i] = std::exp(log_weights_[i] - max_log_);
        tree_[i + 1] += relative_[i];
        std::size_t parent = (i + 1) + ((i + 1) & (~(i + 1) + 1));
        if (parent <= n) tree_[parent] += tree_[i + 1];
    }
}

void WeightedIndex::add(std::size_t position, double delta) {
    for (std::size_t i = position + 1; i < tree_.size(); i += i & (~i + 1)) tree_[i] += delta;
}

double WeightedIndex::total() const {
    double sum = 0;
    for (std::size_t i = log_weights_.size(); i > 0; i -= i & (~i + 1)) sum += tree_[i];
    return sum;
}

std::size_t WeightedIndex::find(double u) const {
    std::size_t n = log_weights_.size();
    std::size_t step = 1;
    while (step * 2 <= n) step *= 2;
    std::size_t position = 0;
    for (; step > 0; step /= 2) {
        if (position + step <= n && tree_[position + step] <= u) {
            position += step;
            u -= tree_[position];
        }
    }
    return std::min(position, n - 1);
}

std::size_t WeightedIndex::draw(std::mt19937_64& rng,
                                const std::deque<std::size_t>& excluded) const {
    auto is_excluded = [&](std::size_t p) {
        return std::find(excluded.begin(), excluded.end(), p) != excluded.end();
    };
    std::uniform_real_distribution<double> any(0.0, total());
    // Drawing again while the card is a recent one is cheap as long as the recent cards do not
    // hold nearly all the weight.
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::size_t p = find(any(rng));
        if (!is_excluded(p)) return p;
    }
    // They do: draw among the other cards directly, which is the distribution the redraws
    // would reach, without waiting for it.
    double allowed = 0;
    std::size_t last_allowed = 0;
    for (std::size_t i = 0; i < log_weights_.size(); ++i) {
        if (is_excluded(i)) continue;
        allowed += relative_[i];
        last_allowed = i;
    }
    if (allowed > 0) {
        double u = std::uniform_real_distribution<double>(0.0, allowed)(rng);
        for (std::size_t i = 0; i < log_weights_.size(); ++i) {
            if (is_excluded(i)) continue;
            u -= relative_[i];
            if (u < 0) return i;
        }
        return last_allowed;
    }
    // Every other card is negligible next to the recent ones: any of them will do.
    std::vector<std::size_t> others;
    for (std::size_t i = 0; i < log_weights_.size(); ++i)
        if (!is_excluded(i)) others.push_back(i);
    if (others.empty()) return find(any(rng));
    return others[std::uniform_int_distribution<std::size_t>(0, others.size() - 1)(rng)];
}

// ---- CardSet ----

CardSet CardSet::create(const CardSetSettings& settings, app::AppHandle app) {
    CardSet deck;
    deck.app = app;
    if (settings.fully_random)
        deck.order = Random{};
    else
        deck.order = SemiRandomSRS{};

    auto state = app.lock();
    std::vector<CardStat> loaded = data_provider::load_stats_of_set(settings, state->connection);
    deck.words = settings.get_word_list(state->words, state->word_groups);

    std::unordered_set<std::uint32_t> with_stat;
    for (const auto& stat : loaded) with_stat.insert(stat.word_id);
    TimePoint now = ui::now();
    // A first review of a large set inserts a statistic for every word: one commit for all.
    data_provider::Transaction batch(state->connection);
    for (const auto& word : deck.words) {
        if (with_stat.count(word.id)) continue;
        CardStat stat{0, word.id, settings.id, 1, now};
        // A set never saved has no row for its statistics to point to; they live in memory.
        if (settings.id != 0) data_provider::add_stat(stat, state->connection);
        loaded.push_back(stat);
    }

    std::unordered_set<std::uint32_t> in_set;
    for (const auto& word : deck.words) in_set.insert(word.id);
    std::vector<CardStat> kept;
    kept.reserve(deck.words.size());
    for (const auto& stat : loaded) {
        if (in_set.count(stat.word_id))
            kept.push_back(stat);
        else
            data_provider::delete_stat(stat, state->connection);
    }
    if (!batch.commit()) {
        // The rows inserted just now are gone: their statistics count as never stored.
        for (auto& stat : kept)
            if (!with_stat.count(stat.word_id)) stat.id = 0;
    }

    // Pair by word id, not by position: a word that joins the set sorts before older ones.
    std::unordered_map<std::uint32_t, std::deque<std::size_t>> by_word;
    for (std::size_t i = 0; i < kept.size(); ++i) by_word[kept[i].word_id].push_back(i);
    deck.stats.reserve(deck.words.size());
    for (const auto& word : deck.words) {
        auto& candidates = by_word[word.id];
        if (candidates.empty()) {
            // Only a second unsaved word (id 0) gets here; it needs its own statistic too.
            deck.stats.push_back(CardStat{0, word.id, settings.id, 1, now});
        } else {
            deck.stats.push_back(kept[candidates.front()]);
            candidates.pop_front();
        }
    }
    return deck;
}

std::optional<std::pair<WordData, CardStat>> CardSet::next() {
    if (words.empty()) return std::nullopt;
    std::size_t n = words.size();
    std::size_t chosen = 0;
    if (auto* random = std::get_if<Random>(&order)) {
        if (random->queue.empty()) {
            random->queue.resize(n);
            std::iota(random->queue.begin(), random->queue.end(), std::size_t{0});
            shuffle(random->queue);
        }
        chosen = random->queue.back();
        random->queue.pop_back();
    } else {
        auto& module = std::get<SemiRandomSRS>(order).module;
        if (!module.weights_ready) {
            TimePoint now = ui::now();
            std::vector<double> log_weights(n);
            // Twice the card weight: a card not yet answered in this review counts double.
            for (std::size_t i = 0; i < n; ++i)
                log_weights[i] = std::log(2.0) + card_log_weight(stats[i], now);
            module.weights.assign(std::move(log_weights));
            module.weights_ready = true;
        }
        chosen = module.weights.draw(module.rng, module.recent);
        std::size_t limit = recent_limit(n);
        if (limit > 0) {
            while (module.recent.size() >= limit) module.recent.pop_front();
            module.recent.push_back(chosen);
        }
    }
    current = chosen;
    return std::make_pair(words[chosen], stats[chosen]);
}

void CardSet::open(Grade grade) {
    if (!current) return;
    CardStat& stat = stats[*current];
    stat.score = graded_score(stat, grade, ui::now());
    stat.last_opened = ui::now();
    if (auto* weighted = std::get_if<SemiRandomSRS>(&order)) {
        if (weighted->module.weights_ready)
            weighted->module.weights.set(*current, card_log_weight(stat, ui::now()));
    }
    if (!app) return;
    auto state = app.lock();
    data_provider::update_stat_score(stat, state->connection);
}

}  // namespace lang
