#pragma once

#include <variant>

#include "lang/card_stat.h"

namespace repetition {

struct Answer {
    lang::Grade grade;
    bool operator==(const Answer&) const = default;
};
struct Back { bool operator==(const Back&) const = default; };
struct Play { bool operator==(const Play&) const = default; };
// The end of a pronunciation, whether it played or failed.
struct PlayFinished { bool operator==(const PlayFinished&) const = default; };

using RepetitionMessage = std::variant<Answer, Back, Play, PlayFinished>;

}  // namespace repetition
