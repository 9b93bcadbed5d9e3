#include "data_provider/card_sets.h"

#include <fmt/format.h>

#include "data_provider/write.h"

namespace data_provider {

std::vector<lang::CardSetSettings> load_card_sets(Connection& connection) {
    try {
        std::vector<lang::CardSetSettings> sets;
        Statement select(connection, "SELECT id, name, forward, backward, filter FROM card_set");
        while (select.step()) {
            lang::CardSetSettings set;
            set.id = select.column_id(0);
            set.name = select.column_text(1);
            set.forward = select.column_text(2);
            set.backward = select.column_text(3);
            set.filter = select.column_text(4);
            sets.push_back(std::move(set));
        }
        return sets;
    } catch (const StorageError& error) {
        throw StorageError(fmt::format("cannot load the card sets: {}", error.what()));
    }
}

void update_card_set(lang::CardSetSettings& settings, Connection& connection) {
    if (settings.id != 0) {
        write_or_report([&] {
            Statement update(connection,
                             "UPDATE card_set SET name = ?1, forward = ?2, backward = ?3, "
                             "filter = ?4 WHERE id = ?5");
            update.bind(1, settings.name);
            update.bind(2, settings.forward);
            update.bind(3, settings.backward);
            update.bind(4, settings.filter);
            update.bind(5, std::int64_t{settings.id});
            update.run();
        });
        return;
    }
    write_or_report([&] {
        Statement insert(connection,
                         "INSERT INTO card_set (name, forward, backward, filter) "
                         "VALUES (?1, ?2, ?3, ?4) RETURNING id");
        insert.bind(1, settings.name);
        insert.bind(2, settings.forward);
        insert.bind(3, settings.backward);
        insert.bind(4, settings.filter);
        settings.id = insert_returning_id(insert);
    });
}

void delete_card_set(const lang::CardSetSettings& settings, Connection& connection) {
    if (settings.id == 0) return;
    write_or_report([&] {
        Statement remove(connection, "DELETE FROM card_set WHERE id = ?1");
        remove.bind(1, std::int64_t{settings.id});
        remove.run();
    });
}

}  // namespace data_provider
