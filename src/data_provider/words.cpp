/*
 * Loads and stores words and word groups in SQLite, and converts a word's extra fields between
 * lang::Fields and the JSON text of the more column. parse_more first tries parse_plain_more, a
 * quick scanner for the flat object of escape-free strings that more_to_json produces. Anything it
 * declines goes to the SAX reader MoreReader, and its refusals become StorageError carrying its
 * problem text. Loads run inside load_or_throw, so one bad row stops them. Writes run inside
 * write_or_report, and an insert writes the new id back into the caller's object.
 */
#include "data_provider/words.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "data_provider/store.h"

namespace data_provider {

namespace {

// Reads `more` straight into the map, without building a JSON tree first: start-up parses one
// of these per word, and the tree doubled the allocations of the whole dictionary load.
class MoreReader : public nlohmann::json_sax<nlohmann::json> {
  public:
    // Pairs in the order they appear in the text, repeated names included.
    std::vector<lang::Fields::Entry> more;
    // This default message stands when the parser stops without a more specific refusal, for
    // example when the whole text is "abc" in quotes or 42 rather than an object.
    std::string problem = "more is not one JSON object";

    bool start_object(std::size_t) override {
        // The first start_object is the outer object. A second one means an object nested as a
        // value, which is refused.
        if (started_) return refuse("a field of more is not a text");
        started_ = true;
        return true;
    }
    // The name is held until its value arrives in string(); a value of any other kind is refused
    // under this name.
    bool key(string_t& name) override {
        key_ = std::move(name);
        return true;
    }
    bool string(string_t& value) override {
        if (!started_) return false;
        more.emplace_back(key_, value);
        return true;
    }
    // Nesting is refused before it could close, so the only end_object seen is the outer one.
    bool end_object() override { return true; }

    bool null() override { return field_not_text(); }
    bool boolean(bool) override { return field_not_text(); }
    bool number_integer(number_integer_t) override { return field_not_text(); }
    bool number_unsigned(number_unsigned_t) override { return field_not_text(); }
    bool number_float(number_float_t, const string_t&) override { return field_not_text(); }
    bool binary(binary_t&) override { return field_not_text(); }
    bool start_array(std::size_t) override { return field_not_text(); }
    bool end_array() override { return false; }
    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& error) override {
        // Syntax errors keep the parser's own description after the prefix.
        return refuse(fmt::format("more is not valid JSON: {}", error.what()));
    }

  private:
    bool field_not_text() {
        // Before the object starts there is no field name to report, so the default problem text
        // is kept.
        return started_ ? refuse(fmt::format("more field \"{}\" is not a text", key_)) : false;
    }
    bool refuse(std::string why) {
        problem = std::move(why);
        return false;
    }

    bool started_ = false;
    std::string key_;
};

// Checks the structure of UTF-8: lead bytes from 0xC2 to 0xF4 with the right number of
// continuation bytes, no overlong forms, no surrogates, and nothing above U+10FFFF.
bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        // 0xF0 and up starts four bytes, 0xE0 and up three, and 0xC2 and up two. 0x80 to 0xC1
        // gives 0: a stray continuation byte or an overlong two-byte lead.
        std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        if (len == 0 || c > 0xF4 || i + len > s.size()) return false;
        // Masks off the length-marker bits of the lead byte. For len 2, 0x7F>>2 is 0x1F and keeps
        // five bits, so 0xD0 gives 0x10.
        char32_t cp = c & (0x7F >> len);
        for (std::size_t k = 1; k < len; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // E0 80 80 decodes to 0, below 0x800, and is refused as overlong. ED A0 80 decodes to
        // 0xD800, a surrogate.
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += len;
    }
    return true;
}

// The form the program itself writes — one object of plain texts without escapes — read
// without the general parser, which costs several times more per word at start-up. Anything
// else (escapes, other values, malformed text) returns nothing and goes to the general parser,
// which also words the errors.
std::optional<std::vector<lang::Fields::Entry>> parse_plain_more(std::string_view t) {
    std::size_t i = 0;
    auto ws = [&] {
        while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\r')) ++i;
    };
    auto plain_string = [&]() -> std::optional<std::string_view> {
        if (i >= t.size() || t[i] != '"') return std::nullopt;
        std::size_t start = ++i;
        while (i < t.size() && t[i] != '"') {
            auto c = static_cast<unsigned char>(t[i]);
            // A raw control byte is not valid JSON and a backslash starts an escape; either one
            // sends the whole text to the general parser.
            if (c < 0x20 || c == '\\') return std::nullopt;
            ++i;
        }
        if (i >= t.size()) return std::nullopt;
        std::string_view body = t.substr(start, i - start);
        ++i;
        // Invalid UTF-8 also goes to the general parser, so errors are worded there.
        if (!valid_utf8(body)) return std::nullopt;
        return body;
    };
    std::vector<lang::Fields::Entry> more;
    ws();
    if (i >= t.size() || t[i] != '{') return std::nullopt;
    ++i;
    ws();
    // "{}" and "{ }" give no fields.
    if (i < t.size() && t[i] == '}') {
        ++i;
    } else {
        for (;;) {
            auto name = plain_string();
            if (!name) return std::nullopt;
            ws();
            if (i >= t.size() || t[i] != ':') return std::nullopt;
            ++i;
            ws();
            auto value = plain_string();
            if (!value) return std::nullopt;
            more.emplace_back(*name, *value);
            ws();
            // After a comma another pair must follow: in {"a":"b",} plain_string meets '}' and the
            // text falls back to the general parser.
            if (i < t.size() && t[i] == ',') {
                ++i;
                ws();
                continue;
            }
            if (i < t.size() && t[i] == '}') {
                ++i;
                break;
            }
            return std::nullopt;
        }
    }
    ws();
    // Any text after the object other than whitespace also falls back, like the strict general
    // parse.
    if (i != t.size()) return std::nullopt;
    return more;
}

