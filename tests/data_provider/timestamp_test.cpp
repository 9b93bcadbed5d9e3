/*
 * Checks format_timestamp and parse_timestamp on text of the form "YYYY-MM-DD HH:MM:SS", with an
 * optional fraction and a numeric offset. Formatting always writes +00:00, and parsing folds any
 * offset into UTC. The tests cover how wide the fraction is, which inputs are refused, and round
 * trips over a wide random span.
 */
#include "data_provider/timestamp.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace data_provider;
using namespace std::chrono;

// The base instant is 2025-03-01 14:05:09 UTC with no fraction. The cases add a fraction or an
// offset to it.
const lang::TimePoint kBase = sys_days{2025y / 3 / 1} + 14h + 5min + 9s;

TEST(Timestamp, FractionHasAsFewOfThreeSixOrNineDigitsAsKeepItExact) {
    struct Case {
        nanoseconds fraction;
        const char* text;
    };
    // The fraction gets 3, 6 or 9 digits, whichever is the fewest that stay exact. 123400us needs
    // six digits because 123.4 ms is not a whole number of milliseconds, while 100ms keeps three
    // digits, "100", rather than being shortened to one.
    const Case cases[] = {
        {0ns, "2025-03-01 14:05:09+00:00"},
        {123ms, "2025-03-01 14:05:09.123+00:00"},
        {100ms, "2025-03-01 14:05:09.100+00:00"},
        {1ms, "2025-03-01 14:05:09.001+00:00"},
        {123400us, "2025-03-01 14:05:09.123400+00:00"},
        {1us, "2025-03-01 14:05:09.000001+00:00"},
        {1ns, "2025-03-01 14:05:09.000000001+00:00"},
        {999999999ns, "2025-03-01 14:05:09.999999999+00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(format_timestamp(kBase + c.fraction), c.text);
        EXPECT_EQ(parse_timestamp(c.text), kBase + c.fraction);
    }
    EXPECT_EQ(format_timestamp(lang::TimePoint{}), "1970-01-01 00:00:00+00:00");
    // An instant before the epoch still prints a positive fraction of its second, .500, counted
    // within that second.
    EXPECT_EQ(format_timestamp(sys_days{1969y / 12 / 31} + 23h + 59min + 59s + 500ms),
              "1969-12-31 23:59:59.500+00:00");
}

TEST(Timestamp, ParsesOffsetsIntoUtcAndRefusesWhatIsNotADateTime) {
    struct Case {
        const char* text;
        std::optional<lang::TimePoint> expected;
    };
    // Offsets are subtracted: 23:05:09+09:00 is 14:05:09 UTC, and 00:05:09.5+10:00 is 14:05:09.5
    // UTC on the day before. A fraction of one to nine digits is accepted. An empty or ten-digit
    // fraction, Z, a T separator, trailing space and an offset without a colon are all refused.
    const Case cases[] = {
        {"2025-03-01 23:05:09+09:00", kBase},
        {"2025-03-01 08:35:09-05:30", kBase},
        {"2025-03-02 00:05:09.5+10:00", kBase + 500ms},
        {"2025-03-01 14:05:09.12+00:00", kBase + 120ms},
        {"2024-02-29 00:00:00+00:00", sys_days{2024y / 2 / 29}},
        {"2025-02-29 00:00:00+00:00", std::nullopt},
        {"2025-13-01 00:00:00+00:00", std::nullopt},
        {"2025-03-01 24:00:00+00:00", std::nullopt},
        {"2025-03-01 14:05:60+00:00", std::nullopt},
        {"2025-03-01 14:05:09", std::nullopt},
        {"2025-03-01 14:05:09Z", std::nullopt},
        {"2025-03-01T14:05:09+00:00", std::nullopt},
        {"2025-03-01 14:05:09.+00:00", std::nullopt},
        {"2025-03-01 14:05:09.1234567891+00:00", std::nullopt},
        {"2025-03-01 14:05:09+00:00 ", std::nullopt},
        {"2025-03-01 14:05:09+0000", std::nullopt},
        {"25-03-01 14:05:09+00:00", std::nullopt},
        {"9999-12-31 23:59:59+00:00", std::nullopt},  // beyond the clock's range
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_timestamp(c.text), c.expected);
    }
}

TEST(Timestamp, AnyInstantRoundTripsToTheNanosecond) {
    // The fixed seed makes any failure reproducible.
    std::mt19937_64 random(7);
    // The span runs from roughly 63 years before 1970 to about 222 years after it, in nanoseconds.
    std::uniform_int_distribution<std::int64_t> spread(-2'000'000'000'000'000'000,
                                                       7'000'000'000'000'000'000);
    for (int i = 0; i < 1000; ++i) {
        // duration_cast truncates to the clock's own resolution, so the round trip compares values
        // the clock can actually hold.
        lang::TimePoint time{duration_cast<lang::TimePoint::duration>(nanoseconds{spread(random)})};
        ASSERT_EQ(parse_timestamp(format_timestamp(time)), time) << format_timestamp(time);
    }
}

}  // namespace
