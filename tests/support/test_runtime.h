#pragma once

// A deterministic runtime: jobs run when the test says so and timers fire when the test moves
// the clock. The clock is the program's own (ui::now), so deadlines and score decay follow it.

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "ui/clock.h"
#include "ui/task.h"

namespace testing_support {

// Jobs see a null audio output unless a test sets audio_.
class TestJobContext : public ui::JobContext {
public:
    ui::AudioOutput* audio() override { return audio_; }
    ui::AudioOutput* audio_ = nullptr;
};

template <class Msg>
class TestRuntime {
public:
    using T = ui::Task<Msg>;

    // A fixed starting day, so anything derived from the clock comes out the same on every run.
    TestRuntime() : now_(std::chrono::sys_days{std::chrono::year{2026} / 1 / 15}) { install_clock(); }
    ~TestRuntime() { ui::set_clock({}); }
    TestRuntime(const TestRuntime&) = delete;
    TestRuntime& operator=(const TestRuntime&) = delete;

    void run(T task) {
        for (auto& leaf : task.leaves()) {
            std::visit(
                [this](auto& l) {
                    using L = std::decay_t<decltype(l)>;
                    if constexpr (std::is_same_v<L, typename T::Done>) {
                        ready_.push_back(std::move(l.msg));
                    } else if constexpr (std::is_same_v<L, typename T::Perform>) {
                        jobs_.push_back(std::move(l.job));
                    } else if constexpr (std::is_same_v<L, typename T::After>) {
                        // seq_ only grows, so timers with the same deadline fire in the order they
                        // were scheduled.
                        timers_.push_back({now_ + l.delay, seq_++, std::move(l.msg)});
                    } else if constexpr (std::is_same_v<L, typename T::ClipboardRead>) {
                        // A clipboard read is answered at once with the current clipboard value,
                        // and the message it produces waits in the ready queue like any other.
                        ready_.push_back(l.then(clipboard));
                    } else {
                        // The remaining leaf kind carries text and replaces the clipboard.
                        clipboard = l.text;
                    }
                },
                leaf);
        }
    }

    // Hands every ready message (and what it leads to) to `update`, running jobs too.
    template <class Update>
    void settle(Update&& update) {
        // Ready messages are drained before each job, and only one job runs per round, so a job's
        // message is handled before the next job starts. The loop ends only when both queues are
        // empty; timers are left alone.
        while (!ready_.empty() || !jobs_.empty()) {
            while (!ready_.empty()) {
                Msg m = std::move(ready_.front());
                ready_.pop_front();
                run(update(std::move(m)));
            }
            if (!jobs_.empty()) {
                auto job = std::move(jobs_.front());
                jobs_.pop_front();
                // A job that returns no message leaves nothing behind.
                if (auto m = job(jobs)) ready_.push_back(std::move(*m));
            }
        }
    }

    // Moves the clock, firing due timers in order of their deadlines.
    template <class Update>
    void advance(std::chrono::milliseconds d, Update&& update) {
        // Example: advance(1000ms) with timers due at +300 and +300 fires both at +300 in
        // scheduling order; a timer that either of them sets for 500ms later is due at +800 and
        // also fires within this call.
        auto until = now_ + d;
        while (true) {
            settle(update);
            auto next = earliest_due(until);
            if (!next) break;
            // The clock is set to the timer's own deadline before update runs, so code reading
            // ui::now sees the moment the timer was due.
            now_ = timers_[*next].due;
            Msg m = std::move(timers_[*next].msg);
            // The message is moved out and the timer erased before update runs, so timers that
            // update schedules cannot disturb this entry.
            timers_.erase(timers_.begin() + static_cast<long>(*next));
            run(update(std::move(m)));
        }
        // The clock always ends exactly at until, even when no timer was due.
        now_ = until;
        settle(update);
    }

    std::size_t pending_timers() const { return timers_.size(); }
    std::size_t pending_jobs() const { return jobs_.size(); }
    ui::Clock::time_point now() const { return now_; }
    // Moving the clock this way fires no timers; due timers wait for the next advance.
    void set_now(ui::Clock::time_point t) { now_ = t; }

    std::optional<std::string> clipboard;
    TestJobContext jobs;

private:
    struct Timer {
        ui::Clock::time_point due;
        std::size_t seq;
        Msg msg;
    };

    void install_clock() {
        ui::set_clock([this] { return now_; });
    }

    // A linear scan for the earliest timer due no later than until, with ties broken by the lower
    // seq; it returns nothing when no timer is due.
    std::optional<std::size_t> earliest_due(ui::Clock::time_point until) const {
        std::optional<std::size_t> best;
        for (std::size_t i = 0; i < timers_.size(); ++i) {
            if (timers_[i].due > until) continue;
            if (!best || timers_[i].due < timers_[*best].due ||
                (timers_[i].due == timers_[*best].due && timers_[i].seq < timers_[*best].seq))
                best = i;
        }
        return best;
    }

    ui::Clock::time_point now_;
    std::size_t seq_ = 0;
    std::deque<Msg> ready_;
    std::deque<std::function<std::optional<Msg>(ui::JobContext&)>> jobs_;
    std::vector<Timer> timers_;
};

}  // namespace testing_support
