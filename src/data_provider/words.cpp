#include "data_provider/words.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "data_provider/store.h"

namespace data_provider {

namespace {

std::map<std::string, std::string> parse_more(const std::string& text) {
    // parse() already insists on one value with nothing but whitespace around it.
    nlohmann::json json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!json.is_object()) throw StorageError("more is not one JSON object");
    std::map<std::string, std::string> more;
    for (auto& [key, value] : json.items()) {
        if (!value.is_string()) {
            throw StorageError(fmt::format("more field \"{}\" is not a text", key));
        }
        more.emplace(key, value.get<std::string>());
    }
    return more;
}

std::string more_to_json(const std::map<std::string, std::string>& more) {
    try {
        return nlohmann::json(more).dump();
    } catch (const nlohmann::json::exception& error) {
        // Only text that is not UTF-8 gets here; storing it altered would lose data silently.
        throw StorageError(fmt::format("cannot write a word's fields as JSON: {}", error.what()));
    }
}

}  // namespace

std::vector<lang::WordData> load_words(Connection& connection) {
    return load_or_throw("the words", [&] {
        std::vector<lang::WordData> words;
        Statement select(connection, "SELECT id, key, value, tags, more, group_id FROM words");
        while (select.step()) {
            lang::WordData word;
            word.id = select.column_id(0);
            word.key = select.column_text(1);
            word.value = select.column_text(2);
            word.tags = select.column_text(3);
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
    std::string more = more_to_json(word.more);
    write_or_report([&] {
        if (word.id != 0) {
            execute(connection,
                    "UPDATE words SET key = ?1, value = ?2, tags = ?3, more = ?4 WHERE id = ?5",
                    word.key, word.value, word.tags, more, word.id);
        } else {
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
