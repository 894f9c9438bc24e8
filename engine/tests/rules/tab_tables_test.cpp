// Tables: the header-cell classifier, separator tables (tab, bar, comma) and space-aligned person
// tables, through tab_tables::detect on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pass_test_support.h"
#include "quorl/char_text.h"
#include "quorl/rules.h"
#include "detect/detectors.h"
#include "rules/passes.h"
#include "rules/tab_tables.h"

namespace {

using namespace quorl;
using pass_test::Found;
using rules::tab_tables::col_kind;

// Runs tab_tables::detect on its own over the text and returns the (kind, text) pairs it finds.
// Order::Sorted gives a fixed order, so tests do not depend on the order in which detect pushes
// its spans.
Found run(const std::string& text) {
    // Calling the pass directly, not through rules::detect, keeps spans from other passes out of
    // these comparisons.
    return pass_test::run_pass(rules::tab_tables::detect, text, pass_test::Order::Sorted);
}

// One named scenario: a label printed when the case fails, an input text, and the hits expected
// from it, listed in any order.
struct Case {
    std::string name;
    std::string text;
    // Written in whatever order reads best; check sorts this list before comparing.
    Found expected;
};

// Compares run(text) with each case's expected hits. The expected list is sorted first, so a case
// may list its hits by row or by column and still match the sorted output.
void check(const std::vector<Case>& cases) {
    // Each case is taken by value because the argument is const and std::sort needs a copy it can
    // reorder.
    for (auto c : cases) {
        // std::sort on (Kind, string) pairs orders by kind first, then by text.
        std::sort(c.expected.begin(), c.expected.end());
        // The case name is streamed into the failure message, so a table of cases shows which one
        // failed.
        EXPECT_EQ(run(c.text), c.expected) << c.name;
    }
}

// Checks each header word list for duplicate entries and for an empty entry. The lambda takes
// const auto&, so any container of strings works with the same check.
TEST(TabTablesLists, WordListsAreComplete) {
    auto check_list = [](const auto& list) {
        // A set drops repeated entries, so its size equals the list's size only when every word is
        // distinct. For example, a 10-entry list holding one word twice gives a set of 9 and the
        // check fails.
        std::set<std::string_view> distinct(list.begin(), list.end());
        EXPECT_EQ(distinct.size(), list.size());
        // An empty word in a list would be rejected here, whatever the matching code would do with
        // it.
        EXPECT_EQ(distinct.count(""), 0u);
    };
    // The three lists are checked separately; a word that appears in two different lists is not
    // caught by this test.
    check_list(rules::tab_tables::PERSON_HEADER_WORDS);
    check_list(rules::tab_tables::MONEY_HEADER_WORDS);
    check_list(rules::tab_tables::ID_HEADER_WORDS);
}

// Each case pairs a header cell with what col_kind returns for it. The cases cover trimming of
// blanks, exclusion words that override a kind word, phone words winning over person words, and a
// length bound: 20 chars still classify, 21 give nothing.
TEST(TabTablesColKind, HeaderRulesInOrder) {
    // std::optional<Kind> lets std::nullopt stand for a header that gives its column no kind.
    const std::vector<std::pair<std::string, std::optional<Kind>>> cases = {
        {"身份证号", Kind::IdNumber},
        {" 证件号码 ", Kind::IdNumber},
        {"社保卡号", Kind::SocialCard},
        {"医保号", Kind::SocialCard},
        {"社保基数", Kind::Money},  // a base is an amount, not a card
        {"社保个人部分", Kind::Money},
        {"社保缴纳", std::nullopt},  // excluded from cards, and no money word
        {"扣社保", std::nullopt},    // a deduction, not a card
        {"公积金账号", Kind::OtherId},
        {"银行卡号", Kind::BankCard},
        {"收款账户", Kind::BankCard},
        {"会员卡号", Kind::OtherId},  // not a bank card: an identifier word decides
        {"联系人电话", Kind::Phone},  // phone words come before person words
        {"手机", Kind::Phone},
        {"E-mail", Kind::Email},
        {"家庭住址", Kind::Address},
        {"学号", Kind::OtherId},
        {"车牌", Kind::LicensePlate},  // a column names its own kind
        {"QQ/微信", Kind::WeChat},     // the value tells a QQ number from a WeChat id
        {"宽带账号", Kind::Account},
        {"房号", Kind::Address},
        {"英文名", Kind::Person},
        {"骑手", Kind::Person},
        {"对接人", Kind::Person},
        {"送达人", Kind::Person},  // a header that names a part ends in 人 or 员
        {"收银员", Kind::Person},
        {"人数", std::nullopt},
        {"民族", Kind::Ethnicity},
        {"民族成分", std::nullopt},
        {"应发工资", Kind::Money},
        {"Unit Price", Kind::Money},
        {"医疗（个人）", Kind::Money},
        {"工资发放日期", std::nullopt},  // a date column under a money word
        {"奖金比例%", std::nullopt},
        {"姓名", Kind::Person},
        {"员工姓名", Kind::Person},
        {"法人单位", std::nullopt},  // a person word naming an organisation
        {"部门负责人", std::nullopt},
        {"客户名称", std::nullopt},
        {"性别", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"姓名姓名姓名姓名姓名姓名姓名姓名姓名姓名", Kind::Person},    // 20 chars
        {"姓名姓名姓名姓名姓名姓名姓名姓名姓名姓名姓", std::nullopt},  // 21 chars
    };
    // The cell is printed between brackets so that leading or trailing blanks show in a failure
    // message.
    for (const auto& [cell, want] : cases) EXPECT_EQ(col_kind(cell), want) << "[" << cell << "]";
}

// Tables split by bars, TABs or commas. The cases cover rule lines under the header, CRLF line
// ends, missing outer bars, blank cells, quoted comma cells that keep their inner comma, and lines
// that must not open a table.
TEST(TabTablesSeparators, BarTabAndCommaTables) {
    // Several cases expect more than one hit in a row; each is listed in reading order, and check
    // sorts them.
    check({
        {"bar table with a rule line",
         "| 姓名 | 电话 |\n|---|---|\n| 张三 | 13812345678 |\n",
         {{Kind::Person, "张三"}, {Kind::Phone, "13812345678"}}},
        {"bar table, CRLF line breaks",
         "| 姓名 | 地址 |\r\n| :--- | ---: |\r\n| 张三 | 北京市海淀区 |\r\n",
         {{Kind::Person, "张三"}, {Kind::Address, "北京市海淀区"}}},
        {"bar cells without the outer bars, and a blank cell",
         "  |姓名|身份证号|备注|\n|李四||x|\n|王五|110101199003077578|\n",
         {{Kind::Person, "李四"}, {Kind::Person, "王五"}, {Kind::IdNumber, "110101199003077578"}}},
        {"tab table, every personal column",
         "姓名\t手机号\t身份证号\t银行卡号\t邮箱\t民族\t社保卡号\n"
         "赵六\t13900001111\t110101199003077578\t6222020200112233445\tzl@example.com\t汉族\tA1234567\n",
         {{Kind::Person, "赵六"},
          {Kind::Phone, "13900001111"},
          {Kind::IdNumber, "110101199003077578"},
          {Kind::BankCard, "6222020200112233445"},
          {Kind::Email, "zl@example.com"},
          {Kind::Ethnicity, "汉族"},
          {Kind::SocialCard, "A1234567"}}},
        {"comma table with quoted cells",
         "姓名,电话,年龄,住址\n"
         "\"王小明\",\"010-88888888\",30,\"北京市海淀区, 中关村大街1号\"\n",
         {{Kind::Person, "王小明"}, {Kind::Landline, "010-88888888"}, {Kind::Address, "北京市海淀区, 中关村大街1号"}}},
        {"bar export without outer bars: a spaced name, a compound surname, a note cell",
         "序号|户名|账号|金额\n1|区  敏|6222020200112233445|300.00\n2|欧阳明|6228480402564890018|120.50|已核\n",
         {{Kind::Person, "区  敏"},
          {Kind::Person, "欧阳明"},
          {Kind::BankCard, "6222020200112233445"},
          {Kind::BankCard, "6228480402564890018"},
          {Kind::Money, "300.00"},
          {Kind::Money, "120.50"}}},
        {"bars in a sentence make no row", "说明|姓名|电话|地址，请按此顺序填写。\n张三|13812345678|x|y\n", {}},
        {"comma line with one classified column opens no table", "姓名,年龄,性别,籍贯\n张三,30,男,湖南\n", {}},
        {"comma line with a full-width comma is not a row", "姓名,电话,年龄，籍贯\n张三,13812345678,30,湖南\n", {}},
    });
}

// Each column kind checks its cells. In the money case, "退款100元" gives "100元" because the value is
// taken from its first digit, "-300" gives "300", and "0.00" gives nothing because it is all zero.
// In the phone column, "010-88888888" is reported as Landline, not Phone.
TEST(TabTablesSeparators, CellChecksPerKind) {
    // The person column still reports every name even when that row's other cell is rejected, as
    // the "戊己" and "庚辛" rows show.
    check({
        {"phone column: mobile, landline, too short, a date with separators",
         "姓名\t电话\n甲乙\t13812345678\n丙丁\t010-88888888\n戊己\t1234\n庚辛\t2031-09-30\n",
         {{Kind::Person, "甲乙"},
          {Kind::Person, "丙丁"},
          {Kind::Person, "戊己"},
          {Kind::Person, "庚辛"},
          {Kind::Phone, "13812345678"},
          {Kind::Landline, "010-88888888"}}},
        {"person column: the summary rows under the names are no names",
         "姓名\t工资\n马福海\t8960\n合计\t8960\n平均\t8960\n",
         {{Kind::Person, "马福海"}, {Kind::Money, "8960"}, {Kind::Money, "8960"}, {Kind::Money, "8960"}}},
        {"bank card column: four digits are skipped",
         "户名\t卡号\n张三\t1234\n李四\t6222 0202 0011\n",
         {{Kind::Person, "张三"}, {Kind::Person, "李四"}, {Kind::BankCard, "6222 0202 0011"}}},
        {"money column: whole, from the first digit, all-zero skipped",
         "姓名\t实发工资\n张三\t¥1,200.00\n李四\t退款100元\n王五\t0.00\n赵六\t-300\n",
         {{Kind::Person, "张三"},
          {Kind::Person, "李四"},
          {Kind::Person, "王五"},
          {Kind::Person, "赵六"},
          {Kind::Money, "¥1,200.00"},
          {Kind::Money, "100元"},
          {Kind::Money, "300"}}},
        {"person column: masked, Latin, dotted and rejected values",
         "姓名\t备注\n张*\tx\n王×明\tx\nJohn Smith\tx\nJohn McDonald\tx\n阿卜杜·热合曼\tx\njohn smith\tx\n张三2\tx\n张\tx\n"
         "欧阳一二三四五六\tx\n",
         {{Kind::Person, "张*"},
          {Kind::Person, "王×明"},
          {Kind::Person, "John Smith"},
          {Kind::Person, "阿卜杜·热合曼"}}},
        {"a form laid out with TABs (labels and their values) opens no table, its labels are no names",
         "姓名\t宇文思齐\t性别\t女\n手机\t13812340000\t微信\tyw_sq01\n工资卡号\t6222020200112233\n"
         "紧急联系人\t蒲秀英\t关系\t母亲\n",
         {}},
        {"a form's line of fields with their values set out in columns names no columns below it",
         "联系人：蒋岚\t电话：13812340000\n备注：无\t项目：110200005\n日期：8月\t出院日期：2026-08-27\n",
         {}},
        {"a note before the header's first word leaves the row a header",
         "# 格式：序号\t户名\t身份证号\n0001\t蒋 岚\t110101199003071234\n",
         {{Kind::Person, "蒋 岚"}, {Kind::IdNumber, "110101199003071234"}}},
        {"a header whose second cell is another header word still opens its table",
         "姓名\t年龄\t性别\n卫思齐\t30\t男\n",
         {{Kind::Person, "卫思齐"}}},
        {"person column: a name that reads as a word too, a name before a note in brackets",
         "被访人\t事由\n许愿\t送样\n毛毛（张静同事）\t取件\n",
         {{Kind::Person, "许愿"}, {Kind::Person, "毛毛"}}},
        {"person column: a value starting with a stop word is not a name",
         "联系人\t手机\n公司前台\t13812345678\n家属\t13912345678\n刘洋\t13712345678\n",
         {{Kind::Person, "刘洋"},
          {Kind::Phone, "13812345678"},
          {Kind::Phone, "13912345678"},
          {Kind::Phone, "13712345678"}}},
        {"address and ethnicity checks",
         "住址\t民族\n北京\t汉族\n北京市朝阳区\t汉\n",
         {{Kind::Ethnicity, "汉族"}, {Kind::Address, "北京市朝阳区"}}},
        {"cells beyond the header are not read",
         "姓名\t电话\n张三\t13812345678\t13912345678\n",
         {{Kind::Person, "张三"}, {Kind::Phone, "13812345678"}}},
        {"leading white space stays outside the span",
         "姓名\t电话\n  张三 \t 13812345678\n",
         {{Kind::Person, "张三"}, {Kind::Phone, "13812345678"}}},
    });
}

// A column whose header names a kind gives it to each of its cells, cells that alone would not be
// found included (a QQ number, a WeChat id, a single English given name, a room of an estate).
TEST(TabTablesSeparators, ColumnsNameTheirKind) {
    // In the QQ/微信 column each value decides its own kind: nine digits give QQ, an eleven-digit
    // mobile number gives Phone, and an id with letters gives WeChat. An empty cell under a named
    // column, as in the "Max" row, gives nothing.
    check({
        {"QQ and WeChat in one column: digits, a mobile number, an id",
         "姓名\tQQ/微信\n孔颖\t309284511\n鲁明\t13951923456\n柯一\tkeyi_design\n",
         {{Kind::Person, "孔颖"},
          {Kind::Person, "鲁明"},
          {Kind::Person, "柯一"},
          {Kind::QQ, "309284511"},
          {Kind::Phone, "13951923456"},
          {Kind::WeChat, "keyi_design"}}},
        {"English names, plates and broadband accounts",
         "英文名\t车牌\t宽带账号\nGrace\t浙A·12345\tgz0571a88\nMax\t\t\n",
         {{Kind::Person, "Grace"},
          {Kind::Person, "Max"},
          {Kind::LicensePlate, "浙A·12345"},
          {Kind::Account, "gz0571a88"}}},
        {"rooms of an estate", "房号\t业主\n3-1-502\t褚明\n", {{Kind::Address, "3-1-502"}, {Kind::Person, "褚明"}}},
        {"riders, contacts and sign-in columns",
         "骑手\t片区\t对接人\t签到\n羿文博\t东区\t谷晴\t羿文博\n",
         {{Kind::Person, "羿文博"}, {Kind::Person, "谷晴"}, {Kind::Person, "羿文博"}}},
        {"a department before the name in a person column",
         "被访人\t事由\n财务部 宋雨\t送资料\n",
         {{Kind::Person, "宋雨"}}},
    });
}

// After a header, one blank line or a short bracketed note keeps the table open; a second blank
// line or a long sentence closes it. Once a data row has been read, a line without the separator
// also closes the table.
TEST(TabTablesSeparators, OpeningAndClosing) {
    // In the header-like-row case, "联系人" under 姓名 is reported as a Person, because only the first
    // row is read as a header.
    check({
        {"one blank line after the header keeps the table open",
         "姓名\t电话\n\n张三\t13812345678\n",
         {{Kind::Person, "张三"}, {Kind::Phone, "13812345678"}}},
        {"a second blank line closes it", "姓名\t电话\n\n\n张三\t13812345678\n", {}},
        {"a short note right after the header keeps it open",
         "姓名\t电话\n（单位：人）\n张三\t13812345678\n",
         {{Kind::Person, "张三"}, {Kind::Phone, "13812345678"}}},
        {"a long line after the header closes it",
         "姓名\t电话\n以下为本次参加培训的全部人员名单\n张三\t13812345678\n",
         {}},
        {"a line without the separator after a data row closes it",
         "姓名\t电话\n张三\t13812345678\n注\n李四\t13912345678\n",
         {{Kind::Person, "张三"}, {Kind::Phone, "13812345678"}}},
        {"a header-like row inside a table is data, not a new header",
         "姓名\t电话\n联系人\t手机\n李四\t13912345678\n",
         {{Kind::Person, "联系人"}, {Kind::Person, "李四"}, {Kind::Phone, "13912345678"}}},
        {"a numeric row opens no table", "2024\t姓名\t电话\n张三\t13812345678\n", {}},
        {"data without a header yields nothing", "张三\t13812345678\n", {}},
    });
}

// Tables parted by single spaces open only when a sequence or ID column leads the header. Rows are
// read only when numbered, and an unnumbered row is skipped without closing the table.
TEST(TabTablesPersons, SpaceAlignedTables) {
    // "2  李四  女" shows that runs of two blanks split a row the same way as one blank does.
    check({
        {"sequence-number header",
         "序号 姓名 性别\n1 张三 男\n2  李四  女\n",
         {{Kind::Person, "张三"}, {Kind::Person, "李四"}}},
        {"a row that is not numbered yields nothing but keeps the table open",
         "序号 姓名 性别\n说明 王五 男\n3 赵六 女\n",
         {{Kind::Person, "赵六"}}},
        {"ID-first header: the staff numbers of its column too",
         "工号 姓名 部门\n100234 王五 技术部\n10023 赵六 财务部\n",
         {{Kind::OtherId, "100234"}, {Kind::OtherId, "10023"}, {Kind::Person, "王五"}, {Kind::Person, "赵六"}}},
        {"full-width spaces, and a name in the last column of a CRLF text",
         "序号\u3000部门\u3000姓名\r\n1\u3000财务部\u3000钱七\r\n",
         {{Kind::Person, "钱七"}}},
        {"without a sequence or ID column no table opens", "姓名 性别 年龄\n1 张三 男\n", {}},
        {"values that are not names", "序号 姓名 性别\n1 张三丰李四五 男\n2 Tom 男\n3 王 女\n4 家属 男\n", {}},
    });
}

// Columns parted by runs of spaces. A row is split to match the header's cell count, or lined up
// by display column when that fails. Rows that cannot be lined up are skipped, and a single-cell
// line ends the table.
TEST(TabTablesSeparators, ColumnsAlignedWithSpaces) {
    // In the "amounts under a card column" case, "388.20" under 社保卡号 is neither a card number nor
    // a reported amount, so only the name and the bank card remain.
    check({
        {"header and rows parted by runs of spaces",
         "姓名      电话            住址\n"
         "毛思齐    13677021845     南昌市青山湖区北京东路299号\n"
         "欧阳小满  15170932264     赣州市章贡区红旗大道16号\n",
         {{Kind::Person, "毛思齐"},
          {Kind::Phone, "13677021845"},
          {Kind::Address, "南昌市青山湖区北京东路299号"},
          {Kind::Person, "欧阳小满"},
          {Kind::Phone, "15170932264"},
          {Kind::Address, "赣州市章贡区红旗大道16号"}}},
        {"a row with one blank between two cells is split at every blank to match the header",
         "姓名  身份证号  户籍\n"
         "达瓦次仁 540102199208152713  日喀则\n",
         {{Kind::Person, "达瓦次仁"}, {Kind::IdNumber, "540102199208152713"}}},
        {"a header of single blanks, and a cell of divisions only under the address column",
         "姓名 手机 地址\n林晓 18659012347 泉州市丰泽区\n",
         {{Kind::Person, "林晓"}, {Kind::Phone, "18659012347"}, {Kind::Address, "泉州市丰泽区"}}},
        {"a row that cannot be lined up is skipped; a line of one cell ends the table",
         "姓名    电话\n备注 见下 附表 三\n卜一凡  13512340987\n以上名单请核对\n童欣  13512340988\n",
         {{Kind::Person, "卜一凡"}, {Kind::Phone, "13512340987"}}},
        {"a register: a person column among many unread ones, rows that leave trailing cells empty",
         "房号  姓名          证件类型  证件号码              备注\n"
         "3101  柯明远        身份证    330106198805061234    早餐\n"
         "3102  SATO Ren      护照      TK1234567\n"
         "3103  叶 Wen-li     台胞证    07123456\n",
         {{Kind::Address, "3101"},
          {Kind::Person, "柯明远"},
          {Kind::IdNumber, "330106198805061234"},
          {Kind::Address, "3102"},
          {Kind::Person, "SATO Ren"},
          {Kind::IdNumber, "TK1234567"},
          {Kind::Address, "3103"},
          {Kind::Person, "叶 Wen-li"},
          {Kind::IdNumber, "07123456"}}},
        {"a two-char name set apart by a blank to line up with three-char ones",
         "序号  姓名      工号\n1     邵 勤     A0101\n2     梁晓春    A0102\n",
         {{Kind::Person, "邵 勤"}, {Kind::Person, "梁晓春"}, {Kind::OtherId, "A0101"}, {Kind::OtherId, "A0102"}}},
        {"a form line (label and value) opens no table", "姓名：严冬  电话：13912340000\n严冬  13912340000\n", {}},
        {"a line of prose with a single named word opens no table", "请把 姓名 写清楚\n张三 李四 王五\n", {}},
        // A register: a few named columns among common ones (类型, 入住 …); a row whose remarks are
        // blank is lined up with the header, even where splitting at every blank would give as many
        // cells as the header (a date and time, "08-01 14:00", split in two).
        {"a register lined up by display columns",
         "序号  姓名    入住          证件类型  证件号码    备注\n"
         "0815  韩冬梅  08-01 14:00   护照      E61273094   \n"
         "0816  崔敏俊  08-01 15:30   护照      G52816407   加床\n",
         {{Kind::Person, "韩冬梅"},
          {Kind::IdNumber, "E61273094"},
          {Kind::Person, "崔敏俊"},
          {Kind::IdNumber, "G52816407"}}},
        // Figures with decimals under a card column are amounts (a pay sheet's social-insurance share).
        {"amounts under a card column",
         "序号  姓名    社保卡号    银行卡号\n1     罗一鸣  388.20      6222021001122334455\n",
         {{Kind::Person, "罗一鸣"}, {Kind::BankCard, "6222021001122334455"}}},
    });
}

// Without any header, a row that holds a number and an administrative-divisions cell followed by a
// street cell reports only the divisions cell as an Address. A row with no number, or a divisions
// cell followed by something that is not an address, gives nothing.
TEST(TabTablesSeparators, DivisionsCellBeforeTheRestOfTheAddress) {
    check({
        {"spaces, no header",
         "伍晓燕    13879104452    九江市浔阳区    庐山南路128号东侧小卖部\n",
         {{Kind::Address, "九江市浔阳区"}}},
        {"TABs, no header, a district alone",
         "柯南星\t15007091123\t濂溪区\t十里大道与前进东路交叉口\n",
         {{Kind::Address, "濂溪区"}}},
        {"no number in the row: a list of places, not a contact row", "九江市浔阳区    庐山南路128号    备用\n", {}},
        {"divisions followed by what is no address", "伍晓燕    13879104452    九江市浔阳区    周末值班\n", {}},
    });
}

// Runs the full rule hub rather than the table pass alone, so it checks only that each expected
// span is among the results. Other passes may add spans, such as the 月薪 amounts.
TEST(TabTablesHub, StaffListThroughTheRuleHub) {
    // A tab-separated staff list: every cell of the personal columns is found by the hub.
    const std::string text =
        "姓名\t手机号码\t身份证号\t月薪\n"
        "张伟\t13800138000\t11010519491231002X\t12,000\n"
        "李娜\t13912345678\t440301198805051234\t9,500\n";
    // Span bounds are indexes into this CharText, and t.slice turns them back into the covered
    // text for comparison.
    CharText t(text);
    // rules::detect returns every pass's spans together; the test places no requirement on their
    // order or count.
    auto spans = rules::detect(t);
    // True when some span has kind k and covers exactly `covered`. A span that covers more or less
    // of the text, or has another kind, does not count.
    auto has = [&](Kind k, const std::string& covered) {
        return std::any_of(spans.begin(), spans.end(),
                           [&](const Span& s) { return s.kind == k && t.slice(s.start, s.end) == covered; });
    };
    // kind_name makes the failure message readable; the same value may be expected under only one
    // kind.
    for (const auto& [k, v] : Found{{Kind::Person, "张伟"},
                                    {Kind::Person, "李娜"},
                                    {Kind::Phone, "13800138000"},
                                    {Kind::Phone, "13912345678"},
                                    {Kind::IdNumber, "11010519491231002X"},
                                    {Kind::IdNumber, "440301198805051234"}})
        EXPECT_TRUE(has(k, v)) << kind_name(k) << " " << v;
}

}  // namespace

