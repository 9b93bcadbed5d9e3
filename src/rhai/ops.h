#pragma once

// Operators shared by the evaluator and the compiler's constant folding.

#include <string>

#include "rhai/ast.h"
#include "rhai/value.h"

namespace rhai {

struct RuntimeFailure {
    std::string message;
    Value thrown;  // the value of `throw`, or the message for other errors
    bool fatal = false;  // a limit was exceeded: `catch` does not stop it
};

[[noreturn]] void fail_rt(const std::string& message);

// Throws RuntimeFailure on a type error or an arithmetic error.
Value binary_op(BinOp op, const Value& a, const Value& b);
Value negate(const Value& v);

// Rhai's approximate float comparison (sign of a - b, or 0 when within epsilon).
int float_cmp(double a, double b);

}  // namespace rhai
