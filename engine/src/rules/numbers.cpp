// Two passes of the rule hub: runs of digits classified as mobile phones, landlines, identity
// numbers and bank cards, and landlines written with the area code in parentheses.
//
// A run is first classified as a whole. When it is nothing as a whole (two numbers written side by
// side, a number glued to an unrelated one), its separator-delimited groups are tried again in
// windows, longest first and leftmost first, each group joining at most one span.
#include "numbers.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "detect/context.h"
#include "passes.h"

namespace quorl::rules {

namespace numbers {

const Regex& R() {
    static LazyRegex slot;
    return re(slot, R"re((?:\+?86[ \-]?)?[0-9](?:[ \-—－]?[0-9])*[Xx]?)re");
}

const Regex& RL() {
    static LazyRegex slot;
    return re(slot, R"re([（(]0\d{1,3}[）)][ \-]?\d{3,4}[ \-]?\d{4})re");
}

}  // namespace numbers

namespace {

using chars::is_ascii_alnum;
using chars::is_ascii_digit;

// Keyword lists, each tried in this order.
constexpr std::array<std::string_view, 3> ID_WORDS = {"身份证", "证件号", "身份号"};
constexpr std::array<std::string_view, 2> ID15_WORDS = {"身份证", "证件号"};
constexpr std::array<std::string_view, 5> CARD_WORDS = {"卡号", "银行卡", "账号", "账户", "卡"};
constexpr std::array<std::string_view, 16> ACCOUNT_WORDS = {
    "账号", "帐号", "账户", "帐户", "卡号",    "银行卡",  "收款账", "付款账",
    "支行", "分行", "银行", "A/C",  "Account", "ACCOUNT", "信用社", "营业部",
};
constexpr std::array<std::string_view, 8> PHONE_WORDS = {"电话", "手机", "联系方式", "联系号码",
                                                         "Tel",  "tel",  "TEL",      "电联"};
constexpr std::array<std::string_view, 5> LANDLINE_WORDS = {"电话", "座机", "传真", "Tel", "tel"};
constexpr std::array<std::string_view, 4> SHORT_LANDLINE_WORDS = {"电话", "座机", "传真", "分机"};

// The lists by number, for the bit set of the lists found before one position.
enum KeywordList : std::uint8_t { ID, ID15, CARD, ACCOUNT, PHONE, LANDLINE, SHORT_LANDLINE, LIST_COUNT };
constexpr std::array<std::span<const std::string_view>, LIST_COUNT> KEYWORD_LISTS = {
    ID_WORDS, ID15_WORDS, CARD_WORDS, ACCOUNT_WORDS, PHONE_WORDS, LANDLINE_WORDS, SHORT_LANDLINE_WORDS};

std::uint8_t keyword_lists_before(const std::vector<char32_t>& chars, std::size_t pos) {
    const std::string window = context_window(chars, pos);
    std::uint8_t found = 0;
    for (std::uint8_t l = 0; l < LIST_COUNT; ++l)
        if (window_has(window, KEYWORD_LISTS[l])) found |= static_cast<std::uint8_t>(1u << l);
    return found;
}

// No classification accepts a digit string longer than this (accounts stop at 25 digits).
constexpr std::size_t MAX_CLASSIFIED_LEN = 25;

bool all_ascii_digits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

bool is_mobile_second(char c) { return c >= '3' && c <= '9'; }

bool is_separator(char32_t c) { return c == U' ' || c == U'-' || c == U'—' || c == U'－'; }

// The digit-string lengths classify_digits can accept: 7 and 8 (short landlines) and 10 to 25.
constexpr bool classifiable_length(std::size_t len) {
    return len == 7 || len == 8 || (len >= 10 && len <= MAX_CLASSIFIED_LEN);
}

// The ASCII letters and digits of chars [a, b).
std::string digit_string(const std::vector<char32_t>& ch, std::size_t a, std::size_t b) {
    std::string s;
    s.reserve(b - a);
    for (std::size_t i = a; i < b; ++i)
        if (is_ascii_alnum(ch[i])) s.push_back(static_cast<char>(ch[i]));
    return s;
}

// Whether chars [a, b) are a date written with hyphens, year first (2024-05-06, 1998-7-1): its digits
// would make an 8-digit landline after 电话, which a date is not.
bool is_hyphenated_date(const std::vector<char32_t>& ch, std::size_t a, std::size_t b) {
    int parts[3] = {0, 0, 0};
    std::size_t widths[3] = {0, 0, 0}, part = 0;
    for (std::size_t i = a; i < b; ++i) {
        if (ch[i] == U'-' || ch[i] == U'－') {
            if (++part == 3) return false;
        } else if (is_ascii_digit(ch[i])) {
            parts[part] = parts[part] * 10 + static_cast<int>(ch[i] - U'0');
            if (++widths[part] > 4) return false;
        } else {
            return false;
        }
    }
    return part == 2 && widths[0] == 4 && parts[0] >= 1900 && parts[0] <= 2099 && widths[1] <= 2 && parts[1] >= 1 &&
           parts[1] <= 12 && widths[2] <= 2 && parts[2] >= 1 && parts[2] <= 31;
}

// Classifies windows of consecutive groups (each [start, end) of chars), longest first and leftmost
// first; a group joins at most one span. Windows whose digit string is longer than any
// classification accepts, or of a length none accepts (below 7, and 9), are skipped without asking:
// they would all be nothing. Lengths and taken groups are read from prefix sums, so a long run costs
// a bounded amount per group and window length.
// `digits` is the groups' chars one after another (the run's digit string).
void classify_windows(const std::vector<char32_t>& ch, const std::vector<std::pair<std::size_t, std::size_t>>& groups,
                      std::string_view digits, Spans& out) {
    const std::size_t n = groups.size();
    std::vector<std::size_t> len_before(n + 1, 0);  // chars in groups [0, i)
    for (std::size_t i = 0; i < n; ++i) len_before[i + 1] = len_before[i] + (groups[i].second - groups[i].first);
    std::vector<bool> taken(n, false);
    std::vector<std::size_t> taken_before(n + 1, 0);  // taken groups in [0, i) when the pass began
    bool stale = false;
    std::vector<std::optional<std::uint8_t>> keywords(n);  // the keyword lists before each group, on need
    for (std::size_t w = std::min(n, MAX_CLASSIFIED_LEN); w >= 1; --w) {
        if (stale) {
            for (std::size_t i = 0; i < n; ++i) taken_before[i + 1] = taken_before[i] + taken[i];
            stale = false;
        }
        std::size_t blocked_until = 0;  // windows starting before it overlap a span of this pass
        for (std::size_t i = 0; i + w <= n; ++i) {
            const std::size_t len = len_before[i + w] - len_before[i];
            if (len > MAX_CLASSIFIED_LEN || !classifiable_length(len)) continue;
            if (i < blocked_until || taken_before[i + w] != taken_before[i]) continue;
            const std::size_t a = groups[i].first, b = groups[i + w - 1].second;
            if (is_hyphenated_date(ch, a, b)) continue;
            if (auto kind = classify_digits(ch, a, digits.substr(len_before[i], len), w > 1, &keywords[i])) {
                out.push_back(Span{a, b, *kind, Source::Rule});
                for (std::size_t k = i; k < i + w; ++k) taken[k] = true;
                blocked_until = i + w;
                stale = true;
            }
        }
    }
}

// Classifies the whole run [cs, ce) and, failing that, windows of its groups.
void classify_run(const CharText& t, std::size_t cs, std::size_t ce, Spans& out) {
    const auto& ch = t.chars;
    if (is_hyphenated_date(ch, cs, ce)) return;
    // A run that starts with a date is a date and what follows it (2025-04-28 16:42:07 runs on to the
    // hour): the date's digits are no part of a number, and the rest is read on its own.
    {
        std::size_t e = cs, hyphens = 0;
        while (e < ce && hyphens < 3 && (is_ascii_digit(ch[e]) || ch[e] == U'-' || ch[e] == U'－')) {
            if (!is_ascii_digit(ch[e])) ++hyphens;
            ++e;
            if (hyphens == 2 && (e == ce || !is_ascii_digit(ch[e]))) break;
        }
        if (hyphens == 2 && e < ce && is_hyphenated_date(ch, cs, e)) {
            std::size_t next = e;
            while (next < ce && !is_ascii_digit(ch[next])) ++next;
            if (next < ce) classify_run(t, next, ce, out);
            return;
        }
    }
    std::string whole = digit_string(ch, cs, ce);
    bool separated = false;
    for (std::size_t i = cs; i < ce && !separated; ++i) separated = is_separator(ch[i]);
    if (auto kind = classify_digits(ch, cs, whole, separated)) {
        out.push_back(Span{cs, ce, *kind, Source::Rule});
        return;
    }

    // The groups: maximal runs of ASCII letters and digits, divided by '+' and the separators.
    std::vector<std::pair<std::size_t, std::size_t>> groups;
    for (std::size_t i = cs; i < ce;) {
        if (!is_ascii_alnum(ch[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < ce && is_ascii_alnum(ch[j])) ++j;
        groups.emplace_back(i, j);
        i = j;
    }
    classify_windows(ch, groups, whole, out);
}

}  // namespace

bool luhn_ok(std::string_view digits) {
    unsigned sum = 0;
    std::size_t n = digits.size();
    for (std::size_t k = 0; k < n; ++k) {
        unsigned d = static_cast<unsigned>(digits[n - 1 - k] - '0');
        if (k % 2 == 1) {
            d *= 2;
            if (d > 9) d -= 9;
        }
        sum += d;
    }
    return sum % 10 == 0;
}

bool id_checksum_ok(std::string_view s) {
    if (s.size() != 18 || !all_ascii_digits(s.substr(0, 17))) return false;
    static constexpr int WEIGHTS[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    static constexpr char CHECK[11] = {'1', '0', 'X', '9', '8', '7', '6', '5', '4', '3', '2'};
    int sum = 0;
    for (std::size_t i = 0; i < 17; ++i) sum += (s[i] - '0') * WEIGHTS[i];
    char last = s[17] == 'x' ? 'X' : s[17];
    if (last != CHECK[sum % 11]) return false;
    int month = (s[10] - '0') * 10 + (s[11] - '0');
    int day = (s[12] - '0') * 10 + (s[13] - '0');
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

std::optional<Kind> classify_digits(const std::vector<char32_t>& chars, std::size_t pos, std::string_view d,
                                    bool separated, std::optional<std::uint8_t>* keywords) {
    std::optional<std::uint8_t> own;
    if (!keywords) keywords = &own;
    auto ctx = [&](KeywordList list) {
        if (!*keywords) *keywords = keyword_lists_before(chars, pos);
        return (**keywords >> list) & 1;
    };
    const std::size_t L = d.size();
    if (pos > 0) {
        char32_t prev = chars[pos - 1];
        // An identity number inside a file name or a token (zp360102…2317.jpg) is still one: its check
        // char and its birth date say so whatever lower-case letters lead into it. After a capital it
        // is the body of a code (G350102…, a student's registration number), found whole as one.
        if (chars::is_ascii_lower(prev) && L == 18 && id_checksum_ok(d)) return Kind::IdNumber;
        // Part of a code such as AB1234567: nothing. After a lower-case letter ("tel13800000000")
        // only a mobile number stands on its own.
        if (chars::is_ascii_upper(prev)) return std::nullopt;
        if (chars::is_ascii_lower(prev)) {
            if (L == 11 && d[0] == '1' && is_mobile_second(d[1])) return Kind::Phone;
            return std::nullopt;
        }
    }
    if (L == 13 && d.starts_with("86") && d[2] == '1' && is_mobile_second(d[3])) return Kind::Phone;
    if (L == 11 && d[0] == '1' && is_mobile_second(d[1])) return Kind::Phone;
    if (separated && (L == 11 || L == 12 || L == 13) && d.starts_with("86") && d[2] != '1' && pos < chars.size() &&
        chars[pos] == U'+')
        return Kind::Landline;
    if (L == 15 && ctx(ID15)) return Kind::IdNumber;
    if (L == 18 && (id_checksum_ok(d) || ctx(ID))) return Kind::IdNumber;
    const bool digits_only = all_ascii_digits(d);
    if (L >= 15 && L <= 19 && digits_only && (luhn_ok(d) || d.starts_with("62") || ctx(CARD))) return Kind::BankCard;
    if (L >= 10 && L <= 25 && digits_only && ctx(ACCOUNT)) return Kind::BankCard;
    if ((L == 10 || L == 12) && d[0] == '1') {
        if (is_mobile_second(d[1]) && ctx(PHONE)) return Kind::Phone;
        return std::nullopt;
    }
    // A service number (400 820 8820, 800-810-8888) is found whole, never as a landline of its tail.
    if (L == 10 && digits_only && (d.starts_with("400") || d.starts_with("800"))) return Kind::Landline;
    if ((L == 10 || L == 11 || L == 12) && d[0] == '0') {
        if (separated || ctx(LANDLINE)) return Kind::Landline;
        return std::nullopt;
    }
    if (L == 7 || L == 8) {
        if (ctx(SHORT_LANDLINE)) return Kind::Landline;
        return std::nullopt;
    }
    return std::nullopt;
}

namespace {

// A line of running text that wraps is at least this long; a shorter one (a table row, a form's
// field) ends where it ends.
constexpr std::size_t WRAPPED_LINE = 16;

// A card or identity number that a wrapped line broke (…支行 6217 0033 2010 4455⏎981。): the run
// [cs, ce) ends its line, which is long enough to have wrapped, and the next line starts with the rest
// of the number, one to nine digits that end the number (a punctuation mark or the line's end after
// them). The end of the whole number on the next line, or 0.
std::size_t wrapped_number_end(const std::vector<char32_t>& ch, std::size_t cs, std::size_t ce) {
    const std::size_t n = ch.size();
    std::size_t brk = ce;
    if (brk < n && ch[brk] == U'\r') ++brk;
    if (brk >= n || ch[brk] != U'\n') return 0;
    std::size_t line = cs;
    while (line > 0 && ch[line - 1] != U'\n') --line;
    if (ce - line < WRAPPED_LINE) return 0;
    std::size_t e = brk + 1;
    while (e < n && is_ascii_digit(ch[e])) ++e;
    if (e == brk + 1 || e - brk - 1 > 9) return 0;
    if (e < n && ch[e] != U'\n' && ch[e] != U'\r' && !chars::in_set(ch[e], U"，。、；：,.;:）)")) return 0;
    return e;
}

}  // namespace

// Runs of digits, each classified as a whole or split.
void digit_runs(const CharText& t, Spans& out) {
    const auto& ch = t.chars;
    numbers::R().for_each(t.text, [&](const Match& m) {
        std::size_t cs = t.ch(m.start), ce = t.ch(m.end);
        // A run cut off next to another digit (1+86…, 123X4) is a piece of something longer.
        if (cs > 0 && is_ascii_digit(ch[cs - 1])) return;
        if (ce < ch.size() && is_ascii_digit(ch[ce])) return;
        classify_run(t, cs, ce, out);
        if (const std::size_t e = wrapped_number_end(ch, cs, ce)) {
            const std::string joined = digit_string(ch, cs, ce) + digit_string(ch, ce, e);
            const std::optional<Kind> kind = classify_digits(ch, cs, joined, true);
            if (kind == Kind::BankCard || kind == Kind::IdNumber) out.push_back(Span{cs, e, *kind, Source::Rule});
        }
    });
}

// Landlines with the area code in parentheses.
void parenthesised_landlines(const CharText& t, Spans& out) {
    numbers::RL().for_each(t.text, [&](const Match& m) {
        out.push_back(Span{t.ch(m.start), t.ch(m.end), Kind::Landline, Source::Rule});
    });
}

}  // namespace quorl::rules
