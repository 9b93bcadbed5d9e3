/*
 * Builds strings, arrays and maps and gives copy-on-write access to them. It also frees
 * reference-counted payloads and produces the text forms and equality that the interpreter and
 * host use. Strings of up to kSsoCap bytes are packed inside the Value, and longer ones go to a
 * HeapStr. arr_mut, map_mut and str_mut first give the value a payload with a count of 1, so other
 * holders keep the old contents. The display, debug and canonical forms share append_collection
 * and print "..." past depth 64, and values_equal unwraps shared boxes before comparing.
 */
#include "rhai/value.h"

#include "rhai/ops.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace rhai {

namespace {

// Deletes o through its concrete type, taken from the kind byte each constructor sets. Deleting an
// array, map or function runs its members' destructors, so the contained Values drop their
// payloads and may call release_obj again.
void destroy(Obj* o) {
    switch (static_cast<Type>(o->kind)) {
        case Type::Str:
            delete static_cast<HeapStr*>(o);
            break;
        case Type::Array:
            delete static_cast<ArrayObj*>(o);
            break;
        case Type::Map:
            delete static_cast<MapObj*>(o);
            break;
        case Type::FnPtr:
            delete static_cast<FnObj*>(o);
            break;
        case Type::Shared:
            delete static_cast<SharedBox*>(o);
            break;
        default:
            break;
    }
}

// Deeply nested arrays would otherwise be freed by deep recursion: objects released while another
// is being destroyed wait in a list, so the native stack stays flat.
thread_local bool g_destroying = false;
// Created on first need and then kept for the thread; anything queued here is destroyed by the
// outermost release_obj call before it returns. Thread-local, like g_destroying, because each
// evaluation's counts are not atomic.
thread_local std::vector<Obj*>* g_pending = nullptr;

}  // namespace

// Runs when a payload's count reaches zero. The first call on a thread raises g_destroying,
// destroys o and drains the queue, while nested calls from inside those destructors only queue
// their object. Example: an array nested 1000 deep frees one level per loop turn, so the native
// stack holds one destroy rather than 1000.
void release_obj(Obj* o) noexcept {
    // A string owns no Values, so deleting it cannot re-enter; it bypasses the queue even during a
    // nested call.
    if (static_cast<Type>(o->kind) == Type::Str) {  // no children
        delete static_cast<HeapStr*>(o);
        return;
    }
    if (g_destroying) {
        if (!g_pending) g_pending = new std::vector<Obj*>();
        g_pending->push_back(o);
        return;
    }
    g_destroying = true;
    destroy(o);
    // Each destroy may queue more objects, and the loop runs until none are left.
    while (g_pending && !g_pending->empty()) {
        Obj* next = g_pending->back();
        g_pending->pop_back();
        destroy(next);
    }
    g_destroying = false;
}

// Short text is laid out in a zeroed 24-byte buffer as the Sso arm: type byte, kStrSso, length,
// then the text with zeros after it. Example: "abc" gives Str, 0, 3, 'a', 'b', 'c', zeros. Longer
// text is copied into a new HeapStr whose count starts at 1.
Value Value::string(std::string_view s) {
    if (s.size() <= kSsoCap) {
        unsigned char buf[sizeof(Value)] = {};
        buf[0] = static_cast<unsigned char>(Type::Str);
        buf[1] = kStrSso;
        buf[2] = static_cast<unsigned char>(s.size());
        if (!s.empty()) std::memcpy(buf + 3, s.data(), s.size());
        // Goes through three words so the value is written by store, like every other write.
        std::uint64_t w[3];
        std::memcpy(w, buf, sizeof w);
        Value v;
        v.store(w[0], w[1], w[2]);
        return v;
    }
    auto* h = new HeapStr();
    h->kind = static_cast<std::uint8_t>(Type::Str);
    h->s.assign(s.data(), s.size());
    return Value(Type::Str, kStrHeap, reinterpret_cast<std::uintptr_t>(h), 0);
}

// Short text is still packed inline; a long string is moved into the HeapStr, so its buffer is
// taken over rather than copied.
Value Value::string(std::string&& s) {
    if (s.size() <= kSsoCap) return string(std::string_view(s));
    auto* h = new HeapStr();
    h->kind = static_cast<std::uint8_t>(Type::Str);
    h->s = std::move(s);
    return Value(Type::Str, kStrHeap, reinterpret_cast<std::uintptr_t>(h), 0);
}

Value Value::array(std::vector<Value>&& elems) {
    auto* a = new ArrayObj();
    a->kind = static_cast<std::uint8_t>(Type::Array);
    a->v = std::move(elems);
    return Value(Type::Array, 0, reinterpret_cast<std::uintptr_t>(a), 0);
}

