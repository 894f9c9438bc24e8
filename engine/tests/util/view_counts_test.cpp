// The flat counter of strings against std::map over the same additions.
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "util/view_counts.h"

namespace {

using quorl::ViewCounts;

// Many different names, each added a random number of times from two copies of the text (equal
// strings at different places count together), enough of them that the table grows several times
// from its smallest size; names that share their first chars and names one char longer than another.
TEST(ViewCounts, CountsAsAMapDoesWhileTheTableGrows) {
    std::mt19937 random(7);
    std::u32string text;
    for (int i = 0; i < 6000; ++i) text += static_cast<char32_t>(U'一' + random() % 40);
    const std::u32string copy = text;
    ViewCounts counts;
    std::map<std::u32string, std::size_t> oracle;
    for (int i = 0; i < 20000; ++i) {
        const std::size_t at = random() % (text.size() - 4), len = 1 + random() % 4;
        const std::u32string& from = i % 2 ? copy : text;
        counts.add(std::u32string_view(from.data() + at, len));
        ++oracle[from.substr(at, len)];
    }
    EXPECT_EQ(counts.size(), oracle.size());
    for (const auto& [word, n] : oracle) EXPECT_EQ(counts.count(word), n) << word.size();
    for (const std::u32string absent : {U"甲乙丙丁戊", U"x", U"一一一一一一"}) {
        EXPECT_EQ(counts.count(absent), 0u);
        EXPECT_FALSE(counts.contains(absent));
    }
}

}  // namespace
