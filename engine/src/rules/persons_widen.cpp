// Two steps over the names the person passes found, that widen a name found in part to the whole of it.
//
// A name that a narrow form, an OCR'd page or a PDF's text wraps at the end of its line: the field's value
// stops at the line's end and its last given char opens the next line (姓名：殷 秀⏎兰   性别：女, 医师：车 昌⏎盛
// （签章）). The pass that found the value took the part before the break; masking that part alone leaves
// the rest of the name readable, worse than missing it. A found name so cut is widened over the break to
// take the one or two given chars the next line opens with, where they stand alone there (a blank, a
// bracket or a comma after them, never a list's mark) and the name with them is no longer than a name: a
// surname and two given chars at most, a compound surname and two.
//
// A name spread char by char whose first part has two chars, as rosters write the names of minorities whose
// clan name no surname table holds (俄木 伍 各, 阿苦 金 花): the grid reads the last two chars as a spaced
// name of their own (伍 各) and the clan name as another cell, so the mask would part the name and the
// name learned from it (伍各) would be marked inside the name written closed up (俄木伍各) too. A spread
// pair found alone takes the two chars before it where the same blank parts them and nothing but a blank,
// a line's start or a mark stands before those; a two-char name found alone takes the spread pair after
// it likewise. No label, post or kinsman (组员 伍 敏) is taken into a name.
#include <algorithm>
#include <string>
#include <string_view>

#include "detect/detectors.h"
#include "grid_names.h"
#include "persons_lists.h"
#include "persons_shared.h"

