// Simple identifiers: e-mail, credit code, passport, plates, IP, WeChat, QQ, handles and regional phones.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pass_test_support.h"
#include "quorl/char_text.h"
#include "rules/numbers.h"
#include "rules/passes.h"

namespace {

using namespace quorl;

using Hit = std::pair<Kind, std::string>;

// What the simple-identifier passes find, in the order they push.
std::vector<Hit> run(const std::string& text) { return pass_test::run_pass(rules::simple_identifiers, text); }

// --- Fixture helpers: the public check-character algorithms, written independently of the engine ---

const std::string ALPHABET = "0123456789ABCDEFGHJKLMNPQRTUWXY";

// The 18-char credit code with the correct check char for 17 chars of the alphabet.
std::string with_credit_check(const std::string& body17) {
    int sum = 0, weight = 1;
    for (int i = 0; i < 17; ++i) {
        sum += static_cast<int>(ALPHABET.find(body17[i])) * weight;
        weight = weight * 3 % 31;
    }
    int check = (31 - sum % 31) % 31;
    return body17 + ALPHABET[check];
}

// The identity-number check char of 17 digits.
char id_check(const std::string& body17) {
    static const int w[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    int sum = 0;
    for (int i = 0; i < 17; ++i) sum += (body17[i] - '0') * w[i];
    return "10X98765432"[sum % 11];
}

// An all-digit credit code led by `first` whose digits 11–12 are 00, so it is never a well-formed
// identity number.
std::string all_digit_credit(char first) {
    for (int serial = 100; serial < 1000; ++serial) {
        std::string code = with_credit_check(std::string(1, first) + "1110000000000" + std::to_string(serial));
        if (code.back() >= '0' && code.back() <= '9') return code;
    }
    return {};
}

// An all-digit code starting with 1 that is both a valid credit code and a well-formed identity number.
std::string credit_and_id() {
    for (int serial = 0; serial < 100000; ++serial) {
        std::string body = "11010119900307" + std::to_string(100 + serial % 900);
        body[13] = static_cast<char>('1' + serial / 900 % 9);  // day 01–09 varies too
        std::string code = with_credit_check(body);
        if (code.back() >= '0' && code.back() <= '9' && code.back() == id_check(body)) return code;
    }
    return {};
}

TEST(CreditCode, Checksum) {
    const std::string good = with_credit_check("91350100M000100Y4");
    struct Case {
        std::string s;
        bool ok;
    };
    const std::vector<Case> cases = {
        {good, true},
        {good.substr(0, 17) + (good.back() == '0' ? '1' : '0'), false},  // wrong check char
        {good.substr(0, 17), false},
        {"9135010OM000100Y4" + std::string(1, good.back()), false},  // O is not in the alphabet
        {with_credit_check("91350100M000100Y4").substr(0, 8) + "m000100Y4" + good.back(), false},  // lower case
    };
    for (const auto& c : cases) EXPECT_EQ(rules::credit_code_ok(c.s), c.ok) << c.s;
}

TEST(SimpleIdentifiers, CreditCodes) {
    const std::string letters9 = with_credit_check("91350100M000100Y4");
    const std::string letters2 = with_credit_check("21350100M000100Y4");
    const std::string digits9 = all_digit_credit('9');
    const std::string digits5 = all_digit_credit('5');
    const std::string digits2 = all_digit_credit('2');
    const std::string both = credit_and_id();
    ASSERT_FALSE(both.empty());
    ASSERT_FALSE(digits2.empty());
    ASSERT_TRUE(rules::id_checksum_ok(both));
    ASSERT_FALSE(rules::id_checksum_ok(digits9));

    struct Case {
        std::string text;
        std::vector<Hit> expected;
    };
    const std::vector<Case> cases = {
        {"代码" + letters9 + "。", {{Kind::CreditCode, letters9}}},
        {digits9, {{Kind::CreditCode, digits9}}},
        {digits5, {{Kind::CreditCode, digits5}}},
        {both, {}},  // also an identity number: needs a context word
        {"统一社会信用代码：" + both, {{Kind::CreditCode, both}}},
        {"纳税人识别号 " + both, {{Kind::CreditCode, both}}},
        {digits2, {}},  // all digits must start with 1, 5 or 9
        {letters2, {{Kind::CreditCode, letters2}}},
        {"A" + letters9, {}},
        {letters9 + "1", {}},
        {letters9 + "b", {}},
        {letters9.substr(0, 17) + (letters9.back() == '0' ? "1" : "0"), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(run(c.text), c.expected) << c.text;
}

TEST(SimpleIdentifiers, Table) {
    struct Case {
        std::string text;
        std::vector<Hit> expected;
    };
    const std::vector<Case> cases = {
        // Accounts of a service after their label, to the end of the value; digits alone are a bank's.
        {"宽带账号：dg0769a2281937", {{Kind::Account, "dg0769a2281937"}}},
        {"用户名 zhang_wei88。", {{Kind::Account, "zhang_wei88"}}},
        {"账号：6222021001123456", {}},
        {"账号：Chen Jing", {}},  // a name written out, whole for the name passes
        // A WeChat id after its English label.
        {"WeChat: kevin_2019", {{Kind::WeChat, "kevin_2019"}}},
        // E-mail: no neighbour tests.
        {"邮箱：zhang.san+work@mail.example.com。", {{Kind::Email, "zhang.san+work@mail.example.com"}}},
        {"name@host", {}},
        // Passports: a letter after is fine, a digit after or a letter or digit before is not.
        {"护照G12345678A", {{Kind::Passport, "G12345678"}}},
        {"EA1234567", {{Kind::Passport, "EA1234567"}}},
        {"P1234567", {{Kind::Passport, "P1234567"}}},
        {"AG12345678", {}},
        {"E123456789", {}},
        // Licence plates: at least 5 counted chars after the province; '·' never counts.
        {"京A12345", {{Kind::LicensePlate, "京A12345"}}},
        {"粤B·D12345", {{Kind::LicensePlate, "粤B·D12345"}}},
        {"沪A 1234学", {{Kind::LicensePlate, "沪A 1234学"}}},
        {"京A·12××", {{Kind::LicensePlate, "京A·12××"}}},
        {"京A·1××", {}},
        {"京Ａ１２＊＊", {{Kind::LicensePlate, "京Ａ１２＊＊"}}},
        {"京A1234567", {}},  // glued to a following digit
        {"老协12345号", {{Kind::LicensePlate, "老协12345"}}},
        {"老协1234567", {}},
        // IPv4: each part 0–255 in ASCII digits, no letter or digit glued on either side.
        {"服务器10.0.0.1上", {{Kind::Ip, "10.0.0.1"}}},
        {"010.001.000.255", {{Kind::Ip, "010.001.000.255"}}},
        {"192.168.1.256", {}},
        {"a10.0.0.1", {}},
        {"10.0.0.1b", {}},
        {"１０.0.0.1", {}},  // full-width digits are not read
        // IPv6: eight groups, or fewer with one "::" and a group of three or four hex digits; a clock, a
        // MAC address or two "::" are none.
        {"ip=2409:8a1e:6f21:3c40:a91d:2e07:5b3f:11c8 ok", {{Kind::Ip, "2409:8a1e:6f21:3c40:a91d:2e07:5b3f:11c8"}}},
        {"来源 fe80::9a2c:41ff:fe07 登录", {{Kind::Ip, "fe80::9a2c:41ff:fe07"}}},
        {"10:42:07 重启", {}},
        {"MAC 3C:5A:B4:01:7E:22", {}},
        {"比分 1::2", {}},
        {"fe80::9a2c::fe07", {}},
        // A web address without its scheme, a site and a path: whole; a site alone is the domain pass's.
        {"主页 linkedin.com/in/lin-yuqiao-07 欢迎", {{Kind::Url, "linkedin.com/in/lin-yuqiao-07"}}},
        {"见 weibo.com/u/7730158，", {{Kind::Url, "weibo.com/u/7730158"}}},
        {"官网 example.com 查询", {}},
        {"mail li@site.com/x", {{Kind::Email, "li@site.com"}}},
        // A landline written the international way, its area code in brackets.
        {"拨入：+86 (755) 2688 3021", {{Kind::Landline, "+86 (755) 2688 3021"}}},
        {"Tel +44 (0)20 7946 0321.", {{Kind::Landline, "+44 (0)20 7946 0321"}}},
        {"+1 (2) 3", {}},
        // WeChat: the id only, 6 to 20 chars.
        {"微信号：wxid_abc123，", {{Kind::WeChat, "wxid_abc123"}}},
        {"加vx abcdef", {{Kind::WeChat, "abcdef"}}},
        {"微信：abc12", {}},
        // QQ: the number only, 5 to 11 digits not led by 0.
        {"QQ：123456789", {{Kind::QQ, "123456789"}}},
        {"扣扣群号码是12345。", {{Kind::QQ, "12345"}}},
        {"qq 号为 10001", {{Kind::QQ, "10001"}}},
        {"QQ：1234", {}},
        {"QQ 01234", {}},
        {"QQ：12345a", {}},
        // Words asking to be reached there may stand between the label and the value; then the id must
        // hold a digit, '_' or '-' (a plain word goes on with the sentence).
        {"报名表发在群公告了，或者微信发我 luxd_1979", {{Kind::WeChat, "luxd_1979"}}},
        {"有事vx搜 qiao-2021 就行", {{Kind::WeChat, "qiao-2021"}}},
        {"WeChat联系我：mei_ling88", {{Kind::WeChat, "mei_ling88"}}},
        {"微信联系我 Thanks", {}},
        {"QQ联系 20481357", {{Kind::QQ, "20481357"}}},
        {"扣扣私聊我：765432198", {{Kind::QQ, "765432198"}}},
        // The plates of electric bikes and other local plates: a city, a letter, five or six digits; after
        // a plate label, any place of two or three chars.
        {"驾驶电动自行车　号牌：杭州A55072", {{Kind::LicensePlate, "杭州A55072"}}},
        {"车是苏州 D·36127", {{Kind::LicensePlate, "苏州 D·36127"}}},
        {"车牌号为临安B20931。", {{Kind::LicensePlate, "临安B20931"}}},
        {"杭州A5507", {}},     // four digits
        {"杭州A5507219", {}},  // glued to more digits
        {"临安B20931", {}},    // a place of no table, without a label
        // A plate with a blank after its second letter; after a label, a plate of Hong Kong or Macau.
        {"车辆：白色轿车 沪AF 20931", {{Kind::LicensePlate, "沪AF 20931"}}},
        {"車位：B1-08  车牌：KT 5120", {{Kind::LicensePlate, "KT 5120"}}},
        {"车牌：KT 51203", {}},
        // An id WeChat made itself, whole wherever it stands.
        {"转账备注 wxid_q3n8xk20ab（郑）", {{Kind::WeChat, "wxid_q3n8xk20ab"}}},
        // Messenger handles after their label; a plain word only after a colon, no label inside a word.
        {"LINE：mei_ting88 手机：略", {{Kind::OtherId, "mei_ting88"}}},
        {"IG @sunny.day_07", {{Kind::OtherId, "sunny.day_07"}}},
        {"Skype: live:.cid.7d30be12 (evenings)", {{Kind::OtherId, "live:.cid.7d30be12"}}},
        {"Line up early", {}},
        {"deadline: abc_12", {}},
        // A courier's waybill with its letters, whole with its blanks; too few digits is none.
        {"已发货 顺丰 SF 2207 4418 0356", {{Kind::OtherId, "SF 2207 4418 0356"}}},
        {"京东 JDVB033186275041 已签收", {{Kind::OtherId, "JDVB033186275041"}}},
        {"SF 2207 4418", {}},
        // A Taiwan landline with its two-digit area code, whole; a date or a longer code is none.
        {"電話：04-22583106 傳真", {{Kind::Landline, "04-22583106"}}},
        {"2024-05-12", {}},
        {"A1-02-2258310", {}},
        // Eight digits in two fours are a phone in a text about Hong Kong or Macau only, and never a
        // piece of a longer spaced run.
        {"香港聯絡人 9123 4567", {{Kind::Phone, "9123 4567"}}},
        {"联系人 9123 4567", {}},
        {"新加坡会馆 秘书 8815 2260", {{Kind::Phone, "8815 2260"}}},
        {"香港 卡号 6222 0210 0112 3456", {}},
        {"香港 金額 9,123 4567", {}},
        // A number after a messenger reached by one, in any text; too few digits or a figure is none.
        {"經紀 WhatsApp 6230 8814，有事搵佢", {{Kind::Phone, "6230 8814"}}},
        {"Signal: 0912 338 104 (after 6pm)", {{Kind::Phone, "0912 338 104"}}},
        {"WhatsApp 2024 群组 共 318 人", {}},
        {"Telegram 1.250.000 users", {}},
        // A place's country code in brackets before its eight digits, whole.
        {"香港 (852) 2388 0417 | office", {{Kind::Landline, "(852) 2388 0417"}}},
        {"（65）6221-0457", {{Kind::Landline, "（65）6221-0457"}}},
        {"(852) 2388 04171", {}},
        {"香港 HKID Y771836(8)   6310 2207", {{Kind::Phone, "6310 2207"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(run(c.text), c.expected) << c.text;
}

TEST(SimpleIdentifiers, PassOrderAndCodePoints) {
    // Passes run in their fixed order, each over the whole text; positions are code points.
    const std::string text = "QQ：12345 邮箱a@b.cn 京A12345";
    CharText t(text);
    rules::Spans out;
    rules::simple_identifiers(t, out);
    const std::vector<Span> expected = {
        {11, 17, Kind::Email, Source::Rule},
        {18, 25, Kind::LicensePlate, Source::Rule},
        {3, 8, Kind::QQ, Source::Rule},
    };
    EXPECT_EQ(out, expected);
}

}  // namespace
