// The multi-word matcher against a brute-force oracle of the same semantics.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorl/aho_corasick.h"

namespace {

using quorl::AhoCorasick;

// Leftmost-longest, non-overlapping, ties to the earliest word, by trying every word at every start.
std::vector<AhoCorasick::Hit> oracle(const std::vector<std::string>& words, const std::string& text, bool fold) {
    // Copies its argument and, only when fold is set, lowers ASCII A to Z by adding 32; other
    // bytes, including every byte of a multi-byte UTF-8 character, pass unchanged.
    auto lower = [&](std::string s) {
        if (fold)
            for (auto& c : s)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        return s;
    };
    std::string t = lower(text);
    std::vector<AhoCorasick::Hit> out;
    // Start of the unsearched rest of the text: after each hit it jumps to the hit's end, so hits
    // never overlap.
    std::size_t i = 0;
    while (i < t.size()) {
        bool found = false;
        // The first start s where any word matches gives the leftmost hit; found then ends this
        // loop and lets the outer one resume after the hit.
        for (std::size_t s = i; s < t.size() && !found; ++s) {
            std::size_t best_len = 0, best_word = 0;
            for (std::size_t w = 0; w < words.size(); ++w) {
                std::string lw = lower(words[w]);
                // Only a strictly longer word replaces the current best, so equal-length ties keep
                // the lowest index: for words {"ab", "ab"} at "ab", word 0 sets best_len to 2 and
                // word 1 is skipped. Empty words never match.
                if (lw.empty() || lw.size() <= best_len) continue;
                if (t.compare(s, lw.size(), lw) == 0) {
                    best_len = lw.size();
                    best_word = w;
                }
            }
            if (best_len) {
                out.push_back({s, s + best_len, best_word});
                i = s + best_len;
                found = true;
            }
        }
        // No start at or after i matched any word, so no hit remains.
        if (!found) break;
    }
    return out;
}

TEST(AhoCorasick, MatchesTheOracleOnRandomInputs) {
    std::mt19937 rng(7);
    const std::string alphabet = "abcAB";
    auto random_string = [&](std::size_t max_len) {
        std::string s(rng() % max_len + 1, 'a');
        for (auto& c : s) c = alphabet[rng() % alphabet.size()];
        return s;
    };
    for (int round = 0; round < 400; ++round) {
        std::vector<std::string> words;
        std::size_t n = rng() % 8 + 1;
        for (std::size_t k = 0; k < n; ++k) words.push_back(random_string(5));
        std::string text = random_string(60);
        bool fold = round % 2;
        auto ac = AhoCorasick::build(words, {.ascii_case_insensitive = fold});
        ASSERT_TRUE(ac);
        ASSERT_EQ(ac->find_all(text), oracle(words, text, fold)) << "round " << round << " text " << text;
    }
}

TEST(AhoCorasick, ChineseWordsLongestFirstAndReplace) {
    std::vector<std::string> words = {"甲", "甲乙", "乙丙", "甲"};
    auto ac = AhoCorasick::build(words);
    ASSERT_TRUE(ac);
    auto hits = ac->find_all("甲乙丙甲");
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0], (AhoCorasick::Hit{0, 6, 1}));
    // Offsets are in bytes, three per character here; 乙丙 at bytes 3..9 overlaps the first hit and
    // is dropped.
    EXPECT_EQ(hits[1], (AhoCorasick::Hit{9, 12, 0}));  // duplicate word: the first added wins
    EXPECT_EQ(ac->replace_all("甲乙丙甲", {"A", "B", "C", "D"}), "B丙A");
    auto empty = AhoCorasick::build(std::vector<std::string>{""});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->find_all("abc").empty());
}

}  // namespace
