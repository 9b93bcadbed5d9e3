// Filters that never end, grow without bound or nest too deeply must fail quickly and cleanly.

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "lang/card_set_settings.h"
#include "rhai/engine.h"

namespace {

// Separates a script the compiler rejects, one that compiled but failed while running, and one
// that finished with a value.
enum class Outcome { CompileError, RuntimeError, Value };

// Each script gets a fresh engine, so budget or depth used by one case cannot affect the next.
Outcome run(const std::string& script) {
    rhai::Engine engine;
    auto compiled = engine.compile(script, {});
    if (!compiled) return Outcome::CompileError;
    return engine.eval(*compiled, nullptr).ok ? Outcome::Value : Outcome::RuntimeError;
}

struct LimitCase {
    const char* what;
    std::string script;
    Outcome expected;
};

// Listings name the case instead of dumping its bytes.
void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.what; }

// Builds the 100,000-deep nesting inputs and the long flat sum.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

class Limit : public ::testing::TestWithParam<LimitCase> {};

// Compares only the kind of outcome, not the message, so any limit that stops a runaway case
// passes.
TEST_P(Limit, EndsWithAnError) { EXPECT_EQ(run(GetParam().script), GetParam().expected); }

// Endless loops and unbounded growth must fail at run time, including f(60) with two calls per
// level, which would need about 2^60 calls. Nesting 100,000 deep is rejected by the compiler. A
// 60-deep recursion and a flat sum of 100,000 terms still give values, so the limits cap depth and
// work rather than length.
INSTANTIATE_TEST_SUITE_P(
    Limits, Limit,
    ::testing::Values(
        LimitCase{"endless loop", "loop {}", Outcome::RuntimeError},
        LimitCase{"endless while", "let i = 0; while true { i += 1; }", Outcome::RuntimeError},
        LimitCase{"doubling string", "let s = \"a\"; loop { s += s; }", Outcome::RuntimeError},
        LimitCase{"doubling array", "let a = [1]; loop { a += a; }", Outcome::RuntimeError},
        LimitCase{"growing map", "let m = #{}; let i = 0; loop { m[`${i}`] = i; i += 1; }",
                  Outcome::RuntimeError},
        LimitCase{"huge pad", "let s = \"\"; s.pad(2000000000, \"ab\"); s", Outcome::RuntimeError},
        LimitCase{"huge range", "let a = range(0, 2000000000, 1); a.len()", Outcome::RuntimeError},
        LimitCase{"endless recursion", "fn f(x) { f(x + 1) } f(0)", Outcome::RuntimeError},
        LimitCase{"mutual recursion", "fn a(x) { b(x) } fn b(x) { a(x) } a(1)",
                  Outcome::RuntimeError},
        LimitCase{"recursive closure", "let o = #{f: || this.f()}; o.f()", Outcome::RuntimeError},
        LimitCase{"exponential calls", "fn f(n) { if n == 0 { 0 } else { f(n - 1) + f(n - 1) } } f(60)",
                  Outcome::RuntimeError},
        LimitCase{"deeply nested array value", "let a = []; loop { a = [a]; }", Outcome::RuntimeError},
        LimitCase{"catch cannot swallow the budget", "loop { try { loop {} } catch {} }",
                  Outcome::RuntimeError},
        LimitCase{"nested parentheses", repeat("(", 100000) + "1" + repeat(")", 100000),
                  Outcome::CompileError},
        LimitCase{"nested blocks", repeat("{", 100000) + repeat("}", 100000), Outcome::CompileError},
        LimitCase{"nested unary", repeat("-", 100000) + "1", Outcome::CompileError},
        LimitCase{"nested arrays", repeat("[", 100000) + repeat("]", 100000), Outcome::CompileError},
        LimitCase{"nested interpolation", repeat("`${", 200000) + repeat("}`", 200000),
                  Outcome::CompileError},
        LimitCase{"deep recursion within the limit",
                  "fn f(n) { if n == 0 { 0 } else { 1 + f(n - 1) } } f(60)", Outcome::Value},
        LimitCase{"long flat sum", "0" + repeat(" + 1", 100000), Outcome::Value}),
    [](const ::testing::TestParamInfo<LimitCase>& info) {
        // Turns each description into a valid test name by replacing every character that is not a
        // letter or digit with '_'.
        std::string name = info.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// Over many words, the budget applies to each word on its own: nothing is selected and the call
// returns (the time it takes is a benchmark's business, not a test's).
TEST(Limits, EndlessFiltersOverManyWordsSelectNothing) {
    // Twenty thousand copies of one word; each word runs out of budget on its own, so no word is
    // selected and the call still returns.
    std::vector<lang::WordData> words(20000, lang::WordData{1, "猫", "кошка", "n5", {}, 1});
    for (const char* filter : {"loop {}", "let s = \"a\"; loop { s += s; }"}) {
        lang::CardSetSettings set;
        set.filter = filter;
        EXPECT_TRUE(set.get_word_list(words, {{1, "Слова"}}).empty()) << filter;
    }
}

TEST(Limits, AnOrdinaryFilterStaysFarBelowTheBudget) {
    // A learner's longer filter: loops over tags and readings several times.
    const char* filter = R"(
        let hits = 0;
        for round in 0..20 {
            for t in tags.split(",") { t.trim(); if t.starts_with("n") { hits += 1; } }
            if more.reading?.contains("ね") ?? false { hits += 1; }
        }
        hits == 40
    )";
    lang::CardSetSettings set;
    set.filter = filter;
    // An empty group list is passed, which this filter never consults.
    std::vector<lang::WordData> words{{1, "猫", "кошка", "n5", {{"reading", "ねこ"}}, 1}};
    EXPECT_EQ(set.get_word_list(words, {}).size(), 1u);
}

}  // namespace
