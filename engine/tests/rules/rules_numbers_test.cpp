// Digit runs (phones, landlines, identity numbers, bank cards) and parenthesised landlines.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pass_test_support.h"
#include "quorl/char_text.h"
#include "quorl/rules.h"
#include "rules/numbers.h"
#include "rules/passes.h"

namespace {

using namespace quorl;

using Hit = std::pair<Kind, std::string>;

// What a pass finds, in the order it pushes.
std::vector<Hit> run(void (*pass)(const CharText&, rules::Spans&), const std::string& text) {
    return pass_test::run_pass(pass, text);
}

// --- Fixture helpers: the public check-digit algorithms, written independently of the engine ---

// The 18-char identity number with the correct check char for 17 digits.
std::string with_id_check(const std::string& body17) {
    static const int w[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    int sum = 0;
    for (int i = 0; i < 17; ++i) sum += (body17[i] - '0') * w[i];
    return body17 + "10X98765432"[sum % 11];
}

bool luhn(const std::string& d) {
    int sum = 0;
    for (std::size_t k = 0; k < d.size(); ++k) {
        int x = d[d.size() - 1 - k] - '0';
        if (k % 2) x = x * 2 > 9 ? x * 2 - 9 : x * 2;
        sum += x;
    }
    return sum % 10 == 0;
}

// `body` with the digit appended that makes it pass Luhn.
std::string with_luhn(const std::string& body) {
    for (char c = '0'; c <= '9'; ++c)
        if (luhn(body + c)) return body + c;
    return {};
}

// `body` with a last digit that fails Luhn.
std::string without_luhn(const std::string& body) {
    for (char c = '0'; c <= '9'; ++c)
        if (!luhn(body + c)) return body + c;
    return {};
}

// A well-formed identity number (born 1990-03-07) whose check char is a digit.
const std::string ID = with_id_check("11010119900307747");
// The same with a wrong check digit that also fails Luhn, so nothing else claims it bare.
std::string wrong_id() {
    for (char c = '0'; c <= '9'; ++c) {
        std::string s = ID.substr(0, 17) + c;
        if (s != ID && !luhn(s)) return s;
    }
    return {};
}

TEST(IdChecksum, WellFormedNumbers) {
    // A number whose check char is X.
    std::string with_x;
    for (int serial = 100; serial < 1000 && with_x.empty(); ++serial) {
        std::string s = with_id_check("44030519851224" + std::to_string(serial));
        if (s.back() == 'X') with_x = s;
    }
    ASSERT_FALSE(with_x.empty());
    std::string lower_x = with_x.substr(0, 17) + "x";

    struct Case {
        std::string s;
        bool ok;
    };
    const std::vector<Case> cases = {
        {ID, true},
        {with_x, true},
        {lower_x, true},                              // x and X are the same
        {wrong_id(), false},                          // wrong check char
        {with_id_check("11010119901307747"), false},  // month 13, check char fits
        {with_id_check("11010119900007747"), false},  // month 00
        {with_id_check("11010119900300747"), false},  // day 00
        {with_id_check("11010119900332747"), false},  // day 32
        {with_id_check("11010119900231747"), true},   // 31 February: the day's fit is not tested
        {ID.substr(0, 17), false},                    // 17 chars
        {ID + "1", false},                            // 19 chars
        {"A" + ID.substr(1), false},                  // a letter among the first 17
    };
    for (const auto& c : cases) EXPECT_EQ(rules::id_checksum_ok(c.s), c.ok) << c.s;
}

TEST(DigitRuns, Classification) {
    const std::string card16 = with_luhn("622202100112345");     // Luhn-valid
    const std::string card62 = without_luhn("621700000123456");  // fails Luhn, 62 prefix
    const std::string card43 = without_luhn("436742000123456");  // fails Luhn, no 62 prefix
    const std::string card19 = with_luhn("621226020000123456");  // 19 digits
    const std::string bad = wrong_id();
    ASSERT_FALSE(card16.empty());
    ASSERT_FALSE(card62.empty());
    ASSERT_FALSE(card43.empty());
    ASSERT_FALSE(bad.empty());
    ASSERT_FALSE(bad.starts_with("62"));

    struct Case {
        std::string text;
        std::vector<Hit> expected;
    };
    const std::vector<Case> cases = {
        // A run that starts with a date is no number: the date and the hour after it are not a card
        // (after 账号), and what follows the date is read on its own.
        {"回单账号 交易时间 2025-04-28 16:42:07", {}},
        {"账户 2024-11-03 09", {}},
        {"电话 2025-04-28 13812345678", {{Kind::Phone, "13812345678"}}},
        // Service numbers whole, never a landline of their tail.
        {"客服电话400-820-8820", {{Kind::Landline, "400-820-8820"}}},
        {"热线 800 810 8888。", {{Kind::Landline, "800 810 8888"}}},
        // Mobile phones, bare, with +86 and spaces, as a 13-digit run.
        {"13812345678", {{Kind::Phone, "13812345678"}}},
        {"拨打+86 138 1234 5678吧", {{Kind::Phone, "+86 138 1234 5678"}}},
        {"8613812345678", {{Kind::Phone, "8613812345678"}}},
        {"8621123456789", {}},  // 86 then not 1: one group, no keywords
        {"12812345678", {}},    // second digit 2
        // Two mobiles side by side: none as a whole, two phones by splitting.
        {"13812345678 13912345678", {{Kind::Phone, "13812345678"}, {Kind::Phone, "13912345678"}}},
        // +86 with an area code whose first digit is not 1 is a landline; with 10 it is nothing.
        {"+86 21 1234 5678", {{Kind::Landline, "+86 21 1234 5678"}}},
        {"+86-21-1234-5678", {{Kind::Landline, "+86-21-1234-5678"}}},
        {"+86 10 1234 5678", {}},
        // Letters before the run.
        {"AB13812345678", {}},                               // upper case: nothing
        {"tel13812345678", {{Kind::Phone, "13812345678"}}},  // lower case: only a mobile
        {"abc8613812345678", {}},
        {"ID0 13812345678", {{Kind::Phone, "13812345678"}}},  // a later group is classified normally
        // A run cut off right after another digit is ignored, as is one followed by a digit.
        {"1+8613812345678", {}},
        {"1381234567X8", {}},
        // Identity numbers: checksum alone, or a keyword for a wrong check char.
        {ID, {{Kind::IdNumber, ID}}},
        {"身份证号码" + ID, {{Kind::IdNumber, ID}}},
        {bad, {}},
        {"身份证号码：" + bad, {{Kind::IdNumber, bad}}},
        {"证件号 " + bad, {{Kind::IdNumber, bad}}},
        // Inside a file name or a token a well-formed number is one whatever lower-case letters lead
        // into it; a wrong check char there, or a capital before it (a code's prefix), makes it part
        // of a code.
        {"photo=p_" + ID + ".jpg", {{Kind::IdNumber, ID}}},
        {"zp" + ID + ".jpg", {{Kind::IdNumber, ID}}},
        {"zp" + bad + ".jpg", {}},
        {"G" + ID, {}},
        // 15 digits (failing Luhn) need an identity word close before them.
        {"110101900307747", {}},
        {"身份证：110101900307747", {{Kind::IdNumber, "110101900307747"}}},
        {"身份号：110101900307747", {}},  // 身份号 is not a word for 15-digit numbers
        // Bank cards: Luhn, the 62 prefix, or a card or account word.
        {card16, {{Kind::BankCard, card16}}},
        {card19, {{Kind::BankCard, card19}}},
        {card62, {{Kind::BankCard, card62}}},
        {card43, {}},
        {"卡号：" + card43, {{Kind::BankCard, card43}}},
        {"开户行：工商银行 " + card43, {{Kind::BankCard, card43}}},  // an account word, not a card word
        {"账号：123456789012", {{Kind::BankCard, "123456789012"}}},  // an account, not a 12-digit phone
        // Phones of 10 or 12 digits only after a phone word.
        {"手机：1381234567", {{Kind::Phone, "1381234567"}}},
        {"1381234567", {}},
        // Landlines led by 0: separated, or after a landline word.
        {"021-12345678", {{Kind::Landline, "021-12345678"}}},
        {"021—12345678", {{Kind::Landline, "021—12345678"}}},
        {"0755－8765432", {{Kind::Landline, "0755－8765432"}}},
        {"02112345678", {}},
        {"传真02112345678", {{Kind::Landline, "02112345678"}}},
        // Short landlines only right after a short-landline word.
        {"电话：12345678", {{Kind::Landline, "12345678"}}},
        {"分机 1234567", {{Kind::Landline, "1234567"}}},
        {"12345678", {}},
        {"电话是我们最常用的联系工具之一，号码12345678", {}},  // keyword too far back
        // A date written with hyphens, year first, is no landline after 电话, whole or in a longer run;
        // digits grouped otherwise still are.
        {"电话是多少？\n[2024-05-06 09:16]", {}},
        {"电话 1998-7-1", {}},
        {"电话：2024-0506", {{Kind::Landline, "2024-0506"}}},
        {"电话：2024-13-06", {{Kind::Landline, "2024-13-06"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(run(rules::digit_runs, c.text), c.expected) << c.text;
}

TEST(DigitRuns, CardWrittenInGroups) {
    // A Luhn-valid card written in groups of four is one run and one span.
    const std::string card = with_luhn("622202100112345");
    const std::string grouped =
        card.substr(0, 4) + " " + card.substr(4, 4) + " " + card.substr(8, 4) + " " + card.substr(12);
    EXPECT_EQ(run(rules::digit_runs, grouped), (std::vector<Hit>{{Kind::BankCard, grouped}}));
}

TEST(DigitRuns, ANumberBrokenByAWrappedLineIsFoundWhole) {
    // A wrapped line of a page breaks a card or an identity number; its rest starts the next line.
    const std::string card = with_luhn("622848040217335661");  // 19 digits
    const std::string lead = "付至甲方账户：中国农业银行青岛崂山支行 ";
    const std::string id = with_id_check("44010619800521311");
    struct Case {
        std::string text;
        std::string whole;  // the number found over the break, or "" for none
    };
    const std::string broken = card.substr(0, 15) + "\n" + card.substr(15);
    const std::string id_broken = id.substr(0, 10) + "\n" + id.substr(10);
    const Case cases[] = {
        {lead + broken + "。", broken},
        {"出租方（甲方）：羊舌振宇，身份证号码：" + id_broken + "，电话", id_broken},
        // A short line (a form's field) is not wrapped; nor is a line whose digits begin a table's row
        // or go on into a word (a quantity).
        {"卡号：" + card.substr(0, 10) + "\n" + card.substr(10) + "。", ""},
        {"1\t张三\t农业银行\t" + card.substr(0, 16) + "\n" + card.substr(16) + "\t李四", ""},
        {lead + card.substr(0, 16) + "\n" + card.substr(16) + "元", ""},
    };
    for (const Case& c : cases) {
        std::string over_break;
        for (const Hit& h : run(rules::digit_runs, c.text))
            if (h.second.find('\n') != std::string::npos) over_break = h.second;
        EXPECT_EQ(over_break, c.whole) << c.text;
    }
}

TEST(DigitRuns, SplitIntoWindows) {
    // None as a whole; the groups are tried in windows, longest first, each group used once.
    EXPECT_EQ(run(rules::digit_runs, "13812345678 " + ID),
              (std::vector<Hit>{{Kind::Phone, "13812345678"}, {Kind::IdNumber, ID}}));
    EXPECT_EQ(run(rules::digit_runs, "138 1234 5678 13912345678"),
              (std::vector<Hit>{{Kind::Phone, "138 1234 5678"}, {Kind::Phone, "13912345678"}}));
    // A window of three groups (a separated landline) wins over the shorter windows inside it.
    EXPECT_EQ(run(rules::digit_runs, "13912345678 021 1234 5678"),
              (std::vector<Hit>{{Kind::Landline, "021 1234 5678"}, {Kind::Phone, "13912345678"}}));
}

TEST(DigitRuns, OnlySevenEightAndTenToTwentyFiveDigitsAreEverClassified) {
    // Windows of other lengths are skipped unasked; this holds them to it, with every keyword before
    // the candidate and digit strings of each shape the classifications look at.
    std::vector<char32_t> chars;
    for (char32_t c : std::u32string(U"身份证证件号卡号银行卡账号电话手机座机传真分机")) chars.push_back(c);
    const std::size_t pos = chars.size();
    for (std::size_t len = 1; len <= 40; ++len) {
        const bool accepted = len == 7 || len == 8 || (len >= 10 && len <= 25);
        if (accepted) continue;
        for (std::string lead : {"1", "13", "86", "8613", "0", "62", "9"}) {
            std::string d = lead;
            while (d.size() < len) d += '7';
            d.resize(len);
            for (bool separated : {false, true})
                EXPECT_FALSE(rules::classify_digits(chars, pos, d, separated)) << d << " separated " << separated;
        }
    }
}

TEST(DigitRuns, LongRunsOfSmallGroupsKeepTheirWindows) {
    // One run of 61 groups: thirty zeros, a mobile number, thirty zeros. Longest windows first: 19
    // zeros pass Luhn (a card), the mobile number stands alone, and the 11 zeros left on each side
    // are a landline; no group joins two spans. Spans come out longest window first.
    std::string zeros;
    for (int i = 0; i < 30; ++i) zeros += "0 ";
    const std::string card = "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0", rest = "0 0 0 0 0 0 0 0 0 0 0";
    EXPECT_EQ(run(rules::digit_runs, zeros + "13812345678 " + zeros), (std::vector<Hit>{{Kind::BankCard, card},
                                                                                        {Kind::BankCard, card},
                                                                                        {Kind::Landline, rest},
                                                                                        {Kind::Landline, rest},
                                                                                        {Kind::Phone, "13812345678"}}));
}

TEST(DigitRuns, ParenthesisedLandlines) {
    struct Case {
        std::string text;
        std::vector<Hit> step1, step2;
    };
    const std::vector<Case> cases = {
        {"（021）12345678", {}, {{Kind::Landline, "（021）12345678"}}},
        {"(0755) 8765-4321", {}, {{Kind::Landline, "(0755) 8765-4321"}}},
        {"电话（021）12345678", {{Kind::Landline, "12345678"}}, {{Kind::Landline, "（021）12345678"}}},
        // Two-digit area codes with a seven- or eight-digit number (Taiwan).
        {"(03)425-7718", {}, {{Kind::Landline, "(03)425-7718"}}},
        {"电话 (02)2712-3456", {{Kind::Landline, "2712-3456"}}, {{Kind::Landline, "(02)2712-3456"}}},
        {"（21）12345678", {}, {}},  // the area code starts with 0
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(rules::digit_runs, c.text), c.step1) << c.text;
        EXPECT_EQ(run(rules::parenthesised_landlines, c.text), c.step2) << c.text;
    }
}

TEST(RulesHub, PhoneAndIdNumberInCodePoints) {
    const std::string text = "电话：13812345678，身份证号码" + ID;
    CharText t(text);
    auto spans = rules::detect(t);
    auto has = [&](Span s) { return std::find(spans.begin(), spans.end(), s) != spans.end(); };
    EXPECT_TRUE(has(Span{3, 14, Kind::Phone, Source::Rule}));
    EXPECT_TRUE(has(Span{20, 38, Kind::IdNumber, Source::Rule}));
    EXPECT_TRUE(rules::detect(CharText("")).empty());
}

}  // namespace
