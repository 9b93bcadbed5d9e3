#pragma once

// Values of the filter language. A Value is 24 bytes: scalars inline, short strings inline,
// strings borrowed from the host (word texts) or from the compiled script as views, and
// reference-counted, copy-on-write objects for long strings, arrays and maps. A filter reads its
// variables and compares strings without allocating.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rhai {

enum class Type : std::uint8_t { Unit, Bool, Int, Float, Char, Str, Array, Map, FnPtr, Range, Shared };

enum : std::uint8_t { kStrSso = 0, kStrView = 1, kStrHeap = 2 };
enum : std::uint8_t { kMapObj = 0, kMapBorrowed = 1 };

class Value;
struct FnDef;

// Reference-counted payloads. Counts are not atomic: a value belongs to one evaluation.
struct Obj {
    std::uint32_t rc = 1;
    std::uint8_t kind = 0;  // Type of the owner, for release
};
struct HeapStr : Obj {
    std::string s;
};
struct ArrayObj : Obj {
    std::vector<Value> v;
};
using MapData = std::map<std::string, Value, std::less<>>;
struct MapObj : Obj {
    MapData m;
};
struct FnObj : Obj {
    std::string name;
    const FnDef* def = nullptr;  // resolved script function, or null (looked up by name)
    std::vector<Value> curried;
    std::vector<Value> captures;  // closures: shared boxes of the captured variables
};
struct SharedObj : Obj {
    SharedObj* next_registered = nullptr;
    Value* vptr();  // defined below
};

// A host's map of strings, borrowed for the length of an evaluation: its names in ascending
// byte order, each once.
struct BorrowedEntry {
    std::string_view name;
    std::string_view text;
};
struct BorrowedMap {
    const BorrowedEntry* entries = nullptr;
    std::size_t count = 0;
    const BorrowedEntry* begin() const { return entries; }
    const BorrowedEntry* end() const { return entries + count; }
    std::size_t size() const { return count; }
};

void release_obj(Obj* o) noexcept;

class Value {
public:
    static constexpr std::size_t kSsoCap = 21;

    Value() noexcept { init_unit(); }
    ~Value() { drop(); }
    Value(const Value& o) noexcept {
        std::uint64_t a, b, c;
        o.load(a, b, c);
        store(a, b, c);
        retain();
    }
    Value(Value&& o) noexcept {
        std::uint64_t a, b, c;
        o.load(a, b, c);
        store(a, b, c);
        o.init_unit();
    }
    Value& operator=(const Value& o) noexcept {
        if (this != &o) {
            Value tmp(o);
            swap(tmp);
        }
        return *this;
    }
    Value& operator=(Value&& o) noexcept {
        if (this != &o) {
            drop();
            std::uint64_t a, b, c;
            o.load(a, b, c);
            store(a, b, c);
            o.init_unit();
        }
        return *this;
    }
    void swap(Value& o) noexcept {
        std::uint64_t a, b, c, x, y, z;
        load(a, b, c);
        o.load(x, y, z);
        store(x, y, z);
        o.store(a, b, c);
    }

