// Money, dates and numbers: quantities::detect called on its own, and its money columns of
// tab-separated tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pass_test_support.h"
#include "quantities/quantities.h"
#include "quorl/char_text.h"
#include "detect/detectors.h"
#include "detect/patterns.h"

namespace {

using namespace quorl;
using pass_test::Case;
using pass_test::Found;

Found run(const std::string& text) { return pass_test::run_pass(quantities::detect, text, pass_test::Order::Sorted); }

// Each text yields exactly the listed spans.
void check_exact(const std::vector<Case>& cases) { pass_test::check_sorted(quantities::detect, cases); }

// Each text yields at least the listed spans.
void check_has(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        Found got = run(c.text);
        for (const auto& want : c.expected)
            EXPECT_NE(std::find(got.begin(), got.end(), want), got.end())
                << c.text << " lacks " << kind_name(want.first) << " " << want.second;
    }
}

// Each text yields no span of `kind` (other kinds may be found).
void check_none(Kind kind, const std::vector<std::string>& texts) {
    pass_test::check_none(quantities::detect, kind, texts);
}

TEST(QuantitiesPieces, WordListsAreComplete) {
    auto check_list = [](auto const& list) {
        std::set<std::string_view> distinct(list.begin(), list.end());
        EXPECT_EQ(distinct.size(), list.size());
        EXPECT_EQ(distinct.count(""), 0u);
    };
    check_list(quantities::DEADLINE_WORDS);
    check_list(quantities::MONEY_HEADER_WORDS);
}

TEST(QuantitiesPieces, EveryPatternCompiles) {
    using namespace quantities;
    for (auto get : {money::PREFIXED, money::SUFFIXED, money::CHINESE, dates::YMD, dates::NUMERIC, dates::CN_DATE,
                     dates::MD, dates::YM_DOT, dates::EN, numbers::PERCENT, numbers::CN_RATIO, numbers::BIG,
                     numbers::MEASURE, numbers::COUNT, numbers::PERIOD, numbers::GROUPED, numbers::EN_PERIOD})
        EXPECT_NO_THROW(get());
}

TEST(QuantitiesMoney, PrefixedSuffixedAndTheirBoundaries) {
    check_exact({
        // The prefixed amount and the suffixed one inside it overlap; both are kept here.
        {"人民币1,000元", {{Kind::Money, "人民币1,000元"}, {Kind::Money, "1,000元"}, {Kind::Number, "1,000"}}},
        {"报价5000-8000元左右", {{Kind::Money, "5000-8000元"}}},
        {"共计USD 250美元", {{Kind::Money, "USD 250美元"}, {Kind::Money, "250美元"}}},
        {"价款￥叁万元整", {{Kind::Money, "￥叁万元整"}, {Kind::Money, "叁万元整"}}},
        // Boundaries: an ordinal, a code before it, a digit after it.
        {"第3000元", {}},
        {"A100元", {}},
        {"100元5", {}},
        {"x_100元", {}},
        {"1.100元", {{Kind::Money, "1.100元"}}},
    });
}

TEST(QuantitiesMoney, PrefixedAmountStopsBeforeWhiteSpace) {
    // A bare amount after a currency sign must not take the tab or line break after it.
    check_exact({
        {"¥300\n下一行", {{Kind::Money, "¥300"}}},
        {"$ 12.5\t备注", {{Kind::Money, "$ 12.5"}}},
        {"¥300 元", {{Kind::Money, "¥300 元"}, {Kind::Money, "300 元"}}},
        // An amount that ends its line stands on its own, whatever the next line starts with; on the
        // same line a following digit still rejects it.
        {"1. 货款¥300\n2. 运费¥50", {{Kind::Money, "¥300"}, {Kind::Money, "¥50"}}},
        {"¥300 5", {}},
    });
}

TEST(QuantitiesMoney, ChineseNumerals) {
    check_exact({
        {"一元", {}},
        {"百元", {}},  // a lone multiplier without any digit char
        {"十元", {{Kind::Money, "十元"}}},
        {"三百元", {{Kind::Money, "三百元"}}},
        {"壹佰元整", {{Kind::Money, "壹佰元整"}}},
        {"拾元", {{Kind::Money, "拾元"}}},
        {"第十元", {}},
        {"人民币伍仟元叁角", {{Kind::Money, "人民币伍仟元叁角"}, {Kind::Money, "伍仟元叁角"}}},
    });
}

TEST(QuantitiesDates, YearMonthWithADot) {
    check_exact({
        {"2024.03", {{Kind::Date, "2024.03"}}},
        {"（2019.12）", {{Kind::Date, "2019.12"}}},
    });
    check_none(Kind::Date, {"V2024.03", "2024.03%", "2024.035", "¥2024.03", "2024.03元", "2024.03万", "2024.13",
                            "1.2024.03", "2024.03.", "$2024.03"});
}

