// Reflow of PDF text lines: page-number lines, table rows, letter-spacing, the join rules, and the
// character indices that let page boxes follow the reflowed text.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorl/pdftext.h"
#include "quorl/utf8.h"

namespace quorl::pdftext {
namespace {

// Eighteen ideographs: a line wide enough to be "typical" next to itself.
const std::string L = "这是一段很长的正文内容需要被连接起来";

TEST(PdfText, PageNumberLines) {
    struct Case {
        const char* line;
        bool page;
    } cases[] = {
        {"第 2 页 共 10 页", true},
        {"第2页", true},
        {"第 3 页，共 9 页", true},
        {"第1页/总共2页", true},
        {"- 7 -", true},
        {"— 12 —", true},
        {"3/12", true},
        {" 3 / 12 ", true},
        {"Page 4 of 9", true},
        {"Page 4", true},
        {"12", false},
        {"第2页内容", false},
        {"Page", false},
        {"3/12 号", false},
        {"１２/３４", true},  // full-width digits are \d
    };
    for (const auto& c : cases) EXPECT_EQ(is_page_number(c.line), c.page) << c.line;
}

TEST(PdfText, TableRows) {
    struct Case {
        const char* line;
        bool row;
    } cases[] = {
        {"姓名  电话", true},      // two spaces in a row
        {"a\tb", true},            // a tab
        {"张 三 李 四", true},     // four pieces, ideograph-space-ideograph
        {"张三 1 李四 X", false},  // four pieces, but no ideograph on both sides of one space
        {"a b c d", false},        // four pieces without ideographs
        {"张 三 李", false},       // three pieces
        {"hello world", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_table_row(c.line), c.row) << c.line;
}

TEST(PdfText, Unspace) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"公 司 名 称", "公司名称"},
        {"公 司  名 称", "公司 名称"},                   // a run of two spaces leaves one
        {"公 司 名", "公 司 名"},                        // three ideographs: not letter-spaced
        {"  公 司 名 称  ", "公司名称"},                 // runs at the ends go
        {"A B 公 司 名 称", "A B公司名称"},              // a space stays only between two ASCII letters
        {"公司名称 ABC", "公司名称 ABC"},                // not letter-spaced
        {"甲 乙 丙 丁戊己庚辛", "甲 乙 丙 丁戊己庚辛"},  // 3 spaced positions of 8 ideographs
        {"甲 乙 丙 丁 戊己庚辛", "甲乙丙丁戊己庚辛"},    // 4 of 8
    };
    for (const auto& c : cases) EXPECT_EQ(unspace(c.in), c.out) << c.in;
}

TEST(PdfText, JoinRules) {
    struct Case {
        const char* why;
        std::string a, b;
        Join join;
    } cases[] = {
        {"two long Chinese lines", L, L, Join::Concat},
        {"ASCII on both sides", L + "ABC", "DEF" + L, Join::Space},
        {"ASCII digit and letter", L + "12", "km" + L, Join::Space},
        {"ASCII then Chinese", L + "AB", L, Join::Concat},
        // A Latin sentence, clause or name that ends the line is parted from the capital that begins
        // the next; before a small letter the mark may be inside a value (a domain cut after its dot).
        {"a full stop before a capital", L + "Ardent Tooling Ltd.", "Unit 7" + L, Join::Space},
        {"a comma before a capital", L + "Coventry,", "United Kingdom" + L, Join::Space},
        {"a dot before a small letter", L + "qiyun-tech.", "cn" + L, Join::Concat},
        {"a full stop before a Chinese line", L + "Ltd.", L, Join::Concat},
        {"a ends with 。", L + "。", L, Join::Break},
        {"a ends with :", L + ":", L, Join::Break},
        {"a ends with …", L + "…", L, Join::Break},
        {"a is short", "短行", L, Join::Break},
        {"a is empty", "", L, Join::Break},
        {"b starts 1、", L, "1、" + L, Join::Break},
        {"b starts 12.", L, "12." + L, Join::Break},
        {"b starts （一）", L, "（一）" + L, Join::Break},
        {"b starts 三、", L, "三、" + L, Join::Break},
        {"b starts 第三条", L, "第三条" + L, Join::Break},
        {"b starts ●", L, "●" + L, Join::Break},
        {"b starts 附件", L, "附件" + L, Join::Break},
        {"a is a table row", L + "  甲", L, Join::Break},
        {"b is a table row", L, L + "\t甲", Join::Break},
        {"a starts with a label", "联系人：" + L, L + "，其余内容", Join::Break},
        {"a label line as wide as the page runs on", "联系人：" + L, L, Join::Concat},
        {"b starts with a label", L, "Email:" + L, Join::Break},
        {"one-letter label is no label", L, "甲：" + L, Join::Concat},
    };
    for (const auto& c : cases) {
        const auto joins = join_lines({c.a, c.b});
        ASSERT_EQ(joins.size(), 1u) << c.why;
        EXPECT_EQ(joins[0], c.join) << c.why;
    }
    EXPECT_TRUE(join_lines({}).empty());
    EXPECT_TRUE(join_lines({L}).empty());
}

