// make-bench-db PATH N SETS: a data.db holding the first N synthetic words and SETS card sets,
// to time start-up or to start the application on (XDG_DATA_HOME=<dir> with PATH
// <dir>/zenkari/data.db).
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "bench_db.h"

namespace {

bool parse_count(const char* text, std::size_t& out) {
    char* end = nullptr;
    unsigned long long value = std::strtoull(text, &end, 10);
    if (end == text || *end != '\0' || text[0] == '-') return false;
    out = static_cast<std::size_t>(value);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t words = 0, sets = 0;
    if (argc != 4 || !parse_count(argv[2], words) || !parse_count(argv[3], sets)) {
        std::cerr << "usage: make-bench-db PATH N SETS\n";
        return 2;
    }
    try {
        synthetic::write_bench_db(argv[1], words, sets);
    } catch (const std::exception& error) {
        std::cerr << "make-bench-db: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