Value Value::map(MapData&& m) {
    auto* o = new MapObj();
    o->kind = static_cast<std::uint8_t>(Type::Map);
    o->m = std::move(m);
    return Value(Type::Map, kMapObj, reinterpret_cast<std::uintptr_t>(o), 0);
}

// If other Values share the array, its elements are copied into a fresh ArrayObj, with each
// element copy retaining its own payload. This value then gives up its share of the old array, so
// writes through the returned reference stay unseen by the other holders.
std::vector<Value>& Value::arr_mut() {
    if (h_.a.arr->rc != 1) {
        auto* a = new ArrayObj();
        a->kind = static_cast<std::uint8_t>(Type::Array);
        a->v = h_.a.arr->v;
        // The count was above 1, so this cannot reach zero and needs no release_obj.
        --h_.a.arr->rc;  // was > 1
        h_.a.arr = a;
    }
    return h_.a.arr->v;
}

// A borrowed map becomes an owned MapObj by copying each host text into a string Value; the host's
// map is not owned, so nothing is released. A shared MapObj is copied as in arr_mut. Either way
// the result has rep kMapObj and a count of 1.
MapData& Value::map_mut() {
    if (h_.rep == kMapBorrowed) {
        MapData m;
        for (const auto& [k, val] : *h_.a.bm) m.emplace(k, Value::string(val));
        auto* o = new MapObj();
        o->kind = static_cast<std::uint8_t>(Type::Map);
        o->m = std::move(m);
        h_.rep = kMapObj;
        h_.a.map = o;
    } else if (h_.a.map->rc != 1) {
        auto* o = new MapObj();
        o->kind = static_cast<std::uint8_t>(Type::Map);
        o->m = h_.a.map->m;
        --h_.a.map->rc;
        h_.a.map = o;
    }
    return h_.a.map->m;
}

// A borrowed map is scanned linearly, and a hit is returned as a view into the host text without
// allocating. An owned map uses find, whose std::less<> comparator accepts the string_view
// directly. On a miss out is left as it was.
bool Value::map_get(std::string_view key, Value& out) const {
    if (h_.rep == kMapBorrowed) {
        for (const auto& [k, val] : *h_.a.bm) {
            if (k == key) {
                out = Value::view(val);
                return true;
            }
        }
        return false;
    }
    auto it = h_.a.map->m.find(key);
    if (it == h_.a.map->m.end()) return false;
    out = it->second;
    return true;
}

bool Value::map_has(std::string_view key) const {
    if (h_.rep == kMapBorrowed) {
        for (const auto& kv : *h_.a.bm)
            if (kv.name == key) return true;
        return false;
    }
    return h_.a.map->m.find(key) != h_.a.map->m.end();
}

std::size_t Value::map_size() const {
    return h_.rep == kMapBorrowed ? h_.a.bm->size() : h_.a.map->m.size();
}

// Only a heap string held by this value alone is returned in place. Inline, view and shared heap
// text is first copied into a new HeapStr, so the result is always a heap string, even for short
// text. The copy must come before drop, since sv() may point into the payload being released.
std::string& Value::str_mut() {
    if (h_.rep == kStrHeap && h_.a.hs->rc == 1) return h_.a.hs->s;
    auto* h = new HeapStr();
    h->kind = static_cast<std::uint8_t>(Type::Str);
    h->s.assign(sv());
    drop();
    // The first word packs the Type into the low byte and rep into the next, as the private
    // constructor does.
    store(static_cast<std::uint64_t>(Type::Str) | (std::uint64_t{kStrHeap} << 8),
          reinterpret_cast<std::uintptr_t>(h), 0);
    return h->s;
}

// Expects pos + len to lie within the current text, and the whole range returns at once. A view
// just moves its pointer and length, and inline text is shifted down with memmove because source
// and target overlap.
void Value::str_set_sub(std::size_t pos, std::size_t len) {
    std::string_view s = sv();
    if (pos == 0 && len == s.size()) return;
    if (h_.rep == kStrView) {
        h_.a.p += pos;
        h_.b.n = len;
        return;
    }
    if (h_.rep == kStrSso) {
        std::memmove(s_.d, s_.d + pos, len);
        s_.n = static_cast<std::uint8_t>(len);
        return;
    }
    if (h_.a.hs->rc == 1) {
        // Erasing the tail first leaves pos valid for the head erase. Example: "hello world" with
        // pos 6 and len 5 stays whole after erase(11), then erase(0, 6) leaves "world".
        h_.a.hs->s.erase(pos + len);
        h_.a.hs->s.erase(0, pos);
        return;
    }
    *this = Value::string(s.substr(pos, len));
}

