// Labelled identifiers, VINs, property certificates, ages, ethnic groups and health information.
//
// Eleven passes in a fixed order, each scanning the whole text and appending Rule spans. Matches overlap
// freely (a labelled VIN is found by the labelled pass and again by the VIN pass); span resolution
// settles them.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ids.h"
#include "detect/vocabulary.h"
#include "detect/detectors.h"
#include "detect/patterns.h"
#include "detect/span_helpers.h"

namespace quorl::ids {
namespace {

using chars::is_ascii_digit;
using chars::is_white_space;
using rules::chars_after;
using rules::chars_before;
using rules::glued_after;
using rules::glued_before;
using rules::push;
using rules::re_with;

bool ends_with_any(std::u32string_view s, std::initializer_list<std::u32string_view> words) {
    for (auto w : words)
        if (s.ends_with(w)) return true;
    return false;
}
bool starts_with_any(std::u32string_view s, std::initializer_list<std::u32string_view> words) {
    for (auto w : words)
        if (s.starts_with(w)) return true;
    return false;
}
bool is_one_of(std::u32string_view s, std::u32string_view set) {
    return s.size() == 1 && set.find(s.front()) != std::u32string_view::npos;
}

// Lists of invoice numbers after one label ("发票号码分别为12345678、23456789"): every number of
// the list on its own.
void invoice_lists(const CharText& t, std::vector<Span>& out) {
    static LazyRegex R, NUM;
    const Regex& r = re(
        R,
        R"re((?:发票号码|发票号|发票代码|票据号码|票据代码)\s?(?:分别为|分别是|依次为|为|是)?\s?[:：]?\s?((?:No\.?\s?)?\d{8,20}(?:\s?[、，,\-－~～至和及/ ]\s?(?:No\.?\s?)?\d{8,20})+))re");
    const Regex& num = re(NUM, R"re(\d{8,20})re");
    r.for_each_captures(t.text, [&](const Captures& c) {
        Match g = *c.get(1);
        std::string_view list = t.text.substr(g.start, g.end - g.start);
        num.for_each(list,
                     [&](const Match& m) { push(out, t.ch(g.start + m.start), t.ch(g.start + m.end), Kind::Invoice); });
    });
}

// Lists of phone, identity and card numbers after one label (电话：A、B; 身份证：A；B): every item has
// the label's kind, not only the first, which the digit-run pass may find without the label's help.
void labelled_number_lists(const CharText& t, std::vector<Span>& out) {
    static LazyRegex R, ITEM;
    const Regex& r = re(
        R,
        R"re((电话|手机|手机号|手机号码|电话号码|联系电话|联系方式|身份证号码|身份证号|身份证|证件号码|证件号|银行卡号|银行卡|卡号)\s?(?:分别为|分别是|为|是)?\s?[:：]?\s?(\+?[0-9][0-9Xx \-]{6,24}[0-9Xx](?:\s?(?:[、，,；;/]|和|及)\s?\+?[0-9][0-9Xx \-]{6,24}[0-9Xx])+))re");
    const Regex& item = re(ITEM, R"re(\+?[0-9][0-9Xx \-]{6,24}[0-9Xx])re");
    r.for_each_captures(t.text, [&](const Captures& c) {
        const std::string_view label = t.text.substr(c.get(1)->start, c.get(1)->end - c.get(1)->start);
        Match g = *c.get(2);
        std::string_view list = t.text.substr(g.start, g.end - g.start);
        item.for_each(list, [&](const Match& m) {
            std::string digits;
            for (char ch : list.substr(m.start, m.end - m.start))
                if (ch != ' ' && ch != '-' && ch != '+') digits += ch;
            std::optional<Kind> kind;
            if (label.find("身份证") != std::string_view::npos || label.find("证件") != std::string_view::npos) {
                if (digits.size() == 18 || digits.size() == 15) kind = Kind::IdNumber;
            } else if (label.find("卡") != std::string_view::npos) {
                // A shorter card's number is an access, a membership or a campus card's: no bank's, still one.
                if (digits.size() >= 12 && digits.size() <= 19) kind = Kind::BankCard;
                else if (digits.size() >= 6 && digits.size() < 12) kind = Kind::OtherId;
            } else if (digits.size() == 11 && digits[0] == '1') {
                kind = Kind::Phone;
            } else if (digits.size() == 13 && digits.starts_with("861")) {
                kind = Kind::Phone;
            } else if (digits.size() >= 7 && digits.size() <= 12) {
                kind = Kind::Landline;
            }
            if (kind) push(out, t.ch(g.start + m.start), t.ch(g.start + m.end), *kind);
        });
    });
}

// The kinds of identifier written after their label (labels spread out with blanks too: 病 历 号).
void labelled_identifiers(const CharText& t, std::vector<Span>& out) {
    static std::array<LazyRegex, labeled::TABLE.size() + 1> COMPILED;
    for (std::size_t i = 0; i < COMPILED.size(); ++i) {
        const labeled::Row& row = i < labeled::TABLE.size() ? labeled::TABLE[i] : labeled::REGIONAL_ID;
        const Regex& r = re_with(COMPILED[i], [&] {
            return "(?:" + rules::spread_labels(row.labels) + R"re()\s?(?:为|是)?\s?[:：]?\s?()re" +
                   std::string(row.value) + ")";
        });
        r.for_each_captures(t.text, [&](const Captures& c) {
            Match g = *c.get(1);
            std::size_t s = t.ch(g.start), e = t.ch(g.end);
            // A certificate number may run straight into the next word; every other value must end
            // where its code ends.
            if (row.kind != Kind::PropertyCert && glued_after(t, e)) return;
            // A record number printed in two groups (MZ2612 0417) is one: the second group of three to six
            // digits joins it where it stands apart, not where it counts a bed or a year (2床, 2023年).
            if (row.kind == Kind::MedicalNo && e + 1 < t.size() && t.chars[e] == U' ') {
                std::size_t k = e + 1;
                while (k < t.size() && chars::is_ascii_digit(t.chars[k])) ++k;
                const bool apart =
                    k == t.size() || chars::is_white_space(t.chars[k]) || chars::in_set(t.chars[k], U"，,；;。）)");
                if (k - e - 1 >= 3 && k - e - 1 <= 6 && apart) e = k;
            }
            push(out, s, e, row.kind);
        });
    }
}

// Hong Kong identity cards anywhere, with their check digit in brackets (A123456(3), Y281734（7）):
// the letters, the six digits and the check digit must agree, so no label is needed; the brackets and
// the check digit belong to the value. Macau cards (1234567(8)) carry no check we can test: they count
// after a word naming the card or Macau a little before them.
void regional_cards(const CharText& t, std::vector<Span>& out) {
    static LazyRegex HK, MO;
    const Regex& hk = re(HK, R"re([A-Z]{1,2}[0-9]{6} ?[（(][0-9A][)）])re");
    const Regex& mo = re(MO, R"re([1578][0-9]{6} ?[（(][0-9][)）])re");
    auto loose = [&](std::size_t s, std::size_t e) { return glued_before(t, s) || glued_after(t, e); };
    // A word naming the card a little before the number.
    auto named = [&](std::size_t s, std::initializer_list<std::u32string_view> words) {
        const std::u32string_view before = chars_before(t, s, 24);
        return std::ranges::any_of(words, [&](std::u32string_view w) { return before.find(w) != before.npos; });
    };
    // A number whose check digit disagrees is still a card's after a word naming one (a card mistyped, or
    // one of a form's invented examples): taken whole, brackets and check digit with it, never cut.
    hk.for_each(t.text, [&](const Match& m) {
        std::size_t s = t.ch(m.start), e = t.ch(m.end);
        if (loose(s, e)) return;
        if (!hk_card_ok(t.text.substr(m.start, m.end - m.start)) &&
            !named(s, {U"HKID", U"身份证", U"身份證", U"Identity Card", U"ID Card", U"ID No"}))
            return;
        push(out, s, e, Kind::IdNumber);
    });
    mo.for_each(t.text, [&](const Match& m) {
        std::size_t s = t.ch(m.start), e = t.ch(m.end);
        if (loose(s, e)) return;
        if (named(s, {U"澳门", U"澳門", U"Macau", U"Macao", U"MACAU", U"MACAO", U"身份证", U"身份證", U"证件", U"證件",
                      U"ID"}))
            push(out, s, e, Kind::IdNumber);
    });
}

// Bare VINs that pass their check digit.
void vins(const CharText& t, std::vector<Span>& out) {
    static LazyRegex R;
    const Regex& r = re(R, R"re([A-HJ-NPR-Z0-9]{17})re");
    r.for_each(t.text, [&](const Match& m) {
        std::size_t s = t.ch(m.start), e = t.ch(m.end);
        if (vin_ok(t.text.substr(m.start, m.end - m.start)) && !glued_before(t, s) && !glued_after(t, e))
            push(out, s, e, Kind::Vin);
    });
}

// Property certificate numbers, old ("房权证…字第…号") and new ("京(2019)…不动产权第…号") format.
void property_certificates(const CharText& t, std::vector<Span>& out) {
    static LazyRegex OLD, R;
    const Regex& old_format = re(OLD, R"re([\p{Han}]{1,6} ?房 ?权 ?证 ?[\p{Han} ]{0,14}?字 ?第 ?\d{5,15} ?号)re");
    const Regex& new_format = re_with(R, [] {
        std::string p = "[";
        for (char32_t c : rules::docs::PROVINCE_ABBRS) utf8::append(p, c);
        return p +
               R"re(]\s?[（(〔\[]\s?(?:19|20)\d{2}\s?[）)〕\]]\s?[\p{Han}]{0,12}?不动产(?:权|证明)第\s?\d{5,8}\s?号)re";
    });
    for (const Regex* r : {&old_format, &new_format})
        r->for_each(t.text, [&](const Match& m) { push(out, t.ch(m.start), t.ch(m.end), Kind::PropertyCert); });
}

// Taiwan certificates and registrations, their year of the Republic in brackets before the office's
// series ((105)北市经字第01726号, （98）府劳字第3301号): whole wherever they stand, the year with them.
void taiwan_registrations(const CharText& t, std::vector<Span>& out) {
    static LazyRegex R;
    const Regex& r = re(R, R"re([（(]\d{2,3}[）)] ?\p{Han}{1,8}?字第 ?\d{3,12} ?号)re");
    r.for_each(t.text, [&](const Match& m) {
        const std::size_t s = t.ch(m.start), e = t.ch(m.end);
        // After a registration's label the labelled pass took it with its kind.
        if (std::ranges::any_of(out, [&](const Span& o) { return o.start <= s && e <= o.end; })) return;
        push(out, s, e, Kind::OtherId);
    });
}

// Certificates of a province's offices written with their series and year (黔建安B（2023）0041772,
// 皖蜀健2026-03117, 湘建农匠 2022-0315): the province, the office's one to three chars, a letter maybe, the year
// in brackets and the number, or the year (a blank before it maybe) and the number after a dash. A document's number
// ends in 号 (京政发〔2023〕12号): a pass of its own takes it.
void provincial_certificates(const CharText& t, std::vector<Span>& out) {
    static LazyRegex R;
    const Regex& r = re_with(R, [] {
        // The plates' abbreviations and the other short names offices write (黔, 滇, 蜀, 陇, 秦).
        std::string p = "[黔滇蜀陇秦";
        for (char32_t c : rules::docs::PROVINCE_ABBRS) utf8::append(p, c);
        return p + R"re(]\p{Han}{1,3}[A-Z]?(?:[（(〔\[](?:19|20)\d{2}[）)〕\]]\d{5,8}|[ \t]?(?:19|20)\d{2}-\d{4,6}))re";
    });
    r.for_each(t.text, [&](const Match& m) {
        const std::size_t s = t.ch(m.start), e = t.ch(m.end);
        if (glued_after(t, e) || (e < t.size() && (t.chars[e] == U'号' || t.chars[e] == U'-'))) return;
        // Two years joined by a dash are a span of time (苏州2021-2025年), no number.
        if (e - s >= 9 && t.chars[e - 5] == U'-' && (t.chars[e - 4] == U'1' || t.chars[e - 4] == U'2') &&
            (t.chars[e - 3] == U'9' || t.chars[e - 3] == U'0') && (e == t.size() || !is_ascii_digit(t.chars[e])))
            return;
        push(out, s, e, Kind::OtherId);
    });
}

// Certificates of military and armed-police officers, soldiers and civilian staff ("军官证号：南字
// 第2023001号", "持武字第31002233号"): identity documents like a passport. After a certificate label a
// number of any one-char series is taken; standing alone, only one of a military series (军, 武, 海,
// 空, the theatre commands' 南, 北 …) that is not the end of a longer prefix: after a province's
// abbreviation it is an office's document number (京政字第…), after a letter or digit part of a code.
void officer_certificates(const CharText& t, std::vector<Span>& out) {
    static LazyRegex LABELLED, BARE;
    const Regex& labelled = re(
        LABELLED,
        R"re((?:军官|士兵|军人|武警警官|警官|文职干部|文职人员|学员)证(?:号码|编号|号)?\s?(?:为|是)?\s?[:：]?\s?(\p{Han}字第\s?\d{6,10}\s?号))re");
    const Regex& bare = re(BARE, R"re([军武海空南北东西中沈兰济广成政后装参战]字第\s?\d{6,10}\s?号)re");
    std::vector<std::size_t> found;  // starts of the labelled numbers, which the bare search meets again
    labelled.for_each_captures(t.text, [&](const Captures& c) {
        Match g = *c.get(1);
        found.push_back(t.ch(g.start));
        push(out, found.back(), t.ch(g.end), Kind::Passport);
    });
    bare.for_each(t.text, [&](const Match& m) {
        std::size_t s = t.ch(m.start), e = t.ch(m.end);
        if (s > 0 &&
            (chars::in_set(t.chars[s - 1], rules::docs::PROVINCE_ABBRS) || chars::is_ascii_alnum(t.chars[s - 1])))
            return;
        if (std::ranges::binary_search(found, s)) return;
        push(out, s, e, Kind::Passport);
    });
}

// Ages written with "岁", unless the number is a bound of a range or a limit ("18岁以上",
// "不满18岁", "5-10岁").
void ages(const CharText& t, std::vector<Span>& out) {
    static LazyRegex A;
    const Regex& r = re(A, R"re(\d{1,3}\s?(?:周岁|岁)(?:半|\d{1,2}个?月)?)re");
    r.for_each(t.text, [&](const Match& m) {
        std::size_t s = t.ch(m.start), e = t.ch(m.end);
        int value = 0;
        std::size_t i = s;
        for (; i < e && is_ascii_digit(t.chars[i]); ++i) value = value * 10 + static_cast<int>(t.chars[i] - U'0');
        if (i == s) return;  // full-width digits are not read

        std::u32string_view after = chars_after(t, e, 6);
        std::u32string_view before = chars_before(t, s, 5);
        std::u32string_view after_trimmed = rules::trim_white_start(after);
        std::u32string_view before_trimmed = rules::trim_white_end(before);
        if (starts_with_any(after_trimmed, {U"以上", U"以下", U"以内", U"之间", U"及以", U"至", U"到", U"-", U"~",
                                            U"（含）", U"(含)", U"含）"}))
            return;
        if (after.find(U"以下") != std::u32string_view::npos || after.find(U"以上") != std::u32string_view::npos)
            return;
        char32_t prev = s > 0 ? t.chars[s - 1] : 0;
        if (prev && std::u32string_view(U"超于至到-~").find(prev) != std::u32string_view::npos) return;
        if (ends_with_any(before_trimmed, {U"不超过", U"不满", U"未满", U"超过", U"低于", U"高于", U"不低于", U"不高于",
                                           U"小于", U"大于", U"在"}))
            return;
        if (before_trimmed.ends_with(U"年满") && starts_with_any(after, {U"的", U"以", U"、"})) return;

        if (value < 1 || value > 120) return;
        if (prev && (is_ascii_digit(prev) || prev == U'.')) return;
        push(out, s, e, Kind::Age);
    });
}

// Ages after "年龄", "年纪" or "周岁" (a record's "周岁47"), with a following "岁" taken in. A form
// spreads its two-char labels with blanks to line them up ("年    龄：38").
void labelled_ages(const CharText& t, std::vector<Span>& out) {
    static LazyRegex B;
    const Regex& r = re(B, R"re((?:年[ 　]{0,6}龄|年纪|周岁)\s?[:：]?\s?(\d{1,3}))re");
    r.for_each_captures(t.text, [&](const Captures& c) {
        Match g = *c.get(1);
        std::size_t s = t.ch(g.start), e = t.ch(g.end);
        int value = 0;
        for (std::size_t i = s; i < e; ++i) {
            if (!is_ascii_digit(t.chars[i])) return;
            value = value * 10 + static_cast<int>(t.chars[i] - U'0');
        }
        if (e < t.size() && t.chars[e] == U'岁') ++e;
        if (value >= 1 && value <= 120) push(out, s, e, Kind::Age);
    });
}

// Ethnic groups in a personal-data context: after a "民族" label, in brackets after a name, or in
// a record such as "男，汉族，".
void ethnic_groups(const CharText& t, std::vector<Span>& out) {
    static LazyRegex R;
    const Regex& r = re_with(R, [] { return "(?:" + std::string(ethnicity::GROUPS) + ")族"; });
    r.for_each(t.text, [&](const Match& m) {
        std::size_t s = t.ch(m.start), e = t.ch(m.end);
        std::u32string_view before = chars_before(t, s, 10);
        std::u32string_view after = chars_after(t, e, 1);
        std::u32string_view before_trimmed = rules::trim_white_end(before);

        std::u32string squeezed;
        for (char32_t c : before_trimmed)
            if (!is_white_space(c)) squeezed.push_back(c);
        bool label = ends_with_any(squeezed, {U"民族", U"民族:", U"民族："});

        bool bracket = ends_with_any(before_trimmed, {U"（", U"("}) &&
                       (after.empty() || is_one_of(after, U"，,、）)")) && before.size() >= 2 &&
                       chars::is_cjk(before[before.size() - 2]);

        bool record = false;
        if (!before.empty() && std::u32string_view(U"，,、 ").find(before.back()) != std::u32string_view::npos) {
            bool personal =
                before.find(U'男') != std::u32string_view::npos || before.find(U'女') != std::u32string_view::npos ||
                before.find(U'岁') != std::u32string_view::npos || before.find(U"出生") != std::u32string_view::npos;
            record = personal && (after.empty() || is_one_of(after, U"，,、。；; \n"));
        }

        if (label || bracket || record) push(out, s, e, Kind::Ethnicity);
    });
}

// Diagnoses and history after a label and a colon ("诊断：2型糖尿病"), up to the end of the clause.
void labelled_health(const CharText& t, std::vector<Span>& out) {
    static LazyRegex F;
    const Regex& r = re(
        F,
        R"re((?:初步诊断|临床诊断|入院诊断|出院诊断|门诊诊断|诊断结果|诊断|既往病史|既往史|病史|过敏史|家族史|传染病史|残疾类别|残疾等级|伤残等级|伤情鉴定|健康状况)[ \t]*[:：][ \t]*([^\n。；;]{1,60}))re");
    r.for_each_captures(t.text, [&](const Captures& c) {
        Match g = *c.get(1);
        std::size_t s = t.ch(g.start), e = t.ch(g.end);
        while (e > s && (is_white_space(t.chars[e - 1]) || t.chars[e - 1] == U'，' || t.chars[e - 1] == U',')) --e;
        if (e == s || t.chars[s] == U'_' || t.chars[s] == U'＿') return;  // blank form line
        push(out, s, e, Kind::Health);
    });
}

// Diseases after a verb ("患有糖尿病"); after "系" only a carrier or infection status counts.
void diagnosed_diseases(const CharText& t, std::vector<Span>& out) {
    static LazyRegex P;
    const Regex& r = re_with(P, [] {
        return R"re((?:患有|罹患|身患|患上|确诊为|确诊|被诊断为|被诊断出|诊断为|查出|系)([\p{Han}A-Za-z0-9·\-]{0,12}?(?:)re" +
               std::string(health::ENDINGS) + "))";
    });
    r.for_each_captures(t.text, [&](const Captures& c) {
        Match g = *c.get(1);
        std::string_view phrase = t.text.substr(g.start, g.end - g.start);
        if (t.chars[t.ch(c.whole().start)] == U'系' && !phrase.ends_with("携带者") && !phrase.ends_with("感染")) return;
        std::size_t s = t.ch(g.start), e = t.ch(g.end);
        if (e - s < 2 || phrase == "疾病") return;
        push(out, s, e, Kind::Health);
    });
}

// HIV and hepatitis B carrier status.
void carrier_status(const CharText& t, std::vector<Span>& out) {
    static LazyRegex S;
    const Regex& r = re(S, R"re((?:HIV|艾滋病毒?|乙肝病毒|乙型肝炎病毒)(?:阳性|感染者|携带者)|艾滋病(?:人|患者))re");
    r.for_each(t.text, [&](const Match& m) { push(out, t.ch(m.start), t.ch(m.end), Kind::Health); });
}

}  // namespace

bool vin_ok(std::string_view v) {
    if (v.size() != 17) return false;
    static constexpr int WEIGHTS[17] = {8, 7, 6, 5, 4, 3, 2, 10, 0, 9, 8, 7, 6, 5, 4, 3, 2};
    // Transliteration of A..Z; 0 marks I, O and Q, which a VIN never holds.
    static constexpr int LETTERS[26] = {1, 2, 3, 4, 5, 6, 7, 8, 0, 1, 2, 3, 4, 5, 0, 7, 0, 9, 2, 3, 4, 5, 6, 7, 8, 9};
    int sum = 0, letters = 0, digits = 0;
    for (std::size_t i = 0; i < 17; ++i) {
        char c = v[i];
        int value;
        if (c >= '0' && c <= '9') {
            value = c - '0';
            ++digits;
        } else if (c >= 'A' && c <= 'Z' && LETTERS[c - 'A'] != 0) {
            value = LETTERS[c - 'A'];
            ++letters;
        } else {
            return false;
        }
        sum += value * WEIGHTS[i];
    }
    int rem = sum % 11;
    char check = rem == 10 ? 'X' : static_cast<char>('0' + rem);
    return v[8] == check && letters >= 1 && digits >= 5;
}

bool hk_card_ok(std::string_view v) {
    // Letters count 10..35 and the blank before a one-letter prefix 36; weights 9 down to 2 over the
    // prefix (padded to two) and the six digits; the check is (11 - sum mod 11) mod 11, 10 written A.
    std::string code;
    for (char c : v)
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) code += c;
    if (code.size() != 8 && code.size() != 9) return false;
    const char check = code.back();
    code.pop_back();
    if (code.size() == 7) code.insert(code.begin(), ' ');
    int sum = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        const char c = code[i];
        int value;
        if (c == ' ') value = 36;
        else if (c >= 'A' && c <= 'Z' && i < 2) value = c - 'A' + 10;
        else if (c >= '0' && c <= '9' && i >= 2) value = c - '0';
        else return false;
        sum += value * static_cast<int>(9 - i);
    }
    const int want = (11 - sum % 11) % 11;
    return check == (want == 10 ? 'A' : static_cast<char>('0' + want));
}

void detect(const CharText& t, std::vector<Span>& out) {
    invoice_lists(t, out);
    labelled_number_lists(t, out);
    labelled_identifiers(t, out);
    regional_cards(t, out);
    vins(t, out);
    property_certificates(t, out);
    taiwan_registrations(t, out);
    provincial_certificates(t, out);
    officer_certificates(t, out);
    passport_columns(t, out);
    labelled_values(t, out);
    malaysian_numbers(t, out);
    vcard_fields(t, out);
    chat_export_headers(t, out);
    env_settings(t, out);
    numbers_in_file_names(t, out);
    romanised_case_numbers(t, out);
    english_references(t, out);
    container_numbers(t, out);
    items_listed_after_ids(t, out);
    short_year_dates(t, out);
    ages(t, out);
    labelled_ages(t, out);
    ethnic_groups(t, out);
    labelled_health(t, out);
    diagnosed_diseases(t, out);
    carrier_status(t, out);  // 10
}

}  // namespace quorl::ids
