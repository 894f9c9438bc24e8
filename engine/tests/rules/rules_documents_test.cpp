// Case, document and reference numbers: the seventeen passes of rules::documents, called on their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "list_checks.h"
#include "pass_test_support.h"
#include "quorl/char_text.h"
#include "quorl/rules.h"
#include "rules/documents_columns.h"
#include "rules/documents_lists.h"
#include "rules/passes.h"

namespace {

using namespace quorl;
using pass_test::Case;  // a text and exactly the (kind, covered text) pairs the passes push for it

void check(const std::vector<Case>& cases) { pass_test::check_sorted(rules::documents, cases); }

TEST(RulesDocuments, CaseAndDocumentNumbers) {
    check({
        {"（2023）京0105民初1234号", {{Kind::CaseNo, "（2023）京0105民初1234号"}}},
        {"原告诉至本院，(2019) 沪01民终123、456号判决", {{Kind::CaseNo, "(2019) 沪01民终123、456号"}}},
        // The start moves past lead-in chars and to just after the last cut char before the issuer.
        {"根据京政发〔2023〕12号文件", {{Kind::DocNo, "京政发〔2023〕12号"}}},
        {"按照国发〔2020〕5号执行", {{Kind::DocNo, "国发〔2020〕5号"}}},
        {"为京〔2020〕5号", {{Kind::DocNo, "为京〔2020〕5号"}}},  // 1 char after the cut: kept
        {"印发的沪府办【2021】第3号", {{Kind::DocNo, "沪府办【2021】第3号"}}},
        {"依据京建字2019第123号", {{Kind::DocNo, "京建字2019第123号"}}},
        // The issuer's sub-office bracketed inside its abbreviation is part of the number.
        {"警方出具了沪公（徐）受案字〔2026〕40772号", {{Kind::DocNo, "沪公（徐）受案字〔2026〕40772号"}}},
        {"见甬公(海曙)刑字〔2025〕318号", {{Kind::DocNo, "甬公(海曙)刑字〔2025〕318号"}}},
        {"京公网安备证字〔2020〕第12345号",
         {{Kind::DocNo, "京公网安备证字〔2020〕第12345号"}, {Kind::OtherId, "京公网安备证字〔2020〕第12345号"}}},
        {"合同编号：沪租字（2021）第A-12号", {{Kind::OtherId, "沪租字（2021）第A-12号"}}},
        {"合同编号沪租字（2021）第A-12号", {}},  // the contract pass needs the colon
    });
}

TEST(RulesDocuments, LabelledAndLongNumbers) {
    check({
        // "号码" ending another word still labels; the code pass finds the same 8 chars.
        {"电话号码AB123456", {{Kind::OtherId, "AB123456"}, {Kind::OtherId, "AB123456"}}},
        {"订单号：ab_12.3x", {{Kind::OtherId, "ab_12.3x"}}},
        // The verb linking label and value stays outside (the code pass finds the same value).
        {"订单号是DD20250618837834", {{Kind::OtherId, "DD20250618837834"}, {Kind::OtherId, "DD20250618837834"}}},
        {"运单号为SF1234567890", {{Kind::OtherId, "SF1234567890"}, {Kind::OtherId, "SF1234567890"}}},
        // The rest of a longer label that an earlier one began (票号 of 发票号码) stays outside too.
        {"发票号码为No.03456789", {{Kind::OtherId, "No.03456789"}}},
        {"发票号码No.03456789", {{Kind::OtherId, "No.03456789"}}},
        // A label ending its line labels nothing on the next; a trailing hyphen is no part of a value.
        {"长沙银行　柜员\n2021.04-至今", {}},
        {"柜员号：2021.04-至今", {{Kind::OtherId, "2021.04"}}},
        {"会议号：123 456 789", {{Kind::OtherId, "123 456 789"}}},
        {"卡号6222020200112233445566", {{Kind::OtherId, "6222020200112233445566"}}},
        // A word in lower case after a Latin label and no colon is the sentence's; after a colon it is a value.
        {"confirm your resident ID number on the form", {}},
        {"ID: lizhen", {{Kind::OtherId, "lizhen"}}},
        // A licence number with its issuer and bracketed year, 第 and 号 around its number, blanks between.
        {"退役证号：辽退字（1998）第 04417 号", {{Kind::OtherId, "辽退字（1998）第 04417 号"}}},
        // Letters before "No." are the label's English name (the number after it is the English label's value).
        {"客票号码 E-TICKET NO.  781-2203316457", {}},
        // A payment's transaction number of 28 digits, its label set apart by blanks: the long run alone.
        {"交易单号   4200003311202607150918273645", {{Kind::OtherId, "4200003311202607150918273645"}}},
        {"版本1.2345678901234", {}},
        {"编号1234567890123x", {{Kind::OtherId, "1234567890123x"}}},  // label only: the long run is glued
        {"顺丰快递：1234567890123", {{Kind::OtherId, "1234567890123"}, {Kind::OtherId, "1234567890123"}}},
        {"中通：1234567890ab", {}},
        {"王五（20230115）", {}},
        {"李四（20231315）", {{Kind::OtherId, "20231315"}}},
        {"张三(13912345678)", {{Kind::OtherId, "13912345678"}}},
        {"详见https://example.com:8080/a/b?x=1&y=2。", {{Kind::Url, "https://example.com:8080/a/b?x=1&y=2"}}},
        {"访问www.example.com.cn即可", {{Kind::Url, "www.example.com.cn"}}},
        // Staff numbers after their labels (a police badge, a work card), also with the label spread out.
        {"交通警察：应振邦（警号 016288）", {{Kind::OtherId, "016288"}}},
        {"工卡号：GK-20931", {{Kind::OtherId, "GK-20931"}, {Kind::OtherId, "GK-20931"}}},  // the code pass too
        {"工　　号：A1023", {{Kind::OtherId, "A1023"}}},
        // A product's model after its label, the maker's brand between, is no one's number.
        {"品牌型号：比亚迪牌BYD7005BEV", {}},
        {"品牌型号：大众牌SVW7148NPD    号牌号码", {}},
        {"规格 XK2000-1234", {}},
        {"车辆型号：长安 SC7164BAA6", {}},                          // the make set apart by a blank
        {"厂牌 长安 SC7164BAA6", {{Kind::OtherId, "SC7164BAA6"}}},  // no model label: a code
        // Digits in blank-parted groups after a label, a short last group too; a column of figures
        // (a staff number beside amounts) is no grouped number.
        {"校验码：40215 77193 08264 51937", {{Kind::OtherId, "40215 77193 08264 51937"}}},
        {"订单 5108 2273 9946 0031 817", {{Kind::OtherId, "5108 2273 9946 0031 817"}}},
        {"工号 2041 3300.00 512.50", {}},
        // A staff or operator code after its role, and a licence with its issuer and bracketed year.
        {"业务员代码：33081274  手机", {{Kind::OtherId, "33081274"}}},
        {"操作员：zj0917", {{Kind::OtherId, "zj0917"}}},
        {"受理岗：270046  张三", {{Kind::OtherId, "270046"}}},
        {"执业证号：苏经纪（2019）1176  电话", {{Kind::OtherId, "苏经纪（2019）1176"}}},
        {"序列号 XK2000-1234", {{Kind::OtherId, "XK2000-1234"}}},
        // A code's Chinese prefix set apart from its digits by a blank is part of it; a verb is not,
        // and a word parted from a short number takes nothing.
        {"登记证号：杭犬 3301082026-014472", {{Kind::OtherId, "杭犬 3301082026-014472"}}},
        {"证号 苏犬\t3205062025-001", {{Kind::OtherId, "苏犬\t3205062025-001"}}},
        {"单号是 55081923746", {{Kind::OtherId, "55081923746"}}},
        {"编号：甲 12345", {}},
        // A driving licence's file number after its label, glued to it.
        {"驾驶证档案号420100731592，手机", {{Kind::OtherId, "420100731592"}}},
        // A long number written as a document's serial is taken with 第 and 号; either alone stays out.
        {"认定（第420106120240005521号）", {{Kind::OtherId, "第420106120240005521号"}}},
        {"第420106120240005521期", {{Kind::OtherId, "420106120240005521"}}},
        {"编为420106120240005521号", {{Kind::OtherId, "420106120240005521"}}},
    });
}

// A label's English gloss stands between it and its value (学号 Student No.：…); an English word is
// never the value.
TEST(RulesDocuments, LabelledReferencesWithAGloss) {
    check({
        {"学号 Student No.：2022210489", {{Kind::OtherId, "2022210489"}}},
        {"学号 Student", {}},
        // A Latin label is a word of its own, and a word before a colon is the rest of the label.
        {"CONFIDENTIAL REPORT", {}},
        {"DTSTART;TZID=Asia/Shanghai:20261222T140000", {}},
        {"ID number:   K29301", {}},
        {"ID：K29301", {{Kind::OtherId, "K29301"}}},
        {"工号：HX20170385", {{Kind::OtherId, "HX20170385"}, {Kind::OtherId, "HX20170385"}}},  // and the code pass
    });
}

TEST(RulesDocuments, QuotedTailsTakeTheirKindFromTheWordsBefore) {
    check({
        {"尾号为1234", {{Kind::BankCard, "1234"}}},
        {"身份证尾号1234", {{Kind::IdNumber, "1234"}}},
        {"证件号码末4位：1234", {{Kind::IdNumber, "1234"}}},  // an ID word wins over a phone word
        {"手机尾号为5678", {{Kind::Phone, "5678"}}},
        {"尾号12345", {}},
    });
}

TEST(RulesDocuments, CodesAndProvinceRuns) {
    check({
        {"ABC12345", {{Kind::OtherId, "ABC12345"}}},
        {"A123456789", {{Kind::OtherId, "A123456789"}}},
        {"AB-1234-56", {{Kind::OtherId, "AB-1234-56"}}},
        {"AB1234", {}},
        {"A1234567", {}},
        {"xAB123456", {}},
        {"AB123456x", {}},
        {"京AB123456", {{Kind::OtherId, "京AB123456"}}},
        {"京 AB1234567", {{Kind::OtherId, "京 AB1234567"}}},
        {"北京AB123456", {{Kind::OtherId, "京AB123456"}}},
        {"在沪AB123456", {{Kind::OtherId, "沪AB123456"}}},
        {"京城市中心AB123456", {{Kind::OtherId, "AB123456"}}},  // 京 is more than 3 ideographs back
        {"粤123456789012", {{Kind::OtherId, "粤123456789012"}}},
        {"粤123456789012a", {}},
    });
}

TEST(RulesDocuments, DatesAndGoodsCodesAreNoIds) {
    check({
        // A date with its time is no code, after a label neither.
        {"签发时间 2026-12-15T10:21:44+08:00", {}},
        {"编号：2027-12-31", {}},
        // Codes after a product's or a parking space's label name no one.
        {"货号：BX-20231588", {}},
        {"商品编码：6901234567892", {}},
        {"车位编号：A-0271", {}},
        {"订单号：BX-20231588", {{Kind::OtherId, "BX-20231588"}, {Kind::OtherId, "BX-20231588"}}},
        // Nor do codes in a column of goods; the same codes in an unnamed column are found.
        {"品名,货号,SKU,数量\n保温杯,BX-20231588,SKU100023456,2\n水壶,RS-20231601,SKU100023457,1\n", {}},
        {"品名,编码,数量\n保温杯,BX-20231588,2\n", {{Kind::OtherId, "BX-20231588"}}},
        {"品名      货号           数量\n保温杯    BX-20231588    2\n", {}},
    });
}

TEST(RulesDocuments, ValuesUnderKeyedColumnsAndKeys) {
    const auto keyed = [](const std::vector<Case>& cases) {
        pass_test::check_sorted(rules::docs::keyed_values, cases);
    };
    keyed({
        // Every value of a column whose header names an identifier, in CSV, tab and markdown tables.
        {"序号,姓名,会员编号,积分\n1,王芳,M20260311,320\n2,刘洋,M20260312,150\n",
         {{Kind::OtherId, "M20260311"}, {Kind::OtherId, "M20260312"}}},
        {"name,member_no,points\n\"Zhang Wei\",\"HY0099182\",3\n", {{Kind::OtherId, "HY0099182"}}},
        {"工号\t姓名\n1002\t王芳\n", {{Kind::OtherId, "1002"}}},
        {"| 姓名 | 学号 |\n|---|---|\n| 王芳 | 20230155 |\n", {{Kind::OtherId, "20230155"}}},
        // Columns aligned with blanks, as a PDF's text layer gives them; a row that breaks the columns
        // (a name spaced out) keeps only its first cell in line.
        {"姓名    会员卡号     积分\n王芳    HY00123      320\n刘洋    HY00124      150\n",
         {{Kind::OtherId, "HY00123"}, {Kind::OtherId, "HY00124"}}},
        {"姓名    会员卡号     积分\n王  芳    HY00123      320\n", {}},
        // Rows that wrap onto indented lines: the leading column still lines up, cut short or not; the
        // wrapped lines' cells are under no header.
        {"户号     户主      成员                     人数   电话\n"
         "HG-0101  王芳      王芳 本人；刘洋 夫；\n"
         "                   刘小满 子                3      13800000000\n"
         "HG-0102  刘洋      刘洋 本人                1      13900000000\n"
         "                   工号  A12345\n",
         {{Kind::OtherId, "HG-0101"}, {Kind::OtherId, "HG-0102"}}},
        // A table indented whole reads as one that is not.
        {"  户号     户主      人数\n  HG-0101  王芳      3\n", {{Kind::OtherId, "HG-0101"}}},
        // A blank line ends the table: the next header names its own columns.
        {"户号     户主      人数\nHG-0101  王芳      3\n\n姓名  户号     人数  电话\n刘洋  HG-0102  2     13900000000\n",
         {{Kind::OtherId, "HG-0101"}, {Kind::OtherId, "HG-0102"}}},
        // A value that is no code (a date, a word, a blank cell) stays.
        {"姓名,工号,入职\n王芳,2024-03-01,是\n刘洋,,否\n", {}},
        // A code-shaped column, one value to a row, in a table of people; not when a value repeats or
        // the table names no one.
        {"姓名,编码,积分\n王芳,K2026031,20\n刘洋,K2026032,35\n",
         {{Kind::OtherId, "K2026031"}, {Kind::OtherId, "K2026032"}}},
        {"姓名,编码,积分\n王芳,K2026031,20\n刘洋,K2026031,35\n", {}},
        {"品名,编码,数量\n杯子,K2026031,20\n水壶,K2026032,35\n", {}},
        // JSON keys and key=value lines; the key picks the kind.
        {R"({"member_id": "VIP00381245", "staffId": "E2024017", "wx": "zhou_lb88", "qq": "3815927746"})",
         {{Kind::OtherId, "VIP00381245"},
          {Kind::OtherId, "E2024017"},
          {Kind::WeChat, "zhou_lb88"},
          {Kind::QQ, "3815927746"}}},
        {"memberNo=HY0099182\nstudent_no = 2021301122\n学号=20230155\n{\"准考证号\": \"3101260422\"}",
         {{Kind::OtherId, "HY0099182"},
          {Kind::OtherId, "2021301122"},
          {Kind::OtherId, "20230155"},
          {Kind::OtherId, "3101260422"}}},
        // Keys that name no identifier, a key glued into a longer word and a mobile number under a
        // chat key (the digit pass's phone) give nothing.
        {"id=12345\nname=HY0099182\nmyqq=3815927746\nwx: 13912345678", {}},
        // A long run of digits under a card key is left to the digit pass (a bank card's kind).
        {"card_no=6222020200112233445", {}},
        // An e-bike's plate after its label.
        {"电动车牌号：南昌1234567，电瓶车牌照 杭州0012345",
         {{Kind::LicensePlate, "南昌1234567"}, {Kind::LicensePlate, "杭州0012345"}}},
    });
}

TEST(RulesDocuments, RomanisedNames) {
    check({
        {"ZHANG SAN", {{Kind::Person, "ZHANG SAN"}}},
        {"LI XIAO MING", {{Kind::Person, "LI XIAO MING"}}},
        {"LI SI", {}},
        {"WANG HEALTH", {}},
        {"THE NEW YORK", {}},
        {"xZHANG SAN", {}},
        {"Dear ZHANG SAN,", {{Kind::Person, "ZHANG SAN"}}},
    });
}

TEST(RulesDocuments, BuildingUnits) {
    check({
        {"3栋2单元501室、", {{Kind::Address, "3栋2单元501室"}}},
        {"科技楼3层301室", {{Kind::Address, "科技楼3层301室"}}},
        {"A座12层1201室", {{Kind::Address, "12层1201室"}}},
        {"3号5号", {}},
        {"1座12层", {}},
        {"12-3号5号", {{Kind::Address, "12-3号5号"}}},  // a hyphen counts as a unit marker
        // A line break after the last group stays out of the span, so masking keeps the line.
        {"3栋2单元\n下一行", {{Kind::Address, "3栋2单元"}}},
        // A building and a bare room, a zone and a building, building-unit-room with hyphens.
        {"6栋1103业主", {{Kind::Address, "6栋1103"}}},
        {"2号楼1406", {{Kind::Address, "2号楼1406"}}},
        {"B区6栋", {{Kind::Address, "B区6栋"}}},
        {"花园3-2-301", {{Kind::Address, "3-2-301"}}},
        {"12-10-1203", {{Kind::Address, "12-10-1203"}}},
        // A date written day first is a date, not a building, unit and room.
        {"issued 21-06-2023, valid", {{Kind::Date, "21-06-2023"}}},
        {"born 30-11-1987", {{Kind::Date, "30-11-1987"}}},
        {"楼栋32-06-2023", {{Kind::Address, "32-06-2023"}}},  // no day of a month
        {"3栋", {}},
        {"2024-1-150", {}},  // glued to a longer number's digits? no: the first part is four digits
        {"型号12-3-4567-8", {}},
        // Buildings listed one after another are parts of an estate; a list with a unit or a room is
        // an address still.
        {"12点6栋、7栋停水", {}},
        {"3号楼, 5号楼检修", {}},
        {"3栋2单元、501室", {{Kind::Address, "3栋2单元、501室"}}},
        // A Hong Kong flat: a block counted with 第, its floor and the flat's letter.
        {"單位：第5座 17楼 C室", {{Kind::Address, "第5座 17楼 C室"}}},
        {"12楼B室", {{Kind::Address, "12楼B室"}}},
        {"第3座12楼", {}},  // no flat: a block and a floor only
    });
}

TEST(RulesDocuments, ListsAreWellFormed) {
    using list_checks::expect_chars;
    using list_checks::expect_words;
    using list_checks::split;
    expect_chars("LEAD_IN", rules::docs::LEAD_IN, /*han=*/false);  // brackets and 、 among them
    EXPECT_EQ(rules::docs::LEAD_IN.substr(0, rules::docs::LEAD_IN_BEFORE_ZI), U"据照按依由经见于及和与、的");
    expect_chars("CUT", rules::docs::CUT);
    expect_chars("PROVINCE_ABBRS", rules::docs::PROVINCE_ABBRS);
    expect_words("CTXID_LABELS", split(rules::docs::CTXID_LABELS), {.han = false});  // 店铺ID, 证 号
    expect_words("COURIERS", split(rules::docs::COURIERS), {.han = false});          // EMS
    const auto latin = split(rules::docs::LATIN_STOP, ' ');
    expect_words("LATIN_STOP", latin, {.han = false});
    for (auto w : latin) EXPECT_TRUE(std::all_of(w.begin(), w.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) << w;
}

}  // namespace
