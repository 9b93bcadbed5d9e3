/*
 * Serves the current time from an optional replacement function, or from the system clock when it
 * is empty; one mutex guards both reading and replacing it.
 */
#include "ui/clock.h"

#include <mutex>

namespace ui {

namespace {
std::mutex clock_mutex;
std::function<Clock::time_point()>& clock_override() {
    static std::function<Clock::time_point()> f;
    return f;
}
}  // namespace

Clock::time_point now() {
    std::lock_guard lock(clock_mutex);
    auto& f = clock_override();
    return f ? f() : Clock::now();
}

void set_clock(std::function<Clock::time_point()> clock) {
    std::lock_guard lock(clock_mutex);
    clock_override() = std::move(clock);
}

}  // namespace ui
