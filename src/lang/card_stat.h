#pragma once

#include <chrono>
#include <cstdint>

namespace lang {

using TimePoint = std::chrono::system_clock::time_point;

// One row of card_stats: how well one word of one card set is known.
struct CardStat {
    std::uint32_t id = 0;  // 0: not stored
    std::uint32_t word_id = 0;
    std::uint32_t set_id = 0;
    std::int32_t score = 1;
    TimePoint last_opened{};

    bool operator==(const CardStat&) const = default;
};

enum class Grade : std::uint8_t { Easy = 0, Normal = 1, Hard = 2, Failed = 3 };

}  // namespace lang
