// The organisation suffix rule. A pattern proposes runs of name characters that end in an organisation
// suffix, optionally continued by further runs ending in a suffix; each raw match then goes through a
// fixed chain of trims (address, role word, leading words, verbs, a second name after 和, enumeration
// marks) and filters (titles, generic nouns, quantities, shops, categories). All work after the pattern
// is done on the candidate's characters; the few sub-patterns run on the candidate's own bytes.
#include <algorithm>
#include <unordered_map>
#include <optional>
#include <string>

#include "orgs_lists.h"
#include "quorl/error.h"
#include "orgs.h"
#include "detect/patterns.h"
#include "detect/vocabulary.h"
#include "detect/span_helpers.h"
#include "detect/wordtests.h"
#include "quorl/utf8.h"

namespace quorl::orgs {

namespace {

using Chars = std::u32string_view;
using rules::in_set;

// The character class of a name: Han characters, ASCII letters and digits, both kinds of parentheses
// and the middle dot, minus the stop characters.
std::string name_class() {
    std::string cls = "[\\p{Han}A-Za-z0-9（）()·--[";
    cls += lists::STOP_CHARS;
    cls += "]]";
    return cls;
}

// A name run of 2 to 24 characters (as few as possible) and a suffix, then any number of runs of up to
// 12 characters that end in a suffix again.
const Regex& R() {
    static LazyRegex slot;
    return rules::re_with(slot, [] {
        const std::string cls = name_class();
        std::string p = cls + "{2,24}?(?:";
        p += lists::SUFFIXES;
        p += ")(?:" + cls + "{0,12}(?:";
        p += lists::SUFFIXES;
        p += "))*";
        return p;
    });
}
// A house, building, floor or room number: what stands before it is an address.
constinit Pattern ADDR_CUT{R"re(\d+(?:号楼|号院|号|楼|层|室|栋|幢|单元))re"};
// An enumeration mark such as （一） or (2) at the front.
constinit Pattern ENUM{R"re(^[（(][一二三四五六七八九十\d]{1,3}[）)])re"};
// The count filters: a year ("2023年") and a counted quantity ("3家", "2 所").
constinit Pattern YEAR{R"re(\d{4}\s?年)re"};
constinit Pattern QUANTITY{R"re(\d+\s?[家个所座])re"};
// A day of a month ("11月20日"): a sentence's date, never in a name.
constinit Pattern DAY{R"re(\d{1,2}\s?月\s?\d{1,2}\s?[日号])re"};

std::vector<std::u32string> decode_all(std::span<const std::string_view> words) {
    std::vector<std::u32string> out;
    out.reserve(words.size());
    for (auto w : words) {
        auto cs = utf8::decode(w);
        out.emplace_back(cs.begin(), cs.end());
    }
    return out;
}

// The word lists as characters, built once.
struct Vocab {
    std::u32string stop_chars;
    // Stop chars that no suffix holds: no match of R can contain one. Also as a table over the basic
    // plane, for the per-char test.
    std::u32string breaks;
    std::vector<bool> is_break = std::vector<bool>(0x10000, false);
    // Every suffix, to skip stretches of text that hold none (and so no match of R).
    std::optional<AhoCorasick> suffix_matcher;
    // The suffixes by their last char, each list in the suffixes' own order.
    std::unordered_map<char32_t, std::vector<const std::u32string*>> suffixes_by_last;
    std::vector<std::u32string> suffixes, leading, cut_verbs, verbs, verb_pairs, generic_refs, shop, generic_words,
        categories;
};

const Vocab& vocab() {
    static const Vocab v = [] {
        Vocab v;
        auto stops = utf8::decode(lists::STOP_CHARS);
        v.stop_chars.assign(stops.begin(), stops.end());
        v.suffixes = decode_all(rules::split_bars(lists::SUFFIXES));
        for (const auto& suf : v.suffixes)
            if (!suf.empty()) v.suffixes_by_last[suf.back()].push_back(&suf);
        for (char32_t c : v.stop_chars) {
            bool in_suffix = false;
            for (const auto& suf : v.suffixes) in_suffix = in_suffix || suf.find(c) != std::u32string::npos;
            if (!in_suffix) v.breaks.push_back(c);
        }
        for (char32_t c : v.breaks)
            if (c < v.is_break.size()) v.is_break[c] = true;
        std::vector<std::string> suffix_words;
        for (const auto& suf : v.suffixes) suffix_words.push_back(utf8::encode(suf.data(), suf.data() + suf.size()));
        auto matcher = AhoCorasick::build(suffix_words);
        if (!matcher) panic("organisation suffixes: " + matcher.error().full());
        v.suffix_matcher = std::move(*matcher);
        v.leading = decode_all(lists::LEADING_WORDS);
        v.cut_verbs = decode_all(lists::CUT_VERBS);
        // The verbs after which a name starts: the further verbs first, then the cut verbs.
        v.verbs = decode_all(lists::EXTRA_VERBS);
        v.verbs.insert(v.verbs.end(), v.cut_verbs.begin(), v.cut_verbs.end());
        v.verb_pairs = decode_all(lists::VERB_PAIRS);
        v.generic_refs = decode_all(lists::GENERIC_REFS);
        v.shop = decode_all(lists::SHOP_SUFFIXES);
        v.generic_words = decode_all(lists::GENERIC_WORDS);
        v.categories = decode_all(lists::CATEGORY_WORDS);
        return v;
    }();
    return v;
}

bool contains(const std::vector<std::u32string>& list, Chars s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}
// The first suffix (in list order) that s ends with and that has at least min_len chars, or null.
const std::u32string* suffix_of(Chars s, std::size_t min_len = 1) {
    if (s.empty()) return nullptr;
    const auto& by_last = vocab().suffixes_by_last;
    auto it = by_last.find(s.back());
    if (it == by_last.end()) return nullptr;
    for (const std::u32string* suf : it->second)
        if (suf->size() >= min_len && s.ends_with(*suf)) return suf;
    return nullptr;
}
bool ends_with_suffix(Chars s, std::size_t min_len = 1) { return suffix_of(s, min_len) != nullptr; }

// The byte offset where the character with index `ci` starts (the text's length for ci = size()).
std::size_t byte_of(const CharText& t, std::size_t ci) { return t.byte_of(ci); }
std::string_view bytes_of(const CharText& t, std::size_t start, std::size_t end) {
    std::size_t b0 = byte_of(t, start), b1 = byte_of(t, end);
    return t.text.substr(b0, b1 - b0);
}

// One raw match of R on its way through the trims: the char range [start, end) moves, the raw match's
// suffix and the char after the raw match stay as they were.
struct Candidate {
    const CharText& t;
    const char32_t* text;
    std::size_t len;  // chars in the text
    std::size_t start, end;
    bool has_next;  // a char follows the raw match
    char32_t next;  // that char (0 when none)
    Chars suf;      // the raw match's suffix
    std::size_t n;  // its length

