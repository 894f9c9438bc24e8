// The value seeker over several automata: a list of values cut into parts finds exactly what one
// automaton over the whole list finds, and a list past the total bound is refused.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "quorl/aho_corasick.h"
#include "quorl/copy_edits.h"
#include "util/text_codec.h"

namespace {

using namespace quorl;
using office::ValueSeeker;
using office::ValueSeekerLimits;
using office::WordParts;

using Hits = std::vector<AhoCorasick::Hit>;

// Every occurrence the way the value seeker walks a text: on at the end of one taken, one character
// on after one turned down (here: every occurrence that starts at an odd byte).
template <class First>
Hits walk(First&& first) {
    Hits out;
    std::size_t from = 0;
    while (auto hit = first(from)) {
        out.push_back(*hit);
        from = hit->start % 2 ? hit->start + 1 : hit->end;
    }
    return out;
}

TEST(ValueSeekerParts, PartsFindWhatOneAutomatonFinds) {
    struct Case {
        const char* what;
        std::vector<std::string> words;
        std::string text;
    };
    const Case cases[] = {
        {"the leftmost start wins over a word of an earlier part", {"bcd", "abc", "cdef"}, "xabcdefx"},
        {"at one start the longest wins, whichever part holds it", {"王五", "王五六", "五六七"}, "甲王五六七乙王五"},
        {"a word given twice: the first one given", {"x1y2", "zz", "x1y2"}, "ax1y2x1y2"},
        {"a shorter word inside a longer one of a later part", {"abcdefgh", "cde", "bc"}, "abcdefg abcdefgh"},
        {"occurrences far apart, found again after a turned-down one", {"aa", "ba", "ab"}, "aaba ab bab  aaa"},
        {"no occurrence at all", {"one", "two"}, "three four"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string_view> words(c.words.begin(), c.words.end());
        auto one = AhoCorasick::build(words);
        ASSERT_TRUE(one);
        const Hits want = walk([&](std::size_t from) { return one->find_first(c.text, from); });
        // Parts of one word each, and parts of a few bytes (a long word alone in its part).
        for (const std::size_t part_bytes : {std::size_t{1}, std::size_t{6}, std::size_t{1000}}) {
            SCOPED_TRACE(part_bytes);
            auto parts = WordParts::build(words, part_bytes);
            ASSERT_TRUE(parts);
            if (part_bytes == 1) {
                EXPECT_EQ(parts->part_count(), words.size());
            }
            WordParts::Ahead ahead;
            EXPECT_EQ(walk([&](std::size_t from) { return parts->find_first(c.text, from, &ahead); }), want);
            EXPECT_EQ(walk([&](std::size_t from) { return parts->find_first(c.text, from); }), want);
        }
    }
}

TEST(ValueSeekerParts, SeekerOverPartsFindsAndRefusesAsOne) {
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"Tom", "[人名1]"},           {"Tomas Li", "[人名2]"}, {"王五", "[人名3]"},   {"王五六", "[人名4]"},
        {"13812345678", "[手机号1]"}, {"Tom", "[人名9]"},      {"张三丰", "[人名5]"}, {"138123", "[数值1]"},
    };
    const ValueSeekerLimits tiny{.part_bytes = 1, .total_bytes = 1'000'000};
    auto one = ValueSeeker::make(pairs);
    auto split = ValueSeeker::make(pairs, true, tiny);
    ASSERT_TRUE(one);
    ASSERT_TRUE(split);

    const std::string texts[] = {
        "Tomato Tom, Tomas Li; 王五六七 王五 13812345678 1381234",
        "甲王五六乙 Tomas Lim Tom",
        "",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        std::vector<office::Found> want, got;
        one->find(text, want);
        split->find(text, got);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t k = 0; k < want.size(); ++k) {
            EXPECT_EQ(got[k].start, want[k].start);
            EXPECT_EQ(got[k].end, want[k].end);
            EXPECT_EQ(got[k].replacement, want[k].replacement);
        }
    }

    // Binary data with the values in their other encodings: the same value named either way.
    const std::string binaries[] = {
        std::string("\x01\x02", 2) + codec::to_utf16le("张三丰") + "\x00" + codec::to_utf16le("王五六"),
        std::string("xx\0", 3) + codec::to_utf16le("13812345678"),
        "Tomas L",
    };
    for (const std::string& bytes : binaries) {
        std::string which_one, which_split;
        EXPECT_EQ(split->in_binary(bytes, &which_split), one->in_binary(bytes, &which_one));
        EXPECT_EQ(which_split, which_one);
    }
    EXPECT_TRUE(one->in_binary(binaries[0]));

    // The total bound counts every form of every value: a document with more is refused in words a
    // user can act on, never searched with part of its values.
    auto refused = ValueSeeker::make(pairs, true, {.part_bytes = 1, .total_bytes = 40});
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message().find("不同的值太多"), std::string::npos);
    // Without binary forms, the values' UTF-8 bytes: 52 here (the second "Tom" is the first one).
    EXPECT_TRUE(ValueSeeker::make(pairs, false, {.part_bytes = 1, .total_bytes = 52}));
    EXPECT_FALSE(ValueSeeker::make(pairs, false, {.part_bytes = 1, .total_bytes = 51}));
}

