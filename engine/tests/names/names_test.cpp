// Regions, brands, domains, media lists and trademark numbers: which stretches each rule reports, with
// which kind, and what it leaves alone.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "pass_test_support.h"
#include "quorl/char_text.h"
#include "names/names.h"

namespace {

using namespace quorl;

using Hit = std::pair<Kind, std::string>;

// The hits of names::detect on a text, in the order appended; every one must come from a rule.
std::vector<Hit> hits(const std::string& text) { return pass_test::run_pass(names::detect, text); }

struct Case {
    std::string text;
    std::vector<Hit> expected;
};

void check(const std::vector<Case>& cases) {
    for (const auto& c : cases) EXPECT_EQ(hits(c.text), c.expected) << c.text;
}

TEST(NamesRegions, ProvinceWithLevelsButNotBareOrBeforeAStreet) {
    check({
        {"广东", {}},
        {"广东人很多", {}},
        {"广东省", {{Kind::Region, "广东省"}}},
        {"广东省深圳市南山区", {{Kind::Region, "广东省深圳市南山区"}}},
        {"北京市朝阳区，", {{Kind::Region, "北京市朝阳区"}}},
        {"内蒙古自治区呼和浩特市", {{Kind::Region, "内蒙古自治区呼和浩特市"}}},
        {"浙江省杭州市西湖区文三路", {}},                                        // a street word in the look-ahead
        {"浙江省杭州市西湖区，文三路", {{Kind::Region, "浙江省杭州市西湖区"}}},  // the look-ahead stops at ，
        {"浙江省杭州市西湖区青松小区", {}},
        {"来自江苏省，住在上海市", {{Kind::Region, "江苏省"}, {Kind::Region, "上海市"}}},
    });
}

TEST(NamesRegions, LookAheadIsSixteenCharacters) {
    // 路 as the 16th character after the region still counts; as the 17th it does not.
    const std::string fifteen = "一二三四五六七八九十一二三四五";
    check({
        {"广东省" + fifteen + "路", {}},
        {"广东省" + fifteen + "六路", {{Kind::Region, "广东省"}}},
    });
}

TEST(NamesBrands, QuotedNameThenEveryMention) {
    check({
        {"我们推出了“青松记账”APP，青松记账很好用", {{Kind::Brand, "青松记账"}, {Kind::Brand, "青松记账"}}},
        {"「白杨」品牌", {{Kind::Brand, "白杨"}}},
        {"\" 青松 \"软件", {{Kind::Brand, "青松"}}},  // trimmed name
        {"“微信”小程序", {}},                         // a platform
        {"“国家青松服务”APP", {}},                    // a state word
        {"“123”软件", {}},                            // only digits
        {"“青松大学”网站", {}},                       // an organisation ending
        {"“国务院”网站", {}},                         // a national body
    });
}

TEST(NamesBrands, PlatformsAreMatchedIgnoringAsciiCase) {
    check({
        {"“deepseek”App", {}},
        {"“EXCEL”软件", {}},
        {"“app store”应用", {}},
    });
}

TEST(NamesBrands, LongerNamesWinAndAsciiNamesStayWhole) {
    check({
        // 青松 is accepted first, but 青松记账 is longer and takes its mentions first.
        {"“青松”品牌和“青松记账”APP，青松也好",
         {{Kind::Brand, "青松记账"}, {Kind::Brand, "青松"}, {Kind::Brand, "青松"}}},
        // An ASCII name inside a longer ASCII word is no mention of it.
        {"“Qing”App，QingSong 与 Qing 不同", {{Kind::Brand, "Qing"}, {Kind::Brand, "Qing"}}},
        // The same name quoted twice is accepted once.
        {"“白杨”软件，“白杨”系统", {{Kind::Brand, "白杨"}, {Kind::Brand, "白杨"}}},
    });
}

TEST(NamesDomains, HostNamesStandingAlone) {
    check({
        {"访问 qingsong.com 了解", {{Kind::Domain, "qingsong.com"}}},
        {"官网：Qing-Song.COM.CN。", {{Kind::Domain, "Qing-Song.COM.CN"}}},
        {"访问 www.qingsong.com 了解", {}},
        {"访问 WWW.qingsong.com 了解", {}},
        {"写信到 admin@qingsong.com", {}},  // the host of an e-mail address
        {"https://qingsong.com/a", {}},     // after a scheme's slashes
        {"访问 123.com 了解", {}},          // an all-digit first label
        {"文件 report.pdf 已发", {}},       // no listed top-level domain
        {"qingsong.com_backup", {}},        // glued to what follows
    });
}

TEST(NamesDomains, ReverseDomainPackageNames) {
    check({
        // Ends in a listed top-level domain: both patterns match the same stretch.
        {"包名 com.qingsong.app 已上架", {{Kind::Domain, "com.qingsong.app"}, {Kind::Domain, "com.qingsong.app"}}},
        {"包名 com.qingsong.ledger 已上架", {{Kind::Domain, "com.qingsong.ledger"}}},
        {"包名 Com.Qingsong.Ledger 已上架", {}},  // the package pattern is case-sensitive
    });
}

TEST(NamesMediaLists, PiecesOfAQuotedListAreOrganisations) {
    check({
        {"“青松日报、白杨网、微信”等媒体", {{Kind::Org, "青松日报"}, {Kind::Org, "白杨网"}}},
        {"“青松日报、 白杨网 ”等 3 家网站", {{Kind::Org, "青松日报"}, {Kind::Org, "白杨网"}}},
        {"“青松日报白杨网”等媒体", {}},                       // no list
        {"“青松日报、白”等媒体", {{Kind::Org, "青松日报"}}},  // one-char piece
        {"“青松日报、白杨网”和其他媒体", {}},                 // no 等
    });
}

TEST(NamesTrademarkNumbers, NumberWithContextWord) {
    check({
        {"商标注册证第12345678号", {{Kind::OtherId, "12345678"}}},
        {"第ZL201910123456.7号专利", {{Kind::OtherId, "ZL201910123456.7"}}},
        {"著作权登记第 2020123456 号", {{Kind::OtherId, "2020123456"}}},
        {"第12345678号", {}},
        {"判决书第12345678号", {}},
        {"第12345号商标", {}},  // fewer than six digits
    });
}

TEST(NamesTrademarkNumbers, ContextWindowIsEightBeforeAndSixteenAfter) {
    const std::string seven = "一二三四五六七";
    const std::string fifteen = "一二三四五六七八九十一二三四五";
    check({
        {"商标" + seven + "第12345678号", {}},  // 商 is 9th before: outside
        {"商标" + seven.substr(3) + "第12345678号", {{Kind::OtherId, "12345678"}}},
        {"第12345678号" + fifteen + "专利", {}},  // 专利 ends 17 characters after
        {"第12345678号" + fifteen.substr(3) + "专利", {{Kind::OtherId, "12345678"}}},
    });
}

TEST(NamesDetect, RulesAppendInTheirOrderAndKeepEarlierSpans) {
    const std::string text = "第12345678号商标属于“青松”APP，见 qingsong.cn，广东省";
    CharText t(text);
    std::vector<Span> out{{0, 1, Kind::Person, Source::Ner}};
    names::detect(t, out);
    std::vector<Kind> kinds;
    for (const auto& s : out) kinds.push_back(s.kind);
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::Person, Kind::Region, Kind::Brand, Kind::Domain, Kind::OtherId}));
    EXPECT_EQ(out[0], (Span{0, 1, Kind::Person, Source::Ner}));
}

}  // namespace
