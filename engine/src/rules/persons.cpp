// Chinese person names, found by the company they keep: a label or role word before a surname
// (姓名, 原告, 患者 …), a personal item after the name (的电话, 的身份证 …), or a form of address or a
// title around a surname (老王, 王总, 李先生, 张局长 …).
//
// Five patterns run in order: P (label + name), P2 (role or cue word + name), Q (name + item),
// T2 (surname + polite title) and T (familiar prefix, short title or post title). Candidates of P, P2
// and Q go through push_person, which rejects common words that only look like names; T candidates
// pass char tests of their own and may extend over a list of people sharing the title.
#include <algorithm>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "grid_names.h"
#include "near_anchors.h"
#include "detect/context.h"
#include "passes.h"
#include "persons_lists.h"
#include "persons_shared.h"
#include "detect/span_helpers.h"
#include "detect/wordtests.h"

namespace quorl::rules {
namespace persons_internal {

// The surname list split once: the single-char entries as one set of chars, the compound ones as
// decoded pairs.
struct SurnameSets {
    std::u32string single;
    std::vector<std::u32string> compound;
    std::u32string compound_firsts;  // the first chars of the compound ones, sorted
};

const SurnameSets& surname_sets() {
    static const SurnameSets sets = [] {
        SurnameSets s;
        for (auto entry : split_bars(persons::SURNAMES)) {
            auto cs = utf8::decode(entry);
            if (cs.size() == 1) s.single.push_back(cs[0]);
            else s.compound.emplace_back(cs.begin(), cs.end());
        }
        // The compound surnames of the label passes too: a name after a label that starts with one
        // (鲜于宏, 司空晓岚) has its given name after both chars.
        for (std::string_view list : {persons::RARE_COMPOUND_SURNAMES, persons::WORDLIKE_COMPOUND_SURNAMES})
            for (auto entry : split_bars(list)) {
                auto cs = utf8::decode(entry);
                if (cs.size() == 2) s.compound.emplace_back(cs.begin(), cs.end());
            }
        for (const auto& c : s.compound) s.compound_firsts.push_back(c[0]);
        std::ranges::sort(s.compound_firsts);
        return s;
    }();
    return sets;
}

// Length in chars of the surname that starts at `pos`: 2 for a compound surname (of any table), else 1.
std::size_t surname_len_at(const CharText& t, std::size_t pos) {
    const auto& sets = surname_sets();
    // Most chars start no compound surname: one look at the first chars passes over them.
    if (pos >= t.size() || !std::ranges::binary_search(sets.compound_firsts, t.chars[pos])) return 1;
    for (const auto& c : sets.compound)
        if (pos + c.size() <= t.size() && std::equal(c.begin(), c.end(), t.chars.begin() + pos)) return c.size();
    return 1;
}

// The words of a '|'-separated list as chars.
std::vector<std::u32string> decoded_words(std::string_view bars) {
    std::vector<std::u32string> out;
    for (std::string_view word : split_bars(bars)) {
        const auto cs = utf8::decode(word);
        out.emplace_back(cs.begin(), cs.end());
    }
    return out;
}

// The chars of RARE_SURNAMES.
const std::u32string& rare_surname_chars() {
    static const std::u32string chars = [] {
        std::u32string out;
        for (std::string_view entry : split_bars(persons::RARE_SURNAMES))
            if (const auto cs = utf8::decode(entry); cs.size() == 1) out.push_back(cs[0]);
        return out;
    }();
    return chars;
}

std::string group_alternation(std::string_view a) { return "(?:" + std::string(a) + ")"; }

// Verbs of what a person did or said that often follow a name (倪晓提出, 王芳表示, 韩雪到场).
constexpr std::u32string_view NAME_VERBS[] = {
    U"提出", U"提交", U"提供", U"表示", U"认为", U"介绍", U"指出", U"反映", U"反馈", U"完成", U"通报",
    U"通知", U"汇报", U"建议", U"担任", U"强调", U"回复", U"答复", U"确认", U"告诉", U"讲话", U"谈到",
    U"问道", U"请求", U"发言", U"发现", U"参加", U"出席", U"进行", U"主持", U"希望", U"带领", U"收到",
    U"签字", U"签收", U"交付", U"到场", U"到达", U"一起", U"一同", U"一直"};

// Whether one of those verbs starts at `at`.
bool verb_at(const CharText& t, std::size_t at) {
    return at + 2 <= t.size() &&
           std::ranges::find(NAME_VERBS, std::u32string_view(t.chars.data() + at, 2)) != std::end(NAME_VERBS);
}

// Whether a word ends before `at`: the text ends there, or a char that is no Chinese char or one that
// starts no word with the char before it (a particle, a pronoun, a verb of coming and going, the 负 of
// 负责 and the 处 of 处理) stands there. Wider than the followers pattern T takes after 老 or 小: a title
// ends its word more surely.
bool ends_a_word(const CharText& t, std::size_t at) {
    if (at >= t.size() || !chars::is_cjk(t.chars[at])) return true;
    static constexpr std::u32string_view WORD_STARTS =
        U"的地得了着过说来去在和与跟同也都就还又让叫呢吧啊吗呀您你我他她们这那已会要能今明昨再刚正把给帮对是负处";
    return in_set(t.chars[at], WORD_STARTS);
}

// Whether a polite title starts at `at` (王建国先生).
bool title_at(const CharText& t, std::size_t at) {
    // The polite titles, and the posts written right after a name (曲丽娜护士长, 王建国经理).
    static constexpr std::u32string_view TITLES[] = {U"先生", U"女士", U"小姐", U"同志",   U"护士长", U"护士",
                                                     U"医生", U"医师", U"老师", U"经理",   U"主任",   U"总监",
                                                     U"律师", U"会计", U"顾问", U"工程师", U"师傅",   U"教授"};
    return std::ranges::any_of(TITLES, [&](std::u32string_view w) {
        return at + w.size() <= t.size() && std::u32string_view(t.chars.data() + at, w.size()) == w;
    });
}

// Whether a department of one's own organisation (财务部, 本公司人事处, 测试组) ends right before `pos`.
bool ends_in_department(const CharText& t, std::size_t pos) {
    for (std::size_t k = 2; k <= 12 && k <= pos; ++k)
        if (internal_department(t.slice(pos - k, pos))) return true;
    return false;
}

}  // namespace persons_internal

namespace {
using namespace persons_internal;

// The court roles as one alternation in which spaces and tabs (also ideographic ones) may stand
// between the chars of a role: 审　判　员 reads like 审判员.
std::string spaced_court_roles() {
    std::string out;
    for (std::string_view word : split_bars(persons::COURT_ROLES)) {
        if (!out.empty()) out += '|';
        const auto cs = utf8::decode(word);
        for (std::size_t i = 0; i < cs.size(); ++i) {
            if (i > 0) out += "[ \\t\u3000]*";
            out += utf8::encode(cs[i]);
        }
    }
    return out;
}

// The labels as one alternation; a two-char label may be spread out with blanks to the width of longer
// ones, as forms write it (姓　　名：). Longer labels spread out (联 系 人：) have a pattern of their own
// (pattern_p_spread).
std::string spaced_two_char_labels(std::string_view list) {
    std::string out;
    for (std::string_view word : split_bars(list)) {
        if (word.empty()) continue;
        if (!out.empty()) out += '|';
        const auto cs = utf8::decode(word);
        if (cs.size() == 2) out += utf8::encode(cs[0]) + "[ \\t\u3000]*" + utf8::encode(cs[1]);
        else out += word;
    }
    return out;
}

// The labels of three chars or more with one to three blanks between each two of their chars (联 系 人,
// 紧　急　联　系　人), '|'-joined.
std::string spread_long_labels(std::string_view list) {
    std::string long_words;
    for (std::string_view word : split_bars(list)) {
        const auto cs = utf8::decode(word);
        if (cs.size() < 3 || !std::ranges::all_of(cs, chars::is_cjk)) continue;
        if (!long_words.empty()) long_words += '|';
        long_words += word;
    }
    return spread_labels(long_words, 1);
}

// Whether chars [from, to) hold three Chinese chars parted by blanks (联 系 人): only on such a line can a
// spread label stand, and the pattern of spread labels is searched there alone.
bool holds_spread_chars(const std::vector<char32_t>& c, std::size_t from, std::size_t to) {
    auto blank = [](char32_t ch) { return ch == U' ' || ch == U'\u3000'; };
    for (std::size_t i = from; i + 4 < to; ++i) {
        if (!chars::is_cjk(c[i]) || !blank(c[i + 1])) continue;
        std::size_t j = i + 1;
        while (j < to && blank(c[j])) ++j;
        if (j - i > 4 || j >= to || !chars::is_cjk(c[j])) continue;
        std::size_t k = j + 1;
        if (k >= to || !blank(c[k])) continue;
        while (k < to && blank(c[k])) ++k;
        if (k - j <= 4 && k < to && chars::is_cjk(c[k])) return true;
    }
    return false;
}

// What may stand between a label and its colon: the label's number (联系人1：) and its English gloss
// (姓名 Name：).
// The labels of letters, forms and commit messages in English before a Chinese name (To: 欧阳琳, Dear 欧阳琳,
// Reported-by: 甄国强, Approved by: 王启航), and the posts written before a name in English (by GM 王启航).
constexpr std::string_view ENGLISH_FIELD_LABELS =
    "From|To|Cc|CC|Attn|Dear|Hi|Hello|Name|Contact|Signature|Signed by|Approved by|Prepared by|Checked by|"
    "Reviewed by|Author|Owner|Assignee|Reporter|Reported-by|Co-authored-by|Signed-off-by|Reviewed-by|Tested-by|"
    "Acked-by|GM|CEO|CFO|CTO|COO|VP|PM";

constexpr std::string_view LABEL_TAIL = "(?:[0-9]{1,2}|[甲乙丙丁])?(?:[ \\t]*[A-Za-z][A-Za-z .'/]{0,24}[ \\t]*[：:])?";

// A label may name a change of the person before the name (对接人换成了钱多多, 负责人改为张三). The name
// may start with any surname of the label tables.
const Regex& pattern_p() {
    static LazyRegex slot;
    return re_with(slot, [] {
        return "(?:" + spaced_two_char_labels(persons::LABELS) + "|" + spaced_court_roles() + ")" +
               std::string(LABEL_TAIL) + group_alternation(persons::CHANGE_VERBS) + "?[：:\\s]*(" +
               group_alternation(persons::label_surnames()) + persons::given_char() + "{1,2})";
    });
}

// P for the labels spread out with blanks (收 件 人：房子轩, 紧 急 联 系 人：笪文远).
const Regex& pattern_p_spread() {
    static LazyRegex slot;
    return re_with(slot, [] {
        return "(?:" + spread_long_labels(persons::LABELS) + ")" + std::string(LABEL_TAIL) + "[：:\\s]*(" +
               group_alternation(persons::label_surnames()) + persons::given_char() + "{1,2})";
    });
}

void pass_spread_labels(const CharText& t, Spans& out) {
    for (std::size_t a = 0; a < t.size();) {
        std::size_t b = a;
        while (b < t.size() && t.chars[b] != U'\n') ++b;
        if (holds_spread_chars(t.chars, a, b)) {
            // The line as a view of the text: its hits are moved to the text's places.
            const std::size_t from = t.byte_of(a), to = b < t.size() ? t.byte_of(b) : t.text.size();
            const CharText line(std::string_view(t.text).substr(from, to - from));
            pattern_p_spread().for_each_captures(line.text, [&](const Captures& caps) {
                auto g = *caps.get(1);
                const std::size_t start = a + line.ch(g.start);
                push_person(t, out, start, a + line.ch(g.end));
            });
        }
        a = b + 1;
    }
}

// Every person word as a form's field, with a colon or a TAB after it, or a blank. The label passes
// above take a name after the labels, parties and court roles whatever stands between; here a name
// after a field label (经办：贲瑞, 复核 牟凯) or an English one (To: 欧阳琳) is taken, and a name after any
// person word and a colon or a TAB may start with a surname that is also a common word (家长：区晓彤,
// 姓名：门小雨), which after a blank, where the next field's label may stand (会计    年收入), it may not.
// The name must end its word (see push_whole_name).
std::string label_word_alternation() {
    return spaced_two_char_labels(persons::LABELS) + "|" + std::string(persons::PARTY_LABELS) + "|" +
           std::string(persons::ROLES) + "|" + std::string(persons::JOB_WORDS) + "|" + std::string(persons::CUES) +
           "|" + std::string(persons::KIN) + "|" + spaced_court_roles();
}
std::string field_label_alternation() {
    return spaced_two_char_labels(persons::FIELD_LABELS) + "|" + std::string(ENGLISH_FIELD_LABELS);
}
// The surnames the label passes leave to a field: the common words among them.
std::string wordlike_surnames() {
    std::string ambiguous;
    for (char32_t c : AMBIGUOUS_SURNAMES) ambiguous += (ambiguous.empty() ? "" : "|") + utf8::encode(c);
    return std::string(persons::WORDLIKE_COMPOUND_SURNAMES) + "|" + std::string(persons::WORDLIKE_SURNAMES) + "|" +
           ambiguous;
}
constexpr std::string_view FIELD_SEPARATOR = "[ \\t\u3000]*[：:\\t][ \\t\u3000]*";

// A note in brackets between a label and its colon: the label's other name or what the person is or does
// there (登记人（社区网格员）：, 当事人乙（签名）：, 甲方（家长）：).
constexpr std::string_view LABEL_NOTE = "[（(][\\p{Han}/、]{1,8}[）)]";

const Regex& pattern_field() {
    static LazyRegex slot;
    return re_with(slot, [] {
        return "(?:" + field_label_alternation() + ")" + std::string(LABEL_TAIL) + std::string(FIELD_SEPARATOR) + "(" +
               group_alternation(persons::field_surnames()) + persons::given_char() +
               "{1,2})|(?:" + label_word_alternation() + ")" + std::string(LABEL_TAIL) +
               "(?:" + std::string(LABEL_NOTE) + ")?" + std::string(FIELD_SEPARATOR) + "(" +
               group_alternation(wordlike_surnames()) + persons::given_char() +
               "{1,2})|(?:" + label_word_alternation() + ")" + std::string(LABEL_TAIL) + std::string(LABEL_NOTE) +
               std::string(FIELD_SEPARATOR) + "(" + group_alternation(persons::field_surnames()) +
               persons::given_char() + "{1,2})";
    });
}

const Regex& pattern_field_blank() {
    static LazyRegex slot;
    return re_with(slot, [] {
        return "(?:" + field_label_alternation() + ")(?:[0-9]{1,2})?[ \u3000]+(" +
               group_alternation(persons::label_surnames()) + persons::given_char() + "{1,2})";
    });
}

// The whole value of a person field when it is a name written in transliteration (minority and foreign
// names: 扎西多吉, 巴特尔, 阿依古丽·吐尔逊): it has no surname of the tables, and its length is its own.
const Regex& pattern_field_value() {
    static LazyRegex slot;
    return re_with(slot, [] {
        return "(?:" + label_word_alternation() + "|" + field_label_alternation() + ")" + std::string(LABEL_TAIL) +
               "[ \\t\u3000]*[：:\\t \u3000][ \\t\u3000]*([\\p{Han}·•・]{2,17})";
    });
}

// A party of a contract as a field: the label, maybe its signature word, the party's other name or a
// note in brackets, and a colon (甲方：王建国, 出租方（甲方）：王建国, 劳动者（乙方）：吴正伟, 乙方（签字/
// 盖章）：侯英, 卖方签字：高海阳). Without the colon the label is a word of a sentence (甲方于每月…,
// 乙方应…). A party is as often a company, so the name must end its word here (see push_whole_name).
const Regex& pattern_parties() {
    static LazyRegex slot;
    return re_with(slot, [] {
        return "(?:" + std::string(persons::PARTY_LABELS) +
               ")[0-9]{0,2}(?:代表|签字|签章)?[）)]?(?:[（(][\\p{Han}/、]{1,8}[）)])?\\s*[：:]\\s*(" +
               group_alternation(persons::label_surnames()) + persons::given_char() + "{1,2})";
    });
}

// A name right after a department of one's own organisation (财务部黄建, 测试组王芳, 人力资源部 郄婷婷):
// the department's last char, maybe a blank, then the name. Whether a department ends there is tested
// on the text (ends_in_department).
const Regex& pattern_after_department() {
    static LazyRegex slot;
    return re_with(slot, [] {
        return "[部处科室心会办组队][ \u3000]?(" + group_alternation(persons::cue_surnames()) + persons::given_char() +
               "{1,2})";
    });
}

// A name right after a post, a profession or a kinsman (产品总监邝俊辉, 律师倪洁, 男朋友阚浩): the name
// must end its word there.
const Regex& pattern_after_title() {
    static LazyRegex slot;
    return re_with(slot, [] {
        return "(?:" + std::string(persons::TITLES_BEFORE_NAME) + "|" + std::string(persons::KIN) + ")[ \u3000]?(" +
               group_alternation(persons::cue_surnames()) + persons::given_char() + "{1,2})";
    });
}

// A name in brackets after a form of address, a kinsman or a Latin name (周老师（周慧）, 石头爸爸（宫俊杰）,
// ZHANG Wei (张伟)): the same person's name in full.
const Regex& pattern_bracketed() {
    static LazyRegex slot;
    return re_with(slot, [] {
        return "(?:老师|先生|女士|小姐|总|经理|主任|师傅|家长|爸爸|妈妈|父亲|母亲|哥|姐|[A-Za-z])[ ]?[（(](" +
               group_alternation(persons::label_surnames()) + persons::given_char() + "{1,2})[）)]";
    });
}

// A two-char name after a court role, spaced out to the width of a three-char one at the end of its
// line, as a judgment's signature block writes it (审判员　　林　静).
const Regex& pattern_p3() {
    static LazyRegex slot;
    return re_with(slot, [] {
        return "(?m)(?:" + spaced_court_roles() + ")[：:\\s]*(" + group_alternation(persons::label_surnames()) +
               "[ \\t\u3000]+" + persons::given_char() + ")[ \\t\u3000]*$";
    });
}

const Regex& pattern_p2() {
    static LazyRegex slot;
    return re_with(slot, [] {
        return "(?:" + std::string(persons::ROLES) + "|" + std::string(persons::JOB_WORDS) + "|" +
               std::string(persons::CUES) + ")[：:\\s]*(" + group_alternation(persons::cue_surnames()) +
               persons::given_char() + "{1,2})";
    });
}

// P, P2: push_person over group 1.
// The end of a name found after a label or a cue, short of its last char when that char begins, with
// the char after the name, a verb of what the person is asked to do (请联系张三处理: 张三, not 张三处):
// the patterns take two given chars whenever two stand there. Verbs whose first char is common in
// given names (安排, 通知) are left out, and at least two chars stay.
std::size_t end_before_request_verb(const CharText& t, std::size_t start, std::size_t end) {
    static constexpr std::u32string_view VERBS[] = {
        U"处理", U"办理", U"负责", U"签字", U"签收", U"确认", U"审核", U"审批", U"核实", U"跟进", U"对接", U"协调",
        U"接待", U"回复", U"联系", U"帮忙", U"解决", U"转告",
        // what is said of a person right after the name
        // (服务员方圆态度很好, 护工余静耐心)
        U"态度", U"服务", U"热情", U"耐心", U"认真", U"细心", U"主动", U"工作", U"表现", U"专业"};
    if (end - start < 3 || end >= t.size()) return end;
    const std::u32string_view pair(t.chars.data() + end - 1, 2);
    return std::ranges::find(VERBS, pair) != std::end(VERBS) || verb_at(t, end - 1) ? end - 1 : end;
}

void push_group1(const CharText& t, const Regex& r, Spans& out) {
    r.for_each_captures(t.text, [&](const Captures& caps) {
        auto g = *caps.get(1);
        const std::size_t start = t.ch(g.start);
        const std::size_t before = out.size();
        push_person(t, out, start, end_before_request_verb(t, start, t.ch(g.end)));
        // A candidate that is itself a label or a cue with a name after it (联系房东黎锦荣: 房东黎 is no name,
        // the search went on past the name): the pattern is tried again where that word starts.
        if (out.size() > before || !before_person_label(t, start)) return;
        Captures again;
        if (!r.captures_at(t.text, g.start, again) || again.whole().start != g.start) return;
        const auto g2 = *again.get(1);
        const std::size_t s2 = t.ch(g2.start);
        push_person(t, out, s2, end_before_request_verb(t, s2, t.ch(g2.end)));
    });
}

// A name that must stand as a whole word where it ends (after a party label or a department, which a
// company or an ordinary word may follow as well): the match, or the match less its last char, that
// ends a word or is followed by a polite title. 甲方：王建国 and 财务部黄建负责 give a name; 甲方：金山软件
// gives none.
// Whether the last char before `end` and the char at `end` are one of those verbs (倪晓提出: the name is
// 倪晓, not 倪晓提 before 出).
bool verb_across(const CharText& t, std::size_t end) { return end > 0 && verb_at(t, end - 1); }

void push_whole_name(const CharText& t, Spans& out, std::size_t s, std::size_t e) {
    const std::size_t shortest = s + surname_len_at(t, s) + 1;
    for (std::size_t end = e; end >= shortest && end + 1 >= e; --end) {
        if (((ends_a_word(t, end) || verb_at(t, end)) && !verb_across(t, end)) || title_at(t, end)) {
            push_person(t, out, s, end);
            return;
        }
    }
}

// A field's value of four chars led by a single surname that a note in brackets follows (见证人：沙马日火
// （村委会主任）): the whole value is the name, which the label patterns would cut after two given chars.
// The bracket is looked for first (it is rare), then the value and the label before it.
void pass_field_values_before_notes(const CharText& t, Spans& out) {
    const auto& c = t.chars;
    for (std::size_t p = 4; p < c.size(); ++p) {
        if (c[p] != U'（' && c[p] != U'(') continue;
        const std::size_t s = p - 4;
        if (!is_any_surname(c[s]) || surname_len_at(t, s) != 1) continue;
        if (!std::all_of(c.begin() + static_cast<std::ptrdiff_t>(s + 1), c.begin() + static_cast<std::ptrdiff_t>(p),
                         persons::is_given_char))
            continue;
        if (label_end_before(t, s) < s && after_person_label(t, s)) push_person(t, out, s, p);
    }
}

// A minority or foreign name in Chinese chars in brackets after the same name in Latin letters
// (Ms. Catherine Brooks（凯瑟琳）, Aigul Tursun (阿依古丽)).
void pass_transliterations_after_latin_names(const CharText& t, Spans& out) {
    static LazyRegex slot;
    const Regex& r = re(slot, "[A-Za-z][ ]?[（(]([\\p{Han}·•・]{2,12})[）)]");
    r.for_each_captures(t.text, [&](const Captures& caps) {
        auto g = *caps.get(1);
        const std::size_t s = t.ch(g.start), e = t.ch(g.end);
        const std::u32string_view value(t.chars.data() + s, e - s);
        // The Latin name before it vouches for the bracket: half the chars of transliteration do. A
        // nationality (俄罗斯籍, 美国人) says where the person is from.
        if (in_set(value.back(), U"籍人族国裔")) return;
        const auto known = static_cast<std::size_t>(std::ranges::count_if(value, is_transliteration_char));
        if (reads_as_transliterated_name(value) ||
            (value.size() <= 8 && 2 * known >= value.size() &&
             !starts_with_name_stop_word(value.data(), value.data() + value.size())))
            out.push_back({s, e, Kind::Person, Source::Rule});
    });
}

// A minority or foreign name after the words that say who a person is or turned out to be (查实为乌云毕力格,
// 名叫巴特尔的, 我叫古丽娜尔): the Chinese chars up to a function word, whole, when they read as a transliteration.
void pass_transliterations_after_cues(const CharText& t, Spans& out) {
    static LazyRegex slot;
    const Regex& r = re(slot, "(?:查实为|查明为|经查为|核实为|证实为|名叫|我叫|叫做)([\\p{Han}·•・]{2,17})");
    r.for_each_captures(t.text, [&](const Captures& caps) {
        auto g = *caps.get(1);
        const std::size_t s = t.ch(g.start);
        std::size_t e = s;
        while (e < t.ch(g.end) && !in_set(t.chars[e], persons::FUNCTION_CHARS) && !in_set(t.chars[e], U"因称说系等"))
            ++e;
        if (e - s >= 2 && reads_as_transliterated_name(std::u32string_view(t.chars.data() + s, e - s)))
            out.push_back({s, e, Kind::Person, Source::Rule});
    });
}

void pass_parties(const CharText& t, Spans& out) {
    pattern_parties().for_each_captures(t.text, [&](const Captures& caps) {
        auto g = *caps.get(1);
        push_whole_name(t, out, t.ch(g.start), t.ch(g.end));
    });
}

void pass_fields(const CharText& t, Spans& out) {
    for (const Regex* r : {&pattern_field(), &pattern_field_blank()}) {
        r->for_each_captures(t.text, [&](const Captures& caps) {
            auto g = caps.get(1) ? *caps.get(1) : caps.get(2) ? *caps.get(2) : *caps.get(3);
            push_whole_name(t, out, t.ch(g.start), t.ch(g.end));
        });
    }
}

// A field's value written in transliteration: two chars that all are such chars (塔娜), or three to
// eight of which at least four in five are (扎西多吉, 巴特尔), or parts joined by a dot (买买提·艾力). The
// value is all the Chinese chars up to the field's end; it may not start like a common word.
void pass_field_values(const CharText& t, Spans& out) {
    pattern_field_value().for_each_captures(t.text, [&](const Captures& caps) {
        auto g = *caps.get(1);
        const std::size_t s = t.ch(g.start);
        std::size_t e = t.ch(g.end);
        // The next field's label may follow without a blank (扎西顿珠性别：男): the value ends before it.
        static constexpr std::u32string_view NEXT_LABELS[] = {U"性别", U"民族", U"年龄", U"出生", U"籍贯",
                                                              U"电话", U"手机", U"地址", U"住址", U"身份证",
                                                              U"证件", U"职务", U"职业", U"单位", U"关系"};
        for (std::size_t i = s + 2; i < e; ++i)
            if (std::ranges::any_of(NEXT_LABELS, [&](std::u32string_view w) {
                    return i + w.size() <= t.size() && std::u32string_view(t.chars.data() + i, w.size()) == w;
                })) {
                e = i;
                break;
            }
        if (reads_as_transliterated_name(std::u32string_view(t.chars.data() + s, e - s)))
            out.push_back({s, e, Kind::Person, Source::Rule});
    });
}

// Whether the chars up to `end` (exclusive) end with a longer post than the one the match took, which
// the name's first char completes (会计师王芳: 会计 + 师王芳 is no name after 会计).
bool completes_a_title(const CharText& t, std::size_t name_start) {
    static const std::vector<std::u32string> titles = [] {
        std::vector<std::u32string> out;
        for (std::string_view w : split_bars(persons::TITLES_BEFORE_NAME)) {
            const auto cs = utf8::decode(w);
            out.emplace_back(cs.begin(), cs.end());
        }
        return out;
    }();
    const std::size_t end = name_start + 1;
    return std::ranges::any_of(titles, [&](const std::u32string& w) {
        return w.size() <= end && std::u32string_view(t.chars.data() + end - w.size(), w.size()) == w;
    });
}

void pass_after_titles(const CharText& t, Spans& out) {
    pattern_after_title().for_each_captures(t.text, [&](const Captures& caps) {
        auto g = *caps.get(1);
        const std::size_t s = t.ch(g.start);
        if (!completes_a_title(t, s)) push_whole_name(t, out, s, t.ch(g.end));
    });
}

// Whether a word of two to eight chars that ends like a department (外贸部, 质检科, 研发中心) ends before
// `end` and opens its table cell or its field (⇥外贸部, 部门：质检科).
bool department_opens_cell(const CharText& t, std::size_t end) {
    if (end == 0 || end > t.size() || !in_set(t.chars[end - 1], U"部处科室心会办组队")) return false;
    std::size_t k = end;
    while (k > 0 && chars::is_cjk(t.chars[k - 1]) && end - k < 9) --k;
    return end - k >= 2 && end - k <= 8 && (k == 0 || in_set(t.chars[k - 1], U"\t\n：: "));
}

// A name after a department and a blank that ends its table cell or its phrase (外贸部 应佳怡⇥, 行政部
// 晋佳慧（分机…）): there it may start with any surname, a common word's char included.
const Regex& pattern_after_department_cell() {
    static LazyRegex slot;
    return re_with(slot, [] {
        return "(?m)[部处科室心会办组队][ 　]+(" + group_alternation(persons::field_surnames()) + "|" +
               wordlike_surnames() + ")(" + persons::given_char() + "{1,2})(?:[\t（(，,、；;]|$)";
    });
}

void pass_after_departments(const CharText& t, Spans& out) {
    pattern_after_department().for_each_captures(t.text, [&](const Captures& caps) {
        auto g = *caps.get(1);
        const std::size_t s = t.ch(g.start), department_end = t.ch(caps.whole().start) + 1;
        if (ends_in_department(t, department_end)) push_whole_name(t, out, s, t.ch(g.end));
    });
    pattern_after_department_cell().for_each_captures(t.text, [&](const Captures& caps) {
        const std::size_t s = t.ch(caps.get(1)->start), e = t.ch(caps.get(2)->end);
        const std::size_t department_end = t.ch(caps.whole().start) + 1;
        if ((department_opens_cell(t, department_end) || ends_in_department(t, department_end)) &&
            !starts_with_name_stop_word(t.chars.data() + s, t.chars.data() + e))
            out.push_back({s, e, Kind::Person, Source::Rule});
    });
}

// NAME_STOP_WORDS decoded once, with the lengths that occur.
struct StopWords {
    std::unordered_set<std::u32string> words;
    std::vector<std::size_t> lengths;
};

const StopWords& stop_words() {
    static const StopWords sw = [] {
        StopWords s;
        for (auto w : split_bars(NAME_STOP_WORDS)) {
            auto cs = utf8::decode(w);
            if (cs.empty()) continue;
            s.words.emplace(cs.begin(), cs.end());
            if (std::find(s.lengths.begin(), s.lengths.end(), cs.size()) == s.lengths.end())
                s.lengths.push_back(cs.size());
        }
        return s;
    }();
    return sw;
}

}  // namespace

void person_names(const CharText& t, Spans& out) {
    if (t.size() == 0) return;
    const std::size_t first = out.size();
    push_group1(t, pattern_p(), out);
    pass_spread_labels(t, out);
    pass_fields(t, out);
    pass_field_values(t, out);
    pass_field_values_before_notes(t, out);
    pass_field_values_after_role_words(t, out);
    pass_names_before_their_sex(t, out);
    pass_after_titles(t, out);
    pass_names_before_titles(t, out);
    push_group1(t, pattern_bracketed(), out);
    pass_transliterations_after_latin_names(t, out);
    pass_transliterations_after_cues(t, out);
    push_group1(t, pattern_p3(), out);
    push_group1(t, pattern_p2(), out);
    pass_parties(t, out);
    pass_after_departments(t, out);
    pass_field_forms_of_address(t, out);
    pass_q(t, out);
    pass_t2(t, out);
    pass_t(t, out);
    pass_forms_in_a_names_place(t, out);
    pass_padded_names_in_prose(t, out);
    pass_names_set_apart_after_person_words(t, out);
    pass_keyed_values(t, out);
    person_lines(t, out);
    grid::names_in_grids(t, out);
    widen_names_cut_by_a_wrap(t, out, first);
    widen_spread_names_by_their_parts(t, out, first);
    // Several passes find a name after a label (the label pass, the field pass, the list pass): each
    // range is kept once, where it was first pushed.
    std::set<std::pair<std::size_t, std::size_t>> seen;
    auto kept = std::stable_partition(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(),
                                      [&](const Span& s) { return seen.emplace(s.start, s.end).second; });
    out.erase(kept, out.end());
}

const std::string& persons::weak_surnames() {
    static const std::string weak = [] {
        std::string w;
        for (auto entry : split_bars(SURNAMES)) {
            auto cs = utf8::decode(entry);
            if (cs.size() == 1 && in_set(cs[0], AMBIGUOUS_SURNAMES)) continue;
            if (!w.empty()) w += '|';
            w += entry;
        }
        return w;
    }();
    return weak;
}

namespace {
// An alternation of the compound entries of `lists` first, then the single ones, each list in its order
// (the first matching alternative wins, and 欧阳 must not be read as 欧 and a given name).
std::string surname_alternation(std::initializer_list<std::string_view> lists) {
    std::string compound, single;
    for (std::string_view list : lists) {
        for (std::string_view entry : split_bars(list)) {
            if (entry.empty()) continue;
            std::string& to = utf8::decode(entry).size() == 1 ? single : compound;
            if (!to.empty()) to += '|';
            to += entry;
        }
    }
    return compound.empty() ? single : single.empty() ? compound : compound + '|' + single;
}
}  // namespace

const std::string& persons::label_surnames() {
    static const std::string alternation = surname_alternation({SURNAMES, RARE_COMPOUND_SURNAMES, RARE_SURNAMES});
    return alternation;
}

const std::string& persons::field_surnames() {
    static const std::string alternation = surname_alternation(
        {SURNAMES, RARE_COMPOUND_SURNAMES, RARE_SURNAMES, WORDLIKE_COMPOUND_SURNAMES, WORDLIKE_SURNAMES});
    return alternation;
}

const std::string& persons::cue_surnames() {
    static const std::string alternation =
        surname_alternation({weak_surnames(), RARE_COMPOUND_SURNAMES, RARE_SURNAMES});
    return alternation;
}

std::size_t leading_surname(std::u32string_view name) {
    for (const auto& c : surname_sets().compound)
        if (name.starts_with(c)) return 2;
    return !name.empty() && is_any_surname(name[0]) ? 1 : 0;
}

bool is_any_surname(char32_t c) {
    // Sorted once, searched by halves: the test runs on many chars of a text.
    static const std::u32string singles = [] {
        std::u32string out;
        for (std::string_view list : {persons::SURNAMES, persons::RARE_SURNAMES, persons::WORDLIKE_SURNAMES})
            for (std::string_view entry : split_bars(list))
                if (const auto cs = utf8::decode(entry); cs.size() == 1) out.push_back(cs[0]);
        std::ranges::sort(out);
        return out;
    }();
    return std::ranges::binary_search(singles, c);
}

const std::string& persons::given_char() {
    static const std::string cls =
        "[\\p{Han}--[" + std::string(GIVEN_CHAR_EXCLUDED_WORDS) + std::string(GIVEN_CHAR_EXCLUDED_ITEMS) + "]]";
    return cls;
}

bool starts_with_name_stop_word(const char32_t* begin, const char32_t* end) {
    const auto& sw = stop_words();
    auto n = static_cast<std::size_t>(end - begin);
    for (std::size_t len : sw.lengths)
        if (len <= n && sw.words.contains(std::u32string(begin, begin + len))) return true;
    return false;
}

bool is_surname(char32_t c) { return in_set(c, surname_sets().single); }

bool is_job_word(std::u32string_view word) {
    static const std::vector<std::u32string> words = [] {
        std::vector<std::u32string> out;
        for (std::string_view w : split_bars(persons::JOB_WORDS)) {
            const auto cs = utf8::decode(w);
            out.emplace_back(cs.begin(), cs.end());
        }
        return out;
    }();
    return std::ranges::find(words, word) != words.end();
}

bool is_clear_surname(char32_t c) { return is_surname(c) && !in_set(c, AMBIGUOUS_SURNAMES); }

bool reads_as_transliterated_name(std::u32string_view value) {
    if (value.empty() || in_set(value.front(), NAME_DOTS) || in_set(value.back(), NAME_DOTS)) return false;
    std::size_t letters = 0, known = 0, dots = 0;
    for (char32_t c : value) {
        if (in_set(c, NAME_DOTS)) {
            ++dots;
            continue;
        }
        if (!chars::is_cjk(c)) return false;
        ++letters;
        known += is_transliteration_char(c);
    }
    const bool transliterated = dots > 0       ? letters <= 16 && 10 * known >= 6 * letters
                                : letters == 2 ? known == 2
                                               : letters <= 8 && 10 * known >= 8 * letters;
    if (!transliterated || starts_with_name_stop_word(value.data(), value.data() + value.size())) return false;
    // A char written three times running is laughter or a nickname (哈哈哈), not a name.
    for (std::size_t i = 2; i < value.size(); ++i)
        if (value[i] == value[i - 1] && value[i] == value[i - 2]) return false;
    return true;
}

namespace {
// Whether a three-char candidate that starts with a stop word is a name all the same: a surname whose
// char and the next make a common word (房子 in 房子轩, 高兴 in 高兴华), standing after a person label as the
// field's whole value. The third char must end its word and be no char that closes a word (房子轩 is a
// name; 车牌号, 项目组 and 安全员 are words), and the value must end there. A colon or a blank must part
// the label from the value (员工花名册 is one phrase).
bool surname_led_name_after_label(const CharText& t, std::size_t start, std::size_t end) {
    static constexpr std::u32string_view WORD_END_CHARS =
        U"号名组费员部会处室所站队长人家者方物品区内外上下中后前里证卡单表书金款额价率期日月年时点位办科局院厅署团"
        U"社店厂司馆楼层栋间门口路街道县市省乡镇村工险师生主车房子式案法册簿本档稿类型级种性度量线网机器库箱包袋";
    if (end != start + 3 || !is_clear_surname(t.chars[start])) return false;
    if (in_set(t.chars[start + 2], WORD_END_CHARS)) return false;
    if (end < t.size() && chars::is_cjk(t.chars[end])) return false;
    return label_end_before(t, start) < start && after_person_label(t, start);
}
}  // namespace

void push_person(const CharText& text, std::vector<Span>& out, std::size_t start, std::size_t end) {
    if (start >= end || end > text.size()) return;
    const char32_t* name = text.chars.data() + start;
    // A compound surname alone that blanks part from its given name (收款人 欧阳 明辉): the patterns read
    // its second char as a given name; the name is the whole spaced stretch, never the surname alone.
    if (end - start == 2 && end < text.size() && leading_surname(std::u32string_view(name, 2)) == 2 &&
        (text.chars[end] == U' ' || text.chars[end] == U'\u3000')) {
        std::size_t g = end;
        while (g < text.size() && (text.chars[g] == U' ' || text.chars[g] == U'\u3000')) ++g;
        std::size_t e = g;
        while (e < text.size() && e - g < 3 && chars::is_cjk(text.chars[e])) ++e;
        if (e > g && e - g <= 2 && (e == text.size() || !chars::is_cjk(text.chars[e])) &&
            grid::spaced_name(std::u32string_view(name, e - start), true)) {
            out.push_back({start, e, Kind::Person, Source::Rule});
            return;
        }
    }
    if (starts_with_name_stop_word(name, name + (end - start)) && !surname_led_name_after_label(text, start, end))
        return;
    if (glued_surname(text, start)) return;
    if (end - start >= 2 && in_set(name[0], AMBIGUOUS_SURNAMES) && in_set(name[1], VERB_CHARS)) return;  // 应给, 和被
    // Three chars that end like an office or a unit name one (承办人：司法所, 经办：工商局), never a person.
    if (end - start == 3 && in_set(name[2], U"所局院部处厅站委办司店厂")) return;
    out.push_back({start, end, Kind::Person, Source::Rule});
}

namespace {
// The label, court role, role and cue words before a name.
const std::vector<std::u32string>& person_label_words() {
    static const std::vector<std::u32string> words = [] {
        std::vector<std::u32string> w;
        for (std::string_view list : {persons::LABELS, persons::COURT_ROLES, persons::ROLES, persons::JOB_WORDS,
                                      persons::CUES, persons::KIN, persons::PARTY_LABELS})
            for (std::string_view word : split_bars(list))
                if (!word.empty()) {
                    auto cs = utf8::decode(word);
                    w.emplace_back(cs.begin(), cs.end());
                }
        return w;
    }();
    return words;
}
}  // namespace

bool is_person_word(std::u32string_view word) {
    if (word.size() < 2) return false;
    static const std::vector<std::u32string> titles = [] {
        std::vector<std::u32string> w;
        for (std::string_view list : {persons::TITLES_BEFORE_NAME, persons::FIELD_LABELS})
            for (std::string_view entry : split_bars(list))
                if (const auto cs = utf8::decode(entry); !cs.empty()) w.emplace_back(cs.begin(), cs.end());
        return w;
    }();
    // The words of a household register's or a family's relation column: kin words said twice (哥哥,
    // 婆婆), a rank or a bond before a child or an in-law (长女, 次子, 之子, 养女), an elder by marriage or
    // by blood (岳母, 祖父, 外婆), and the rest of the usual ones.
    static constexpr std::u32string_view RELATIONS[] = {
        U"配偶", U"夫妻",   U"子女", U"父母", U"兄弟", U"姐妹",   U"兄妹", U"姐弟", U"孙子", U"孙女",
        U"外孙", U"外孙女", U"侄子", U"侄女", U"外甥", U"外甥女", U"嫂子", U"姐夫", U"妹夫", U"弟媳",
        U"本人", U"户主",   U"继父", U"继母", U"养父", U"养母",   U"公婆", U"亲属"};
    const bool relation =
        (word.size() == 2 && word[0] == word[1] && in_set(word[0], U"哥姐弟妹爸妈爷奶公婆叔伯姑舅姥婶")) ||
        (word.size() == 2 && in_set(word[0], U"长次三四五幼独养继之") && in_set(word[1], U"子女孙媳婿")) ||
        (word.size() == 2 && word[0] == U'之' && in_set(word[1], U"妻夫父母兄弟姐妹")) ||
        (word.size() == 2 && in_set(word[0], U"岳祖外") && in_set(word[1], U"父母公婆")) ||
        std::ranges::find(RELATIONS, word) != std::end(RELATIONS);
    if (relation || is_job_word(word)) return true;
    const auto same = [&](const std::u32string& w) { return std::u32string_view(w) == word; };
    return std::ranges::any_of(person_label_words(), same) || std::ranges::any_of(titles, same);
}

bool before_person_label(const CharText& t, std::size_t at) {
    return std::ranges::any_of(person_label_words(), [&](const std::u32string& w) {
        return at <= t.size() && w.size() <= t.size() - at &&
               std::equal(w.begin(), w.end(), t.chars.begin() + static_cast<std::ptrdiff_t>(at));
    });
}

std::size_t label_end_before(const CharText& t, std::size_t start) {
    std::size_t p = std::min(start, t.size());
    while (p > 0 && (t.chars[p - 1] == U'：' || t.chars[p - 1] == U':' || chars::is_white_space(t.chars[p - 1]))) --p;
    return p;
}

namespace {
// Whether `word` ends right before `p`.
bool word_ends_at(const CharText& t, std::size_t p, std::u32string_view word) {
    return word.size() <= p && std::u32string_view(t.chars.data() + p - word.size(), word.size()) == word;
}
// Whether `word` ends right before `p` with blanks between its chars (姓　　名, 审　判　员).
bool spaced_word_ends_at(const CharText& t, std::size_t p, std::u32string_view word) {
    std::size_t i = p;
    for (std::size_t k = word.size(); k > 0; --k) {
        if (k < word.size())
            while (i > 0 && (t.chars[i - 1] == U' ' || t.chars[i - 1] == U'\u3000' || t.chars[i - 1] == U'\t')) --i;
        if (i == 0 || t.chars[i - 1] != word[k - 1]) return false;
        --i;
    }
    return true;
}
bool field_label_ends_at(const CharText& t, std::size_t p) {
    static const std::vector<std::u32string> words = [] {
        std::vector<std::u32string> w;
        for (std::string_view word : split_bars(persons::FIELD_LABELS)) {
            const auto cs = utf8::decode(word);
            w.emplace_back(cs.begin(), cs.end());
        }
        return w;
    }();
    return std::ranges::any_of(words, [&](const std::u32string& w) { return spaced_word_ends_at(t, p, w); });
}
bool label_word_ends_at(const CharText& t, std::size_t p) {
    return std::ranges::any_of(person_label_words(),
                               [&](const std::u32string& w) { return spaced_word_ends_at(t, p, w); });
}
}  // namespace

bool persons_internal::person_label_word_ends_at(const CharText& t, std::size_t p) {
    // The last chars of all those words, to pass over most places with one look (a text of tables has a
    // separator on every few chars).
    static const std::u32string last_chars = [] {
        std::u32string out;
        for (const auto& w : person_label_words())
            if (!in_set(w.back(), out)) out.push_back(w.back());
        for (std::string_view word : split_bars(persons::FIELD_LABELS))
            if (const auto cs = utf8::decode(word); !cs.empty() && !in_set(cs.back(), out)) out.push_back(cs.back());
        return out;
    }();
    if (p == 0 || p > t.size() || !in_set(t.chars[p - 1], last_chars)) return false;
    return label_word_ends_at(t, p) || field_label_ends_at(t, p);
}

bool after_person_label(const CharText& t, std::size_t start) {
    const std::size_t p = label_end_before(t, start);
    if (label_word_ends_at(t, p) || ends_in_department(t, p)) return true;
    // A department that opens its cell, a blank, then the name (⇥外贸部 应佳怡⇥).
    if (p < start && department_opens_cell(t, p)) return true;
    // A field label (经办, 复核 …) names a person's part only with its separator (经办：, 复核 ), and so
    // does any word of a part that ends in 人, 员, 师, 长 or 官 (受送达人：, 收件员 ).
    if (p < start && (field_label_ends_at(t, p) || role_word_ends_at(t, p))) return true;
    // A label with its number or its English gloss before the colon (联系人1：, 姓名 Name：).
    if (p < start && (t.chars[p] == U'：' || t.chars[p] == U':')) {
        std::size_t q = p;
        while (q > 0 && p - q <= 26 && (chars::is_ascii_alnum(t.chars[q - 1]) || in_set(t.chars[q - 1], U" \t.'/")))
            --q;
        if (q < p && label_word_ends_at(t, q)) return true;
    }
    // A label with a change of person after it (对接人换成了钱多多).
    static const std::vector<std::u32string> changes = [] {
        std::vector<std::u32string> out;
        for (std::string_view w : split_bars(persons::CHANGE_VERBS)) {
            const auto cs = utf8::decode(w);
            out.emplace_back(cs.begin(), cs.end());
        }
        return out;
    }();
    for (const auto& verb : changes)
        if (word_ends_at(t, p, verb) && label_word_ends_at(t, p - verb.size())) return true;
    // A party's signature field or its representative (卖方签字：, 甲方代表：).
    for (std::u32string_view sign : {U"签字", U"签章", U"代表"})
        if (word_ends_at(t, p, sign) && label_word_ends_at(t, p - sign.size())) return true;
    // A party with a bracket before the colon: its other name (出租方（甲方）：) or a note (甲方（签字）：).
    if (p > 0 && (t.chars[p - 1] == U'）' || t.chars[p - 1] == U')')) {
        for (std::size_t q = p - 1; q > 0 && p - q <= 8; --q) {
            const char32_t c = t.chars[q - 1];
            if (c == U'（' || c == U'(') return label_word_ends_at(t, p - 1) || label_word_ends_at(t, q - 1);
        }
    }
    return false;
}

}  // namespace quorl::rules
