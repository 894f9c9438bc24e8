// The mapping table: replacements in the three styles, partial masks, user replacements, merging,
// rebuilding and reading from JSON.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quorl/mapping.h"

namespace {

using namespace quorl;
using mask::Mapping;
using mask::Style;

// These tests drive mask::Mapping through its public calls and check its fields and derived
// tables. Each test builds a Mapping, optionally switches its style with with_style, and asks
// placeholder for replacements by kind and original. The results are checked against entries
// (restorable replacement to original), used() (issued partial masks), counter, looked_up and
// lookup_size. set_custom, merge, rebuild and mapping_from_json change that shared state between
// lookups, so the order of calls within each test is part of what is checked.
Mapping with_style(Style style) {
    Mapping m;
    m.style = style;
    return m;
}

// --- Placeholder style ---

TEST(MappingPlaceholder, NumbersPerKindAndReusesEarlierReplacements) {
    // A default Mapping hands out numbered placeholders with a counter per kind: Person 1, then
    // Phone 1, then Person 2. Asking again for 张三 finds the earlier replacement without advancing
    // the counter, so it stays at 2.
    Mapping m;
    EXPECT_EQ(m.placeholder(Kind::Person, "张三"), "[人名1]");
    EXPECT_EQ(m.placeholder(Kind::Phone, "13812345678"), "[手机号1]");
    EXPECT_EQ(m.placeholder(Kind::Person, "李四"), "[人名2]");
    EXPECT_EQ(m.placeholder(Kind::Person, "张三"), "[人名1]");
    EXPECT_EQ(m.counter(Kind::Person), 2u);
    // The same original in another kind is another value.
    EXPECT_EQ(m.placeholder(Kind::Org, "张三"), "[机构1]");
    EXPECT_EQ(m.placeholder(Kind::Ip, "10.0.0.1"), "[IP1]");
    EXPECT_EQ(m.placeholder(Kind::Custom, "x"), "[自定义1]");
    // The comparator must match the type of entries for EXPECT_EQ to compile. Because it is a map,
    // the order the pairs are listed in does not matter.
    const std::map<std::string, std::string, std::less<>> expected = {
        {"[IP1]", "10.0.0.1"},        {"[人名1]", "张三"}, {"[人名2]", "李四"},
        {"[手机号1]", "13812345678"}, {"[机构1]", "张三"}, {"[自定义1]", "x"},
    };
    EXPECT_EQ(m.entries, expected);
}

TEST(MappingPlaceholder, UserReplacementWinsForItsPairOnly) {
    Mapping m;
    EXPECT_EQ(m.placeholder(Kind::Person, "张三"), "[人名1]");
    // The user replacement is keyed by kind and original together, so the Org request for the same
    // text still gets its own numbered placeholder.
    m.set_custom(Kind::Person, "张三", "甲");
    EXPECT_EQ(m.placeholder(Kind::Person, "张三"), "甲");
    EXPECT_EQ(m.placeholder(Kind::Org, "张三"), "[机构1]");
    // Cleared: what was handed out before comes back.
    m.set_custom(Kind::Person, "张三", "  ");
    // Clearing here uses a whitespace-only string. The earlier [人名1] entry was never removed, so
    // the lookup returns it again.
    EXPECT_EQ(m.placeholder(Kind::Person, "张三"), "[人名1]");
}

TEST(MappingPlaceholder, StarsCountCharactersBetweenTwoAndTen) {
    // Stars count characters, not bytes, clamped to 2..10: one character gives 2 stars, 7 digits
    // give 7, and the 14-character address is capped at 10. Nothing is recorded in entries or
    // used().
    Mapping m = with_style(Style::Stars);
    EXPECT_EQ(m.placeholder(Kind::Person, "张"), "**");
    EXPECT_EQ(m.placeholder(Kind::Phone, "1381234"), "*******");
    EXPECT_EQ(m.placeholder(Kind::Address, "北京市海淀区中关村大街27号"), "**********");
    EXPECT_TRUE(m.entries.empty());
    EXPECT_TRUE(m.used().empty());
}

// A placeholder-shaped user replacement holds its number: no later placeholder takes its entry.
TEST(MappingPlaceholder, UserReplacementShapedLikePlaceholderHoldsItsNumber) {
    Mapping m;
    // The replacement is given for an Org original, yet its Person-shaped label still raises the
    // Person counter to 3. The next Person placeholder is therefore number 4.
    m.set_custom(Kind::Org, "某某公司", "[人名3]");
    EXPECT_EQ(m.counter(Kind::Person), 3u);
    EXPECT_EQ(m.placeholder(Kind::Person, "张三"), "[人名4]");
    EXPECT_EQ(m.entries.at("[人名3]"), "某某公司");
}

// Entries the counters do not know of (a table read from a file and used without rebuilding) are
// never overwritten by a new placeholder.
TEST(MappingPlaceholder, NeverTakesOverAnEntryOfAnotherOriginal) {
    // A freshly read table starts with an empty lookup. 李四 is found through its existing entry,
    // and 王五 skips the two occupied numbers to land on 3.
    Mapping m = mask::mapping_from_json(R"({"entries":{"[人名1]":"张三","[人名2]":"李四"}})").value();
    EXPECT_EQ(m.placeholder(Kind::Person, "李四"), "[人名2]");  // same original: its own entry
    EXPECT_EQ(m.placeholder(Kind::Person, "王五"), "[人名3]");
    EXPECT_EQ(m.entries.at("[人名1]"), "张三");
}

// --- Partial style ---

TEST(MappingPartial, SequenceWithClashSuffixes) {
    // In partial style a mask already standing for another original gets a suffix. The steps run
    // in order because each suffix depends on the masks handed out before it. Person suffixes are
    // appended bare, while other kinds use full-width parentheses.
    Mapping m = with_style(Style::Partial);
    const std::vector<std::tuple<Kind, std::string, std::string>> steps = {
        {Kind::Person, "张三", "张某"},
        {Kind::Person, "张四", "张某乙"},
        {Kind::Person, "张五", "张某丙"},
        {Kind::Person, "张三", "张某"},
        {Kind::Phone, "13812345678", "138****5678"},
        {Kind::Phone, "13898765678", "138****5678（乙）"},
        {Kind::IdNumber, "110101199001011234", "110101********1234"},
        {Kind::BankCard, "6222021234567890123", "********0123"},
        {Kind::Landline, "010-12345678", "010-******78"},
        {Kind::Passport, "E12345678", "E1*****78"},
        {Kind::Postcode, "100080", "******"},
        // Shares the postcode's mask: clashes across kinds.
        {Kind::Money, "1,000,000元", "******（乙）"},
        {Kind::Date, "2024年1月1日", "******（丙）"},
    };
    for (const auto& [kind, original, expected] : steps) EXPECT_EQ(m.placeholder(kind, original), expected) << original;
    EXPECT_TRUE(m.entries.empty()) << "partial masks are not restorable";
    // used() records which original each issued partial mask stands for, even though entries stays
    // empty.
    EXPECT_EQ(m.used().at("张某乙"), "张四");
}

TEST(MappingPartial, ClashSuffixesRunThroughTheStemsThenNumbers) {
    Mapping m = with_style(Style::Partial);
    // After the nine stems 乙 to 癸 the suffix becomes a number that counts the bare base as first.
    // The eleventh candidate is therefore 张某11.
    const std::vector<std::string> expected = {"张某",   "张某乙", "张某丙", "张某丁", "张某戊", "张某己",
                                               "张某庚", "张某辛", "张某壬", "张某癸", "张某11", "张某12"};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(m.placeholder(Kind::Person, "张" + std::to_string(i)), expected[i]);
    Mapping o = with_style(Style::Partial);
    // Each seven-character amount masks to six stars. The first eleven values take the base, the
    // nine stems and （11）, so the twelfth gets （12）.
    for (int i = 0; i < 11; ++i) o.placeholder(Kind::Money, std::to_string(1000000 + i));
    EXPECT_EQ(o.placeholder(Kind::Money, "9999999"), "******（12）");
}

TEST(MappingPartial, MasksByKind) {
    struct Case {
        Kind kind;
        const char* original;
        const char* expected;
    };
    // partial_mask is a pure function of kind and original, so no clash suffixes appear in these
    // cases. Phone keeps 3 leading and 4 trailing characters: an 8-digit number gives 138*2345,
    // while 7 digits cannot keep both ends and become all stars. A bank card always shows 8 stars
    // and its last 4 digits. The 36-character URL caps its stars at 8. Short kinds stay within 2
    // to 6 stars, so "5" gives 2 and 20 digits give 6.
    const std::vector<Case> cases = {
        // person: surname and 某; compound surnames only for plain Han names
        {Kind::Person, "张三", "张某"},
        {Kind::Person, "欧阳娜娜", "欧阳某"},
        {Kind::Person, "欧阳", "欧阳某"},
        {Kind::Person, "司马·懿", "司马某"},
        {Kind::Person, "南宫问天", "南宫某"},
        {Kind::Person, "欧阳Nana", "欧某"},
        {Kind::Person, "Tom Lee", "T某"},
        {Kind::Person, "", "**"},
        // keep-ends at its bounds
        {Kind::Phone, "1381234", "*******"},
        {Kind::Phone, "13812345", "138*2345"},
        {Kind::Phone, "12", "**"},
        {Kind::BankCard, "6222021234567890123456789", "********6789"},
        // the default rule: all stars up to 7 characters, then 2 + at most 8 stars + 2
        {Kind::OtherId, "ABCDEFG", "*******"},
        {Kind::OtherId, "ABCDEFGH", "AB****GH"},
        {Kind::Url, "https://example.com/a/very/long/path", "ht********th"},
        {Kind::Custom, "x", "**"},
        // short kinds: 2 to 6 stars
        {Kind::Money, "5", "**"},
        {Kind::Money, "5000", "****"},
        {Kind::Money, "12345678901234567890", "******"},
        {Kind::Region, "北京", "**"},
        // e-mail: first character and the domain
        {Kind::Email, "zhangsan@corp", "z***@corp"},
        {Kind::Email, "张三@例子.中国", "张***@例子.中国"},
        {Kind::Email, "abc", "a**"},
        {Kind::Email, "a", "**"},
        // address: up to the last unit character among the first 14
        {Kind::Address, "北京市海淀区中关村大街27号", "北京市海淀区***"},
        {Kind::Address, "上海市", "***"},
        {Kind::Address, "内蒙古自治区锡林郭勒盟正蓝旗上都镇", "内蒙古自治区锡林郭勒盟正蓝旗***"},
        {Kind::Address, "中关村大街二十七号院东门北侧三百米市", "***"},
        {Kind::Address, "中关村大街27号", "***"},
        // organisation: 某 and the first suffix it ends with
        {Kind::Org, "北京某某科技股份有限公司", "某股份有限公司"},
        {Kind::Org, "星辰科技有限公司", "某有限公司"},
        {Kind::Org, "北京市海淀区人民法院", "某人民法院"},
        {Kind::Org, "招商银行北京分行", "某分行"},
        {Kind::Org, "海淀区公安局", "某公安局"},
        {Kind::Org, "老王小吃店", "某店"},
        {Kind::Org, "星辰科技", "某单位"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mask::partial_mask(c.kind, c.original), c.expected) << kind_name(c.kind) << " " << c.original;
}

// The clash rule is kept linear by indexes; over a long mixed sequence (values sharing masks, one
// original in two kinds, an e-mail whose own mask looks like another's clash candidate, rebuilds in
// between) it must hand out exactly what its plain definition gives: the first of base, base+乙, …
// that is free or already stands for this original.
TEST(MappingPartial, ClashRuleMatchesItsDefinitionOverALongSequence) {
    // Reference is a plain model of the clash rule. lookup caches answers per (kind, original),
    // and used records which original owns each mask. It walks candidates from the base until one
    // is free or already owned by the same original.
    struct Reference {
        std::map<std::string, std::string> used;
        std::map<std::pair<Kind, std::string>, std::string> lookup;
        std::string get(Kind kind, const std::string& original) {
            if (auto it = lookup.find({kind, original}); it != lookup.end()) return it->second;
            const std::string base = mask::partial_mask(kind, original);
            const std::vector<std::string> stems = {"乙", "丙", "丁", "戊", "己", "庚", "辛", "壬", "癸"};
            std::string candidate = base;
            for (std::size_t i = 0; used.contains(candidate) && used[candidate] != original; ++i) {
                // i + 2 makes the numeral equal the candidate's position when the base is counted
                // as first. With i = 9 the suffix is 11.
                std::string suffix = i < stems.size() ? stems[i] : std::to_string(i + 2);
                candidate = kind == Kind::Person ? base + suffix : base + "（" + suffix + "）";
            }
            // The owner is recorded even when the base itself was free, so later originals with
            // the same base must take a suffix.
            used[candidate] = original;
            return lookup[{kind, original}] = candidate;
        }
    };
    const std::vector<std::pair<Kind, std::string>> pool = {
        {Kind::Person, "张三"},      {Kind::Person, "张四"},          {Kind::Money, "1,000,000元"},
        {Kind::Date, "1,000,000元"}, {Kind::Postcode, "100080"},      {Kind::Email, "zhang@corp"},
        {Kind::Email, "zoe@corp"},   {Kind::Email, "zed@corp（乙）"}, {Kind::Person, "欧阳娜娜"},
        {Kind::Person, "欧阳锋"},    {Kind::Phone, "13812345678"},    {Kind::Phone, "13898765678"},
    };
    Mapping m = with_style(Style::Partial);
    Reference ref;
    // The fixed seed makes the 4000 steps the same on every run, and uint32_t arithmetic wraps
    // modulo 2^32. Different bit ranges of x choose the pool entry, whether to append a number and
    // which number to append.
    std::uint32_t x = 7;
    for (int step = 0; step < 4000; ++step) {
        x = x * 1664525u + 1013904223u;
        auto [kind, original] = pool[(x >> 8) % pool.size()];
        if ((x >> 20) % 3 == 0) original += std::to_string((x >> 4) % 40);  // more distinct values
        // Both sides rebuild at steps 499, 999 and so on. The Mapping forgets its lookup, so the
        // model clears only lookup and keeps used, since issued masks must still never repeat for
        // a different original.
        if (step % 500 == 499) {
            m.rebuild();
            ref.lookup.clear();
        }
        // ASSERT stops the test at the first divergence rather than reporting every later step.
        ASSERT_EQ(m.placeholder(kind, original), ref.get(kind, original)) << "step " << step << ": " << original;
    }
}

TEST(MappingPartial, RebuildForgetsMasksButNeverRepeatsOne) {
    Mapping m = with_style(Style::Partial);
    EXPECT_EQ(m.placeholder(Kind::Person, "张三"), "张某");
    // After the rebuild the lookup no longer knows 张三, but 张某 is still recorded as his. 张四
    // therefore gets 张某乙, and 张三 gets 张某 back because he already owns it.
    m.rebuild();
    EXPECT_FALSE(m.looked_up(Kind::Person, "张三"));
    EXPECT_EQ(m.placeholder(Kind::Person, "张四"), "张某乙");
    EXPECT_EQ(m.placeholder(Kind::Person, "张三"), "张某");
}

// --- Style change ---

TEST(MappingStyle, NumberedPlaceholderSurvivesAStyleChange) {
    Mapping m;
    EXPECT_EQ(m.placeholder(Kind::Person, "张三"), "[人名1]");
    EXPECT_EQ(m.placeholder(Kind::Phone, "13812345678"), "[手机号1]");
    // The rebuild recovers 张三's lookup from his numbered entry, so he keeps [人名1] under partial
    // style. 李四 has no entry yet and gets a partial mask.
    m.style = Style::Partial;
    m.rebuild();
    EXPECT_EQ(m.placeholder(Kind::Person, "张三"), "[人名1]");
    EXPECT_EQ(m.placeholder(Kind::Person, "李四"), "李某");
    m.style = Style::Placeholder;
    m.rebuild();
    // The partial mask left no entry for 李四. The counter is rebuilt from [人名1], so he gets [人名2].
    EXPECT_EQ(m.placeholder(Kind::Person, "李四"), "[人名2]");
    EXPECT_EQ(m.placeholder(Kind::Phone, "13812345678"), "[手机号1]");
}

// --- User replacements ---

TEST(MappingCustom, SetTrimsAndEnters) {
    Mapping m;
    // Both the ideographic space and the tab are trimmed before the replacement is stored and
    // entered as the key for 张三.
    m.set_custom(Kind::Person, "张三", "\u3000 甲\t");
    ASSERT_EQ(m.custom.size(), 1u);
    EXPECT_EQ(m.custom[0], (mask::CustomReplacement{Kind::Person, "张三", "甲"}));
    EXPECT_EQ(m.entries.at("甲"), "张三");
}

TEST(MappingCustom, ClearingAndReplacing) {
    struct Case {
        const char* name;
        std::vector<std::tuple<Kind, std::string, std::string>> calls;
        std::vector<mask::CustomReplacement> custom;
        std::map<std::string, std::string, std::less<>> entries;
    };
    // Clearing a plain replacement such as 甲 removes its entry, but a bracketed one such as [张]
    // stays in entries while leaving the custom list. Clearing removes an entry only while it
    // still belongs to the cleared original. Two originals may share one replacement: both stay in
    // custom, and the single entry holds whichever was set last.
    const std::vector<Case> cases = {
        {"blank clears", {{Kind::Person, "张三", "甲"}, {Kind::Person, "张三", " \u3000"}}, {}, {}},
        {"equal to the original clears", {{Kind::Person, "张三", "甲"}, {Kind::Person, "张三", "张三"}}, {}, {}},
        {"a bracketed replacement keeps its entry",
         {{Kind::Person, "张三", "[张]"}, {Kind::Person, "张三", ""}},
         {},
         {{"[张]", "张三"}}},
        {"a second replacement replaces the first and moves to the end",
         {{Kind::Person, "张三", "甲"}, {Kind::Person, "李四", "乙"}, {Kind::Person, "张三", "丙"}},
         {{Kind::Person, "李四", "乙"}, {Kind::Person, "张三", "丙"}},
         {{"丙", "张三"}, {"乙", "李四"}}},
        {"an entry given meanwhile to another original stays",
         {{Kind::Person, "张三", "甲"}, {Kind::Person, "李四", "甲"}, {Kind::Person, "张三", ""}},
         {{Kind::Person, "李四", "甲"}},
         {{"甲", "李四"}}},
        {"the same replacement for two originals maps to the one set last",
         {{Kind::Person, "张三", "甲"}, {Kind::Org, "星辰公司", "甲"}},
         {{Kind::Person, "张三", "甲"}, {Kind::Org, "星辰公司", "甲"}},
         {{"甲", "星辰公司"}}},
    };
    for (const auto& c : cases) {
        Mapping m;
        for (const auto& [kind, original, replacement] : c.calls) m.set_custom(kind, original, replacement);
        EXPECT_EQ(m.custom, c.custom) << c.name;
        EXPECT_EQ(m.entries, c.entries) << c.name;
    }
}

// --- Merge and rebuild ---

TEST(MappingMerge, KeepsOwnValuesAddsNewOnesAndContinuesNumbering) {
    Mapping m;
    // This leaves the Person counter at 3 and gives 赵六 the user replacement 甲.
    for (const char* name : {"张三", "李四", "王五"}) m.placeholder(Kind::Person, name);
    m.set_custom(Kind::Person, "赵六", "甲");

    Mapping file = mask::mapping_from_json(R"({"entries":{"[人名1]":"别人","[人名7]":"钱七","乙":"孙八"},
        "custom":[["Person","赵六","丁"],["Person","孙八","乙"],["Person","孙八","戊"]]})")
                       .value();
    // On a key clash the table's own entry wins, so [人名1] stays 张三; keys it lacks, such as [人名7],
    // are added. For user replacements an existing (kind, original) keeps its own value, and from
    // the file only the first triple per pair is taken. Numbering continues after the highest
    // label, so 周九 gets 8, and 钱七 is found under his merged entry.
    m.merge(file);

    EXPECT_EQ(m.entries.at("[人名1]"), "张三");
    EXPECT_EQ(m.entries.at("[人名7]"), "钱七");
    const std::vector<mask::CustomReplacement> custom = {{Kind::Person, "赵六", "甲"}, {Kind::Person, "孙八", "乙"}};
    EXPECT_EQ(m.custom, custom);
    EXPECT_EQ(m.placeholder(Kind::Person, "周九"), "[人名8]");
    EXPECT_EQ(m.placeholder(Kind::Person, "钱七"), "[人名7]");
}

TEST(MappingRebuild, DerivesCountersAndLookupFromNumberedKeys) {
    Mapping m;
    m.entries = {
        {"[人名2]", "张三"},   {"[人名10]", "李四"},  {"[未知3]", "x"},
        {"甲", "王五"},        {"[IP3]", "10.0.0.1"}, {"[QQ1]", "12345"},
        {"[ 人名20]", "a"},    {"[人名 30]", "b"},    {"[人名99999999999999999999]", "c"},
        {"[手机号１２]", "d"}, {"[人名IP4]", "e"},
    };
    m.style = Style::Stars;
    m.placeholder(Kind::Org, "星辰公司");  // only in lookup: the rebuild forgets it
    m.style = Style::Placeholder;
    m.rebuild();
    EXPECT_FALSE(m.looked_up(Kind::Org, "星辰公司"));
    EXPECT_EQ(m.counter(Kind::Person), 10u) << "[人名10] sorts before [人名2] and still counts";
    EXPECT_EQ(m.counter(Kind::Ip), 3u);
    EXPECT_EQ(m.counter(Kind::QQ), 1u);
    EXPECT_EQ(m.counter(Kind::Phone), 0u);
    EXPECT_EQ(m.counter(Kind::Org), 0u);
    EXPECT_EQ(m.looked_up(Kind::Person, "张三"), "[人名2]");
    EXPECT_EQ(m.looked_up(Kind::Person, "李四"), "[人名10]");
    EXPECT_EQ(m.looked_up(Kind::Ip, "10.0.0.1"), "[IP3]");
    EXPECT_EQ(m.looked_up(Kind::Person, "c"), "[人名99999999999999999999]");
    EXPECT_EQ(m.looked_up(Kind::Phone, "d"), "[手机号１２]");
    for (const char* original : {"x", "王五", "a", "b", "e"})
        EXPECT_FALSE(m.looked_up(Kind::Person, original)) << original;
    EXPECT_EQ(m.lookup_size(), 6u);
    // The new Person placeholder is the rebuilt counter plus one: 10 + 1.
    EXPECT_EQ(m.placeholder(Kind::Person, "新人"), "[人名11]");
}

// --- JSON ---

TEST(MappingJson, Reading) {
    struct Case {
        const char* json;
        bool ok;
        Style style;
        std::size_t entries;
        std::size_t custom;
    };
    // A table is either an object that must hold entries, with optional style, custom and
    // own_placeholders, or an array of at most three items: entries, style, custom. Keys the
    // reader does not use are ignored, and repeated keys fail. Style and kind names are
    // case-sensitive, and style may be a bare name or a one-key object with a null value.
    // Duplicate custom triples are all kept and only blank replacements are dropped; the last
    // error case is truncated JSON.
    const std::vector<Case> cases = {
        {R"({"entries":{}})", true, Style::Placeholder, 0, 0},
        {R"({"app":"quorl-desensitize","entries":{"[人名1]":"张三","[人名2]":"李四"},"version":1})", true,
         Style::Placeholder, 2, 0},
        {R"({"entries":{},"style":"Stars"})", true, Style::Stars, 0, 0},
        {R"({"entries":{},"style":{"Partial":null}})", true, Style::Partial, 0, 0},
        {R"({"entries":{"甲":"张三"},"custom":[["Person","张三","甲"],["Person","张三","甲"]]})", true,
         Style::Placeholder, 1, 2},
        // blank user replacements are dropped, others taken as they stand
        {R"({"entries":{},"custom":[["Person","张三",""],["Org","星辰"," \u3000"],["Person","李四"," 乙 "]]})", true,
         Style::Placeholder, 0, 1},
        {R"([{"[人名1]":"张三"}])", true, Style::Placeholder, 1, 0},
        {R"([{}, "Partial", [["Phone","13812345678","甲"]]])", true, Style::Partial, 0, 1},
        {R"({"entries":{"[人名1]":"张三"},"own_placeholders":["[人名2]","【人名 3】","不是占位符"]})", true,
         Style::Placeholder, 1, 0},
        // errors
        {R"({})", false, {}, 0, 0},
        {R"({"style":"Stars"})", false, {}, 0, 0},
        {R"({"entries":{"[人名1]":"张三","[人名1]":"李四"}})", false, {}, 0, 0},
        {R"({"entries":{},"entries":{}})", false, {}, 0, 0},
        {R"({"entries":{"[人名1]":1}})", false, {}, 0, 0},
        {R"({"entries":[]})", false, {}, 0, 0},
        {R"({"entries":{},"style":"stars"})", false, {}, 0, 0},
        {R"({"entries":{},"style":null})", false, {}, 0, 0},
        {R"({"entries":{},"custom":[["person","张三","甲"]]})", false, {}, 0, 0},
        {R"({"entries":{},"custom":[["Person","张三"]]})", false, {}, 0, 0},
        {R"({"entries":{},"custom":[["Person","张三",1]]})", false, {}, 0, 0},
        {R"({"entries":{},"own_placeholders":"[人名2]"})", false, {}, 0, 0},
        {R"({"entries":{},"own_placeholders":[2]})", false, {}, 0, 0},
        {R"([])", false, {}, 0, 0},
        {R"([{}, "Placeholder", [], 1])", false, {}, 0, 0},
        {R"("entries")", false, {}, 0, 0},
        {R"({"entries":{})", false, {}, 0, 0},
    };
    for (const auto& c : cases) {
        auto m = mask::mapping_from_json(c.json);
        // The error text is appended only when reading failed, so a wrong outcome shows the
        // reason.
        ASSERT_EQ(m.has_value(), c.ok) << c.json << (m ? "" : ": " + m.error().full());
        if (!c.ok) {
            EXPECT_FALSE(m.error().full().empty());
            continue;
        }
        EXPECT_EQ(m->style, c.style) << c.json;
        EXPECT_EQ(m->entries.size(), c.entries) << c.json;
        EXPECT_EQ(m->custom.size(), c.custom) << c.json;
        // Reading fills only the stored fields; the lookup stays empty until a rebuild or
        // placeholder call.
        EXPECT_EQ(m->lookup_size(), 0u) << "derived tables start empty";
    }
}

TEST(MappingJson, CustomTriplesKeepTheirText) {
    // Read triples keep their surrounding spaces, unlike set_custom, which trims them.
    auto m = mask::mapping_from_json(R"({"entries":{},"custom":[["Person","张三"," 乙 "],["Custom","x","甲"]]})");
    ASSERT_TRUE(m.has_value());
    const std::vector<mask::CustomReplacement> custom = {{Kind::Person, "张三", " 乙 "}, {Kind::Custom, "x", "甲"}};
    EXPECT_EQ(m->custom, custom);
}

TEST(MappingJson, StyleForms) {
    // A style is written as its bare name, and the reader accepts that form back.
    EXPECT_EQ(nlohmann::json(Style::Partial).dump(), "\"Partial\"");
    EXPECT_EQ(mask::style_from_json(nlohmann::json("Stars")), Style::Stars);
    // The object form is rejected when its one key has a non-null value or when it names two
    // styles; a number is rejected outright.
    EXPECT_FALSE(mask::style_from_json(nlohmann::json::parse(R"({"Stars":1})")).has_value());
    EXPECT_FALSE(mask::style_from_json(nlohmann::json::parse(R"({"Stars":null,"Partial":null})")).has_value());
    EXPECT_FALSE(mask::style_from_json(nlohmann::json(2)).has_value());
}

}  // namespace
