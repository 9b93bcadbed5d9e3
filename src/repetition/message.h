#pragma once

#include <variant>

namespace repetition {

struct Back { bool operator==(const Back&) const = default; };

using RepetitionMessage = std::variant<Back>;

}  // namespace repetition