TEST(QuantitiesDates, ChineseNumericAndEnglishForms) {
    check_exact({
        // MD adds the month and day again: a preceding 年 does not reject it.
        {"2024年3月5日 14:30", {{Kind::Date, "2024年3月5日 14:30"}, {Kind::Date, "3月5日 14:30"}}},
        {"2024年3月", {{Kind::Date, "2024年3月"}}},
        {"2024-03-05", {{Kind::Date, "2024-03-05"}}},
        {"2024/3/5 9点30分", {{Kind::Date, "2024/3/5 9点30分"}}},
        {"March 5, 2024", {{Kind::Date, "March 5, 2024"}}},
        {"5th March, 2024", {{Kind::Date, "5th March, 2024"}}},
        {"Sept. 1 2023", {{Kind::Date, "Sept. 1 2023"}}},
        // Day and month before the year, either way round, one of them a month.
        {"DOB: 04/12/1985", {{Kind::Date, "04/12/1985"}}},
        {"13/4/1985", {{Kind::Date, "13/4/1985"}}},
        {"12.04.1985", {{Kind::Date, "12.04.1985"}}},
    });
    check_has({{"二〇二四年三月五日", {{Kind::Date, "二〇二四年三月五日"}}}});
    check_none(Kind::Date, {"12024年3月", "X2024-03-05", "2024-03-051", "3月5", "March 2024", "13/13/1985",
                            "31/13/1985", "04/12.1985", "12.13.1985", "1/2/19851"});
}

TEST(QuantitiesNumbers, PercentRatioBigMeasureCountGrouped) {
    check_exact({
        {"增长12.5%", {{Kind::Number, "12.5%"}}},
        {"下降3个百分点", {{Kind::Number, "3个百分点"}}},
        {"百分之三十", {{Kind::Number, "百分之三十"}}},
        {"3000万元", {{Kind::Number, "3000万元"}, {Kind::Money, "3000万元"}}},
        {"120万人次", {{Kind::Number, "120万人次"}}},
        {"面积3.5平方米", {{Kind::Number, "3.5平方米"}}},
        {"5个", {}},
        {"15个", {{Kind::Number, "15个"}}},
        {"1,234,567", {{Kind::Number, "1,234,567"}}},
        // The seconds or minutes of a time of day are no count; a figure after a label's colon is.
        {"12:52:40张", {}},
        {"时间12:30个人", {}},
        {"数量：40张", {{Kind::Number, "40张"}}},
    });
}

// Periods of time are numbers: one in digits after any text, one in Chinese numerals that ends with
// 内 or has three chars without a deadline word, a short one only after a deadline word; never a
// year, nor a piece of a date.
TEST(QuantitiesNumbers, Periods) {
    check_exact({
        {"30天", {{Kind::Number, "30天"}}},
        {"三天", {}},
        {"期限为三天", {{Kind::Number, "三天"}}},
        {"三天内", {{Kind::Number, "三天内"}}},
        {"三个月", {{Kind::Number, "三个月"}}},
        {"5个工作日内", {{Kind::Number, "5个工作日内"}}},
        {"应于30个工作日内支付", {{Kind::Number, "30个"}, {Kind::Number, "30个工作日内"}}},
        {"两周内", {{Kind::Number, "两周内"}}},
        {"within 3 working days", {{Kind::Number, "3 working days"}}},
        {"2023年", {}},     // a year
        {"3年12月", {}},    // part of a date: a digit follows
        {"2023年5天", {}},  // after 年
        {"3天月", {}},      // 月 follows
    });
}

TEST(QuantitiesMoneyColumns, HeaderMarksColumnUntilABlankLine) {
    const std::string table =
        "序号\t项目\t金额\n"
        "1\t办公桌\t1,200.50\n"
        "2\t椅子\t -￥300 \n"
        "3\t赠品\t0.00\n"
        "4\t备注说明很长\n"  // a row with fewer cells than the header
        "单行说明\n"         // a row of one cell changes nothing
        "合计\t\t3,000\n"    // a data row (it holds an amount), not a new header
        "5\t键盘\t80\n"
        "\n"
        "6\t鼠标\t55\n";
    Found money;
    for (const auto& f : run(table))
        if (f.first == Kind::Money) money.push_back(f);
    Found want = {{Kind::Money, "1,200.50"},
                  {Kind::Money, "-￥300"},
                  {Kind::Money, "￥300"},
                  {Kind::Money, "3,000"},
                  {Kind::Money, "80"}};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(money, want);
}

TEST(QuantitiesMoneyColumns, OnlyFlaggedColumnsAndPlainAmounts) {
    const std::string table =
        "编号\t单价（元）\t数量\n"
        "7\t15.5\t20\n"
        "8\t约15\t30\n"    // not a plain amount
        "9\t1.2.3\t40\n";  // digits and dots only: counted as an amount
    Found money;
    for (const auto& f : run(table))
        if (f.first == Kind::Money) money.push_back(f);
    Found want = {{Kind::Money, "15.5"}, {Kind::Money, "1.2.3"}};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(money, want);
}

}  // namespace
