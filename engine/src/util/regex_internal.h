// What the pattern translator gives the matcher: the PCRE2 text, and a prefilter when the pattern
// has a selective character that every match must hold near its start.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorl/error.h"

namespace quorl {

// Every match holds a character of `ranges` starting at most `before` characters after the match's
// own start; or, when `lead` is set, a character of `ranges` that only characters of `lead` precede
// within the match (a number of any length before a unit word: the set is far from the start, but
// the start is found by walking back over `lead`).
struct Prefilter {
    using Ranges = std::vector<std::pair<char32_t, char32_t>>;  // sorted, disjoint, inclusive
    Ranges ranges;
    std::size_t before = 0;
    std::optional<Ranges> lead;
};

// The multi-pattern pass can serve a pattern when the start of a match lies at most this many
// characters back from an end the pass reports, or only over a set of at most this many characters.
constexpr std::size_t MULTI_MAX_CHARS = 64;
constexpr std::size_t MULTI_SMALL_ALPHABET = 1024;

// The first part of every match, when the pass can serve that part and not the whole pattern (a list
// of labels before a name of any length): each match holds a match of `pcre2` that ends at most
// `reach` characters (SIZE_MAX: no bound) after the match's start, all of them characters of
// `alphabet` (absent: any character).
struct Head {
    std::string pcre2;
    std::size_t min_chars = 0;  // the fewest characters a match of the head holds
    std::size_t reach = 0;
    std::optional<Prefilter::Ranges> alphabet;
};

struct Translation {
    std::string pcre2;
    std::optional<Prefilter> prefilter;
    // The fewest and most characters a match can hold (max_chars SIZE_MAX: no bound).
    std::size_t min_chars = 0;
    std::size_t max_chars = 0;
    // Every character a match can hold; absent when that can be any character.
    std::optional<Prefilter::Ranges> alphabet;
    std::optional<Head> head;
};

// The dialect's error text ("unclosed group" …) on failure.
Result<Translation> translate(std::string_view pattern);

}  // namespace quorl
