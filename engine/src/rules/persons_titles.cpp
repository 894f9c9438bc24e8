// Person names given away by a title or a form of address around a surname: a name before a personal
// item (王芳的电话), a surname before a polite title (李先生), a familiar prefix or a post after a surname
// (老王, 王总, 张局长), a full name before a title (康复科的柴文博主任) and a form of address as a field's
// whole value (班主任：晋老师). person_names (persons.cpp) runs these passes after the label passes.
#include <algorithm>
#include <string>
#include <vector>

#include "near_anchors.h"
#include "detect/context.h"
#include "passes.h"
#include "persons_lists.h"
#include "persons_shared.h"
#include "detect/span_helpers.h"
#include "detect/wordtests.h"

namespace quorl::rules {
// The passes are declared in persons_shared.h; the helpers beside them serve them alone.
namespace persons_internal {

const Regex& pattern_q() {
    static LazyRegex slot;
    return re_with(slot, [] {
        return "(" + group_alternation(persons::SURNAMES) + persons::given_char() +
               "{1,2})\\s?(?:" + std::string(persons::AFTER_NAME) + ")";
    });
}

const Regex& pattern_t2() {
    static LazyRegex slot;
    return re_with(slot, [] { return group_alternation(persons::SURNAMES) + "(?:先生|女士|小姐)"; });
}

// The titles of T: those taken after a common surname, and those taken after any surname.
constexpr std::string_view TITLES_AFTER_COMMON_SURNAMES =
    "总|董|经理|师傅|律师|医生|老师|主任|局长|处长|科长|书记|工|警官|会计|大夫|教授|博士|姐|哥|先生|女士|小姐|同志|阿姨|"
    "法官|检察官";
constexpr std::string_view TITLES_AFTER_ANY_SURNAME =
    "部长|行长|院长|校长|所长|镇长|乡长|厂长|站长|组长|队长|股长|馆长|护士长|主管|总监|老板|大姐|奶奶|爷爷|会长|社长|董事长|"
    "经理|主任|律师|医生|老师|师傅|大爷|大妈|大娘|主席|哥|姐";

const Regex& pattern_t() {
    static LazyRegex slot;
    return re_with(slot, [] {
        std::string p = "(?:老|小)(?:";
        p += persons::SURNAMES;
        p += ")(?:[^\\p{Han}]|$|的|说|跟|在|来|去|那|这|也|都|让|叫|呢|吧|啊|负|帮|和|已|会|今|明|昨|再|刚|正|把|给|"
             "你|您|他|她|姐|哥|处)|(?:";
        p += persons::COMMON_SURNAMES;
        p += ")" + group_alternation(TITLES_AFTER_COMMON_SURNAMES) + "|(?:";
        p += persons::SURNAMES;
        p += ")" + group_alternation(TITLES_AFTER_ANY_SURNAME);
        return p;
    });
}

// Q, T2 and T begin with the surname alternation; they are searched only near the words that every
// match contains (near_anchors.h). The bounds are the most chars a match can hold before and after
// the start of such a word.

// Q: the item after the name (在 for the 在 … 路 alternative); up to 5 chars before it (a compound
// surname, two given chars, one space) and 10 from its start (在, 8 chars, 路).
const Regex& anchor_q() {
    static LazyRegex slot;
    return re(slot,
              "的电话|的手机|的号|的卡|的银行卡|的身份证|的护照|的邮箱|的地址|的微信|的车|电话|手机|身份证|银行卡|护照|"
              "邮箱|卡号|在|的信息|案号|家长");
}

// T2: the polite title, after a surname of at most 2 chars.
constinit Pattern anchor_t2{"先生|女士|小姐"};

// T: 老 or 小 at the start (then at most 4 chars: prefix, compound surname, follower), or a title
// after a surname of at most 2 chars (at most 3 chars from the title's start).
const Regex& anchor_t() {
    static LazyRegex slot;
    return re(
        slot,
        "老|小|总|董|经理|师傅|律师|医生|老师|主任|局长|处长|科长|书记|工|警官|会计|大夫|教授|博士|姐|哥|先生|女士|"
        "同志|阿姨|法官|检察官|部长|行长|院长|校长|所长|镇长|乡长|厂长|站长|组长|队长|股长|馆长|护士长|主管|总监|"
        "大姐|奶奶|爷爷|会长|社长|董事长|主席|大爷|大妈|大娘");
}

void pass_q(const CharText& t, Spans& out) {
    for_each_near(t.text, anchor_q(), 5, 10, pattern_q(), [&](const Captures& caps, std::size_t base) {
        auto g = *caps.get(1);
        std::size_t s = t.ch(base + g.start), e = t.ch(base + g.end);
        // A three-char group that begins with a compound surname whose second char is a surname
        // on its own keeps its last two chars.
        if (e - s == 3 && !is_surname(t.chars[s]) && is_surname(t.chars[s + 1])) ++s;
        push_person(t, out, s, e);
    });
}

// Whether the char at `pos` belongs to one of the common words that hold a surname char at one end.
bool inside_common_word(const CharText& t, std::size_t pos) {
    const auto& c = t.chars;
    for (std::u32string_view w : persons::WORDS_HOLDING_A_SURNAME) {
        for (std::size_t k = 0; k < w.size(); ++k) {
            if (w[k] != c[pos] || k > pos || pos - k + w.size() > c.size()) continue;
            if (std::u32string_view(c.data() + pos - k, w.size()) == w) return true;
        }
    }
    return false;
}

// A title found right after a single-char surname may in truth follow a whole name whose last char
// happens to be a surname (经理王建国先生 finds 国先生; 王国先生 finds 国先生). Masking from that char on
// would leave the rest of the name visible, so the span starts at the real surname: two chars back
// (a surname, then a given-name char) or one char back (a surname), when that surname is not a common
// word there and the name does not start like an ordinary word, and when no person found just before
// (王总李总: 总 is not a given name) covers those chars.
std::size_t full_name_start(const CharText& t, const Spans& out, std::size_t s) {
    const auto& c = t.chars;
    // The passes push in text order, so a person just before lies among the last few spans. One that
    // holds the surname is the whole name already (经理王建国先生 after 经理王建国).
    std::size_t earliest = s >= 2 ? s - 2 : 0;
    for (std::size_t i = out.size(), n = 0; i > 0 && n < 8; --i, ++n) {
        const Span& p = out[i - 1];
        if (p.kind == Kind::Person && p.start < s && p.end == s + 1) return p.start;
        if (p.kind == Kind::Person && p.end > earliest && p.start < s) earliest = std::max(earliest, p.end);
    }
    // Any surname of the tables that is no common word: a rare one (檀国梁老师) as well as 王.
    auto surname_at = [&](std::size_t k) {
        return (is_surname(c[k]) || in_set(c[k], rare_surname_chars())) && !in_set(c[k], AMBIGUOUS_SURNAMES) &&
               !glued_surname(t, k) && !inside_common_word(t, k);  // 班主任周老师: 任 is the end of 主任
    };
    auto plain_start = [&](std::size_t k) { return !starts_with_name_stop_word(c.data() + k, c.data() + s + 1); };
    // A compound surname and one or two given chars (欧阳春明医生 finds 明医生).
    for (std::size_t back : {std::size_t{3}, std::size_t{2}})
        if (s >= back && earliest <= s - back && surname_len_at(t, s - back) == 2 && !glued_surname(t, s - back) &&
            (back == 2 || persons::is_given_char(c[s - 1])) && plain_start(s - back))
            return s - back;
    if (s >= 2 && earliest <= s - 2 && surname_at(s - 2) && chars::is_cjk(c[s - 1]) &&
        !in_set(c[s - 1], persons::FUNCTION_CHARS) && plain_start(s - 2))
        return s - 2;
    if (s >= 1 && earliest <= s - 1 && surname_at(s - 1) && plain_start(s - 1)) return s - 1;
    return s;
}

// The start of a transliterated name that ends with the char at `s` (敖登格日乐 before 女士, where 乐 reads
// as a surname): the run of transliteration chars before it, when the run with that char reads as such a
// name; else `s`.
std::size_t transliterated_name_start(const CharText& t, std::size_t s) {
    std::size_t k = s;
    while (k > 0 && s - k < 8 && is_transliteration_char(t.chars[k - 1])) --k;
    if (s - k < 2) return s;
    for (std::size_t a = k; a + 2 <= s; ++a)
        if (reads_as_transliterated_name(std::u32string_view(t.chars.data() + a, s + 1 - a))) return a;
    return s;
}

void pass_t2(const CharText& t, Spans& out) {
    for_each_near(t.text, anchor_t2(), 2, 2, pattern_t2(), [&](const Captures& caps, std::size_t base) {
        auto m = caps.whole();
        std::size_t s = t.ch(base + m.start), e = t.ch(base + m.end);
        if (const std::size_t a = transliterated_name_start(t, s); a < s) {
            out.push_back({a, s + 1, Kind::Person, Source::Rule});
            return;
        }
        if (surname_len_at(t, s) == 1) s = full_name_start(t, out, s);
        out.push_back({s, e, Kind::Person, Source::Rule});
    });
}

void pass_t(const CharText& t, Spans& out) {
    const auto& c = t.chars;
    for_each_near(t.text, anchor_t(), 2, 4, pattern_t(), [&](const Captures& caps, std::size_t base) {
        auto m = caps.whole();
        std::size_t cs = t.ch(base + m.start), ce = t.ch(base + m.end);
        bool familiar = c[cs] == U'老' || c[cs] == U'小';
        // After 老 or 小 the name is the prefix and the whole surname (老王, 老欧阳); the follower
        // char is not part of it. Otherwise the name runs to the end of the title.
        std::size_t name_end = familiar ? cs + 1 + surname_len_at(t, cs + 1) : ce;
        char32_t next = name_end < c.size() ? c[name_end] : U' ';
        char32_t prev = cs > 0 ? c[cs - 1] : U' ';
        std::u32string_view title(c.data() + cs + 1, name_end - cs - 1);
        char32_t surname = familiar ? c[cs + 1] : c[cs];

        if (c[cs] == U'任' && in_set(prev, persons::APPOINTMENT_CHARS)) return;  // 时任, 兼任 …
        if (glued_surname(t, cs)) return;
        if (inside_common_word(t, familiar ? cs + 1 : cs)) return;  // 国家主席, 温哥华
        if (in_set(surname, persons::FUNCTION_CHARS)) return;
        if (familiar && in_set(surname, persons::WORDS_AFTER_LAO_XIAO)) return;  // 小区, 老师 …
        if (title == U"总" && in_set(next, persons::AFTER_ZONG)) return;         // 总额 …
        if (title == U"董" && next == U'事') return;                             // 董事
        if (title == U"工" && in_set(next, persons::AFTER_GONG)) return;         // 工作 …
        // 谢 opening a clause before a title and a particle thanks the person (感谢师傅⏎谢师傅好, 谢老师啦); 谢老师好
        // greets one.
        if (!familiar && surname == U'谢' && (cs == 0 || !chars::is_cjk(prev)) &&
            (in_set(next, U"啦了哈呀啊~") || (next == U'好' && title == U"师傅")))
            return;
        const std::size_t start = familiar || surname_len_at(t, cs) != 1 ? cs : full_name_start(t, out, cs);
        out.push_back({start, name_end, Kind::Person, Source::Rule});
        if (familiar) return;

        // 王总、李总、张总: each name after an enumeration comma that carries the same title.
        std::size_t n = title.size(), p = name_end;
        while (p < c.size() && c[p] == U'、' && p + 1 < c.size() && chars::is_cjk(c[p + 1]) && p + 2 + n <= c.size() &&
               std::u32string_view(c.data() + p + 2, n) == title) {
            out.push_back({p + 1, p + 2 + n, Kind::Person, Source::Rule});
            p += 2 + n;
        }
    });
}

// A full name right before a title whose last char is no surname, so that T does not see it (康复科的柴文博
// 主任, 行政部 庞卉主管, 主刀的邝伟明医生): a surname of the tables that is no common word (a compound one,
// a common or a rare single one), one or two given chars, and before it the edge of a word. A name of two
// chars needs a blank, a punctuation mark or the line's start there and no colon after the title (the
// title of a field: 管床医生：); one of three chars may follow a function char (的, 和 …) or a department
// too. The title must end its word (会计师事务所, 经理人, 护士站 are other words).
void pass_names_before_titles(const CharText& t, Spans& out) {
    static LazyRegex slot;
    const Regex& r = re(slot,
                        "医生|医师|老师|主任|主管|经理|律师|护士长|护士|师傅|教授|总监|院长|校长|局长|处长|科长|所长|"
                        "部长|会计|警官|法官|书记|厂长|站长|队长|组长|同志");
    static const std::vector<std::u32string> wordlike_compounds = decoded_words(persons::WORDLIKE_COMPOUND_SURNAMES);
    const auto& c = t.chars;
    r.for_each(t.text, [&](const Match& m) {
        const std::size_t p = t.ch(m.start), title_end = t.ch(m.end);
        if (title_end < c.size() && in_set(c[title_end], U"师人站员会事委级助室处部科")) return;
        const bool field_title = title_end < c.size() && (c[title_end] == U'：' || c[title_end] == U':');
        for (std::size_t n = 4; n >= 2; --n) {
            if (n > p) continue;
            const std::size_t s = p - n;
            const std::u32string_view name(c.data() + s, n);
            std::size_t k = 0;
            if (surname_len_at(t, s) == 2 &&
                std::ranges::find(wordlike_compounds, name.substr(0, 2)) == wordlike_compounds.end())
                k = 2;
            else if ((is_surname(c[s]) || in_set(c[s], rare_surname_chars())) && !in_set(c[s], AMBIGUOUS_SURNAMES))
                k = 1;
            if (k == 0 || n < k + 1 || n > k + 2) continue;
            if (!std::all_of(name.begin() + static_cast<std::ptrdiff_t>(k), name.end(), persons::is_given_char))
                continue;
            // A unit of an organisation before its post is no name (支部书记, 车队队长, 分店店长, 车间主任).
            if (in_set(name.back(), U"部处科室组队会办局院所站厂店司行社团委班间")) continue;
            const char32_t before = s > 0 ? c[s - 1] : U'\n';
            const bool open_edge = !chars::is_cjk(before);
            const bool word_edge = in_set(before, persons::FUNCTION_CHARS) || ends_in_department(t, s);
            if (!(open_edge && !field_title) && !(word_edge && n >= 3)) continue;
            if (glued_surname(t, s) || inside_common_word(t, s)) continue;
            push_person(t, out, s, p);
            return;
        }
    });
}

// A form of address as a field's whole value (班主任：晋老师, 联系人：门经理): any surname and the title. The
// title is looked for first, then the surname and the label before it.
void pass_field_forms_of_address(const CharText& t, Spans& out) {
    static LazyRegex slot;
    const Regex& r = re(slot, "老师|师傅|医生|经理|主任|律师|警官|阿姨|先生|女士|小姐|总");
    r.for_each(t.text, [&](const Match& m) {
        const std::size_t p = t.ch(m.start), e = t.ch(m.end);
        if (e < t.size() && chars::is_cjk(t.chars[e])) return;  // the value runs on
        for (std::size_t n : {std::size_t{2}, std::size_t{1}}) {
            if (n > p) continue;
            const std::size_t s = p - n;
            if (n == 2 ? surname_len_at(t, s) != 2 : !is_any_surname(t.chars[s])) continue;
            if (label_end_before(t, s) < s && after_person_label(t, s)) {
                out.push_back({s, e, Kind::Person, Source::Rule});
                return;
            }
        }
    });
}

// The single chars of COMMON_SURNAMES.
const std::u32string& common_surname_chars() {
    static const std::u32string chars = [] {
        std::u32string out;
        for (std::string_view s : split_bars(persons::COMMON_SURNAMES)) out += utf8::decode(s)[0];
        return out;
    }();
    return chars;
}

// A common surname with a title of TITLES_AFTER_COMMON_SURNAMES (王总, 李经理); 任 before a title is
// mostly the verb (任主任, 任总经理).
bool is_titled_name(const CharText& t, std::size_t start, std::size_t end) {
    static const std::vector<std::u32string> titles = decoded_words(TITLES_AFTER_COMMON_SURNAMES);
    if (end < start + 2 || !in_set(t.chars[start], common_surname_chars()) || t.chars[start] == U'任') return false;
    const std::u32string_view title(t.chars.data() + start + 1, end - start - 1);
    return std::ranges::find(titles, title) != titles.end();
}

// 老 or 小 with a common surname (老周, 小王), not the end of a word with the char before it (养老金, 从小王).
bool is_familiar_name(const CharText& t, std::size_t start, std::size_t end) {
    if (end != start + 2 || (t.chars[start] != U'老' && t.chars[start] != U'小')) return false;
    if (!in_set(t.chars[start + 1], common_surname_chars())) return false;
    // The chars that make a word with 老 or 小 after them (养老, 古老, 从小, 缩小 …).
    static constexpr std::u32string_view WORD_HEADS = U"养敬古元长年衰到大从最缩减很较变弱矮短细微渺";
    return start == 0 || !in_set(t.chars[start - 1], WORD_HEADS);
}

}  // namespace persons_internal

using namespace persons_internal;

bool is_common_surname(char32_t c) { return in_set(c, common_surname_chars()); }

// Any surname of the table that is no common word char with a title of TITLES_AFTER_ANY_SURNAME, where a
// word ends before the surname (把单师傅, 找冉老师, ⏎闵医生): before a word's char it is the end of that word
// (语文老师, 副校长); 任 before a title is mostly the verb (任主任).
bool is_titled_name_of_any_surname(const CharText& t, std::size_t start, std::size_t end) {
    static const std::vector<std::u32string> titles = decoded_words(TITLES_AFTER_ANY_SURNAME);
    if (end < start + 3 || !is_clear_surname(t.chars[start]) || t.chars[start] == U'任' || inside_common_word(t, start))
        return false;
    const std::u32string_view title(t.chars.data() + start + 1, end - start - 1);
    if (std::ranges::find(titles, title) == titles.end()) return false;
    const char32_t before = start > 0 ? t.chars[start - 1] : U' ';
    return !chars::is_cjk(before) || in_set(before, persons::FUNCTION_CHARS) || in_set(before, U"找叫问请等让跟");
}

bool is_form_of_address(const CharText& t, std::size_t start, std::size_t end) {
    if (start >= end || end > t.size()) return false;
    return ((is_titled_name(t, start, end) || is_familiar_name(t, start, end) ||
             is_titled_name_of_any_surname(t, start, end)) &&
            ends_a_word(t, end)) ||
           stands_in_a_names_place(t, start, end);
}

}  // namespace quorl::rules
