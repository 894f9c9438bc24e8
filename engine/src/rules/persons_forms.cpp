// The forms that point at one person where a name stands without the name itself: a surname with a
// village, work or kinship title at the head of a chat message or a list entry (霍支书：, 1. 卢太 …), a
// child's name with 妈妈 or 爸爸 at such a head (奕辰妈妈 已交), a nickname heading a numbered entry of a
// group-buy list (3. 燕子 两盒), a surname with a sibling's rank (刘老三), a given name with 姐, 哥 or 姨
// whose full name the text holds (向丹 … 丹姐), a married woman's 夫姓+父姓+氏 (佘张氏), and the forms of a
// funeral notice or a memorial tablet (阎公讳德厚, 先父巩长林). Each form is tested where it stands by one
// predicate, which also tells span resolution that such a rule hit names a person on its own.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "detect/context.h"
#include "detect/detectors.h"
#include "detect/wordtests.h"
#include "passes.h"
#include "persons_lists.h"
#include "persons_shared.h"

namespace quorl::rules {
namespace {

using chars::in_set;
using persons_internal::ends_a_word;
using persons_internal::inside_common_word;
using persons_internal::Spans;
using persons_internal::surname_len_at;
using persons_internal::verb_at;

// Titles said after a surname when the person is addressed or signs a message: posts of a village or a
// workplace, trades, and kinship words said to elders and neighbours. Longer words first where one
// starts another.
constexpr std::array<std::u32string_view, 64> HEAD_TITLES = {
    U"老板娘", U"老师傅", U"老爷子", U"支书", U"书记", U"村长", U"村医", U"主任", U"会计", U"出纳", U"队长",
    U"组长",   U"站长",   U"所长",   U"校长", U"园长", U"老师", U"医生", U"大夫", U"护士", U"师傅", U"阿姨",
    U"叔叔",   U"婶婶",   U"伯伯",   U"大爷", U"大妈", U"大娘", U"奶奶", U"爷爷", U"嫂子", U"大嫂", U"大姐",
    U"大哥",   U"经理",   U"老板",   U"律师", U"警官", U"主管", U"班长", U"科长", U"处长", U"局长", U"部长",
    U"厂长",   U"行长",   U"院长",   U"社长", U"教练", U"总监", U"教授", U"婆婆", U"舅舅", U"姑姑", U"太太",
    U"老太",   U"工",     U"总",     U"太",   U"叔",   U"婶",   U"姨",   U"姐",   U"哥"};

// A sibling's rank after the family's surname (刘老三, 邢老幺).
constexpr std::u32string_view RANK_CHARS = U"大二三四五六七八九十幺";

// What a child's parent or grandparent is called after the child's name (奕辰妈妈, 乐乐爸).
constexpr std::array<std::u32string_view, 12> PARENT_WORDS = {U"妈妈", U"爸爸", U"奶奶", U"爷爷", U"外婆", U"外公",
                                                              U"姥姥", U"姥爷", U"家长", U"麻麻", U"妈",   U"爸"};

// Words that stand before 妈妈 or 姐 and are no child's or person's name (孩子妈妈, 宝宝爸爸, 新生家长).
constexpr std::array<std::u32string_view, 16> NO_CHILD_NAMES = {U"孩子", U"宝宝", U"宝贝", U"小孩", U"儿子", U"女儿",
                                                                U"学生", U"新生", U"同学", U"孙子", U"孙女", U"外孙",
                                                                U"大家", U"各位", U"全体", U"我们"};

// Chars that open a kinship or a rank word before 姐, 哥 or 姨 (大姐, 表哥, 小姨), never a given name alone.
constexpr std::u32string_view KIN_HEADS = U"大小老表堂亲干师学嫂姑舅姐哥姨妹弟一两几二三四五六七八九十阿";

// The words of a funeral notice or a memorial tablet before the deceased's full name.
constexpr std::array<std::u32string_view, 22> MOURNING_CUES = {
    U"故显考", U"故显妣", U"先祖父", U"先祖母", U"先父", U"先母", U"先考", U"先妣", U"显考", U"显妣", U"亡父",
    U"亡母",   U"亡夫",   U"亡妻",   U"先夫",   U"先室", U"故父", U"故母", U"先祖", U"家父", U"家母", U"先兄"};

// The honorific between a surname and 讳 (阎公讳德厚, 李母讳秀英, 王府君讳).
constexpr std::array<std::u32string_view, 6> BEFORE_TABOO = {U"府君", U"太公", U"太君", U"公", U"母", U"君"};

// Words that show a list collects orders or sign-ups, whose numbered entries open with the person's name
// or nickname.
constexpr std::array<std::u32string_view, 6> SIGN_UP_WORDS = {U"接龙", U"团购", U"拼团", U"跟团", U"报名", U"开团"};

bool blank(char32_t c) { return c == U' ' || c == U'\u3000' || c == U'\t'; }

bool starts_with_at(const CharText& t, std::size_t at, std::u32string_view w) {
    return at <= t.size() && w.size() <= t.size() - at && std::u32string_view(t.chars.data() + at, w.size()) == w;
}

// Whether `c` is a Han char, a letter or a digit of a nickname (燕子, Coco, 叶子2).
bool nickname_char(char32_t c) { return chars::is_cjk(c) || chars::is_ascii_alnum(c); }

// A surname at `s` that may start a form of address: a compound one, or a single one of the surname table
// or the rare ones that is no common word char (和, 后, 公 …; 木, 海 of the word-like ones) except the
// common surnames among those (于, 付), and none that forms a unit's name with a title (车队长, 党支书,
// 班主任).
std::size_t form_surname_len(const CharText& t, std::size_t s) {
    if (s >= t.size()) return 0;
    if (surname_len_at(t, s) == 2) return 2;
    const char32_t c = t.chars[s];
    if (!(is_surname(c) || in_set(c, persons_internal::rare_surname_chars())) || in_set(c, U"车党班")) return 0;
    if (in_set(c, AMBIGUOUS_SURNAMES) && !is_common_surname(c)) return 0;
    return 1;
}

struct Head {
    std::size_t at;  // the first char of the entry's text
    bool numbered;   // a number or a bullet opens the entry
};

// Where the entry of the line holding `at` starts its text, when `at` is that start: after the line's
// blanks, a number or a bullet of a list (1. 2、 (3) ④ -), and a bracketed time stamp or a bare time
// ([05-06 10:12], 09:30).
std::optional<Head> head_at(const CharText& t, std::size_t at) {
    const auto& c = t.chars;
    std::size_t p = at;
    while (p > 0 && c[p - 1] != U'\n') --p;
    while (p < at && blank(c[p])) ++p;
    bool numbered = false;
    // A bare time before the speaker (09:30, 9:30:15).
    auto time_at = [&](std::size_t k) {
        std::size_t d = k;
        while (d < at && chars::is_ascii_digit(c[d]) && d - k < 2) ++d;
        return d > k && d + 3 <= at && c[d] == U':' && chars::is_ascii_digit(c[d + 1]) &&
                       chars::is_ascii_digit(c[d + 2])
                   ? d + 3
                   : k;
    };
    if (std::size_t k = time_at(p); k > p) {
        p = k;
        if (p + 3 <= at && c[p] == U':') p += 3;
    } else {
        std::size_t q = p;
        if (q < at && (c[q] == U'（' || c[q] == U'(')) ++q;
        const std::size_t digits = q;
        while (q < at && chars::is_ascii_digit(c[q]) && q - digits < 3) ++q;
        if (q > digits && q < at && in_set(c[q], U".．、)）")) {
            p = q + 1;
            numbered = true;
        } else if (p < at && in_set(c[p], U"①②③④⑤⑥⑦⑧⑨⑩⑪⑫⑬⑭⑮⑯⑰⑱⑲⑳-•·*")) {
            p = p + 1;
            numbered = true;
        }
        while (p < at && blank(c[p])) ++p;
        // A time stamp in brackets before the speaker.
        if (p < at && c[p] == U'[') {
            std::size_t k = p + 1;
            while (k < at && c[k] != U']' && k - p < 24) ++k;
            if (k < at && c[k] == U']') p = k + 1;
        }
    }
    while (p < at && blank(c[p])) ++p;
    if (p != at) return std::nullopt;
    return Head{at, numbered};
}

enum class After { Colon, Stamp, Entry, LineEnd, Text };

// What follows a form at the head of its line: a speaker's colon, a time stamp (the line of a chat's
// export), the rest of an entry after a blank or an emoji, the line's end, or text running on.
After after_head(const CharText& t, std::size_t e) {
    const auto& c = t.chars;
    const std::size_t n = t.size();
    if (e == n || c[e] == U'\n' || c[e] == U'\r') return After::LineEnd;
    if (c[e] == U'：' || c[e] == U':') return After::Colon;
    // A note in brackets before the colon (卢太（5栋）：).
    if (c[e] == U'（' || c[e] == U'(') {
        std::size_t k = e + 1;
        while (k < n && k - e < 12 && c[k] != U'）' && c[k] != U')' && c[k] != U'\n') ++k;
        if (k < n && (c[k] == U'）' || c[k] == U')') && k + 1 < n && (c[k + 1] == U'：' || c[k + 1] == U':'))
            return After::Colon;
        return After::Text;
    }
    if (nickname_char(c[e]) || in_set(c[e], U"，。、；！？…—“”‘’《》【】,.;!?")) return After::Text;
    std::size_t k = e;
    while (k < n && blank(c[k])) ++k;
    if (k + 5 <= n && chars::is_ascii_digit(c[k]) && chars::is_ascii_digit(c[k + 1]) && c[k + 2] == U':')
        return After::Stamp;
    if (k + 4 <= n && chars::is_ascii_digit(c[k]) && c[k + 1] == U':' && chars::is_ascii_digit(c[k + 2]))
        return After::Stamp;
    // An emoji or a symbol after a nickname, then the entry (叶子🍃 三盒).
    while (k < n && c[k] != U'\n' && !nickname_char(c[k]) && !blank(c[k])) ++k;
    while (k < n && blank(c[k])) ++k;
    return k < n && c[k] != U'\n' ? After::Entry : After::LineEnd;
}

// Whether the rest of the line after `e`, past blanks and a symbol, opens with a sum or a count: a digit,
// a currency sign or a numeral (200元, ¥50, 贰佰元, 两盒).
bool amount_follows(const CharText& t, std::size_t e) {
    std::size_t k = e;
    while (k < t.size() && t.chars[k] != U'\n' && !nickname_char(t.chars[k])) {
        if (in_set(t.chars[k], U"¥￥")) return true;
        ++k;
    }
    return k < t.size() && (chars::is_ascii_digit(t.chars[k]) ||
                            in_set(t.chars[k], U"壹贰叁肆伍陆柒捌玖拾一二三四五六七八九十两百千万"));
}

bool one_of(std::u32string_view w, std::span<const std::u32string_view> list) {
    return std::ranges::find(list, w) != list.end();
}

// Whether [s, e) is a surname and a title of HEAD_TITLES, or a surname and a sibling's rank after 老.
bool surname_and_title(const CharText& t, std::size_t s, std::size_t e) {
    const std::size_t k = form_surname_len(t, s);
    if (k == 0 || s + k >= e) return false;
    const std::u32string_view rest(t.chars.data() + s + k, e - s - k);
    if (rest.size() == 2 && rest[0] == U'老' && in_set(rest[1], RANK_CHARS)) return true;
    if (rest.size() == 3 && rest[0] == U'家' && rest[1] == U'老' && in_set(rest[2], RANK_CHARS))
        return true;  // 刘家老二
    return one_of(rest, HEAD_TITLES);
}

// Whether [s, e) is a child's name and a parent's word (奕辰妈妈): one to three name chars that are no
// common word, and not a full name, which the name passes take themselves (邝雨桐妈妈).
bool child_and_parent(const CharText& t, std::size_t s, std::size_t e) {
    for (std::u32string_view w : PARENT_WORDS) {
        if (e - s <= w.size() || !starts_with_at(t, e - w.size(), w)) continue;
        const std::u32string_view child(t.chars.data() + s, e - s - w.size());
        if (child.size() > 3 || !std::ranges::all_of(child, persons::is_given_char)) return false;
        if (one_of(child, NO_CHILD_NAMES) || (child.size() == 1 && in_set(child[0], KIN_HEADS))) return false;
        if (starts_with_name_stop_word(child.data(), child.data() + child.size())) return false;
        return !(child.size() == 3 && leading_surname(child) > 0);
    }
    return false;
}

// Whether the char before `s` ends a word, so that a form may start there (和丹姐, 找刘老三, ⏎佘张氏).
bool word_starts_at(const CharText& t, std::size_t s) {
    if (s == 0) return true;
    const char32_t p = t.chars[s - 1];
    return !chars::is_cjk(p) || in_set(p, persons::FUNCTION_CHARS) || in_set(p, U"找叫问请等让跟给和与及由是为");
}

// Whether a form ending at `e` ends its word there: the text's or the line's end, a char that is no given
// name's, a particle, a verb of what a person did or said, or an adverb or a negation (刘老三不来).
bool form_ends_at(const CharText& t, std::size_t e) {
    return e == t.size() || !persons::is_given_char(t.chars[e]) || ends_a_word(t, e) || verb_at(t, e) ||
           in_set(t.chars[e], U"不没也都就还又才讳");
}

// How far from each other a full name and the given name with 姐, 哥 or 姨 that points at it are looked
// for: one conversation's reach, which keeps the search linear in the text.
constexpr std::size_t KIN_FORM_REACH = 1500;
// How many places of the given name are looked at, at most, for one form.
constexpr std::size_t KIN_FORM_PLACES = 48;

// Where the full name whose given name starts at `p` (n chars) starts, when a surname stands right before
// that given name; npos when none does. 向 and the other surnames that are common words count only where
// a name's company shows them: a word ends before the surname or after the name (由向丹值班, 向丹负责).
std::size_t full_name_start(const CharText& t, std::size_t p, std::size_t n) {
    if (p == 0) return std::u32string_view::npos;
    const char32_t before = t.chars[p - 1];
    std::size_t start = std::u32string_view::npos;
    if (p >= 2 && surname_len_at(t, p - 2) == 2) start = p - 2;
    else if (is_any_surname(before) && !in_set(before, AMBIGUOUS_SURNAMES)) start = p - 1;
    else if (in_set(before, AMBIGUOUS_SURNAMES) &&
             (word_starts_at(t, p - 1) || (p + n < t.size() && (ends_a_word(t, p + n) || verb_at(t, p + n)))))
        start = p - 1;
    if (start == std::u32string_view::npos || glued_surname(t, start) || inside_common_word(t, start))
        return std::u32string_view::npos;
    // A surname and one char make many a word (越南, 程一): such a name counts only where a name's place
    // vouches for it: after a label or a cue, as a message's speaker, before a verb of what a person did, or
    // after a word that asks for or names someone (由向丹值班, 找向丹).
    const bool speaker =
        head_at(t, start) && (after_head(t, p + n) == After::Colon || after_head(t, p + n) == After::Stamp);
    if (n == 1 && !after_person_label(t, start) && !speaker && !verb_at(t, p + n) &&
        !(start > 0 && in_set(t.chars[start - 1], U"由找叫问请让跟给和与及@")))
        return std::u32string_view::npos;
    return start;
}

// The places within reach of `s` where the text holds a surname followed by the given name [s, s + n),
// other than right before `s`: the full name of the person a 丹姐 points at. At most `most` of them.
std::vector<std::pair<std::size_t, std::size_t>> full_names_of(const CharText& t, std::size_t s, std::size_t n,
                                                               std::size_t most = 64) {
    std::vector<std::pair<std::size_t, std::size_t>> found;
    const std::u32string_view given(t.chars.data() + s, n);
    const std::size_t from = s > KIN_FORM_REACH ? s - KIN_FORM_REACH : 0;
    const std::u32string_view all(t.chars.data(), std::min(t.size(), s + KIN_FORM_REACH));
    std::size_t places = 0;
    for (std::size_t p = all.find(given, from); p != std::u32string_view::npos && found.size() < most;
         p = all.find(given, p + 1)) {
        if (p == s) continue;
        if (++places > KIN_FORM_PLACES) break;
        if (const std::size_t start = full_name_start(t, p, n); start != std::u32string_view::npos)
            found.emplace_back(start, p + n);
    }
    return found;
}

// Whether [s, e) has the shape of a given name of one or two chars and 姐, 哥 or 姨.
bool kin_form_shape(const CharText& t, std::size_t s, std::size_t e) {
    if (e - s < 2 || e - s > 3 || !in_set(t.chars[e - 1], U"姐哥姨")) return false;
    const std::u32string_view given(t.chars.data() + s, e - s - 1);
    if (!std::ranges::all_of(given, persons::is_given_char) || in_set(given[0], KIN_HEADS)) return false;
    return !(given.size() == 2 && given[0] == given[1]);  // 姐姐, 哥哥 said twice
}

// Whether [s, e) is a given name of one or two chars and 姐, 哥 or 姨, whose full name the text holds.
bool given_name_and_kin(const CharText& t, std::size_t s, std::size_t e) {
    return kin_form_shape(t, s, e) && !full_names_of(t, s, e - s - 1, 1).empty();
}

// Whether [s, e) is the full name that a given name with 姐, 哥 or 姨 elsewhere in the text points at
// (向丹 of 向丹 … 丹姐).
bool named_by_a_kin_form(const CharText& t, std::size_t s, std::size_t e) {
    const std::size_t from = s > KIN_FORM_REACH ? s - KIN_FORM_REACH : 0;
    const std::u32string_view all(t.chars.data(), std::min(t.size(), e + KIN_FORM_REACH));
    for (std::size_t k : {std::size_t{2}, std::size_t{1}}) {
        if (e - s <= k || e - s > k + 2 || full_name_start(t, s + k, e - s - k) != s) continue;
        const std::u32string_view given(t.chars.data() + s + k, e - s - k);
        std::size_t places = 0;
        for (std::size_t q = all.find(given, from); q != std::u32string_view::npos && places < KIN_FORM_PLACES;
             q = all.find(given, q + 1), ++places) {
            const std::size_t f = q + given.size();
            if (q != s + k && f < t.size() && word_starts_at(t, q) && kin_form_shape(t, q, f + 1)) return true;
        }
    }
    return false;
}

// Whether [s, e) is a married woman's form: the husband's surname, her own, and 氏 (佘张氏).
bool married_form(const CharText& t, std::size_t s, std::size_t e) {
    if (e - s < 3 || t.chars[e - 1] != U'氏') return false;
    const std::size_t k = form_surname_len(t, s);
    if (k == 0 || s + k + 2 != e || !is_any_surname(t.chars[s + k])) return false;
    return !in_set(t.chars[s], persons::FUNCTION_CHARS);
}

// Whether [s, e) is a surname, an honorific and 讳 before the given name (阎公讳德厚).
bool taboo_form(const CharText& t, std::size_t s, std::size_t e) {
    const std::size_t k = form_surname_len(t, s);
    if (k == 0) return false;
    for (std::u32string_view h : BEFORE_TABOO) {
        const std::size_t taboo = s + k + h.size();
        if (!starts_with_at(t, s + k, h) || taboo + 2 > e || e - taboo - 1 > 2 || t.chars[taboo] != U'讳') continue;
        const std::u32string_view given(t.chars.data() + taboo + 1, e - taboo - 1);
        if (std::ranges::all_of(given, persons::is_given_char)) return true;
    }
    return false;
}

// Whether a mourning word ends right before `s`.
bool after_mourning_cue(const CharText& t, std::size_t s) {
    // Every such word ends in one of these chars: one look passes over most places.
    if (s == 0 || s > t.size() || !in_set(t.chars[s - 1], U"父母考妣夫妻室祖兄")) return false;
    return std::ranges::any_of(
        MOURNING_CUES, [&](std::u32string_view w) { return w.size() <= s && starts_with_at(t, s - w.size(), w); });
}

// Whether a list that collects orders or sign-ups is announced before `at` (接龙, 团购 …), within the last
// few lines.
bool sign_up_list_before(const CharText& t, std::size_t at) {
    const std::size_t from = at > 2000 ? at - 2000 : 0;
    const std::u32string_view before(t.chars.data() + from, at - from);
    return std::ranges::any_of(SIGN_UP_WORDS,
                               [&](std::u32string_view w) { return before.find(w) != std::u32string_view::npos; });
}

// Whether [s, e) is a nickname heading a numbered entry of a sign-up list (3. 燕子 两盒, 5. 叶子🍃 三盒).
bool nickname_of_entry(const CharText& t, std::size_t s, std::size_t e, const Head& head, After after) {
    if (!head.numbered || after != After::Entry || e - s > 6) return false;
    const std::u32string_view w(t.chars.data() + s, e - s);
    if (!std::ranges::all_of(w, nickname_char) || !std::ranges::any_of(w, chars::is_cjk)) return false;
    // A quantity, a sample entry or a number is no nickname (2盒, 例, 三份).
    if (chars::is_ascii_digit(w[0]) || in_set(w[0], U"一二三四五六七八九十两半每共例")) return false;
    if (starts_with_name_stop_word(w.data(), w.data() + w.size()) || is_job_word(w)) return false;
    return sign_up_list_before(t, s);
}

// The end of the token that heads an entry at `s`: its Han chars, letters and digits.
std::size_t token_end(const CharText& t, std::size_t s) {
    std::size_t e = s;
    while (e < t.size() && nickname_char(t.chars[e]) && e - s < 8) ++e;
    return e;
}

}  // namespace

bool stands_in_a_names_place(const CharText& t, std::size_t s, std::size_t e) {
    if (s >= e || e > t.size() || glued_surname(t, s)) return false;
    // Forms that name one person wherever they stand.
    if (taboo_form(t, s, e) || named_by_a_kin_form(t, s, e)) return true;
    if (married_form(t, s, e) || given_name_and_kin(t, s, e) ||
        (e - s >= 3 && t.chars[e - 2] == U'老' && surname_and_title(t, s, e)) ||
        (after_mourning_cue(t, s) && form_surname_len(t, s) > 0 && e - s <= form_surname_len(t, s) + 2)) {
        if (after_mourning_cue(t, s) && e - s == form_surname_len(t, s) + 2) return true;
        if (!word_starts_at(t, s) && !after_mourning_cue(t, s)) return false;
        return form_ends_at(t, e);
    }
    // A given name after a mourning word and 讳 (先母讳秀英).
    if (s >= 3 && t.chars[s - 1] == U'讳' && after_mourning_cue(t, s - 1) && e - s <= 2 &&
        std::all_of(t.chars.begin() + static_cast<std::ptrdiff_t>(s), t.chars.begin() + static_cast<std::ptrdiff_t>(e),
                    persons::is_given_char))
        return true;
    // A form mentioned with @ in a chat (@霍支书, @奕辰妈妈).
    if (s > 0 && t.chars[s - 1] == U'@' && token_end(t, s) == e)
        return surname_and_title(t, s, e) || child_and_parent(t, s, e);
    // Forms that need the head of a chat message or a list entry.
    const auto head = head_at(t, s);
    if (!head || token_end(t, s) != e) return false;
    const After after = after_head(t, e);
    if (after == After::Text) return false;
    // An entry that is no numbered one still names its giver or its buyer when a sum or a count opens
    // the rest of the line (a gift book's 霍支书  贰佰元, an order's 卢太 2盒).
    const bool entry = after == After::Entry && (head->numbered || amount_follows(t, e));
    if (surname_and_title(t, s, e) && !inside_common_word(t, s) &&
        !is_job_word(std::u32string_view(t.chars.data() + s, e - s)))
        return after != After::Entry || entry;
    if (child_and_parent(t, s, e))
        return after == After::Colon || after == After::Stamp || entry || (after == After::LineEnd && head->numbered);
    return nickname_of_entry(t, s, e, *head, after);
}

namespace persons_internal {

void pass_forms_in_a_names_place(const CharText& t, Spans& out) {
    const auto& c = t.chars;
    const std::size_t n = t.size();
    auto push = [&](std::size_t s, std::size_t e) {
        if (stands_in_a_names_place(t, s, e)) out.push_back({s, e, Kind::Person, Source::Rule});
    };
    for (std::size_t i = 0; i < n; ++i) {
        const char32_t ch = c[i];
        // The head of every line's entry: its first token.
        if (i == 0 || c[i - 1] == U'\n') {
            std::size_t p = i;
            while (p < n && c[p] != U'\n' && !nickname_char(c[p]) && p - i < 40) ++p;
            // Past a number and a time stamp to the entry's text.
            for (std::size_t q = p; q < n && c[q] != U'\n' && q - i < 40; ++q) {
                if (!nickname_char(c[q]) || (q > 0 && nickname_char(c[q - 1]))) continue;
                if (!chars::is_cjk(c[q]) && !chars::is_ascii_alpha(c[q])) continue;
                if (head_at(t, q)) {
                    push(q, token_end(t, q));
                    break;
                }
            }
        }
        if (ch == U'@' && i + 1 < n) push(i + 1, token_end(t, i + 1));
        // Anchors of the forms that stand anywhere: 氏, 讳, a rank after 老, 姐 哥 姨, a mourning word.
        if (ch == U'氏' && i >= 2) {
            for (std::size_t back : {std::size_t{3}, std::size_t{2}})
                if (i >= back) push(i - back, i + 1);
        } else if (ch == U'讳' && i >= 2) {
            std::size_t g = i + 1;
            while (g < n && g - i <= 2 && persons::is_given_char(c[g]) && c[g] != U'之') ++g;
            bool taken = false;
            for (std::size_t back = 2; back <= 5 && back <= i && !taken; ++back) {
                if (stands_in_a_names_place(t, i - back, g)) {
                    out.push_back({i - back, g, Kind::Person, Source::Rule});
                    taken = true;
                }
            }
            if (!taken && g > i + 1) push(i + 1, g);
        } else if (ch == U'老' && i + 1 < n && in_set(c[i + 1], RANK_CHARS) && i >= 1) {
            for (std::size_t back : {std::size_t{2}, std::size_t{1}})
                if (i >= back) push(i - back, i + 2);
        } else if (in_set(ch, U"姐哥姨") && i >= 1) {
            for (std::size_t back : {std::size_t{2}, std::size_t{1}})
                if (i >= back && (i - back == 0 || word_starts_at(t, i - back))) {
                    const std::size_t before = out.size();
                    push(i - back, i + 1);
                    if (out.size() == before) continue;
                    // The full name it points at is the same person's (向丹 … 丹姐).
                    for (const auto& [fs, fe] : full_names_of(t, i - back, back))
                        out.push_back({fs, fe, Kind::Person, Source::Rule});
                    break;
                }
        }
        // A full name after a mourning word (先父巩长林).
        if (after_mourning_cue(t, i) && i < n && form_surname_len(t, i) > 0) {
            const std::size_t k = form_surname_len(t, i);
            std::size_t e = i + k;
            while (e < n && e - i - k < 2 && persons::is_given_char(c[e]) && c[e] != U'公' && c[e] != U'讳') ++e;
            if (e < n && (c[e] == U'公' || c[e] == U'讳')) continue;  // the 讳 form names the person
            // The name ends where no given-name char follows, or after two given chars, the most a name
            // after such a word holds (先父巩长林生前), or where a word ends after it.
            if (e > i + k && (e == n || !persons::is_given_char(c[e]) || e == i + k + 2)) {
                push_person(t, out, i, e);
                continue;
            }
            for (; e > i + k; --e)
                if (e == n || !chars::is_cjk(c[e]) || ends_a_word(t, e) || verb_at(t, e)) {
                    push_person(t, out, i, e);
                    break;
                }
        }
    }
}

}  // namespace persons_internal
}  // namespace quorl::rules
