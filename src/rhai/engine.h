#pragma once

// An interpreter of the Rhai scripting language, for card-set filters: compile a script once,
// then evaluate it many times with a fresh scope of host variables.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rhai/value.h"

namespace rhai {

// Bounds that keep any script quick and the native stack safe. A run that exceeds one of them
// ends with a run-time error.
struct Limits {
    std::uint64_t max_operations = 10'000'000;  // per evaluation (about 50 ms)
    int max_call_depth = 64;
    int max_expr_depth = 64;           // nesting in the main script (compile error beyond)
    int max_function_expr_depth = 32;  // nesting inside function bodies
    // Sizes stay below the allocator's threshold for mapping fresh pages (128 KiB with glibc):
    // page faults would cost far more than the operations that are counted.
    std::size_t max_string_size = 32 * 1024;  // bytes
    std::size_t max_array_size = 2'000;
    std::size_t max_map_size = 2'000;
    std::size_t max_stack_bytes = 1024 * 1024;  // native stack one evaluation may use
};

struct Program;

// A compiled script. Values produced by an evaluation may borrow texts from it, so it must
// outlive them.
class Script {
public:
    const std::vector<std::string>& scope_names() const;

private:
    friend class Engine;
    std::shared_ptr<const Program> prog_;
};

struct EvalResult {
    bool ok = false;
    Value value;        // when ok
    std::string error;  // when not ok
};

class Engine {
public:
    explicit Engine(Limits limits = {}) : limits_(limits) {}

    // scope_names: the variables the host will push, in order. On failure returns nothing and
    // fills error (when given).
    std::optional<Script> compile(std::string_view source,
                                  const std::vector<std::string>& scope_names,
                                  std::string* error = nullptr) const;

    // scope holds one value per scope name, in order; the evaluation takes them over (they are
    // left changed or empty). A compiled script may be evaluated by one thread at a time.
    EvalResult eval(const Script& script, Value* scope) const;

    // True exactly when the evaluation succeeds with the boolean true. The run may use at most
    // cap operations, the limit and what *budget holds; what it cost is taken from *budget. A run
    // that fails costs no more than the steps that led to the error.
    bool eval_is_true(const Script& script, Value* scope, std::uint64_t* budget = nullptr,
                      std::uint64_t cap = UINT64_MAX) const;

    const Limits& limits() const { return limits_; }

private:
    Limits limits_;
};

}  // namespace rhai
