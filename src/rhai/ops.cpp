/*
 * Implements the binary and unary operators on script values, used both when a script runs and
 * when the parser folds constant expressions. binary_op reads a shared operand through its
 * pointer, sends `in` and `!in` to contains_value with the operands swapped, then picks a branch
 * by the pair of operand types, passing number pairs to int_op or float_op. No path throws: a
 * failing operator records a message in the caller's RuntimeError and returns unit, so callers
 * must check err.failed before using the result.
 */
#include "rhai/ops.h"

#include <cfloat>
#include <cmath>

namespace rhai {

// Compares relative to the larger magnitude, so 1e10 and 1e10 + 1e-6 differ by about 1e-16 of
// their size and count as equal. When either side is zero the difference is absolute, so 0 and
// 1e-20 also compare equal. Returns -1, 0 or 1.
int float_cmp(double a, double b) {
    if (a == b) return 0;
    double m = (a == 0.0 || b == 0.0) ? 1.0 : std::fmax(std::fabs(a), std::fabs(b));
    double d = (a - b) / m;
    if (std::fabs(d) <= DBL_EPSILON) return 0;
    return d > 0 ? 1 : -1;
}

namespace {

// Common failure for an operator that has no meaning for this pair of types; the message names the
// operator's symbol and both type names.
Value no_op(const char* op, const Value& a, const Value& b, RuntimeError& err) {
    return err.fail(std::string("Function not found: ") + op + " (" + type_name(a) + ", " +
                    type_name(b) + ")");
}

// Indexes the symbol table by the BinOp value, so the table's order has to follow the enum's; any
// value past the end prints as "?".
const char* op_name(BinOp op) {
    static const char* names[] = {"+",  "-",  "*", "/",  "%", "**", "<<", ">>", "&", "|",
                                  "^",  "==", "!=", "<", "<=", ">", ">=", "in", "!in"};
    return op < sizeof(names) / sizeof(names[0]) ? names[op] : "?";
}

// Turns a three-way result c (negative, zero or positive) into the truth of a comparison operator;
// a non-comparison operator yields false.
bool cmp_result(BinOp op, int c) {
    switch (op) {
        case kEq:
            return c == 0;
        case kNe:
            return c != 0;
        case kLt:
            return c < 0;
        case kLe:
            return c <= 0;
        case kGt:
            return c > 0;
        case kGe:
            return c >= 0;
        default:
            return false;
    }
}

// Relies on kEq through kGe being consecutive in BinOp.
bool is_cmp(BinOp op) { return op >= kEq && op <= kGe; }

// Declared ahead because the two shift helpers call each other for negative counts.
std::int64_t shift_left(std::int64_t a, std::int64_t n);
// A negative count shifts the other way: shift_right(8, -2) is shift_left(8, 2) = 32. INT64_MIN
// cannot be negated, so it is treated as a left shift of 64 or more, giving 0. Counts of 64 or
// more fill with the sign bit, so -8 >> 70 is -1.
std::int64_t shift_right(std::int64_t a, std::int64_t n) {
    if (n < 0) return n == INT64_MIN ? 0 : shift_left(a, -n);
    if (n >= 64) return a < 0 ? -1 : 0;
    return a >> n;
}
// Shifts through uint64_t so bits fall off the top without signed overflow; 1 << 63 gives
// INT64_MIN. Counts of 64 or more give 0, and a count of INT64_MIN acts as a right shift of 64 or
// more, giving -1 or 0 by the sign of a.
std::int64_t shift_left(std::int64_t a, std::int64_t n) {
    if (n < 0) return n == INT64_MIN ? (a < 0 ? -1 : 0) : shift_right(a, -n);
    if (n >= 64) return 0;
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) << n);
}

