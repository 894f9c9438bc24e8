// The host-name scanner (see host_names.h): the pattern's backtracking, walked once per chain.
//
// From a start s the pattern reads labels, each ending at the first dot after it (a label cannot
// hold a dot), so the chain of labels from s is fixed: the dots d1 < d2 < … < dk it passes, up to the
// first label that is not valid. Greedy backtracking then tries a top-level domain after dk, after
// dk-1, …, after d1, taking the first alternative of the list that fits: the match ends where that
// first success ends. Every start inside the chain (after s, up to dk) passes a subset of the same
// dots, so once the walk from s has failed — or has matched and ended at or before dk — none of them
// can give a match of its own, and the scan goes on after dk.
#include "host_names.h"

#include <array>
#include <optional>

namespace quorl::names {
namespace {

constexpr std::size_t MAX_LABEL = 63;

// Case folding as the case-insensitive pattern has it for these characters: ASCII capitals, the
// Kelvin sign (k) and the long s (s).
char32_t fold(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + (U'a' - U'A');
    if (c == U'\u212A') return U'k';
    if (c == U'\u017F') return U's';
    return c;
}

bool is_alnum(char32_t c) {
    const char32_t f = fold(c);
    return (f >= U'a' && f <= U'z') || (c >= U'0' && c <= U'9');
}

bool is_label_char(char32_t c) { return c == U'-' || is_alnum(c); }

// In the pattern's order: the first alternative that fits wins.
constexpr std::array<std::u32string_view, 26> TOP_LEVEL = {
    U"com.cn", U"net.cn", U"org.cn", U"gov.cn", U"edu.cn", U"com",  U"cn",   U"net",  U"org",
    U"io",     U"top",    U"xyz",    U"info",   U"vip",    U"cc",   U"tv",   U"ai",   U"app",
    U"tech",   U"site",   U"online", U"ltd",    U"shop",   U"club", U"wang", U"link",
};

std::optional<std::size_t> top_level_end(std::u32string_view s, std::size_t at) {
    for (std::u32string_view tld : TOP_LEVEL) {
        if (at + tld.size() > s.size()) continue;
        bool fits = true;
        for (std::size_t j = 0; j < tld.size() && fits; ++j) fits = fold(s[at + j]) == tld[j];
        if (fits) return at + tld.size();
    }
    return std::nullopt;
}

// The end of the run of label characters from `x`.
std::size_t run_end(std::u32string_view s, std::size_t x) {
    while (x < s.size() && is_label_char(s[x])) ++x;
    return x;
}

// Whether [x, y) is a label that a dot at y ends.
bool is_label(std::u32string_view s, std::size_t x, std::size_t y) {
    return y < s.size() && s[y] == U'.' && y > x && y - x <= MAX_LABEL && is_alnum(s[x]) && is_alnum(s[y - 1]);
}

}  // namespace

std::vector<std::pair<std::size_t, std::size_t>> find_host_names(std::u32string_view s) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    std::vector<std::size_t> dots;
    std::size_t pos = 0;
    while (pos < s.size()) {
        const std::size_t start = pos;
        if (!is_alnum(s[start])) {
            ++pos;
            continue;
        }
        const std::size_t first_end = run_end(s, start);
        if (first_end >= s.size() || s[first_end] != U'.' || s[first_end - 1] == U'-') {
            pos = first_end;  // no start in this run has a label ending at a dot
            continue;
        }
        if (first_end - start > MAX_LABEL) {
            pos = first_end - MAX_LABEL;  // the first start whose label is short enough
            continue;
        }
        dots.assign(1, first_end);
        for (std::size_t x = first_end + 1;;) {
            const std::size_t y = run_end(s, x);
            if (!is_label(s, x, y)) break;
            dots.push_back(y);
            x = y + 1;
        }
        std::optional<std::size_t> end;
        for (auto d = dots.rbegin(); d != dots.rend() && !end; ++d) end = top_level_end(s, *d + 1);
        const std::size_t after_chain = dots.back() + 1;
        if (end) {
            out.emplace_back(start, *end);
            pos = std::max(*end, after_chain);
        } else {
            pos = after_chain;
        }
    }
    return out;
}

}  // namespace quorl::names
