/*
 * Maps the card_set table to lang::CardSetSettings through the shared store helpers. The start-up
 * load runs under the load policy, which turns any failure into StorageError. Writes and deletes
 * run under the write policy, which prints a failure and carries on. Id 0 marks a set that has no
 * row yet: update_card_set inserts it and gives it SQLite's new id, and delete_card_set skips it.
 */
#include "data_provider/card_sets.h"

#include <fmt/format.h>

#include "data_provider/store.h"

namespace data_provider {

std::vector<lang::CardSetSettings> load_card_sets(Connection& connection) {
    return load_or_throw("the card sets", [&] {
        std::vector<lang::CardSetSettings> sets;
        // There is no ORDER BY. A failed column read in any row becomes "cannot load the card
        // sets: …", so one bad row stops the whole load.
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
    });
}

void update_card_set(lang::CardSetSettings& settings, Connection& connection) {
    write_or_report([&] {
        // A nonzero id whose row has been deleted updates nothing and reports no error.
        if (settings.id != 0) {
            execute(connection,
                    "UPDATE card_set SET name = ?1, forward = ?2, backward = ?3, filter = ?4 "
                    "WHERE id = ?5",
                    settings.name, settings.forward, settings.backward, settings.filter,
                    settings.id);
        } else {
            // Assigned only when the insert returns an id. If it throws, this assignment never
            // happens, so id stays 0 and the next call tries the insert again.
            settings.id = insert_returning_id(
                connection,
                "INSERT INTO card_set (name, forward, backward, filter) "
                "VALUES (?1, ?2, ?3, ?4) RETURNING id",
                settings.name, settings.forward, settings.backward, settings.filter);
        }
    });
}

void delete_card_set(const lang::CardSetSettings& settings, Connection& connection) {
    delete_by_id(connection, "DELETE FROM card_set WHERE id = ?1", settings.id);
}

}  // namespace data_provider
