/*
 * Reads and writes the card_stats rows of one card set, converting last_opened between
 * lang::CardStat's time value and its stored text through the timestamp helpers. Loads throw
 * through load_or_throw. Inserts, score updates and deletes follow the write policy: a failure is
 * printed and the in-memory statistic stays as it was. Id 0 marks a statistic without a row, which
 * the update and delete skip.
 */
#include "data_provider/card_stats.h"

#include <fmt/format.h>

#include "data_provider/store.h"
#include "data_provider/timestamp.h"

namespace data_provider {

std::vector<lang::CardStat> load_stats_of_set(const lang::CardSetSettings& settings,
                                              Connection& connection) {
    // Kept in a named string because load_or_throw takes only a const char*, which must stay valid
    // until the call returns.
    std::string what = fmt::format("the statistics of card set {}", settings.id);
    return load_or_throw(what.c_str(), [&] {
        std::vector<lang::CardStat> stats;
        // set_id is a TEXT column: the integer parameter takes its text affinity, so set 7
        // matches "7" and not "70".
        Statement select(
            connection, "SELECT id, word_id, score, last_opened FROM card_stats WHERE set_id = ?1");
        select.bind(1, std::int64_t{settings.id});
        while (select.step()) {
            lang::CardStat stat;
            stat.id = select.column_id(0);
            stat.word_id = select.column_id(1);
            // Taken from settings rather than read from the TEXT column, so every loaded statistic
            // carries the integer id of the set it was asked for.
            stat.set_id = settings.id;
            stat.score = select.column_int32(2);
            std::string text = select.column_text(3);
            auto time = parse_timestamp(text);
            // A malformed time in a single row throws, and the whole set's load fails with it.
            if (!time) {
                throw StorageError(fmt::format(
                    "statistic {}: last_opened \"{}\" is not a date-time", stat.id, text));
            }
            stat.last_opened = *time;
            stats.push_back(stat);
        }
        return stats;
    });
}

void add_stat(lang::CardStat& stat, Connection& connection) {
    write_or_report([&] {
        // If the insert throws, this assignment is skipped and stat.id keeps the value it had
        // before the call.
        stat.id = insert_returning_id(
            connection,
            "INSERT INTO card_stats (word_id, set_id, score, last_opened) "
            "VALUES (?1, ?2, ?3, ?4) RETURNING id",
            stat.word_id, stat.set_id, stat.score, format_timestamp(stat.last_opened));
    });
}

void update_stat_score(const lang::CardStat& stat, Connection& connection) {
    if (stat.id == 0) return;
    write_or_report([&] {
        execute(connection, "UPDATE card_stats SET score = ?1, last_opened = ?2 WHERE id = ?3",
                stat.score, format_timestamp(stat.last_opened), stat.id);
    });
}

void delete_stat(const lang::CardStat& stat, Connection& connection) {
    delete_by_id(connection, "DELETE FROM card_stats WHERE id = ?1", stat.id);
}

}  // namespace data_provider