    // Constructors
    static Value unit() { return Value(); }
    static Value boolean(bool b) { return Value(Type::Bool, 0, b ? 1 : 0, 0); }
    static Value integer(std::int64_t i) {
        return Value(Type::Int, 0, static_cast<std::uint64_t>(i), 0);
    }
    static Value floating(double f) {
        std::uint64_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        return Value(Type::Float, 0, bits, 0);
    }
    static Value character(char32_t c) { return Value(Type::Char, 0, c, 0); }
    // Copies the text (inline when short).
    static Value string(std::string_view s);
    static Value string(std::string&& s);
    // Borrows the text: it must outlive every use of the value.
    static Value view(std::string_view s) {
        return Value(Type::Str, kStrView, reinterpret_cast<std::uintptr_t>(s.data()), s.size());
    }
    static Value array(std::vector<Value>&& elems);
    static Value map(MapData&& m);
    // Borrows a host map of strings; it is copied into a real map on the first change.
    static Value borrowed_map(const BorrowedMap* m) {
        return Value(Type::Map, kMapBorrowed, reinterpret_cast<std::uintptr_t>(m), 0);
    }
    static Value fn_ptr(FnObj* f) {
        return Value(Type::FnPtr, 0, reinterpret_cast<std::uintptr_t>(f), 0);
    }
    static Value range(std::int64_t lo, std::int64_t hi, bool inclusive) {
        return Value(Type::Range, inclusive ? 1 : 0, static_cast<std::uint64_t>(lo),
                     static_cast<std::uint64_t>(hi));
    }
    static Value shared(SharedObj* s) {
        return Value(Type::Shared, 0, reinterpret_cast<std::uintptr_t>(s), 0);
    }

    Type type() const { return h_.t; }
    bool is(Type t) const { return h_.t == t; }
    bool is_unit() const { return h_.t == Type::Unit; }
    bool is_str() const { return h_.t == Type::Str; }

    bool b() const { return h_.a.b; }
    std::int64_t i() const { return h_.a.i; }
    double f() const { return h_.a.f; }
    char32_t c() const { return h_.a.c; }
    std::string_view sv() const {
        switch (h_.rep) {
            case kStrSso:
                return {s_.d, s_.n};
            case kStrView:
                return {h_.a.p, h_.b.n};
            default:
                return h_.a.hs->s;
        }
    }
    std::uint8_t rep() const { return h_.rep; }
    std::int64_t range_lo() const { return h_.a.i; }
    std::int64_t range_hi() const { return h_.b.i; }
    bool range_inclusive() const { return h_.rep != 0; }
    // Exclusive end of an integer range, saturated.
    std::int64_t range_end() const {
        if (!range_inclusive()) return h_.b.i;
        return h_.b.i == INT64_MAX ? INT64_MAX : h_.b.i + 1;
    }

    ArrayObj* arr() const { return h_.a.arr; }
    std::vector<Value>& arr_mut();  // makes the array unique first
    const std::vector<Value>& arr_ref() const { return h_.a.arr->v; }

    bool map_borrowed() const { return h_.rep == kMapBorrowed; }
    const BorrowedMap* bmap() const { return h_.a.bm; }
    MapObj* mapobj() const { return h_.a.map; }
    MapData& map_mut();  // materialises a borrowed map and makes it unique
    // Read-only lookup that works for both map forms; out receives the value (or stays unit).
    bool map_get(std::string_view key, Value& out) const;
    bool map_has(std::string_view key) const;
    std::size_t map_size() const;

    FnObj* fn() const { return h_.a.fn; }
    SharedObj* sh() const { return h_.a.sh; }

    // Mutable string access: converts to an owned string when needed.
    std::string& str_mut();
    // Replace this string's text by a sub-range of itself without allocating when possible.
    void str_set_sub(std::size_t pos, std::size_t len);

private:
    struct Head {
        Type t;
        std::uint8_t rep;
        std::uint8_t pad[6];
        union A {
            bool b;
            std::int64_t i;
            double f;
            char32_t c;
            const char* p;
            HeapStr* hs;
            ArrayObj* arr;
            MapObj* map;
            const BorrowedMap* bm;
            FnObj* fn;
            SharedObj* sh;
            Obj* obj;
        } a;
        union B {
            std::size_t n;
            std::int64_t i;
        } b;
    };
    struct Sso {
        Type t;
        std::uint8_t rep;
        std::uint8_t n;
        char d[kSsoCap];
    };
    union {
        Head h_;
        Sso s_;
    };

