// zenkari-rhai: the filter language from the command line.
//   zenkari-rhai                        JSON lines {"id","script","scope"?} in, results out
//   zenkari-rhai --db PATH 'FILTER'     the words of a dictionary file that FILTER selects
//   zenkari-rhai --bench WORDS.jsonl 'FILTER'   time FILTER over words in JSON lines

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "data_provider/sqlite.h"
#include "data_provider/words.h"
#include "lang/card_set_settings.h"
#include "lang/filter_scope.h"
#include "rhai/engine.h"

namespace {

using ojson = nlohmann::ordered_json;

// Converts a parsed JSON value into an engine value: signed and unsigned integers become integers,
// floats become floating values, and arrays and objects convert element by element through
// recursion; null and any other JSON type give a default-constructed Value.
rhai::Value from_json(const ojson& j) {
    switch (j.type()) {
        case ojson::value_t::number_integer:
            return rhai::Value::integer(j.get<std::int64_t>());
        case ojson::value_t::number_unsigned:
            return rhai::Value::integer(static_cast<std::int64_t>(j.get<std::uint64_t>()));
        case ojson::value_t::number_float:
            return rhai::Value::floating(j.get<double>());
        case ojson::value_t::boolean:
            return rhai::Value::boolean(j.get<bool>());
        case ojson::value_t::string:
            return rhai::Value::string(j.get_ref<const std::string&>());
        case ojson::value_t::array: {
            std::vector<rhai::Value> v;
            for (const auto& e : j) v.push_back(from_json(e));
            return rhai::Value::array(std::move(v));
        }
        case ojson::value_t::object: {
            rhai::MapData m;
            for (const auto& [k, e] : j.items()) m[k] = from_json(e);
            return rhai::Value::map(std::move(m));
        }
        default:
            return rhai::Value();
    }
}

// Turns an evaluation result into JSON: unit becomes null, and booleans, integers, finite floats
// and strings become native JSON. Chars, function pointers and ranges become their display text,
// and every other type becomes the string built by append_canonical.
ojson render(const rhai::Value& v) {
    switch (v.type()) {
        case rhai::Type::Unit:
            return nullptr;
        case rhai::Type::Bool:
            return v.b();
        case rhai::Type::Int:
            return v.i();
        case rhai::Type::Float:
            // JSON has no NaN or infinity, so those floats are written as display text rather than
            // as a number.
            if (!std::isfinite(v.f())) return rhai::display(v);
            return v.f();
        case rhai::Type::Str:
            return std::string(v.sv());
        case rhai::Type::Char:
        case rhai::Type::FnPtr:
        case rhai::Type::Range:
            return rhai::display(v);
        default: {
            std::string s;
            rhai::append_canonical(s, v);
            return s;
        }
    }
}

// Reads one JSON case per standard input line and writes one JSON result line per case, reusing a
// single engine. Blank lines are skipped. A line that fails to parse is reported on standard error
// and produces no output line, so output lines match input cases only by id.
int run_cases() {
    rhai::Engine engine;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        ojson in;
        ojson out;
        try {
            in = ojson::parse(line);
        } catch (const std::exception& e) {
            std::cerr << "bad input line: " << e.what() << "\n";
            continue;
        }
        // The id is echoed back as given, or null if absent, so the caller can pair results with
        // inputs.
        out["id"] = in.value("id", ojson());
        std::vector<std::string> names;
        std::vector<rhai::Value> values;
        // Names and values are pushed in the same order, so the i-th name given to compile matches
        // values[i] given to eval; ordered_json keeps the object's key order.
        if (in.contains("scope") && in["scope"].is_object()) {
            for (const auto& [k, v] : in["scope"].items()) {
                names.push_back(k);
                values.push_back(from_json(v));
            }
        }
        std::string error;
        // A case without a script compiles the empty string.
        auto script = engine.compile(in.value("script", std::string()), names, &error);
        if (!script) {
            out["kind"] = "compile_error";
            out["type"] = nullptr;
            out["value"] = nullptr;
            out["error"] = error;
        } else {
            // With no scope, values is empty and data() may be null; the compiled script then has
            // no names that need values.
            rhai::EvalResult r = engine.eval(*script, values.data());
            if (r.ok) {
                out["kind"] = "value";
                out["type"] = rhai::type_name(r.value);
                out["value"] = render(r.value);
            } else {
                out["kind"] = "runtime_error";
                out["type"] = nullptr;
                out["value"] = nullptr;
                out["error"] = r.error;
            }
        }
        // The replace handler substitutes invalid UTF-8 in result strings instead of throwing, so
        // one bad string does not stop the loop.
        std::cout << out.dump(-1, ' ', false, ojson::error_handler_t::replace) << "\n";
    }
    return 0;
}

