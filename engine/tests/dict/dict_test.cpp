// The user dictionary: trimming on add, leftmost-longest matching, kinds of repeated words, char
// positions and the rebuild of the matcher after a change.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorl/char_text.h"
#include "quorl/dict.h"

namespace {

using namespace quorl;
using dict::Dict;

struct Hit {
    std::size_t start, end;
    Kind kind;
    bool operator==(const Hit&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Hit& h) {
    return os << "[" << h.start << "," << h.end << ") " << kind_name(h.kind);
}

std::vector<Hit> find(Dict& d, const std::string& text) {
    CharText t(text);
    std::vector<Hit> out;
    for (const auto& s : d.detect(t)) {
        EXPECT_EQ(s.source, Source::User);
        out.push_back(Hit{s.start, s.end, s.kind});
    }
    return out;
}

TEST(Dict, AddTrimsAndIgnoresBlankWords) {
    Dict d;
    d.add(" \t张三\u3000", Kind::Person);  // ASCII and ideographic spaces
    d.add("  ", Kind::Person);
    d.add("", Kind::Org);
    d.add("\u00a0\n", Kind::Org);
    d.add(" 某某 项目 ", Kind::Project);  // white space inside stays
    const std::vector<dict::Entry> expected = {{"张三", Kind::Person}, {"某某 项目", Kind::Project}};
    EXPECT_EQ(d.entries(), expected);
    EXPECT_EQ(d.size(), 2u);
}

TEST(Dict, LeftmostLongestWithoutOverlap) {
    struct Case {
        std::vector<std::pair<std::string, Kind>> words;
        std::string text;
        std::vector<Hit> expected;
    };
    const std::vector<Case> cases = {
        {{{"数据", Kind::Custom}, {"数据库", Kind::Product}}, "数据库", {{0, 3, Kind::Product}}},
        {{{"数据库", Kind::Product}, {"数据", Kind::Custom}},
         "数据和数据库",
         {{0, 2, Kind::Custom}, {3, 6, Kind::Product}}},
        {{{"ab", Kind::Custom}, {"bc", Kind::Org}}, "abc", {{0, 2, Kind::Custom}}},
        {{{"bc", Kind::Org}, {"ab", Kind::Custom}}, "abc", {{0, 2, Kind::Custom}}},
        {{{"李四", Kind::Person}, {"李四", Kind::Org}}, "李四说", {{0, 2, Kind::Person}}},        // first added wins
        {{{"Alice", Kind::Person}}, "ALICE alice Alice", {{12, 17, Kind::Person}}},               // case-sensitive
        {{{"ABC", Kind::Project}}, "ＡＢＣ", {}},                                                 // no width folding
        {{{"张三", Kind::Person}}, "😀张三，张三", {{1, 3, Kind::Person}, {4, 6, Kind::Person}}},  // 4-byte char first
        {{{"张三", Kind::Person}}, "", {}},
    };
    for (const auto& c : cases) {
        Dict d;
        for (const auto& [w, k] : c.words) d.add(w, k);
        EXPECT_EQ(find(d, c.text), c.expected) << c.text;
    }
}

TEST(Dict, EmptyDictionaryFindsNothing) {
    Dict d;
    EXPECT_TRUE(find(d, "任何文字").empty());
    EXPECT_TRUE(d.prepare().has_value());
}

TEST(Dict, MatcherRebuiltAfterAdding) {
    Dict d;
    d.add("甲公司", Kind::Org);
    EXPECT_EQ(find(d, "甲公司与乙公司"), (std::vector<Hit>{{0, 3, Kind::Org}}));
    // A word added after the matcher was built is found by the next detection.
    d.add("乙公司", Kind::Org);
    EXPECT_EQ(find(d, "甲公司与乙公司"), (std::vector<Hit>{{0, 3, Kind::Org}, {4, 7, Kind::Org}}));
    // A longer word now wins over the one matched before.
    d.add("甲公司与乙", Kind::Custom);
    EXPECT_EQ(find(d, "甲公司与乙公司"), (std::vector<Hit>{{0, 5, Kind::Custom}}));
    // A blank word changes nothing; clearing removes every word.
    d.add("   ", Kind::Person);
    EXPECT_EQ(find(d, "甲公司与乙公司"), (std::vector<Hit>{{0, 5, Kind::Custom}}));
    d.clear();
    EXPECT_TRUE(d.empty());
    EXPECT_TRUE(find(d, "甲公司与乙公司").empty());
    d.add("乙公司", Kind::Org);
    EXPECT_EQ(find(d, "甲公司与乙公司"), (std::vector<Hit>{{4, 7, Kind::Org}}));
}

TEST(Dict, InvalidUtf8WordIsSanitised) {
    Dict d;
    d.add(std::string("ab\xff"), Kind::Custom);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d.entries()[0].word, "ab\uFFFD");
    EXPECT_TRUE(find(d, "xab").empty());
}

}  // namespace