// Integer arithmetic with overflow checked by the compiler builtins; the six comparisons fall
// through to the default branch.
Value int_op(BinOp op, std::int64_t a, std::int64_t b, RuntimeError& err) {
    std::int64_t r;
    switch (op) {
        case kAdd:
            if (__builtin_add_overflow(a, b, &r)) return err.fail("Arithmetic overflow: +");
            return Value::integer(r);
        case kSub:
            if (__builtin_sub_overflow(a, b, &r)) return err.fail("Arithmetic overflow: -");
            return Value::integer(r);
        case kMul:
            if (__builtin_mul_overflow(a, b, &r)) return err.fail("Arithmetic overflow: *");
            return Value::integer(r);
        case kDiv:
            if (b == 0) return err.fail("Division by zero");
            // INT64_MIN / -1 would be 2^63, one more than the largest int64.
            if (a == INT64_MIN && b == -1) return err.fail("Arithmetic overflow: /");
            return Value::integer(a / b);
        case kMod:
            if (b == 0) return err.fail("Modulo by zero");
            // Any value modulo -1 is 0; returning early keeps INT64_MIN % -1, which is undefined
            // behaviour in C++, from being evaluated.
            if (b == -1) return Value::integer(0);
            return Value::integer(a % b);
        // Square-and-multiply: 3 ** 5 has exponent bits 101, so result takes 3 and then 81, giving
        // 243. The base is squared only while exponent bits remain, so an unused last squaring
        // cannot report overflow; 0 ** 0 skips the loop and gives 1.
        case kPow: {
            if (b < 0) return err.fail("Integer raised to a negative power");
            std::int64_t result = 1, base = a;
            std::int64_t e = b;
            while (e > 0) {
                if (e & 1) {
                    if (__builtin_mul_overflow(result, base, &result))
                        return err.fail("Arithmetic overflow: **");
                }
                e >>= 1;
                if (e > 0 && __builtin_mul_overflow(base, base, &base))
                    return err.fail("Arithmetic overflow: **");
            }
            return Value::integer(result);
        }
        case kShl:
            return Value::integer(shift_left(a, b));
        case kShr:
            return Value::integer(shift_right(a, b));
        case kBitAnd:
            return Value::integer(a & b);
        case kBitOr:
            return Value::integer(a | b);
        case kBitXor:
            return Value::integer(a ^ b);
        default:
            return Value::boolean(cmp_result(op, a < b ? -1 : a > b ? 1 : 0));
    }
}

// IEEE arithmetic with no error path: 1.0 / 0.0 gives infinity and fmod by zero gives NaN. A NaN
// operand makes every comparison false except !=.
Value float_op(BinOp op, double a, double b) {
    switch (op) {
        case kAdd:
            return Value::floating(a + b);
        case kSub:
            return Value::floating(a - b);
        case kMul:
            return Value::floating(a * b);
        case kDiv:
            return Value::floating(a / b);
        case kMod:
            return Value::floating(std::fmod(a, b));
        case kPow:
            return Value::floating(std::pow(a, b));
        default:
            if (is_cmp(op)) {
                if (std::isnan(a) || std::isnan(b)) return Value::boolean(op == kNe);
                return Value::boolean(cmp_result(op, float_cmp(a, b)));
            }
            return Value();
    }
}

// Normalises string_view::compare, which may return any negative or positive number, to -1, 0 or 1
// in byte order.
int str_cmp(std::string_view a, std::string_view b) {
    int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Encodes a character as UTF-8 text so it can be compared with or joined to strings.
std::string char_str(char32_t c) {
    std::string s;
    append_utf8(s, c);
    return s;
}

// Removes every occurrence of pat from s.
std::string remove_all(std::string_view s, std::string_view pat) {
    // An empty pattern would match at every position without advancing, so s comes back unchanged.
    // Example: "banana" with pattern "an" copies "b", skips "an" twice and appends the final "a",
    // giving "ba".
    if (pat.empty()) return std::string(s);
    std::string out;
    std::size_t i = 0;
    for (;;) {
        std::size_t j = s.find(pat, i);
        if (j == std::string_view::npos) break;
        out.append(s.substr(i, j - i));
        i = j + pat.size();
    }
    out.append(s.substr(i));
    return out;
}

}  // namespace

