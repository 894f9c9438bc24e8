// Writes the benchmark corpus to standard output: quorl-corpus [--stats] [BYTES] [SEED]
// With --stats, standard error also gets the length in characters, the number of sensitive values
// and the characters per value. quorl-corpus --shape addresses|names|digits [BYTES] [SEED] writes one
// of the linear-time benchmarks' texts instead (address rows, space-separated names, digit rows);
// quorl-corpus --roster ROWS [SEED] writes the export benchmark's roster rows (cells parted by tabs).
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "corpus.h"

int main(int argc, char** argv) {
    int arg = 1;
    bool stats = false;
    if (arg + 1 < argc && std::string_view(argv[arg]) == "--roster") {
        const std::size_t rows = std::strtoull(argv[arg + 1], nullptr, 10);
        const auto seed =
            static_cast<std::uint32_t>(arg + 2 < argc ? std::strtoul(argv[arg + 2], nullptr, 10) : 20261214);
        std::cout << quorl::bench::roster_rows(rows, seed);
        return 0;
    }
    if (arg + 1 < argc && std::string_view(argv[arg]) == "--shape") {
        const std::string_view shape = argv[arg + 1];
        arg += 2;
        const std::size_t bytes = arg < argc ? std::strtoull(argv[arg], nullptr, 10) : (1u << 20);
        const auto seed =
            static_cast<std::uint32_t>(arg + 1 < argc ? std::strtoul(argv[arg + 1], nullptr, 10) : 20261214);
        if (shape == "addresses") std::cout << quorl::bench::address_rows(bytes, seed);
        else if (shape == "names") std::cout << quorl::bench::spaced_names(bytes, seed);
        else if (shape == "digits") std::cout << quorl::bench::digit_rows(bytes, seed);
        else return 2;
        return 0;
    }
    if (arg < argc && std::string_view(argv[arg]) == "--stats") {
        stats = true;
        ++arg;
    }
    std::size_t bytes = arg < argc ? std::strtoull(argv[arg], nullptr, 10) : (1u << 20);
    auto seed = static_cast<std::uint32_t>(arg + 1 < argc ? std::strtoul(argv[arg + 1], nullptr, 10) : 20261214);
    std::string text;
    auto counts = quorl::bench::generate_corpus(text, bytes, seed);
    std::cout << text;
    if (stats) {
        std::cerr << "bytes " << text.size() << ", characters " << counts.chars << ", values " << counts.values;
        if (counts.values) std::cerr << ", characters per value " << counts.chars / counts.values;
        std::cerr << '\n';
    }
}
