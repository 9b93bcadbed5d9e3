/*
 * Builds the setting for the dictionary page tests. It seeds a temporary data.db through the real
 * store functions, adds triggers that log every word insert and update into word_writes, and opens
 * an AppHarness on that file with the dictionary page showing. The helpers find text inputs by
 * placeholder and word rows by their "word-" key, then act on them by sending the messages those
 * elements carry. The free functions read back through a connection of their own.
 */
#include "dictionary_fixture.h"

#include "data_provider/sqlite.h"
#include "data_provider/words.h"

namespace dictionary_testing {

using testing_support::find_all;
using El = ui::Element<app::RootMessage>;

DictionaryApp::DictionaryApp(const std::vector<Seed>& words) : db(dir.path() / "data.db") {
    {
        auto c = data_provider::open_database(db);
        // The saved group gets id 2, after the seed group 1, which matches Seed::group.
        lang::WordGroup second{0, "Кандзи"};
        data_provider::save_group(second, c);
        for (const auto& s : words) {
            lang::WordData w{0, s.key, s.value, s.tags, s.more, s.group};
            data_provider::update_word(w, c);
        }
        // The log table and its triggers are created after seeding, so seeded words are not
        // counted and writes() starts at 0.
        c.execute("CREATE TABLE word_writes (id INTEGER)");
        c.execute("CREATE TRIGGER log_update AFTER UPDATE ON words BEGIN "
                  "INSERT INTO word_writes VALUES (new.id); END");
        c.execute("CREATE TRIGGER log_insert AFTER INSERT ON words BEGIN "
                  "INSERT INTO word_writes VALUES (new.id); END");
    }
    h = std::make_unique<testing_support::AppHarness>(db);
    h->click("Словарь");
}

std::vector<El> DictionaryApp::fields(const std::string& placeholder) const {
    return find_all<app::RootMessage>(h->view(), [&](const El& e) {
        // Both the kind and the placeholder must match, so other inputs are skipped.
        return e.kind == ui::Kind::TextInput && e.props.placeholder == placeholder;
    });
}

std::vector<std::string> DictionaryApp::shown_keys() const {
    std::vector<std::string> out;
    for (const auto& f : fields("Слово")) out.push_back(f.props.text);
    return out;
}

// The rows are the keyed rows of the lazy list; their first child is the checkbox and their
// last the word's button.
static std::vector<El> word_rows(const El& view) {
    return find_all<app::RootMessage>(view, [](const El& e) {
        return e.kind == ui::Kind::Row && e.props.key.starts_with("word-");
    });
}

std::vector<bool> DictionaryApp::row_checks() const {
    std::vector<bool> out;
    for (const auto& r : word_rows(h->view())) out.push_back(r.children.front().props.checked);
    return out;
}

std::vector<El> DictionaryApp::row_buttons() const {
    std::vector<El> out;
    for (const auto& r : word_rows(h->view())) out.push_back(r.children.back());
    return out;
}

void DictionaryApp::type_key(std::size_t row, const std::string& text) {
    // at(row) throws std::out_of_range past the last shown row. on_input builds the message the
    // field would send for that text.
    h->send(fields("Слово").at(row).on_input(text));
}

void DictionaryApp::type_tags(std::size_t row, const std::string& text) {
    h->send(fields("Тэги").at(row).on_input(text));
}

void DictionaryApp::tick_tag(const std::string& tag, bool on) {
    auto boxes = find_all<app::RootMessage>(h->view(), [&](const El& e) {
        return e.kind == ui::Kind::Checkbox && e.props.text == tag;
    });
    ASSERT_EQ(boxes.size(), 1u) << tag;
    // Exactly one checkbox must carry the tag's label. On failure, ASSERT_EQ returns from this
    // void function without sending anything.
    h->send(boxes[0].on_toggle(on));
}

void DictionaryApp::tick_row(std::size_t row, bool on) {
    h->send(word_rows(h->view()).at(row).children.front().on_toggle(on));
}

std::int64_t DictionaryApp::writes() const { return query_int(db, "SELECT count(*) FROM word_writes"); }

std::vector<lang::WordData> stored_words(const std::filesystem::path& db) {
    auto c = data_provider::open_existing(db);
    return data_provider::load_words(c);
}

std::vector<lang::WordGroup> stored_groups(const std::filesystem::path& db) {
    auto c = data_provider::open_existing(db);
    return data_provider::load_word_groups(c);
}

std::int64_t query_int(const std::filesystem::path& db, const std::string& sql) {
    auto c = data_provider::open_existing(db);
    data_provider::Statement s(c, sql);
    // -1 stands for no row, so it cannot be confused with a count of 0.
    if (!s.step()) return -1;
    return s.column_int64(0);
}

}  // namespace dictionary_testing
