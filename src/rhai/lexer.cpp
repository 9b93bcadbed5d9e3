/*
 * Turns script source text into a vector of Token values that ends with a TK::End token, and
 * throws CompileFailure carrying the current line on the first lexical error. tokenize builds a
 * private Lexer that moves a byte offset through a string_view, skipping whitespace and comments,
 * then picks a reader from the first character: number, identifier or keyword, quoted, raw or
 * backtick string, character literal, or punctuation. Backtick strings are split into text and
 * code parts; code inside ${...} is stored raw with its starting line, not tokenized here. Every
 * reader that consumes a newline advances the shared line counter.
 */
#include "rhai/lexer.h"

#include <cmath>
#include <cstdlib>

#include "rhai/value.h"

namespace rhai {

namespace {

// Words that lex as TK::Kw instead of TK::Ident; is_keyword tests membership by a linear scan.
constexpr std::string_view kKeywords[] = {
    "let",    "const",  "if",     "else",    "switch",  "do",       "while",   "until",
    "loop",   "for",    "in",     "break",   "continue", "return",  "throw",   "try",
    "catch",  "fn",     "private", "import", "export",  "as",       "global",  "true",
    "false",  "this",   "var",    "static",  "shared",  "goto",     "exit",    "match",
    "case",   "public", "protected", "new",  "use",     "with",     "module",  "package",
    "super",  "spawn",  "thread", "go",      "sync",    "async",    "await",   "yield",
    "default", "void",  "null",   "nil",
};

// Matched in order with a prefix test, so each three-character entry comes before every
// two-character one, and those before the single characters. The first hit is then the longest:
// "<<=" wins over "<<" and "<".
constexpr std::string_view kPuncts[] = {
    "===", "!==", "..=", "...", "**=", "<<=", ">>=", "??", "::", "=>", "==", "!=", "<=", ">=",
    "&&", "||", "++", "--", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "**", "<<", ">>",
    "..", "?.", "?[", "#{", "->", "+", "-", "*", "/", "%", "=", "<", ">", "!", "&", "|", "^",
    "(", ")", "[", "]", "{", "}", ",", ";", ":", ".", "?", "@", "$", "~",
};

bool ident_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool ident_char(char c) { return ident_start(c) || (c >= '0' && c <= '9'); }
bool digit(char c) { return c >= '0' && c <= '9'; }

// Used for hex escapes and for all prefixed radixes; callers reject a digit at or above their
// radix.
int hexval(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

class Lexer {
public:
    Lexer(std::string_view s, int line) : s_(s), line_(line) {}

    // Each token's line is taken after the leading whitespace and comments are skipped, so it is
    // the line where the token starts. The End token carries the line at end of input.
    std::vector<Token> run() {
        std::vector<Token> out;
        for (;;) {
            skip_space();
            Token t;
            t.line = line_;
            if (p_ >= s_.size()) {
                t.kind = TK::End;
                out.push_back(std::move(t));
                return out;
            }
            lex_one(t);
            out.push_back(std::move(t));
        }
    }

private:
    std::string_view s_;
    // Byte offset into s_, not a character index.
    std::size_t p_ = 0;
    int line_;
    // Current depth of backtick strings being read through ${...} recursion; lex_backtick bounds
    // it.
    int nest_ = 0;

    [[noreturn]] void fail(const std::string& msg) { throw CompileFailure{msg, line_}; }

    // Lookahead that returns '\0' past the end, so the readers can peek several bytes without
    // checking bounds first.
    char at(std::size_t k) const { return p_ + k < s_.size() ? s_[p_ + k] : '\0'; }

    void skip_space() {
        for (;;) {
            if (p_ >= s_.size()) return;
            char c = s_[p_];
            if (c == '\n') {
                ++line_;
                ++p_;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++p_;
            } else if (c == '/' && at(1) == '/') {
                while (p_ < s_.size() && s_[p_] != '\n') ++p_;
            } else if (c == '/' && at(1) == '*') {
                p_ += 2;
                int depth = 1;
                while (p_ < s_.size() && depth > 0) {
                    if (s_[p_] == '/' && at(1) == '*') {
                        ++depth;
                        p_ += 2;
                    } else if (s_[p_] == '*' && at(1) == '/') {
                        --depth;
                        p_ += 2;
                    } else {
                        if (s_[p_] == '\n') ++line_;
                        ++p_;
                    }
                }
            } else {
                return;
            }
        }
    }

    // Reads one UTF-8 scalar at p_ (advancing); invalid sequences are compile errors.
    char32_t read_utf8() {
        unsigned char c = static_cast<unsigned char>(s_[p_]);
        // Length comes from the lead byte's high bits: 0xxxxxxx is 1 byte, 110xxxxx is 2, 1110xxxx
        // is 3, 11110xxx is 4. A stray continuation byte or a 5+ byte lead gives 0 and fails.
        int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || p_ + n > s_.size()) fail("invalid UTF-8 in the script");
        char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k < n; ++k) {
            unsigned char d = static_cast<unsigned char>(s_[p_ + k]);
            if ((d & 0xC0) != 0x80) fail("invalid UTF-8 in the script");
            cp = (cp << 6) | (d & 0x3F);
        }
        p_ += n;
        // Code points above U+10FFFF and UTF-16 surrogates are rejected once the value is
        // assembled.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) fail("invalid UTF-8 in the script");
        return cp;
    }

