// Checks of the built-in word and character lists by what every entry must be: the lists are
// transcribed in a fixed order, and a test that pins their lengths only breaks on every edit, while
// these catch what a transcription gets wrong (an empty or repeated entry, a stray separator, a
// broken character, a word of the wrong length or script).
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "quorl/char_text.h"
#include "quorl/regex.h"
#include "quorl/utf8.h"

namespace quorl::list_checks {

// The entries of a list joined with `sep`.
inline std::vector<std::string_view> split(std::string_view list, char sep = '|') {
    std::vector<std::string_view> words;
    for (std::size_t at = 0;;) {
        const std::size_t next = list.find(sep, at);
        words.push_back(list.substr(at, next - at));
        if (next == std::string_view::npos) return words;
        at = next + 1;
    }
}

inline bool all_han(std::string_view word) {
    static const Regex han = *Regex::compile("^\\p{Han}+$");
    return han.is_match(word);
}

struct Shape {
    std::size_t min_chars = 1;
    std::size_t max_chars = SIZE_MAX;
    bool han = true;  // every char a Han character
};

// Every word is valid UTF-8 of min_chars..max_chars characters (Han ones where asked), and none
// stands twice. `name` says which list a failure is in.
inline void expect_words(std::string_view name, const std::vector<std::string_view>& words, Shape shape = {}) {
    EXPECT_FALSE(words.empty()) << name;
    std::set<std::string_view> seen;
    for (std::string_view w : words) {
        ASSERT_TRUE(utf8::is_valid(w)) << name << ": invalid UTF-8";
        const std::size_t n = utf8::decode(w).size();
        EXPECT_TRUE(n >= shape.min_chars && n <= shape.max_chars) << name << ": " << w << " has " << n << " chars";
        if (shape.han) {
            EXPECT_TRUE(all_han(w)) << name << ": " << w;
        }
        EXPECT_TRUE(seen.insert(w).second) << name << ": " << w << " twice";
    }
}

// A set of characters (Han ones unless `han` is false), none twice.
inline void expect_chars(std::string_view name, std::u32string_view set, bool han = true) {
    EXPECT_FALSE(set.empty()) << name;
    std::set<char32_t> seen;
    for (char32_t c : set) {
        if (han) {
            EXPECT_TRUE(all_han(utf8::encode(c))) << name << ": U+" << std::hex << static_cast<unsigned>(c);
        }
        EXPECT_TRUE(seen.insert(c).second) << name << ": " << utf8::encode(c) << " twice";
    }
}

}  // namespace quorl::list_checks
