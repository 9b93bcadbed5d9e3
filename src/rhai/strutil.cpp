/*
 * Implements the Unicode helpers declared in strutil.h: white-space tests, per-scalar case
 * mapping, whole-string case conversion and trimming. lower and upper pass the text through
 * map_chars, which decodes each scalar with decode and hands it to a lambda that appends the
 * mapped form, re-encoded with append_utf8. trim_bounds scans inward from both ends on scalar
 * boundaries using is_whitespace. Input is assumed to be valid UTF-8, as decode requires.
 */
#include "rhai/strutil.h"

#include "rhai/value.h"

namespace rhai::utf8 {

bool is_whitespace(char32_t c) {
    switch (c) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            // The range U+2000..U+200A covers the spaces not listed above.
            return c >= 0x2000 && c <= 0x200A;
    }
}

// Simple case mapping for the scripts a learner's dictionary holds: Latin (with Latin-1 and
// Extended-A), Greek, Cyrillic, Armenian and full-width Latin.
char32_t to_lower(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    // Latin-1 capitals sit 32 below their small letters, except the excluded 0xD7.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
    if (c >= 0x100 && c <= 0x17F) {
        if (c == 0x130) return 'i';
        if (c == 0x178) return 0xFF;
        // Most Extended-A pairs put the capital at the even point, so an even point adds 1 (0x100
        // becomes 0x101). The two ranges listed here put the capital at the odd point instead, so
        // 0x139 becomes 0x13A.
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
        if (c == 0x149 || c == 0x138 || c == 0x17F) return c;
        return (c & 1) ? c : c + 1;
    }
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
    if (c == 0x386) return 0x3AC;
    if (c >= 0x388 && c <= 0x38A) return c + 37;
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return c + 63;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F))
        return (c & 1) ? c : c + 1;
    if (c >= 0x4C1 && c <= 0x4CE) return (c & 1) ? c + 1 : c;
    if (c == 0x4C0) return 0x4CF;
    if (c >= 0x531 && c <= 0x556) return c + 48;
    if (c >= 0xFF21 && c <= 0xFF3A) return c + 32;
    return c;
}

char32_t to_upper(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    if (c == 0xFF) return 0x178;
    if (c == 0xB5) return 0x39C;
    if (c >= 0x100 && c <= 0x17F) {
        if (c == 0x131) return 'I';
        // This mirrors to_lower's parity rule: in these two ranges the small letter is even and
        // steps down by 1.
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : c - 1;
        if (c == 0x149 || c == 0x138 || c == 0x130) return c;
        if (c == 0x17F) return 'S';
        return (c & 1) ? c - 1 : c;
    }
    if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) return c - 32;
    if (c == 0x3C2) return 0x3A3;
    if (c == 0x3AC) return 0x386;
    if (c >= 0x3AD && c <= 0x3AF) return c - 37;
    if (c == 0x3CC) return 0x38C;
    if (c == 0x3CD || c == 0x3CE) return c - 63;
    if (c >= 0x430 && c <= 0x44F) return c - 32;
    if (c >= 0x450 && c <= 0x45F) return c - 80;
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F))
        return (c & 1) ? c - 1 : c;
    if (c >= 0x4C1 && c <= 0x4CE) return (c & 1) ? c : c - 1;
    if (c == 0x4CF) return 0x4C0;
    if (c >= 0x561 && c <= 0x586) return c - 48;
    if (c >= 0xFF41 && c <= 0xFF5A) return c - 32;
    return c;
}

namespace {

// Maps every character of `s` through `map`, which appends the result; ASCII skips decoding.
template <class Map>
std::string map_chars(std::string_view s, Map&& map) {
    std::string out;
    // The input size is only a hint, because mapped scalars can encode to a different number of
    // bytes, and ß in upper grows to two letters.
    out.reserve(s.size());
    std::size_t p = 0;
    while (p < s.size()) {
        auto b = static_cast<unsigned char>(s[p]);
        char32_t c = b;
        // An ASCII byte is its own scalar, so it skips decode.
        if (b < 0x80)
            ++p;
        else
            c = decode(s, p);
        map(out, c);
    }
    return out;
}

}  // namespace

std::string lower(std::string_view s) {
    return map_chars(s, [](std::string& out, char32_t c) {
        if (c < 0x80)
            out.push_back(static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c));
        else
            append_utf8(out, to_lower(c));
    });
}

std::string upper(std::string_view s) {
    // ß is special-cased because to_upper has no single-scalar capital for it, so "straße" becomes
    // "STRASSE".
    return map_chars(s, [](std::string& out, char32_t c) {
        if (c < 0x80)
            out.push_back(static_cast<char>((c >= 'a' && c <= 'z') ? c - 32 : c));
        else if (c == 0xDF)  // ß has no single capital
            out += "SS";
        else
            append_utf8(out, to_upper(c));
    });
}

void trim_bounds(std::string_view s, std::size_t& begin, std::size_t& end) {
    begin = 0;
    end = s.size();
    if (end == 0) return;
    // Most texts start and end with a visible ASCII character.
    const auto first = static_cast<unsigned char>(s[0]);
    const auto last = static_cast<unsigned char>(s[end - 1]);
    // If both end bytes are visible ASCII, nothing can be trimmed, so the full bounds are returned
    // without decoding.
    if (first > 0x20 && first < 0x80 && last > 0x20 && last < 0x80) return;
    while (begin < end) {
        std::size_t p = begin;
        char32_t c = decode(s, p);
        if (!is_whitespace(c)) break;
        begin = p;
    }
    while (end > begin) {
        std::size_t q = end - 1;
        while (q > begin && is_cont(static_cast<unsigned char>(s[q]))) --q;
        std::size_t p = q;
        char32_t c = decode(s, p);
        if (!is_whitespace(c)) break;
        // Dropping from q removes the whole encoded scalar. If the input is all white space, begin
        // already equals end, so this loop never runs and the bounds are empty.
        end = q;
    }
}

}  // namespace rhai::utf8
