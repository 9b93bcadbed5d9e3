#pragma once

#include <variant>

namespace dictionary_test {

struct Finish { bool operator==(const Finish&) const = default; };

using DictionaryQuizMessage = std::variant<Finish>;

}  // namespace dictionary_test