TEST(PdfText, TypicalWidthIsTheEightTenthsLine) {
    // Ten lines of widths 10, 20, ..., 100: the typical width is the ninth narrowest (90), so lines of
    // 80 and 90 are long enough to join (85 % of 90 = 76.5) — against the widest (100) 80 would be short.
    std::vector<std::string> lines;
    for (int i = 1; i <= 10; ++i) lines.push_back(std::string(10 * i, 'x'));
    const auto joins = join_lines(lines);
    ASSERT_EQ(joins.size(), 9u);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(joins[i], Join::Break) << "width " << 10 * (i + 1);
    EXPECT_EQ(joins[7], Join::Space);
    EXPECT_EQ(joins[8], Join::Space);

    // Five lines: the widest (9) decides, raised to the floor of 10: 8 is short (800 < 850), 9 is not.
    const auto five = join_lines({std::string(8, 'x'), std::string(9, 'x'), std::string(9, 'x'), "x", "x"});
    EXPECT_EQ(five, (std::vector<Join>{Join::Break, Join::Space, Join::Space, Join::Break}));
}

TEST(PdfText, Reflow) {
    struct Case {
        const char* why;
        std::string in, out;
    } cases[] = {
        {"empty", "", ""},
        {"only page numbers", "第 2 页 共 10 页\n- 7 -\n3/12\nPage 4 of 9\n", ""},
        {"a bare number is kept", "12\n", "12\n"},
        {"lines of a paragraph join", L + "\n壬癸。\n", L + "壬癸。\n"},
        {"page number between parts of a paragraph", L + "\n- 3 -\n" + L + "。", L + L + "。\n"},
        {"break after a full stop", L + "。\n" + L, L + "。\n" + L + "\n"},
        {"English words get a space", std::string(20, 'a') + "\n" + std::string(5, 'b'),
         std::string(20, 'a') + " " + std::string(5, 'b') + "\n"},
        {"letter-spaced heading", "公 司 名 称\n" + L, "公司名称\n" + L + "\n"},
        {"blank lines and trailing space go", L + "   \n\n \n" + L + "\n", L + L + "\n"},
        {"leading space is kept and stops the item pattern", L + "\n 附件" + L, L + " 附件" + L + "\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(reflow(c.in), c.out) << c.why;
}

// What the text layer relies on: one index per output character, present indices strictly increasing,
// each naming an input character equal to the output character.
void expect_index_contract(const std::string& in, const Indexed& r) {
    std::u32string input, output;
    for (std::size_t i = 0; i < in.size();) {
        const auto d = utf8::decode_at(in, i);
        input.push_back(d.c);
        i += d.width;
    }
    for (std::size_t i = 0; i < r.text.size();) {
        const auto d = utf8::decode_at(r.text, i);
        output.push_back(d.c);
        i += d.width;
    }
    ASSERT_EQ(output.size(), r.source.size()) << in;
    std::optional<std::size_t> last;
    for (std::size_t i = 0; i < output.size(); ++i) {
        if (!r.source[i]) {
            EXPECT_TRUE(output[i] == U'\n' || output[i] == U' ') << in;
            continue;
        }
        ASSERT_LT(*r.source[i], input.size()) << in;
        EXPECT_EQ(input[*r.source[i]], output[i]) << in;
        if (last) {
            EXPECT_GT(*r.source[i], *last) << in;
        }
        last = r.source[i];
    }
}

TEST(PdfText, ReflowIndexed) {
    using Src = std::vector<std::optional<std::size_t>>;
    const auto none = std::nullopt;
    {
        const auto r = reflow_indexed("");
        EXPECT_EQ(r.text, "");
        EXPECT_TRUE(r.source.empty());
    }
    {
        const auto r = reflow_indexed("第 2 页 共 10 页\n- 7 -\n");
        EXPECT_EQ(r.text, "");
        EXPECT_TRUE(r.source.empty());
    }
    {
        // The ideographs keep their own indices, not those of the spaces before them.
        const auto r = reflow_indexed("  公 司 名 称");
        EXPECT_EQ(r.text, "公司名称\n");
        EXPECT_EQ(r.source, (Src{2, 4, 6, 8, none}));
    }
    {
        const auto r = reflow_indexed("ab\ncd");
        EXPECT_EQ(r.text, "ab\ncd\n");
        EXPECT_EQ(r.source, (Src{0, 1, none, 3, 4, none}));
    }
    {
        const auto r = reflow_indexed(std::string(12, 'x') + "\n" + std::string(12, 'y'));
        EXPECT_EQ(r.text, std::string(12, 'x') + " " + std::string(12, 'y') + "\n");
        ASSERT_EQ(r.source.size(), 26u);
        EXPECT_EQ(r.source[11], 11u);
        EXPECT_EQ(r.source[12], none);
        EXPECT_EQ(r.source[13], 13u);
    }
    // Leading white space is trimmed, so the start-of-line patterns see the line (unlike reflow).
    EXPECT_EQ(reflow_indexed(L + "\n 附件" + L).text, L + "\n附件" + L + "\n");

    for (const std::string& in :
         {L + "\n- 3 -\n" + L + "。", std::string("A B 公 司 名 称\n\n  x  y \n第1页"), std::string(" \n\t\n"),
          std::string("公 司  名 称\n联系人：张三\n电话 1 2 3"), L + "\r\n" + L})
        expect_index_contract(in, reflow_indexed(in));
}

}  // namespace
}  // namespace quorl::pdftext
