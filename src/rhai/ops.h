#pragma once

// Operators shared by the evaluator and the compiler's constant folding.

#include <memory>
#include <string>

#include "rhai/ast.h"
#include "rhai/value.h"

namespace rhai {

// A run-time error on its way out of an evaluation. It travels as state that every step checks
// rather than as an exception: a filter that fails on most words must cost about as much as one
// that succeeds, and unwinding an exception costs microseconds.
struct RuntimeError {
    bool failed = false;
    bool fatal = false;  // a limit was exceeded: `catch` does not stop it
    // What failed: only an error pays for building and destroying it.
    struct Detail {
        std::string message;
        Value thrown;
        bool has_thrown = false;  // `throw` gave a value; other errors throw their message
    };
    std::unique_ptr<Detail> detail;

    // Records an error unless one is already on its way (the first one wins). Returns unit, the
    // result of whatever failed.
    [[gnu::cold, gnu::noinline]] Value fail(std::string m) {
        if (!failed) {
            failed = true;
            detail = std::make_unique<Detail>();
            detail->message = std::move(m);
        }
        return Value();
    }
    const std::string& message() const { return detail->message; }
    // The value a `catch` receives.
    Value take_thrown() {
        return detail->has_thrown ? std::move(detail->thrown) : Value::string(detail->message);
    }
    void clear() {
        failed = fatal = false;
        detail.reset();
    }
};

// On a type error or an arithmetic error, these record it in err and return unit.
Value binary_op(BinOp op, const Value& a, const Value& b, RuntimeError& err);
Value negate(const Value& v, RuntimeError& err);
Value contains_value(const Value& container, const Value& item, RuntimeError& err);

// Rhai's approximate float comparison (sign of a - b, or 0 when within epsilon).
int float_cmp(double a, double b);

}  // namespace rhai