    Chars chars() const { return Chars(text + start, end - start); }
    std::string_view bytes() const { return bytes_of(t, start, end); }
    std::size_t size() const { return end - start; }
};

// A word continues after the suffix (局长, 店员, 部门), or a street or place name follows.
bool word_goes_on(const Candidate& c) {
    if (!c.has_next) return false;
    if (c.n == 1 && in_set(c.next, lists::WORD_AFTER_ONE_CHAR_SUFFIX)) return true;
    if (in_set(c.next, lists::PLACE_AFTER_SUFFIX)) return true;
    if (c.suf == U"证券" && c.next == U'交') return true;
    // 户外 reads on into what is done outside (户外活动, 户外徒步): a group's name ends with it.
    if (c.suf == U"户外" && chars::is_cjk(c.next)) return true;
    return c.suf == U"银行" && (c.next == U'卡' || c.next == U'账');
}

// An opening bracket inside the name takes the closing one after it; a partnership form after the
// name belongs to it.
void take_closing_parts(Candidate& c) {
    std::size_t opens = 0, closes = 0;
    for (char32_t ch : c.chars()) {
        if (ch == U'（' || ch == U'(') ++opens;
        if (ch == U'）' || ch == U')') ++closes;
    }
    if (opens > closes && c.end < c.len && (c.text[c.end] == U'）' || c.text[c.end] == U')')) ++c.end;
    for (Chars tail : lists::PARTNERSHIP_TAILS) {
        if (c.end + tail.size() <= c.len && Chars(c.text + c.end, tail.size()) == tail) {
            c.end += tail.size();
            break;
        }
    }
}

// A bracket opened before the name and not closed inside it (普丽华（某某律师事务所律师）, 赵宁（某某有限公司
// 员工）): a person's note on where they work; the name starts after the bracket. A department or a
// generic word after the bracket (王静（销售部, （公司內部…) stays as it was.
void start_after_open_bracket(Candidate& c) {
    const Chars cs = c.chars();
    std::size_t open = Chars::npos;
    int depth = 0;
    for (std::size_t i = 0; i < cs.size(); ++i) {
        if (in_set(cs[i], U"（(")) {
            if (depth == 0) open = i;
            ++depth;
        } else if (in_set(cs[i], U"）)") && depth > 0) {
            --depth;
        }
    }
    if (depth != 1 || open == Chars::npos) return;
    const Chars rest = cs.substr(open + 1);
    if (rest.size() < c.n + 2 || internal_department(utf8::encode(rest.data(), rest.data() + rest.size()))) return;
    // A generic word after the bracket (（公司內部彙整）) starts a note on one's own body, no name.
    for (std::size_t p = 2; p < rest.size(); ++p)
        if (contains(vocab().generic_words, rest.substr(0, p))) return;
    c.start += open + 1;
}

// What stands before a house or floor number is an address.
void cut_address(Candidate& c) {
    const std::string_view bytes = c.bytes();
    std::optional<Match> last;
    ADDR_CUT().for_each(bytes, [&](const Match& m) { last = m; });
    if (!last) return;
    const std::size_t k = c.t.ch(byte_of(c.t, c.start) + last->end) - c.start;
    if (c.size() - k >= c.n + 2) c.start += k;
}

// Whether a name is a department of one's own firm, or starts with the stem of one before another
// (人事 of 人事行政部: 人事部 is one).
bool starts_a_department(Chars cs) {
    if (cs.size() < 3) return false;
    if (internal_department(utf8::encode(cs.data(), cs.data() + cs.size()))) return true;
    const char32_t stem[] = {cs[0], cs[1], cs.back()};
    return internal_department(utf8::encode(stem, stem + 3));
}

// The length of a modal or negating char and the leading verb of two chars or more after it (会配合,
// 否开通) at the front of a candidate; 0 when there is none.
std::size_t modal_before_leading_word(Chars cs, const Vocab& v) {
    if (cs.size() < 3 || !in_set(cs[0], lists::MODAL_CHARS)) return 0;
    for (const auto& w : v.leading)
        if (w.size() >= 2 && cs.substr(1).starts_with(w)) return 1 + w.size();
    return 0;
}

// A role ending in 人 (申请人, 代理人, 联系人 …) before the name, then leading words, as long as one
// fits and enough of the name stays.
void skip_leading_words(Candidate& c, const Vocab& v) {
    // The 人 of a role, also after a leading word (联系人青松…); 联系人事行政部 is 联系 and a department,
    // not 联系人 and 事行政部.
    auto skip_role_ren = [&] {
        if (c.start > 0 && c.start < c.end && c.text[c.start] == U'人' &&
            in_set(c.text[c.start - 1], lists::ROLE_BEFORE_REN) && !starts_a_department(c.chars()))
            ++c.start;
    };
    skip_role_ren();
    for (bool again = true; again;) {
        again = false;
        skip_role_ren();
        const Chars cs = c.chars();
        // A modal or negating char before a leading verb (会配合学校, 是否开通网上银行) goes with it.
        const std::size_t modal = modal_before_leading_word(cs, v);
        if (modal > 0 && cs.size() - modal >= c.n + 2) {
            c.start += modal;
            again = true;
            continue;
        }
        for (const auto& w : v.leading) {
            if (!cs.starts_with(w) || cs.size() - w.size() < c.n + 2) continue;
            if (w == U"有" && cs.starts_with(U"有限")) continue;
            if ((w == U"同" || w == U"和" || w == U"都") && !(c.start > 0 && chars::is_cjk(c.text[c.start - 1])))
                continue;
            c.start += w.size();
            again = true;
            break;
        }
    }
}

// A party's role named by its unit (派遣单位, 用工单位) before the name: the name starts after it, when
// enough of the name stays.
void skip_role_unit(Candidate& c) {
    const Chars cs = c.chars();
    std::size_t after = 0;
    for (Chars role : lists::ROLE_UNIT_WORDS)
        if (const std::size_t at = cs.rfind(role); at != Chars::npos) after = std::max(after, at + role.size());
    if (after > 0 && cs.size() - after >= c.n + 2) c.start += after;
}

// A verb of going into a body (入住, 就读, 任职, 考入) inside the candidate, or the end of one whose
// first char is a stop char (就|读, 就|职): the name starts after it, when enough of the name stays.
void skip_verb_into(Candidate& c) {
    static constexpr Chars VERBS[] = {U"入住", U"住进", U"就读", U"就职", U"就诊", U"任职", U"供职",
                                      U"加入", U"进入", U"考入", U"转入", U"调入", U"入职", U"入读"};
    if (c.start > 0 && c.start < c.end) {
        const char32_t pair[] = {c.text[c.start - 1], c.text[c.start]};
        if (std::ranges::find(VERBS, Chars(pair, 2)) != std::end(VERBS) && c.size() - 1 >= c.n + 2) ++c.start;
    }
    const Chars cs = c.chars();
    std::size_t after = 0;
    for (Chars verb : VERBS)
        if (const std::size_t at = cs.rfind(verb); at != Chars::npos) after = std::max(after, at + verb.size());
    if (after > 0 && cs.size() - after >= c.n + 2) c.start += after;
}

// The length of a description of what a firm does before its name (维修公司上海鑫源装饰工程有限公司,
// 该公司华信科技有限公司): a first part that ends at an inner suffix and is only a category with that
// suffix, or a generic word, names no one, when a name of at least `min_rest` chars follows it directly
// (two names joined by 和 are no description and a name). 0 when there is none.
std::size_t generic_head(Chars cs, std::size_t min_rest, const Vocab& v) {
    for (std::size_t p = 2; p + min_rest <= cs.size(); ++p) {
        const std::u32string* inner = suffix_of(cs.substr(0, p), 2);
        if (!inner) continue;
        const Chars head = cs.substr(0, p);
        if (in_set(cs[p], U"和与及或、")) return 0;
        if (contains(v.generic_words, head) || contains(v.categories, head.substr(0, p - inner->size()))) return p;
        return 0;
    }
    return 0;
}

// A candidate's description before the name goes (two names joined by 和 are parted before this).
void skip_generic_head(Candidate& c, const Vocab& v) { c.start += generic_head(c.chars(), c.n + 2, v); }

// Whether the verb that ends at `end` of a name has its last char read on into a word (室内设计: 内设
// is no verb there, 设计 is the word): the name does not start after it.
bool ends_a_verb_inside_a_word(Chars cs, std::size_t end) {
    if (end == 0 || end >= cs.size()) return false;
    const char32_t pair_chars[] = {cs[end - 1], cs[end]};
    const Chars pair(pair_chars, 2);
    return std::ranges::find(lists::WORDS_OVER_A_VERB_END, pair) != lists::WORDS_OVER_A_VERB_END.end();
}

// A first name ends at an inner suffix when a cut verb follows it (A公司委托B公司 keeps A公司); the
// name starts after the last verb in it.
void cut_at_verbs(Candidate& c, const Vocab& v) {
    const Chars cs = c.chars();
    for (std::size_t p = 3; p < cs.size(); ++p) {
        if (!ends_with_suffix(cs.substr(0, p), 2)) continue;
        const Chars rest = cs.substr(p);
        for (const auto& verb : v.cut_verbs) {
            if (rest.find(verb) != Chars::npos) {
                c.end = c.start + p;
                break;
            }
        }
        break;
    }
    while (true) {
        const Chars now = c.chars();
        std::optional<std::size_t> k;
        for (const auto& verb : v.verbs) {
            std::size_t pos = now.rfind(verb);
            if (pos == Chars::npos || (pos == 0 && verb.size() == 1)) continue;
            if (ends_a_verb_inside_a_word(now, pos + verb.size())) continue;
            k = std::max(k.value_or(0), pos + verb.size());
        }
        if (!k || *k >= now.size()) break;
        c.start += *k;
    }
}

// A department of one's own firm (人事行政部, 人力资源部) with the words of its sentence glued before it
// (工作日内联系人事行政部, 表仅限人力资源部): the hit starts at the department. Words glued before it hold
// a verb or function char and no organisation's suffix; a firm's name before its department (某某科技
//有限公司人事部) stays.
void start_at_department(Candidate& c) {
    static constexpr Chars GLUE = U"的了在向对给被让将与及把从据如若经由请限仅内至到往交送报找问系前后底";
    const Chars cs = c.chars();
    if (rules::starts_with_place(c.bytes())) return;  // 上海市第一中级人民法院 is one name
    for (std::size_t p = 2; p + 2 <= cs.size(); ++p)
        if (ends_with_suffix(cs.substr(0, p), 2)) return;
    // A local body named by its suffix alone (村委会, 派出所) right after a verb that brings a matter to it
    // (本合同经村委会见证, 已报居委会): the sentence's body of its own; the hit is the suffix alone, which
    // names no one.
    static constexpr Chars LOCAL_BODIES[] = {U"村委会", U"居委会", U"管委会", U"派出所", U"街道办", U"街道办事处"};
    if (cs.size() > c.n + 1 && in_set(cs[cs.size() - c.n - 1], U"经报交找问到往送请由") &&
        std::ranges::find(LOCAL_BODIES, c.suf) != std::end(LOCAL_BODIES)) {
        c.start = c.end - c.n;
        return;
    }
    for (std::size_t k = 1; k + 2 <= cs.size() && cs.size() - k > c.n; ++k) {
        const std::string tail = utf8::encode(cs.data() + k, cs.data() + cs.size());
        // A generic body of one's own (支部委员会, 支部) counts as a department here.
        if (!internal_department(tail) && !generic_org_core(tail) && !contains(vocab().generic_words, cs.substr(k)))
            continue;
        // A verb right before the department (具体事宜联系人力资源部) ends the sentence glued before it,
        // whether or not the verb makes a department with the ending too (联系部); the body test may
        // have taken the verb's last char for a function char of its own (系 of 联系).
        for (const std::size_t j : {k, k + 1}) {
            if (std::ranges::any_of(vocab().leading, [&](const std::u32string& w) {
                    return w.size() >= 2 && cs.substr(0, j).ends_with(w);
                })) {
                c.start += j;
                return;
            }
        }
        // Two departments in one (人事行政部, 财务审计部): a stem before the word that makes a department
        // with its ending belongs to it.
        while (k >= 2) {
            std::u32string joined(cs.substr(k - 2, 2));
            joined += cs.back();
            if (!internal_department(utf8::encode(joined.data(), joined.data() + joined.size()))) break;
            k -= 2;
        }
        if (cs.substr(0, k).find_first_of(GLUE) != Chars::npos) c.start += k;
        return;
    }
}

// Two names joined by 和 (the left one is a span of its own), or a person and a name (张三和市教育局). One
// char before 和 is no person: 和 is then a char of the place (泰和县, 永和区).
void split_at_he(Candidate& c, std::vector<Span>& out) {
    const Chars cs = c.chars();
    const std::size_t m = cs.size();
    if (m < 4) return;
    std::size_t j = 0;
    for (std::size_t i = m - 3; i >= 1; --i) {
        if (cs[i] == U'和') {
            j = i;
            break;
        }
    }
    if (j == 0) return;
    if (j >= 3 && ends_with_suffix(cs.substr(0, j))) {
        out.push_back(Span{c.start, c.start + j, Kind::Org, Source::Rule});
        c.start += j + 1;
    } else if (j >= 2 && in_set(cs[j + 1], lists::PLACE_AFTER_HE) && !(j + 2 < m && cs[j + 2] == U'场') &&
               !(cs[j + 1] == U'中' && !(j + 2 < m && in_set(cs[j + 2], U"国央共")))) {
        // 中 after 和 starts a place only as 中国, 中央 or 中共: 仁和中医诊所 is one name.
        c.start += j + 1;
    }
}

// Closing brackets and enumeration marks ("（一）", "(2)") at the front.
void skip_enumeration(Candidate& c) {
    while (c.start < c.end && in_set(c.text[c.start], lists::CLOSING_MARKS)) ++c.start;
    if (c.start < c.end) {
        if (auto m = ENUM().find_at(c.bytes())) c.start = c.t.ch(byte_of(c.t, c.start) + m->end);
    }
}

// The sentence around the name: false for a law's or a document's title in 《》; otherwise 地 or 致 in
// front of a place name (致上海某某公司), a stop character that forms a verb with the first character
// (对接, 从事), or a first character that hides a place name after it, moves the start on.
bool fit_to_sentence(Candidate& c, const Vocab& v) {
    if (c.start == 0) return true;
    const std::size_t end = c.end;
    if (c.text[c.start - 1] == U'《' && c.has_next && c.next != U'》') {
        const Chars after2(c.text + end, std::min(end + 2, c.len) - end);
        if (c.chars().starts_with(U"中华人民共和国") || after2 == U"关于") return false;
    }
    if (c.size() <= 4) return true;
    if ((c.text[c.start] == U'地' || c.text[c.start] == U'致') &&
        rules::starts_with_place(bytes_of(c.t, c.start + 1, end))) {
        ++c.start;
        if (c.size() <= 4) return true;
    }
    if (in_set(c.text[c.start - 1], v.stop_chars)) {
        const char32_t pair_chars[] = {c.text[c.start - 1], c.text[c.start]};
        const Chars pair(pair_chars, 2);
        const bool move = contains(v.verb_pairs, pair) || (rules::starts_with_place(bytes_of(c.t, c.start + 1, end)) &&
                                                           !rules::starts_with_place(c.bytes()));
        if (move && c.size() - 1 >= c.n + 2) ++c.start;
    }
    return true;
}

// A building's block, floor or number right after the candidate (蜀都中心B座, 金融中心12楼, 商务中心3号楼):
// the candidate is the name of a building of an address, not of an organisation.
bool building_part_after(const Candidate& c) {
    std::size_t p = c.end;
    while (p < c.len && p - c.end < 4 &&
           (chars::is_ascii_alnum(c.text[p]) || in_set(c.text[p], U"一二三四五六七八九十")))
        ++p;
    if (p == c.end || p >= c.len) return false;
    const Chars two(c.text + p, std::min<std::size_t>(2, c.len - p));
    return in_set(c.text[p], U"座栋幢楼层区") || two == U"单元" || two == U"号楼";
}

// A name right after a house number with a side or gate of it after the name (…路80号某某大学南校区北门,
// …88号某某商场东侧): the place an address is given by, not an organisation named on its own.
bool landmark_of_an_address(const Candidate& c) {
    if (c.start == 0 || c.text[c.start - 1] != U'号' || c.end >= c.len) return false;
    const Chars after(c.text + c.end, std::min<std::size_t>(4, c.len - c.end));
    static constexpr Chars SIDES[] = {U"旁", U"对面", U"院内", U"门口", U"楼下", U"附近"};
    if (std::ranges::any_of(SIDES, [&](Chars w) { return after.starts_with(w); })) return true;
    std::size_t d = 0;
    while (d < after.size() && d < 2 && in_set(after[d], U"东西南北")) ++d;
    return d > 0 && d < after.size() && in_set(after[d], U"门侧角面");
}

// Whether the candidate is the first words of the text, set apart from what follows (碧波游泳馆 2026年冬季
//会员名单, 康宁大药房（健康路店）): the shop or club whose own paper or chat it is, named at its head.
// A hall named by what it is after a verb (参观图书馆) names none; a branch in brackets goes with the name.
bool heads_the_text(const Candidate& c) {
    for (std::size_t p = 0; p < c.start; ++p)
        if (!chars::is_white_space(c.text[p])) return false;
    const Chars cs = c.chars();
    for (std::size_t k = 1; k + 2 <= cs.size(); ++k)
        if (generic_org_core(utf8::encode(cs.data() + k, cs.data() + cs.size()))) return false;
    if (c.end >= c.len) return false;
    return chars::is_white_space(c.text[c.end]) || in_set(c.text[c.end], U"·•（(") || in_set(cs.back(), U"）)");
}

// The final filters on the settled candidate: true when it names no organisation (a generic reference,
// a court or government word cut short, a year, a quantity, a shop without a place, a category …).
bool rejected(const Candidate& c, const Vocab& v) {
    const Chars cs = c.chars();
    const std::size_t size = cs.size(), n = c.n;
    for (const auto& ref : v.generic_refs) {
        if (cs.ends_with(ref)) {
            if (size - ref.size() <= 4) return true;
            break;
        }
    }
    if (c.suf == U"中心" && c.end < c.len && c.text[c.end] == U'组') return true;
    if (c.suf == U"中心" && building_part_after(c)) return true;
    if (landmark_of_an_address(c)) return true;
    if (std::ranges::any_of(lists::CUT_OFF_STARTS, [&](Chars w) { return cs.starts_with(w); }) ||
        cs.ends_with(U"上市公司"))
        return true;
    const std::string_view bytes = c.bytes();
    if (YEAR().is_match(bytes) || DAY().is_match(bytes)) return true;
    if (c.suf == U"局" && size >= 2 && in_set(cs[size - 2], lists::WORD_BEFORE_JU)) return true;
    // A public body named by a division word alone (区应急局, 市公安局, 县法院): the writer's own
    // district's, no name of one.
    static constexpr Chars PUBLIC_BODIES[] = {U"局", U"厅", U"委员会", U"办", U"法院", U"检察院", U"派出所", U"政府"};
    if (size - n <= 4 && in_set(cs[0], U"省市区县") &&
        std::ranges::find(PUBLIC_BODIES, c.suf) != std::end(PUBLIC_BODIES))
        return true;
    std::size_t i = 0;
    while (i < size && in_set(cs[i], lists::COUNT_CHARS)) ++i;
    if (i < size && cs[i] == U'家') return true;
    if (c.suf == U"部" && size >= 2 && in_set(cs[size - 2], lists::WORD_BEFORE_BU)) return true;
    if (contains(v.shop, c.suf)) {
        const Chars head = cs.substr(0, size > n ? size - n : 0);
        // A place in the name (南宁市…, 乌鲁木齐…), or a shop named right after where it stands (路口的…,
        // 东门旁…).
        std::size_t before = c.start;
        if (before > 0 && c.text[before - 1] == U'的') --before;
        // A city named X州 at its head (湖州, 赣州) places it as its 市 would.
        const bool placed = head.find_first_of(lists::PLACE_UNITS) != Chars::npos ||
                            rules::starts_with_place(c.bytes()) || (head.size() >= 4 && head[1] == U'州') ||
                            (before > 0 && in_set(c.text[before - 1], lists::PLACE_PART_ENDS));
        const bool quoted = c.start > 0 && in_set(c.text[c.start - 1], lists::OPENING_QUOTES) && c.end < c.len &&
                            in_set(c.text[c.end], lists::CLOSING_QUOTES);
        if (!placed && !quoted && !heads_the_text(c)) return true;
    }
    for (const auto& w : v.leading)
        if (w.size() >= 2 && cs.starts_with(w)) return true;
    if (modal_before_leading_word(cs, v) > 0) return true;
    if (size < n + 2) return true;
    if (contains(v.generic_words, cs)) return true;
    // Two generic words (公司总部, 集团总部): the writer's own body, named by what it is.
    for (std::size_t p = 2; p + 2 <= size; ++p)
        if (contains(v.generic_words, cs.substr(0, p)) && contains(v.generic_words, cs.substr(p))) return true;
    // A count of goods (手机一部): a product word before a numeral and 部; a numbered department
    // (销售一部) has no product word.
    if (c.suf == U"部" && size >= 4 && in_set(cs[size - 2], U"一两二三四五六七八九十几")) {
        static constexpr Chars GOODS[] = {U"手机", U"电脑", U"相机", U"平板", U"电话", U"汽车", U"车辆"};
        const Chars head = cs.substr(0, size - 2);
        if (std::ranges::any_of(GOODS, [&](Chars w) { return head.ends_with(w); })) return true;
    }
    // Where a place stands from the speaker (楼下超市, 门口药店, 隔壁饭店): no name.
    static constexpr Chars POSITIONS[] = {U"楼下", U"楼上", U"门口", U"对面", U"隔壁",
                                          U"旁边", U"附近", U"路边", U"街边", U"村口"};
    if (std::ranges::find(POSITIONS, cs.substr(0, size - n)) != std::end(POSITIONS)) return true;
    if (size == n + 2 && std::ranges::find(lists::ROLE_HEADS, cs.substr(0, 2)) != lists::ROLE_HEADS.end()) return true;
    if (cs[size - n - 1] == U'之') return true;
    if (std::ranges::any_of(lists::SCOPE_WORDS, [&](Chars w) { return cs.find(w) != Chars::npos; })) return true;
    if (QUANTITY().is_match(bytes)) return true;
    // A kind of body after a sentence's function char (经村民委员会讨论, 由居民委员会负责).
    if (size > n + 2 && in_set(cs[0], U"经由被向对从据") && contains(v.categories, cs.substr(1, size - n - 1)))
        return true;
    return contains(v.categories, cs.substr(0, size - n));
}

// A bracket after the name that holds only what kind of body it is (…中学（学校）, （单位）): the name
// ends before it. A closing bracket that nothing in the name opened is no part of it (人力资源部）).
void drop_kind_in_brackets(Candidate& c, const Vocab& v) {
    Chars cs = c.chars();
    if (cs.empty() || !in_set(cs.back(), U"）)")) return;
    const std::size_t open = cs.find_last_of(U"（(");
    if (open == Chars::npos) {
        --c.end;
        return;
    }
    if (std::ranges::any_of(lists::PARTNERSHIP_TAILS, [&](Chars w) { return cs.ends_with(w); })) return;
    const Chars inner = cs.substr(open + 1, cs.size() - open - 2);
    const std::u32string* suffix = suffix_of(inner);
    if ((suffix && suffix->size() == inner.size()) || contains(v.generic_words, inner) ||
        contains(v.categories, inner)) {
        c.end = c.start + open;
        return;
    }
    // A person's or a number's note in brackets (章楠（人力资源部）, 0598（招商银行）): the head names no
    // body, the bracket does; the name is what the bracket holds. A shop's branch in brackets goes with
    // the brand before it (某某鸡（万达店）).
    const Chars head = cs.substr(0, open);
    if (suffix && !contains(v.shop, *suffix) && !head.empty() && !ends_with_suffix(head) &&
        head.find_first_of(U"（()") == Chars::npos) {
        c.start += open + 1;
        --c.end;
    }
}

// A party's role and a suffix joined to the name before it (a line ending in 中国建设银行 read on into the
// next line's 乙方保险公司): the name ends before the role.
void cut_party_after_name(Candidate& c, const Vocab& v) {
    const Chars cs = c.chars();
    for (Chars role : lists::ROLE_HEADS) {
        const std::size_t p = cs.find(role);
        if (p == Chars::npos || p == 0 || !ends_with_suffix(cs.substr(0, p)) || !cs.ends_with(c.suf)) continue;
        // What follows the role is the suffix alone or a category with it (乙方保险公司).
        const Chars kind = cs.substr(p + role.size(), cs.size() - p - role.size() - c.n);
        if (!kind.empty() && !contains(v.categories, kind)) continue;
        c.end = c.start + p;
        while (c.end > c.start && chars::is_white_space(c.text[c.end - 1])) --c.end;
        return;
    }
}

// A head that ends in a role a body plays for someone (养老金发放银行, 工资卡开户行) and holds no place:
// the form's word for whichever body it is.
bool role_before_suffix(const Candidate& c) {
    const Chars cs = c.chars();
    const Chars head = cs.substr(0, cs.size() - c.n);
    if (head.size() <= 2 || head.find_first_of(lists::PLACE_UNITS) != Chars::npos ||
        rules::starts_with_place(c.bytes()))
        return false;
    // A registered company's form (有限公司, 股份有限公司) after it: the role is the firm's trade
    // (祥益地产代理有限公司, 华信结算有限公司), no part a body plays for someone.
    if (c.suf.find(U"有限") != std::u32string_view::npos) return false;
    return std::ranges::any_of(lists::ROLE_HEADS, [&](Chars w) { return head.ends_with(w); });
}

// A side part of a vehicle or a body (右前部, 左后部): a place on a thing, no department.
bool side_part(const Candidate& c) {
    const Chars cs = c.chars();
    return c.suf == U"部" && cs.size() >= 3 && in_set(cs[cs.size() - 2], U"前后") && in_set(cs[cs.size() - 3], U"左右");
}

// The value of a department field (所在部门：华东大区/杭州办事处): the parts of one's own firm, named in the
// form of an approval, no organisation of their own.
bool in_department_field(const Candidate& c) {
    const Chars cs = c.chars();
    for (Chars firm : {Chars(U"公司"), Chars(U"集团"), Chars(U"有限")})
        if (cs.find(firm) != Chars::npos) return false;
    std::size_t p = c.start;
    while (p > 0 && c.start - p <= 24 && (chars::is_cjk(c.text[p - 1]) || in_set(c.text[p - 1], U"/／、-—· ")) &&
           !in_set(c.text[p - 1], U"：:"))
        --p;
    if (p == 0 || !in_set(c.text[p - 1], U"：:")) return false;
    const Chars before(c.text + (p >= 5 ? p - 5 : 0), p >= 5 ? 4 : p - 1);
    return before.ends_with(U"部门");
}

// Whether the candidate stands in the title of a national law or regulation (《中华人民共和国村民委员会组织法》):
// the body a law is about, no party.
bool in_national_law_title(const Candidate& c) {
    static constexpr Chars REPUBLIC = U"《中华人民共和国";
    std::size_t p = c.start;
    while (p > 0 && c.start - p < 40 && !in_set(c.text[p - 1], U"《》\n")) --p;
    if (p == 0 || c.text[p - 1] != U'《') return false;
    return Chars(c.text, c.len).substr(p - 1).starts_with(REPUBLIC);
}

// One raw match [start, end) of R: trims, filters, and the spans it yields.
void examine(const CharText& t, std::size_t start, std::size_t end, std::vector<Span>& out) {
    const Vocab& v = vocab();
    const std::u32string* suffix = suffix_of(Chars(t.chars.data() + start, end - start));
    if (!suffix) return;
    const bool has_next = end < t.size();
    Candidate c{t,       t.chars.data(), t.size(), start, end, has_next, has_next ? t.chars[end] : 0,
                *suffix, suffix->size()};
    if (word_goes_on(c)) return;
    take_closing_parts(c);
    start_after_open_bracket(c);
    cut_address(c);
    start_at_department(c);
    skip_leading_words(c, v);
    skip_role_unit(c);
    skip_verb_into(c);
    cut_at_verbs(c, v);
    split_at_he(c, out);
    skip_generic_head(c, v);
    skip_enumeration(c);
    cut_party_after_name(c, v);
    drop_kind_in_brackets(c, v);
    if (c.end <= c.start || c.size() <= c.n) return;
    if (role_before_suffix(c) || side_part(c) || in_department_field(c) || in_national_law_title(c)) return;
    if (!fit_to_sentence(c, v) || rejected(c, v)) return;
    out.push_back(Span{c.start, c.end, Kind::Org, Source::Rule});
}

}  // namespace

std::size_t description_before_name(std::u32string_view name) {
    const std::u32string* suffix = suffix_of(name);
    return suffix ? generic_head(name, suffix->size() + 2, vocab()) : 0;
}

bool is_suffix_word(std::u32string_view name) {
    const std::u32string* suffix = suffix_of(name);
    return suffix && suffix->size() == name.size();
}

bool person_in_trade_name(std::u32string_view name, std::size_t at) {
    // The longest run of divisions the name starts with (曲靖沾益区), of two chars or more.
    std::size_t divisions = 0;
    for (std::size_t p = std::min<std::size_t>(name.size(), 12); p >= 2 && divisions == 0; --p)
        if (rules::addresses::is_divisions(name.substr(0, p))) divisions = p;
    if (divisions == 0 || at < divisions || at > divisions + 1 || at >= name.size()) return false;
    // A conjunction or a list mark after the divisions joins two names, not one shop's.
    return std::ranges::none_of(name.substr(divisions), [](char32_t c) { return chars::in_set(c, U"和与及同、，,"); });
}

namespace {

// Whether the words before a body word are the role it plays for a party (贷款银行, 答辩委员会, 乙方保险公司)
// or for a sum paid through it (养老金发放银行, 工资卡开户行): a form's label for whichever body it is.
bool role_head(Chars head, const Vocab& v) {
    for (std::size_t cut = 1; cut + 1 < head.size(); ++cut)
        if (contains(v.categories, head.substr(cut))) {
            head = head.substr(0, cut);
            break;
        }
    for (Chars role : lists::ROLE_HEADS) {
        if (!head.ends_with(role)) continue;
        const Chars before = head.substr(0, head.size() - role.size());
        if (before.empty() || (before.size() <= 3 && in_set(before.back(), U"金卡资款费"))) return true;
    }
    return false;
}

}  // namespace

bool is_description(std::u32string_view name) {
    const Vocab& v = vocab();
    // A body named by what it is alone (营业厅, 消费者协会, 客服中心).
    if (contains(v.generic_words, name)) return true;
    const std::u32string* suffix = suffix_of(name, 2);
    if (suffix && name.size() > suffix->size() && contains(v.categories, name.substr(0, name.size() - suffix->size())))
        return true;
    // A bank named by what it does for the party (开户行, 代发行) is no suffix of the list.
    const std::size_t body = suffix ? suffix->size() : (name.size() > 1 && name.back() == U'行' ? 1 : 0);
    if (body == 0 || name.size() <= body) return false;
    const Chars head = name.substr(0, name.size() - body);
    return head.find_first_of(lists::PLACE_UNITS) == Chars::npos && role_head(head, v);
}

// A match of R holds only name-class chars and suffix chars, so it lies inside one stretch of text
// between chars that are neither (ASCII other than letters, digits and parentheses; stop chars that no
// suffix holds), and only a stretch that holds a suffix can hold a match. R has no anchors, so searching
// each such stretch on its own finds exactly the matches of a search over the whole text, in order;
// stretches without a suffix (most of ordinary prose) are skipped.
namespace {

// The chars with the stop char of a name word (向阳, 为民; 人才, 华为 inside a name) replaced by a Han char of no list
// and of the same UTF-8 length, where the word starts a name: at the start of the text or after a char that is no Han
// (a blank, a TAB, a colon) or after a word of place (就职于向阳…). After another Han char (甲方向阳光 公司付款) the
// stop char is the sentence's. Nothing when no such word stands in the text.
std::optional<std::vector<char32_t>> with_name_words_opened(const CharText& t) {
    constexpr char32_t OPENED = U'丶';
    static_assert(utf8::encoded_width(OPENED) == utf8::encoded_width(U'向'));
    std::optional<std::vector<char32_t>> opened;
    const Chars chars(t.chars.data(), t.size());
    for (std::size_t i = 0; i + 1 < chars.size(); ++i) {
        if (!in_set(chars[i], lists::NAME_WORD_STOP_CHARS)) continue;
        if (i > 0 && std::ranges::any_of(lists::INNER_NAME_WORDS, [&](Chars w) {
                return w.back() == chars[i] && i + 1 >= w.size() && chars.substr(i + 1 - w.size(), w.size()) == w;
            })) {
            if (!opened) opened.emplace(t.chars);
            (*opened)[i] = OPENED;
            continue;
        }
        // A stop char that is a surname between 老 or 小 and 家 (老向家鲜鱼馆): the family a shop is named by.
        if (i > 0 && in_set(chars[i - 1], U"老小") && chars[i + 1] == U'家') {
            if (!opened) opened.emplace(t.chars);
            (*opened)[i] = OPENED;
            continue;
        }
        const bool starts = i == 0 || !chars::is_cjk(chars[i - 1]) || in_set(chars[i - 1], U"于在是到");
        if (!starts) continue;
        if (std::ranges::none_of(lists::NAME_WORDS_WITH_STOP_CHARS,
                                 [&](Chars w) { return chars.substr(i).starts_with(w); }))
            continue;
        if (!opened) opened.emplace(t.chars);
        (*opened)[i] = OPENED;
    }
    return opened;
}

std::vector<Span> suffix_rule_of(const CharText& text);

}  // namespace

std::vector<Span> suffix_rule(const CharText& text) {
    if (std::optional<std::vector<char32_t>> opened = with_name_words_opened(text)) {
        // The opened characters have the widths of those they replace: the copy shares the text's
        // tables of offsets.
        const std::string bytes = utf8::encode(*opened);
        const CharText same_names(bytes, std::move(*opened), text);
        return suffix_rule_of(same_names);
    }
    return suffix_rule_of(text);
}

namespace {

// A department, ward or faculty set after its body's name with a blank or two (武汉某某大学 服装学院,
// 市第二人民医院 住院部): one name, so that neither part is read alone (a bare department names no one,
// and the body's name would keep the department beside it readable). The body ends in a suffix of two
// chars or more, the part after it is short, holds no place and ends in a word of a unit inside a body.
void join_departments_after_their_body(const CharText& t, std::vector<Span>& out) {
    static constexpr Chars UNIT_ENDS[] = {U"部", U"处", U"科", U"室", U"系", U"学院", U"分院", U"中心", U"病区"};
    std::unordered_map<std::size_t, std::size_t> at;  // span start -> index
    for (std::size_t i = 0; i < out.size(); ++i) at.emplace(out[i].start, i);
    std::vector<bool> gone(out.size(), false);
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (gone[i]) continue;
        const Span& body = out[i];
        const std::u32string* suffix = suffix_of(Chars(t.chars.data() + body.start, body.end - body.start));
        if (!suffix || suffix->size() < 2) continue;
        std::size_t p = body.end;
        while (p < t.size() && p - body.end < 3 && (t.chars[p] == U' ' || t.chars[p] == U'\u3000')) ++p;
        if (p == body.end || p - body.end > 2) continue;
        const auto it = at.find(p);
        if (it == at.end() || gone[it->second]) continue;
        const Span& unit = out[it->second];
        const Chars name(t.chars.data() + unit.start, unit.end - unit.start);
        if (name.size() > 6 || name.find_first_of(lists::PLACE_UNITS) != Chars::npos ||
            rules::starts_with_place(t.slice(unit.start, unit.end)) ||
            std::ranges::none_of(UNIT_ENDS, [&](Chars w) { return name.ends_with(w); }))
            continue;
        out[i].end = unit.end;
        gone[it->second] = true;
    }
    std::vector<Span> kept;
    kept.reserve(out.size());
    for (std::size_t i = 0; i < out.size(); ++i)
        if (!gone[i]) kept.push_back(out[i]);
    out = std::move(kept);
}

std::vector<Span> suffix_rule_of(const CharText& text) {
    std::vector<Span> out;
    const Vocab& v = vocab();
    std::vector<std::size_t> suffix_starts;
    v.suffix_matcher->for_each(text.text, [&](const AhoCorasick::Hit& h) { suffix_starts.push_back(h.start); });
    if (suffix_starts.empty()) return out;

    std::size_t next_suffix = 0;
    auto search = [&](std::size_t from, std::size_t to) {
        while (next_suffix < suffix_starts.size() && suffix_starts[next_suffix] < from) ++next_suffix;
        if (next_suffix == suffix_starts.size() || suffix_starts[next_suffix] >= to) return;
        R().for_each(text.text.substr(from, to - from),
                     [&](const Match& m) { examine(text, text.ch(from + m.start), text.ch(from + m.end), out); });
    };
    const std::size_t size = text.text.size();
    bool in_stretch = false;
    std::size_t stretch = 0;
    std::size_t b = 0;  // byte offset of the current char
    for (const char32_t c : text.chars) {
        const bool breaks = c < 0x80      ? !(chars::is_ascii_alnum(c) || c == U'(' || c == U')')
                            : c < 0x10000 ? static_cast<bool>(v.is_break[c])
                                          : in_set(c, v.breaks);
        if (breaks && in_stretch) search(stretch, b);
        if (!breaks && !in_stretch) stretch = b;
        in_stretch = !breaks;
        b += utf8::encoded_width(c);
    }
    if (in_stretch) search(stretch, size);
    join_departments_after_their_body(text, out);
    return out;
}

}  // namespace

}  // namespace quorl::orgs
