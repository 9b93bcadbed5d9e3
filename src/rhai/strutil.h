#pragma once

// UTF-8 helpers: the language counts and indexes strings by Unicode scalar values.

#include <cstddef>
#include <string>
#include <string_view>

namespace rhai::utf8 {

inline bool is_cont(unsigned char c) { return (c & 0xC0) == 0x80; }

inline std::size_t count(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += !is_cont(c);
    return n;
}

// Byte offset of character index i (clamped to the end).
inline std::size_t offset(std::string_view s, std::size_t i) {
    std::size_t p = 0;
    while (i > 0 && p < s.size()) {
        ++p;
        while (p < s.size() && is_cont(static_cast<unsigned char>(s[p]))) ++p;
        --i;
    }
    return p;
}

// Decodes the scalar at byte offset p and advances p. The text is valid UTF-8.
inline char32_t decode(std::string_view s, std::size_t& p) {
    unsigned char c = static_cast<unsigned char>(s[p++]);
    if (c < 0x80) return c;
    int n = (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : 3;
    char32_t cp = n == 1 ? (c & 0x1F) : n == 2 ? (c & 0x0F) : (c & 0x07);
    for (int k = 0; k < n && p < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[p++]) & 0x3F);
    return cp;
}

bool is_whitespace(char32_t c);
char32_t to_lower(char32_t c);
char32_t to_upper(char32_t c);
std::string lower(std::string_view s);
std::string upper(std::string_view s);
// Bounds of s without surrounding Unicode white space.
void trim_bounds(std::string_view s, std::size_t& begin, std::size_t& end);

}  // namespace rhai::utf8