// A shared value reports the type of the value in its box; an inclusive range is "range=".
const char* type_name(const Value& v) {
    switch (v.type()) {
        case Type::Unit:
            return "()";
        case Type::Bool:
            return "bool";
        case Type::Int:
            return "i64";
        case Type::Float:
            return "f64";
        case Type::Char:
            return "char";
        case Type::Str:
            return "string";
        case Type::Array:
            return "array";
        case Type::Map:
            return "map";
        case Type::FnPtr:
            return "Fn";
        case Type::Range:
            return v.range_inclusive() ? "range=" : "range";
        case Type::Shared:
            return type_name(*v.sh()->vptr());
    }
    return "?";
}

// Picks 1 to 4 UTF-8 bytes by the size of c. Example: U+00E9 gives 0xC0|3 = 0xC3, then 0x80|0x29 =
// 0xA9.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

namespace {

// to_chars with a format and no precision yields the shortest digits that read back as f. In
// scientific form the exponent loses its '+' and leading zeros but keeps at least one digit:
// "1e+14" becomes "1e14" and "1.5e-05" becomes "1.5e-5".
void append_shortest(std::string& out, double f, bool scientific) {
    char buf[64];
    auto res = scientific ? std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific)
                          : std::to_chars(buf, buf + sizeof buf, f, std::chars_format::fixed);
    std::string s(buf, res.ptr);
    if (scientific) {
        // Rust writes 1e14 and 1.5e-14: no '+' and no leading zeros in the exponent.
        auto e = s.find('e');
        if (e != std::string::npos) {
            std::string mant = s.substr(0, e);
            std::string exp = s.substr(e + 1);
            bool neg = false;
            if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) {
                neg = exp[0] == '-';
                exp.erase(0, 1);
            }
            while (exp.size() > 1 && exp[0] == '0') exp.erase(0, 1);
            s = mant + "e" + (neg ? "-" : "") + exp;
        }
    }
    out += s;
}

}  // namespace

// NaN, infinities and signed zero get fixed spellings. Magnitudes above or below the float
// approximations of 1e13 and 1e-13 use scientific form, and the rest use fixed form with ".0"
// added when no point appears. Example: 42.0 prints "42" and becomes "42.0", while 1e20 prints
// "1e20".
void append_float(std::string& out, double f) {
    if (std::isnan(f)) {
        out += "NaN";
        return;
    }
    if (std::isinf(f)) {
        out += f > 0 ? "inf" : "-inf";
        return;
    }
    if (f == 0.0) {
        out += std::signbit(f) ? "-0.0" : "0.0";
        return;
    }
    double a = std::fabs(f);
    if (a > static_cast<double>(10000000000000.0f) || a < static_cast<double>(0.0000000000001f)) {
        append_shortest(out, f, true);
        return;
    }
    std::size_t start = out.size();
    append_shortest(out, f, false);
    // Searches only the text just appended, not earlier output.
    if (out.find('.', start) == std::string::npos) out += ".0";
}

// Only the top level prints strings bare and chars unquoted; other types use the debug form, so a
// string inside an array is still quoted.
void append_display(std::string& out, const Value& v, int depth) {
    switch (v.type()) {
        case Type::Unit:
            return;
        case Type::Str:
            out += v.sv();
            return;
        case Type::Char:
            append_utf8(out, v.c());
            return;
        default:
            append_debug(out, v, depth);
    }
}

std::string display(const Value& v) {
    std::string s;
    append_display(s, v);
    return s;
}

// Past depth 64 this emits "..." instead of recursing further. Strings are quoted as JSON, chars
// in single quotes, ranges as lo..hi or lo..=hi, and functions as Fn(name). Example: an array of 1
// and "a" gives [1, "a"], and a map gives #{"k": 1}.
void append_debug(std::string& out, const Value& v, int depth) {
    if (depth > 64) {
        out += "...";
        return;
    }
    switch (v.type()) {
        case Type::Unit:
            out += "()";
            return;
        case Type::Bool:
            out += v.b() ? "true" : "false";
            return;
        case Type::Int: {
            char buf[32];
            auto r = std::to_chars(buf, buf + sizeof buf, v.i());
            out.append(buf, r.ptr);
            return;
        }
        case Type::Float:
            append_float(out, v.f());
            return;
        case Type::Char:
            out += '\'';
            append_utf8(out, v.c());
            out += '\'';
            return;
        case Type::Str:
            append_json_string(out, v.sv());
            return;
        case Type::Array:
        case Type::Map:
            append_collection(out, v, ", ", "#{", ": ",
                              [&](const Value& e) { append_debug(out, e, depth + 1); });
            return;
        case Type::FnPtr:
            out += "Fn(";
            out += v.fn()->name;
            out += ')';
            return;
        case Type::Range: {
            char buf[64];
            auto r = std::to_chars(buf, buf + sizeof buf, v.range_lo());
            out.append(buf, r.ptr);
            out += v.range_inclusive() ? "..=" : "..";
            r = std::to_chars(buf, buf + sizeof buf, v.range_hi());
            out.append(buf, r.ptr);
            return;
        }
        case Type::Shared:
            append_debug(out, *v.sh()->vptr(), depth + 1);
            return;
    }
}

