// A person field's whole value. A form names the part a person plays with a word that ends in 人, 员, 师,
// 长 or 官 (受送达人, 收件员, 审核药师, 楼栋长): such a word before a colon, a TAB or a wide blank is a
// person label whatever the word, so the tables of labels need not hold every form's fields. After a
// person label the value up to the field's end is the name, whole: any surname of the tables, a compound
// one with two given chars (公冶振海), a transliterated name of four or five chars (哈斯其其格, 尕藏才让), a
// two-char name set apart by a blank to line up with longer ones (付 磊); a staff number before the name
// (经办柜员：04201587  帅晓婷) is passed over.
#include <algorithm>
#include <string>
#include <vector>

#include "detect/context.h"
#include "detect/detectors.h"
#include "detect/span_helpers.h"
#include "passes.h"
#include "persons_lists.h"
#include "persons_shared.h"

namespace quorl::rules {
namespace {

bool blank(char32_t c) { return c == U' ' || c == U'\u3000'; }

// Chars that end a word naming a unit, a group or a thing, never a name (监护人, 办公室, 居委会).
constexpr std::u32string_view NOT_NAME_ENDS = U"人员者方司部局院所处科室组队会办厂店站委厅团社行校";

// The polite titles and posts a field's value may end with (王建国先生): other passes take those.
constexpr std::u32string_view VALUE_TITLES[] = {U"先生", U"女士", U"小姐", U"同志", U"老师",
                                                U"经理", U"主任", U"师傅", U"医生", U"律师"};

// Whether a label that says the value is a name (姓名, 名字, 本人姓名) ends right before `p`.
bool name_label_ends_at(const CharText& t, std::size_t p) {
    return p >= 2 && ((t.chars[p - 2] == U'姓' && t.chars[p - 1] == U'名') ||
                      (t.chars[p - 2] == U'名' && t.chars[p - 1] == U'字'));
}

// Whether the chars [s, e) are a name as a field's whole value; `named` when the label says the value is a
// name, so that a minority name with no surname of the tables (丹增卓嘎) is taken too.
bool field_value_name(const CharText& t, std::size_t s, std::size_t e, bool named, bool colon) {
    const std::u32string_view v(t.chars.data() + s, e - s);
    if (v.size() < 2) return false;
    if (std::ranges::any_of(v, [](char32_t c) { return in_set(c, NAME_DOTS); })) return reads_as_transliterated_name(v);
    if (v.size() > 5 || in_set(v.back(), NOT_NAME_ENDS)) return false;
    if (std::ranges::any_of(VALUE_TITLES, [&](std::u32string_view w) { return v.ends_with(w); })) return false;
    if (starts_with_name_stop_word(v.data(), v.data() + v.size())) return false;
    if (reads_as_transliterated_name(v)) return true;
    if (named && colon) return std::ranges::all_of(v, persons::is_given_char) && !in_set(v[0], AMBIGUOUS_SURNAMES);
    const std::size_t k = leading_surname(v);
    if (k == 0 || v.size() < k + 1) return false;
    // After a TAB or blanks the value may be the next cell of a header row (姓名⇥年龄): a surname that is
    // also a common word does not start a name there.
    if (!colon && k == 1 && !is_clear_surname(v[0]) && !in_set(v[0], persons_internal::rare_surname_chars()))
        return false;
    // A field's whole value after its colon is no sentence: 向 and 同, which the given-name chars leave out
    // as a sentence's function words, are common in given names there (审批人：郁向东).
    const auto given = [&](char32_t ch) { return persons::is_given_char(ch) || (colon && in_set(ch, U"向同")); };
    if (!std::all_of(v.begin() + static_cast<std::ptrdiff_t>(k), v.end(), given)) return false;
    // A single surname with three or four chars after it is a name only when half its chars read as a
    // transliteration (曲木阿呷, 尕藏才让): 王小二狗 is no name's shape.
    if (k == 1 && v.size() >= 4) {
        const auto known = static_cast<std::size_t>(std::ranges::count_if(v, is_transliteration_char));
        const bool minority_surname = in_set(v[0], U"尕曲丹次格扎索洛阿卓");
        if (2 * known < v.size() && !minority_surname) return false;
    }
    return !in_set(v[0], AMBIGUOUS_SURNAMES) || v.size() >= 3;
}

}  // namespace

bool role_word_ends_at(const CharText& t, std::size_t p) {
    if (p < 2 || p > t.size() || !in_set(t.chars[p - 1], U"人员师长官岗")) return false;
    // A post of two chars that ends in 长, 官 or 师 (校长, 法官, 药师) where a field starts: the line's start,
    // a blank or a punctuation mark before it.
    if (in_set(t.chars[p - 1], U"长官师") && chars::is_cjk(t.chars[p - 2]) &&
        (p == 2 || (!chars::is_cjk(t.chars[p - 3]) && t.chars[p - 3] != U'\t')))
        return true;
    // Else three chars at least: the two-char words of parts are in the label tables, and two chars after a
    // blank or a TAB are mostly a word spread over cells (收⇥件人).
    if (p < 3) return false;
    const char32_t before = t.chars[p - 2];
    // 个人, 他人, 本人, 成员 … are no parts of a form.
    if (t.chars[p - 1] == U'人' && in_set(before, U"个他别众本成夫工商军主")) return false;
    return chars::is_cjk(before) && chars::is_cjk(t.chars[p - 3]);
}

namespace persons_internal {

void pass_field_values_after_role_words(const CharText& t, Spans& out) {
    const auto& c = t.chars;
    const std::size_t n = t.size();
    for (std::size_t p = 1; p < n; ++p) {
        // A separator after a Chinese char: a colon, a TAB, two blanks or an ideographic one.
        const char32_t ch = c[p];
        const bool colon = ch == U'：' || ch == U':';
        const bool wide = ch == U'\t' || ch == U'\u3000' || (ch == U' ' && p + 1 < n && blank(c[p + 1]));
        if (!(colon || wide)) continue;
        std::size_t label_end = p;
        while (label_end > 0 && blank(c[label_end - 1]) && colon) --label_end;
        // A note in brackets before the colon (登记人（房东）：) belongs to the label.
        if (colon && label_end > 0 && (c[label_end - 1] == U'）' || c[label_end - 1] == U')')) {
            std::size_t q = label_end - 1;
            while (q > 0 && label_end - q <= 10 && c[q - 1] != U'（' && c[q - 1] != U'(') --q;
            if (q == 0 || label_end - q > 10) continue;
            label_end = q - 1;
        }
        // The label's number before the colon, in digits or a Chinese numeral (联系人2：, 有限合伙人一：).
        if (colon && label_end > 1 &&
            (chars::is_ascii_digit(c[label_end - 1]) || in_set(c[label_end - 1], U"一二三四五六七八九十")) &&
            chars::is_cjk(c[label_end - 2]) && !in_set(c[label_end - 2], U"一二三四五六七八九十第"))
            --label_end;
        if (label_end == 0 || !chars::is_cjk(c[label_end - 1])) continue;
        // A TAB among the label's last chars parts two cells (收⇥件人): no label spans it.
        const bool tab_inside =
            std::any_of(c.begin() + static_cast<std::ptrdiff_t>(label_end - std::min<std::size_t>(label_end, 5)),
                        c.begin() + static_cast<std::ptrdiff_t>(label_end), [](char32_t x) { return x == U'\t'; });
        if (!role_word_ends_at(t, label_end) && (tab_inside || !person_label_word_ends_at(t, label_end))) continue;
        std::size_t v = p + 1;
        while (v < n && (blank(c[v]) || c[v] == U'\t' || (colon && c[v] == U'：'))) ++v;
        // A staff number before the name.
        if (colon && v < n && chars::is_ascii_alnum(c[v])) {
            std::size_t w = v;
            while (w < n && chars::is_ascii_alnum(c[w])) ++w;
            std::size_t b = w;
            while (b < n && blank(c[b])) ++b;
            if (b - w < 2) continue;
            v = b;
        }
        std::size_t e = v;
        while (e < n && (chars::is_cjk(c[e]) || in_set(c[e], NAME_DOTS))) ++e;
        if (e == v) continue;
        // A surname and a one-char given name set apart by a blank (付 磊), then the field's end; not the
        // first two chars of a name spaced out char by char (贲 丽 华), which the grid pass reads whole.
        const bool third_char = e + 4 <= n && c[e + 2] == U' ' && chars::is_cjk(c[e + 3]) && !in_set(c[e + 3], U"男女");
        if (e == v + 1 && e + 2 <= n && c[e] == U' ' && chars::is_cjk(c[e + 1]) && !third_char &&
            (e + 2 == n || !chars::is_cjk(c[e + 2])) && is_any_surname(c[v]) && persons::is_given_char(c[e + 1])) {
            out.push_back({v, e + 2, Kind::Person, Source::Rule});
            continue;
        }
        if (field_value_name(t, v, e, name_label_ends_at(t, label_end), colon)) push_person(t, out, v, e);
        p = std::max(p, v);
    }
}

// A person's name right before the person's sex, as a roster's row or a notice's first line gives them
// (诸葛某某⇥男⇥138…, 次仁拉姆  女  5401…, 母某某，女，78岁): the name opens its cell or its line and the sex
// stands alone between separators.
void pass_names_before_their_sex(const CharText& t, Spans& out) {
    const auto& c = t.chars;
    const std::size_t n = t.size();
    auto separator = [&](std::size_t i) { return i < n && (c[i] == U'\t' || blank(c[i]) || in_set(c[i], U"，,")); };
    for (std::size_t p = 1; p + 1 < n; ++p) {
        if (c[p] != U'男' && c[p] != U'女') continue;
        if (!separator(p - 1) || !(p + 1 == n || separator(p + 1) || in_set(c[p + 1], U"\n（(；;"))) continue;
        // The separators before the sex, then the name before them.
        std::size_t e = p;
        while (e > 0 && separator(e - 1)) --e;
        if (p - e > 1 && !(c[p - 1] == U'\t' || blank(c[p - 1]))) continue;  // "，，" is no cell edge
        std::size_t s = e;
        while (s > 0 && (chars::is_cjk(c[s - 1]) || in_set(c[s - 1], NAME_DOTS)) && e - s <= 8) --s;
        if (e - s < 2) continue;
        // The name opens its line or its cell, or follows a label's colon (当事人乙：卯某某，女).
        const char32_t before = s > 0 ? c[s - 1] : U'\n';
        if (!(before == U'\n' || before == U'\t' || blank(before) || before == U'：' || before == U':')) continue;
        const std::u32string_view v(c.data() + s, e - s);
        if (starts_with_name_stop_word(v.data(), v.data() + v.size())) continue;
        const std::size_t k = leading_surname(v);
        const bool surname_led =
            k > 0 && v.size() >= k + 1 && v.size() <= k + 2 &&
            std::all_of(v.begin() + static_cast<std::ptrdiff_t>(k), v.end(), persons::is_given_char);
        if (surname_led || reads_as_transliterated_name(v) ||
            (v.size() >= 3 && v.size() <= 5 &&
             2 * static_cast<std::size_t>(std::ranges::count_if(v, is_transliteration_char)) >= v.size()))
            push_person(t, out, s, e);
    }
}

}  // namespace persons_internal

}  // namespace quorl::rules