    char32_t read_escape_hex(int digits) {
        char32_t v = 0;
        for (int k = 0; k < digits; ++k) {
            int h = hexval(at(0));
            if (h < 0) fail("malformed escape sequence");
            v = v * 16 + static_cast<char32_t>(h);
            ++p_;
        }
        if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) fail("malformed escape sequence");
        return v;
    }

    // After a backslash in "..." or '...'; appends the character.
    void read_escape(std::string& out, bool in_char, std::size_t quote_col_start) {
        char e = at(0);
        ++p_;
        switch (e) {
            case '\\':
                out += '\\';
                break;
            case '"':
                out += '"';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case 'x':
                // Hex escapes name a code point, which append_utf8 adds to out, not a raw byte.
                append_utf8(out, read_escape_hex(2));
                break;
            case 'u':
                append_utf8(out, read_escape_hex(4));
                break;
            case 'U':
                append_utf8(out, read_escape_hex(8));
                break;
            case '\'':
                if (!in_char) fail("malformed escape sequence");
                out += '\'';
                break;
            case '\n': {
                if (in_char) fail("malformed escape sequence");
                ++line_;
                // Line continuation: the newline goes, and so does the indentation of the next
                // line up to the column of the opening quote.
                std::size_t skipped = 0;
                // lex_string passes the quote's zero-based column plus one, which is where the
                // string's content starts. With the quote at column 8, up to 9 spaces or tabs of
                // the next line are dropped, so continued text lines up under the first character.
                while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t') &&
                       skipped < quote_col_start) {
                    ++p_;
                    ++skipped;
                }
                break;
            }
            default:
                fail("malformed escape sequence");
        }
    }

    // Zero-based column of pos within its line: the distance from the byte after the previous
    // '\n', or from the start of the text.
    std::size_t column_of(std::size_t pos) const {
        std::size_t start = s_.rfind('\n', pos == 0 ? 0 : pos - 1);
        start = (start == std::string_view::npos || pos == 0) ? 0 : start + 1;
        return pos - start;
    }

    void lex_string(Token& t) {
        std::size_t col = column_of(p_) + 1;
        ++p_;  // opening quote
        std::string out;
        for (;;) {
            if (p_ >= s_.size()) fail("unterminated string");
            char c = s_[p_];
            if (c == '"') {
                // A doubled quote inside a string stands for one literal quote instead of ending
                // the string.
                if (at(1) == '"') {
                    out += '"';
                    p_ += 2;
                    continue;
                }
                ++p_;
                break;
            }
            // A raw newline ends a quoted string with an error; only a backslash continuation may
            // span lines.
            if (c == '\n') fail("unterminated string");
            if (c == '\\') {
                ++p_;
                read_escape(out, false, col);
                continue;
            }
            std::size_t st = p_;
            // Non-ASCII bytes are validated as one UTF-8 sequence and then copied unchanged.
            read_utf8();
            out.append(s_.substr(st, p_ - st));
        }
        t.kind = TK::Str;
        t.text = std::move(out);
    }

    void lex_raw_string(Token& t) {
        // The count of leading '#' must match after the closing quote. In ##"a"#b"## the content
        // is a"#b, because a quote followed by only one '#' does not close it.
        std::size_t hashes = 0;
        while (at(0) == '#') {
            ++hashes;
            ++p_;
        }
        ++p_;  // quote
        std::string out;
        for (;;) {
            if (p_ >= s_.size()) fail("unterminated string");
            if (s_[p_] == '"') {
                std::size_t k = 0;
                while (k < hashes && at(1 + k) == '#') ++k;
                if (k == hashes) {
                    p_ += 1 + hashes;
                    break;
                }
            }
            // No escapes are processed; newlines are kept verbatim and only counted.
            if (s_[p_] == '\n') ++line_;
            std::size_t st = p_;
            read_utf8();
            out.append(s_.substr(st, p_ - st));
        }
        t.kind = TK::Str;
        t.text = std::move(out);
    }

    // Skips the code of ${...} up to its closing brace (p_ just after "${"); returns its end.
    std::size_t skip_code() {
        int depth = 1;
        while (p_ < s_.size()) {
            char c = s_[p_];
            if (c == '{') {
                ++depth;
                ++p_;
            } else if (c == '}') {
                if (--depth == 0) return p_;
                ++p_;
            } else if (c == '"') {
                Token tmp;
                lex_string(tmp);
            } else if (c == '`') {
                Token tmp;
                lex_backtick(tmp);
            } else if (c == '\'') {
                ++p_;
                while (p_ < s_.size() && s_[p_] != '\'') {
                    if (s_[p_] == '\\') ++p_;
                    ++p_;
                }
                ++p_;
            } else if (c == '/' && (at(1) == '/' || at(1) == '*')) {
                // skip_space also eats any whitespace that follows the comment, counting its
                // newlines.
                skip_space();
            } else {
                if (c == '\n') ++line_;
                ++p_;
            }
        }
        fail("unterminated interpolation in string");
    }

    void lex_backtick(Token& t) {
        // Strings inside ${...} inside strings are read recursively: bound the depth.
        if (++nest_ > 32) fail("strings nested too deeply");
        // Decrements nest_ on every exit, including when fail throws, so the depth stays balanced
        // across the recursion started by skip_code.
        struct Unnest {
            int& n;
            ~Unnest() { --n; }
        } unnest{nest_};
        ++p_;
        // One newline right after the opening backtick is dropped, whether LF or CRLF, so a
        // multi-line string can start on the next line.
        if (at(0) == '\r' && at(1) == '\n') {
            p_ += 2;
            ++line_;
        } else if (at(0) == '\n') {
            ++p_;
            ++line_;
        }
        std::string cur;
        for (;;) {
            if (p_ >= s_.size()) fail("unterminated string");
            char c = s_[p_];
            if (c == '`') {
                if (at(1) == '`') {
                    cur += '`';
                    p_ += 2;
                    continue;
                }
                ++p_;
                break;
            }
            // \${ yields literal "${" text. Other backslashes in backtick strings are copied as
            // ordinary characters.
            if (c == '\\' && at(1) == '$' && at(2) == '{') {
                cur += "${";
                p_ += 3;
                continue;
            }
            if (c == '$' && at(1) == '{') {
                // Pending text is flushed as its own part before the code part. Its line is the
                // line where the text ends.
                if (!cur.empty()) t.parts.push_back({false, std::move(cur), line_});
                cur.clear();
                p_ += 2;
                int code_line = line_;
                std::size_t start = p_;
                std::size_t end = skip_code();
                // Code parts record the line where their code starts, so it can be reported
                // against the source later.
                t.parts.push_back({true, std::string(s_.substr(start, end - start)), code_line});
                p_ = end + 1;
                continue;
            }
            if (c == '\n') ++line_;
            std::size_t st = p_;
            read_utf8();
            cur.append(s_.substr(st, p_ - st));
        }
        // An empty string like `` still gets one empty text part, so parts is never empty.
        if (!cur.empty() || t.parts.empty()) t.parts.push_back({false, std::move(cur), line_});
        t.kind = TK::Interp;
    }

    void lex_char(Token& t) {
        ++p_;
        std::string out;
        if (at(0) == '\'') fail("empty character literal");
        if (at(0) == '\\') {
            ++p_;
            // Escapes run in character mode: \' is allowed and a line continuation fails.
            read_escape(out, true, 0);
        } else {
            if (p_ >= s_.size() || s_[p_] == '\n') fail("unterminated character literal");
            std::size_t st = p_;
            read_utf8();
            out.append(s_.substr(st, p_ - st));
        }
        if (at(0) != '\'') fail("character literal with more than one character");
        ++p_;
        // decode the single scalar
        std::size_t save = p_;
        std::string_view keep = s_;
        s_ = out;
        p_ = 0;
        t.c = read_utf8();
        s_ = keep;
        p_ = save;
        t.kind = TK::Char;
    }

    void lex_number(Token& t) {
        std::size_t start = p_;
        char c1 = at(1);
        if (s_[p_] == '0' && (c1 == 'x' || c1 == 'X' || c1 == 'o' || c1 == 'O' || c1 == 'b' ||
                              c1 == 'B')) {
            // Underscores are skipped anywhere after the prefix, so 0xFF_FF is 0xFFFF.
            int radix = (c1 == 'x' || c1 == 'X') ? 16 : (c1 == 'o' || c1 == 'O') ? 8 : 2;
            p_ += 2;
            std::uint64_t v = 0;
            bool any = false;
            while (p_ < s_.size()) {
                char c = s_[p_];
                if (c == '_') {
                    ++p_;
                    continue;
                }
                int d = hexval(c);
                if (d < 0 || d >= radix) break;
                // Fails before v * radix + d would wrap past UINT64_MAX.
                if (v > (UINT64_MAX - static_cast<std::uint64_t>(d)) / static_cast<unsigned>(radix))
                    fail("integer literal too large");
                v = v * static_cast<unsigned>(radix) + static_cast<unsigned>(d);
                any = true;
                ++p_;
            }
            if (!any) fail("malformed number");
            // A literal followed by an identifier character or by ".digit" is rejected, for
            // example 0x1g or 0b1.5.
            if (ident_char(at(0)) || (at(0) == '.' && digit(at(1)))) fail("malformed number");
            t.kind = TK::Int;
            // Values above INT64_MAX keep their bit pattern when converted, so 0xFFFFFFFFFFFFFFFF
            // yields -1.
            t.i = static_cast<std::int64_t>(v);
            return;
        }
        std::string digits;
        bool is_float = false;
        auto read_digits = [&] {
            while (p_ < s_.size() && (digit(s_[p_]) || s_[p_] == '_')) {
                if (s_[p_] != '_') digits += s_[p_];
                ++p_;
            }
        };
        read_digits();
        if (at(0) == '.' && digit(at(1))) {
            is_float = true;
            digits += '.';
            ++p_;
            read_digits();
        } else if (at(0) == '.' && at(1) != '.' && !ident_start(at(1))) {
            // "1." is 1.0
            is_float = true;
            ++p_;
        }
        // An exponent needs a digit, optionally after a sign. In "1e" the 'e' is not taken here
        // and then fails the check that follows.
        if ((at(0) == 'e' || at(0) == 'E') &&
            (digit(at(1)) || ((at(1) == '+' || at(1) == '-') && digit(at(2))))) {
            is_float = true;
            digits += 'e';
            ++p_;
            if (at(0) == '+' || at(0) == '-') {
                digits += at(0);
                ++p_;
            }
            read_digits();
        }
        if (ident_char(at(0)) || (at(0) == '.' && digit(at(1)))) fail("malformed number");
        (void)start;
        if (is_float) {
            t.kind = TK::Float;
            t.f = std::strtod(digits.c_str(), nullptr);
            return;
        }
        // integer; too large for i64 becomes a float
        std::uint64_t v = 0;
        bool big = false;
        for (char d : digits) {
            unsigned dv = static_cast<unsigned>(d - '0');
            // Accumulates in u64 and stops early once another digit would overflow it. Such
            // literals, and any above INT64_MAX, become Float.
            if (v > (UINT64_MAX - dv) / 10) {
                big = true;
                break;
            }
            v = v * 10 + dv;
        }
        if (big || v > static_cast<std::uint64_t>(INT64_MAX)) {
            t.kind = TK::Float;
            t.f = std::strtod(digits.c_str(), nullptr);
            // Flags only 9223372036854775808, which is INT64_MAX + 1, the one decimal literal too
            // large for i64 whose negation still fits.
            t.int_overflow = !big && v == static_cast<std::uint64_t>(INT64_MAX) + 1;
            return;
        }
        t.kind = TK::Int;
        t.i = static_cast<std::int64_t>(v);
    }

    void lex_one(Token& t) {
        char c = s_[p_];
        if (digit(c)) return lex_number(t);
        if (ident_start(c)) {
            std::size_t st = p_;
            while (p_ < s_.size() && ident_char(s_[p_])) ++p_;
            // Identifiers are ASCII only: a non-ASCII byte right after one is an error, not the
            // start of a new token.
            if (p_ < s_.size() && static_cast<unsigned char>(s_[p_]) >= 0x80)
                fail("invalid character in identifier");
            t.text = std::string(s_.substr(st, p_ - st));
            // A lone underscore is a Punct token. Any longer name starting with '_' is rejected.
            if (t.text == "_") {
                t.kind = TK::Punct;
                return;
            }
            if (t.text[0] == '_') fail("identifiers must start with a letter");
            t.kind = is_keyword(t.text) ? TK::Kw : TK::Ident;
            return;
        }
        if (c == '"') return lex_string(t);
        if (c == '`') return lex_backtick(t);
        if (c == '\'') return lex_char(t);
        // Only #"..." or #..#" starts a raw string. Other text starting with '#' falls through to
        // the punctuation table, where "#{" is the only match.
        if (c == '#' && (at(1) == '"' || at(1) == '#')) {
            std::size_t k = 1;
            while (at(k) == '#') ++k;
            if (at(k) == '"') return lex_raw_string(t);
        }
        // "()" is one Unit token, checked before the single "(" punctuation.
        if (c == '(' && at(1) == ')') {
            p_ += 2;
            t.kind = TK::Unit;
            t.text = "()";
            return;
        }
        if (static_cast<unsigned char>(c) >= 0x80) fail("invalid character in the script");
        for (auto p : kPuncts) {
            if (s_.substr(p_, p.size()) == p) {
                // These symbols stay in kPuncts so that, for example, "++" is caught here as a
                // whole instead of lexing as two "+" tokens.
                if (p == "===" || p == "!==") fail("'" + std::string(p) + "' is not a valid symbol");
                if (p == "++" || p == "--" || p == "..." || p == "->" || p == "@" || p == "$" ||
                    p == "~")
                    fail("'" + std::string(p) + "' is a reserved symbol");
                p_ += p.size();
                t.kind = TK::Punct;
                t.text = std::string(p);
                return;
            }
        }
        fail("invalid character in the script");
    }
};

}  // namespace

bool is_keyword(std::string_view s) {
    for (auto k : kKeywords)
        if (k == s) return true;
    return false;
}

// first_line is the number given to the first line of src; token lines and error lines count from
// it.
std::vector<Token> tokenize(std::string_view src, int first_line) {
    return Lexer(src, first_line).run();
}

}  // namespace rhai
