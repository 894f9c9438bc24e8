// The pattern dialect: every detector relies on these meanings.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <algorithm>

#include "quorl/char_text.h"
#include "quorl/regex.h"

namespace {

using quorl::Regex;

struct FindCase {
    const char* pattern;
    const char* text;
    std::vector<std::string> expected;  // texts of the find-all matches, in order
};

std::vector<std::string> find_texts(const Regex& re, std::string_view text) {
    std::vector<std::string> out;
    re.for_each(text, [&](const quorl::Match& m) { out.emplace_back(text.substr(m.start, m.end - m.start)); });
    return out;
}

TEST(RegexDialect, FindAllTable) {
    const std::vector<FindCase> cases = {
        // class subtraction
        {R"([\p{Han}--[的是]]{2})", "的张三的", {"张三"}},
        {R"([\p{Han}--的是]{2})", "的张三的", {"张三"}},
        {R"([\p{Han}A-Za-z0-9\-#（）()--[的在，]]+)", "住在A栋3-1#（东）的", {"住", "A栋3-1#（东）"}},
        {R"([\p{Han}0-9--[的在号]]+)", "在12号院的房", {"12", "院", "房"}},
        // \p{Han} is the Han script, not its extensions: 、 。 ・ are no Han chars
        {R"(\p{Han}+)", "老王、小李。阿依・买买提〇", {"老王", "小李", "阿依", "买买提〇"}},
        {R"([^\p{Han}]+)", "王、李", {"、"}},
        {R"([\p{Han}--[王]]+)", "王、李", {"李"}},
        {R"([a-z&&[^aeiou]]+)", "strength", {"str", "ngth"}},
        {R"([[:digit:]x]+)", "x12３", {"x12"}},
        {R"([^[:alpha:]]+)", "ab12 cd", {"12 "}},
        // \b with CJK and Latin: no boundary between 号 and A, one after a space
        {R"(\bAB\d+)", "号AB123 AB456", {"AB456"}},
        {R"(\b\w+\b)", "中文abc", {"中文abc"}},
        // Unicode digits: \d takes full-width, [0-9] does not
        {R"(\d+)", "１８岁", {"１８"}},
        {R"([0-9]+)", "１８岁", {}},
        // ① is not a word character in the dialect
        {R"(\w+)", "ab①cd", {"ab", "cd"}},
        // \s is White_Space: U+3000 yes, U+180E no
        {"a\\sb", "a\u3000b a\u180Eb", {"a\u3000b"}},
        {R"(\u{3000})", "甲\u3000乙", {"\u3000"}},
        {R"(\x{4E00})", "一二", {"一"}},
        // $ is the very end only; (?m) makes ^ and $ per line
        {"a$", "a\n", {}},
        {"a$", "ba", {"a"}},
        {R"((?m)^\d+$)", "12\nab\n34\n", {"12", "34"}},
        // inline case-insensitive group only covers its group
        {"(?i:abc)d", "ABCd ABCD abcd", {"ABCd", "abcd"}},
        {"(?i)abc", "aBc", {"aBc"}},
        // lazy against greedy
        {"a.*b", "aXbYb", {"aXbYb"}},
        {"a.*?b", "aXbYb", {"aXb"}},
        // leftmost-first alternation
        {"(欧阳|欧)", "欧阳锋", {"欧阳"}},
        {"(欧|欧阳)", "欧阳锋", {"欧"}},
        // empty matches: never taken twice at one place
        {"a*", "ab", {"a", ""}},
        {"a*", "", {""}},
        {"x*", "中", {"", ""}},
        // dot does not take a line feed unless (?s)
        {"a.b", "a\nb", {}},
        {"(?s)a.b", "a\nb", {"a\nb"}},
        // verbose mode
        {"(?x) a b  # comment\n c", "abc", {"abc"}},
        // literal punctuation that is syntax in PCRE2 only
        {"a#b", "a#b", {"a#b"}},
        {R"(\[人名\d+\])", "[人名12]", {"[人名12]"}},
        // counted repetition
        {R"(\d{3,4})", "12345678", {"1234", "5678"}},
        {"(?P<n>x)y", "xy", {"xy"}},
    };
    for (const auto& c : cases) {
        auto re = Regex::compile(c.pattern);
        ASSERT_TRUE(re.has_value()) << c.pattern << ": " << re.error().message();
        EXPECT_EQ(find_texts(*re, c.text), c.expected)
            << "pattern " << c.pattern << " on " << c.text << " (pcre2: " << re->translated() << ")";
    }
}

// Every match with its groups, as "start-end" pairs.
std::vector<std::string> match_groups(const Regex& re, std::string_view text) {
    std::vector<std::string> out;
    re.for_each_captures(text, [&](const quorl::Captures& caps) {
        std::string row;
        for (std::size_t g = 0; g <= re.group_count(); ++g) {
            const auto m = caps.get(g);
            row += m ? std::to_string(m->start) + "-" + std::to_string(m->end) + " " : "none ";
        }
        out.push_back(row);
    });
    return out;
}

// The translator writes alternatives that start with the same character as that character and a
// group of the rests, and alternatives of one character as a class: the matches and groups are those
// of the pattern as written, which PCRE2 reads as it stands. Cases: words that start alike, a word
// before its own prefix and after it, an empty alternative, captures (numbered in order), a flag
// change inside an alternative (it holds for the alternatives after it), case folding, repeats,
// nesting, and punctuation that a class must escape.
TEST(RegexDialect, FactoredAlternativesMatchAsWritten) {
    const char* patterns[] = {
        "(?:参会委员|参会人员|参会人|参会|参加人员|出席|列席|参)",
        "(?:甲方|乙方|甲|甲方代表|王|李|欧阳|欧|赵|钱)",
        "(?:王|王小|)明",
        "(?:(甲)方|乙(方)|(甲)乙|甲(乙)|乙)",
        "(?:甲(乙)|乙(丙)|甲(丁))",
        "x(?:ab|(a)c|ad|a)",
        "(?:a(?i)b|ac|AB|ad)",
        "(?:x(?s)a|y.|x.)",
        "(?i)(?:ka|kb|Ka|k)",
        "(?:ka|(?i:kb)|Kc)",
        "(?:经办|经理|审核|审批|经)+人",
        "(?:a(?:bc|bd|b)|ab|a)",
        "(?:\\.a|\\.b|-|\\||\\]|\\^|a)",
        "(?:1|2|3[45]|3|4)号",
    };
    const std::string text =
        "参会委员参会人员参会人参会参加人员出席列席参 甲方代表甲方乙方甲王李欧阳欧赵钱 王小明王明明 甲方乙方甲乙乙 "
        "xab xac xad xa xaB XAB ac AB ad AD aD KA kb KB Ka k kc Kc "
        "经办人经理人审核审批人经人经办经理人 abc abd ab a .a .b - | ] ^ 1号2号34号3号4号35号 甲丁乙丙 xa x\ny\ny.";
    for (const char* p : patterns) {
        auto translated = Regex::compile(p);
        quorl::RegexOptions as_written;
        as_written.translate = false;
        auto plain = Regex::compile(p, as_written);
        ASSERT_TRUE(translated && plain) << p;
        const auto expected = match_groups(*plain, text);
        EXPECT_FALSE(expected.empty()) << p;
        EXPECT_EQ(match_groups(*translated, text), expected) << p << " (pcre2: " << translated->translated() << ")";
    }
}

TEST(RegexDialect, CapturesFromOffsetSeeTheCharacterBefore) {
    auto re = Regex::compile(R"(\b(\d+))");
    ASSERT_TRUE(re);
    std::string text = "ab12 34";
    quorl::Captures caps;
    // Starting at "12": the char before is 'b', so there is no boundary there; the first match is 34.
    ASSERT_TRUE(re->captures_at(text, 2, caps));
    EXPECT_EQ(caps.whole().start, 5u);
    ASSERT_TRUE(caps.get(1));
    EXPECT_EQ(caps.get(1)->start, 5u);

    auto anchored = Regex::compile(R"(^x)");
    ASSERT_TRUE(anchored);
    EXPECT_FALSE(anchored->find_at("ax", 1));

    auto opt = Regex::compile(R"(a(b)?c)");
    ASSERT_TRUE(opt && opt->captures_at("ac", 0, caps));
    EXPECT_FALSE(caps.get(1).has_value());
    EXPECT_EQ(opt->group_count(), 1u);
}

TEST(RegexDialect, ConstructsOutsideTheDialectAreRefused) {
    struct Case {
        const char* pattern;
        const char* last_line;
    };
    const std::vector<Case> cases = {
        {"(?=a)b", "look-around"},
        {"(?!a)b", "look-around"},
        {"(?<=a)b", "look-around"},
        {"(?<!a)b", "look-around"},
        {R"((a)\1)", "backreferences are not supported"},
        {"(a", "unclosed group"},
        {"a)", "unopened group"},
        {"*a", "repetition operator missing expression"},
        {"a++", "nested repetition"},
        {"[a", "unclosed character class"},
        {"[&~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~a]",
         "character class too complex"},  // each ~~ doubles the class
        {"a{3,1}", "invalid repetition count range"},
        {R"(\K)", "unrecognized escape sequence"},
        {"(?>a)", "unrecognized flag"},
    };
    for (const auto& c : cases) {
        auto re = Regex::compile(c.pattern);
        ASSERT_FALSE(re.has_value()) << c.pattern;
        const std::string& msg = re.error().message();
        auto last = msg.substr(msg.rfind('\n') + 1);
        EXPECT_TRUE(last.starts_with("error: ")) << msg;
        EXPECT_NE(last.find(c.last_line), std::string::npos) << c.pattern << " -> " << msg;
    }
}

TEST(RegexDialect, UserPatternsAreBoundedInSizeAndTime) {
    // A pattern that compiles too large is refused; the last line of the error says why.
    auto big = Regex::compile_user(R"((?:(?:\w{50}){400}){50})");
    ASSERT_FALSE(big.has_value());
    const auto& msg = big.error().message();
    EXPECT_NE(msg.substr(msg.rfind('\n') + 1).find("too large"), std::string::npos) << msg;
    // An ordinary pattern stays far below the 1 MiB compiled-size limit.
    auto small = Regex::compile_user(R"((?:\w{50}){400})");
    ASSERT_TRUE(small);
    EXPECT_LT(small->compiled_size(), 1024u * 1024u);

    // Catastrophic backtracking ends as "no match" quickly instead of hanging.
    auto bad = Regex::compile_user("(a+)+$");
    ASSERT_TRUE(bad);
    std::string text(5000, 'a');
    text += 'b';
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(bad->find_at(text, 0).has_value());
    auto elapsed = std::chrono::steady_clock::now() - t0;
    EXPECT_LT(elapsed, std::chrono::seconds(5));  // a guard against hangs, not a speed measurement

    // The limit does not stop an ordinary search over a long text.
    auto digits = Regex::compile_user(R"(\d{6})");
    ASSERT_TRUE(digits);
    std::string long_text(300000, 'x');
    long_text += "123456";
    auto m = digits->find_at(long_text, 0);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->start, 300000u);
}

