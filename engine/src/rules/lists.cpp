// Small passes that catch what the main number and name passes miss: partly masked numbers, lists
// of long numbers, partly masked person names, names with a middle dot, short names of banks and
// their branches, the names in attendee lists of minutes, and extension numbers after landlines.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "near_anchors.h"
#include "passes.h"
#include "persons_lists.h"
#include "detect/span_helpers.h"

namespace quorl::rules {
namespace {

bool glues(const CharText& t, std::size_t pos) { return pos < t.size() && chars::is_ascii_alnum(t.chars[pos]); }

// --- masked numbers ---

const char* const CREDIT_WORDS[] = {"信用代码", "纳税人识别号", "组织机构代码", "注册号"};
const char* const ID_WORDS[] = {"身份证", "证件号", "身份号码"};
const char* const CARD_WORDS[] = {"卡号", "账号", "银行卡", "账户"};
const char* const PHONE_WORDS[] = {"手机", "电话", "联系方式"};

template <std::size_t N>
bool window_has(const std::string& window, const char* const (&words)[N]) {
    return std::any_of(std::begin(words), std::end(words),
                       [&](const char* w) { return window.find(w) != std::string::npos; });
}

// The kind of a masked value: from a keyword among the 16 chars before it, else from its shape.
Kind masked_kind(const CharText& t, std::size_t s, std::size_t e) {
    std::string window = t.slice(s > 16 ? s - 16 : 0, s);
    if (window_has(window, CREDIT_WORDS)) return Kind::CreditCode;
    if (window_has(window, ID_WORDS)) return Kind::IdNumber;
    if (window_has(window, CARD_WORDS)) return Kind::BankCard;
    if (window_has(window, PHONE_WORDS)) return Kind::Phone;
    std::size_t n = e - s;
    if (n == 11 && t.chars[s] == U'1') return Kind::Phone;
    if (n == 18) {
        bool capital = std::any_of(t.chars.begin() + s, t.chars.begin() + e, chars::is_ascii_upper);
        return capital ? Kind::CreditCode : Kind::IdNumber;
    }
    return Kind::OtherId;
}

// --- masked persons ---

// A masked name is no name when the char after the mask is one of these (a function word, a verb,
// a placeholder such as 某甲, or punctuation).
constexpr std::u32string_view MASKED_NAME_BAD_LAST =
    U"某甲乙丙丁戊称说在于向与和的系是以为因将被对同自已未不也又即从到等及遂则诉辩认经驾持所等均应可并亦曾仍再还就才都把给让跟由其之、，。；：（）";
// Roles that mark the following masked text as a person.
const char* const MASKED_NAME_ROLES[] = {"原告",   "被告",   "上诉人",     "申请人", "当事人",
                                         "第三人", "受害人", "被害人",     "患者",   "法定代表人",
                                         "负责人", "经营者", "委托代理人", "被告人", "罪犯"};

struct MaskedCandidate {
    std::size_t start, end;
    std::string_view text;
};

// --- dotted names ---

// Chars typical of transliterated (minority or foreign) names. The first lines are the base list; the
// last ones add chars that many such names are written with (约翰·史密斯, 买买提·吐尔逊, 居来提·土尔地),
// without which a name was missed or lost its last chars to the trimming.
constexpr std::u32string_view TRANSLITERATION_CHARS =
    U"阿艾爱安巴拜别波布达丹迪多俄尔法弗伽古哈罕汗合赫胡吉加江杰喀卡克孜库拉莱兰勒力丽莉林玛买麦曼米敏木穆纳娜尼努帕热日萨"
    U"赛沙斯苏塔提图吐托瓦旺乌吾西希夏娅亚伊依尤玉扎再则孜尕卓仁次桑顿珠德措琼央拉姆巴特尔其格"
    U"约翰史密迈乔卜杜逊居土地不都肉森义丁甫素班罗里洛诺奥贝科蒂卢梅恩韦温沃菲琳蕾露莎妮凯肯劳朗伦鲁路默莫内欧佩普奇"
    U"切施舒索泰廷威维翁谢辛休雅耶詹兹霍盖戈哥根贡海汉豪亨基季捷津茨瑞若撒塞什舍圣松万锡欣扬因英泽茜黛薇蒙雷"
    // Yi, Mongolian and Dai names (曲比拉哈, 吉克阿呷, 沙马日火, 敖登格日乐, 乌云毕力格, 那日苏, 岩温).
    U"曲比呷火登敖乐云毕那嘎且图岩"
    // Mongolian and Kazakh names (额尔敦巴雅尔, 萨仁高娃, 哈斯朝鲁, 宝音德力格尔, 阿拉坦仓, 斯琴图雅, 沙坎).
    U"额敦娃朝宝音坦仓琴呼坎楞沁高";

bool dot_or_transliteration(char32_t c) { return in_set(c, NAME_DOTS) || in_set(c, TRANSLITERATION_CHARS); }

// Common words that start with a transliteration char and often follow a name ("…·德尔皮拉尔日前抵达",
// "…多次表示"): their first char is not the name's last.
constexpr std::u32string_view WORDS_AFTER_NAMES[] = {U"日前", U"日后", U"日内", U"日起", U"多次", U"再次",
                                                     U"再度", U"提出", U"提到", U"提供", U"特别", U"特意",
                                                     U"加入", U"尤其", U"依然", U"依旧", U"苏醒", U"拉开"};

bool is_word_after_name(const std::vector<char32_t>& c, std::size_t i) {
    return i + 1 < c.size() && std::ranges::any_of(WORDS_AFTER_NAMES, [&](std::u32string_view w) {
               return c[i] == w[0] && c[i + 1] == w[1];
           });
}

}  // namespace

bool is_transliteration_char(char32_t c) { return in_set(c, TRANSLITERATION_CHARS); }

namespace {

// --- bank short names ---

// A char before a short name that makes it part of another word (外建行, 执行, 银行, 进行 …).
constexpr std::u32string_view BANK_BLOCKING_CHARS = U"外执银进运步流发爆旅";

}  // namespace

void masked_numbers(const CharText& t, Spans& out) {
    static LazyRegex m_slot, run_slot;
    const auto& m_re = re(m_slot, "[0-9A-Za-z*＊×]{7,24}");
    const auto& run_re = re(run_slot, "[*＊×]{2,}|[xX]{3,}");
    m_re.for_each(t.text, [&](Match m) {
        std::string_view v = t.text.substr(m.start, m.end - m.start);
        if (std::count_if(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }) < 3) return;
        if (!run_re.find_at(v, 0)) return;
        std::size_t s = t.ch(m.start), e = t.ch(m.end);
        if ((s > 0 && glues(t, s - 1)) || glues(t, e)) return;
        out.push_back({s, e, masked_kind(t, s, e), Source::Rule});
    });
}

