/*
 * Tree-walking evaluator of compiled Rhai programs: Engine::compile hands the source to
 * compile_program, and each run of a script builds an Interp that walks the Program's nodes over a
 * frame of value slots. Script errors are not exceptions: a failing step records the message in
 * err_ and returns, and its callers check failed() before going on; only break, continue and
 * return raised inside an expression travel as a thrown FlowSignal. Every step charges the
 * operation counter through tick, and call depth, native stack use and string, array and map sizes
 * are checked against Limits. A library call dispatches by builtin id, first to the table of the
 * target's type (str_fn, array_fn, map_fn, num_fn) and then to general_fn. Mutating methods work
 * on the variable's own storage found through lref, or on a copy that is stored back when script
 * callbacks may run in between.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <memory>
#include <exception>
#include <new>
#include <unordered_map>

#include "rhai/ast.h"
#include "rhai/builtins.h"
#include "rhai/engine.h"
#include "rhai/ops.h"
#include "rhai/parser.h"
#include "rhai/strutil.h"

namespace rhai {

int builtin_id(std::string_view name) {
    // The table is built once, on the first call; its keys point into the string literals made by
    // the macro, which live as long as the program.
    static const std::unordered_map<std::string_view, int> table = [] {
        std::unordered_map<std::string_view, int> t;
#define RHAI_BUILTIN_NAME(n) t.emplace(#n, kB_##n);
        RHAI_BUILTINS(RHAI_BUILTIN_NAME)
#undef RHAI_BUILTIN_NAME
        t.emplace("contains_all", kNoBuiltin);
        return t;
    }();
    auto it = table.find(name);
    return it == table.end() ? kNoBuiltin : it->second;
}

namespace {

// Indexed by builtin id: the same macro expansion as the enum makes position i the name of id i;
// builtin() uses it to word a not-found error.
const char* kBuiltinNames[] = {
#define RHAI_BUILTIN_STR(n) #n,
    RHAI_BUILTINS(RHAI_BUILTIN_STR)
#undef RHAI_BUILTIN_STR
};

// kFail: a run-time error is on its way out (in Interp::err_).
enum Flow { kNormal, kBreak, kContinue, kReturn, kFail };

// Carries break, continue or return out of an eval() call, which can only return a value, up to
// the nearest place that handles flows: a loop body, a function call, an inlined call or
// run_block. value is what ret_ held when it was raised.
struct FlowSignal {
    Flow flow;
    Value value;
};

// slots is the variable array of the running function or of the main script, indexed by a node's
// slot number a; self is what `this` names, null outside method calls.
struct Frame {
    Value* slots;
    Value* self;
};

// Call arguments: a few inline, more on the heap.
class Args {
public:
    Args() = default;
    Args(const Args&) = delete;
    Args& operator=(const Args&) = delete;
    // reserve must come before any push_back: with more than kInline values it switches to the
    // vector for good, and push_back writes the inline array only while not switched; eval_args
    // reserves the full count first.
    void reserve(std::size_t n) {
        if (n > kInline) {
            big_ = true;
            heap_.reserve(n);
        }
    }
    void push_back(Value v) {
        if (big_) {
            heap_.push_back(std::move(v));
        } else {
            inl_[n_++] = std::move(v);
        }
    }
    // data() and size() follow the same switch, so a caller sees one contiguous array either way.
    Value* data() { return big_ ? heap_.data() : inl_; }
    std::size_t size() const { return big_ ? heap_.size() : n_; }
    bool empty() const { return size() == 0; }
    Value& operator[](std::size_t i) { return data()[i]; }
    Value* begin() { return data(); }
    Value* end() { return data() + size(); }

private:
    static constexpr std::size_t kInline = 4;
    Value inl_[kInline];
    std::size_t n_ = 0;
    bool big_ = false;
    std::vector<Value> heap_;
};

// Shared values are the boxes that closures make of captured variables; deref reads through one
// level to the boxed value, so every user of the variable sees its current content.
inline const Value& deref(const Value& v) { return v.is(Type::Shared) ? *v.sh()->vptr() : v; }
inline Value& deref(Value& v) { return v.is(Type::Shared) ? *v.sh()->vptr() : v; }

// Encodes one code point as UTF-8, the form strings use, so a character can be searched for in a
// string or used as a map key.
std::string char_str(char32_t c) {
    std::string s;
    append_utf8(s, c);
    return s;
}

// Resolves a possibly negative character/element index; returns false when out of range.
bool norm_index(std::int64_t i, std::size_t len, std::size_t& out) {
    // -(i + 1) cannot overflow even for INT64_MIN. Example with len 5: -1 gives 4, -5 gives 0 and
    // -6 is out of range.
    if (i < 0) {
        if (static_cast<std::uint64_t>(-(i + 1)) >= len) return false;
        out = len - static_cast<std::size_t>(-(i + 1)) - 1;
        return true;
    }
    if (static_cast<std::uint64_t>(i) >= len) return false;
    out = static_cast<std::size_t>(i);
    return true;
}

// Start position for (start, len)-style arguments: negative counts from the end, clamped.
std::size_t clamp_start(std::int64_t start, std::size_t len) {
    // Negating INT64_MIN would overflow, so it becomes the largest distance, which clamps to 0.
    // Example with len 5: -2 gives 3, -9 gives 0, 7 gives 5.
    if (start < 0) {
        std::uint64_t back = start == INT64_MIN ? UINT64_MAX : static_cast<std::uint64_t>(-start);
        return back >= len ? 0 : len - static_cast<std::size_t>(back);
    }
    return static_cast<std::uint64_t>(start) >= len ? len : static_cast<std::size_t>(start);
}

// Character range [a, b) of a string-like of n characters from a range value (clamped).
void range_bounds(const Value& r, std::size_t n, std::size_t& a, std::size_t& b) {
    // The range is read in characters and the result is a half-open pair. Examples with n = 5:
    // 1..3 gives [1, 3), 1..=3 gives [1, 4), -3..-1 gives [2, 4), 1..=-1 gives [1, 4), and 3..1
    // gives the empty [3, 3).
    std::int64_t lo = r.range_lo();
    std::int64_t hi = r.range_hi();
    bool incl = r.range_inclusive();
    std::int64_t len = static_cast<std::int64_t>(n);
    auto fix = [&](std::int64_t x) -> std::int64_t {
        if (x < 0) {
            x = x == INT64_MIN ? 0 : len + x;
            if (x < 0) x = 0;
        }
        return x > len ? len : x;
    };
    std::int64_t s = fix(lo);
    std::int64_t e;
    if (incl) {
        if (hi < 0) {
            e = fix(hi);  // a negative inclusive end does not take its last character
        } else {
            // An inclusive end at or past the last character stops at n; hi + 1 cannot overflow
            // here because hi is below len.
            e = hi >= len ? len : hi + 1;
        }
    } else {
        e = fix(hi);
    }
    if (e > len) e = len;
    if (e < s) e = s;
    a = static_cast<std::size_t>(s);
    b = static_cast<std::size_t>(e);
}

// Substring search tuned for the short texts of a dictionary word.
std::size_t find_sub(std::string_view hay, std::string_view needle, std::size_t from = 0) {
    // Returns a byte offset in hay, or npos.
    const std::size_t n = hay.size(), m = needle.size();
    // An empty needle is found at from itself, as long as from is within the text.
    if (m == 0) return from <= n ? from : std::string_view::npos;
    // Testing m > n first keeps n - m from wrapping around in the unsigned subtraction.
    if (m > n || from > n - m) return std::string_view::npos;
    // Longer texts go to the library search; short ones are scanned for the first byte and then
    // compared with memcmp.
    if (n > 256) return hay.find(needle, from);
    const char first = needle[0];
    const char* h = hay.data();
    for (std::size_t i = from; i + m <= n; ++i) {
        if (h[i] == first && std::memcmp(h + i + 1, needle.data() + 1, m - 1) == 0) return i;
    }
    return std::string_view::npos;
}

// A stable merge sort that stays in bounds whatever the comparison answers: script comparators
// need not be consistent, which std::sort and std::stable_sort rely on.
template <class Less>
void safe_sort(std::vector<Value>& v, Less less) {
    const std::size_t n = v.size();
    if (n < 2) return;
    std::vector<Value> buf(n);
    // Bottom-up merge: runs of width 1, 2, 4 and so on are merged pairwise into buf, which is then
    // swapped in. Every index is written on each pass and the indices are bounded by mid and hi,
    // so whatever less answers the loops stay inside the array. A tie takes the left run's
    // element, which keeps equal elements in order.
    for (std::size_t width = 1; width < n; width *= 2) {
        for (std::size_t lo = 0; lo < n; lo += 2 * width) {
            const std::size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            std::size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) buf[k++] = less(v[j], v[i]) ? std::move(v[j++]) : std::move(v[i++]);
            while (i < mid) buf[k++] = std::move(v[i++]);
            while (j < hi) buf[k++] = std::move(v[j++]);
        }
        v.swap(buf);
    }
}

}  // namespace

// A membership test shared with the library's contains: strings search for a substring or a
// character, arrays compare elements with values_equal, maps test keys, and ranges test an integer
// against range_lo, range_end and, for an exclusive range, range_hi. Any other pairing records a
// "Function not found" error in err and returns what err.fail returns.
Value contains_value(const Value& container, const Value& item0, RuntimeError& err) {
    const Value& c = deref(container);
    const Value& item = deref(item0);
    switch (c.type()) {
        case Type::Str:
            if (item.is_str()) return Value::boolean(find_sub(c.sv(), item.sv()) != std::string_view::npos);
            if (item.is(Type::Char))
                return Value::boolean(c.sv().find(char_str(item.c())) != std::string_view::npos);
            break;
        case Type::Array:
            for (const auto& e : c.arr_ref())
                if (values_equal(e, item)) return Value::boolean(true);
            return Value::boolean(false);
        case Type::Map:
            if (item.is_str()) return Value::boolean(c.map_has(item.sv()));
            if (item.is(Type::Char)) return Value::boolean(c.map_has(char_str(item.c())));
            break;
        case Type::Range:
            if (item.is(Type::Int))
                return Value::boolean(item.i() >= c.range_lo() && item.i() < c.range_end() &&
                                      (c.range_inclusive() || item.i() < c.range_hi()));
            break;
        default:
            break;
    }
    return err.fail(std::string("Function not found: contains (") + type_name(c) + ", " +
                    type_name(item) + ")");
}

namespace {

// Runs one evaluation of a Program: it owns the operation count, the recorded error, the call
// depth, the native stack base and the registry of shared boxes, and is discarded when the run
// ends.
class Interp {
public:
    Interp(const Program& p, const Limits& l, std::uint64_t max_ops) : P(p), L(l), max_ops_(max_ops) {
        // Marks the native stack position at the start of the run; stack_ok measures how far the
        // stack has moved from here.
        char here;
        stack_base_ = reinterpret_cast<std::uintptr_t>(&here);
    }
    ~Interp() {
        // Closures may hold their own variables: clear every shared box to break cycles.
        for (SharedObj* s = shared_list_; s;) {
            // next is read before the release, which may free s. Moving the value out into dead
            // empties the box while it is still alive, so closures kept in it release their own
            // captures; the registry then drops the reference make_closure added.
            SharedObj* next = s->next_registered;
            Value dead = std::move(*s->vptr());
            if (--s->rc == 0) release_obj(s);
            s = next;
        }
    }

    Value run_main(Value* scope) {
        const std::size_t n = static_cast<std::size_t>(P.main_slots);
        const std::size_t nscope = static_cast<std::size_t>(P.nscope);
        Value out;
        // With no locals beyond the host variables, the host's scope array is the frame itself, so
        // the script's assignments to them are left in the caller's array.
        if (n == nscope) {
            // No variables of its own: the script runs right in the host's scope.
            Frame fr{scope, nullptr};
            run_block(fr, out);
            return out;
        }
        // Otherwise up to eight slots live on the native stack and more on the heap; the host
        // values are moved in, leaving the caller's scope moved-from.
        alignas(Value) unsigned char small[8 * sizeof(Value)];
        std::unique_ptr<unsigned char[]> big;
        unsigned char* raw = small;
        if (n > 8) {
            big.reset(new unsigned char[n * sizeof(Value)]);
            raw = big.get();
        }
        Value* slots = reinterpret_cast<Value*>(raw);
        for (std::size_t i = 0; i < nscope; ++i) new (slots + i) Value(std::move(scope[i]));
        for (std::size_t i = nscope; i < n; ++i) new (slots + i) Value();
        // The guard destroys all n constructed slots on every exit, including an exception such as
        // bad_alloc that Engine catches further up.
        struct Destroy {
            Value* s;
            std::size_t n;
            ~Destroy() {
                for (std::size_t i = 0; i < n; ++i) s[i].~Value();
            }
        } destroy{slots, n};
        Frame fr{slots, nullptr};
        run_block(fr, out);
        return out;
    }

    std::uint64_t ops_used() const { return ops_; }
    // The error that ended the run, if any.
    const RuntimeError& error() const { return err_; }

    // The result is meaningless when the run failed (see error()).
    void run_block(Frame& fr, Value& out) {
        try {
            const Node* main = P.main;
            // A main block of one expression (a kind from Const to Closure in the NK order, or
            // StrEqConst) is evaluated directly after one tick; this test depends on the
            // expression kinds staying together in that enum.
            if (main->kids.size() == 1 && main->kids[0]->k >= NK::Const &&
                (main->kids[0]->k <= NK::Closure || main->kids[0]->k == NK::StrEqConst)) {
                if (!tick()) return;
                out = eval(main->kids[0], fr);  // a lone expression
            } else if (exec_block(main, fr, out) == kReturn) {
                out = std::move(ret_);
            }
        } catch (FlowSignal& s) {
            out = std::move(s.value);
        }
    }

private:
    const Program& P;
    const Limits& L;
    std::uint64_t max_ops_;
    std::uint64_t ops_ = 0;
    RuntimeError err_;
    int depth_ = 0;
    std::uintptr_t stack_base_;
    SharedObj* shared_list_ = nullptr;
    Value ret_;

    // ---- errors and limits ----
    // Every step that can fail records the error and returns at once (unit, false or kFail); its
    // callers check failed() before they go on, so that nothing runs after the error.
    bool failed() const { return __builtin_expect(err_.failed, false); }
    [[gnu::cold, gnu::noinline]] Value fail(const char* m) { return err_.fail(m); }
    [[gnu::cold, gnu::noinline]] Value fail(std::string m) { return err_.fail(std::move(m)); }
    [[gnu::cold, gnu::noinline]] void error(const char* m) { err_.fail(m); }
    [[gnu::cold, gnu::noinline]] void error(std::string m) { err_.fail(std::move(m)); }
    [[gnu::cold, gnu::noinline]] Value fail_limit(const char* m) {
        // Only the first error is kept. fatal marks limit errors, which a try block does not
        // catch, so a script cannot loop on a caught limit.
        if (!err_.failed) {
            err_.fail(m);
            err_.fatal = true;
        }
        return Value();
    }
    // The checks answer whether the run may go on.
    [[nodiscard]] bool tick(std::uint64_t n = 1) {
        // The count grows even past the limit: with max_ops_ 10 and 9 used, tick(2) makes 11 and
        // fails. eval_is_true later charges this count, capped at the budget.
        ops_ += n;
        if (__builtin_expect(ops_ > max_ops_, false))
            return fail_limit("Too many operations"), false;
        return true;
    }
    [[nodiscard]] bool stack_ok() {
        char here;
        std::uintptr_t p = reinterpret_cast<std::uintptr_t>(&here);
        // The absolute distance works whichever way the stack grows.
        std::uintptr_t used = stack_base_ > p ? stack_base_ - p : p - stack_base_;
        if (used > L.max_stack_bytes) return fail_limit("Stack overflow"), false;
        return true;
    }
    [[nodiscard]] bool str_fits(std::size_t n) {
        // Size errors are ordinary ones, so unlike the limits in tick and stack_ok a try block can
        // catch them.
        if (n > L.max_string_size) return fail("Length of string too large"), false;
        return true;
    }
    [[nodiscard]] bool arr_fits(std::size_t n) {
        if (n > L.max_array_size) return fail("Size of array too large"), false;
        return true;
    }
    [[nodiscard]] bool map_fits(std::size_t n) {
        if (n > L.max_map_size) return fail("Size of object map too large"), false;
        return true;
    }

    // ---- evaluation ----
    // The value of n without copying when n is a variable or constant; null when it failed.
    [[gnu::always_inline]] const Value* peek(const Node* n, Frame& fr, Value& tmp) {
        // The returned pointer is into the slot or the node's constant and stays valid only until
        // something changes that slot; other kinds are evaluated into the caller's tmp.
        switch (n->k) {
            case NK::Const:
                return &n->c;
            case NK::Var:
                return &deref(fr.slots[n->a]);
            default:
                tmp = eval(n, fr);
                if (failed()) return nullptr;
                return &deref(tmp);
        }
    }

    [[noreturn]] void raise_flow(Flow f) {
        // ret_ is moved into the signal, so it is empty afterwards.
        FlowSignal s{f, std::move(ret_)};
        throw s;
    }

    // After an error failed() is true and the result means nothing.
    Value eval(const Node* n, Frame& fr) {
        switch (n->k) {
            case NK::Const:
                return n->c;
            case NK::Var:
                return deref(fr.slots[n->a]);
            case NK::This:
                // `this` is bound only in a function called as a method.
                if (!fr.self) return fail("'this' is not bound here");
                return deref(*fr.self);
            case NK::ErrVar:
            case NK::FnRef:
                return fail("Variable not found: " + n->name);
            case NK::StrEqConst: {
                // A string variable is compared by bytes and a character through values_equal; any
                // other type counts as unequal, so == gives false and != true without an error.
                const Value& v = deref(fr.slots[n->a]);
                bool eq = v.is_str() ? v.sv() == n->c.sv() : false;
                if (!v.is_str() && v.is(Type::Char)) eq = values_equal(v, n->c);
                return Value::boolean(n->op == kEq ? eq : !eq);
            }
            case NK::Neg: {
                Value v = eval(n->kids[0], fr);
                if (failed()) return Value();
                return negate(v, err_);
            }
            case NK::Plus: {
                Value v = eval(n->kids[0], fr);
                if (failed()) return Value();
                const Value& d = deref(v);
                if (!d.is(Type::Int) && !d.is(Type::Float))
                    return fail(std::string("Function not found: + (") + type_name(d) + ")");
                // Unary plus accepts only numbers and returns them unchanged.
                return d;
            }
            case NK::Not: {
                Value tmp;
                const Value* v = peek(n->kids[0], fr, tmp);
                if (!v) return Value();
                if (!v->is(Type::Bool))
                    return fail(std::string("Function not found: ! (") + type_name(*v) + ")");
                return Value::boolean(!v->b());
            }
            case NK::Bin: {
                Value ta, tb;
                const Value* pa = peek(n->kids[0], fr, ta);
                if (!pa) return Value();
                const Value* pb = peek(n->kids[1], fr, tb);
                if (!pb) return Value();
                const Value& a = *pa;
                const Value& b = *pb;
                // String equality and integer comparison are answered here without a call; every
                // other combination goes on to the general operators below.
                if (a.is_str() && b.is_str()) {
                    switch (n->op) {
                        case kEq:
                            return Value::boolean(a.sv() == b.sv());
                        case kNe:
                            return Value::boolean(a.sv() != b.sv());
                        default:
                            break;
                    }
                }
                if (a.is(Type::Int) && b.is(Type::Int)) {
                    const std::int64_t x = a.i(), y = b.i();
                    switch (n->op) {
                        case kEq:
                            return Value::boolean(x == y);
                        case kNe:
                            return Value::boolean(x != y);
                        case kLt:
                            return Value::boolean(x < y);
                        case kLe:
                            return Value::boolean(x <= y);
                        case kGt:
                            return Value::boolean(x > y);
                        case kGe:
                            return Value::boolean(x >= y);
                        default:
                            break;
                    }
                }
                // Operands whose type is at or after Type::Str in the Type order go to
                // heavy_binary, which charges by size; lighter values go straight to binary_op.
                if (a.type() >= Type::Str || b.type() >= Type::Str) return heavy_binary(n, a, b);
                return binary_op(static_cast<BinOp>(n->op), a, b, err_);
            }
            case NK::And:
            case NK::Or: {
                Value ta;
                const Value* a = peek(n->kids[0], fr, ta);
                if (!a) return Value();
                if (!a->is(Type::Bool)) return fail("Boolean operator needs booleans");
                bool av = a->b();
                // Short circuit: `false && x` and `true || x` return without evaluating x. Both
                // sides must be booleans, the right one only when it is evaluated.
                if (n->k == NK::And ? !av : av) return Value::boolean(av);
                Value tb;
                const Value* b = peek(n->kids[1], fr, tb);
                if (!b) return Value();
                if (!b->is(Type::Bool)) return fail("Boolean operator needs booleans");
                return Value::boolean(b->b());
            }
            case NK::Coalesce: {
                Value a = eval(n->kids[0], fr);
                // Only a unit left side evaluates the right; a failed left side returns at once,
                // its value meaningless.
                if (failed() || !deref(a).is_unit()) return a;
                return eval(n->kids[1], fr);
            }
            case NK::ArrayLit: {
                // The cost, 2 plus one per element, is charged before any element is evaluated.
                // Elements are dereferenced, so the array holds plain values and never a captured
                // variable's box.
                if (!tick(2 + n->kids.size())) return Value();
                std::vector<Value> v;
                v.reserve(n->kids.size());
                for (const Node* k : n->kids) {
                    v.push_back(deref(eval(k, fr)));
                    if (failed()) return Value();
                }
                return Value::array(std::move(v));
            }
            case NK::MapLit: {
                // Keys sit in cases, parallel to kids. A key given twice ends with the later
                // value, since the assignment overwrites.
                if (!tick(2 + 2 * n->kids.size())) return Value();
                MapData m;
                for (std::size_t i = 0; i < n->kids.size(); ++i) {
                    Value v = deref(eval(n->kids[i], fr));
                    if (failed()) return Value();
                    m[std::string(n->cases[i].key.sv())] = std::move(v);
                }
                return Value::map(std::move(m));
            }
            case NK::Interp: {
                // The size is checked after each piece, so an oversized result stops as soon as it
                // passes the limit; the cost, 2 plus one per 16 bytes, is charged at the end (a
                // 40-byte result costs 4).
                std::string s;
                for (const Node* k : n->kids) {
                    Value tmp;
                    const Value* v = peek(k, fr, tmp);
                    if (!v) return Value();
                    append_display(s, *v);
                    if (!str_fits(s.size())) return Value();
                }
                if (!tick(2 + s.size() / 16)) return Value();
                return Value::string(std::move(s));
            }
            case NK::Range: {
                // A missing lower bound is 0; a missing upper bound is INT64_MAX and makes the
                // range inclusive, so 3.. runs from 3 up to INT64_MAX included.
                std::int64_t lo = 0, hi = INT64_MAX;
                bool incl = n->flag;
                if (n->kids[0]) {
                    Value v = eval(n->kids[0], fr);
                    if (failed()) return Value();
                    if (!deref(v).is(Type::Int)) return fail("Range bounds must be integers");
                    lo = deref(v).i();
                }
                if (n->kids[1]) {
                    Value v = eval(n->kids[1], fr);
                    if (failed()) return Value();
                    if (!deref(v).is(Type::Int)) return fail("Range bounds must be integers");
                    hi = deref(v).i();
                } else {
                    incl = true;
                }
                return Value::range(lo, hi, incl);
            }
            case NK::Prop:
                return get_prop(n, fr);
            case NK::Index:
                return get_index(n, fr);
            case NK::Call:
                return call_node(n, fr);
            case NK::Method:
                return method_node(n, fr);
            case NK::Closure:
                return make_closure(n, fr);
            case NK::InlineCall: {
                if (!tick(2)) return Value();
                // caps holds the frame slots of the inlined function's parameters. All arguments
                // are evaluated before any is stored, so an argument that reads one of those slots
                // still sees its old value.
                const std::size_t nargs = n->caps.size();
                std::vector<Value> args;
                for (std::size_t i = 0; i < nargs; ++i) {
                    args.push_back(deref(eval(n->kids[i], fr)));
                    if (failed()) return Value();
                }
                for (std::size_t i = 0; i < nargs; ++i) fr.slots[n->caps[i]] = std::move(args[i]);
                Value out;
                // The body runs in the caller's frame; a return, returned or thrown, becomes the
                // call's value, while a thrown break or continue goes on to an enclosing loop.
                try {
                    Flow f = exec_block(n->kids.back(), fr, out);
                    if (f == kFail) return Value();
                    if (f == kReturn) out = std::move(ret_);
                } catch (FlowSignal& s) {
                    if (s.flow != kReturn) throw;
                    out = std::move(s.value);
                }
                return out;
            }
            case NK::IsShared: {
                const Node* a = n->kids[0];
                // Only a plain variable can hold a shared box; any other expression is evaluated
                // for its effects and answers false.
                if (a->k == NK::Var) return Value::boolean(fr.slots[a->a].is(Type::Shared));
                eval(a, fr);
                return Value::boolean(false);
            }
            case NK::Break:
                // Inside an expression there is no Flow to return, so break, continue and return
                // are thrown; the code after raise_flow is never reached.
                ret_ = n->kids.empty() ? Value() : deref(eval(n->kids[0], fr));
                if (failed()) return Value();
                raise_flow(kBreak);
            case NK::Continue:
                ret_ = Value();
                raise_flow(kContinue);
            case NK::Return:
                ret_ = n->kids.empty() ? Value() : deref(eval(n->kids[0], fr));
                if (failed()) return Value();
                raise_flow(kReturn);
            default: {
                // Statements used as expressions (blocks, if, loops, switch) run through exec; a
                // break, continue or return from them is thrown on.
                Value out;
                Flow f = exec(n, fr, out);
                if (f == kFail) return Value();
                if (f != kNormal) raise_flow(f);
                return out;
            }
        }
    }

    // Operators over strings, arrays and maps cost in proportion to their size.
    Value heavy_binary(const Node* n, const Value& a, const Value& b) {
        // The size charge comes after the operation. An 800-byte string result costs 100 and an
        // array result of 10 elements costs 14; otherwise an array left operand costs one per 32
        // elements and two strings one per 512 bytes together. A cost of 0 is not ticked.
        Value r = binary_op(static_cast<BinOp>(n->op), a, b, err_);
        if (failed()) return Value();
        std::size_t size = 0;
        if (r.is_str()) {
            size = r.sv().size() / 8;
            if (!str_fits(r.sv().size())) return Value();
        } else if (r.is(Type::Array)) {
            size = 4 + r.arr_ref().size();
            if (!arr_fits(r.arr_ref().size())) return Value();
        } else if (a.is(Type::Array)) {
            size = a.arr_ref().size() / 32;
        } else if (a.is_str() && b.is_str()) {
            size = (a.sv().size() + b.sv().size()) / 512;
        }
        if (size && !tick(size)) return Value();
        return r;
    }

    Flow exec_block(const Node* blk, Frame& fr, Value& out) {
        // out is reset, then each statement overwrites it, so a block's value is that of its last
        // statement and an empty block's is unit.
        out.reset();
        for (const Node* s : blk->kids) {
            Flow f = exec(s, fr, out);
            if (f != kNormal) return f;
        }
        return kNormal;
    }

    // 1 or 0 for a boolean condition, -1 when it failed.
    int cond(const Node* n, Frame& fr) {
        Value tmp;
        // A failed evaluation and a non-boolean both answer -1, with the error recorded.
        const Value* v = peek(n, fr, tmp);
        if (!v) return -1;
        if (!v->is(Type::Bool))
            return fail(std::string("Condition is not a boolean: ") + type_name(*v)), -1;
        return v->b();
    }

    // Runs a loop body; returns true when the loop must stop (break, return or an error), with
    // flow set.
    bool body(const Node* b, Frame& fr, Value& out, Flow& flow) {
        Value tmp;
        Flow f;
        // A flow can end the body as a returned Flow (from a statement) or a thrown FlowSignal
        // (from inside an expression); both are merged here. A break ends the loop normally with
        // its value as the loop's value, a continue goes on with the next round, and return or
        // failure are passed up.
        try {
            f = exec_block(b, fr, tmp);
        } catch (FlowSignal& s) {
            f = s.flow;
            ret_ = std::move(s.value);
        }
        if (f == kBreak) {
            out = std::move(ret_);
            flow = kNormal;
            return true;
        }
        if (f == kReturn || f == kFail) {
            flow = f;
            return true;
        }
        return false;
    }

    // A caught error costs a little more than a call: its message is built and handed over.
    static constexpr std::uint64_t kCatchCost = 50;

    // Returns kFail exactly when the statement failed.
    Flow exec(const Node* n, Frame& fr, Value& out) {
        switch (n->k) {
            case NK::Block:
                if (!tick()) return kFail;
                return exec_block(n, fr, out);
            // Let writes the slot itself, replacing any shared box a closure holds, while set_var
            // writes through it. The value is dereferenced first, so a new variable never shares
            // another's box.
            case NK::Let: {
                Value v = n->kids.empty() ? Value() : deref(eval(n->kids[0], fr));
                if (failed()) return kFail;
                fr.slots[n->a] = std::move(v);
                out.reset();
                return kNormal;
            }
            case NK::Assign:
                assign(n, fr);
                out.reset();
                return failed() ? kFail : kNormal;
            case NK::If: {
                const int c = cond(n->kids[0], fr);
                // c is 1 for true, 0 for false and -1 on failure. An else branch that is itself an
                // if runs through exec, any other through exec_block.
                if (c > 0) return exec_block(n->kids[1], fr, out);
                if (c < 0) return kFail;
                if (n->kids.size() > 2) {
                    const Node* e = n->kids[2];
                    return e->k == NK::If ? exec(e, fr, out) : exec_block(e, fr, out);
                }
                out.reset();
                return kNormal;
            }
            case NK::While: {
                out.reset();
                Flow flow = kNormal;
                for (;;) {
                    // Each round is charged before its condition, so a loop that never ends stops
                    // at the operation limit.
                    if (!tick()) return kFail;
                    const int c = cond(n->kids[0], fr);
                    if (c < 0) return kFail;
                    if (!c) break;
                    if (body(n->kids[1], fr, out, flow)) break;
                }
                return flow;
            }
            case NK::Loop: {
                out.reset();
                Flow flow = kNormal;
                for (;;) {
                    if (!tick()) return kFail;
                    if (body(n->kids[0], fr, out, flow)) break;
                }
                return flow;
            }
            case NK::DoLoop: {
                out.reset();
                Flow flow = kNormal;
                for (;;) {
                    if (!tick()) return kFail;
                    if (body(n->kids[0], fr, out, flow)) break;
                    const int c = cond(n->kids[1], fr);
                    if (c < 0) return kFail;
                    // The body runs at least once; flag marks the until form, which stops when the
                    // condition turns true, while the plain form stops when it turns false.
                    if (n->flag ? c : !c) break;
                }
                return flow;
            }
            case NK::For:
                return exec_for(n, fr, out);
            case NK::Switch:
                return exec_switch(n, fr, out);
            case NK::Break:
                ret_ = n->kids.empty() ? Value() : deref(eval(n->kids[0], fr));
                return failed() ? kFail : kBreak;
            case NK::Continue:
                return kContinue;
            case NK::Return:
                ret_ = n->kids.empty() ? Value() : deref(eval(n->kids[0], fr));
                return failed() ? kFail : kReturn;
            case NK::Throw: {
                Value v = n->kids.empty() ? Value() : deref(eval(n->kids[0], fr));
                if (failed()) return kFail;
                // fail runs first to record the error whose detail then receives the thrown value,
                // where a catch takes it.
                fail("Runtime error: " + display(v));
                err_.detail->has_thrown = true;
                err_.detail->thrown = std::move(v);
                return kFail;
            }
            case NK::Try: {
                const Flow f = exec_block(n->kids[0], fr, out);
                // Only non-fatal errors are caught: a limit error passes through. The error is
                // cleared before the catch block runs, and when the catch names a variable (a >=
                // 0) the thrown value goes into that slot.
                if (f != kFail || err_.fatal) return f;
                Value thrown = err_.take_thrown();
                err_.clear();
                // a loop of caught errors must not run long
                if (!tick(kCatchCost)) return kFail;
                if (n->a >= 0) fr.slots[n->a] = std::move(thrown);
                return exec_block(n->kids[1], fr, out);
            }
            case NK::Nop:
                out.reset();
                return kNormal;
            default:
                out = eval(n, fr);
                // Any expression used as a statement; its value becomes the statement's value.
                return failed() ? kFail : kNormal;
        }
    }

    // Writing through a shared box keeps a closure that captured the loop variable in step with
    // it.
    void set_var(Frame& fr, int slot, Value&& v) { deref(fr.slots[slot]) = std::move(v); }

    // for x in text.split(sep): the pieces one by one, without building the array.
    bool lazy_split(const Node* n, Frame& fr, Value& out, Flow& flow) {
        // Only a plain method call `text.split(sep)` with one argument and no ?. qualifies;
        // otherwise it answers false and exec_for evaluates the iterable itself. The separator is
        // evaluated before the text.
        const Node* it = n->kids[0];
        if (it->k != NK::Method || it->a != kB_split || it->fn || it->kids.size() != 2 ||
            it->elvis || it->flag)
            return false;
        auto give_up = [&] { return flow = kFail, true; };
        Value sep = deref(eval(it->kids[1], fr));
        if (failed()) return give_up();
        Value src = deref(eval(it->kids[0], fr));
        if (failed()) return give_up();
        // A non-string text, a separator of another type or an empty string separator take the
        // library split and iterate its array, as an ordinary for would.
        if (!src.is_str() || !(sep.is_str() || sep.is(Type::Char)) ||
            (sep.is_str() && sep.sv().empty())) {
            Value arr = builtin(kB_split, it->name, src, &sep, 1, nullptr);
            if (failed()) return give_up();
            return for_over(n, fr, out, flow, arr), true;
        }
        std::string pat = sep.is_str() ? std::string(sep.sv()) : char_str(sep.c());
        if (!tick()) return give_up();
        std::string_view s = src.sv();
        const Node* b = n->kids[1];
        std::size_t p = 0;
        std::int64_t idx = 0;
        // Pieces are cut from the text one by one: "a,,b" with "," gives "a", "" and "b" with
        // counters 0, 1 and 2, and "a," gives "a" and "". Each piece of a borrowed text borrows
        // too, through substr_value.
        for (;;) {
            std::size_t q = find_sub(s, pat, p);
            std::size_t end = q == std::string_view::npos ? s.size() : q;
            if (!tick()) return give_up();
            set_var(fr, n->a, substr_value(src, p, end - p));
            if (n->b >= 0) set_var(fr, n->b, Value::integer(idx));
            ++idx;
            if (body(b, fr, out, flow)) break;
            if (q == std::string_view::npos) break;
            p = q + pat.size();
        }
        return true;
    }

    Flow exec_for(const Node* n, Frame& fr, Value& out) {
        out.reset();
        Flow flow = kNormal;
        // A loop over text.split(...) runs without building the array; lazy_split answers false
        // when the form does not fit.
        if (lazy_split(n, fr, out, flow)) return flow;
        Value itv = deref(eval(n->kids[0], fr));
        if (failed()) return kFail;
        for_over(n, fr, out, flow, itv);
        return flow;
    }

    void for_over(const Node* n, Frame& fr, Value& out, Flow& flow, Value& itv) {
        const Node* b = n->kids[1];
        auto step = [&](Value v, std::int64_t idx) -> bool {
            if (!tick()) return flow = kFail, true;
            set_var(fr, n->a, std::move(v));
            if (n->b >= 0) set_var(fr, n->b, Value::integer(idx));
            return body(b, fr, out, flow);
        };
        switch (itv.type()) {
            case Type::Range: {
                // The check after each step stops an inclusive range ending at INT64_MAX before
                // ++i would overflow.
                std::int64_t lo = itv.range_lo(), hi = itv.range_hi();
                bool incl = itv.range_inclusive();
                std::int64_t idx = 0;
                for (std::int64_t i = lo; incl ? i <= hi : i < hi; ++i) {
                    if (step(Value::integer(i), idx++)) break;
                    if (i == INT64_MAX) break;
                }
                break;
            }
            case Type::Array: {
                const auto& arr = itv.arr_ref();  // itv holds a reference: stable while we loop
                for (std::size_t i = 0; i < arr.size(); ++i)
                    if (step(arr[i], static_cast<std::int64_t>(i))) break;
                break;
            }
            case Type::Str: {
                std::string_view s = itv.sv();
                std::size_t p = 0;
                std::int64_t idx = 0;
                while (p < s.size()) {
                    // A string is walked by decoded characters, and the counter counts characters,
                    // not bytes.
                    char32_t c = utf8::decode(s, p);
                    if (step(Value::character(c), idx++)) break;
                }
                break;
            }
            default:
                // Other types cannot be iterated: the loop records the error and fails without
                // running its body.
                fail(std::string("A value of type ") + type_name(itv) + " cannot be iterated");
                flow = kFail;
        }
    }

    static bool case_match(const Value& key, const Value& v) {
        // Types must match exactly, so a case key 1 never matches the float 1.0.
        if (key.type() != v.type()) return false;
        return values_equal(key, v);
    }

    Flow exec_switch(const Node* n, Frame& fr, Value& out) {
        Value v = deref(eval(n->kids[0], fr));
        if (failed()) return kFail;
        // Two passes: plain value cases first, in order, then range cases, so a value case wins
        // over an overlapping range even when written after it. A false guard sends the search on
        // to the next case, and a failed guard fails the switch.
        for (int pass = 0; pass < 2; ++pass) {
            for (const auto& c : n->cases) {
                if (c.is_range != (pass == 1)) continue;
                bool hit;
                if (c.is_range) {
                    hit = v.is(Type::Int) && v.i() >= c.key.range_lo() &&
                          (c.key.range_inclusive() ? v.i() <= c.key.range_hi()
                                                   : v.i() < c.key.range_hi());
                } else {
                    hit = case_match(c.key, v);
                }
                if (!hit) continue;
                if (c.cond) {
                    const int yes = cond(c.cond, fr);
                    if (yes < 0) return kFail;
                    if (!yes) continue;
                }
                return exec(c.body, fr, out);
            }
        }
        // With no match and no default the switch's value is unit.
        if (n->deflt) return exec(n->deflt, fr, out);
        out.reset();
        return kNormal;
    }
    // ---- places ----
    // Pointer to the storage a target expression names, or null when it names none (a temporary
    // value, a missing map key when not assigning, a character of a string, a bit of an integer)
    // or when it failed.
    Value* lref(const Node* n, Frame& fr, bool assigning) {
        // The pointer lets assignment and mutating methods change the variable itself instead of a
        // copy.
        switch (n->k) {
            case NK::Var:
                // A constant gives no place; that is an error only when assigning, so a reading
                // use such as a method call falls back to a copy.
                if (n->flag) {
                    if (assigning) error("Cannot modify constant " + n->name);
                    return nullptr;
                }
                return &deref(fr.slots[n->a]);
            case NK::This:
                if (!fr.self) return error("'this' is not bound here"), nullptr;
                return &deref(*fr.self);
            case NK::ErrVar:
            case NK::FnRef:
                return error("Variable not found: " + n->name), nullptr;
            case NK::Index: {
                // The index is evaluated before the container is located, so whatever the index
                // expression does cannot move the container after its address is taken.
                Value idx = deref(eval(n->kids[1], fr));
                if (failed()) return nullptr;
                Value* c = lref(n->kids[0], fr, assigning);
                if (!c) return nullptr;
                if (c->is(Type::Array)) {
                    if (!idx.is(Type::Int)) return error("Array index must be an integer"), nullptr;
                    std::size_t i;
                    if (!norm_index(idx.i(), c->arr_ref().size(), i))
                        return error("Array index out of bounds"), nullptr;
                    return &c->arr_mut()[i];
                }
                if (c->is(Type::Map)) {
                    if (!idx.is_str()) return error("Object map index must be a string"), nullptr;
                    return map_slot(*c, idx.sv(), assigning);
                }
                // An element of a string or an integer has no storage of its own: null without an
                // error makes the caller work on the whole value, as assign does through
                // set_index.
                if (c->is_unit() && (n->elvis || n->flag)) return nullptr;
                if (c->is_str() || c->is(Type::Int)) return nullptr;
                return error(std::string("Cannot index a value of type ") + type_name(*c)), nullptr;
            }
            case NK::Prop: {
                Value* c = lref(n->kids[0], fr, assigning);
                if (!c) return nullptr;
                if (c->is(Type::Map)) return map_slot(*c, n->c.sv(), assigning);
                return nullptr;
            }
            default:
                return nullptr;
        }
    }

    // Null when the key is missing and not to be created, or when the map cannot grow.
    Value* map_slot(Value& m, std::string_view key, bool create) {
        // Creating a key costs 24 operations and fails past max_map_size; with create false a
        // missing key gives null.
        if (!create && !m.map_has(key)) return nullptr;
        MapData& d = m.map_mut();
        auto it = d.find(key);
        if (it != d.end()) return &it->second;
        if (!map_fits(d.size() + 1)) return nullptr;
        if (!tick(24)) return nullptr;  // a new entry allocates a node and its key
        return &d.emplace(std::string(key), Value()).first->second;
    }

    void compound_into(Value& t, BinOp op, const Value& rhs0) {
        const Value& rhs = deref(rhs0);
        // `+=` is done in place where it can be: a string appends the display form of the right
        // side (unit appends nothing), an array appends the elements of an array or the single
        // value otherwise, and a map mixes in another map. Every other operator or pairing
        // computes the result with binary_op and replaces the target.
        if (op == kAdd) {
            if (t.is_str() && !rhs.is(Type::Array) && !rhs.is(Type::Map)) {
                if (rhs.is_unit()) return;
                std::string& s = t.str_mut();
                std::size_t before = s.size();
                append_display(s, rhs);
                // An append that passes max_string_size is undone, so the variable keeps its old
                // text along with the error.
                if (s.size() > L.max_string_size) {
                    s.resize(before);
                    return error("Length of string too large");
                }
                (void)tick(1 + s.size() / 8);
                return;
            }
            if (t.is(Type::Array)) {
                if (rhs.is(Type::Array)) {
                    // The right side is copied before the target is touched, so `a += a` appends
                    // the array's old elements.
                    std::vector<Value> add = rhs.arr_ref();
                    if (!arr_fits(t.arr_ref().size() + add.size())) return;
                    if (!tick(4 + 2 * (t.arr_ref().size() + add.size()))) return;
                    auto& v = t.arr_mut();
                    for (auto& e : add) v.push_back(std::move(e));
                } else {
                    if (!arr_fits(t.arr_ref().size() + 1) || !tick(2)) return;
                    t.arr_mut().push_back(rhs);
                }
                return;
            }
            if (t.is(Type::Map) && rhs.is(Type::Map)) {
                Value copy = rhs;
                mixin(t, copy);
                return;
            }
        }
        Value r = binary_op(op, t, rhs, err_);
        if (failed()) return;
        t = std::move(r);
        if (t.is_str()) (void)str_fits(t.sv().size());
    }

    void mixin(Value& t, const Value& src) {
        MapData& m = t.map_mut();
        if (src.map_borrowed()) {
            // A borrowed map holds its values as string views, which become owned strings here.
            // Keys of src replace those already in t.
            for (const auto& [k, s] : *src.bmap()) m.insert_or_assign(std::string(k), Value::string(s));
        } else {
            for (const auto& [k, v] : src.mapobj()->m) m[k] = v;
        }
        (void)map_fits(m.size());
    }

    void assign(const Node* n, Frame& fr) {
        if (!tick()) return;
        // The right side is evaluated before the target is located, so it cannot invalidate a
        // pointer to the target.
        Value rhs = deref(eval(n->kids[1], fr));
        if (failed()) return;
        const Node* lhs = n->kids[0];
        BinOp op = static_cast<BinOp>(n->op);
        // Fast paths for a plain variable: `=` stores directly, and integer `+=` or `-=` stores
        // the sum unless it overflows; an overflow goes on to binary_op, which reports it.
        if (lhs->k == NK::Var && !lhs->flag) {
            Value& t = deref(fr.slots[lhs->a]);
            if (op == kNone) {
                t = std::move(rhs);
                return;
            }
            if (t.is(Type::Int) && rhs.is(Type::Int) && (op == kAdd || op == kSub)) {
                std::int64_t r;
                bool overflow = op == kAdd ? __builtin_add_overflow(t.i(), rhs.i(), &r)
                                           : __builtin_sub_overflow(t.i(), rhs.i(), &r);
                if (!overflow) {
                    t = Value::integer(r);
                    return;
                }
            }
        }
        if (op != kNone) {
            // A compound operator on storage works in place; on something with no storage, such as
            // a string's character or an integer's bit, the old value is read, combined and stored
            // back by the plain assignment below.
            Value* p = lref(lhs, fr, true);
            if (p) {
                compound_into(*p, op, rhs);
                return;
            }
            if (failed()) return;
            Value old = eval(lhs, fr);
            if (failed()) return;
            rhs = binary_op(op, old, rhs, err_);
            if (failed()) return;
        }
        switch (lhs->k) {
            case NK::Var:
            case NK::This: {
                Value* p = lref(lhs, fr, true);
                if (p) *p = std::move(rhs);
                return;
            }
            case NK::Prop: {
                // Setting a property needs a map as container; the key is created if missing.
                Value* c = lref(lhs->kids[0], fr, true);
                if (failed()) return;
                if (!c || !c->is(Type::Map))
                    return error("Cannot set property " + lhs->name + " of this value");
                if (Value* slot = map_slot(*c, lhs->c.sv(), true)) *slot = std::move(rhs);
                return;
            }
            case NK::Index: {
                Value idx = deref(eval(lhs->kids[1], fr));
                if (failed()) return;
                Value* c = lref(lhs->kids[0], fr, true);
                if (failed()) return;
                if (!c) return error("Cannot assign to this index");
                set_index(*c, idx, std::move(rhs));
                return;
            }
            default:
                return error("Variable not found: " + lhs->name);
        }
    }
    void set_index(Value& c, const Value& idx, Value rhs) {
        switch (c.type()) {
            case Type::Array: {
                if (!idx.is(Type::Int)) return error("Array index must be an integer");
                std::size_t i;
                if (!norm_index(idx.i(), c.arr_ref().size(), i))
                    return error("Array index out of bounds");
                c.arr_mut()[i] = std::move(rhs);
                return;
            }
            case Type::Map:
                if (!idx.is_str()) return error("Object map index must be a string");
                if (Value* slot = map_slot(c, idx.sv(), true)) *slot = std::move(rhs);
                return;
            case Type::Str: {
                // A string is rebuilt around the replaced characters: an integer index puts one
                // character, and a range replaces its span with the display form of the value, so
                // "hello" with [1..3] set to "EY" becomes "hEYlo".
                std::string_view s = c.sv();
                std::size_t n = utf8::count(s);
                if (idx.is(Type::Int)) {
                    if (!rhs.is(Type::Char))
                        return error("Only a character can be put at a string index");
                    std::size_t i;
                    if (!norm_index(idx.i(), n, i)) return error("String index out of bounds");
                    std::size_t a = utf8::offset(s, i), b = utf8::offset(s, i + 1);
                    std::string r(s.substr(0, a));
                    append_utf8(r, rhs.c());
                    r.append(s.substr(b));
                    c = Value::string(std::move(r));
                    return;
                }
                if (idx.is(Type::Range)) {
                    std::size_t a, b;
                    range_bounds(idx, n, a, b);
                    std::size_t ba = utf8::offset(s, a), bb = utf8::offset(s, b);
                    std::string r(s.substr(0, ba));
                    append_display(r, rhs);
                    r.append(s.substr(bb));
                    if (!str_fits(r.size())) return;
                    c = Value::string(std::move(r));
                    return;
                }
                return error("String index must be an integer or a range");
            }
            case Type::Int: {
                if (idx.is(Type::Int)) {
                    std::int64_t bit = idx.i();
                    // Bits count from the lowest; a negative index counts from the top, -1 being
                    // bit 63. Setting bit 3 of 0 to true gives 8.
                    if (bit < -64 || bit >= 64) return error("Bit-field index out of bounds");
                    if (bit < 0) bit += 64;
                    if (!rhs.is(Type::Bool)) return error("A bit can only be set to a boolean");
                    std::uint64_t v = static_cast<std::uint64_t>(c.i());
                    std::uint64_t mask = std::uint64_t{1} << bit;
                    v = rhs.b() ? (v | mask) : (v & ~mask);
                    c = Value::integer(static_cast<std::int64_t>(v));
                    return;
                }
                return error("Bit-field index must be an integer");
            }
            default:
                return error(std::string("Cannot index a value of type ") + type_name(c));
        }
    }

    // ---- reads ----
    Value get_prop(const Node* n, Frame& fr) {
        // A map property gives unit for a missing key; the other types answer a few fixed
        // properties such as len, and anything else is an error, unless ?. meets a unit.
        Value tmp;
        const Value* po = peek(n->kids[0], fr, tmp);
        if (!po) return Value();
        const Value& o = *po;
        std::string_view name = n->c.sv();
        switch (o.type()) {
            case Type::Map: {
                Value out;
                o.map_get(name, out);
                return out;
            }
            case Type::Unit:
                if (n->elvis || n->flag) return Value();
                break;
            case Type::Str:
                // A string's len counts characters, bytes counts bytes.
                if (name == "len") return Value::integer(static_cast<std::int64_t>(utf8::count(o.sv())));
                if (name == "bytes") return Value::integer(static_cast<std::int64_t>(o.sv().size()));
                if (name == "is_empty") return Value::boolean(o.sv().empty());
                break;
            case Type::Array:
                if (name == "len") return Value::integer(static_cast<std::int64_t>(o.arr_ref().size()));
                if (name == "is_empty") return Value::boolean(o.arr_ref().empty());
                break;
            case Type::Int:
                if (name == "is_even") return Value::boolean(o.i() % 2 == 0);
                if (name == "is_odd") return Value::boolean(o.i() % 2 != 0);
                if (name == "is_zero") return Value::boolean(o.i() == 0);
                break;
            case Type::Float:
                if (name == "is_zero") return Value::boolean(o.f() == 0.0);
                break;
            case Type::Range:
                if (name == "start") return Value::integer(o.range_lo());
                if (name == "end") return Value::integer(o.range_hi());
                if (name == "is_inclusive") return Value::boolean(o.range_inclusive());
                if (name == "is_exclusive") return Value::boolean(!o.range_inclusive());
                break;
            case Type::FnPtr:
                if (name == "name") return Value::string(o.fn()->name);
                if (name == "is_anonymous") return Value::boolean(o.fn()->def && o.fn()->def->closure);
                break;
            default:
                break;
        }
        return fail(std::string("Property not found: ") + std::string(name) + " (" + type_name(o) +
                    ")");
    }

    Value get_index(const Node* n, Frame& fr) {
        // The index is evaluated before the target is peeked, so the pointer peek returns cannot
        // be changed by the index expression.
        Value ix = deref(eval(n->kids[1], fr));
        if (failed()) return Value();
        Value tmp;
        const Value* o = peek(n->kids[0], fr, tmp);
        if (!o) return Value();
        return index_value(*o, ix, n->elvis || n->flag);
    }

    Value index_value(const Value& o, const Value& ix, bool elvis) {
        switch (o.type()) {
            case Type::Array: {
                if (!ix.is(Type::Int)) return fail("Array index must be an integer");
                std::size_t i;
                if (!norm_index(ix.i(), o.arr_ref().size(), i))
                    return fail("Array index out of bounds");
                return o.arr_ref()[i];
            }
            case Type::Map: {
                if (!ix.is_str()) return fail("Object map index must be a string");
                Value out;
                o.map_get(ix.sv(), out);
                return out;
            }
            case Type::Str: {
                std::string_view s = o.sv();
                if (ix.is(Type::Int)) {
                    std::size_t i;
                    std::int64_t k = ix.i();
                    if (k >= 0) {
                        // A non-negative index walks the string to its offset without counting all
                        // of it; the min keeps the conversion in range, and an offset at or past
                        // the end is out of bounds.
                        std::size_t off = utf8::offset(s, static_cast<std::size_t>(
                                                              std::min<std::int64_t>(k, INT32_MAX)));
                        if (off >= s.size()) return fail("String index out of bounds");
                        std::size_t p = off;
                        return Value::character(utf8::decode(s, p));
                    }
                    if (!norm_index(k, utf8::count(s), i))
                        return fail("String index out of bounds");
                    std::size_t p = utf8::offset(s, i);
                    return Value::character(utf8::decode(s, p));
                }
                if (ix.is(Type::Range)) {
                    std::size_t a, b;
                    range_bounds(ix, utf8::count(s), a, b);
                    std::size_t ba = utf8::offset(s, a), bb = utf8::offset(s, b);
                    return substr_value(o, ba, bb - ba);
                }
                return fail("String index must be an integer or a range");
            }
            case Type::Int: {
                std::uint64_t v = static_cast<std::uint64_t>(o.i());
                if (ix.is(Type::Int)) {
                    std::int64_t bit = ix.i();
                    if (bit < -64 || bit >= 64) return fail("Bit-field index out of bounds");
                    if (bit < 0) bit += 64;
                    return Value::boolean((v >> bit) & 1);
                }
                if (ix.is(Type::Range)) {
                    // An integer indexed by a range gives those bits as a number: 13[1..3] takes
                    // bits 1 and 2, (13 >> 1) & 3 = 2; the end must not pass 64.
                    std::int64_t lo = ix.range_lo(), hi = ix.range_hi();
                    if (ix.range_inclusive() && hi != INT64_MAX) ++hi;
                    if (lo < 0 || lo > 64 || hi < lo || hi > 64)
                        return fail("Bit-field range out of bounds");
                    std::int64_t len = hi - lo;
                    if (len == 0) return Value::integer(0);
                    std::uint64_t mask = len >= 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << len) - 1);
                    return Value::integer(static_cast<std::int64_t>((v >> lo) & mask));
                }
                return fail("Bit-field index must be an integer or a range");
            }
            case Type::Unit:
                if (elvis) return Value();
                break;
            default:
                break;
        }
        return fail(std::string("Cannot index a value of type ") + type_name(o));
    }

    // A substring that borrows from a borrowed source instead of copying.
    static Value substr_value(const Value& src, std::size_t pos, std::size_t len) {
        // A borrowed source gives a borrowed piece, so the result depends on the same storage as
        // the source.
        if (src.rep() == kStrView) return Value::view(src.sv().substr(pos, len));
        return Value::string(src.sv().substr(pos, len));
    }

    // ---- functions ----
    Value make_closure(const Node* n, Frame& fr) {
        // A closure costs 8 operations, for the pointer object and any boxes it allocates.
        if (!tick(8)) return Value();  // allocations cost more than plain steps
        auto* f = new FnObj();
        f->kind = static_cast<std::uint8_t>(Type::FnPtr);
        f->name = n->fn->name;
        f->def = n->fn;
        Value fp = Value::fn_ptr(f);
        // Each captured slot becomes a shared box once: the enclosing frame and the closure then
        // see the same variable. The box is registered for the destructor and holds one reference
        // for the registry; the closure keeps a copy of the shared value.
        for (std::int32_t slot : n->caps) {
            Value& v = fr.slots[slot];
            if (!v.is(Type::Shared)) {
                auto* box = new SharedBox();
                box->kind = static_cast<std::uint8_t>(Type::Shared);
                box->v = std::move(v);
                box->next_registered = shared_list_;
                shared_list_ = box;
                ++box->rc;  // the registry's reference
                v = Value::shared(box);
            }
            f->captures.push_back(v);
        }
        return fp;
    }

    Value call_script(const FnDef* fn, Value* args, int nargs, Value* self,
                      const std::vector<Value>* captures) {
        // The depth and stack limits are fatal, so a try cannot catch them.
        if (depth_ >= L.max_call_depth) return fail_limit("Stack overflow: too many nested calls");
        if (!stack_ok()) return Value();
        if (!tick(20)) return Value();  // a call costs as much as a score of plain steps
        ++depth_;
        struct DepthRestore {
            int& depth;
            ~DepthRestore() { --depth; }
        } restore{depth_};
        // Up to eight slots on the native stack, more in a vector; slots not filled below stay
        // unit.
        Value small[8];
        std::vector<Value> big;
        Value* slots = small;
        if (fn->nslots > 8) {
            big.resize(static_cast<std::size_t>(fn->nslots));
            slots = big.data();
        }
        // Arguments are moved out of the caller's array, which is left moved-from; missing ones
        // stay unit and extra ones are ignored.
        for (int i = 0; i < nargs && i < fn->nparams; ++i) slots[i] = std::move(deref(args[i]));
        if (captures) {
            for (std::size_t i = 0; i < fn->cap_slots.size() && i < captures->size(); ++i)
                slots[fn->cap_slots[i]] = (*captures)[i];
        }
        Frame fr{slots, self};
        Value out;
        try {
            // A closure's body is an expression: run as a statement, a `return` in it comes back as
            // a flow instead of an exception.
            Flow f = fn->closure ? exec(fn->body, fr, out) : exec_block(fn->body, fr, out);
            if (f == kReturn) out = std::move(ret_);
            // A break or continue inside a closure body is raised again to reach a loop around the
            // call.
            if (fn->closure && (f == kBreak || f == kContinue)) raise_flow(f);
        } catch (FlowSignal& s) {
            if (s.flow != kReturn) throw;
            out = std::move(s.value);
        }
        // A failed call's value is dropped.
        if (failed()) out.reset();
        return out;
    }

    // Calls a function pointer with the given arguments (curried ones go first).
    Value call_ptr(const Value& fpv, Value* args, int nargs, Value* self) {
        const Value& fp = deref(fpv);
        if (!fp.is(Type::FnPtr))
            return fail(std::string("Not a function pointer: ") + type_name(fp));
        FnObj* f = fp.fn();
        Value keep = fp;  // the pointer may live in a place the call changes
        std::vector<Value> all;
        const int ncur = static_cast<int>(f->curried.size());
        Value* argv = args;
        int argc = nargs;
        // Curried values go first: a pointer curried with 1 and called with 2 calls its function
        // with (1, 2).
        if (ncur > 0) {
            all.reserve(static_cast<std::size_t>(ncur + nargs));
            for (const auto& c : f->curried) all.push_back(c);
            for (int i = 0; i < nargs; ++i) all.push_back(args[i]);
            argv = all.data();
            argc = static_cast<int>(all.size());
        }
        // A closure keeps its definition; a named pointer is resolved at each call by name and
        // full argument count, then as a library function with the first argument as target, so
        // Fn("len").call("abc") calls len on "abc" and gives 3.
        const FnDef* def = (f->def && f->def->closure) ? f->def : P.find_fn(f->name, argc);
        if (def) {
            // Only a closure can reach this with a wrong count, since a named lookup already
            // matched the arity.
            if (def->nparams != argc)
                return fail("Function not found: " + f->name + " with " + std::to_string(argc) +
                            " arguments");
            return call_script(def, argv, argc, self, &f->captures);
        }
        int id = builtin_id(f->name);
        if (id != kNoBuiltin && argc >= 1) {
            Value target = argv[0];
            return builtin(id, f->name, target, argv + 1, argc - 1, nullptr);
        }
        return fail("Function not found: " + f->name);
    }

    // Arity of a callback (without curried arguments), to decide what it is given. Callers pass
    // function pointers only.
    int cb_arity(const Value& fpv, int fallback) {
        const Value& fp = deref(fpv);
        if (!fp.is(Type::FnPtr)) return fallback;
        FnObj* f = fp.fn();
        int ncur = static_cast<int>(f->curried.size());
        // For a closure the answer is its parameter count less the curried values; for a named
        // function the first of 0 to 3 parameters that some script function of that name takes,
        // else fallback.
        if (f->def && f->def->closure) return f->def->nparams - ncur;
        for (int a = 0; a <= 3; ++a)
            if (P.find_fn(f->name, a + ncur)) return a;
        return fallback;
    }

    // Array callbacks: the item is `this`; the parameters take (item) or (item, index).
    Value call_item(const Value& fp, int arity, Value& item, std::int64_t idx) {
        if (!tick()) return Value();
        // The item is both `this` and the first argument; with arity 2 the index follows, so |x,
        // i| gets both, |x| the item, and a function without parameters only `this`.
        Value args[2] = {item, Value::integer(idx)};
        return call_ptr(fp, args, std::min(arity, 2), &item);
    }

    // False when an argument failed.
    [[nodiscard]] bool eval_args(const Node* n, std::size_t from, Frame& fr, Args& a) {
        // Reserving the full count first is what Args requires before pushing more than four
        // values.
        a.reserve(n->kids.size() - from);
        for (std::size_t i = from; i < n->kids.size(); ++i) {
            a.push_back(deref(eval(n->kids[i], fr)));
            if (failed()) return false;
        }
        return true;
    }
    static bool is_place(const Node* n) {
        return n->k == NK::Var || n->k == NK::Index || n->k == NK::Prop || n->k == NK::This;
    }

    // Library functions that change their target: the call paths give them the variable's own
    // storage, or store a copy back, so the change stays.
    static bool mutates(int id) {
        switch (id) {
            case kB_trim:
            case kB_trim_start:
            case kB_trim_end:
            case kB_replace:
            case kB_make_upper:
            case kB_make_lower:
            case kB_truncate:
            case kB_clear:
            case kB_pad:
            case kB_remove:
            case kB_crop:
            case kB_pop:
            case kB_append:
            case kB_push:
            case kB_insert:
            case kB_shift:
            case kB_reverse:
            case kB_for_each:
            case kB_sort:
            case kB_mixin:
            case kB_set_bits:
            case kB_dedup:
            case kB_retain:
            case kB_drain:
            case kB_set:
            case kB_splice:
            case kB_fill:
            case kB_chop:
            case kB_split:
            case kB_fill_with:
                return true;
            default:
                return false;
        }
    }

    // Library functions that may run script callbacks, which could change the target variable
    // while the function works on it.
    static bool runs_callbacks(int id) {
        switch (id) {
            case kB_for_each:
            case kB_sort:
            case kB_retain:
            case kB_drain:
            case kB_dedup:
            case kB_filter:
            case kB_map:
            case kB_some:
            case kB_all:
            case kB_find:
            case kB_find_map:
            case kB_reduce:
            case kB_reduce_rev:
            case kB_index_of:
            case kB_zip:
                return true;
            default:
                return false;
        }
    }

    // Calls builtin `id` (or a function pointer redirect) on a target expression, mutating it in
    // place when the function changes its first argument.
    Value call_on_target(int id, const std::string& name, const Node* target_node, Value* pre,
                         Value* args, int nargs, Frame& fr, bool elvis) {
        // pre is a target already evaluated because it names no place; a change made to it is not
        // stored anywhere.
        if (pre) {
            if (pre->is_unit() && elvis) return Value();
            return builtin(id, name, *pre, args, nargs, nullptr);
        }
        if (id != kNoBuiltin && mutates(id) && is_place(target_node)) {
            // With callbacks the call works on a copy that is stored back afterwards, so no
            // pointer into the variable is held while script code runs.
            if (runs_callbacks(id)) {
                // User code runs in between: work on a copy and store it back afterwards.
                Value t = deref(eval(target_node, fr));
                if (failed() || (t.is_unit() && elvis)) return Value();
                Value r = builtin(id, name, t, args, nargs, nullptr);
                if (failed()) return Value();
                if (Value* p = lref(target_node, fr, false)) *p = std::move(t);
                return r;
            }
            // Without callbacks the function works on the variable's storage directly. A target
            // lref cannot reach, such as a constant, goes on to the copy below, so a change to it
            // is lost.
            Value* p = lref(target_node, fr, false);
            if (p) {
                if (p->is_unit() && elvis) return Value();
                return builtin(id, name, *p, args, nargs, nullptr);
            }
            if (failed()) return Value();
        }
        Value t = deref(eval(target_node, fr));
        if (failed() || (t.is_unit() && elvis)) return Value();
        return builtin(id, name, t, args, nargs, nullptr);
    }

    Value call_node(const Node* n, Frame& fr) {
        if (!tick()) return Value();
        // A script function resolved at compile time is called directly.
        if (n->fn) {
            Args args;
            if (!eval_args(n, 0, fr, args)) return Value();
            return call_script(n->fn, args.data(), static_cast<int>(args.size()), nullptr, nullptr);
        }
        const int id = n->a;
        const int nargs = static_cast<int>(n->kids.size());
        // b names a variable that may hold a function pointer; when it does, f(args) calls that
        // pointer.
        if (n->b >= 0 && deref(fr.slots[n->b]).is(Type::FnPtr)) {
            Value fp = deref(fr.slots[n->b]);
            Args args;
            if (!eval_args(n, 0, fr, args)) return Value();
            return call_ptr(fp, args.data(), nargs, nullptr);
        }
        switch (id) {
            // Fn makes a pointer from a name only; the name is resolved when the pointer is
            // called.
            case kB_Fn: {
                if (nargs != 1) break;
                Value name = deref(eval(n->kids[0], fr));
                if (failed()) return Value();
                if (!name.is_str()) return fail("Fn needs a function name");
                auto* f = new FnObj();
                f->kind = static_cast<std::uint8_t>(Type::FnPtr);
                f->name = std::string(name.sv());
                return Value::fn_ptr(f);
            }
            case kB_call: {
                if (nargs < 1) break;
                Args args;
                if (!eval_args(n, 0, fr, args)) return Value();
                return call_ptr(args[0], args.data() + 1, nargs - 1, nullptr);
            }
            case kB_is_def_fn: {
                Args args;
                if (!eval_args(n, 0, fr, args)) return Value();
                if (nargs == 2 && args[0].is_str() && args[1].is(Type::Int))
                    return Value::boolean(
                        P.find_fn(args[0].sv(), static_cast<int>(args[1].i())) != nullptr);
                break;
            }
            // print and debug evaluate their arguments for effects and print nothing; they return
            // unit.
            case kB_print:
            case kB_debug:
                for (const Node* k : n->kids) {
                    eval(k, fr);
                    if (failed()) break;
                }
                return Value();
            case kB_PI:
                if (nargs == 0) return Value::floating(M_PI);
                break;
            case kB_E:
                if (nargs == 0) return Value::floating(M_E);
                break;
            case kB_range: {
                Args a;
                if (!eval_args(n, 0, fr, a)) return Value();
                return make_range(a);
            }
            default:
                break;
        }
        // Other library calls f(x, args) treat x as the target, as x.f(args) would, so push(arr,
        // 1) changes arr.
        if (nargs == 0) return fail("Function not found: " + n->name + " ()");
        Args args;
        if (!eval_args(n, 1, fr, args)) return Value();
        return call_on_target(id, n->name, n->kids[0], nullptr, args.data(), nargs - 1, fr, false);
    }

    static bool plain_builtin(int id) {
        return id != kNoBuiltin && id != kB_call && id != kB_curry && !mutates(id) &&
               !runs_callbacks(id);
    }

    // Evaluates the arguments of a method node into a; false when one failed.
    [[nodiscard, gnu::always_inline]] bool method_args(const Node* n, int nargs, Frame& fr,
                                                       Value* a) {
        for (int i = 0; i < nargs; ++i) {
            a[i] = deref(eval(n->kids[static_cast<std::size_t>(i) + 1], fr));
            if (failed()) return false;
        }
        return true;
    }

    // Puts a method's target back where it came from after the call, even when the call failed:
    // a `catch` may still see the variable.
    void restore_target(const Node* tn, Frame& fr, Value& t) {
        // A pending error is set aside while lref runs, because lref on an index evaluates the
        // index and gives up as soon as failed() is true; the error is put back afterwards.
        RuntimeError pending;
        if (failed()) std::swap(pending, err_);
        if (Value* q = lref(tn, fr, false)) *q = std::move(t);
        if (pending.failed) err_ = std::move(pending);
    }

    Value method_node(const Node* n, Frame& fr) {
        if (!tick()) return Value();
        const Node* tn = n->kids[0];
        const bool elvis = n->elvis || n->flag;
        const int nargs = static_cast<int>(n->kids.size()) - 1;
        // A mutating method on a plain variable works on the slot itself, after its arguments are
        // evaluated. A map target is left to the general path, where a property holding a function
        // pointer may take the call.
        if (!n->fn && nargs <= 2 && n->a != kNoBuiltin && mutates(n->a) && !runs_callbacks(n->a) &&
            tn->k == NK::Var && !tn->flag) {
            // A library method that changes a variable in place (trim, push, …).
            Value a[2];
            if (!method_args(n, nargs, fr, a)) return Value();
            Value& t = deref(fr.slots[tn->a]);
            if (t.is_unit() && elvis) return Value();
            if (!t.is(Type::Map)) return builtin(n->a, n->name, t, a, nargs, nullptr);
        }
        if (!n->fn && nargs <= 2 && plain_builtin(n->a)) {
            // A library method that only reads its target: no copies, no argument vector. The
            // arguments go first, so that nothing they run can change the target under us.
            Value a[2];
            if (!method_args(n, nargs, fr, a)) return Value();
            Value tmp;
            const Value* t = peek(tn, fr, tmp);
            if (!t || (t->is_unit() && elvis)) return Value();
            if (!t->is(Type::Map))
                return builtin(n->a, n->name, const_cast<Value&>(*t), a, nargs, nullptr);
        }
        // A target that names no place is evaluated once, here.
        Value pre;
        // A target that names no place is evaluated once, into pre, and every path below uses that
        // value.
        const bool place = is_place(tn);
        if (!place) {
            pre = deref(eval(tn, fr));
            if (failed()) return Value();
        }
        Value* prep = place ? nullptr : &pre;
        {
            Value tmp;
            const Value* pt = place ? peek(tn, fr, tmp) : &pre;
            if (!pt) return Value();
            const Value& t = *pt;
            if (t.is_unit() && elvis) return Value();
            // Map properties holding function pointers are methods with `this` bound to the map.
            if (t.is(Type::Map) && n->a != kB_call) {
                Value prop;
                if (t.map_get(n->name, prop) && prop.is(Type::FnPtr)) {
                    Args args;
                    if (!eval_args(n, 1, fr, args)) return Value();
                    return call_with_self(prop, tn, prep, args.data(), static_cast<int>(args.size()), fr);
                }
            }
            if (n->a == kB_call && t.is(Type::FnPtr)) {
                Value fp = t;
                Args args;
                if (!eval_args(n, 1, fr, args)) return Value();
                return call_ptr(fp, args.data(), nargs, nullptr);
            }
            if (n->a == kB_curry && t.is(Type::FnPtr)) {
                Value fp = t;
                Args args;
                if (!eval_args(n, 1, fr, args)) return Value();
                // The copy would carry the copied pointer's reference count, so it starts again at
                // 1; the new curried values follow those it already had.
                auto* f = new FnObj(*fp.fn());
                f->rc = 1;
                for (auto& a : args) f->curried.push_back(std::move(a));
                return Value::fn_ptr(f);
            }
        }
        if (n->a == kB_call) {
            // x.call(f, args...): f runs with `this` bound to x.
            Args args;
            if (!eval_args(n, 1, fr, args)) return Value();
            if (args.empty()) return fail("call needs a function pointer");
            // The target variable is moved out while the call runs; a closure that shares its box
            // would find it empty, so that call is refused.
            if (tn->k == NK::Var && fr.slots[tn->a].is(Type::Shared) && args[0].is(Type::FnPtr)) {
                for (const auto& c : args[0].fn()->captures)
                    if (c.is(Type::Shared) && c.sh() == fr.slots[tn->a].sh())
                        return fail("Data race: the closure captures the object it is called on");
            }
            Value fp = args[0];
            return call_with_self(fp, tn, prep, args.data() + 1, static_cast<int>(args.size()) - 1, fr);
        }
        Args args;
        if (!eval_args(n, 1, fr, args)) return Value();
        if (n->fn) {
            // A script function called as a method: the target is `this`.
            if (!prep) {
                if (Value* p = lref(tn, fr, false)) {
                    Value t = std::move(*p);
                    Value r;
                    try {
                        r = call_script(n->fn, args.data(), nargs, &t, nullptr);
                    } catch (...) {
                        restore_target(tn, fr, t);
                        throw;
                    }
                    restore_target(tn, fr, t);
                    return r;
                }
                if (failed()) return Value();
                pre = deref(eval(tn, fr));
                if (failed()) return Value();
            }
            return call_script(n->fn, args.data(), nargs, &pre, nullptr);
        }
        return call_on_target(n->a, n->name, tn, prep, args.data(), nargs, fr, elvis);
    }

    Value call_with_self(const Value& fp0, const Node* tn, Value* pre, Value* argv, int argc,
                         Frame& fr) {
        Value fp = fp0;
        // Like a script method: a place's value is moved out, bound as `this` and put back
        // afterwards; any other target is evaluated into a temporary, whose changes are lost.
        if (!pre) {
            if (Value* p = lref(tn, fr, false)) {
                Value t = std::move(*p);
                Value r;
                try {
                    r = call_ptr(fp, argv, argc, &t);
                } catch (...) {
                    restore_target(tn, fr, t);
                    throw;
                }
                restore_target(tn, fr, t);
                return r;
            }
            if (failed()) return Value();
            Value t = deref(eval(tn, fr));
            if (failed()) return Value();
            return call_ptr(fp, argv, argc, &t);
        }
        return call_ptr(fp, argv, argc, pre);
    }
    Value make_range(Args& a) {
        // Two integers give an exclusive range value, not an array. Three integers give an array:
        // range(0, 10, 3) is [0, 3, 6, 9] and range(5, 0, -2) is [5, 3, 1].
        if (a.size() == 2 && a[0].is(Type::Int) && a[1].is(Type::Int))
            return Value::range(a[0].i(), a[1].i(), false);
        if (a.size() == 3 && a[0].is(Type::Int) && a[1].is(Type::Int) && a[2].is(Type::Int)) {
            std::int64_t lo = a[0].i(), hi = a[1].i(), st = a[2].i();
            if (st == 0) return fail("Range step cannot be zero");
            std::vector<Value> v;
            if (st > 0) {
                for (std::int64_t x = lo; x < hi; x += st) {
                    if (!arr_fits(v.size() + 1)) return Value();
                    v.push_back(Value::integer(x));
                    // Stops before x += st would overflow.
                    if (x > INT64_MAX - st) break;
                }
            } else {
                for (std::int64_t x = lo; x > hi; x += st) {
                    if (!arr_fits(v.size() + 1)) return Value();
                    v.push_back(Value::integer(x));
                    if (x < INT64_MIN - st) break;
                }
            }
            if (!tick(v.size() / 8)) return Value();
            return Value::array(std::move(v));
        }
        if (a.size() == 3) {
            // With a float among three numbers the steps are floats; they are bounded by
            // max_array_size but not charged by size.
            auto num = [](const Value& v, double& d) {
                if (v.is(Type::Float)) d = v.f();
                else if (v.is(Type::Int)) d = static_cast<double>(v.i());
                else return false;
                return true;
            };
            double lo, hi, st;
            if (num(a[0], lo) && num(a[1], hi) && num(a[2], st)) {
                if (st == 0 || std::isnan(st)) return fail("Range step cannot be zero");
                std::vector<Value> v;
                if (st > 0) {
                    for (double x = lo; x < hi; x += st) {
                        if (!arr_fits(v.size() + 1)) return Value();
                        v.push_back(Value::floating(x));
                    }
                } else {
                    for (double x = lo; x > hi; x += st) {
                        if (!arr_fits(v.size() + 1)) return Value();
                        v.push_back(Value::floating(x));
                    }
                }
                return Value::array(std::move(v));
            }
        }
        return fail("Function not found: range");
    }

    // ---- the standard library ----
    Value not_found(const std::string& name, const Value& t, const Value* args, int nargs) {
        // The message lists the type names of the target and of each argument.
        std::string s = "Function not found: " + name + " (" + type_name(t);
        for (int i = 0; i < nargs; ++i) s += std::string(", ") + type_name(args[i]);
        s += ")";
        return fail(std::move(s));
    }

    static std::string to_s(const Value& v) {
        if (v.is_str()) return std::string(v.sv());
        return char_str(v.c());
    }
    static bool strlike(const Value& v) { return v.is_str() || v.is(Type::Char); }

    // The library's functions answer whether they took the call; one that fails takes it, records
    // the error and leaves at once (its result is then dropped).
    Value builtin(int id, const std::string& name, Value& t, Value* a, int n, Frame*) {
        // A shared target is unwrapped first, so the library works on the boxed value and a
        // mutation reaches the variable.
        if (t.is(Type::Shared)) return builtin(id, name, deref(t), a, n, nullptr);
        Value r;
        bool took = false;
        // parse_int and parse_float are tried before the type tables, since their target is a
        // string but they are not string methods. Dispatch then goes by the target's type, and
        // general_fn is the last resort; the error uses the canonical name when the id is known.
        if (id == kB_parse_int || id == kB_parse_float) took = parse_number(id, t, a, n, r);
        if (!took) {
            switch (t.type()) {
                case Type::Str:
                    took = str_fn(id, t, a, n, r);
                    break;
                case Type::Array:
                    took = array_fn(id, t, a, n, r);
                    break;
                case Type::Map:
                    took = map_fn(id, t, a, n, r);
                    break;
                case Type::Int:
                case Type::Float:
                    took = num_fn(id, t, a, n, r);
                    break;
                default:
                    break;
            }
        }
        if (!took && !general_fn(id, t, a, n, r))
            return not_found(id >= 0 ? kBuiltinNames[id] : name, t, a, n);
        // A function that failed may have set r; the result is dropped.
        if (failed()) r.reset();
        return r;
    }

    bool general_fn(int id, Value& t, Value* a, int n, Value& r) {
        switch (id) {
            case kB_type_of:
                if (n == 0) return r = Value::string(std::string_view(type_name(t))), true;
                break;
            case kB_to_string:
                if (n == 0) return r = Value::string(display(t)), true;
                break;
            case kB_to_debug:
                if (n == 0) {
                    std::string s;
                    append_debug(s, t);
                    return r = Value::string(std::move(s)), true;
                }
                break;
            case kB_is_string:
                // The is_ tests set r in every case but take the call only without arguments.
                return r = Value::boolean(t.is_str()), n == 0;
            case kB_is_int:
                return r = Value::boolean(t.is(Type::Int)), n == 0;
            case kB_is_float:
                return r = Value::boolean(t.is(Type::Float)), n == 0;
            case kB_is_bool:
                return r = Value::boolean(t.is(Type::Bool)), n == 0;
            case kB_is_char:
                return r = Value::boolean(t.is(Type::Char)), n == 0;
            case kB_is_array:
                return r = Value::boolean(t.is(Type::Array)), n == 0;
            case kB_is_map:
                return r = Value::boolean(t.is(Type::Map)), n == 0;
            case kB_is_unit:
                return r = Value::boolean(t.is_unit()), n == 0;
            case kB_is_fn:
                return r = Value::boolean(t.is(Type::FnPtr)), n == 0;
            case kB_to_int:
                // to_int of a character gives its code point, of a boolean 1 or 0.
                if (n == 0 && t.is(Type::Char)) return r = Value::integer(t.c()), true;
                if (n == 0 && t.is(Type::Bool)) return r = Value::integer(t.b() ? 1 : 0), true;
                break;
            case kB_to_float:
                if (n == 0 && t.is(Type::Bool)) return r = Value::floating(t.b() ? 1 : 0), true;
                break;
            case kB_to_char:
                if (n == 0 && t.is(Type::Char)) return r = t, true;
                break;
            case kB_to_upper:
                if (n == 0 && t.is(Type::Char)) return r = Value::character(utf8::to_upper(t.c())), true;
                break;
            case kB_to_lower:
                if (n == 0 && t.is(Type::Char)) return r = Value::character(utf8::to_lower(t.c())), true;
                break;
            case kB_call:
                if (t.is(Type::FnPtr)) return r = call_ptr(t, a, n, nullptr), true;
                break;
            case kB_curry:
                if (t.is(Type::FnPtr)) {
                    auto* f = new FnObj(*t.fn());
                    f->rc = 1;
                    for (int i = 0; i < n; ++i) f->curried.push_back(a[i]);
                    return r = Value::fn_ptr(f), true;
                }
                break;
            case kB_contains:
                if (n == 1 && t.is(Type::Range)) return r = contains_value(t, a[0], err_), true;
                break;
            case kB_bits:
                break;
            case kB_len:
                if (n == 0 && t.is(Type::Range)) {
                    // A range's len is its count of integers, 0 when the end is not above the
                    // start.
                    std::int64_t lo = t.range_lo(), hi = t.range_end();
                    return r = Value::integer(hi > lo ? hi - lo : 0), true;
                }
                break;
            default:
                break;
        }
        return false;
    }

    bool num_fn(int id, Value& t, Value* a, int n, Value& r) {
        const bool isint = t.is(Type::Int);
        // d is the target as a double, so functions that accept both kinds compute once.
        const double d = isint ? static_cast<double>(t.i()) : t.f();
        auto arg_num = [&](int k, double& out) {
            if (a[k].is(Type::Int)) out = static_cast<double>(a[k].i());
            else if (a[k].is(Type::Float)) out = a[k].f();
            else return false;
            return true;
        };
        switch (id) {
            case kB_abs:
                if (n != 0) return false;
                if (isint) {
                    // The negation of INT64_MIN does not fit in an int64.
                    if (t.i() == INT64_MIN) return r = fail("Arithmetic overflow: abs"), true;
                    r = Value::integer(t.i() < 0 ? -t.i() : t.i());
                } else {
                    r = Value::floating(std::fabs(t.f()));
                }
                return true;
            case kB_sign:
                if (n != 0) return false;
                r = Value::integer(d > 0 ? 1 : d < 0 ? -1 : 0);
                return true;
            case kB_to_int:
                if (n != 0) return false;
                if (isint) return r = t, true;
                // Floats whose magnitude reaches the int64 bound fail, and so does NaN, for which
                // the comparison is false; the rest are truncated toward zero.
                if (!(std::fabs(t.f()) < 9.2233720368547758e18))
                    return r = fail("Integer overflow: to_int"), true;
                return r = Value::integer(static_cast<std::int64_t>(t.f())), true;
            case kB_to_float:
                return r = Value::floating(d), n == 0;
            case kB_to_char:
                if (n == 0 && isint) {
                    std::int64_t c = t.i();
                    // Only Unicode scalar values convert: up to 0x10FFFF, without the surrogate
                    // range.
                    if (c < 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
                        return r = fail("Invalid character code"), true;
                    return r = Value::character(static_cast<char32_t>(c)), true;
                }
                return false;
            case kB_is_even:
                return isint && n == 0 && (r = Value::boolean(t.i() % 2 == 0), true);
            case kB_is_odd:
                return isint && n == 0 && (r = Value::boolean(t.i() % 2 != 0), true);
            case kB_is_zero:
                return n == 0 && (r = Value::boolean(d == 0), true);
            case kB_is_nan:
                return !isint && n == 0 && (r = Value::boolean(std::isnan(t.f())), true);
            case kB_is_infinite:
                return !isint && n == 0 && (r = Value::boolean(std::isinf(t.f())), true);
            case kB_is_finite:
                return !isint && n == 0 && (r = Value::boolean(std::isfinite(t.f())), true);
            case kB_min:
            case kB_max: {
                if (n != 1) return false;
                // Two integers give an integer; any float makes the result a float through fmin or
                // fmax.
                if (isint && a[0].is(Type::Int)) {
                    std::int64_t x = t.i(), y = a[0].i();
                    return r = Value::integer(id == kB_min ? std::min(x, y) : std::max(x, y)), true;
                }
                double y;
                if (!arg_num(0, y)) return false;
                return r = Value::floating(id == kB_min ? std::fmin(d, y) : std::fmax(d, y)), true;
            }
            case kB_sqrt:
                return n == 0 && (r = Value::floating(std::sqrt(d)), true);
            case kB_sin:
                return n == 0 && (r = Value::floating(std::sin(d)), true);
            case kB_cos:
                return n == 0 && (r = Value::floating(std::cos(d)), true);
            case kB_tan:
                return n == 0 && (r = Value::floating(std::tan(d)), true);
            case kB_exp:
                return n == 0 && (r = Value::floating(std::exp(d)), true);
            case kB_ln:
                return n == 0 && (r = Value::floating(std::log(d)), true);
            case kB_log:
                // log without argument is base 10; with one argument, that is the base.
                if (n == 0) return r = Value::floating(std::log10(d)), true;
                if (n == 1) {
                    double base;
                    if (!arg_num(0, base)) return false;
                    return r = Value::floating(std::log(d) / std::log(base)), true;
                }
                return false;
            case kB_floor:
                // floor, ceil, round, int and fraction take floats only; on an integer they fall
                // through to not found.
                return !isint && n == 0 && (r = Value::floating(std::floor(d)), true);
            case kB_ceil:
                return !isint && n == 0 && (r = Value::floating(std::ceil(d)), true);
            case kB_round:
                return !isint && n == 0 && (r = Value::floating(std::round(d)), true);
            case kB_int:
                return !isint && n == 0 && (r = Value::floating(std::trunc(d)), true);
            case kB_fraction:
                return !isint && n == 0 && (r = Value::floating(d - std::trunc(d)), true);
            case kB_get_bits: {
                if (!isint || n != 2 || !a[0].is(Type::Int) || !a[1].is(Type::Int)) return false;
                std::int64_t start = a[0].i(), len = a[1].i();
                // A negative start counts from the top and len is cut to what remains:
                // 176.get_bits(4, 3) takes (176 >> 4) & 7 = 3.
                if (start < -64 || start >= 64)
                    return r = fail("Bit-field index out of bounds"), true;
                if (start < 0) start += 64;
                if (len < 0) return r = fail("Bit-field length out of bounds"), true;
                if (len > 64 - start) len = 64 - start;
                std::uint64_t v = static_cast<std::uint64_t>(t.i()) >> start;
                std::uint64_t mask = len >= 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << len) - 1);
                return r = Value::integer(static_cast<std::int64_t>(v & mask)), true;
            }
            case kB_set_bits: {
                if (!isint || n != 3 || !a[0].is(Type::Int) || !a[1].is(Type::Int) ||
                    !a[2].is(Type::Int))
                    return false;
                std::int64_t start = a[0].i(), len = a[1].i();
                if (start < -64 || start >= 64)
                    return r = fail("Bit-field index out of bounds"), true;
                if (start < 0) start += 64;
                if (len < 0) return r = fail("Bit-field length out of bounds"), true;
                if (len > 64 - start) len = 64 - start;
                std::uint64_t mask = len >= 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << len) - 1);
                std::uint64_t v = static_cast<std::uint64_t>(t.i());
                // The field is cleared and then filled from the low bits of the value:
                // 0.set_bits(4, 2, 3) gives 48. The target changes; the result is unit.
                v &= ~(mask << start);
                v |= (static_cast<std::uint64_t>(a[2].i()) & mask) << start;
                t = Value::integer(static_cast<std::int64_t>(v));
                return r = Value(), true;
            }
            case kB_bits: {
                // bits returns booleans, lowest bit first, from an optional start or range and
                // length; a negative length gives none.
                if (!isint) return false;
                std::int64_t start = 0, len = 64;
                if (n >= 1) {
                    if (a[0].is(Type::Range)) {
                        start = a[0].range_lo();
                        len = a[0].range_end() - start;
                    } else if (a[0].is(Type::Int)) {
                        start = a[0].i();
                    } else {
                        return false;
                    }
                }
                if (n >= 2) {
                    if (!a[1].is(Type::Int)) return false;
                    len = a[1].i();
                }
                if (start < -64 || start >= 64)
                    return r = fail("Bit-field index out of bounds"), true;
                if (start < 0) start += 64;
                if (len < 0) len = 0;
                if (len > 64 - start) len = 64 - start;
                std::vector<Value> v;
                std::uint64_t x = static_cast<std::uint64_t>(t.i());
                for (std::int64_t i = 0; i < len; ++i) v.push_back(Value::boolean((x >> (start + i)) & 1));
                return r = Value::array(std::move(v)), true;
            }
            default:
                return false;
        }
    }

    // A byte search: index_of turns its result back into a character position.
    static std::size_t find_chars(std::string_view s, std::string_view pat, std::size_t from_byte) {
        return s.find(pat, from_byte);
    }

    bool str_fn(int id, Value& t, Value* a, int n, Value& r) {
        std::string_view s = t.sv();
        // Long strings cost one operation per 256 bytes on every call. A failed tick still answers
        // true: the call is taken and the error stands.
        if (s.size() > 256 && !tick(s.size() / 256)) return true;
        switch (id) {
            case kB_len:
                return n == 0 && (r = Value::integer(static_cast<std::int64_t>(utf8::count(s))), true);
            case kB_bytes:
                return n == 0 && (r = Value::integer(static_cast<std::int64_t>(s.size())), true);
            case kB_is_empty:
                return n == 0 && (r = Value::boolean(s.empty()), true);
            case kB_contains:
                if (n == 1 && strlike(a[0])) {
                    // A character argument is searched as its UTF-8 bytes.
                    if (a[0].is_str()) return r = Value::boolean(find_sub(s, a[0].sv()) != s.npos), true;
                    return r = Value::boolean(s.find(char_str(a[0].c())) != s.npos), true;
                }
                return false;
            case kB_starts_with:
            case kB_ends_with: {
                if (n != 1 || !strlike(a[0])) return false;
                std::string tmp;
                std::string_view p;
                if (a[0].is_str()) {
                    p = a[0].sv();
                } else {
                    tmp = char_str(a[0].c());
                    p = tmp;
                }
                bool ok = p.size() <= s.size() &&
                          (id == kB_starts_with ? s.substr(0, p.size()) == p
                                                : s.substr(s.size() - p.size()) == p);
                return r = Value::boolean(ok), true;
            }
            case kB_index_of: {
                // index_of works in characters: in "héllo" the "l" lies at byte 3 and is reported
                // as 2, the count of characters before it; -1 means not found, and a start is
                // clamped, negative from the end.
                if (n < 1 || n > 2 || !strlike(a[0])) return false;
                std::string pat = to_s(a[0]);
                std::size_t nchars = utf8::count(s);
                std::size_t start = 0;
                if (n == 2) {
                    if (!a[1].is(Type::Int)) return false;
                    start = clamp_start(a[1].i(), nchars);
                }
                std::size_t from = utf8::offset(s, start);
                std::size_t pos = find_chars(s, pat, from);
                if (pos == s.npos) return r = Value::integer(-1), true;
                return r = Value::integer(static_cast<std::int64_t>(utf8::count(s.substr(0, pos)))), true;
            }
            case kB_sub_string:
            case kB_crop: {
                std::size_t nchars = utf8::count(s);
                std::size_t from, to;
                // Positions are characters, turned into byte offsets at the end. sub_string
                // returns the piece ("hello".sub_string(1, 3) is "ell"); crop keeps it in the
                // target and returns unit. A length of 0 or less gives an empty piece.
                if (n == 1 && a[0].is(Type::Range)) {
                    range_bounds(a[0], nchars, from, to);
                } else if (n >= 1 && n <= 2 && a[0].is(Type::Int)) {
                    from = clamp_start(a[0].i(), nchars);
                    if (n == 2) {
                        if (!a[1].is(Type::Int)) return false;
                        std::int64_t len = a[1].i();
                        if (len <= 0) {
                            to = from;
                        } else {
                            to = static_cast<std::uint64_t>(len) >= nchars - from ? nchars
                                                                                   : from + static_cast<std::size_t>(len);
                        }
                    } else {
                        to = nchars;
                    }
                } else {
                    return false;
                }
                std::size_t ba = utf8::offset(s, from);
                // The end offset is found from ba onward, so the string is not walked from its
                // start twice.
                std::size_t bb = ba + utf8::offset(s.substr(ba), to - from);
                if (id == kB_sub_string) return r = substr_value(t, ba, bb - ba), true;
                t.str_set_sub(ba, bb - ba);
                return r = Value(), true;
            }
            case kB_split:
            case kB_split_rev: {
                std::vector<Value> out;
                auto piece = [&](std::size_t pos, std::size_t len) {
                    if (!arr_fits(out.size() + 1)) return false;
                    out.push_back(substr_value(t, pos, len));
                    return true;
                };
                // Without argument split cuts at runs of whitespace and gives no empty pieces: "
                // a b " gives "a" and "b".
                if (n == 0 && id == kB_split) {
                    std::size_t p = 0;
                    while (p < s.size()) {
                        std::size_t st = p;
                        std::size_t q = p;
                        char32_t c = utf8::decode(s, q);
                        if (utf8::is_whitespace(c)) {
                            p = q;
                            continue;
                        }
                        while (p < s.size()) {
                            q = p;
                            c = utf8::decode(s, q);
                            if (utf8::is_whitespace(c)) break;
                            p = q;
                        }
                        if (!piece(st, p - st)) return true;
                    }
                    if (!tick(2 + out.size())) return true;
                    return r = Value::array(std::move(out)), true;
                }
                // An integer argument splits into two pieces at that character position.
                if (n == 1 && a[0].is(Type::Int) && id == kB_split) {
                    std::size_t nchars = utf8::count(s);
                    std::size_t at = clamp_start(a[0].i(), nchars);
                    std::size_t b = utf8::offset(s, at);
                    if (!piece(0, b)) return true;
                    if (!piece(b, s.size() - b)) return true;
                    return r = Value::array(std::move(out)), true;
                }
                if (n < 1 || n > 2 || !strlike(a[0])) return false;
                std::string pat = to_s(a[0]);
                std::size_t limit = SIZE_MAX;
                if (n == 2) {
                    if (!a[1].is(Type::Int)) return false;
                    // A limit below 1 counts as 1, and the last piece keeps the rest:
                    // "a,b,c".split(",", 2) is ["a", "b,c"].
                    limit = a[1].i() < 1 ? 1 : static_cast<std::size_t>(a[1].i());
                }
                if (id == kB_split) {
                    std::size_t p = 0;
                    // With an empty separator "ab".split("") gives "", "a", "b" and "".
                    if (pat.empty()) {
                        // Rust's split("") yields an empty piece around every character.
                        if (!piece(0, 0)) return true;
                        while (p < s.size() && out.size() + 1 < limit) {
                            std::size_t q = p;
                            utf8::decode(s, q);
                            if (!piece(p, q - p)) return true;
                            p = q;
                        }
                        if (!piece(p, s.size() - p)) return true;
                        if (p < s.size() && out.size() > limit) out.pop_back();
                    } else {
                        for (;;) {
                            if (out.size() + 1 >= limit) {
                                if (!piece(p, s.size() - p)) return true;
                                break;
                            }
                            std::size_t q = find_sub(s, pat, p);
                            if (q == s.npos) {
                                if (!piece(p, s.size() - p)) return true;
                                break;
                            }
                            if (!piece(p, q - p)) return true;
                            p = q + pat.size();
                        }
                    }
                } else {
                    // split_rev cuts from the end and gives the pieces last first:
                    // "a,b,c".split_rev(",") is ["c", "b", "a"]; an empty separator gives the
                    // whole text as one piece.
                    std::size_t end = s.size();
                    for (;;) {
                        if (out.size() + 1 >= limit || pat.empty()) {
                            if (!piece(0, end)) return true;
                            break;
                        }
                        std::size_t q = end >= pat.size() ? s.substr(0, end).rfind(pat) : s.npos;
                        if (q == s.npos) {
                            if (!piece(0, end)) return true;
                            break;
                        }
                        if (!piece(q + pat.size(), end - q - pat.size())) return true;
                        end = q;
                    }
                }
                if (!tick(2 + out.size())) return true;
                return r = Value::array(std::move(out)), true;
            }
            case kB_to_upper:
            case kB_to_lower:
                if (n != 0) return false;
                if (!tick(4 + s.size() / 4)) return true;
                // The to_ forms return a new string; the make_ forms below replace the target and
                // return unit.
                r = Value::string(id == kB_to_upper ? utf8::upper(s) : utf8::lower(s));
                return true;
            case kB_make_upper:
            case kB_make_lower:
                if (n != 0) return false;
                if (!tick(4 + s.size() / 4)) return true;
                t = Value::string(id == kB_make_upper ? utf8::upper(s) : utf8::lower(s));
                return r = Value(), true;
            case kB_to_chars:
            case kB_chars: {
                // chars takes an optional range or start; the loop stops at the range's end.
                std::size_t from = 0, to = SIZE_MAX;
                if (n == 1 && a[0].is(Type::Range)) {
                    range_bounds(a[0], utf8::count(s), from, to);
                } else if (n == 1 && a[0].is(Type::Int)) {
                    from = clamp_start(a[0].i(), utf8::count(s));
                } else if (n != 0) {
                    return false;
                }
                std::vector<Value> out;
                std::size_t p = 0, idx = 0;
                while (p < s.size() && idx < to) {
                    char32_t c = utf8::decode(s, p);
                    if (idx++ >= from) {
                        if (!arr_fits(out.size() + 1)) return true;
                        out.push_back(Value::character(c));
                    }
                }
                if (!tick(2 + out.size())) return true;
                return r = Value::array(std::move(out)), true;
            }
            case kB_get: {
                if (n != 1 || !a[0].is(Type::Int)) return false;
                std::size_t i;
                // get answers unit for an index out of range, where indexing would fail.
                if (!norm_index(a[0].i(), utf8::count(s), i)) return r = Value(), true;
                std::size_t p = utf8::offset(s, i);
                return r = Value::character(utf8::decode(s, p)), true;
            }
            case kB_trim:
            case kB_trim_start:
            case kB_trim_end: {
                if (n != 0) return false;
                std::size_t b, e;
                // Trimming narrows the target in place to the bounds trim_bounds finds.
                utf8::trim_bounds(s, b, e);
                if (id == kB_trim_start) e = s.size();
                if (id == kB_trim_end) b = 0;
                t.str_set_sub(b, e - b);
                return r = Value(), true;
            }
            case kB_replace: {
                if (n != 2 || !strlike(a[0]) || !strlike(a[1])) return false;
                std::string find = to_s(a[0]), with = to_s(a[1]);
                // An empty pattern puts the replacement before every character and at the end:
                // "ab".replace("", "-") gives "-a-b-".
                if (find.empty()) {
                    std::string out;
                    std::size_t p = 0;
                    out += with;
                    while (p < s.size()) {
                        std::size_t q = p;
                        utf8::decode(s, q);
                        out.append(s.substr(p, q - p));
                        out += with;
                        p = q;
                        if (!str_fits(out.size())) return true;
                    }
                    t = Value::string(std::move(out));
                    return r = Value(), true;
                }
                std::string out;
                std::size_t p = 0;
                for (;;) {
                    std::size_t q = s.find(find, p);
                    if (q == s.npos) break;
                    out.append(s.substr(p, q - p));
                    out += with;
                    if (!str_fits(out.size())) return true;
                    p = q + find.size();
                }
                // With no match the target is left as it was.
                if (p == 0) return r = Value(), true;
                out.append(s.substr(p));
                if (!str_fits(out.size())) return true;
                t = Value::string(std::move(out));
                return r = Value(), true;
            }
            case kB_remove: {
                if (n != 1 || !strlike(a[0])) return false;
                // remove does what the - operator does for a string and the argument.
                Value rv = binary_op(kSub, t, a[0], err_);
                if (failed()) return true;
                t = std::move(rv);
                return r = Value(), true;
            }
            case kB_truncate: {
                if (n != 1 || !a[0].is(Type::Int)) return false;
                std::int64_t k = a[0].i();
                // truncate keeps the first k characters; 0 or less empties the string.
                std::size_t keep = k <= 0 ? 0 : utf8::offset(s, static_cast<std::size_t>(std::min<std::int64_t>(k, INT32_MAX)));
                t.str_set_sub(0, keep);
                return r = Value(), true;
            }
            case kB_clear:
                if (n != 0) return false;
                t = Value::string(std::string_view());
                return r = Value(), true;
            case kB_pad: {
                if (n != 2 || !a[0].is(Type::Int) || !strlike(a[1])) return false;
                std::int64_t target = a[0].i();
                std::size_t cur = utf8::count(s);
                // pad fills up to the given count of characters, repeating the fill and cutting
                // its last copy: "ab".pad(5, "xy") gives "abxyx". A target already that long, or
                // an empty fill, stays as it is.
                if (target <= 0 || static_cast<std::uint64_t>(target) <= cur) return r = Value(), true;
                std::string fill = to_s(a[1]);
                if (fill.empty()) return r = Value(), true;
                std::string out(s);
                std::size_t fill_chars = utf8::count(fill);
                while (cur < static_cast<std::uint64_t>(target)) {
                    std::size_t need = static_cast<std::size_t>(target) - cur;
                    if (need >= fill_chars) {
                        out += fill;
                        cur += fill_chars;
                    } else {
                        out.append(fill, 0, utf8::offset(fill, need));
                        cur += need;
                    }
                    if (!str_fits(out.size())) return true;
                }
                if (!tick(1 + out.size() / 64)) return true;
                t = Value::string(std::move(out));
                return r = Value(), true;
            }
            case kB_pop: {
                if (n == 0) {
                    if (s.empty()) return r = Value(), true;
                    // pop without argument goes back over UTF-8 continuation bytes to the start of
                    // the last character, returns it and cuts it off; an empty string gives unit.
                    std::size_t q = s.size() - 1;
                    while (q > 0 && utf8::is_cont(static_cast<unsigned char>(s[q]))) --q;
                    std::size_t p = q;
                    char32_t c = utf8::decode(s, p);
                    t.str_set_sub(0, q);
                    return r = Value::character(c), true;
                }
                if (n == 1 && a[0].is(Type::Int)) {
                    // pop(k) returns the last k characters as a string and removes them; k of 0 or
                    // less removes nothing and gives "".
                    std::int64_t k = a[0].i();
                    std::size_t nchars = utf8::count(s);
                    if (k <= 0) return r = Value::string(std::string_view()), true;
                    std::size_t keep = static_cast<std::uint64_t>(k) >= nchars ? 0 : nchars - static_cast<std::size_t>(k);
                    std::size_t b = utf8::offset(s, keep);
                    r = Value::string(s.substr(b));
                    t.str_set_sub(0, b);
                    return true;
                }
                return false;
            }
            case kB_append:
                if (n != 1) return false;
                compound_into(t, kAdd, a[0]);
                return r = Value(), true;
            case kB_set: {
                if (n != 2 || !a[0].is(Type::Int) || !a[1].is(Type::Char)) return false;
                std::size_t i;
                // An index out of range changes nothing.
                if (norm_index(a[0].i(), utf8::count(s), i)) set_index(t, Value::integer(static_cast<std::int64_t>(i)), a[1]);
                return r = Value(), true;
            }
            case kB_parse_int:
            // These were already offered to parse_number; reaching here means it declined the
            // call, so the answer is not found.
            case kB_parse_float:
                return false;
            case kB_to_json: {
                if (n != 0) return false;
                std::string out;
                append_json_string(out, s);
                return r = Value::string(std::move(out)), true;
            }
            default:
                return false;
        }
    }

    bool array_fn(int id, Value& t, Value* a, int n, Value& r) {
        const std::vector<Value>& v = t.arr_ref();
        const std::size_t len = v.size();
        // Arrays over 32 elements cost one operation per 32 on every call.
        if (len > 32 && !tick(len / 32)) return true;
        // A callback may be named by a string: the script function of that name.
        if (n >= 1 && a[0].is_str() && runs_callbacks(id) && P.has_fn_name(a[0].sv())) {
            auto* f = new FnObj();
            f->kind = static_cast<std::uint8_t>(Type::FnPtr);
            f->name = std::string(a[0].sv());
            a[0] = Value::fn_ptr(f);
        }
        switch (id) {
            case kB_len:
                return n == 0 && (r = Value::integer(static_cast<std::int64_t>(len)), true);
            case kB_is_empty:
                return n == 0 && (r = Value::boolean(len == 0), true);
            case kB_contains:
                if (n != 1) return false;
                // contains compares each element with values_equal and costs one operation per 8
                // elements.
                if (!tick(len / 8)) return true;
                return r = contains_value(t, a[0], err_), true;
            case kB_get: {
                if (n != 1 || !a[0].is(Type::Int)) return false;
                std::size_t i;
                if (!norm_index(a[0].i(), len, i)) return r = Value(), true;
                return r = v[i], true;
            }
            case kB_index_of: {
                if (n < 1 || n > 2) return false;
                std::size_t start = 0;
                if (n == 2) {
                    if (!a[1].is(Type::Int)) return false;
                    start = clamp_start(a[1].i(), len);
                }
                // With a function, index_of answers the first index from start where it returns
                // true; it runs over a copy, so a callback changing the array does not change the
                // walk.
                if (a[0].is(Type::FnPtr)) {
                    Value copy = t;
                    int ar = cb_arity(a[0], 1);
                    for (std::size_t i = start; i < copy.arr_ref().size(); ++i) {
                        Value item = copy.arr_ref()[i];
                        Value res = call_item(a[0], ar, item, static_cast<std::int64_t>(i));
                        if (failed()) return true;
                        if (res.is(Type::Bool) && res.b())
                            return r = Value::integer(static_cast<std::int64_t>(i)), true;
                    }
                    return r = Value::integer(-1), true;
                }
                if (!tick(len / 8)) return true;
                for (std::size_t i = start; i < len; ++i)
                    if (values_equal(v[i], a[0])) return r = Value::integer(static_cast<std::int64_t>(i)), true;
                return r = Value::integer(-1), true;
            }
            case kB_push:
            case kB_append:
                if (n != 1) return false;
                // append of an array adds its elements; push, or append of anything else, adds the
                // argument as one element.
                if (id == kB_append && a[0].is(Type::Array)) {
                    compound_into(t, kAdd, a[0]);
                } else {
                    if (!arr_fits(len + 1)) return true;
                    t.arr_mut().push_back(a[0]);
                }
                return r = Value(), true;
            case kB_insert: {
                if (n != 2 || !a[0].is(Type::Int)) return false;
                if (!arr_fits(len + 1)) return true;
                // The position is clamped: negative counts from the end, and one past the end
                // appends.
                std::size_t pos = clamp_start(a[0].i(), len);
                auto& m = t.arr_mut();
                m.insert(m.begin() + static_cast<std::ptrdiff_t>(pos), a[1]);
                return r = Value(), true;
            }
            case kB_pop:
                if (n != 0) return false;
                // pop and shift of an empty array give unit.
                if (len == 0) return r = Value(), true;
                r = v.back();
                t.arr_mut().pop_back();
                return true;
            case kB_shift:
                if (n != 0) return false;
                if (len == 0) return r = Value(), true;
                r = v.front();
                t.arr_mut().erase(t.arr_mut().begin());
                return true;
            case kB_remove: {
                if (n != 1 || !a[0].is(Type::Int)) return false;
                std::size_t i;
                // remove answers unit for an index out of range.
                if (!norm_index(a[0].i(), len, i)) return r = Value(), true;
                r = v[i];
                t.arr_mut().erase(t.arr_mut().begin() + static_cast<std::ptrdiff_t>(i));
                return true;
            }
            case kB_clear:
                if (n != 0) return false;
                t.arr_mut().clear();
                return r = Value(), true;
            case kB_truncate: {
                if (n != 1 || !a[0].is(Type::Int)) return false;
                std::int64_t k = a[0].i();
                std::size_t keep = k <= 0 ? 0 : std::min<std::size_t>(len, static_cast<std::size_t>(k));
                t.arr_mut().resize(keep);
                return r = Value(), true;
            }
            case kB_pad: {
                if (n != 2 || !a[0].is(Type::Int)) return false;
                std::int64_t k = a[0].i();
                // pad only grows: the array is resized to k with copies of the second argument.
                if (k > 0 && static_cast<std::uint64_t>(k) > len) {
                    if (!arr_fits(static_cast<std::size_t>(k))) return true;
                    if (!tick(static_cast<std::uint64_t>(k) / 8)) return true;
                    t.arr_mut().resize(static_cast<std::size_t>(k), a[1]);
                }
                return r = Value(), true;
            }
            case kB_reverse:
                if (n != 0) return false;
                std::reverse(t.arr_mut().begin(), t.arr_mut().end());
                return r = Value(), true;
            case kB_extract: {
                std::size_t from, to;
                // extract returns a copy of a slice given by range or (start, length); the target
                // is unchanged.
                if (n == 1 && a[0].is(Type::Range)) {
                    range_bounds(a[0], len, from, to);
                } else if (n >= 1 && n <= 2 && a[0].is(Type::Int)) {
                    from = clamp_start(a[0].i(), len);
                    to = len;
                    if (n == 2) {
                        if (!a[1].is(Type::Int)) return false;
                        std::int64_t l = a[1].i();
                        to = l <= 0 ? from : (static_cast<std::uint64_t>(l) >= len - from ? len : from + static_cast<std::size_t>(l));
                    }
                } else {
                    return false;
                }
                return r = Value::array(std::vector<Value>(v.begin() + static_cast<std::ptrdiff_t>(from),
                                                          v.begin() + static_cast<std::ptrdiff_t>(to))),
                       true;
            }
            case kB_filter:
            case kB_map:
            case kB_some:
            case kB_all:
            case kB_find:
            case kB_find_map:
            case kB_retain:
            case kB_drain: {
                // retain and drain with a range or (start, length) instead of a function: retain
                // keeps the slice and returns the rest, drain removes the slice and returns it, so
                // [1, 2, 3, 4].drain(1..3) gives [2, 3] and leaves [1, 4].
                if ((id == kB_retain || id == kB_drain) && n >= 1 && !a[0].is(Type::FnPtr)) {
                    std::size_t from, to;
                    if (n == 1 && a[0].is(Type::Range)) {
                        range_bounds(a[0], len, from, to);
                    } else if (n == 2 && a[0].is(Type::Int) && a[1].is(Type::Int)) {
                        from = clamp_start(a[0].i(), len);
                        std::int64_t l = a[1].i();
                        to = l <= 0 ? from : (static_cast<std::uint64_t>(l) >= len - from ? len : from + static_cast<std::size_t>(l));
                    } else {
                        return false;
                    }
                    std::vector<Value> inside(v.begin() + static_cast<std::ptrdiff_t>(from), v.begin() + static_cast<std::ptrdiff_t>(to));
                    std::vector<Value> outside(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(from));
                    outside.insert(outside.end(), v.begin() + static_cast<std::ptrdiff_t>(to), v.end());
                    if (id == kB_drain) {
                        t = Value::array(std::move(outside));
                        return r = Value::array(std::move(inside)), true;
                    }
                    t = Value::array(std::move(inside));
                    return r = Value::array(std::move(outside)), true;
                }
                if (n != 1 || !a[0].is(Type::FnPtr)) return false;
                Value copy = t;  // stable while callbacks run
                const auto& src = copy.arr_ref();
                int ar = cb_arity(a[0], 1);
                std::vector<Value> out;
                std::vector<Value> rest;
                for (std::size_t i = 0; i < src.size(); ++i) {
                    Value item = src[i];
                    Value res = call_item(a[0], ar, item, static_cast<std::int64_t>(i));
                    if (failed()) return true;
                    // Only a boolean true counts as yes; any other result is no.
                    bool yes = res.is(Type::Bool) && res.b();
                    switch (id) {
                        case kB_filter:
                            if (yes) out.push_back(src[i]);
                            break;
                        case kB_map:
                            out.push_back(deref(res));
                            break;
                        case kB_some:
                            if (yes) return r = Value::boolean(true), true;
                            break;
                        case kB_all:
                            if (!yes) return r = Value::boolean(false), true;
                            break;
                        case kB_find:
                            if (yes) return r = src[i], true;
                            break;
                        case kB_find_map:
                            if (!res.is_unit()) return r = deref(res), true;
                            break;
                        case kB_retain:
                            (yes ? out : rest).push_back(src[i]);
                            break;
                        case kB_drain:
                            (yes ? out : rest).push_back(src[i]);
                            break;
                        default:
                            break;
                    }
                }
                // After the walk: some found nothing true, all found nothing false, find and
                // find_map found nothing. retain keeps the yes items and returns the rest; drain
                // removes them and returns them.
                switch (id) {
                    case kB_some:
                        return r = Value::boolean(false), true;
                    case kB_all:
                        return r = Value::boolean(true), true;
                    case kB_find:
                    case kB_find_map:
                        return r = Value(), true;
                    case kB_retain:
                        t = Value::array(std::move(out));
                        return r = Value::array(std::move(rest)), true;
                    case kB_drain:
                        t = Value::array(std::move(rest));
                        return r = Value::array(std::move(out)), true;
                    default:
                        return r = Value::array(std::move(out)), true;
                }
            }
            case kB_reduce:
            case kB_reduce_rev: {
                if (n < 1 || n > 2 || !a[0].is(Type::FnPtr)) return false;
                Value copy = t;
                const auto& src = copy.arr_ref();
                // The accumulator starts as unit unless given; each call gets (acc, item, index),
                // cut to the callback's arity but at least one, and reduce_rev walks from the end
                // with the array's indices. [1, 2, 3].reduce(|s, x| s + x, 0) gives 6.
                Value acc = n == 2 ? a[1] : Value();
                int ar = cb_arity(a[0], 2);
                for (std::size_t k = 0; k < src.size(); ++k) {
                    std::size_t i = id == kB_reduce ? k : src.size() - 1 - k;
                    if (!tick()) return true;
                    Value args[3] = {acc, src[i], Value::integer(static_cast<std::int64_t>(i))};
                    acc = deref(call_ptr(a[0], args, std::max(1, std::min(ar, 3)), nullptr));
                    if (failed()) return true;
                }
                return r = acc, true;
            }
            case kB_for_each: {
                if (n != 1 || !a[0].is(Type::FnPtr)) return false;
                int ar = cb_arity(a[0], 1);
                // for_each calls the callback with each element itself as `this`, so changes it
                // makes to `this` stay in the array; the index is passed when it takes a
                // parameter.
                auto& m = t.arr_mut();
                for (std::size_t i = 0; i < m.size(); ++i) {
                    if (!tick()) return true;
                    Value args[1] = {Value::integer(static_cast<std::int64_t>(i))};
                    call_ptr(a[0], args, std::min(ar, 1), &m[i]);
                    if (failed()) return true;
                }
                return r = Value(), true;
            }
            case kB_sort: {
                if (n == 0) {
                    auto& m = t.arr_mut();
                    bool ok = true;
                    // The whole sort is charged up front: 7 elements cost 8 + 4 × 7 × (1 + 3) =
                    // 120. Elements of different types are ordered by type so the sort finishes,
                    // and the call then fails.
                    if (!tick(8 + 4 * m.size() *
                                      (1 + static_cast<std::uint64_t>(std::log2(m.size() + 1)))))
                        return true;
                    safe_sort(m, [&](const Value& x, const Value& y) {
                        if (x.type() != y.type()) {
                            ok = false;
                            return x.type() < y.type();
                        }
                        if (failed()) return false;  // the sort runs out without comparing
                        Value lt = binary_op(kLt, x, y, err_);
                        return lt.is(Type::Bool) && lt.b();
                    });
                    if (failed()) return true;
                    if (!ok) return r = fail("Cannot sort an array of mixed types"), true;
                    return r = Value(), true;
                }
                // With a function the sort works on a copy that replaces the target only when it
                // succeeds. Each comparison costs one operation; a negative integer puts the first
                // before the second.
                if (n == 1 && a[0].is(Type::FnPtr)) {
                    if (!tick(8 + t.arr_ref().size())) return true;
                    std::vector<Value> m = t.arr_ref();
                    safe_sort(m, [&](const Value& x, const Value& y) {
                        if (failed() || !tick())
                            return false;  // the sort runs out without comparing
                        Value args[2] = {x, y};
                        Value c = deref(call_ptr(a[0], args, 2, nullptr));
                        if (failed()) return false;
                        if (!c.is(Type::Int))
                            return error("The sort function must return an integer"), false;
                        return c.i() < 0;
                    });
                    if (failed()) return true;
                    t = Value::array(std::move(m));
                    return r = Value(), true;
                }
                return false;
            }
            // dedup removes only consecutive repeats: [1, 1, 2, 1] becomes [1, 2, 1].
            case kB_dedup: {
                if (n != 0) return false;
                auto& m = t.arr_mut();
                std::vector<Value> out;
                for (auto& e : m)
                    if (out.empty() || !values_equal(out.back(), e)) out.push_back(std::move(e));
                m = std::move(out);
                return r = Value(), true;
            }
            case kB_set: {
                if (n != 2 || !a[0].is(Type::Int)) return false;
                std::size_t i;
                // An index out of range changes nothing.
                if (norm_index(a[0].i(), len, i)) t.arr_mut()[i] = a[1];
                return r = Value(), true;
            }
            case kB_split: {
                if (n != 1 || !a[0].is(Type::Int)) return false;
                // split keeps the head in the target and returns the tail from the clamped
                // position.
                std::size_t at = clamp_start(a[0].i(), len);
                std::vector<Value> tail(v.begin() + static_cast<std::ptrdiff_t>(at), v.end());
                t.arr_mut().resize(at);
                return r = Value::array(std::move(tail)), true;
            }
            case kB_chop: {
                if (n != 1 || !a[0].is(Type::Int)) return false;
                // chop keeps the last k elements: 0 or less empties the array, and k at or past
                // the length keeps it all.
                std::int64_t k = a[0].i();
                if (k <= 0) {
                    t.arr_mut().clear();
                } else if (static_cast<std::uint64_t>(k) < len) {
                    auto& m = t.arr_mut();
                    m.erase(m.begin(), m.end() - static_cast<std::ptrdiff_t>(k));
                }
                return r = Value(), true;
            }
            case kB_splice: {
                std::size_t from, to;
                Value repl;
                if (n == 2 && a[0].is(Type::Range) && a[1].is(Type::Array)) {
                    range_bounds(a[0], len, from, to);
                    repl = a[1];
                } else if (n == 3 && a[0].is(Type::Int) && a[1].is(Type::Int) && a[2].is(Type::Array)) {
                    from = clamp_start(a[0].i(), len);
                    std::int64_t l = a[1].i();
                    to = l <= 0 ? from : (static_cast<std::uint64_t>(l) >= len - from ? len : from + static_cast<std::size_t>(l));
                    repl = a[2];
                } else {
                    return false;
                }
                // The size check uses the length after the splice, before anything changes.
                if (!arr_fits(len - (to - from) + repl.arr_ref().size())) return true;
                auto& m = t.arr_mut();
                m.erase(m.begin() + static_cast<std::ptrdiff_t>(from), m.begin() + static_cast<std::ptrdiff_t>(to));
                m.insert(m.begin() + static_cast<std::ptrdiff_t>(from), repl.arr_ref().begin(), repl.arr_ref().end());
                return r = Value(), true;
            }
            case kB_zip: {
                if (n != 2 || !a[0].is(Type::Array) || !a[1].is(Type::FnPtr)) return false;
                Value other = a[0], copy = t;
                std::vector<Value> out;
                // zip stops at the shorter array; the callback gets both items and, when it takes
                // three parameters, the index.
                std::size_t m = std::min(copy.arr_ref().size(), other.arr_ref().size());
                for (std::size_t i = 0; i < m; ++i) {
                    if (!tick()) return true;
                    Value args[3] = {copy.arr_ref()[i], other.arr_ref()[i], Value::integer(static_cast<std::int64_t>(i))};
                    out.push_back(deref(call_ptr(a[1], args, std::max(2, std::min(cb_arity(a[1], 2), 3)), nullptr)));
                    if (failed()) return true;
                }
                return r = Value::array(std::move(out)), true;
            }
            case kB_join: {
                if (n > 1 || (n == 1 && !strlike(a[0]))) return false;
                // join puts the separator between the display forms of the elements; without one
                // they are joined directly.
                std::string sep = n == 1 ? to_s(a[0]) : std::string();
                std::string out;
                for (std::size_t i = 0; i < len; ++i) {
                    if (i) out += sep;
                    append_display(out, v[i]);
                    if (!str_fits(out.size())) return true;
                }
                return r = Value::string(std::move(out)), true;
            }
            default:
                return false;
        }
    }

    bool map_fn(int id, Value& t, Value* a, int n, Value& r) {
        switch (id) {
            case kB_len:
                return n == 0 && (r = Value::integer(static_cast<std::int64_t>(t.map_size())), true);
            case kB_is_empty:
                return n == 0 && (r = Value::boolean(t.map_size() == 0), true);
            case kB_contains:
                if (n != 1 || !strlike(a[0])) return false;
                // contains on a map tests a key.
                return r = contains_value(t, a[0], err_), true;
            case kB_get:
                if (n != 1 || !a[0].is_str()) return false;
                // A missing key gives unit.
                r = Value();
                t.map_get(a[0].sv(), r);
                return true;
            case kB_set:
                if (n != 2 || !a[0].is_str()) return false;
                *map_slot(t, a[0].sv(), true) = a[1];
                return r = Value(), true;
            case kB_remove: {
                if (n != 1 || !a[0].is_str()) return false;
                r = Value();
                // remove returns the removed value, or unit when the key is missing.
                if (!t.map_has(a[0].sv())) return true;
                MapData& m = t.map_mut();
                auto it = m.find(a[0].sv());
                r = std::move(it->second);
                m.erase(it);
                return true;
            }
            case kB_clear:
                if (n != 0) return false;
                t.map_mut().clear();
                return r = Value(), true;
            case kB_mixin:
                if (n != 1 || !a[0].is(Type::Map)) return false;
                // mixin overwrites keys already present; fill_with below adds only missing ones,
                // as emplace keeps an existing entry.
                mixin(t, a[0]);
                return r = Value(), true;
            case kB_fill_with: {
                if (n != 1 || !a[0].is(Type::Map)) return false;
                Value src = a[0];
                MapData& m = t.map_mut();
                if (src.map_borrowed()) {
                    for (const auto& [k, sv] : *src.bmap()) m.emplace(k, Value::string(sv));
                } else {
                    for (const auto& [k, v] : src.mapobj()->m) m.emplace(k, v);
                }
                if (!map_fits(m.size())) return true;
                return r = Value(), true;
            }
            case kB_filter:
            case kB_retain:
            case kB_drain: {
                if (n != 1 || !a[0].is(Type::FnPtr)) return false;
                // The walk goes over a copy, each call getting (key, value). filter returns the
                // yes entries without changing the target, retain keeps them and returns the rest,
                // and drain removes them and returns them.
                Value copy = t;
                MapData keep, out;
                auto visit = [&](std::string_view k, const Value& v) {
                    if (failed() || !tick()) return;  // the rest of the entries is skipped
                    Value args[2] = {Value::string(k), v};
                    Value res = deref(call_ptr(a[0], args, 2, nullptr));
                    if (failed()) return;
                    bool yes = res.is(Type::Bool) && res.b();
                    if (id == kB_drain) {
                        (yes ? out : keep).emplace(k, v);
                    } else {
                        (yes ? keep : out).emplace(k, v);
                    }
                };
                if (copy.map_borrowed()) {
                    for (const auto& [k, sv] : *copy.bmap()) visit(k, Value::view(sv));
                } else {
                    for (const auto& [k, v] : copy.mapobj()->m) visit(k, v);
                }
                if (failed()) return true;
                if (id == kB_filter) return r = Value::map(std::move(keep)), true;
                t = Value::map(std::move(keep));
                return r = Value::map(std::move(out)), true;
            }
            case kB_keys:
            case kB_values: {
                if (n != 0) return false;
                std::vector<Value> out;
                // A borrowed map gives keys and values as borrowed strings.
                if (t.map_borrowed()) {
                    for (const auto& [k, s] : *t.bmap())
                        out.push_back(id == kB_keys ? Value::view(k) : Value::view(s));
                } else {
                    for (const auto& [k, v] : t.mapobj()->m)
                        out.push_back(id == kB_keys ? Value::string(k) : v);
                }
                return r = Value::array(std::move(out)), true;
            }
            case kB_to_json: {
                if (n != 0) return false;
                std::string out;
                to_json(out, t, 0);
                if (failed()) return true;
                return r = Value::string(std::move(out)), true;
            }
            default:
                return false;
        }
    }

    void to_json(std::string& out, const Value& v, int depth) {
        if (failed()) return;
        // Nesting deeper than 64 levels fails instead of recursing further.
        if (depth > 64) return error("Value nested too deeply for JSON");
        switch (v.type()) {
            case Type::Unit:
                out += "null";
                return;
            case Type::Str:
                append_json_string(out, v.sv());
                return;
            case Type::Char:
                append_json_string(out, char_str(v.c()));
                return;
            // Characters and function pointers become JSON strings, the pointer by its name;
            // numbers and booleans take the debug form below.
            case Type::FnPtr:
                append_json_string(out, v.fn()->name);
                return;
            case Type::Array:
            case Type::Map:
                append_collection(out, v, ",", "{", ":",
                                  [&](const Value& e) { to_json(out, e, depth + 1); });
                return;
            case Type::Shared:
                to_json(out, *v.sh()->vptr(), depth + 1);
                return;
            default:
                append_debug(out, v);
        }
    }

public:
    // Functions whose first argument is a string and which are not methods of it.
  bool parse_number(int id, const Value& t, Value* a, int n, Value& r) {
      // The text is trimmed before either parse, so surrounding whitespace is accepted.
      if (!t.is_str()) return false;
      std::string_view s = t.sv();
      std::size_t b, e;
      utf8::trim_bounds(s, b, e);
      s = s.substr(b, e - b);
      if (id == kB_parse_int) {
          // parse_int takes an optional radix from 2 to 36; any other argument count is not taken.
          int radix = 10;
          if (n == 1) {
              if (!a[0].is(Type::Int) || a[0].i() < 2 || a[0].i() > 36)
                  return r = fail("Invalid radix for parse_int"), true;
              radix = static_cast<int>(a[0].i());
          } else if (n != 0) {
              return false;
          }
          std::string_view digits = s;
          bool neg = false;
          if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
              neg = digits[0] == '-';
              digits.remove_prefix(1);
          }
          std::uint64_t v = 0;
          // The digits are read as unsigned, so a negative number may reach 2^63 in magnitude:
          // "-9223372036854775808" gives INT64_MIN through 0 - v, while the same digits without
          // the sign fail.
          auto res = std::from_chars(digits.data(), digits.data() + digits.size(), v, radix);
          if (digits.empty() || res.ec != std::errc() || res.ptr != digits.data() + digits.size())
              return r = fail("Error parsing integer: " + std::string(s)), true;
          if (neg ? v > static_cast<std::uint64_t>(INT64_MAX) + 1
                  : v > static_cast<std::uint64_t>(INT64_MAX))
              return r = fail("Error parsing integer: " + std::string(s)), true;
          r = Value::integer(neg ? static_cast<std::int64_t>(0 - v) : static_cast<std::int64_t>(v));
          return true;
      }
      if (id == kB_parse_float) {
          if (n != 0) return false;
          std::string tmp(s);
          char* end = nullptr;
          // std::strtod must consume the whole trimmed text; an empty text fails.
          double d = std::strtod(tmp.c_str(), &end);
          if (tmp.empty() || end != tmp.c_str() + tmp.size())
              return r = fail("Error parsing float: " + tmp), true;
          r = Value::floating(d);
          return true;
      }
      return false;
  }
};

}  // namespace

// ---- Engine ----

const std::vector<std::string>& Script::scope_names() const { return prog_->scope_names; }

std::optional<Script> Engine::compile(std::string_view source,
                                      const std::vector<std::string>& scope_names,
                                      std::string* error) const {
    try {
        Script s;
        s.prog_ = compile_program(source, scope_names, limits_);
        return s;
    } catch (const CompileFailure& f) {
        // A compile failure becomes "line N: message" and no script.
        if (error) *error = "line " + std::to_string(f.line) + ": " + f.message;
    }
    return std::nullopt;
}

EvalResult Engine::eval(const Script& script, Value* scope) const {
    EvalResult r;
    try {
        // Each evaluation gets its own interpreter with the full operation limit, so nothing
        // carries over between runs but what the scope holds.
        Interp in(*script.prog_, limits_, limits_.max_operations);
        Value v = in.run_main(scope);
        r.ok = !in.error().failed;
        if (r.ok) {
            r.value = std::move(v);
        } else {
            r.error = in.error().message();
        }
    } catch (const std::bad_alloc&) {
        r.ok = false;
        r.error = "Out of memory";
    }
    return r;
}

bool Engine::eval_is_true(const Script& script, Value* scope, std::uint64_t* budget,
                          std::uint64_t cap) const {
    // The run may use the smallest of the limit, cap and budget.
    std::uint64_t allowed = std::min(limits_.max_operations, cap);
    if (budget) allowed = std::min(allowed, *budget);
    // A constant script costs one operation and is not run; with nothing allowed it answers false.
    if (const Value* c = script.prog_->const_result) {  // "true", the default filter
        if (budget) *budget -= std::min<std::uint64_t>(*budget, 1);
        return allowed > 0 && c->is(Type::Bool) && c->b();
    }
    Interp in(*script.prog_, limits_, allowed);
    bool yes = false;
    try {
        Value v = in.run_main(scope);
        yes = !in.error().failed && v.is(Type::Bool) && v.b();
    } catch (const std::bad_alloc&) {
    }
    // The budget is charged what the run used, never below zero: a budget of 5 with 3 used leaves
    // 2, and a run stopped at the limit leaves 0.
    if (budget) *budget -= std::min(*budget, in.ops_used());
    return yes;
}

}  // namespace rhai
