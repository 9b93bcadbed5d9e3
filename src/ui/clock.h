#pragma once

#include <chrono>
#include <functional>

namespace ui {

// The one source of "now" for logic that depends on it (auto-save deadlines, score decay), so
// tests can move time by hand.
using Clock = std::chrono::system_clock;
Clock::time_point now();
// Replaces the clock; an empty function restores the system clock.
void set_clock(std::function<Clock::time_point()> clock);

}  // namespace ui
