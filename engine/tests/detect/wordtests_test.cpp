// Word tests on organisation, department, platform and English-name candidates, and their lists.
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "quorl/char_text.h"
#include "quorl/regex.h"
#include "detect/wordtests.h"

namespace {

using namespace quorl;

// Transcription errors are the main risk of the lists: a lost, doubled or merged entry.
TEST(WordLists, CountsAndDuplicates) {
    struct ListCase {
        const char* name;
        std::span<const std::string_view> list;
        std::size_t count;
    };
    const ListCase lists[] = {
        {"GENERIC_CORES", GENERIC_CORES, 120},        {"NATIONAL_BODIES", NATIONAL_BODIES, 69},
        {"TOWNSHIP_BODIES", TOWNSHIP_BODIES, 31},     {"PLATFORMS", PLATFORMS, 109},
        {"EMPLOYMENT_WORDS", EMPLOYMENT_WORDS, 12},   {"FACULTY_WORDS", FACULTY_WORDS, 76},
        {"ENGLISH_NON_NAMES", ENGLISH_NON_NAMES, 46}, {"HOST_PREFIXES", HOST_PREFIXES, 21},
        {"DEPARTMENT_STEMS", DEPARTMENT_STEMS, 100},  {"ORG_OBJECT_VERBS", ORG_OBJECT_VERBS, 21},
    };
    for (const auto& l : lists) {
        SCOPED_TRACE(l.name);
        EXPECT_EQ(l.list.size(), l.count);
        std::set<std::string_view> seen;
        for (std::size_t i = 0; i < l.list.size(); ++i) {
            std::string_view w = l.list[i];
            EXPECT_FALSE(w.empty()) << i;
            EXPECT_EQ(w.find_first_of(",\t\""), std::string_view::npos) << "entry " << i << " looks merged: " << w;
            EXPECT_FALSE(w.starts_with(' ') || w.ends_with(' ')) << "entry " << i;
            bool fresh = seen.insert(w).second;
            // The one deliberate repeat: "司法机关" is both the 8th and the last generic core.
            bool known_repeat = l.list.data() == GENERIC_CORES.data() && i == 119;
            EXPECT_EQ(fresh, !known_repeat) << "entry " << i << ": " << w;
        }
    }
    EXPECT_EQ(GENERIC_CORES[7], "司法机关");
    EXPECT_EQ(GENERIC_CORES[119], "司法机关");
    for (std::string_view w : ENGLISH_NON_NAMES)
        for (char c : w) EXPECT_TRUE(c >= 'a' && c <= 'z') << w;
    // Host prefixes are tried in order: longer prefixes must come before the one-char ones they start with.
    EXPECT_EQ(HOST_PREFIXES.front(), "学校");
    EXPECT_EQ(HOST_PREFIXES.back(), "各");
}

TEST(WordTests, EnglishNonName) {
    struct Case {
        const char* name;
        Source source;
        bool expected;
    };
    const Case cases[] = {
        {"", Source::Rule, true},
        {"  \t ", Source::Ner, true},
        {"Re: Smith", Source::Rule, true},
        {"Dear John", Source::Ner, true},
        {"John, regards", Source::Rule, true},
        {"smith", Source::Ner, true},
        {"Smith", Source::Ner, false},
        {"tom", Source::Ner, true},
        {"Tom", Source::Ner, false},
        {"ABC", Source::Ner, true},
        {"IBM", Source::Ner, true},
        {"ABCDE", Source::Ner, false},
        {"ABC", Source::Rule, false},
        {"smith", Source::Rule, false},
        {"John Smith", Source::Ner, false},
        {"(Attn)", Source::Dict, true},
        {"O'Neil", Source::Ner, false},
    };
    for (const auto& c : cases) EXPECT_EQ(english_non_name(c.name, c.source), c.expected) << c.name;
}

TEST(WordTests, GenericOrgCore) {
    struct Case {
        const char* name;
        bool expected;
    };
    const Case cases[] = {
        {"在人民法院", true},  // leading function char removed
        {"镇派出所", true},
        {"街道党工委", true},
        {"派出所", true},  // generic core
        {"社事办", false},
        {"镇社事办", true},  // township body only after a prefix
        {"村社事办", true},
        {"街道", false},
        {"开户银行", true},
        {"中国人民银行征信中心", true},
        {"本公司销售部", true},  // through internal_department
        {"杭州市人民法院", false},
        {"阿里巴巴", false},
        {"在在在", false},  // nothing left after the function chars
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(generic_org_core(c.name), c.expected) << c.name;
}

TEST(WordTests, InternalDepartment) {
    struct Case {
        const char* name;
        bool expected;
    };
    const Case cases[] = {
        {"销售部", true},      {"销售二部", true},       {"销售十一部", true}, {"本公司销售部", true},
        {"本院财务处", true},  {"学院团委办公室", true}, {"我院医务科", true}, {"人力资源中心", true},
        {"研发分部", true},    {"销售", false},          {"部", false},        {"本部", false},
        {"华为销售部", false}, {"财务", false},          {"学校", false},      {"公司IT部", true},
        {"HR部", true},        {"集团总部财务部", true},  // two host prefixes
        {"客户服务部", true},  {"运维部", true},         {"服务部", false},
    };
    for (const auto& c : cases) EXPECT_EQ(internal_department(c.name), c.expected) << c.name;
}

// The verb an organisation candidate was read with (联系人力资源部): its length, when a name stays.
TEST(WordTests, LeadingOrgObjectVerb) {
    struct Case {
        std::u32string_view name;
        std::size_t expected;
    };
    const Case cases[] = {
        {U"联系人力资源部", 2}, {U"请联系华信科技", 3}, {U"就职于华信科技", 3},
        {U"就职华信科技", 2},   {U"联系人", 0},  // one char would stay
        {U"华信科技", 0},       {U"联合国", 0},         {U"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(leading_org_object_verb(c.name), c.expected)
            << utf8::encode(c.name.data(), c.name.data() + c.name.size());
}

TEST(WordTests, Colleges) {
    struct Case {
        const char* name;
        bool words_only;
        bool internal;
    };
    const Case cases[] = {
        {"计算机科学与技术学院", true, true},  // greedy pieces 计算机科学, 与, 技术
        {"学院", true, true},
        {"北京学院", false, false},
        {"外国语学院", true, true},
        {"X计算机学院", false, true},  // a one-char lead
        {"浙大计算机学院", false, false},
        {"经济与管理学院", true, true},
        {"计算机", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(college_words_only(c.name), c.words_only) << c.name;
        EXPECT_EQ(is_internal_college(c.name), c.internal) << c.name;
    }
}

TEST(WordTests, PublicPlatform) {
    struct Case {
        const char* name;
        bool expected;
    };
    const Case cases[] = {
        {"百度", true}, {"deepseek", true}, {"DEEPSEEK", true},  {"apple pay", true}, {"ＱＱ", false},
        {"qq", true},   {"", false},        {"百度公司", false}, {"12306", true},     {"Apple  Pay", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_public_platform(c.name), c.expected) << c.name;
}

TEST(WordTests, PlatformAsEmployer) {
    struct Case {
        const char* text;
        const char* platform;
        int person_offset;  // char offset of a Person start after the platform's end, or -1
        bool expected;
    };
    const Case cases[] = {
        {"他入职百度", "百度", -1, true},
        {"百度的张三", "百度", 1, true},
        {"百度的张三", "百度", -1, false},  // no person follows 的
        {"用百度搜索", "百度", -1, false},
        {"他在百度做开发工作", "百度", -1, true},  // 在 … 工作 within 8 chars
        {"他去美团当骑手", "美团", -1, true},
        {"她在美团当产品经理", "美团", -1, false},  // 当 is not followed by an employment word
        {"他在京东上班", "京东", -1, true},
        {"她是京东的员工", "京东", -1, true},
        {"顺丰的快递小哥", "顺丰", -1, true},
        {"跳槽到字节", "字节", -1, true},  // any span: the cue is in the text
        {"百度", "百度", -1, false},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        CharText ct(text);
        auto all = utf8::decode(c.text);
        auto part = utf8::decode(c.platform);
        auto it = std::search(all.begin(), all.end(), part.begin(), part.end());
        ASSERT_NE(it, all.end()) << c.text;
        Span s{static_cast<std::size_t>(it - all.begin()), static_cast<std::size_t>(it - all.begin()) + part.size(),
               Kind::Org, Source::Dict};
        std::vector<std::size_t> persons;
        if (c.person_offset >= 0) persons.push_back(s.end + static_cast<std::size_t>(c.person_offset));
        EXPECT_EQ(platform_as_employer(s, ct, persons), c.expected) << c.text;
    }
    // A stale span past the end of the text is no employer and reads nothing outside the text.
    std::string text = "入职百度";
    CharText ct(text);
    EXPECT_FALSE(platform_as_employer(Span{2, 40, Kind::Org, Source::Dict}, ct, {}));
    EXPECT_FALSE(platform_as_employer(Span{3, 2, Kind::Org, Source::Dict}, ct, {}));
}

TEST(WordTests, AdminOnlyAndProvincialBody) {
    struct Case {
        const char* name;
        bool admin_only;
        bool provincial;
    };
    const Case cases[] = {
        {"浙江省杭州市", true, false},
        {"浙江省杭州市西湖区", true, false},
        {"新疆维吾尔自治区", true, false},
        {"杭州市西湖区文三街道", true, false},
        {"阳光小区", false, false},
        {"杭州市高新园区", false, false},  // an area ending
        {"杭州市文三路", false, false},
        {"浙江省人民政府", false, true},
        {"广东省教育厅", false, true},
        {"浙江省委组织部", false, true},
        {"杭州市人民政府", false, false},
        {"北京市人大常委会", false, true},
        {"八个字以上的地名区", false, false},  // a piece of 8 Han chars before 区
        {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_admin_only(c.name), c.admin_only) << c.name;
        EXPECT_EQ(is_provincial_body(c.name), c.provincial) << c.name;
    }
}

// is_admin_only decides the language of its pattern by one pass instead of backtracking; both must
// agree, including where Han script extensions reach punctuation and where pieces can be cut in
// several ways.
TEST(WordTests, AdminOnlyAgreesWithItsPattern) {
    auto pattern = Regex::compile(R"(^(?:[\p{Han}]{1,7}?(?:省|自治区|市|地区|自治州|州|盟|区|县|旗|街道|镇|乡))+$)");
    ASSERT_TRUE(pattern.has_value());
    const char* names[] = {
        "浙江省杭州市",
        "市",
        "省市",
        "区区区区",
        "自治区",
        "某自治区",
        "一二三四五六七市",
        "一二三四五六七八市",
        "杭州市、宁波市",
        "杭州市A区",
        "杭州市 西湖区",
        "杭州地区",
        "杭州市街道",
        "杭州市街",
        "某某盟某某旗",
        "龙泉驿区𠀀镇",
        "区区区区甲甲甲甲甲甲甲甲区",
        "湖州",
        "甲甲甲甲甲甲甲州州",
        "〇〇市",
    };
    for (const char* n : names) EXPECT_EQ(is_admin_only(n), pattern->is_match(n)) << n;
    // Many division chars before a long run without one: no match, and no exponential search.
    std::string hostile;
    for (int i = 0; i < 300; ++i) hostile += "区";
    hostile += "甲甲甲甲甲甲甲甲甲区";
    EXPECT_FALSE(is_admin_only(hostile));
}

}  // namespace
