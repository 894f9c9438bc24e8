// The built-in organisation list: the shape of its text, how a list text is read, and how its names are
// found (leftmost-longest, ASCII case folded, ASCII names not cut out of longer ASCII words).
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "quorl/char_text.h"
#include "quorl/utf8.h"
#include "orgs/orgs.h"

namespace {

using namespace quorl;

// The list's hits as texts, in order; each must be an Org from the list.
std::vector<std::string> list_texts(const std::string& text) {
    CharText t(text);
    const std::size_t rule_count = orgs::suffix_rule(t).size();
    const std::vector<Span> all = orgs::detect(t, true);
    std::vector<std::string> out;
    for (std::size_t i = rule_count; i < all.size(); ++i) {
        EXPECT_EQ(all[i].kind, Kind::Org) << text;
        EXPECT_EQ(all[i].source, Source::Dict) << text;
        out.push_back(t.slice(all[i].start, all[i].end));
    }
    return out;
}

std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t nl = text.find('\n', from);
        if (nl == std::string_view::npos) nl = text.size();
        lines.emplace_back(text.substr(from, nl - from));
        from = nl + 1;
    }
    return lines;
}

std::size_t char_count(const std::string& s) { return CharText(s).size(); }

TEST(Gazetteer, TextHasItsSectionsAndWellFormedNames) {
    const std::string_view text = orgs::gazetteer_text();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\r'), std::string_view::npos);

    const std::vector<std::string> expected_sections = {
        "互联网 / 科技",    "汽车 / 制造 / 能源",     "通信 / 基建 / 央企",     "金融", "消费 / 零售 / 餐饮 / 物流",
        "医院（常用简称）", "高校（全称与常用简称）", "党政机关 / 司法 / 监管",
    };

    // Header comments, then each section heading followed by its name lines.
    std::vector<std::pair<std::string, std::size_t>> sections;
    for (const auto& line : lines_of(text)) {
        if (line.starts_with("#")) {
            const std::string open = "# —— ", close = " ——";
            if (line.starts_with(open) && line.ends_with(close) && line.size() > open.size() + close.size())
                sections.emplace_back(line.substr(open.size(), line.size() - open.size() - close.size()), 0);
            else EXPECT_TRUE(sections.empty()) << "comment inside a section: " << line;
            continue;
        }
        ASSERT_FALSE(sections.empty()) << "names before the first section: " << line;
        sections.back().second += orgs::parse_gazetteer(line).size();
    }
    std::vector<std::string> headings;
    for (const auto& [heading, count] : sections) {
        headings.push_back(heading);
        EXPECT_GT(count, 0u) << "empty section " << heading;
    }
    EXPECT_EQ(headings, expected_sections);

    const std::vector<std::string>& names = orgs::gazetteer().names;
    EXPECT_EQ(names, orgs::parse_gazetteer(text));
    EXPECT_EQ(orgs::gazetteer().matcher.word_count(), names.size());
    // Valid UTF-8 names of two or more chars; the only repeats are the two groups listed under two
    // industries each.
    std::map<std::string, std::size_t> times;
    for (const auto& name : names) {
        EXPECT_TRUE(utf8::is_valid(name)) << name;
        EXPECT_GE(char_count(name), 2u) << name;
        EXPECT_EQ(name.find('|'), std::string::npos);
        ++times[name];
    }
    std::vector<std::string> repeated;
    for (const auto& [name, n] : times)
        if (n > 1) repeated.push_back(name);
    EXPECT_EQ(repeated, (std::vector<std::string>{"中国石油化工集团", "国家电网"}));
}

TEST(Gazetteer, ParseSkipsCommentsAndTrimsPieces) {
    const std::string text =
        "# heading|not a name\r\n"
        " 甲公司 | 乙银行 ||\u3000丙医院\u3000\r\n"
        "\n"
        "   \n"
        " #不是注释|丁大学\n"
        "戊集团";  // no final line feed
    const std::vector<std::string> expected = {"甲公司", "乙银行", "丙医院", "#不是注释", "丁大学", "戊集团"};
    EXPECT_EQ(orgs::parse_gazetteer(text), expected);
    EXPECT_TRUE(orgs::parse_gazetteer("").empty());
    EXPECT_TRUE(orgs::parse_gazetteer("#a|b\n#c").empty());
}

TEST(Gazetteer, FindsNamesLeftmostLongest) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"在腾讯工作", {"腾讯"}},
        {"中华为之", {"华为"}},              // glued on both sides: no boundary test for Chinese
        {"中国工商银行", {"中国工商银行"}},  // not also 工商银行 inside it
        {"阿里巴巴集团和阿里巴巴", {"阿里巴巴集团", "阿里巴巴"}},
        {"北大人民医院与北大医院", {"北大人民医院", "北大医院"}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(list_texts(text), expected) << text;
}

TEST(Gazetteer, AsciiNamesInEitherCaseButNotInsideLongerWords) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"Huawei", {"Huawei"}},
        {"HUAWEI发布", {"HUAWEI"}},
        {"huawei, oppo and Vivo", {"huawei", "oppo", "Vivo"}},
        {"TCL科技", {"TCL"}},
        {"Huaweis", {}},
        {"xHuawei", {}},
        {"Huawei2", {}},
        {"ZTEC", {}},
        {"第301医院", {"301医院"}},
        {"1301医院", {}},
        {"ｚｔｅ", {}},  // full-width letters are not folded
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(list_texts(text), expected) << text;
}

// A platform's station named right after the part of an address it stands at is a landmark of the
// address, not an organisation; elsewhere it is found.
TEST(Gazetteer, PlatformStationsAfterAnAddressAreLandmarks) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"小区北门菜鸟驿站", {}},
        {"幸福路菜鸟驿站", {}},
        {"8号楼下菜鸟驿站", {}},
        {"去菜鸟驿站取件", {"菜鸟驿站"}},
        {"北门顺丰速运", {}},
        {"北门中国工商银行", {"中国工商银行"}},  // no platform: a bank at a gate is still a bank
        // Right after a house number and read on by more of a name: the start of the address's place.
        {"大学路80号北京大学医学部南门", {}},
        {"大学路80号北京大学", {"北京大学"}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(list_texts(text), expected) << text;
}

// Ordinary phrases hold no list name: names that are also words, and short forms that sit inside
// common phrases, are kept out of the list.
TEST(Gazetteer, OrdinaryPhrasesAreNotNames) {
    for (const std::string text : {"祝你一路平安", "早上喝小米粥", "这让我联想到", "多么美的风景", "请去教育部门咨询",
                                   "财政部门和公安部门", "请上交所有材料", "走到南京东路", "完美团队", "获得物品",
                                   "新浪潮", "上海信息技术服务", "今日头条新闻", "独特步伐"}) {
        EXPECT_EQ(list_texts(text), std::vector<std::string>{}) << text;
    }
}

}  // namespace
