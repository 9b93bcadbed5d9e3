// Run-time errors: a failing step ends the run at once, wherever it happens, and nothing after it
// runs; `catch` resumes exactly there; the next run of the same engine starts clean.

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "rhai/engine.h"

namespace {

// The value as its display text, or "error: " and the message.
std::string outcome(const rhai::Engine& engine, const std::string& source) {
    // Compile failures also come back as text, under their own prefix, so a case that does not
    // compile cannot pass for a run-time error.
    std::string error;
    auto script = engine.compile(source, {}, &error);
    if (!script) return "compile error: " + error;
    rhai::EvalResult r = engine.eval(*script, nullptr);
    return r.ok ? rhai::display(r.value) : "error: " + r.error;
}

struct ErrorCase {
    const char* what;
    const char* script;
    const char* expected;
};

class RunTimeError : public ::testing::TestWithParam<ErrorCase> {};

// Each case runs on a fresh engine. The same engine then runs a 30-deep recursion that returns 7,
// showing that a failed run leaves no state behind.
TEST_P(RunTimeError, EndsTheRunWhereItHappens) {
    rhai::Engine engine;
    EXPECT_EQ(outcome(engine, GetParam().script), GetParam().expected) << GetParam().script;
    // The same engine then runs a script that succeeds, unaffected.
    EXPECT_EQ(outcome(engine, "fn f(n) { if n == 0 { 7 } else { f(n - 1) } } f(30)"), "7");
}

// Worked examples: in the for loop, rounds i = 0 to 3 add 4, the throw stops the loop and catch
// adds 100, giving 104. Arguments, array items and interpolations are evaluated left to right, so
// only the first push runs and a.len() is 1. `map` sees only 1 and 0. Stack overflow and the
// operation budget pass through try unchanged.
INSTANTIATE_TEST_SUITE_P(
    Errors, RunTimeError,
    ::testing::Values(
        ErrorCase{"method of unit", "let m = #{}; m.reading.len() > 2",
                  "error: Function not found: len (())"},
        ErrorCase{"deep in a user function",
                  "fn f(n) { if n == 0 { 1 / 0 } else { 1 + f(n - 1) } } f(40)",
                  "error: Division by zero"},
        ErrorCase{"deep in a user function, caught",
                  "fn f(n) { if n == 0 { 1 / 0 } else { f(n - 1) } } let r = 0;"
                  " try { f(40); r = 1; } catch (e) { r = e; } r",
                  "Division by zero"},
        ErrorCase{"in a closure given to map: later items are not visited",
                  "let seen = []; try { [1, 0, 2].map(|x| { seen.push(x); 6 / x }); } catch {}"
                  " seen",
                  "[1, 0]"},
        ErrorCase{"in a closure given to filter", "[3, 2, 1, 0].filter(|x| 6 % x == 0).len()",
                  "error: Modulo by zero"},
        ErrorCase{"in a for loop: no further rounds",
                  "let n = 0; try { for i in 0..10 { n += 1; if i == 3 { throw \"stop\"; } } }"
                  " catch (e) { n += 100; } n",
                  "104"},
        ErrorCase{"in a while loop", "let n = 0; while true { n += 1; if n == 5 { ().len(); } } n",
                  "error: Function not found: len (())"},
        ErrorCase{"nested without try", "for i in 0..3 { if true { loop { let x = 1 / 0; } } }",
                  "error: Division by zero"},
        ErrorCase{"in an argument: the following ones are not evaluated",
                  "fn f(x, y, z) { 0 } let a = []; try { f(a.push(1), 1 / 0, a.push(2)); }"
                  " catch {} a.len()",
                  "1"},
        ErrorCase{"in an array literal",
                  "let a = []; try { let b = [a.push(1), 1 / 0, a.push(2)]; }"
                  " catch {} a.len()",
                  "1"},
        ErrorCase{
            "in a string interpolation",
            "let a = []; try { let s = `${a.push(1)}${1 / 0}${a.push(2)}`; } catch {} a.len()",
            "1"},
        ErrorCase{"the first error is the one reported", "let x = [1 / 0, \"a\" - 1]; x",
                  "error: Division by zero"},
        ErrorCase{"a caught error is gone", "let r = try { 1 / 0 } catch { 2 }; r + 1", "3"},
        ErrorCase{
            "a method's target keeps its changes",
            "fn grow() { this.push(2); 1 / 0 } let a = [1]; try { a.grow(); } catch {} a.len()",
            "2"},
        ErrorCase{"a sort comparison that fails", "let a = [[1], [2]]; a.sort(); a",
                  "error: Function not found: < (array, array)"},
        ErrorCase{"too deep calls are not caught", "fn f(x) { f(x + 1) } try { f(0) } catch { 1 }",
                  "error: Stack overflow: too many nested calls"},
        ErrorCase{"the budget is not caught", "try { loop {} } catch { 1 }",
                  "error: Too many operations"}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) {
        // Test names may hold only letters, digits and underscores, so every other character of
        // the description becomes '_'.
        std::string name = info.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// What a failing run takes from the budget is the steps that led to the error: nothing after
// it runs, however deep or loopy the place where it happened.
TEST(RunTimeError, CostsOnlyTheStepsBeforeIt) {
    // Each script fails early: on the first division, on the fifth round, after 40 calls, or on
    // the map's second item after two 100-round loops.
    rhai::Engine engine;
    for (const char* source : {
             "loop { let x = 1 / 0; }",
             "let n = 0; while true { n += 1; if n == 5 { ().len(); } }",
             "fn f(n) { if n == 0 { 1 / 0 } else { f(n - 1) } } f(40)",
             "[1, 0, 2, 3, 4, 5, 6, 7, 8, 9].map(|x| { for i in 0..100 { } 6 / x })",
         }) {
        auto script = engine.compile(source, {});
        ASSERT_TRUE(script) << source;
        // eval_is_true counts the budget down from one million. A failed run gives false, and at
        // most 2,000 units may be used.
        std::uint64_t budget = 1'000'000;
        EXPECT_FALSE(engine.eval_is_true(*script, nullptr, &budget)) << source;
        EXPECT_GT(budget, 1'000'000u - 2'000u) << source;
    }
}

}  // namespace