void number_lists(const CharText& t, Spans& out) {
    static LazyRegex l_slot, one_slot;
    const auto& l_re = l_slot.get_with(
        [] {
            const std::string item = "\\d{8,}(?:\\s?-\\s?\\d{8,})?";
            return item + "(?:\\s?[,，、;；]\\s?" + item + "){2,}";
        },
        NOT_INSIDE_DIGIT_RUN);
    const auto& one_re = re(one_slot, "\\d{8,}");
    l_re.for_each(t.text, [&](Match list) {
        std::string_view v = t.text.substr(list.start, list.end - list.start);
        one_re.for_each(v, [&](Match n) {
            out.push_back({t.ch(list.start + n.start), t.ch(list.start + n.end), Kind::OtherId, Source::Rule});
        });
    });
}

void masked_persons(const CharText& t, Spans& out) {
    static LazyRegex slot;
    static LazyRegex anchor_slot;
    const auto& r = re_with(slot, [] { return "(?:" + std::string(persons::SURNAMES) + ")[某*＊×][\\p{Han}]"; });
    // Searched only near the mask char: a surname of at most 2 chars before it, one Han char after.
    const auto& anchor = re(anchor_slot, "[某*＊×]");
    const auto& c = t.chars;
    std::vector<MaskedCandidate> candidates;
    for_each_near(t.text, anchor, 2, 2, r, [&](const Captures& caps, std::size_t base) {
        Match m{base + caps.whole().start, base + caps.whole().end};
        std::size_t s = t.ch(m.start), e = t.ch(m.end);
        if (in_set(c[e - 1], MASKED_NAME_BAD_LAST)) return;
        if (e < c.size() && c[e] == U'某') return;  // 张某某
        if (s > 0 && c[s - 1] == U'某') return;
        candidates.push_back({s, e, t.text.substr(m.start, m.end - m.start)});
    });
    // Counted once, so a long list of masked names stays linear.
    std::unordered_map<std::string_view, std::size_t> occurrences;
    for (const auto& cand : candidates) ++occurrences[cand.text];
    for (const auto& cand : candidates) {
        std::string after = t.slice(cand.end, std::min(cand.end + 3, c.size()));
        std::string before = t.slice(cand.start > 6 ? cand.start - 6 : 0, cand.start);
        bool gender = after.starts_with("，男") || after.starts_with("，女") || after.starts_with(",男") ||
                      after.starts_with(",女");
        bool role = std::any_of(std::begin(MASKED_NAME_ROLES), std::end(MASKED_NAME_ROLES),
                                [&](const char* w) { return before.ends_with(w); });
        // The same masked name written twice is a name, not a stray pattern.
        bool repeated = occurrences[cand.text] >= 2;
        if (gender || role || repeated) out.push_back({cand.start, cand.end, Kind::Person, Source::Rule});
    }
}

