// The built-in schemes.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorl/schemes.h"

namespace {

using namespace quorl;
using mask::Style;

bool has(const std::vector<Kind>& kinds, Kind k) { return std::ranges::find(kinds, k) != kinds.end(); }

TEST(Schemes, NinePresetsInOrder) {
    struct Expected {
        const char* id;
        const char* name;
        Style style;
        std::size_t kinds;
        bool org;
    };
    // Presets must come in exactly this order. kinds counts entries, and the set check below rules
    // out repeats. 裁判文书公开 alone uses the Partial style, and it and 电商客服 leave out Org.
    const std::vector<Expected> expected = {
        {"general", "通用", Style::Placeholder, 38, true},
        {"gov", "公文政务", Style::Placeholder, 26, true},
        {"legal", "法律", Style::Placeholder, 34, true},
        {"judgment", "裁判文书公开", Style::Partial, 19, false},
        {"medical", "医疗健康", Style::Placeholder, 20, true},
        {"finance", "金融保险", Style::Placeholder, 28, true},
        {"hr", "人力资源", Style::Placeholder, 21, true},
        {"education", "教育", Style::Placeholder, 19, true},
        {"ecommerce", "电商客服", Style::Placeholder, 16, false},
    };
    auto presets = schemes::presets();
    ASSERT_EQ(presets.size(), expected.size());
    for (std::size_t i = 0; i < presets.size(); ++i) {
        const auto& p = presets[i];
        const auto& e = expected[i];
        EXPECT_EQ(p.id, e.id);
        EXPECT_EQ(p.name, e.name) << e.id;
        EXPECT_EQ(p.style, e.style) << e.id;
        EXPECT_EQ(p.kinds.size(), e.kinds) << e.id;
        EXPECT_EQ(std::set<Kind>(p.kinds.begin(), p.kinds.end()).size(), p.kinds.size()) << e.id << ": repeated kind";
        EXPECT_EQ(has(p.kinds, Kind::Org), e.org) << e.id;
        EXPECT_FALSE(p.desc.empty()) << e.id;
        // Every preset except general and judgment must begin with PERSONAL_KINDS in the same
        // order.
        if (p.id != "general" && p.id != "judgment") {
            EXPECT_TRUE(std::equal(schemes::PERSONAL_KINDS.begin(), schemes::PERSONAL_KINDS.end(), p.kinds.begin()))
                << e.id << " starts with the personal kinds";
        }
    }
    // presets[3] is judgment, which instead opens with Person then IdNumber.
    EXPECT_EQ(presets[3].kinds[0], Kind::Person);
    EXPECT_EQ(presets[3].kinds[1], Kind::IdNumber);
    EXPECT_EQ(presets[0].desc, "发给 AI 之前用：所有类别都识别，占位符替换，AI 回复后可以还原");
}

TEST(Schemes, GeneralAndAutoKinds) {
    auto autos = schemes::auto_kinds();
    // auto_kinds is sorted by Kind's ordering, running from Person to BizRegNo. It includes
    // Region, which general leaves out.
    ASSERT_EQ(autos.size(), 39u);
    EXPECT_EQ(autos.front(), Kind::Person);
    EXPECT_EQ(autos.back(), Kind::BizRegNo);
    EXPECT_TRUE(std::ranges::is_sorted(autos));
    EXPECT_TRUE(has(autos, Kind::Region));

    auto general = schemes::presets()[0].kinds;
    EXPECT_FALSE(has(general, Kind::Region));
    // None of these kinds is in general or in the automatic kinds.
    for (Kind k : {Kind::Position, Kind::Project, Kind::Product, Kind::Account, Kind::Custom})
        EXPECT_FALSE(has(general, k) || has(autos, k)) << kind_name(k);
    EXPECT_TRUE(std::ranges::is_sorted(general));
}

TEST(Schemes, WithSkipsRepeats) {
    std::vector<Kind> expected(schemes::PERSONAL_KINDS.begin(), schemes::PERSONAL_KINDS.end());
    expected.push_back(Kind::Org);
    // with() puts PERSONAL_KINDS first and adds each other kind once. Phone is already among the
    // personal kinds, so it adds nothing. With no extras it returns just the 12 personal kinds.
    EXPECT_EQ(schemes::with({Kind::Org, Kind::Org, Kind::Phone}), expected);
    EXPECT_EQ(schemes::with({}).size(), 12u);
}

}  // namespace
