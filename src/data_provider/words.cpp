#include "data_provider/words.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "data_provider/write.h"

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

template <class Load>
auto load_or_throw(const char* what, Load&& load) {
    try {
        return load();
    } catch (const StorageError& error) {
        throw StorageError(fmt::format("cannot load {}: {}", what, error.what()));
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
    if (word.id != 0) {
        write_or_report([&] {
            Statement update(connection,
                             "UPDATE words SET key = ?1, value = ?2, tags = ?3, more = ?4 "
                             "WHERE id = ?5");
            update.bind(1, word.key);
            update.bind(2, word.value);
            update.bind(3, word.tags);
            update.bind(4, more);
            update.bind(5, std::int64_t{word.id});
            update.run();
        });
        return;
    }
    write_or_report([&] {
        Statement insert(connection,
                         "INSERT INTO words (key, value, tags, more, group_id) "
                         "VALUES (?1, ?2, ?3, ?4, ?5) RETURNING id");
        insert.bind(1, word.key);
        insert.bind(2, word.value);
        insert.bind(3, word.tags);
        insert.bind(4, more);
        insert.bind(5, std::int64_t{word.group_id});
        word.id = insert_returning_id(insert);
    });
}

void save_group(lang::WordGroup& group, Connection& connection) {
    if (group.id != 0) {
        write_or_report([&] {
            Statement update(connection, "UPDATE word_group SET name = ?1 WHERE id = ?2");
            update.bind(1, group.name);
            update.bind(2, std::int64_t{group.id});
            update.run();
        });
        return;
    }
    write_or_report([&] {
        Statement insert(connection, "INSERT INTO word_group (name) VALUES (?1) RETURNING id");
        insert.bind(1, group.name);
        group.id = insert_returning_id(insert);
    });
}

void delete_group(const lang::WordGroup& group, Connection& connection) {
    if (group.id == 0) return;
    write_or_report([&] {
        Statement remove(connection, "DELETE FROM word_group WHERE id = ?1");
        remove.bind(1, std::int64_t{group.id});
        remove.run();
    });
}

void delete_word(const lang::WordData& word, Connection& connection) {
    if (word.id == 0) return;
    write_or_report([&] {
        Statement remove(connection, "DELETE FROM words WHERE id = ?1");
        remove.bind(1, std::int64_t{word.id});
        remove.run();
    });
}

}  // namespace data_provider
