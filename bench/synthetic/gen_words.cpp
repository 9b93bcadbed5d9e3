// gen-words N: prints the synthetic dictionary as JSON lines, byte for byte what the reference
// Python generator prints, so the two can be compared by checksum.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "synthetic.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: gen-words N\n";
        return 2;
    }
    char* end = nullptr;
    unsigned long long n = std::strtoull(argv[1], &end, 10);
    if (end == argv[1] || *end != '\0') {
        std::cerr << "gen-words: N must be a whole number\n";
        return 2;
    }
    std::string out;
    for (const auto& word : synthetic::generate_words(static_cast<std::size_t>(n))) {
        out += synthetic::to_json_line(word);
        out += '\n';
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