void dotted_names(const CharText& t, Spans& out) {
    static LazyRegex slot;
    const auto& r = re(slot, "\\p{Han}{2,6}(?:[·•・]\\p{Han}{2,8}){1,2}");
    const auto& c = t.chars;
    r.for_each(t.text, [&](Match m) {
        std::size_t s = t.ch(m.start), e = t.ch(m.end);
        // A conjunction in the last part joins the next name (卡洛斯·热尔马诺和迪达): the name ends
        // before it.
        for (std::size_t i = e; i > s + 1 && !in_set(c[i - 1], NAME_DOTS); --i) {
            if (in_set(c[i - 1], U"和与及")) {
                e = i - 1;
                break;
            }
        }
        // Trim Han text around the name that holds neither a dot nor a transliteration char.
        while (s < e && !dot_or_transliteration(c[s])) ++s;
        while (e > s && !dot_or_transliteration(c[e - 1])) --e;
        // The last part loses such a word at its end, or a last char that starts one with the text
        // after it, as long as it keeps two chars.
        auto last_part_keeps = [&](std::size_t drop) {
            for (std::size_t i = e - drop - 2; i < e; ++i)
                if (i < s || in_set(c[i], NAME_DOTS)) return false;
            return true;
        };
        if (e - s >= 4 && last_part_keeps(2) && is_word_after_name(c, e - 2)) e -= 2;
        else if (e - s >= 3 && last_part_keeps(1) && is_word_after_name(c, e - 1)) e -= 1;
        std::vector<std::size_t> part_lens{0};
        for (std::size_t i = s; i < e; ++i) {
            if (in_set(c[i], NAME_DOTS)) part_lens.push_back(0);
            else ++part_lens.back();
        }
        if (part_lens.size() < 2 ||
            std::any_of(part_lens.begin(), part_lens.end(), [](std::size_t n) { return n < 2; }))
            return;
        std::size_t n = 0, k = 0;
        for (std::size_t i = s; i < e; ++i) {
            if (in_set(c[i], NAME_DOTS)) continue;
            ++n;
            k += in_set(c[i], TRANSLITERATION_CHARS);
        }
        if (10 * k >= 8 * n) out.push_back({s, e, Kind::Person, Source::Rule});
    });
}

void bank_short_names(const CharText& t, Spans& out) {
    static LazyRegex slot;
    const auto& r =
        re(slot,
           "(?:工行|建行|农行|中行|交行|招行|浦发|邮储|农商行|农信社|信用社)(?:[\\p{Han}]{1,8}?(?:支行|分行|"
           "营业部|网点|分理处|储蓄所))?");
    r.for_each(t.text, [&](Match m) {
        std::size_t s = t.ch(m.start), e = t.ch(m.end);
        if (s > 0 && in_set(t.chars[s - 1], BANK_BLOCKING_CHARS)) return;
        out.push_back({s, e, Kind::Org, Source::Rule});
    });
}

void attendee_lists(const CharText& t, Spans& out) {
    static LazyRegex r_slot, name_slot;
    const auto& r = re(r_slot,
                       "(?m)^[ \\t\\u{3000}]*(?:出[ \\t\\u{3000}]*席|列[ \\t\\u{3000}]*席|缺[ \\t\\u{3000}]*席|参[ "
                       "\\t\\u{3000}]*加|主[ \\t\\u{3000}]*持|记[ \\t\\u{3000}]*录|参会人员|与会人员|出席人员|列席人员|"
                       "缺席人员)[ \\t\\u{3000}]*[:：]([^\\n]*)");
    const auto& name_re = re_with(name_slot, [] {
        return "(?:^|[ \\t\\u{3000}、，,）)])((?:" + std::string(persons::SURNAMES) +
               ")\\p{Han}{1,2})(?:[（(]|[ \\t\\u{3000}、，,]|$)";
    });
    r.for_each_captures(t.text, [&](const Captures& caps) {
        auto g = *caps.get(1);
        // The list alone is searched, so ^ and $ are its start and end.
        std::string_view list = t.text.substr(g.start, g.end - g.start);
        Captures hit;
        std::size_t from = 0;
        while (from <= list.size() && name_re.captures_at(list, from, hit)) {
            auto name = *hit.get(1);
            std::size_t s = t.ch(g.start + name.start), e = t.ch(g.start + name.end);
            if (!starts_with_name_stop_word(t.chars.data() + s, t.chars.data() + e)) push_person(t, out, s, e);
            // The separator after one name is also the one before the next (张三、李四).
            from = name.end;
        }
    });
}

void landline_extensions(const CharText& t, Spans& out) {
    static LazyRegex slot;
    const auto& x =
        re(slot,
           "^(?:[ \\t]?(?:转|-|－|—|分机|内线|ext\\.?|Ext\\.?|EXT\\.?|x|X)[ \\t]?(?:分机)?[ \\t]?[0-9]{1,5}|[ "
           "\\t]?[（(](?:分机|转|内线)?[ \\t]?[0-9]{1,5}[）)])");
    for (auto& span : out) {
        if (span.kind != Kind::Landline || span.end > t.size() || span.start > span.end) continue;
        std::size_t window_end = std::min(span.end + 16, t.size());
        std::string window = t.slice(span.end, window_end);
        auto m = x.find_at(window, 0);
        if (!m || m->start != 0 || m->empty()) continue;
        std::size_t grown = span.end + utf8::decode(std::string_view(window).substr(0, m->end)).size();
        if (grown < t.size() && chars::is_ascii_digit(t.chars[grown])) continue;
        span.end = grown;
    }
}

}  // namespace quorl::rules
