#include "bench_db.h"

#include <fmt/format.h>

#include <array>
#include <map>
#include <stdexcept>

#include "data_provider/card_sets.h"
#include "data_provider/settings.h"
#include "data_provider/sqlite.h"
#include "data_provider/words.h"
#include "synthetic.h"

namespace synthetic {

namespace {

// The simple filters the filter-language benchmarks time; which one a set gets does not matter
// to a load, but the sets then open with word lists of very different sizes.
const std::array<const char*, 5> kFilters = {
    "true",
    "group == \"Кандзи\"",
    "tags.contains(\"jlpt\")",
    "more.reading == \"ねこ\"",
    "key.len() > 2 && value.starts_with(\"к\")",
};

}  // namespace

void write_bench_db(const std::filesystem::path& db_file, std::size_t words,
                    std::size_t card_sets) {
    if (std::filesystem::exists(db_file)) {
        throw std::runtime_error(fmt::format("{} already exists", db_file.string()));
    }
    data_provider::Connection db = data_provider::open_database(db_file);
    // One transaction for the whole fill: the program commits every row on its own, which for
    // 100,000 words would be 100,000 syncs to disk.
    db.execute("BEGIN");

    std::map<std::string, std::uint32_t> group_ids;
    for (const auto& group : data_provider::load_word_groups(db)) group_ids[group.name] = group.id;
    for (const std::string& name : group_names()) {
        if (group_ids.count(name) != 0) continue;
        lang::WordGroup group{0, name};
        data_provider::save_group(group, db);
        if (group.id == 0) throw std::runtime_error("cannot store group " + name);
        group_ids[name] = group.id;
    }

    for (const SyntheticWord& source : generate_words(words)) {
        lang::WordData word{0,           source.key,  source.value,
                            source.tags, lang::Fields(source.more), group_ids.at(source.group)};
        data_provider::update_word(word, db);
        if (word.id == 0) throw std::runtime_error("cannot store word " + source.key);
    }

    for (std::size_t i = 0; i < card_sets; ++i) {
        lang::CardSetSettings set;
        set.name = fmt::format("Card set #{}", i + 1);
        set.forward = "key";
        set.backward = "value reading";
        set.filter = kFilters[i % kFilters.size()];
        data_provider::update_card_set(set, db);
        if (set.id == 0) throw std::runtime_error("cannot store " + set.name);
    }

    data_provider::set_setting("SYNC_KEY", "AbCdEfGhIjKlMnOpQrStUv12", db);
    db.execute("COMMIT");
}

}  // namespace synthetic
