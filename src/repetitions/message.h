#pragma once

#include <variant>

namespace repetitions {

struct Back { bool operator==(const Back&) const = default; };

using RepetitionsMessage = std::variant<Back>;

}  // namespace repetitions
