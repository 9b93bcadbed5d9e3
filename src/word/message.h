#pragma once

#include <variant>

namespace word {

struct Back { bool operator==(const Back&) const = default; };

using WordMessage = std::variant<Back>;

}  // namespace word
