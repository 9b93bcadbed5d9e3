#pragma once

#include <variant>

namespace dictionary {

struct Back { bool operator==(const Back&) const = default; };

using DictionaryMessage = std::variant<Back>;

}  // namespace dictionary
