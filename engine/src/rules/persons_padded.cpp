// A person's name padded with blanks in running text, as it is copied out of a form or a roster that lines
// names up (家属宗  敏陪护, 乘客本人郑  璇确认, 归长孙邝 睿所有, 配阮 氏 梅（越南籍）): a surname, a run of blanks
// and one or two given chars, or a name spread out char by char. The blanks show the name's bounds on the
// surname's side; a person's word right before it (a label, a role, a cue, a kinsman, a post, 本人) shows
// that a name stands there at all. The given name is the char after the blanks, and the next one too when
// the word ends after it: a padded name runs on into the sentence without a break (宗  敏陪护: 敏).
#include <algorithm>
#include <string_view>
#include <vector>

#include "detect/detectors.h"
#include "grid_names.h"
#include "persons_lists.h"
#include "persons_shared.h"

namespace quorl::rules::persons_internal {
namespace {

bool pad_blank(char32_t c) { return c == U' ' || c == U'\u3000'; }

// The end of the run of one kind of blank that starts at `i`, at most four wide on a fixed-width screen.
std::size_t padding_end(const CharText& t, std::size_t i) {
    const char32_t pad = t.chars[i];
    std::size_t j = i, width = 0;
    while (j < t.size() && t.chars[j] == pad) {
        width += pad == U' ' ? 1 : 2;
        ++j;
    }
    return width <= 4 ? j : i;
}

// Whether a word that says a person follows ends right before `p`: a word of the person tables, a post
// written before a name (律师, 主任 …), a word of a part (验收员, 委托人), a kinsman, a fellow (师兄, 同事), 本人
// and 委托, 我家, or 父 or 母 before a field's colon.
bool person_word_ends_at(const CharText& t, std::size_t p) {
    if (person_label_word_ends_at(t, p)) return true;
    // A bare post of two chars ending in 长, 官 or 师 counts only as a word of the posts' table below: two
    // chars of a name right before another char (东至 晁长松 宅) read like one (晁长) as well.
    const bool bare_post =
        p >= 2 && chars::in_set(t.chars[p - 1], U"长官师") && (p == 2 || !chars::is_cjk(t.chars[p - 3]));
    if (!bare_post && role_word_ends_at(t, p)) return true;
    static const std::vector<std::u32string> words = [] {
        auto w = decoded_words(persons::TITLES_BEFORE_NAME);
        // A household's own (我家宋  伟: a kinsman the speaker names).
        w.emplace_back(U"我家");
        w.emplace_back(U"本人");
        w.emplace_back(U"委托");
        // Fellows of a school, a lab or a workplace (师兄郗  然, 同事江  宁).
        for (const char32_t* fellow : {U"师兄", U"师姐", U"师弟", U"师妹", U"同门", U"同学", U"同事"})
            w.emplace_back(fellow);
        return w;
    }();
    for (const auto& w : words)
        if (w.size() <= p && std::u32string_view(t.chars.data() + p - w.size(), w.size()) == w) return true;
    // A kinsman of a household's or a family's papers (长孙, 之子, 岳母).
    for (std::size_t k = 2; k <= 3 && k <= p; ++k)
        if (is_person_word(std::u32string_view(t.chars.data() + p - k, k))) return true;
    // A father or a mother as a form's field (父：, 母：).
    return p >= 1 && p < t.size() && (t.chars[p] == U'：' || t.chars[p] == U':') &&
           chars::in_set(t.chars[p - 1], U"父母") && (p == 1 || !chars::is_cjk(t.chars[p - 2]));
}

// Whether the name may take a second given char at `g` (the first one stands at g - 1): a given-name char
// that starts no verb and no particle, after which the word ends.
bool takes_second_given(const CharText& t, std::size_t g) {
    if (g >= t.size() || !chars::is_cjk(t.chars[g]) || !persons::is_given_char(t.chars[g])) return false;
    if (ends_a_word(t, g) || verb_at(t, g)) return false;
    const std::size_t e = g + 1;
    return (ends_a_word(t, e) || verb_at(t, e) || title_at(t, e)) && !verb_at(t, g - 1);
}

// The end of the padded name whose surname ends at `i` (the blanks start there), or 0 when none stands.
std::size_t padded_name_end(const CharText& t, std::size_t s, std::size_t i) {
    const std::size_t g = padding_end(t, i);
    if (g == i || g >= t.size() || !chars::is_cjk(t.chars[g])) return 0;
    const auto reads = [&](std::size_t e) {
        return grid::spaced_name(std::u32string_view(t.chars.data() + s, e - s), true);
    };
    // Spread char by char (潘 月 娥, 佟  广 才): a run no wider between the given chars, no Chinese char right
    // after them (儿子 海  东 共同生活 is 海  东), and no third such run (王 芳 李 明 is two names).
    if (const std::size_t g2 = g + 1; g2 < t.size() && t.chars[g2] == t.chars[i]) {
        const std::size_t h = padding_end(t, g2), e = h + 1;
        const bool another_run = e + 1 < t.size() && t.chars[e] == t.chars[i] && chars::is_cjk(t.chars[e + 1]);
        if (h > g2 && h - g2 <= g - i && h < t.size() && chars::is_cjk(t.chars[h]) && !another_run &&
            (e >= t.size() || !chars::is_cjk(t.chars[e])) && reads(e))
            return e;
    }
    if (takes_second_given(t, g + 1) && reads(g + 2)) return g + 2;
    return reads(g + 1) ? g + 1 : 0;
}

// Whether what stands at `p`, right after a padded name and its blanks, closes a name line of a signature, a
// card or a contact list: a bar or a dash before the person's post or a note (蔺  薇 | 销售经理, 祁  越 ——
// 已离职), or a post written after the name that ends its word (应  国斌 厂长).
bool signed_off_after(const CharText& t, std::size_t p) {
    const auto& c = t.chars;
    if (p >= t.size()) return false;
    if (chars::in_set(c[p], U"|｜—")) return true;
    static const std::vector<std::u32string> posts = decoded_words(persons::TITLES_BEFORE_NAME);
    for (const auto& w : posts) {
        const std::size_t e = p + w.size();
        if (e <= t.size() && std::u32string_view(c.data() + p, w.size()) == w &&
            (e == t.size() || !chars::is_cjk(c[e])))
            return true;
    }
    return false;
}

// Whether the padded name [s, e) stands apart as a cell or a field's value of its own (坐席：CS0562 祁  越,
// 责任护士：保  娟, \author{诸  葛  晴}, 父母诸葛明、伍  丽，): no Chinese char right before its surname nor
// right after it, not at its line's start, and padded the way a column pads a short name and no phrase is spaced: the
// surname and the given name two columns apart (two blanks or one ideographic blank: 林  静, 令狐  斌, 应  国斌), or
// three chars spread evenly (鞠 大 龙). A word spaced once (会议由 万 元 主持) is no such name.
bool stands_apart_padded(const CharText& t, std::size_t s, std::size_t e) {
    const auto& c = t.chars;
    if ((s > 0 && chars::is_cjk(c[s - 1])) || (e < t.size() && chars::is_cjk(c[e]))) return false;
    // The blanks and the char on either side: a lone Chinese char there makes it part of a longer spread
    // word (户 籍 证 明).
    std::size_t before = s, after = e;
    while (before > 0 && pad_blank(c[before - 1])) --before;
    while (after < t.size() && pad_blank(c[after])) ++after;
    const auto lone = [&](std::size_t i) {
        return i < t.size() && chars::is_cjk(c[i]) && (i == 0 || !chars::is_cjk(c[i - 1])) &&
               (i + 1 >= t.size() || !chars::is_cjk(c[i + 1]));
    };
    if ((before < s && before > 0 && lone(before - 1)) || (after > e && lone(after))) return false;
    // Where it opens its line, the grid passes judge it by its column (a note after a summary row, a cell
    // under a far header: 孟  凡 说明), save where a signature's or a card's post or a bar or a dash follows
    // it (蔺  薇 | 销售经理, 应  国斌 厂长); a note in brackets after it makes it a spaced word or a title
    // (高  中（含中专）, 范  本（试行）).
    if ((before == 0 || c[before - 1] == U'\n') && !signed_off_after(t, after)) return false;
    if (e < t.size() && chars::in_set(c[e], U"（(")) return false;
    std::size_t cjk = 0;
    std::vector<std::size_t> widths;
    for (std::size_t i = s; i < e;) {
        if (chars::is_cjk(c[i])) {
            ++cjk;
            ++i;
            continue;
        }
        std::size_t w = 0;
        for (; i < e && pad_blank(c[i]); ++i) w += c[i] == U' ' ? 1 : 2;
        widths.push_back(w);
    }
    if (widths.size() == 2) return cjk == 3 && widths[0] == widths[1];
    if (widths.size() != 1 || widths[0] != 2) return false;
    // Two given chars after a single surname (应  国斌) only where the surname is no word's char.
    const bool compound = surname_len_at(t, s) == 2;
    return cjk == 2 || compound || is_clear_surname(c[s]);
}

// Whether the chars [v, e), set apart by blanks after a person's word, read as a name: a surname that is no
// common word (a compound one, a clear one or a rare one) and one or two given chars, a transliterated name
// (阿依古丽), or a familiar form of a surname (老鄢, 小糜).
bool reads_as_set_apart_name(const CharText& t, std::size_t v, std::size_t e) {
    const std::u32string_view name(t.chars.data() + v, e - v);
    if (name.size() < 2 || starts_with_name_stop_word(name.data(), name.data() + name.size())) return false;
    if (name.size() == 2 && chars::in_set(name[0], U"老小") && is_any_surname(name[1]) &&
        !chars::in_set(name[1], AMBIGUOUS_SURNAMES))
        return true;
    if (reads_as_transliterated_name(name)) return true;
    const std::size_t k = leading_surname(name);
    if (k == 0 || name.size() < k + 1 || name.size() > k + 2) return false;
    if (k == 1 && !is_clear_surname(name[0]) && !chars::in_set(name[0], rare_surname_chars())) return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(k), name.end(), persons::is_given_char);
}

}  // namespace

