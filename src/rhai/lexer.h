#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rhai {

struct CompileFailure {
    std::string message;
    int line = 0;
};

enum class TK : std::uint8_t {
    End,
    Int,
    Float,
    Str,
    Interp,
    Char,
    Ident,
    Kw,
    Punct,
    Unit,
};

struct InterpPart {
    bool code = false;
    std::string text;  // literal text, or the source of the embedded block
    int line = 0;
};

struct Token {
    TK kind = TK::End;
    std::string text;  // identifier, keyword or punctuation; decoded text for strings
    std::int64_t i = 0;
    double f = 0;
    char32_t c = 0;
    bool int_overflow = false;  // decimal literal 9223372036854775808 read as a float
    std::vector<InterpPart> parts;
    int line = 1;
};

std::vector<Token> tokenize(std::string_view src, int first_line = 1);

bool is_keyword(std::string_view s);

}  // namespace rhai