TEST(RegexDialect, IllFormedUtf8NeverCrashes) {
    auto re = Regex::compile(R"(\d+)");
    ASSERT_TRUE(re);
    std::string text =
        "12\xff\xfe"
        "34\xe4\xb8";
    EXPECT_EQ(find_texts(*re, text), (std::vector<std::string>{"12", "34"}));
}

TEST(LazyRegex, BadBuiltInPatternPanics) {
    quorl::LazyRegex slot;
    EXPECT_THROW(slot.get("(unclosed"), quorl::Panic);
    quorl::LazyRegex good;
    const Regex& a = good.get("x+");
    const Regex& b = good.get("ignored once compiled");
    EXPECT_EQ(&a, &b);
}

TEST(LazyRegex, ASlotThatGoesAwayLeavesTheListOfBuiltInPatterns) {
    const std::string pattern = "only-in-this-test-[0-9]+";
    {
        quorl::LazyRegex slot;
        slot.get(pattern);
        EXPECT_EQ(std::ranges::count(quorl::compiled_builtin_patterns(), pattern), 1);
    }
    // The list must not keep a pointer to the destroyed regex (reading it was a use after free).
    EXPECT_EQ(std::ranges::count(quorl::compiled_builtin_patterns(), pattern), 0);
}

}  // namespace