namespace {

// fill_columns on a text whose spans are given by their values (each the first occurrence of its text
// after the previous one): the spans it leaves, as kind and text, in text order.
Found fill(const std::string& text, const Found& given) {
    // Builds spans as if other passes had found them, then runs fill_columns so its rewriting can
    // be seen on its own.
    CharText t(text);
    std::vector<Span> spans;
    // Each search starts past the previous match, so repeated values such as "普工" twice map to
    // successive occurrences. The given list must therefore be in text order.
    std::size_t from = 0;
    for (const auto& [kind, value] : given) {
        // std::string::find returns a byte offset into the UTF-8 text, not a code-point index.
        const std::size_t at = text.find(value, from);
        // A value missing from the text records a test failure and is then skipped, so no span is
        // ever built from npos.
        EXPECT_NE(at, std::string::npos) << value;
        if (at == std::string::npos) continue;
        // Both byte bounds of the match are passed through t.ch to give the span's start and end.
        // Every given span is marked Source::Rule.
        spans.push_back(Span{t.ch(at), t.ch(at + value.size()), kind, Source::Rule});
        // The next search begins at the end of this match; values that overlap in the text cannot
        // both be found.
        from = at + value.size();
    }
    // fill_columns edits the vector in place. The cases show it changing a span's kind (Org to
    // Person) and adding spans for cells that were not found (冷静怡, 韦小宝).
    rules::tab_tables::fill_columns(spans, t);
    Found out;
    // Reads back whatever spans remain, as kind and covered text.
    for (const Span& s : spans) out.emplace_back(s.kind, t.slice(s.start, s.end));
    return out;
}

}  // namespace