TEST(ValueSeekerParts, SeekerGrownInStepsFindsAsOneMadeAtOnce) {
    // An export's seeker grows: the masked values without replacements, then every pair of the copy
    // (the first replacement of a value wins, also for one held before), then the values found late,
    // with binary forms.
    const ValueSeeker::Pairs first = {{"王五", ""}, {"Tom", ""}, {"13812345678", ""}};
    const ValueSeeker::Pairs all = {
        {"Tom", "[人名1]"},      {"王五六", "[人名2]"},        {"王五", "[人名3]"},   {"王五", "[人名9]"},
        {"Tomas Li", "[人名4]"}, {"13812345678", "[手机号1]"}, {"138123", "[数值1]"}, {"张三丰", "[人名5]"},
    };
    ValueSeeker grown;
    ASSERT_TRUE(grown.add_unreplaced(first, {.part_bytes = 1, .total_bytes = 1'000'000}));
    EXPECT_EQ(grown.origin(2), 2U);
    const ValueSeeker::Pairs some(all.begin(), all.begin() + 5);
    ASSERT_TRUE(grown.add(some));
    EXPECT_FALSE(grown.in_binary(codec::to_utf16le("张三丰")));
    ASSERT_TRUE(grown.add(all, true));
    auto once = ValueSeeker::make(all);
    ASSERT_TRUE(once);

    for (const std::string text :
         {"Tomato Tom, Tomas Li; 王五六七 王五 13812345678 张三丰", "甲王五六乙 Tomas Lim Tom"}) {
        SCOPED_TRACE(text);
        std::vector<office::Found> want, got;
        once->find(text, want);
        grown.find(text, got);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t k = 0; k < want.size(); ++k) {
            EXPECT_EQ(got[k].start, want[k].start);
            EXPECT_EQ(got[k].end, want[k].end);
            EXPECT_EQ(got[k].replacement, want[k].replacement);
        }
    }
    const std::string bytes = std::string("\x01\x02", 2) + codec::to_utf16le("张三丰");
    EXPECT_TRUE(grown.in_binary(bytes));

    // The bound counts what every step brought: what one made at once refuses, growing refuses too.
    const ValueSeekerLimits bound{.part_bytes = 1, .total_bytes = 40};
    ASSERT_FALSE(ValueSeeker::make(all, true, bound));
    ValueSeeker capped;
    ASSERT_TRUE(capped.add_unreplaced(first, bound));
    ASSERT_TRUE(capped.add(some, false, bound));
    EXPECT_FALSE(capped.add(all, true, bound));
}

}  // namespace

// A value that is also the label of one of the seeker's own placeholders (a header 手机号 masked by
// mistake while the phones become [手机号1]) is not found inside those placeholders: replacing it
// there would break them. Everywhere else, and inside brackets that are no placeholder of this
// seeker, it is found as before.
TEST(ValueSeekerParts, OwnPlaceholdersAreNotSearched) {
    const ValueSeeker seeker({{"手机号", "[地址3]"}, {"13912345678", "[手机号1]"}, {"人名", "[机构2]"}});
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> found;  // the texts replaced, in order
    };
    const Case cases[] = {
        {"inside own placeholders, in any bracket form", "联系 [手机号1] 与 【手机号1】", {}},
        {"beside them", "手机号：[手机号1]，手机号", {"手机号", "手机号"}},
        {"a placeholder this seeker never writes", "[手机号7] [人名5]", {"手机号", "人名"}},
        {"the value itself still found next to its placeholder", "[手机号1]13912345678", {"13912345678"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<office::Found> out;
        seeker.find(c.text, out);
        std::vector<std::string> got;
        for (const auto& f : out) got.push_back(c.text.substr(f.start, f.end - f.start));
        EXPECT_EQ(got, c.found);
    }
}
