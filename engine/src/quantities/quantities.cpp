// Money, dates and numbers.
//
// Nine passes in a fixed order: money (prefixed, suffixed, in Chinese numerals), dates (year and month
// with a dot, English, then the Chinese and numeric forms), quantities (percentages, ratios, large
// figures, measures, counts, grouped figures, English periods), periods of time, and the money columns
// of tab-separated tables. Each pass scans the whole text and appends Rule spans in match order; hits
// of different passes overlap freely ("3000万元" is a large figure and an amount) and span resolution
// settles them.
#include <algorithm>
#include <string>
#include <string_view>

#include "quantities.h"
#include "detect/detectors.h"
#include "detect/patterns.h"
#include "detect/span_helpers.h"

namespace quorl::quantities {

// --- The patterns, assembled from their pieces ---

namespace {
using namespace pieces;
std::string cat(std::initializer_list<std::string_view> parts) {
    std::string s;
    for (auto p : parts) s += p;
    return s;
}
}  // namespace

namespace money {
const Regex& PREFIXED() {
    static LazyRegex R;
    return rules::re_with(R, [] {
        return cat({R"re((?:人民币|RMB|CNY|USD|US\$|HK\$|￥|¥|\$|€|£)\s*(?:)re", NUM, "|", CN_NUM, R"re()\s*)re",
                    MAGNITUDE, R"re(\s*(?:)re", CUR, ")?", JIAOFEN});
    });
}
const Regex& SUFFIXED() {
    static LazyRegex R;
    return R.get_with(
        [] {
            return cat({"(?:", NUM, R"re()(?:\s*[-~～—至到]\s*(?:)re", NUM, R"re())?\s*)re", MAGNITUDE, R"re(\s*(?:)re",
                        CUR, ")", JIAOFEN});
        },
        NOT_INSIDE_DIGIT_RUN);
}
const Regex& CHINESE() {
    static LazyRegex R;
    return rules::re_with(R, [] { return cat({CN_NUM, "(?:", CUR, ")", JIAOFEN}); });
}
}  // namespace money

namespace dates {
const Regex& YMD() {
    static LazyRegex R;
    return rules::re_with(R, [] {
        return cat({R"re((?:19|20)\d{2}\s*年\s*\d{1,2}\s*月(?:\s*\d{1,2}\s*[日号])?)re", TIME});
    });
}
const Regex& NUMERIC() {
    static LazyRegex R;
    return rules::re_with(R, [] { return cat({R"re((?:19|20)\d{2}[-/.]\d{1,2}[-/.]\d{1,2})re", TIME}); });
}
// Day and month before the year, as English and European documents write a date (DOB: 04/12/1985,
// 12.04.1985): one of the two is at most 12.
const Regex& DAY_MONTH_YEAR() {
    static LazyRegex R;
    return rules::re(
        R,
        R"re((?:(?:0?[1-9]|1[0-2])/(?:0?[1-9]|[12]\d|3[01])|(?:0?[1-9]|[12]\d|3[01])/(?:0?[1-9]|1[0-2]))/(?:19|20)\d{2}|(?:0?[1-9]|[12]\d|3[01])\.(?:0?[1-9]|1[0-2])\.(?:19|20)\d{2})re");
}
const Regex& CN_DATE() {
    static LazyRegex R;
    return rules::re(
        R, "[〇零一二三四五六七八九]{4}年[一二三四五六七八九十]{1,2}月(?:[一二三四五六七八九十]{1,3}[日号])?");
}
const Regex& MD() {
    static LazyRegex R;
    return rules::re_with(R, [] { return cat({R"re(\d{1,2}\s*月\s*\d{1,2}\s*[日号])re", TIME}); });
}
const Regex& YM_DOT() {
    static LazyRegex R;
    return rules::re(R, R"re((?:19|20)\d{2}\.(?:0[1-9]|1[0-2]))re");
}
const Regex& EN() {
    static LazyRegex R;
    return rules::re_with(R, [] {
        return cat({R"re(\b(?:\d{1,2}(?:st|nd|rd|th)? )re", MONTHS, R"re(,? (?:19|20)\d{2}|)re", MONTHS,
                    R"re( \d{1,2}(?:st|nd|rd|th)?,? (?:19|20)\d{2})\b)re"});
    });
}
}  // namespace dates

namespace numbers {
const Regex& PERCENT() {
    static LazyRegex R;
    return R.get_with(
        [] {
            return cat({"[-+]?(?:", NUM, R"re()\s*(?:[%％‰]|个百分点|个基点|基点|BP|bp))re"});
        },
        NOT_INSIDE_DIGIT_RUN);
}
const Regex& CN_RATIO() {
    static LazyRegex R;
    return rules::re(R, "(?:百分之|千分之|万分之)[零〇一二两三四五六七八九十百点]+");
}
const Regex& BIG() {
    static LazyRegex R;
    return R.get_with(
        [] {
            return cat(
                {"(?:", NUM,
                 R"re()(?:多|余)?\s*(?:十万|百万|千万|万亿|万|亿)(?:[\p{Han}]{0,4}?(?:吨|千克|公斤|平方公里|平方米|立方米|千瓦时|千瓦|公里|人次|户|人|个|台|辆|件|套|元))?(?:/[日天月年])?)re"});
        },
        NOT_INSIDE_DIGIT_RUN);
}
const Regex& MEASURE() {
    static LazyRegex R;
    return R.get_with(
        [] {
            return cat(
                {"(?:", NUM,
                 R"re()(?:多|余)?\s*(?:平方公里|平方千米|平方米|平米|㎡|立方米|公顷|千瓦时|千瓦|兆瓦|吨|千克|公斤|公里|千米|亩|毫米|厘米|米|斤))re"});
        },
        NOT_INSIDE_DIGIT_RUN);
}
const Regex& COUNT() {
    static LazyRegex R;
    return R.get(
        R"re(\d{2,}(?:\.\d+)?(?:多|余)?\s*(?:个社区|个村|个小区|个乡镇|座|个|项|家|户|台|套|件|辆|名|人|次|场|轮|批|笔|份|株|所|条|篇|节|款|间|张|册|吨|处|口|头|床|路|栋|只|棵|匹))re",
        NOT_INSIDE_DIGIT_RUN);
}
const Regex& PERIOD() {
    static LazyRegex R;
    return R.get_with(
        [] {
            return cat(
                {R"re((?:\d+(?:\.\d+)?|)re", CN_NUM,
                 R"re()\s*(?:个)?\s*(?:(?:工作日|自然日|日历天|日|天|个月|年|小时)(?:内|以内|之内)?|(?:周|星期)(?:内|以内|之内)))re"});
        },
        NOT_INSIDE_DIGIT_RUN);
}
const Regex& GROUPED() {
    static LazyRegex R;
    return rules::re(R, R"re(\d{1,3}(?:,\d{3})+(?:\.\d+)?)re");
}
const Regex& EN_PERIOD() {
    static LazyRegex R;
    return rules::re(R, R"re(\b\d+ (?:calendar |working |business )?(?:days|months|years|weeks)\b)re");
}
}  // namespace numbers

// --- The passes ---

namespace {

using chars::is_ascii_alnum;
using chars::is_ascii_digit;
using chars::is_white_space;
using rules::in_set;
using rules::trim_white;

// A match converted to chars, with its neighbours (0 when outside the text).
struct Hit {
    std::size_t start, end;
    char32_t prev, next;
    char32_t before_prev = 0;
};
Hit hit(const CharText& t, const Match& m) {
    Hit h{t.ch(m.start), t.ch(m.end), 0, 0};
    if (h.start > 0) h.prev = t.chars[h.start - 1];
    if (h.start > 1) h.before_prev = t.chars[h.start - 2];
    if (h.end < t.size()) h.next = t.chars[h.end];
    return h;
}

// The quantity boundary rule: a figure is not cut out of a longer code, a decimal, an identifier, an
// ordinal ("第3000元") or a time of day ("12:52:40张" holds no count of 40), and does not stop short
// of a following digit.
bool bounded(const Hit& h) {
    if (h.end <= h.start) return false;
    if (h.prev && (is_ascii_alnum(h.prev) || in_set(h.prev, U"._第"))) return false;
    if ((h.prev == U':' || h.prev == U'：') && is_ascii_digit(h.before_prev)) return false;
    if (h.next && is_ascii_digit(h.next)) return false;
    return true;
}

void push(std::vector<Span>& out, const Hit& h, Kind kind) { out.push_back(Span{h.start, h.end, kind, Source::Rule}); }

void push_bounded(const CharText& t, std::vector<Span>& out, const Regex& r, Kind kind) {
    r.for_each(t.text, [&](const Match& m) {
        Hit h = hit(t, m);
        if (bounded(h)) push(out, h, kind);
    });
}

// 3. Amounts in Chinese numerals. A lone digit before the currency ("一元") is too common in ordinary
// words to count; a lone multiplier ("十元") or a longer numeral ("三百元", "壹佰元整") counts.
void chinese_money(const CharText& t, std::vector<Span>& out) {
    constexpr std::u32string_view numeral_chars = U"零〇一二两三四五六七八九十百千万亿壹贰叁肆伍陆柒捌玖拾佰仟萬";
    constexpr std::u32string_view digit_chars = U"一二两三四五六七八九十零〇壹贰叁肆伍陆柒捌玖拾";
    constexpr std::u32string_view lone_ok = U"十百千万亿拾佰仟萬";
    money::CHINESE().for_each(t.text, [&](const Match& m) {
        Hit h = hit(t, m);
        std::size_t n = 0;
        while (h.start + n < h.end && in_set(t.chars[h.start + n], numeral_chars)) ++n;
        std::u32string_view numeral(t.chars.data() + h.start, n);
        if (n == 0) return;
        if (std::none_of(numeral.begin(), numeral.end(), [&](char32_t c) { return in_set(c, digit_chars); })) return;
        if (n == 1 && !in_set(numeral.front(), lone_ok)) return;
        if (h.end > h.start && h.prev != U'第') push(out, h, Kind::Money);
    });
}

// 4. Year and month with a dot ("2024.03"), unless the figure is part of a version number, a
// percentage, a longer decimal or an amount.
void year_month_dot(const CharText& t, std::vector<Span>& out) {
    dates::YM_DOT().for_each(t.text, [&](const Match& m) {
        Hit h = hit(t, m);
        if (h.end <= h.start) return;
        if (h.next && (is_ascii_alnum(h.next) || in_set(h.next, U"%.元万"))) return;
        if (h.prev && (is_ascii_alnum(h.prev) || in_set(h.prev, U".$¥￥"))) return;
        push(out, h, Kind::Date);
    });
}

// 8. Periods of time. A period with Arabic digits stands on its own ("30天"); a short one in Chinese
// numerals needs a deadline word before it ("期限三天") unless it ends with 内 ("三天内"). A year
// ("2023年") and a period that is really part of a date ("3年12月", "5月3日") are never periods.
void periods(const CharText& t, std::vector<Span>& out) {
    numbers::PERIOD().for_each(t.text, [&](const Match& m) {
        Hit h = hit(t, m);
        if (h.end <= h.start) return;
        const std::size_t len = h.end - h.start;
        const std::u32string_view s(t.chars.data() + h.start, len);
        std::size_t lead = 0;
        while (lead < len && is_ascii_digit(s[lead])) ++lead;
        const bool year = lead == 4 && s.find(U'年') != std::u32string_view::npos;
        bool ok;
        if (h.next == U'月' || (h.next && is_ascii_digit(h.next))) ok = false;
        else ok = !year && h.prev != U'月' && h.prev != U'年';
        bool ok_alone = ok;
        if (lead == 0 && len < 3) ok_alone = ok && s.back() == U'内';
        const std::string before = t.slice(h.start > 12 ? h.start - 12 : 0, h.start);
        const bool deadline = std::ranges::any_of(
            DEADLINE_WORDS, [&](std::string_view w) { return before.find(w) != std::string::npos; });
        if ((deadline ? ok : ok_alone) && bounded(h)) push(out, h, Kind::Number);
    });
}

// 9. Money columns of tab-separated tables: a header row names a money column ("金额", "单价（元）"),
// and each later row's plain figure in that column is an amount. A blank line ends the table.
bool is_amount(std::u32string_view cell) {
    std::u32string_view s = trim_white(cell);
    while (!s.empty() && in_set(s.front(), U"-￥¥")) s.remove_prefix(1);
    if (s.empty()) return false;
    bool digit = false;
    for (char32_t c : s) {
        if (is_ascii_digit(c)) digit = true;
        else if (!in_set(c, U",.，")) return false;
    }
    return digit;
}

bool contains_utf8(std::u32string_view s, std::string_view word) {
    return utf8::encode(s.data(), s.data() + s.size()).find(word) != std::string::npos;
}

void money_columns(const CharText& t, std::vector<Span>& out) {
    std::vector<bool> mask;
    std::u32string_view all(t.chars.data(), t.size());
    std::size_t line_start = 0;
    while (line_start <= all.size()) {
        std::size_t nl = all.find(U'\n', line_start);
        std::size_t line_end = nl == std::u32string_view::npos ? all.size() : nl;
        std::u32string_view line = all.substr(line_start, line_end - line_start);

        if (trim_white(line).empty()) {
            mask.clear();
        } else if (line.find(U'\t') != std::u32string_view::npos) {  // a line of one cell changes nothing
            // Cells as (first char position in the text, text).
            std::vector<std::pair<std::size_t, std::u32string_view>> cells;
            std::size_t cell_start = 0;
            while (true) {
                std::size_t tab = line.find(U'\t', cell_start);
                std::size_t cell_end = tab == std::u32string_view::npos ? line.size() : tab;
                cells.emplace_back(line_start + cell_start, line.substr(cell_start, cell_end - cell_start));
                if (tab == std::u32string_view::npos) break;
                cell_start = tab + 1;
            }
            if (cells.size() >= 2) {
                std::vector<bool> header(cells.size(), false);
                bool any_header = false, any_amount = false;
                for (std::size_t i = 0; i < cells.size(); ++i) {
                    std::u32string_view c = cells[i].second;
                    if (c.size() <= 16 && std::any_of(MONEY_HEADER_WORDS.begin(), MONEY_HEADER_WORDS.end(),
                                                      [&](std::string_view w) { return contains_utf8(c, w); })) {
                        header[i] = true;
                        any_header = true;
                    }
                    if (is_amount(c)) any_amount = true;
                }
                if (any_header && !any_amount) {
                    mask = std::move(header);
                } else {
                    for (std::size_t i = 0; i < cells.size() && i < mask.size(); ++i) {
                        if (!mask[i]) continue;
                        auto [pos, c] = cells[i];
                        std::u32string_view v = trim_white(c);
                        if (v.empty()) continue;
                        bool all_zero = std::all_of(v.begin(), v.end(), [](char32_t ch) { return in_set(ch, U"0,."); });
                        if (all_zero || !is_amount(v)) continue;
                        std::size_t lead = 0;
                        while (is_white_space(c[lead])) ++lead;
                        out.push_back(Span{pos + lead, pos + lead + v.size(), Kind::Money, Source::Rule});
                    }
                }
            }
        }
        if (nl == std::u32string_view::npos) break;
        line_start = nl + 1;
    }
}

// 1. Amounts after a currency sign or code. The pattern's optional tail ("\s*" before a multiplier or
// currency word that may not come) can take the white space after a bare amount ("¥1,200\t…"). The
// span ends at the amount, so masking never swallows a tab or a line break; and an amount that ends
// its line is not rejected because the next line starts with a digit ("¥300\n2. 运费").
void prefixed_money(const CharText& t, std::vector<Span>& out) {
    money::PREFIXED().for_each(t.text, [&](const Match& m) {
        Hit h = hit(t, m);
        std::size_t end = h.end;
        bool line_break = false;
        while (end > h.start && is_white_space(t.chars[end - 1])) {
            --end;
            if (t.chars[end] == U'\n' || t.chars[end] == U'\r') line_break = true;
        }
        if (line_break) h.next = 0;
        if (!bounded(h)) return;
        h.end = end;
        push(out, h, Kind::Money);
    });
}

}  // namespace

void detect(const CharText& t, std::vector<Span>& out) {
    prefixed_money(t, out);                                // 1
    push_bounded(t, out, money::SUFFIXED(), Kind::Money);  // 2
    chinese_money(t, out);                                 // 3
    year_month_dot(t, out);                                // 4
    dates::EN().for_each(t.text, [&](const Match& m) {     // 5
        Hit h = hit(t, m);
        if (h.end > h.start) push(out, h, Kind::Date);
    });
    for (const Regex* r :
         {&dates::YMD(), &dates::NUMERIC(), &dates::DAY_MONTH_YEAR(), &dates::CN_DATE(), &dates::MD()})  // 6
        push_bounded(t, out, *r, Kind::Date);
    for (const Regex* r : {&numbers::PERCENT(), &numbers::CN_RATIO(), &numbers::BIG(), &numbers::MEASURE(),
                           &numbers::COUNT(), &numbers::GROUPED(), &numbers::EN_PERIOD()})  // 7
        push_bounded(t, out, *r, Kind::Number);
    periods(t, out);        // 8
    money_columns(t, out);  // 9
}

}  // namespace quorl::quantities
