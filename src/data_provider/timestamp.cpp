/*
 * Converts between a time point and the text "YYYY-MM-DD hh:mm:ss[.fraction]±hh:mm".
 * format_timestamp splits the instant into a calendar day and a time of day, and it always writes
 * the offset +00:00. parse_timestamp walks the text with one shared cursor through the two
 * helpers, which move it only when they succeed. It then checks the ranges and folds the offset
 * into seconds since the epoch before scaling to nanoseconds.
 */
#include "data_provider/timestamp.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <limits>

namespace data_provider {

namespace {

using namespace std::chrono;

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

// Reads exactly `count` decimal digits at `pos`.
bool read_digits(std::string_view text, std::size_t& pos, std::size_t count, int& out) {
    // Written as size minus pos so that no addition can overflow; every caller keeps pos at or
    // below the size, so the subtraction cannot wrap.
    if (text.size() - pos < count) return false;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        char c = text[pos + i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    pos += count;
    out = value;
    return true;
}

bool expect(std::string_view text, std::size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

}  // namespace

std::string format_timestamp(lang::TimePoint time) {
    auto ns = time_point_cast<nanoseconds>(time);
    // floor, not truncation toward zero, puts an instant before 1970 on the day it belongs to and
    // keeps the time of day non-negative. One nanosecond before the epoch gives 1969-12-31 and
    // 23:59:59.999999999.
    auto day = floor<days>(ns);
    year_month_day date{day};
    hh_mm_ss clock{ns - day};
    std::int64_t nanos = clock.subseconds().count();

    std::string fraction;
    // Picks the shortest exact width: 120000000 ns prints ".120", 120500000 prints ".120500",
    // 120500001 prints all nine digits, and zero prints nothing.
    if (nanos % 1'000'000 == 0) {
        if (nanos != 0) fraction = fmt::format(".{:03}", nanos / 1'000'000);
    } else if (nanos % 1'000 == 0) {
        fraction = fmt::format(".{:06}", nanos / 1'000);
    } else {
        fraction = fmt::format(".{:09}", nanos);
    }
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}{}+00:00", int(date.year()),
                       unsigned(date.month()), unsigned(date.day()), clock.hours().count(),
                       clock.minutes().count(), clock.seconds().count(), fraction);
}

std::optional<lang::TimePoint> parse_timestamp(std::string_view text) {
    std::size_t pos = 0;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!read_digits(text, pos, 4, y) || !expect(text, pos, '-') ||
        !read_digits(text, pos, 2, mo) || !expect(text, pos, '-') ||
        !read_digits(text, pos, 2, d) || !expect(text, pos, ' ') || !read_digits(text, pos, 2, h) ||
        !expect(text, pos, ':') || !read_digits(text, pos, 2, mi) || !expect(text, pos, ':') ||
        !read_digits(text, pos, 2, s)) {
        return std::nullopt;
    }

    std::int64_t nanos = 0;
    // The digits of the fraction are read as an integer and then padded on the right to nine
    // places, so ".5" becomes 500000000 and ".000123" becomes 123000.
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        std::size_t digits = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            // More than nine digits is refused rather than rounded, which also keeps nanos below
            // 10^9.
            if (++digits > 9) return std::nullopt;
            nanos = nanos * 10 + (text[pos] - '0');
            ++pos;
        }
        if (digits == 0) return std::nullopt;
        for (std::size_t i = digits; i < 9; ++i) nanos *= 10;
    }

    // An offset must be written out with its sign; "Z" or a missing offset gives nothing.
    if (pos >= text.size() || (text[pos] != '+' && text[pos] != '-')) return std::nullopt;
    int sign = text[pos] == '-' ? -1 : 1;
    ++pos;
    int off_h = 0, off_m = 0;
    if (!read_digits(text, pos, 2, off_h) || !expect(text, pos, ':') ||
        !read_digits(text, pos, 2, off_m) || pos != text.size()) {
        return std::nullopt;
    }

    year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    // date.ok() refuses impossible days such as 2023-02-29, and s > 59 refuses a leap second of
    // 60. Offsets up to 23:59 pass in either direction.
    if (!date.ok() || h > 23 || mi > 59 || s > 59 || off_h > 23 || off_m > 59) return std::nullopt;

    // In seconds first: the nanosecond clock spans only the years 1677 to 2262, and a date
    // outside it must be refused rather than wrap around.
    std::int64_t seconds = std::int64_t{sys_days{date}.time_since_epoch().count()} * 86'400 +
                           h * 3'600 + mi * 60 + s - sign * (off_h * 3'600 + off_m * 60);
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    // The upper bound leaves room for adding nanos after the multiplication. Because nanos is
    // never negative, only the product has to stay above the minimum.
    if (seconds > (kMax - nanos) / kNanosPerSecond || seconds < kMin / kNanosPerSecond) {
        return std::nullopt;
    }
    nanoseconds since_epoch{seconds * kNanosPerSecond + nanos};
    // duration_cast truncates toward zero when the clock's own tick is coarser than a nanosecond.
    return lang::TimePoint{duration_cast<lang::TimePoint::duration>(since_epoch)};
}

}  // namespace data_provider