void pass_names_set_apart_after_person_words(const CharText& t, Spans& out) {
    const auto& c = t.chars;
    for (std::size_t p = 1; p + 2 < c.size(); ++p) {
        if (!pad_blank(c[p]) || !chars::is_cjk(c[p - 1]) || !chars::is_cjk(c[p + 1])) continue;
        if (!person_word_ends_at(t, p)) continue;
        const std::size_t v = p + 1;
        std::size_t e = v;
        while (e < c.size() && chars::is_cjk(c[e]) && e - v <= 4) ++e;
        // The name ends at a blank, a bracket, a mark or the line's end, never at a label's colon.
        if (e < c.size() && (chars::is_cjk(c[e]) || c[e] == U'：' || c[e] == U':')) continue;
        if (!reads_as_set_apart_name(t, v, e)) continue;
        push_person(t, out, v, e);
        p = e;
    }
}

void pass_padded_names_in_prose(const CharText& t, Spans& out) {
    const auto& c = t.chars;
    for (std::size_t i = 1; i + 1 < c.size(); ++i) {
        if (!pad_blank(c[i]) || !chars::is_cjk(c[i - 1]) || pad_blank(c[i - 1])) continue;
        // The surname before the blanks: a compound one, else a single char of any table.
        std::size_t s = i - 1;
        if (i >= 2 && surname_len_at(t, i - 2) == 2) s = i - 2;
        else if (!is_any_surname(c[s])) continue;
        // The char closes a person's word instead (工作人员 陈冠宇: 员 is no surname there).
        if (person_label_word_ends_at(t, s + 1) || role_word_ends_at(t, s + 1)) continue;
        const bool after_word = person_word_ends_at(t, label_end_before(t, s));
        if (const std::size_t e = padded_name_end(t, s, i); e > 0 && (after_word || stands_apart_padded(t, s, e))) {
            out.push_back({s, e, Kind::Person, Source::Rule});
            i = e;
        }
    }
}

}  // namespace quorl::rules::persons_internal
