// The small rule passes: masked numbers, number lists, masked persons, dotted names, bank short
// names, attendee lists and landline extensions.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pass_test_support.h"
#include "quorl/char_text.h"
#include "quorl/rules.h"
#include "rules/passes.h"

namespace {

using namespace quorl;

using Pass = void (*)(const CharText&, rules::Spans&);

struct Hit {
    std::string text;
    Kind kind;
    bool operator==(const Hit&) const = default;
};

void PrintTo(const Hit& h, std::ostream* os) { *os << h.text << "/" << kind_name(h.kind); }

// The spans a pass finds, ordered by position, as text and kind.
std::vector<Hit> found(Pass pass, const std::string& text) {
    std::vector<Hit> hits;
    for (const auto& [kind, covered] : pass_test::run_pass(pass, text, pass_test::Order::Position))
        hits.push_back({covered, kind});
    return hits;
}

struct Case {
    std::string text;
    std::vector<Hit> expected;
};

void check(Pass pass, const std::vector<Case>& cases) {
    for (const auto& c : cases) EXPECT_EQ(found(pass, c.text), c.expected) << c.text;
}

TEST(MaskedNumbers, KindFromContextThenShape) {
    check(rules::masked_numbers,
          {
              {"身份证号：110***********1234", {{"110***********1234", Kind::IdNumber}}},
              {"110***********1234", {{"110***********1234", Kind::IdNumber}}},  // 18 chars, no capital
              {"电话138****5678", {{"138****5678", Kind::Phone}}},
              {"138****5678", {{"138****5678", Kind::Phone}}},                     // 11 chars from 1
              {"91110108MA****5X12", {{"91110108MA****5X12", Kind::CreditCode}}},  // 18 chars, capitals
              {"统一社会信用代码91110108MA****5X12", {{"91110108MA****5X12", Kind::CreditCode}}},
              {"卡号6222********1234", {{"6222********1234", Kind::BankCard}}},
              {"12xxx34567", {{"12xxx34567", Kind::OtherId}}},    // three x
              {"238****5678", {{"238****5678", Kind::OtherId}}},  // 11 chars not from 1
              {"1*23456789", {}},                                 // a single star
              {"ab**cd1e2fg", {}},                                // two digits
              {"1234567890**1234567890123", {}},                  // 25 chars: the cut at 24 falls between two digits
          });
}

TEST(NumberLists, ThreeOrMoreLongNumbers) {
    auto id = [](const char* s) { return Hit{s, Kind::OtherId}; };
    check(rules::number_lists,
          {
              {"12345678、23456789、34567890", {id("12345678"), id("23456789"), id("34567890")}},
              {"12345678、23456789", {}},
              {"12345678-12345699,23456789,34567890", {id("12345678"), id("12345699"), id("23456789"), id("34567890")}},
              {"编号 12345678 ；23456789; 34567890。", {id("12345678"), id("23456789"), id("34567890")}},
              {"1234567、23456789、34567890", {}},  // a seven-digit item breaks the list
          });
}

TEST(MaskedPersons, RoleGenderOrRepetition) {
    auto person = [](const char* s) { return Hit{s, Kind::Person}; };
    check(rules::masked_persons, {
                                     {"张某某", {}},
                                     {"李*明去了", {}},  // once, no role, no gender
                                     {"原告李*明", {person("李*明")}},
                                     {"李*明，男，汉族", {person("李*明")}},
                                     {"王×华与刘某及王×华", {person("王×华"), person("王×华")}},
                                     {"王某说", {}},  // the char after the mask is a verb
                                     {"被告人欧阳*锋", {person("欧阳*锋")}},
                                 });
}

TEST(DottedNames, TransliteratedNames) {
    auto person = [](const char* s) { return Hit{s, Kind::Person}; };
    check(rules::dotted_names,
          {
              {"阿依古丽·买买提", {person("阿依古丽·买买提")}},
              {"我认识阿依古丽·买买提", {person("阿依古丽·买买提")}},  // Han text without such chars trimmed
              {"阿新加•买买提", {person("阿新加•买买提")}},            // 5 of 6 chars
              {"阿新新·买买提", {}},                                   // 4 of 6: under 80 per cent
              {"张阿·买买提", {}},                                     // one char left of the dot
              {"阿依・买买提", {person("阿依・买买提")}},
              {"中华人民共和国·北京", {}},
              // A word after the name that starts with a transliteration char stays outside it.
              {"玛丽亚·德尔皮拉尔日前抵达北京", {person("玛丽亚·德尔皮拉尔")}},
              {"买买提·吐尔逊多次表示", {person("买买提·吐尔逊")}},
              {"尼玛·次日", {person("尼玛·次日")}},
              {"尼玛·次日前往", {person("尼玛·次日")}},  // the last part keeps two chars
              // Names written with the chars of many foreign and Uyghur names, whole.
              {"被告人约翰·史密斯表示", {person("约翰·史密斯")}},
              {"刑满出狱的居来提·土尔地决心", {person("居来提·土尔地")}},
              {"迈克尔·乔丹来了", {person("迈克尔·乔丹")}},
              {"金山·西山", {}},
              // A conjunction in the last part starts the next name.
              {"卡洛斯·热尔马诺和迪达", {person("卡洛斯·热尔马诺")}},
          });
}

TEST(BankShortNames, BranchesAndBlockingChars) {
    auto org = [](const char* s) { return Hit{s, Kind::Org}; };
    check(rules::bank_short_names,
          {
              {"去工行取钱", {org("工行")}},
              {"外建行", {}},
              {"招行深圳分行", {org("招行深圳分行")}},
              {"在农商行城东营业部办理", {org("农商行城东营业部")}},
              {"在农商行营业部办理", {org("农商行")}},  // a branch needs a name before its word
              {"强制执行", {}},
          });
}

TEST(AttendeeLists, NamesOfEachListLine) {
    auto person = [](const char* s) { return Hit{s, Kind::Person}; };
    check(rules::attendee_lists,
          {
              {"出 席：张三、李四（记录）", {person("张三"), person("李四")}},
              {"出席：张三、李四、王五", {person("张三"), person("李四"), person("王五")}},
              {"会议纪要\n  主持：刘备\n记录:关羽 张飞\n", {person("刘备"), person("关羽"), person("张飞")}},
              {"参会人员：王五、公开", {person("王五")}},  // 公开 starts with a stop word
              {"会议说出席：张三", {}},                    // the label must begin the line
          });
}

TEST(LandlineExtensions, WidenOverAFollowingExtension) {
    struct ExtCase {
        std::string text;
        std::size_t end;       // the Landline span is [0, end)
        std::string expected;  // its text afterwards
    };
    const std::vector<ExtCase> cases = {
        {"010-88888888转8001", 12, "010-88888888转8001"},
        {"010-88888888 转 8001，", 12, "010-88888888 转 8001"},
        {"010-88888888-123456", 12, "010-88888888"},  // a sixth digit: no extension
        {"010-88888888(分机 123)", 12, "010-88888888(分机 123)"},
        {"010-88888888ext.66", 12, "010-88888888ext.66"},
        {"010-88888888", 12, "010-88888888"},
        {"010-88888888。转给", 12, "010-88888888"},
    };
    for (const auto& c : cases) {
        CharText t(c.text);
        rules::Spans spans = {{0, c.end, Kind::Landline, Source::Rule}, {0, c.end, Kind::Phone, Source::Rule}};
        rules::landline_extensions(t, spans);
        EXPECT_EQ(t.slice(spans[0].start, spans[0].end), c.expected) << c.text;
        EXPECT_EQ(spans[0].kind, Kind::Landline);
        EXPECT_EQ(spans[1].end, c.end) << "only Landline spans move: " << c.text;
    }
}

TEST(LandlineExtensions, SkipsSpansOutsideTheText) {
    CharText t("转8001");
    rules::Spans spans = {{3, 9, Kind::Landline, Source::Rule}};
    rules::landline_extensions(t, spans);
    EXPECT_EQ(spans[0], (Span{3, 9, Kind::Landline, Source::Rule}));
}

}  // namespace
