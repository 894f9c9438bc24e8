// Case, document, contract and reference numbers (a pass of the rule hub).
//
// Seventeen passes, each one pattern over the whole text with a small filter, run in a fixed order and
// append to the hub's list. They overlap freely with each other and with the other detectors (an
// order code after "单号" is found by the labelled pass and by the code pass, a card number by the
// digit runs and by the long-number pass); span resolution settles them.
#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "documents_columns.h"
#include "documents_lists.h"
#include "detect/context.h"
#include "passes.h"
#include "detect/span_helpers.h"

namespace quorl::rules {
namespace {

using chars::is_ascii_digit;
using chars::is_ascii_upper;

// Every match of a find pass as a char range.
template <class Fn>
void each_match(const CharText& t, const Regex& r, Fn&& fn) {
    r.for_each(t.text, [&](const Match& m) { fn(t.ch(m.start), t.ch(m.end)); });
}

// Group 1 of every match of a capture pass as a char range (the whole match's start is passed too).
template <class Fn>
void each_group(const CharText& t, const Regex& r, Fn&& fn) {
    r.for_each_captures(t.text, [&](const Captures& c) {
        auto g = c.get(1);
        if (!g) return;
        fn(t.ch(c.whole().start), t.ch(g->start), t.ch(g->end));
    });
}

// 1. Court case numbers: "（2023）京0105民初1234号".
void case_numbers(const CharText& t, Spans& out) {
    static LazyRegex CASE;
    const Regex& r = re(
        CASE,
        R"re([（(〔\[]\s?(?:19|20)\d{2}\s?[）)〕\]]\s?[\p{Han}]{1,2}\d{0,6}[\p{Han}]{1,6}\d+(?:[、,，]\d+)*\s?号)re");
    each_match(t, r, [&](std::size_t s, std::size_t e) { push(out, s, e, Kind::CaseNo); });
}

// 2. Document numbers with a bracketed year: "京政发〔2023〕12号", also with the issuer's sub-office
// bracketed inside its abbreviation ("沪公（徐）受案字〔2026〕1号"). The pattern starts up to 16 chars
// before the bracket, usually inside the sentence; the start is moved past the words that lead into
// the number ("根据", "按照") and to just after the last cut char before the issuer's abbreviation.
void document_numbers(const CharText& t, Spans& out) {
    static LazyRegex DOCNO;
    const Regex& r = re(
        DOCNO,
        R"re([\p{Han}A-Za-z](?:[\p{Han}A-Za-z]| [\p{Han}]|[（(][\p{Han}]{1,3}[）)]){0,15}[〔\[［【]\s?(?:19|20)\d{2}\s?[〕\]］】]\s?(?:[\p{Han}]{0,6}?第)?\s?\d+[0-9A-Za-z]*(?:-\d+)?(?:[、,，]\d+)*\s?号)re");
    each_match(t, r, [&](std::size_t s, std::size_t e) {
        std::size_t p = s;
        while (p < e && in_set(t.chars[p], docs::LEAD_IN)) ++p;
        std::size_t b = p;
        while (b < e && !in_set(t.chars[b], docs::LEFT_YEAR_BRACKETS)) ++b;
        std::size_t start = p;
        for (std::size_t j = b; j > p; --j) {
            if (in_set(t.chars[j - 1], docs::CUT)) {
                // The cut char sits at j - 1; keep the cut only when at least 2 chars are left.
                if (b - j >= 2) start = j;
                break;
            }
        }
        push(out, start, e, Kind::DocNo);
    });
}

// 3. Document numbers with 字 and 第: "京建字2019第123号".
void document_numbers_zi(const CharText& t, Spans& out) {
    static LazyRegex DOCNO2;
    const Regex& r = re(DOCNO2, R"re([\p{Han}]{1,10}字\s?(?:19|20)\d{2}\s?第\s?\d{1,8}\s?号)re");
    const std::u32string_view lead = docs::LEAD_IN.substr(0, docs::LEAD_IN_BEFORE_ZI);
    each_match(t, r, [&](std::size_t s, std::size_t e) {
        while (s < e && in_set(t.chars[s], lead)) ++s;
        push(out, s, e, Kind::DocNo);
    });
}

// Whether a product's model or code label ends before `s`, give or take the maker's brand (品牌型号：比亚迪牌
// BYD7005BEV, 型号 SVW7148NPD, 货号：BX-2023): a model names a kind of product, no one's thing; a
// parking space's number (车位：A-027) names a place.
bool after_model_label(const CharText& t, std::size_t s) {
    static constexpr std::u32string_view LABELS[] = {
        U"型号", U"车型",     U"机型",     U"规格",     U"Model",  U"MODEL",    U"货号", U"款号",
        U"SKU",  U"商品编码", U"商品编号", U"物料编码", U"车位号", U"车位编号", U"车位", U"库位"};
    const auto label_before = [&](std::size_t p) {
        while (p > 0 && (chars::is_white_space(t.chars[p - 1]) || in_set(t.chars[p - 1], U"：:"))) --p;
        return std::ranges::any_of(LABELS, [&](std::u32string_view w) {
            return w.size() <= p && std::u32string_view(t.chars.data() + p - w.size(), w.size()) == w;
        });
    };
    std::size_t p = s;
    while (p > 0 && chars::is_white_space(t.chars[p - 1])) --p;
    if (label_before(p)) return true;
    // The make before the code: "比亚迪牌BYD…", or any word set apart by a blank ("比亚迪 BYD…").
    if (p > 0 && (t.chars[p - 1] == U'牌' || (p < s && chars::is_cjk(t.chars[p - 1])))) {
        std::size_t q = p - 1;
        while (q > 0 && p - q <= 7 && chars::is_cjk(t.chars[q - 1]) && t.chars[q - 1] != U'：') --q;
        return label_before(q);
    }
    return false;
}

// 4. Values after a reference label ("订单号：AB12345"); the label alone decides, even when it ends
// another word (the "号码" of "电话号码"). A value is a code, digits written in blank-parted groups
// ("3092 7815 4420 118"), or a licence number with its issuer and bracketed year ("粤经纪（2020）0317",
// "辽退字（1998）第 04417 号").
// A code's Chinese prefix may stand apart from its digits ("杭犬 3301082026-014472").
void labelled_references(const CharText& t, const docs::GoodsCells& goods, Spans& out) {
    static LazyRegex CTXID;
    const Regex& r = re_with(CTXID, [] {
        return "(?:" + spread_labels(docs::CTXID_LABELS) +
               R"re()(?:[ \t]+[A-Z][A-Za-z]*(?:[ \t]+[A-Za-z.]+){0,2}[ \t]*[:：])?\s?[:：]?\s?(\d{3,6}(?: \d{2,6}){2,7}|[\p{Han}]{1,4}[（(〔\[]\s?(?:19|20)\d{2}\s?[）)〕\]]\s?(?:第\s?)?\d{2,10}(?:\s?号)?|[\p{Han}]{1,2}[ \t]\d{6}[0-9A-Za-z_\-]{0,24}|[\p{Han}]{0,2}[A-Za-z0-9](?:[A-Za-z0-9_\-]|\.[A-Za-z0-9]){4,29}))re";
    });
    // The Chinese chars the value may start with are a prefix of the code ("京A…"), not the verb
    // that links it to its label ("订单号是DD…", "单号为…") nor the end of a longer label that an
    // earlier one began ("发票号码为No.…", where 票号 matched first): the value starts after the last
    // of those. A label that ends its line is a word of that line, not the label of what starts the
    // next one (a résumé's "…　柜员" then "2021.04-至今"); and a value ends before a trailing hyphen.
    static const std::vector<std::u32string> labels = [] {
        std::vector<std::u32string> out;
        for (std::string_view w : split_bars(docs::CTXID_LABELS)) {
            const auto cs = utf8::decode(w);
            out.emplace_back(cs.begin(), cs.end());
        }
        return out;
    }();
    auto label_ends_at = [&](std::size_t p) {
        return std::ranges::any_of(labels, [&](const std::u32string& w) {
            return w.size() <= p && std::u32string_view(t.chars.data() + p - w.size(), w.size()) == w;
        });
    };
    each_group(t, r, [&](std::size_t whole, std::size_t s, std::size_t e) {
        if (std::u32string_view(t.chars.data() + whole, s - whole).find(U'\n') != std::u32string_view::npos) return;
        // A Latin label is a word of its own (no CONFIDENTIAL, TZID=…).
        if (chars::is_ascii_alpha(t.chars[whole]) && whole > 0 && chars::is_ascii_alpha(t.chars[whole - 1])) return;
        for (std::size_t i = s; i < e && chars::is_cjk(t.chars[i]); ++i)
            if (in_set(t.chars[i], U"是为系即") || label_ends_at(i + 1)) s = i + 1;
        while (s < e && (t.chars[s] == U' ' || t.chars[s] == U'\t')) ++s;
        while (e > s && t.chars[e - 1] == U'-') --e;
        // Digits in blank-parted groups (校验码：61027 38450 …) end where the groups end: a group that
        // runs on into a decimal or more digits is a column of figures, not one number.
        // Meeting numbers in groups have their own pass.
        if (std::u32string_view(t.chars.data() + s, e - s).find(U' ') != std::u32string_view::npos &&
            ((e < t.size() && (is_ascii_digit(t.chars[e]) || t.chars[e] == U'.')) || t.chars[whole] == U'会'))
            return;
        // An English word is the label's gloss (学号 Student No.：…), not its value.
        const std::u32string_view value(t.chars.data() + s, e - s);
        if (!value.empty() && chars::is_ascii_upper(value.front()) &&
            std::all_of(value.begin() + 1, value.end(), chars::is_ascii_lower))
            return;
        // Letters without a digit before "No." or "Number" are the label's English name (E-TICKET NO. …).
        if (std::ranges::none_of(value, is_ascii_digit)) {
            std::size_t k = e;
            while (k < t.size() && t.chars[k] == U' ') ++k;
            const std::u32string_view next(t.chars.data() + k, std::min<std::size_t>(6, t.size() - k));
            if (k > e && (next.starts_with(U"NO") || next.starts_with(U"No") || next.starts_with(U"Number"))) return;
        }
        // After a Latin label with no colon, a word in lower case is the sentence's (your ID number on …).
        const std::u32string_view head(t.chars.data() + whole, s - whole);
        if (chars::is_ascii_alpha(t.chars[whole]) && head.find_first_of(U":：") == std::u32string_view::npos &&
            !value.empty() && std::ranges::all_of(value, chars::is_ascii_lower))
            return;
        // A word of letters with a colon after it is the rest of the label (ID number: …).
        std::size_t after = e;
        while (after < t.size() && t.chars[after] == U' ') ++after;
        if (after < t.size() && (t.chars[after] == U':' || t.chars[after] == U'：') &&
            std::all_of(value.begin(), value.end(), chars::is_ascii_alpha))
            return;
        // A date (有效期 编号栏里的 2027-12-31), a product's code after its label (商品编码：…, 车位编号：…)
        // or a code in a column of goods is no one's number.
        if (docs::starts_with_date(t.chars, s, e) || after_model_label(t, s) || goods.covers(s, e)) return;
        push(out, s, e, Kind::OtherId);
    });
}

// 5. Meeting numbers in three blocks: "会议号：123 456 789".
void meeting_numbers(const CharText& t, Spans& out) {
    static LazyRegex MEETING;
    const Regex& r = re(MEETING, R"re(会议(?:号|ID)\s?[:：]?\s?(\d{3}[ \-]\d{3,4}[ \-]\d{3,4}))re");
    each_group(t, r, [&](std::size_t, std::size_t s, std::size_t e) { push(out, s, e, Kind::OtherId); });
}

// 6. Certificate numbers with "证字": "京公网安备证字〔2020〕第12345号".
void licence_numbers(const CharText& t, Spans& out) {
    static LazyRegex LICENCE;
    const Regex& r = re(
        LICENCE,
        R"re((?:[（(][\p{Han}]{1,2}[）)])?[A-Z]{0,4}[\p{Han}]{1,6}证字\s?[〔\[（(]\d{4}[〕\]）)]\s?第?\s?\d{3,10}号?)re");
    each_match(t, r, [&](std::size_t s, std::size_t e) { push(out, s, e, Kind::OtherId); });
}

// 7. Long digit runs, unless they are part of a longer code or a decimal number; up to the 32 digits of a
// payment's transaction number (28 digits after 交易单号 set apart by blanks).
void long_numbers(const CharText& t, const docs::GoodsCells& goods, Spans& out) {
    static LazyRegex LONG_NUM;
    const Regex& r = re(LONG_NUM, R"re(\d{13,32})re");
    each_match(t, r, [&](std::size_t s, std::size_t e) {
        if (glued_before(t, s) || glued_after(t, e)) return;
        if ((s > 0 && t.chars[s - 1] == U'.') || (e < t.size() && t.chars[e] == U'.')) return;
        if (goods.covers(s, e) || after_model_label(t, s)) return;  // a bar code of goods
        // A number written as its document's serial (认定书第320303120250003147号) is taken with 第 and
        // 号, so that the mask leaves no frame of it readable.
        if (s > 0 && e < t.size() && t.chars[s - 1] == U'第' && t.chars[e] == U'号') --s, ++e;
        push(out, s, e, Kind::OtherId);
    });
}

// 8. Contract numbers with a year after a label and a colon: "合同编号：沪租字（2021）第A-12号".
void contract_numbers(const CharText& t, Spans& out) {
    static LazyRegex CN_CONTRACT;
    const Regex& r = re(
        CN_CONTRACT,
        R"re((?:合同编号|合同号|协议编号|协议号|编号)\s?[:：]\s?([\p{Han}A-Za-z]{1,12}(?:字|号)?[（(〔\[]?\s?\d{2,4}\s?[）)〕\]]?(?:第)?\s?[0-9A-Za-z\-]{1,12}\s?号))re");
    each_group(t, r, [&](std::size_t, std::size_t s, std::size_t e) { push(out, s, e, Kind::OtherId); });
}

// 9. Courier waybill numbers after a courier's name.
void courier_numbers(const CharText& t, Spans& out) {
    static LazyRegex COURIER;
    const Regex& r = re_with(COURIER, [] {
        return "(?:" + std::string(docs::COURIERS) +
               R"re()(?:快递|速运|物流|快运|冷运)?(?:单号|运单号)?\s?[:：]?\s?([A-Z]{0,4}\d{10,20}))re";
    });
    each_group(t, r, [&](std::size_t, std::size_t s, std::size_t e) {
        if (!glued_after(t, e)) push(out, s, e, Kind::OtherId);
    });
}

// An 8-digit yyyymmdd-like run: "19"/"20", then a month from 1 to 12.
bool reads_as_date(const CharText& t, std::size_t s, std::size_t e) {
    if (e - s != 8) return false;
    for (std::size_t i = s; i < e; ++i)
        if (!is_ascii_digit(t.chars[i])) return false;
    bool century = (t.chars[s] == U'1' && t.chars[s + 1] == U'9') || (t.chars[s] == U'2' && t.chars[s + 1] == U'0');
    int month = (t.chars[s + 4] - U'0') * 10 + (t.chars[s + 5] - U'0');
    return century && month >= 1 && month <= 12;
}

// 10. Numbers in parentheses after a Chinese char ("张三(13912345678)"), dates excepted.
void parenthesised_numbers(const CharText& t, Spans& out) {
    static LazyRegex PAREN_NO;
    const Regex& r = re(PAREN_NO, R"re(\p{Han}[（(](\d{8,12})[）)])re");
    each_group(t, r, [&](std::size_t, std::size_t s, std::size_t e) {
        if (!reads_as_date(t, s, e)) push(out, s, e, Kind::OtherId);
    });
}

// 11. Last four digits quoted in a sentence ("尾号为1234"): an ID's when an ID word is close before,
// a phone's when a phone word is, a card's otherwise.
void quoted_tails(const CharText& t, Spans& out) {
    static LazyRegex TAIL;
    const Regex& r = re(TAIL, R"re((?:尾号|末四位|后四位|后4位|末4位)\s?(?:为|是|:|：)?\s?(\d{4}))re");
    each_group(t, r, [&](std::size_t, std::size_t s, std::size_t e) {
        if (e < t.size() && is_ascii_digit(t.chars[e])) return;
        Kind kind = Kind::BankCard;
        if (context_has(t.chars, s, {"身份证", "证件"})) kind = Kind::IdNumber;
        else if (context_has(t.chars, s, {"手机", "电话", "号码"})) kind = Kind::Phone;
        push(out, s, e, kind);
    });
}

// 12. Upper-case alphanumeric codes, widened to a province abbreviation just before them ("京AB123456"),
// except a product's model after its label.
void codes(const CharText& t, const docs::GoodsCells& goods, Spans& out) {
    static LazyRegex CODE;
    const Regex& r = re(CODE, R"re([A-Z0-9]+(?:-[A-Z0-9]+)*)re");
    each_match(t, r, [&](std::size_t s, std::size_t e) {
        std::size_t n = e - s, letters = 0, digits = 0;
        for (std::size_t i = s; i < e; ++i) {
            if (is_ascii_upper(t.chars[i])) ++letters;
            else if (is_ascii_digit(t.chars[i])) ++digits;
        }
        bool shaped = (n >= 8 && letters >= 2 && digits >= 4) || (n >= 10 && letters >= 1 && digits >= 8);
        if (!shaped || glued_before(t, s) || glued_after(t, e) || after_model_label(t, s)) return;
        // A date with its time (2026-12-15T10:21:44) is a date; a code in a column of goods is a product's.
        if (docs::starts_with_date(t.chars, s, e) || goods.covers(s, e)) return;
        std::size_t start = s;
        if (s > 0) {
            std::size_t p = t.chars[s - 1] == U' ' ? s - 1 : s;
            std::size_t run = p;  // the run of up to 3 ideographs ends just before p
            while (run > 0 && p - run < 3 && chars::is_cjk(t.chars[run - 1])) --run;
            for (std::size_t i = run; i < p; ++i) {
                if (in_set(t.chars[i], docs::PROVINCE_ABBRS)) {
                    start = i;
                    break;
                }
            }
        }
        push(out, start, e, Kind::OtherId);
    });
}

// 13. Long digit runs led by a province abbreviation: "粤123456789012".
void province_numbers(const CharText& t, Spans& out) {
    static LazyRegex PROV_NUM;
    const Regex& r = re_with(PROV_NUM, [] {
        std::string p = "[";
        for (char32_t c : docs::PROVINCE_ABBRS) utf8::append(p, c);
        return p + R"re(][\p{Han}]{0,3}\s?\d{12,20})re";
    });
    each_match(t, r, [&](std::size_t s, std::size_t e) {
        if (!glued_after(t, e)) push(out, s, e, Kind::OtherId);
    });
}

// 14. Web addresses.
void web_addresses(const CharText& t, Spans& out) {
    static LazyRegex URL;
    const Regex& r = re(
        URL,
        R"re((?:https?://[A-Za-z0-9.\-]+(?::\d{2,5})?|www\.[A-Za-z0-9\-]+(?:\.[A-Za-z0-9\-]+)+)(?:/[A-Za-z0-9._~%/?=&#\-]*)?)re");
    each_match(t, r, [&](std::size_t s, std::size_t e) { push(out, s, e, Kind::Url); });
}

bool is_latin_stop_word(std::string_view word) {
    static const std::unordered_set<std::string_view> words = [] {
        std::unordered_set<std::string_view> set;
        std::string_view rest = docs::LATIN_STOP;
        while (!rest.empty()) {
            std::size_t sp = rest.find(' ');
            set.insert(rest.substr(0, sp));
            rest = sp == std::string_view::npos ? std::string_view() : rest.substr(sp + 1);
        }
        return set;
    }();
    return words.contains(word);
}

// 15. Romanised names in capitals ("ZHANG SAN"), unless a word is common English. A name is made of
// pinyin (every word), or starts with an English given name (JOHN SMITH): a heading in capitals (WORK
// EXPERIENCE) is none.
void romanised_names(const CharText& t, Spans& out) {
    static LazyRegex LATIN;
    const Regex& r = re(LATIN, R"re([A-Z]{2,}(?: [A-Z]{2,}){1,3})re");
    r.for_each(t.text, [&](const Match& m) {
        std::size_t s = t.ch(m.start), e = t.ch(m.end);
        if (e - s < 7 || glued_before(t, s) || glued_after(t, e)) return;
        // The match is ASCII, so its bytes are its chars.
        std::string_view rest = t.text.substr(m.start, m.end - m.start);
        bool pinyin = true, first = true, given_first = false;
        while (!rest.empty()) {
            std::size_t sp = rest.find(' ');
            const std::string_view word = rest.substr(0, sp);
            if (is_latin_stop_word(word)) return;
            pinyin = pinyin && en::is_pinyin_word(word);
            if (first) given_first = en::is_english_given_name(word);
            first = false;
            rest = sp == std::string_view::npos ? std::string_view() : rest.substr(sp + 1);
        }
        if (pinyin || given_first) push(out, s, e, Kind::Person);
    });
}

// Whether a dashed number is a date written day first (21-06-2023, 14-02-1990): two digits of a day,
// two of a month and a year of this or the last century. A building, unit and room (3-2-301, 12-3-1102)
// seldom takes two digits for its unit and never a room of that shape with a day and a month before it.
bool day_month_year(std::string_view s) {
    if (s.size() != 10 || s[2] != '-' || s[5] != '-') return false;
    const auto num = [&](std::size_t at, std::size_t len) {
        int v = 0;
        for (std::size_t i = at; i < at + len; ++i) v = v * 10 + (s[i] - '0');
        return v;
    };
    const int day = num(0, 2), month = num(3, 2), year = num(6, 4);
    return day >= 1 && day <= 31 && month >= 1 && month <= 12 && year >= 1900 && year <= 2099;
}

// 16. Building, unit and room sequences ("3栋2单元501室"); a run of only 号/层/楼/座 groups is not one.
//
// The start guard keeps a long run of digits from costing one pass over the run per digit.
void building_units(const CharText& t, Spans& out) {
    static LazyRegex UNIT;
    const Regex& r = UNIT.get(
        R"re((?:[\p{Han}]{1,4}楼|第)?(?:(?:[A-Za-z]{0,2}\d+(?:-\d+)?[A-Za-z]?\s?(?:号楼|栋|幢|座|层|楼|单元|室|号)|[A-Z]\s?室)(?:[、,]?\s?)){2,})re",
        NOT_INSIDE_DIGIT_RUN);
    each_match(t, r, [&](std::size_t s, std::size_t e) {
        // The pattern's last separator may be any white space; a line break or tab taken into the
        // span would be swallowed by its placeholder, so all white space is trimmed, not only blanks.
        while (e > s && (chars::is_white_space(t.chars[e - 1]) || t.chars[e - 1] == U',' || t.chars[e - 1] == U'、'))
            --e;
        std::string text = t.slice(s, e);
        // Buildings listed one after another (6栋、7栋停水) name parts of an estate, no one's home: a
        // list is an address only with a unit or a room in it.
        const bool listed = text.find("、") != std::string::npos || text.find(',') != std::string::npos;
        if (listed && text.find("单元") == std::string::npos && text.find("室") == std::string::npos &&
            text.find('-') == std::string::npos)
            return;
        for (std::string_view marker : {"栋", "单元", "室", "号楼", "幢", "-"}) {
            if (text.find(marker) != std::string::npos) {
                push(out, s, e, Kind::Address);
                return;
            }
        }
    });
    // The other ways a building and a room are written: a building and a bare room number (6栋1103,
    // 2号楼1406), a zone and a building (B区6栋), building-unit-room joined by hyphens (3-2-301).
    static LazyRegex ROOM, DASHED;
    const Regex& room = ROOM.get(
        R"re((?:[A-Za-z]区)?(?:[A-Za-z]{0,2}\d{1,3}[A-Za-z]?(?:号楼|栋|幢|座|单元))+(?:\d{3,4}|[A-Za-z]区\d{1,3}(?:栋|幢))?|[A-Za-z]区\d{1,3}(?:栋|幢|号楼))re",
        NOT_INSIDE_DIGIT_RUN);
    each_match(t, room, [&](std::size_t s, std::size_t e) {
        if (glued_before(t, s) || glued_after(t, e)) return;
        const std::u32string_view text(t.chars.data() + s, e - s);
        // A building alone (3栋) is no address: it needs its room or its zone; a room with its unit
        // word (501室) is the sequence pass's.
        if (!chars::is_ascii_digit(text.back()) && text.find(U'区') == std::u32string_view::npos) return;
        if (e < t.size() && in_set(t.chars[e], U"室号户房层楼")) return;
        push(out, s, e, Kind::Address);
    });
    const Regex& dashed = re(DASHED, R"re(\d{1,3}-\d{1,2}-\d{3,4})re");
    each_match(t, dashed, [&](std::size_t s, std::size_t e) {
        if (glued_before(t, s) || glued_after(t, e)) return;
        if (s > 0 && (t.chars[s - 1] == U'-' || t.chars[s - 1] == U'.')) return;
        if (e < t.size() && (t.chars[e] == U'-' || t.chars[e] == U'.')) return;
        push(out, s, e, day_month_year(t.slice(s, e)) ? Kind::Date : Kind::Address);
    });
}

}  // namespace

void documents(const CharText& t, Spans& out) {
    const docs::GoodsCells goods(t);
    case_numbers(t, out);                // 1
    document_numbers(t, out);            // 2
    document_numbers_zi(t, out);         // 3
    labelled_references(t, goods, out);  // 4
    meeting_numbers(t, out);             // 5
    licence_numbers(t, out);             // 6
    long_numbers(t, goods, out);         // 7
    contract_numbers(t, out);            // 8
    courier_numbers(t, out);             // 9
    parenthesised_numbers(t, out);       // 10
    quoted_tails(t, out);                // 11
    codes(t, goods, out);                // 12
    province_numbers(t, out);            // 13
    web_addresses(t, out);               // 14
    romanised_names(t, out);             // 15
    building_units(t, out);              // 16
    docs::keyed_values(t, out);          // 17
}

}  // namespace quorl::rules