// Loads every word and group from an existing dictionary file and checks that the filter compiles
// against the FilterScope names. It then selects words through CardSetSettings::get_word_list,
// printing key, tab and value for each one and then the count. Any exception prints its message
// and returns 1.
int run_db(const std::string& path, const std::string& filter) {
    try {
        data_provider::Connection conn = data_provider::open_existing(path);
        std::vector<lang::WordData> words = data_provider::load_words(conn);
        std::vector<lang::WordGroup> groups = data_provider::load_word_groups(conn);
        // The application silently selects nothing for a filter that does not compile; here the
        // learner is told why.
        std::string error;
        if (!rhai::Engine().compile(filter, lang::FilterScope::names(), &error)) {
            std::cerr << "zenkari-rhai: the filter does not compile: " << error << "\n";
            // A count line of 0 is still printed, so output ends with a count line even on
            // failure.
            std::cout << 0 << "\n";
            return 1;
        }
        lang::CardSetSettings set;
        set.filter = filter;
        std::vector<lang::WordData> selected = set.get_word_list(words, groups);
        for (const auto& w : selected) std::cout << w.key << "\t" << w.value << "\n";
        std::cout << selected.size() << "\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "zenkari-rhai: " << e.what() << "\n";
        return 1;
    }
}

// Builds words and groups from a JSON lines file, then runs the selection five times and reports
// the fastest round divided by the word count.
int run_bench(const std::string& path, const std::string& filter) {
    std::ifstream f(path);
    if (!f) {
        std::cerr << "zenkari-rhai: cannot read " << path << "\n";
        return 1;
    }
    std::vector<lang::WordData> words;
    std::vector<lang::WordGroup> groups;
    std::string line;
    std::size_t line_number = 0;
    while (std::getline(f, line)) {
        ++line_number;
        // Empty lines are skipped but still counted, so error messages name the right line.
        if (line.empty()) continue;
        lang::WordData w;
        std::string g;
        try {
            ojson j = ojson::parse(line);
            if (!j.is_object()) throw std::runtime_error("a word is not a JSON object");
            // Missing fields default to empty; a field of another type makes value() throw, and
            // the error is reported as path:line.
            w.key = j.value("key", "");
            w.value = j.value("value", "");
            w.tags = j.value("tags", "");
            if (j.contains("more"))
                for (const auto& [k, v] : j["more"].items()) w.more.set(k, v.get<std::string>());
            g = j.value("group", "");
        } catch (const std::exception& e) {
            std::cerr << "zenkari-rhai: " << path << ":" << line_number << ": " << e.what() << "\n";
            return 1;
        }
        // Word ids run from 1 in input order.
        w.id = static_cast<std::uint32_t>(words.size() + 1);
        // Groups get ids in order of first appearance, so group names a, b, a give ids 1, 2, 1;
        // the search is linear in the number of groups.
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const lang::WordGroup& x) { return x.name == g; });
        if (it == groups.end()) {
            groups.push_back({static_cast<std::uint32_t>(groups.size() + 1), g});
            w.group_id = groups.back().id;
        } else {
            w.group_id = it->id;
        }
        words.push_back(std::move(w));
    }
    lang::CardSetSettings set;
    set.filter = filter;
    std::size_t matches = 0;
    // Starting far above any real duration lets the first round always set best.
    double best = 1e300;
    for (int round = 0; round < 5; ++round) {
        auto t0 = std::chrono::steady_clock::now();
        std::vector<lang::WordData> selected = set.get_word_list(words, groups);
        // The list is freed at the end of each round, after t1 has been taken, so that freeing is
        // not timed.
        auto t1 = std::chrono::steady_clock::now();  // dropping the list is the caller's business
        matches = selected.size();
        best = std::min(best, std::chrono::duration<double, std::nano>(t1 - t0).count());
    }
    // An empty file reports 0 instead of dividing by zero; for example, a best round of 3,000,000
    // ns over 1,000 words gives 3000.
    double per = words.empty() ? 0.0 : best / static_cast<double>(words.size());
    std::cout << "words " << words.size() << " matches " << matches << " ns_per_word "
              << static_cast<long long>(std::llround(per)) << "\n";
    return 0;
}

}  // namespace

// Chooses a mode by arguments: none runs the JSON cases, and exactly three starting with --db or
// --bench run those modes. Anything else prints usage and exits with 2.
int main(int argc, char** argv) {
    // Unsyncing the C++ streams from C stdio speeds up the line-by-line reading and writing; the
    // code uses only iostreams.
    std::ios::sync_with_stdio(false);
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return run_cases();
    if (args.size() == 3 && args[0] == "--db") return run_db(args[1], args[2]);
    if (args.size() == 3 && args[0] == "--bench") return run_bench(args[1], args[2]);
    std::cerr << "usage: zenkari-rhai                         (JSON lines on standard input)\n"
                 "       zenkari-rhai --db PATH 'FILTER'\n"
                 "       zenkari-rhai --bench WORDS.jsonl 'FILTER'\n";
    return 2;
}