// Each case supplies spans for some cells and expects the column's majority kind to spread to
// cells of the same shape. A column that lacks enough agreement, has a tie, or carries a header
// naming another kind is left as it was.
TEST(TabTablesColumns, ACellShapedLikeItsColumnTakesTheColumnsKind) {
    // `given` holds the spans as if found by other passes, in text order; `expected` holds the
    // spans after fill_columns.
    struct ColumnCase {
        std::string name, text;
        Found given, expected;
    };
    // In the first case two of three cells are Person and every row holds a phone, so "冷静怡"
    // becomes a Person. With one of three, as in the "1/2/3" case, nothing is added, and a case
    // with two rows makes no table at all.
    const std::vector<ColumnCase> cases = {
        {"a roster aligned with blanks, no header: the missed name of a rare surname",
         "许梦洁    13808714425\n罗尔呷    18384617730\n冷静怡    13558816062\n",
         {{Kind::Person, "许梦洁"},
          {Kind::Phone, "13808714425"},
          {Kind::Person, "罗尔呷"},
          {Kind::Phone, "18384617730"},
          {Kind::Phone, "13558816062"}},
         {{Kind::Person, "许梦洁"},
          {Kind::Phone, "13808714425"},
          {Kind::Person, "罗尔呷"},
          {Kind::Phone, "18384617730"},
          {Kind::Person, "冷静怡"},
          {Kind::Phone, "13558816062"}}},
        {"TABs: a name read as an organisation becomes a person; the header row stays",
         "姓名\t手机\n笪静雯\t13627158403\n阚思远\t15927306612\n巫小军\t18971425509\n",
         {{Kind::Person, "笪静雯"},
          {Kind::Phone, "13627158403"},
          {Kind::Person, "阚思远"},
          {Kind::Phone, "15927306612"},
          {Kind::Org, "巫小军"},
          {Kind::Phone, "18971425509"}},
         {{Kind::Person, "笪静雯"},
          {Kind::Phone, "13627158403"},
          {Kind::Person, "阚思远"},
          {Kind::Phone, "15927306612"},
          {Kind::Person, "巫小军"},
          {Kind::Phone, "18971425509"}}},
        {"a header naming no kind is no value of the column",
         "联系人\t所在小区\n严冬\t楚天都市花园C座\n柯南\t吴家山金银湖小区\n",
         {{Kind::Address, "楚天都市花园C座"}, {Kind::Address, "吴家山金银湖小区"}},
         {{Kind::Address, "楚天都市花园C座"}, {Kind::Address, "吴家山金银湖小区"}}},
        {"an identifier as long as the column's others: a QQ number of nine digits",
         "甲\t1234567890\n乙\t2345678901\n丙\t345678901\n",
         {{Kind::QQ, "1234567890"}, {Kind::QQ, "2345678901"}},
         {{Kind::QQ, "1234567890"}, {Kind::QQ, "2345678901"}, {Kind::QQ, "345678901"}}},
        {"one found of three is no kind of the column",
         "许梦洁\t1\n冷静怡\t2\n蓝海峰\t3\n",
         {{Kind::Person, "许梦洁"}},
         {{Kind::Person, "许梦洁"}}},
        {"two kinds as often: no kind of the column",
         "许梦洁\t1\n罗尔呷\t2\n曲靖\t3\n昭通\t4\n冷静怡\t5\n",
         {{Kind::Person, "许梦洁"}, {Kind::Person, "罗尔呷"}, {Kind::Address, "曲靖"}, {Kind::Address, "昭通"}},
         {{Kind::Person, "许梦洁"}, {Kind::Person, "罗尔呷"}, {Kind::Address, "曲靖"}, {Kind::Address, "昭通"}}},
        {"a cell without the kind's shape, or with a value of a hard kind, stays as found",
         "许梦洁\t1\n罗尔呷\t2\n待定\t3\n13912345678\t4\n",
         {{Kind::Person, "许梦洁"}, {Kind::Person, "罗尔呷"}, {Kind::Phone, "13912345678"}},
         {{Kind::Person, "许梦洁"}, {Kind::Person, "罗尔呷"}, {Kind::Phone, "13912345678"}}},
        {"a header over the column that names another kind",
         "姓名\t工种\n马福海\t木工\n妥建军\t普工\n韩尕西\t车工\n",
         {{Kind::Person, "木工"}, {Kind::Person, "普工"}},
         {{Kind::Person, "木工"}, {Kind::Person, "普工"}}},
        {"one value found twice is no column of names",
         "马福海\t普工\n妥建军\t普工\n韩尕西\t木工\n",
         {{Kind::Person, "普工"}, {Kind::Person, "普工"}},
         {{Kind::Person, "普工"}, {Kind::Person, "普工"}}},
        {"a summary row under the names",
         "张伟\t8960\n李娜\t7800\n王芳\t6600\n合计\t23360\n平均\t7786\n",
         {{Kind::Person, "张伟"}, {Kind::Person, "李娜"}, {Kind::Person, "王芳"}},
         {{Kind::Person, "张伟"}, {Kind::Person, "李娜"}, {Kind::Person, "王芳"}}},
        {"a roster without a header: no name found, the rows hold phone numbers",
         "1\t韦小宝\t男\t13877112345\n2\t覃丽\t女\t18977223344\n3\t黄德昌\t男\t13977223344\n",
         {{Kind::Phone, "13877112345"}, {Kind::Phone, "18977223344"}, {Kind::Phone, "13977223344"}},
         {{Kind::Person, "韦小宝"},
          {Kind::Phone, "13877112345"},
          {Kind::Person, "覃丽"},
          {Kind::Phone, "18977223344"},
          {Kind::Person, "黄德昌"},
          {Kind::Phone, "13977223344"}}},
        {"a column of places, or of one word over and over, is no names' column",
         "南宁\t13877112345\t双床房\n柳州\t18977223344\t双床房\n桂林\t13977223344\t双床房\n",
         {{Kind::Phone, "13877112345"}, {Kind::Phone, "18977223344"}, {Kind::Phone, "13977223344"}},
         {{Kind::Phone, "13877112345"}, {Kind::Phone, "18977223344"}, {Kind::Phone, "13977223344"}}},
        {"without phone or identity numbers in the rows a column of name shapes stays as found",
         "韦小宝\tDD20250101\n覃丽\tDD20250102\n黄德昌\tDD20250103\n",
         {{Kind::OtherId, "DD20250101"}, {Kind::OtherId, "DD20250102"}, {Kind::OtherId, "DD20250103"}},
         {{Kind::OtherId, "DD20250101"}, {Kind::OtherId, "DD20250102"}, {Kind::OtherId, "DD20250103"}}},
        {"two rows are no table", "许梦洁\t1\n冷静怡\t2\n", {{Kind::Person, "许梦洁"}}, {{Kind::Person, "许梦洁"}}},
        {"a blank line ends the table",
         "许梦洁\t1\n罗尔呷\t2\n\n冷静怡\t3\n",
         {{Kind::Person, "许梦洁"}, {Kind::Person, "罗尔呷"}},
         {{Kind::Person, "许梦洁"}, {Kind::Person, "罗尔呷"}}},
    };
    // Each case's name is printed on failure; the compared lists are in the order fill returns
    // them, not sorted.
    for (const auto& c : cases) EXPECT_EQ(fill(c.text, c.given), c.expected) << c.name;
}