    // A value is read and written as three machine words, never as one wider block: a copy
    // that follows a write then reads back exactly what was stored, without a store-forwarding
    // stall. The empty asm keeps the compiler from merging the words into vector moves.
    void store(std::uint64_t w0, std::uint64_t w1, std::uint64_t w2) noexcept {
#if defined(__GNUC__)
        asm("" : "+r"(w0), "+r"(w1), "+r"(w2));
#endif
        auto* p = reinterpret_cast<unsigned char*>(this);
        std::memcpy(p, &w0, 8);
        std::memcpy(p + 8, &w1, 8);
        std::memcpy(p + 16, &w2, 8);
    }
    void load(std::uint64_t& w0, std::uint64_t& w1, std::uint64_t& w2) const noexcept {
        const auto* p = reinterpret_cast<const unsigned char*>(this);
        std::memcpy(&w0, p, 8);
        std::memcpy(&w1, p + 8, 8);
        std::memcpy(&w2, p + 16, 8);
#if defined(__GNUC__)
        asm("" : "+r"(w0), "+r"(w1), "+r"(w2));
#endif
    }
    Value(Type t, std::uint8_t rep, std::uint64_t w1, std::uint64_t w2) noexcept {
        store(static_cast<std::uint64_t>(t) | (static_cast<std::uint64_t>(rep) << 8), w1, w2);
    }
    void init_unit() noexcept { store(0, 0, 0); }
    bool has_obj() const noexcept {
        switch (h_.t) {
            case Type::Str:
                return h_.rep == kStrHeap;
            case Type::Map:
                return h_.rep == kMapObj;
            case Type::Array:
            case Type::FnPtr:
            case Type::Shared:
                return true;
            default:
                return false;
        }
    }
    void retain() noexcept {
        if (has_obj()) ++h_.a.obj->rc;
    }
    void drop() noexcept {
        if (has_obj() && --h_.a.obj->rc == 0) release_obj(h_.a.obj);
    }

public:
    // Back to unit, releasing what the value held.
    void reset() noexcept {
        drop();
        init_unit();
    }
};

static_assert(sizeof(Value) == 24);

struct SharedBox : SharedObj {
    Value v;
};
inline Value* SharedObj::vptr() { return &static_cast<SharedBox*>(this)->v; }

// ---- helpers shared by the interpreter and the host ----

const char* type_name(const Value& v);
// Rhai's to_string (print form): strings as-is, () as "".
void append_display(std::string& out, const Value& v, int depth = 0);
// Rhai's debug form: strings quoted.
void append_debug(std::string& out, const Value& v, int depth = 0);
std::string display(const Value& v);
// Float as Rhai prints it.
void append_float(std::string& out, double f);
// Canonical rendering used by the conformance tool (arrays and maps).
void append_canonical(std::string& out, const Value& v, int depth = 0);
void append_json_string(std::string& out, std::string_view s);

// Writes an array as `[a<sep>b]` or a map as `<open>"k"<key_sep>v<sep>…}`, each element through
// `element`; the text forms differ only in these separators.
template <class Element>
void append_collection(std::string& out, const Value& v, std::string_view sep,
                       std::string_view map_open, std::string_view key_sep, Element&& element) {
    bool first = true;
    auto next = [&] {
        if (!first) out += sep;
        first = false;
    };
    if (v.type() == Type::Array) {
        out += '[';
        for (const auto& e : v.arr_ref()) {
            next();
            element(e);
        }
        out += ']';
        return;
    }
    out += map_open;
    auto item = [&](std::string_view k, const Value& e) {
        next();
        append_json_string(out, k);
        out += key_sep;
        element(e);
    };
    if (v.map_borrowed()) {
        for (const auto& [k, s] : *v.bmap()) item(k, Value::view(s));
    } else {
        for (const auto& [k, e] : v.mapobj()->m) item(k, e);
    }
    out += '}';
}
void append_utf8(std::string& out, char32_t c);
// Element-wise equality with Rhai's rules (different types are unequal).
bool values_equal(const Value& a, const Value& b, int depth = 0);

}  // namespace rhai
