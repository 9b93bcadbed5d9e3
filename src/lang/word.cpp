/*
 * Normalizes comma-separated lists. Each piece is decoded from UTF-8, lower-cased by ICU in the
 * root locale, stripped of Unicode White_Space at both ends and encoded back. split_list does this
 * afresh for every piece, while ListSplitter::piece caches the result per distinct raw piece in
 * items_.
 */
#include "lang/word.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace lang {

namespace {

std::string lower_and_trim(std::string_view piece) {
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(piece.data(), static_cast<int32_t>(piece.size())));
    // The root locale gives the language-neutral full mapping (no Turkish dotless i rules).
    text.toLower(icu::Locale::getRoot());

    int32_t begin = 0;
    int32_t end = text.length();
    while (begin < end && u_isUWhiteSpace(text.char32At(begin))) begin = text.moveIndex32(begin, 1);
    // Trimming steps by code points with moveIndex32, so a surrogate pair is never cut in half.
    while (end > begin) {
        int32_t before = text.moveIndex32(end, -1);
        if (!u_isUWhiteSpace(text.char32At(before))) break;
        end = before;
    }
    std::string out;
    text.tempSubStringBetween(begin, end).toUTF8String(out);
    return out;
}

}  // namespace

std::vector<std::string> split_list(std::string_view text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (true) {
        std::size_t comma = text.find(',', start);
        // On the last piece comma is npos, so comma - start wraps to a huge count that substr
        // clamps to the rest of the text; "a,,b," yields only "a" and "b".
        std::string item = lower_and_trim(text.substr(start, comma - start));
        if (!item.empty()) items.push_back(std::move(item));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return items;
}

const std::string& ListSplitter::piece(std::string_view raw) {
    auto found = items_.find(raw);
    if (found != items_.end()) return found->second;
    // The key is copied out of raw, and references to unordered_map values survive later inserts,
    // so returned references stay valid.
    return items_.emplace(std::string(raw), lower_and_trim(raw)).first->second;
}

}  // namespace lang
