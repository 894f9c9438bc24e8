// Compaction of spaced-out and hard-wrapped text, and the map back to input positions.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorl/char_text.h"
#include "core/compact.h"

namespace {

using namespace quorl;

std::optional<Compacted> run(const std::string& s, bool compact = true) {
    return compact_text(CharText(s).chars, compact);
}

// The map kept as runs gives every copy character's input character, whatever order they are read in
// (a hit's far end, then a line walked backwards from it): runs split where input characters were left
// out, and only there.
TEST(Compact, MapRunsAnswerInAnyOrder) {
    struct Case {
        std::vector<std::uint32_t> inputs;  // each copy character's input character, ascending
        std::size_t runs;
    };
    const std::vector<Case> cases = {
        {{0}, 1}, {{0, 1, 2, 3}, 1}, {{2, 3, 4}, 1}, {{0, 1, 3, 4, 9, 10, 11, 20}, 4}, {{5, 7, 9, 11}, 4},
    };
    for (const Case& c : cases) {
        CompactMap map;
        for (const std::uint32_t i : c.inputs) map.push_back(i);
        EXPECT_EQ(map.size(), c.inputs.size());
        EXPECT_EQ(map.runs().size(), c.runs);
        EXPECT_EQ(map.expanded(), c.inputs);
        // Last first, then forwards from the middle, then backwards, then the first again.
        std::vector<std::size_t> order{c.inputs.size() - 1};
        for (std::size_t j = c.inputs.size() / 2; j < c.inputs.size(); ++j) order.push_back(j);
        for (std::size_t j = c.inputs.size(); j-- > 0;) order.push_back(j);
        order.push_back(0);
        for (const std::size_t j : order) EXPECT_EQ(map[j], c.inputs[j]) << "copy character " << j;
    }
}

TEST(Compact, TableOfTexts) {
    struct Case {
        std::string in;
        bool compact;
        std::optional<std::string> out;  // nullopt: no change
    };
    const std::vector<Case> cases = {
        {"没有空格也没有换行。", true, std::nullopt},
        {"第一行。\n第二行。\n", true, std::nullopt},
        {"张 三 的 电 话", true, "张三的电话"},
        {"的 电 话", true, std::nullopt},                             // three ideographs: not a spaced line
        {"张 三 的", true, "张三 的"},                                // but a lone surname's padding closes up
        {"联 系 人 Zhang San 电 话", true, "联系人 Zhang San 电话"},  // blanks next to Latin stay
        {"的 电 话 是 1 3 8 1 2", true, "的电话是13812"},
        {"我们在会议上讨论了\n合同的条款", true, "我们在会议上讨论了合同的条款"},
        {"我们在会议上讨论了\n合同的条款", false, std::nullopt},  // breaks never go without compact
        {"张 三 的 电 话\n号码", false, "张三的电话\n号码"},
        {"联系电话138 1234\n5678", true, "联系电话138 12345678"},
        {"共计12\n1. 第一项", true, std::nullopt},  // numbered item keeps its break
        // A table row's last cell is not joined to the next row's number; a line ending in digits
        // is not joined to a next field's label in Latin letters either.
        {"1\t南京市建邺区江东中路300号2栋603\n2\tLT0027", true, std::nullopt},
        // A code wrapped at its hyphen in a row of columns is joined; a cell that is only a hyphen
        // (nothing to say) is no code.
        {"花名册\t项目编码：ZK-2025-\n0177\t备注", true, "花名册\t项目编码：ZK-2025-0177\t备注"},
        {"序号\t姓名\t备注\n1\t张三\t-\n2\t李四", true, std::nullopt},
        {"手机 138000011\nQQ：12345", true, std::nullopt},
        // Rows of a CSV export keep their breaks, also where a row ends in digits and the next
        // starts with them.
        {"序号,品名,单价\n1,保温杯,89.00\n2,水壶,159.00", true, std::nullopt},
        {"姓名,编码,积分\n王芳,K2026031101,20\n刘洋,K2026031102,35", true, std::nullopt},
        {"住址：深圳市南山区科技园南路\n18 号海岸大厦 2501 室", true, "住址：深圳市南山区科技园南路18号海岸大厦2501室"},
        // A house or room number set apart from the ideographs around it, as PDF text layers write
        // them, is closed up; other blanks next to digits stay, and so does all without compact.
        {"住址广东省深圳\n市南山区科技园南路 18 号海岸大厦 2501 室。", true,
         "住址广东省深圳市南山区科技园南路18号海岸大厦2501室。"},
        {"南路18 号", true, "南路18号"},
        // Blanks between ideographs and digits are no gaps of a word list: the wrap is joined.
        {"身份证号 440305198807152348，手机 18676543210，住址广东省深圳\n市南山区", true,
         "身份证号 440305198807152348，手机 18676543210，住址广东省深圳市南山区"},
        {"姓名 电话 地址\n张三", true, std::nullopt},  // gaps between words: a table's header
        {"住址广东省深圳市南山区科技园南路18号海岸大厦2501 室。", true,
         "住址广东省深圳市南山区科技园南路18号海岸大厦2501室。"},
        {"南路 18 号", false, std::nullopt},
        // A number a text recogniser split (1 7 楼), a block's or flat's capital before its unit (F 座),
        // and a unit written in traditional characters (28樓) close up as well; a capital or a split
        // number with no unit after it, or after a Latin word, stays.
        {"莲富大厦 1 7 楼 F 座", true, "莲富大厦17楼F座"},
        {"海景大廈第3座 28樓 D室", true, "海景大廈第3座28樓D室"},
        {"大厦 A 区", true, std::nullopt},
        {"共 1 2 人", true, std::nullopt},
        {"Block 1 7 楼", true, std::nullopt},
        {"Plan B 座", true, std::nullopt},
        // A blank a text recogniser set inside the body word that ends a name closes up; one between two
        // words, or before a body word that no name goes before, stays.
        {"单位：江城优品电子商务有限公 司", true, "单位：江城优品电子商务有限公司"},
        {"就诊：江城人民医 院", true, "就诊：江城人民医院"},
        {"中 心", true, std::nullopt},
        {"本公司 司机", true, std::nullopt},
        {"共有 3 人参加", true, std::nullopt},
        {"房间 2501", true, std::nullopt},
        {"Room 2501 室", true, std::nullopt},                  // after a Latin word, not an ideograph
        {"我们在会议上讨论了\n2 项条款", true, std::nullopt},  // digits and a space before a word: an item
        {"共计12\n1、第一项", true, std::nullopt},
        {"我们在会议上讨论了\n姓名：张三", true, std::nullopt},  // label line
        {"姓名\t电话\n张三\t138", true, std::nullopt},           // tab: a table row
        {"a b c d\nefg", true, std::nullopt},                    // two inner gaps: a word list
        // Words set apart in a paragraph of clauses wrapped mid-address: the wrap is joined; rows of
        // words without clauses, or a next line without one, keep their breaks.
        {"嫌疑人 王某，男，户籍地 江西省\n九江市濂溪区 十里大道 8 号，现住", true,
         "嫌疑人 王某，男，户籍地 江西省九江市濂溪区 十里大道8号，现住"},
        {"张三 男 汉族 江西\n李四 女", true, std::nullopt},
        {"嫌疑人 王某，男，户籍地 江西\n九江 濂溪", true, std::nullopt},
        {"我们在会议上讨论了\r\n合同的条款", true, std::nullopt},  // CR-LF is never joined
        // A line that already ends in a whole number, or a next line whose digits carry a unit,
        // keeps its break: the digits after it are a number of their own.
        {"电话13812345678\n2号楼", true, std::nullopt},
        {"-￥300\n3", true, std::nullopt},
        {"共计12\n3号楼", true, std::nullopt},
        {"共计12\n3月", true, std::nullopt},
        {"电话1381234567\n8", true, "电话13812345678"},  // ten digits: the number goes on
        // The blanks that pad a name after its lone surname close up, with or without compact; a wider
        // run, a surname inside a word, a label word spread out or a long piece after the blanks stays.
        {"客户：令狐  斌    电话：138", false, "客户：令狐斌    电话：138"},
        {"女方：莘 慧，1990年生", true, "女方：莘慧，1990年生"},
        {"辅导员：邱  晨老师  151", true, "辅导员：邱晨老师  151"},
        {"name=\"佴  岚\"", true, "name=\"佴岚\""},
        {"部门负责人：戴  岳    财务审核：闵  霞", true, "部门负责人：戴岳    财务审核：闵霞"},
        {"籍    贯：新疆", true, std::nullopt},
        {"单  位：某某", true, std::nullopt},
        {"初二（4）班 期中家长会", true, std::nullopt},
        {"色觉 正常", true, std::nullopt},
        {"审核人：邱  晨晨晨晨", true, std::nullopt},
    };
    for (const auto& c : cases) {
        auto r = run(c.in, c.compact);
        if (!c.out) {
            EXPECT_FALSE(r.has_value()) << c.in << " -> " << (r ? r->text : "");
        } else {
            ASSERT_TRUE(r.has_value()) << c.in;
            EXPECT_EQ(r->text, *c.out) << c.in;
            EXPECT_EQ(r->map.size(), CharText(r->text).chars.size());
        }
    }
}

TEST(Compact, MapPointsBackToTheInputCharacters) {
    std::string in = "张 三 的 电 话";
    auto r = run(in);
    ASSERT_TRUE(r);
    // 张三 in the copy is [0, 2): the input range [map[0], map[1] + 1) = [0, 3) includes the blank.
    EXPECT_EQ(r->map, (std::vector<std::uint32_t>{0, 2, 4, 6, 8}));
    auto chars = CharText(in).chars;
    for (std::size_t k = 0; k < r->map.size(); ++k) EXPECT_EQ(CharText(r->text).chars[k], chars[r->map[k]]);
}

TEST(Compact, BlankLineCollapseNeedsEightParagraphs) {
    auto make = [](int paragraphs) {
        std::string s;
        for (int i = 0; i < paragraphs; ++i) s += "这一段文字在句子中间被折行了\n\n";
        return s;
    };
    auto eight = run(make(8));
    ASSERT_TRUE(eight);
    std::string joined;
    for (int i = 0; i < 8; ++i) joined += "这一段文字在句子中间被折行了";
    EXPECT_EQ(eight->text, joined + "\n");
    auto seven = run(make(7));
    // Seven paragraphs: the blank lines stay (each line keeps its break after the empty line).
    ASSERT_FALSE(seven.has_value());
    // The collapsed copy still maps every character to the same input character.
    auto chars = CharText(make(8)).chars;
    auto out = CharText(eight->text).chars;
    for (std::size_t k = 0; k < out.size(); ++k) EXPECT_EQ(out[k], chars[eight->map[k]]);
}

}  // namespace