namespace quorl::rules::persons_internal {
namespace {

bool wrap_blank(char32_t c) { return c == U' ' || c == U'\u3000'; }

// The number of Chinese chars in [s, e), blanks left out; 0 when anything else stands there.
std::size_t name_chars(const CharText& t, std::size_t s, std::size_t e) {
    std::size_t n = 0;
    for (std::size_t i = s; i < e; ++i) {
        if (chars::is_cjk(t.chars[i])) ++n;
        else if (!wrap_blank(t.chars[i])) return 0;
    }
    return n;
}

// The end of the given chars that open the line at `b` and finish the name cut at the break before it, or
// 0: one or two given-name chars, no sex, no label and no word a field starts with, then a blank, a
// bracket, a comma or the line's end, never a colon (a label of the next field: 性别：).
std::size_t wrapped_rest_end(const CharText& t, std::size_t b, std::size_t room) {
    const auto& c = t.chars;
    std::size_t e = b;
    while (e < t.size() && e - b < 2 && chars::is_cjk(c[e])) ++e;
    const std::size_t k = e - b;
    if (k == 0 || k > room || (e < t.size() && chars::is_cjk(c[e]))) return 0;
    if (e < t.size() && !(wrap_blank(c[e]) || c[e] == U'\n' || c[e] == U'\r' || chars::in_set(c[e], U"（(，,；;。")))
        return 0;
    // No sex and no numeral (一、会议内容 numbers the next item).
    for (std::size_t i = b; i < e; ++i)
        if (!persons::is_given_char(c[i]) || chars::in_set(c[i], U"男女一二三四五六七八九十")) return 0;
    const std::u32string_view rest(c.data() + b, k);
    if (is_grid_label_word(rest) || is_person_word(rest)) return 0;
    // A label spaced out at the line's start (备 注：) is no name's end either, and a name padded there (沈 国平,
    // a column of names one to a line) is a name of its own; a label after the blanks (英   性别：) is neither.
    std::size_t next = e;
    while (next < t.size() && wrap_blank(c[next])) ++next;
    if (next > e && next < t.size() && chars::is_cjk(c[next])) {
        std::u32string spaced(rest);
        spaced.push_back(c[next]);
        if (is_grid_label_word(spaced) || is_person_word(spaced)) return 0;
        std::size_t end = next;
        while (end < t.size() && chars::is_cjk(c[end])) ++end;
        const bool label = end < t.size() && (c[end] == U'：' || c[end] == U':');
        if (!label && end - next <= 2 && grid::spaced_name(std::u32string_view(c.data() + b, end - b), true)) return 0;
    }
    return e;
}

// Whether [s, e) holds Chinese chars parted by single runs of blanks of one width (伍 各, 阿 依), every
// part one char; that width, or 0.
std::size_t spread_pair_width(const CharText& t, std::size_t s, std::size_t e) {
    const auto& c = t.chars;
    if (e - s < 3 || !chars::is_cjk(c[s]) || !chars::is_cjk(c[e - 1])) return 0;
    std::size_t width = 0, chars_seen = 0;
    for (std::size_t i = s; i < e;) {
        if (chars::is_cjk(c[i])) {
            if (i + 1 < e && chars::is_cjk(c[i + 1])) return 0;
            ++chars_seen;
            ++i;
            continue;
        }
        std::size_t w = 0;
        for (; i < e && wrap_blank(c[i]); ++i) w += c[i] == U' ' ? 1 : 2;
        if (w == 0 || (width != 0 && w != width)) return 0;
        width = w;
    }
    return chars_seen == 2 ? width : 0;
}

// The width of the run of blanks [i, j) as a fixed-width screen shows it, or 0 when it holds anything else.
std::size_t blank_width(const CharText& t, std::size_t i, std::size_t j) {
    std::size_t w = 0;
    for (; i < j; ++i) {
        if (!wrap_blank(t.chars[i])) return 0;
        w += t.chars[i] == U' ' ? 1 : 2;
    }
    return w;
}

// Whether the two chars at `p` may open or close a spread name: no label, post, kinsman or sex.
bool name_part(const CharText& t, std::size_t p) {
    const std::u32string_view two(t.chars.data() + p, 2);
    return std::ranges::all_of(two, [](char32_t ch) { return chars::is_cjk(ch) && !chars::in_set(ch, U"男女"); }) &&
           !is_grid_label_word(two) && !is_person_word(two);
}

// Whether a part of a name ends before `p` or starts at `p` (its side `before`): a Chinese char there.
bool name_goes_on(const CharText& t, std::size_t p, bool before) {
    if (before) return p > 0 && chars::is_cjk(t.chars[p - 1]);
    return p < t.size() && chars::is_cjk(t.chars[p]);
}

// The end of a spread name that a found two-char name [s, e) opens (俄木 阿 依 女): a blank, a spread pair
// of given chars, then no more of the name but the person's sex; or 0.
std::size_t spread_tail_end(const CharText& t, std::size_t s, std::size_t e) {
    const auto& c = t.chars;
    std::size_t g = e;
    while (g < t.size() && wrap_blank(c[g])) ++g;
    const std::size_t w = blank_width(t, e, g);
    if (w == 0 || w > 2 || g + 1 >= t.size() || name_goes_on(t, g + 1, false)) return 0;
    std::size_t h = g + 1;
    while (h < t.size() && wrap_blank(c[h])) ++h;
    if (blank_width(t, g + 1, h) != w || h >= t.size() || name_goes_on(t, h + 1, false)) return 0;
    if (!persons::is_given_char(c[g]) || !persons::is_given_char(c[h]) || chars::in_set(c[g], U"男女") ||
        chars::in_set(c[h], U"男女") || !name_part(t, s))
        return 0;
    // After the pair: no third spread char (a lone one, not a word's first) but the person's sex (俄木 阿 依 女;
    // 俄木 日 哈 代缴 is the name and a verb).
    std::size_t k = h + 1;
    while (k < t.size() && wrap_blank(c[k])) ++k;
    if (blank_width(t, h + 1, k) == w && k < t.size() && chars::is_cjk(c[k]) && !name_goes_on(t, k + 1, false) &&
        !chars::in_set(c[k], U"男女"))
        return 0;
    return h + 1;
}

}  // namespace

void widen_spread_names_by_their_parts(const CharText& t, Spans& out, std::size_t first) {
    const auto& c = t.chars;
    for (std::size_t n = first; n < out.size(); ++n) {
        Span& sp = out[n];
        if (sp.kind != Kind::Person) continue;
        if (const std::size_t w = spread_pair_width(t, sp.start, sp.end); w > 0 && w <= 2) {
            // The two chars before the spread pair, parted from it by the same blank.
            std::size_t b = sp.start;
            while (b > 0 && wrap_blank(c[b - 1])) --b;
            if (b >= 2 && blank_width(t, b, sp.start) == w && !name_goes_on(t, b - 2, true) && name_part(t, b - 2))
                sp.start = b - 2;
        } else if (sp.end - sp.start == 2 && !name_goes_on(t, sp.start, true) && !name_goes_on(t, sp.end, false)) {
            if (const std::size_t e = spread_tail_end(t, sp.start, sp.end); e > 0) sp.end = e;
        }
    }
}

void widen_names_cut_by_a_wrap(const CharText& t, Spans& out, std::size_t first) {
    const auto& c = t.chars;
    for (std::size_t n = first; n < out.size(); ++n) {
        Span& sp = out[n];
        if (sp.kind != Kind::Person || sp.end >= t.size()) continue;
        // The line's end right after the name: a line feed, maybe after a carriage return.
        const std::size_t lf = c[sp.end] == U'\r' ? sp.end + 1 : sp.end;
        if (lf + 1 >= t.size() || c[lf] != U'\n') continue;
        const std::size_t have = name_chars(t, sp.start, sp.end);
        const std::size_t longest = surname_len_at(t, sp.start) + 2;
        if (have == 0 || have >= longest) continue;
        if (const std::size_t e = wrapped_rest_end(t, lf + 1, longest - have); e > 0) sp.end = e;
    }
}

}  // namespace quorl::rules::persons_internal