void append_json_string(std::string& out, std::string_view s) {
    out += '"';
    for (unsigned char ch : s) {
        switch (ch) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (ch < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", ch);
                    out += buf;
                } else {
                    out += static_cast<char>(ch);
                }
        }
    }
    out += '"';
}

// Differs from the debug form only for finite floats, at any depth. These use to_chars' shortest
// form, which chooses fixed or scientific, and add ".0" only when neither a point nor an exponent
// appears. Example: 3.0 gives "3.0" and 1e20 gives "1e+20".
void append_canonical(std::string& out, const Value& v, int depth) {
    if (depth > 64) {
        out += "...";
        return;
    }
    switch (v.type()) {
        case Type::Float: {
            if (std::isfinite(v.f())) {
                char buf[64];
                auto r = std::to_chars(buf, buf + sizeof buf, v.f());
                std::string s(buf, r.ptr);
                if (s.find_first_of(".e") == std::string::npos) s += ".0";
                out += s;
            } else {
                append_float(out, v.f());
            }
            return;
        }
        case Type::Array:
        case Type::Map:
            append_collection(out, v, ", ", "#{", ": ",
                              [&](const Value& e) { append_canonical(out, e, depth + 1); });
            return;
        case Type::Shared:
            append_canonical(out, *v.sh()->vptr(), depth + 1);
            return;
        default:
            append_debug(out, v, depth);
    }
}

// Shared boxes on either side are unwrapped first, and past depth 64 the result is false. An Int
// and a Float are compared through float_cmp after converting the integer to double. A Char equals
// a Str whose whole text is its UTF-8 encoding, and any other type mismatch is unequal.
bool values_equal(const Value& a, const Value& b, int depth) {
    if (depth > 64) return false;
    if (a.is(Type::Shared)) return values_equal(*a.sh()->vptr(), b, depth + 1);
    if (b.is(Type::Shared)) return values_equal(a, *b.sh()->vptr(), depth + 1);
    if (a.type() != b.type()) {
        if (a.is(Type::Int) && b.is(Type::Float)) return float_cmp(static_cast<double>(a.i()), b.f()) == 0;
        if (a.is(Type::Float) && b.is(Type::Int)) return float_cmp(a.f(), static_cast<double>(b.i())) == 0;
        if (a.is(Type::Char) && b.is(Type::Str)) {
            std::string s;
            append_utf8(s, a.c());
            return s == b.sv();
        }
        // Swaps the operands so the Char/Str branch above handles it, at the same depth.
        if (a.is(Type::Str) && b.is(Type::Char)) return values_equal(b, a, depth);
        return false;
    }
    switch (a.type()) {
        case Type::Unit:
            return true;
        case Type::Bool:
            return a.b() == b.b();
        case Type::Int:
            return a.i() == b.i();
        case Type::Float:
            // NaN is excluded here, so a NaN is unequal even to itself whatever float_cmp returns.
            return !std::isnan(a.f()) && !std::isnan(b.f()) && float_cmp(a.f(), b.f()) == 0;
        case Type::Char:
            return a.c() == b.c();
        case Type::Str:
            return a.sv() == b.sv();
        case Type::Array: {
            const auto& x = a.arr_ref();
            const auto& y = b.arr_ref();
            if (x.size() != y.size()) return false;
            for (std::size_t i = 0; i < x.size(); ++i)
                if (!values_equal(x[i], y[i], depth + 1)) return false;
            return true;
        }
        case Type::Map: {
            // Both map forms hold each key once, so equal sizes plus every key of a matching in b
            // means the key sets are the same.
            if (a.map_size() != b.map_size()) return false;
            bool ok = true;
            auto check = [&](std::string_view k, const Value& e) {
                Value other;
                if (!b.map_get(k, other) || !values_equal(e, other, depth + 1)) ok = false;
            };
            if (a.map_borrowed()) {
                for (const auto& [k, s] : *a.bmap()) check(k, Value::view(s));
            } else {
                for (const auto& [k, e] : a.mapobj()->m) check(k, e);
            }
            return ok;
        }
        case Type::FnPtr:
            // Functions compare by name only; curried and captured values are not looked at.
            return a.fn()->name == b.fn()->name;
        case Type::Range:
            return a.range_lo() == b.range_lo() && a.range_hi() == b.range_hi() &&
                   a.range_inclusive() == b.range_inclusive();
        // Shared values were unwrapped above, so this case is not reached.
        case Type::Shared:
            return false;
    }
    return false;
}

}  // namespace rhai