// A repeated name keeps its last value, as a JSON object read into a map does.
lang::Fields parse_more(const std::string& text) {
    // The plain path never throws; only text it declines reaches the SAX reader.
    if (auto plain = parse_plain_more(text)) return lang::Fields(std::move(*plain));
    MoreReader reader;
    // Strict: one value with nothing but whitespace around it.
    if (!nlohmann::json::sax_parse(text, &reader, nlohmann::json::input_format_t::json,
                                   /*strict=*/true)) {
        throw StorageError(reader.problem);
    }
    return lang::Fields(std::move(reader.more));
}

std::string more_to_json(const lang::Fields& more) {
    try {
        nlohmann::json object = nlohmann::json::object();
        // Assigning by name keeps the last text of a repeated name, and dump writes names in the
        // sorted order of nlohmann::json's default object map.
        for (const auto& [name, text] : more) object[name.str()] = text.str();
        return object.dump();
    } catch (const nlohmann::json::exception& error) {
        // Only text that is not UTF-8 gets here; storing it altered would lose data silently.
        throw StorageError(fmt::format("cannot write a word's fields as JSON: {}", error.what()));
    }
}

}  // namespace

std::vector<lang::WordData> load_words(Connection& connection) {
    return load_or_throw("the words", [&] {
        std::vector<lang::WordData> words;
        // The column indexes read below follow this column order.
        Statement select(connection, "SELECT id, key, value, tags, more, group_id FROM words");
        while (select.step()) {
            lang::WordData word;
            word.id = select.column_id(0);
            word.key = select.column_text(1);
            word.value = select.column_text(2);
            word.tags = select.column_text(3);
            // The id is read first so the error can name the word, as in "word 12: more is not
            // valid JSON: …".
            try {
                word.more = parse_more(select.column_text(4));
            } catch (const StorageError& error) {
                throw StorageError(fmt::format("word {}: {}", word.id, error.what()));
            }
            word.group_id = select.column_id(5);
            words.push_back(std::move(word));
        }
        return words;
    });
}

std::vector<lang::WordGroup> load_word_groups(Connection& connection) {
    return load_or_throw("the word groups", [&] {
        std::vector<lang::WordGroup> groups;
        Statement select(connection, "SELECT id, name FROM word_group");
        while (select.step()) {
            lang::WordGroup group;
            group.id = select.column_id(0);
            group.name = select.column_text(1);
            groups.push_back(std::move(group));
        }
        return groups;
    });
}

void update_word(lang::WordData& word, Connection& connection) {
    // Serialised before write_or_report, so a JSON failure reaches the caller as StorageError
    // instead of being printed and dropped.
    std::string more = more_to_json(word.more);
    write_or_report([&] {
        if (word.id != 0) {
            execute(connection,
                    "UPDATE words SET key = ?1, value = ?2, tags = ?3, more = ?4 WHERE id = ?5",
                    word.key, word.value, word.tags, more, word.id);
        } else {
            // The new id goes into the caller's word. If the insert throws, write_or_report prints
            // the error and the id stays 0.
            word.id = insert_returning_id(connection,
                                          "INSERT INTO words (key, value, tags, more, group_id) "
                                          "VALUES (?1, ?2, ?3, ?4, ?5) RETURNING id",
                                          word.key, word.value, word.tags, more, word.group_id);
        }
    });
}

void save_group(lang::WordGroup& group, Connection& connection) {
    write_or_report([&] {
        if (group.id != 0) {
            execute(connection, "UPDATE word_group SET name = ?1 WHERE id = ?2", group.name,
                    group.id);
        } else {
            // As with words, a failed insert leaves the group with id 0, which add_word in the
            // dictionary page checks.
            group.id = insert_returning_id(
                connection, "INSERT INTO word_group (name) VALUES (?1) RETURNING id", group.name);
        }
    });
}

void delete_group(const lang::WordGroup& group, Connection& connection) {
    delete_by_id(connection, "DELETE FROM word_group WHERE id = ?1", group.id);
}

void delete_word(const lang::WordData& word, Connection& connection) {
    delete_by_id(connection, "DELETE FROM words WHERE id = ?1", word.id);
}

}  // namespace data_provider
