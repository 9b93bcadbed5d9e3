#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lang/card_stat.h"

namespace data_provider {

// The text form of a card statistic's last_opened: "2025-03-01 14:05:09.123+00:00". The fraction
// has 3, 6 or 9 digits, as few as keep the instant exact, and is left out when zero.
std::string format_timestamp(lang::TimePoint time);

// Reads that form back. Any fraction of 1 to 9 digits and any offset ±hh:mm are accepted and
// the result is the same instant in UTC; anything else gives nothing.
std::optional<lang::TimePoint> parse_timestamp(std::string_view text);

}  // namespace data_provider