Value binary_op(BinOp op, const Value& a0, const Value& b0, RuntimeError& err) {
    // A Shared operand is read through its pointer, one level deep, so shared values take part in
    // operators like plain ones.
    const Value& a = a0.is(Type::Shared) ? *a0.sh()->vptr() : a0;
    const Value& b = b0.is(Type::Shared) ? *b0.sh()->vptr() : b0;
    // In `x in c` the container is the right operand, hence the swapped arguments.
    if (op == kIn) return contains_value(b, a, err);
    if (op == kNotIn) {
        Value r = contains_value(b, a, err);
        // On failure the unit result is passed on as is instead of being negated into true.
        return err.failed ? r : Value::boolean(!r.b());
    }
    Type ta = a.type(), tb = b.type();
    if (ta == Type::Int && tb == Type::Int) return int_op(op, a.i(), b.i(), err);
    // A mixed int and float pair is computed in double: 2 + 0.5 gives 2.5.
    if ((ta == Type::Float || ta == Type::Int) && (tb == Type::Float || tb == Type::Int)) {
        double x = ta == Type::Float ? a.f() : static_cast<double>(a.i());
        double y = tb == Type::Float ? b.f() : static_cast<double>(b.i());
        if (op == kPow && ta == Type::Float && tb == Type::Int) {
            return Value::floating(std::pow(x, static_cast<double>(b.i())));
        }
        // The arithmetic operators are those up to kPow in the enum; bitwise and shift operators
        // on a float end in "Function not found".
        if (op <= kPow || is_cmp(op)) return float_op(op, x, y);
        return no_op(op_name(op), a, b, err);
    }
    if (ta == Type::Str || tb == Type::Str) {
        // With any string operand, + concatenates what append_display writes for a and then for b,
        // so a string plus a number gives a string.
        if (op == kAdd) {
            std::string s;
            append_display(s, a);
            append_display(s, b);
            return Value::string(std::move(s));
        }
        // Subtraction works only with a string on the left: every occurrence of the right-hand
        // string or character is removed.
        if (op == kSub && ta == Type::Str && (tb == Type::Str || tb == Type::Char)) {
            std::string pat = tb == Type::Str ? std::string(b.sv()) : char_str(b.c());
            return Value::string(remove_all(a.sv(), pat));
        }
        if (is_cmp(op)) {
            if (ta == Type::Str && tb == Type::Str)
                return Value::boolean(cmp_result(op, str_cmp(a.sv(), b.sv())));
            // A character is compared with a string as its one-character UTF-8 string. Any other
            // mixed pair is unequal and unordered, so only != is true.
            if (ta == Type::Char)
                return Value::boolean(cmp_result(op, str_cmp(char_str(a.c()), b.sv())));
            if (tb == Type::Char)
                return Value::boolean(cmp_result(op, str_cmp(a.sv(), char_str(b.c()))));
            return Value::boolean(op == kNe);
        }
        return no_op(op_name(op), a, b, err);
    }
    if (ta == Type::Char && tb == Type::Char) {
        // Two characters joined with + give a string, not a character.
        if (op == kAdd) return Value::string(char_str(a.c()) + char_str(b.c()));
        if (is_cmp(op))
            return Value::boolean(cmp_result(op, a.c() < b.c() ? -1 : a.c() > b.c() ? 1 : 0));
        return no_op(op_name(op), a, b, err);
    }
    if (ta == Type::Bool && tb == Type::Bool) {
        // &, | and ^ on booleans act as logical operators over two values that are already
        // computed; ordering puts false before true.
        switch (op) {
            case kBitAnd:
                return Value::boolean(a.b() && b.b());
            case kBitOr:
                return Value::boolean(a.b() || b.b());
            case kBitXor:
                return Value::boolean(a.b() != b.b());
            default:
                if (is_cmp(op)) return Value::boolean(cmp_result(op, int(a.b()) - int(b.b())));
                return no_op(op_name(op), a, b, err);
        }
    }
    if (ta == Type::Unit && tb == Type::Unit) {
        // Unit equals unit; ordering comparisons between two units are false.
        if (op == kEq) return Value::boolean(true);
        if (op == kNe) return Value::boolean(false);
        if (is_cmp(op)) return Value::boolean(false);
        return no_op(op_name(op), a, b, err);
    }
    if (ta == Type::Array && tb == Type::Array) {
        if (op == kAdd) {
            // Concatenation copies a's elements and then appends b's; neither operand is changed.
            std::vector<Value> v = a.arr_ref();
            v.insert(v.end(), b.arr_ref().begin(), b.arr_ref().end());
            return Value::array(std::move(v));
        }
        if (op == kEq || op == kNe) return Value::boolean(values_equal(a, b) == (op == kEq));
        return no_op(op_name(op), a, b, err);
    }
    if (ta == Type::Map && tb == Type::Map) {
        if (op == kAdd) {
            // Merges into a copy of a, with b's keys replacing a's. A borrowed map holds plain
            // strings, which are wrapped as string values.
            Value r = a;
            MapData& m = r.map_mut();
            if (b.map_borrowed()) {
                for (const auto& [k, s] : *b.bmap()) m.insert_or_assign(std::string(k), Value::string(s));
            } else {
                for (const auto& [k, v] : b.mapobj()->m) m[k] = v;
            }
            return r;
        }
        if (op == kEq || op == kNe) return Value::boolean(values_equal(a, b) == (op == kEq));
        return no_op(op_name(op), a, b, err);
    }
    // Fallback: values of the same type compare for equality with values_equal, values of
    // different types are only unequal, ordering is false, and any other operator is not found.
    if (ta == tb && (op == kEq || op == kNe)) return Value::boolean(values_equal(a, b) == (op == kEq));
    if (is_cmp(op) && ta != tb) return Value::boolean(op == kNe);
    if (is_cmp(op)) return Value::boolean(false);
    return no_op(op_name(op), a, b, err);
}

// Negating INT64_MIN fails because +2^63 does not fit in int64; a float flips its sign, and no
// other type has a unary minus.
Value negate(const Value& v0, RuntimeError& err) {
    const Value& v = v0.is(Type::Shared) ? *v0.sh()->vptr() : v0;
    if (v.is(Type::Int)) {
        if (v.i() == INT64_MIN) return err.fail("Arithmetic overflow: -");
        return Value::integer(-v.i());
    }
    if (v.is(Type::Float)) return Value::floating(-v.f());
    return err.fail(std::string("Function not found: - (") + type_name(v) + ")");
}

}  // namespace rhai
