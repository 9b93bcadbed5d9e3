/*
 * Builds the in-memory AppState from one database file: it opens the connection, then reads the
 * words, card sets, word groups and the SYNC_KEY setting through that connection.
 */
#include "main/app_state.h"

#include "data_provider/card_sets.h"
#include "data_provider/settings.h"
#include "data_provider/words.h"

namespace app {

AppState load_app_state(const std::filesystem::path& db_file) {
    AppState state;
    state.connection = data_provider::open_database(db_file);
    state.words = data_provider::load_words(state.connection);
    state.card_sets = data_provider::load_card_sets(state.connection);
    state.word_groups = data_provider::load_word_groups(state.connection);
    state.sync_key = data_provider::get_setting("SYNC_KEY", state.connection);
    return state;
}

}  // namespace app
