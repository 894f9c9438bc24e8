// Persons' names in the alias detector: the names learned, the names taken whole, the other forms of a
// found name.
#include "aliases_names.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <unordered_map>

#include "detect/context.h"
#include "detect/patterns.h"
#include "detect/span_helpers.h"
#include "detect/vocabulary.h"
#include "detect/wordtests.h"
#include "quorl/utf8.h"

namespace quorl::aliases::names {
namespace {

using chars::is_ascii_alnum;
using chars::is_cjk;

constexpr Chars NAME_DOTS = U"·•・";

}  // namespace

std::u32string closed_up_name(Chars name) {
    const std::size_t b = name.find_first_of(U" \u3000");
    if (b == Chars::npos || b == 0 || b > 2) return {};
    std::u32string closed;
    for (std::size_t i = 0; i < name.size();) {
        std::size_t j = i;
        while (j < name.size() && is_blank(name[j])) ++j;
        if (j > i) {
            if (j - i > MAX_PADDING || j == name.size()) return {};
            i = j;
            continue;
        }
        if (!is_cjk(name[i])) return {};
        closed.push_back(name[i++]);
    }
    if (closed.size() < 2 || closed.size() > 4) return {};
    return closed;
}

bool learnable_name(Chars name) {
    if (name.size() < 2 || name.size() > 16 || name.find(U'某') != Chars::npos) return false;
    if (rules::starts_with_name_stop_word(name.data(), name.data() + name.size())) return false;
    // A name padded with blanks as a table or a form aligns it (付 磊, 王  芳, 欧阳 明辉) is learned closed up.
    if (name.find_first_of(U" \u3000") != Chars::npos) return !closed_up_name(name).empty();
    if (name.find_first_of(NAME_DOTS) == Chars::npos) return name.size() <= 4 && all_cjk(name);
    std::size_t part = 0;
    for (char32_t c : name) {
        if (NAME_DOTS.find(c) != Chars::npos) {
            if (part < 2) return false;
            part = 0;
        } else if (!is_cjk(c)) {
            return false;
        } else {
            ++part;
        }
    }
    return part >= 2;
}

namespace {

// --- Other forms of a found name ---

// The titles a person is called by after the surname alone (葛振华 is 葛总, 蓝晓燕 蓝老师).
constexpr Chars SURNAME_TITLES[] = {U"老师", U"总",   U"经理", U"主任", U"医生", U"律师",
                                    U"先生", U"女士", U"小姐", U"师傅", U"老板", U"阿姨"};
// Chars after which a name's word has ended: a particle, a pronoun, a verb of coming and going, a
// punctuation mark (not a Chinese char that would go on into a word: 王总额, 小王子).
constexpr Chars WORD_ENDERS =
    U"的地得了着过说来去在和与跟同也都就还又让叫呢吧啊吗呀您你我他她们这那已会要能今明昨再刚正把给帮对是带";
// Chars before 老 or 小 that make a word with it (养老, 从小): no familiar form starts there.
constexpr Chars LAO_XIAO_HEADS = U"养敬古元长年衰到大从最缩减很较变弱矮短细微渺";
// Words after a given name that show it names a person (语桐同学, 浩宇妈妈), and chars before one (让子健).
constexpr Chars GIVEN_NAME_FOLLOWERS[] = {U"同学", U"妈妈", U"爸爸", U"家长", U"你好", U"同志",  U"哥哥",
                                          U"姐姐", U"弟弟", U"妹妹", U"爷爷", U"奶奶", U"小朋友"};
constexpr Chars GIVEN_NAME_LEADS = U"@＠让叫请跟和与给";

bool word_ends(const CharText& t, std::size_t at) {
    return at >= t.size() || !is_cjk(t.chars[at]) || WORD_ENDERS.find(t.chars[at]) != Chars::npos;
}

bool starts_at(const CharText& t, std::size_t at, Chars w) {
    return at + w.size() <= t.size() && Chars(t.chars.data() + at, w.size()) == w;
}

// Whether a rule's person stands where a name surely stands: after a person label (any separator or
// none), in a bracket after a form of address, or where its line's shape puts a name.
bool named_surely(const CharText& t, const Span& s) {
    if (rules::after_person_label(t, s.start) || rules::named_by_its_line(t, s.start, s.end)) return true;
    return s.start > 0 && (t.chars[s.start - 1] == U'（' || t.chars[s.start - 1] == U'(');
}

// Calls `at(w, p)` for every place p where words[w] (none of them empty) starts, in text order, and
// for one place in the order of the words: one walk over the text, whatever the number of words.
template <class At>
void for_each_place_of(const CharText& t, const std::vector<Chars>& words, At&& at) {
    std::unordered_map<char32_t, std::vector<std::size_t>> by_first;
    std::vector<bool> first_in_bmp(0x10000, false);  // most chars start no word: one bit read for them
    for (std::size_t w = 0; w < words.size(); ++w) {
        by_first[words[w][0]].push_back(w);
        if (words[w][0] < 0x10000) first_in_bmp[words[w][0]] = true;
    }
    for (std::size_t p = 0; p < t.size(); ++p) {
        if (const char32_t c = t.chars[p]; c < 0x10000 && !first_in_bmp[c]) continue;
        const auto it = by_first.find(t.chars[p]);
        if (it == by_first.end()) continue;
        for (const std::size_t w : it->second)
            if (starts_at(t, p, words[w])) at(w, p);
    }
}

}  // namespace

void other_forms_of_names(const CharText& t, const std::vector<Span>& spans, std::vector<Span>& out) {
    std::set<std::u32string> surnames, given, kin;
    for (const Span& s : spans) {
        if (s.kind != Kind::Person || s.source != Source::Rule || !inside(s, t) || !named_surely(t, s)) continue;
        const Chars found = text_of(s, t);
        // A name padded as a table or a chat's speaker aligns it (向  丹) is read closed up.
        const std::u32string closed =
            found.find_first_of(U" \u3000") == Chars::npos ? std::u32string(found) : closed_up_name(found);
        const Chars name(closed);
        if (name.size() < 2 || name.size() > 4 || !all_cjk(name)) continue;
        if (rules::starts_with_name_stop_word(name.data(), name.data() + name.size())) continue;
        const std::size_t k = rules::leading_surname(name);
        if (k == 0 || k >= name.size()) continue;
        surnames.emplace(name.substr(0, k));
        if (name.size() - k == 2) given.emplace(name.substr(k));
        // The given name called as an elder sister's or brother's (丹姐 of 向丹, 晓晴姐), unless it makes a
        // word of its own (大哥, 小姐).
        for (Chars elder : {Chars(U"姐"), Chars(U"哥")}) {
            std::u32string word = std::u32string(name.substr(k)) + std::u32string(elder);
            if (Chars(U"大小老阿二三").find(word[0]) == Chars::npos && !rules::is_person_word(word) &&
                !rules::starts_with_name_stop_word(word.data(), word.data() + word.size()))
                kin.insert(std::move(word));
        }
    }
    if (surnames.empty()) return;
    const auto& c = t.chars;
    // Each surname's forms in text order, the surnames in their sorted order, then each given name's,
    // then each kinsman's form: the places come from one walk over the text for all of them (a long
    // text names hundreds).
    std::vector<std::vector<Span>> found(surnames.size() + given.size() + kin.size());
    const std::vector<Chars> surname_list(surnames.begin(), surnames.end());
    const std::vector<Chars> given_list(given.begin(), given.end());
    const std::vector<Chars> kin_list(kin.begin(), kin.end());
    for_each_place_of(t, surname_list, [&](std::size_t w, std::size_t p) {
        const Chars surname = surname_list[w];
        const std::size_t e = p + surname.size();
        if (rules::glued_surname(t, p)) return;
        for (Chars title : SURNAME_TITLES) {
            if (!starts_at(t, e, title) || !word_ends(t, e + title.size())) continue;
            if (title == U"总" && e + 1 < t.size() && Chars(U"额计价量数和体结共部").find(c[e + 1]) != Chars::npos)
                continue;
            found[w].push_back(Span{p, e + title.size(), Kind::Person, Source::Dict});
            break;
        }
        if (p > 0 && (c[p - 1] == U'老' || c[p - 1] == U'小') && word_ends(t, e) && surname.size() == 1 &&
            rules::is_clear_surname(surname[0]) && (p < 2 || LAO_XIAO_HEADS.find(c[p - 2]) == Chars::npos))
            found[w].push_back(Span{p - 1, e, Kind::Person, Source::Dict});
    });
    for_each_place_of(t, given_list, [&](std::size_t w, std::size_t p) {
        const std::size_t e = p + given_list[w].size();
        // Not the given name inside the full name (温语桐): that is marked as the full name.
        if (p > 0 && is_cjk(c[p - 1]) && rules::leading_surname(Chars(c.data() + p - 1, 1)) == 1 &&
            GIVEN_NAME_LEADS.find(c[p - 1]) == Chars::npos)
            return;
        const bool followed = std::ranges::any_of(GIVEN_NAME_FOLLOWERS, [&](Chars f) { return starts_at(t, e, f); });
        // Led by one of those chars, or opening its line as a report's comment does (思彤在本学期…).
        const bool led =
            (p == 0 || c[p - 1] == U'\n' || GIVEN_NAME_LEADS.find(c[p - 1]) != Chars::npos) && word_ends(t, e);
        if (followed || led) found[surname_list.size() + w].push_back(Span{p, e, Kind::Person, Source::Dict});
    });
    for_each_place_of(t, kin_list, [&](std::size_t w, std::size_t p) {
        const std::size_t e = p + kin_list[w].size();
        // Not inside the full name and the word after it (向丹姐 is the full name's).
        if (p > 0 && is_cjk(c[p - 1]) && WORD_ENDERS.find(c[p - 1]) == Chars::npos) return;
        if (word_ends(t, e))
            found[surname_list.size() + given_list.size() + w].push_back(Span{p, e, Kind::Person, Source::Dict});
    });
    for (auto& spans_of_word : found) out.insert(out.end(), spans_of_word.begin(), spans_of_word.end());
}

namespace {

// --- Names cut short ---

// Whether the char at `at`, right after the name [start, at) the recogniser read, goes on with that name
// (卢思 of 卢思彤): the name is a surname and one given char, the char is a given-name char that ends no
// word there, and the three chars begin no common word. Then either a title, a person word or the end
// of a list's item follows them (卢思彤同学, 卢思彤 in a roster), or the three chars must stand at every
// place of the two, at two places or more, and have a word end after them at one place at least
// (卢思彤上课 and 卢思彤的作业: a verb after a name changes, a name's third char does not). A punctuation
// mark alone says nothing: a one-char word ends before it as well (王娴以６８４环, 《红楼梦》).
enum class GoesOn : std::uint8_t { No, Yes, IfEverywhere };

// Whether a title, a person word, a blank, a TAB, a bar, a line's end or the text's end stands at `at`:
// a name ends right before it.
bool name_ends_before(const CharText& t, std::size_t at) {
    if (at >= t.size() || chars::in_set(t.chars[at], U" \u3000\t\r\n|｜")) return true;
    const auto starts_here = [&](Chars w) { return starts_at(t, at, w); };
    return std::ranges::any_of(SURNAME_TITLES, starts_here) || std::ranges::any_of(GIVEN_NAME_FOLLOWERS, starts_here);
}

GoesOn continues_name(const CharText& t, std::size_t start, std::size_t at) {
    const auto& c = t.chars;
    if (at - start != 2 || at >= t.size() || !all_cjk(Chars(c.data() + start, 3))) return GoesOn::No;
    const Chars name(c.data() + start, 3);
    if (rules::leading_surname(name) != 1 || !rules::persons::is_given_char(c[at]) ||
        WORD_ENDERS.find(c[at]) != Chars::npos || rules::starts_with_name_stop_word(name.data(), name.data() + 3))
        return GoesOn::No;
    return name_ends_before(t, at + 1) ? GoesOn::Yes : GoesOn::IfEverywhere;
}

// The place of a surname the recogniser left before its name of two given chars (贲丽华 read as 丽华): a
// single surname of any of the tables (the rare ones the recogniser seldom saw included) right before the
// name, that opens its line or its cell (after a blank, a colon or a punctuation mark) and begins no
// common word with it, and is no function word. The mask would leave the surname readable. (A padded name, 贲  丽华, is
// the grid pass's to read whole.)
std::optional<std::size_t> surname_before(const CharText& t, std::size_t start) {
    const auto& c = t.chars;
    if (start == 0 || start + 2 > t.size()) return std::nullopt;
    const std::size_t at = start - 1;
    if (at > 0 && (is_cjk(c[at - 1]) || is_ascii_alnum(c[at - 1]))) return std::nullopt;
    const std::u32string closed{c[at], c[start], c[start + 1]};
    // A surname that is also a function word (和, 向, 与) leads into the name from the sentence.
    if (WORD_ENDERS.find(c[at]) != Chars::npos || GIVEN_NAME_LEADS.find(c[at]) != Chars::npos ||
        rules::leading_surname(Chars(closed).substr(0, 1)) != 1 ||
        rules::starts_with_name_stop_word(closed.data(), closed.data() + closed.size()))
        return std::nullopt;
    return at;
}

std::uint64_t pair_key(char32_t a, char32_t b) { return (std::uint64_t{a} << 32) | b; }

}  // namespace

std::vector<Span> whole_names(const CharText& t, const std::vector<Span>& settled) {
    std::set<std::u32string, std::less<>> longer;  // the found names of three and four chars
    for (const Span& s : settled) {
        if (s.kind != Kind::Person || !inside(s, t)) continue;
        const Chars name = text_of(s, t);
        if (!learnable_name(name)) continue;
        std::u32string closed =
            name.find_first_of(U" \u3000") == Chars::npos ? std::u32string(name) : closed_up_name(name);
        if (closed.size() >= 3 && closed.size() <= 4 && all_cjk(closed)) longer.insert(std::move(closed));
    }
    std::vector<Span> out = settled;
    std::vector<std::size_t> pending;  // names that go on if their third char stands at every place
    std::vector<Span> parts;           // the recogniser's names that were taken on by one char
    for (std::size_t i = 0; i < out.size(); ++i) {
        Span& s = out[i];
        if (s.kind != Kind::Person || !inside(s, t)) continue;
        const Chars name = text_of(s, t);
        if (name.size() < 2 || name.size() > 3 || !all_cjk(name)) continue;
        bool widened = false;
        for (std::size_t n = 4; n > name.size() && !widened; --n) {
            const std::size_t lo = s.end >= n ? s.end - n : 0;
            for (std::size_t q = lo; q <= s.start && q + n <= t.size(); ++q)
                if (longer.contains(Chars(t.chars.data() + q, n))) {
                    s.start = q;
                    s.end = q + n;
                    widened = true;
                    break;
                }
        }
        if (widened || s.source != Source::Ner) continue;
        // The recogniser's name that starts on the second char of a compound surname (容子航 of 慕容子航, 马涛 of
        // 司马涛): the name starts with the surname.
        if (s.start > 0 && is_cjk(t.chars[s.start - 1]) &&
            rules::leading_surname(Chars(t.chars.data() + s.start - 1, 2)) == 2) {
            --s.start;
            continue;
        }
        if (name.size() == 2) {
            if (const std::optional<std::size_t> q = surname_before(t, s.start)) {
                s.start = *q;
                continue;
            }
        }
        switch (continues_name(t, s.start, s.end)) {
            case GoesOn::Yes:
                parts.push_back(s);
                ++s.end;
                break;
            case GoesOn::IfEverywhere: pending.push_back(i); break;
            case GoesOn::No: break;
        }
    }
    if (pending.empty()) {
        out.insert(out.end(), parts.begin(), parts.end());
        return out;
    }
    // One walk over the text counts, for each pending name, its places and those its third char follows.
    struct Places {
        char32_t third;
        std::size_t with = 0, without = 0, ended = 0;  // ended: places with a word end after the three
    };
    std::unordered_map<std::uint64_t, std::vector<Places>> count;
    for (std::size_t i : pending) {
        const auto& c = t.chars;
        auto& v = count[pair_key(c[out[i].start], c[out[i].start + 1])];
        if (std::ranges::none_of(v, [&](const Places& p) { return p.third == c[out[i].end]; }))
            v.push_back({c[out[i].end]});
    }
    for (std::size_t p = 0; p + 1 < t.size(); ++p) {
        const auto it = count.find(pair_key(t.chars[p], t.chars[p + 1]));
        if (it == count.end()) continue;
        for (Places& places : it->second) {
            if (p + 2 >= t.size() || t.chars[p + 2] != places.third) {
                ++places.without;
                continue;
            }
            ++places.with;
            if (word_ends(t, p + 3) || name_ends_before(t, p + 3)) ++places.ended;  // 卢思彤的, 卢思彤。
        }
    }
    for (std::size_t i : pending) {
        const auto& c = t.chars;
        for (const Places& places : count.at(pair_key(c[out[i].start], c[out[i].start + 1])))
            if (places.third == c[out[i].end] && places.with >= 2 && places.without == 0 && places.ended > 0) {
                parts.push_back(out[i]);
                ++out[i].end;
            }
    }
    out.insert(out.end(), parts.begin(), parts.end());
    return out;
}
namespace {

// --- Nicknames ---

// The words after a surname or a Latin name that call a person by title or as kin (陳Sir, Linda姐, 常师傅).
constexpr Chars NICKNAME_TITLES[] = {U"师傅", U"老师", U"阿姨", U"经理", U"主任", U"老板", U"Sir", U"sir", U"哥",
                                     U"姐",   U"总",   U"工",   U"叔",   U"姨",   U"仔",   U"妹",  U"嫂",  U"伯"};
// The chars before one char that make a familiar name (阿雄, 小笪, 老周, 大头, 二狗).
constexpr Chars NICKNAME_HEADS = U"阿小老大二三";
constexpr Chars OPENING_QUOTES = U"“\"「『‘'";
constexpr Chars CLOSING_QUOTES = U"”\"」』’'";

bool is_ascii_letter(char32_t c) { return c < 0x80 && chars::is_ascii_alpha(c); }

// Whether w is a capitalised Latin name of two to twelve letters (Linda, May), no English word.
bool latin_name(Chars w) {
    if (w.size() < 2 || w.size() > 12 || !std::ranges::all_of(w, is_ascii_letter) || !chars::is_ascii_upper(w[0]))
        return false;
    if (std::ranges::any_of(NICKNAME_TITLES, [&](Chars title) { return w == title; })) return false;
    return !english_non_name(utf8::encode(w.data(), w.data() + w.size()), Source::Dict);
}

bool person_or_job_word(Chars w) { return rules::is_person_word(w) || rules::is_job_word(w); }

// Whether w, a word beside the full name `name` (Chinese chars, closed up), is a nickname of it: a head
// and one char that is no word of a person's part or post; the name's surname and a title; a Latin name
// and perhaps a title after it. `quoted`: any word of two to four Chinese chars that names no post.
bool nickname_of(Chars w, Chars name, bool quoted) {
    if (w.empty() || w.size() > 14 || person_or_job_word(w)) return false;
    if (quoted && w.size() >= 2 && w.size() <= 4 && all_cjk(w)) return true;
    if (w.size() == 2 && all_cjk(w) && NICKNAME_HEADS.find(w[0]) != Chars::npos)
        return !rules::starts_with_name_stop_word(w.data(), w.data() + 2) || name.find(w[1]) != Chars::npos;
    for (Chars title : NICKNAME_TITLES) {
        if (!w.ends_with(title) || w.size() == title.size()) continue;
        const Chars head = w.substr(0, w.size() - title.size());
        // A surname the tables lack (陳 of 陳國樑) is the name's first char.
        // Beside no name (after a phone number) the head must be a surname of the tables.
        const std::size_t k = std::max<std::size_t>(rules::leading_surname(name), 1);
        if ((!name.empty() && head == name.substr(0, k)) || latin_name(head)) return true;
        if (name.empty() && rules::leading_surname(head) == head.size()) return true;
    }
    return latin_name(w);
}

// The start of the nickname that ends at `end` (a bracket's opening) beside `name`, or `end` when none
// does: a Latin name with or without a title, or two or three Chinese chars.
std::size_t nickname_start(const CharText& t, std::size_t end, Chars name) {
    const auto& c = t.chars;
    std::size_t b = end;
    for (Chars title : NICKNAME_TITLES)
        if (end >= title.size() && starts_at(t, end - title.size(), title)) {
            b = end - title.size();
            break;
        }
    std::size_t a = b;
    while (a > 0 && is_ascii_letter(c[a - 1])) --a;
    if (a < b) {
        const bool whole_word = a == 0 || !chars::is_ascii_alnum(c[a - 1]);
        return whole_word && nickname_of(Chars(c.data() + a, end - a), name, false) ? a : end;
    }
    // A surname of one or two chars before the title (陳Sir, 欧阳姐), or a familiar name (小笪, 阿May).
    for (std::size_t n = b < end ? 1 : 2; n <= 3; ++n)
        if (b >= n && b - n < end && nickname_of(Chars(c.data() + b - n, end - b + n), name, false)) return b - n;
    return end;
}

// Whether the chars [a, e) after 客服 are a handle: no word of a person's post, no common word at its start,
// no word of the service itself (客服热线, 客服中心, 客服小组).
bool agent_handle(const CharText& t, std::size_t a, std::size_t e) {
    static constexpr Chars SERVICE_WORDS[] = {U"电话", U"热线", U"中心", U"邮箱", U"工号", U"服务", U"专线", U"号码",
                                              U"微信", U"人员", U"窗口", U"部",   U"组",   U"台",   U"室"};
    const Chars w(t.chars.data() + a, e - a);
    return !person_or_job_word(w) && !rules::starts_with_name_stop_word(w.data(), w.data() + w.size()) &&
           std::ranges::none_of(SERVICE_WORDS, [&](Chars s) { return w.find(s) != Chars::npos; });
}

}  // namespace

void service_handles(const CharText& t, std::vector<Span>& out) {
    const auto& c = t.chars;
    const auto ends_handle = [&](std::size_t at) {
        return at >= t.size() || chars::in_set(c[at], U"：:\"”，, \t\r\n\u3000");
    };
    for (std::size_t p = 0; p + 4 <= t.size(); ++p) {
        if (c[p] != U'客' || c[p + 1] != U'服') continue;
        std::size_t a = p + 2;
        if (chars::in_set(c[a], U"-－·_")) {
            ++a;
            std::size_t e = a;
            while (e < t.size() && e - a < 7 && (is_cjk(c[e]) || is_ascii_letter(c[e]))) ++e;
            if (e - a >= 2 && e - a <= 6 && ends_handle(e) && agent_handle(t, a, e))
                out.push_back(Span{a, e, Kind::Person, Source::Dict});
        } else if (a + 2 < t.size() && NICKNAME_HEADS.find(c[a]) != Chars::npos && is_cjk(c[a + 1]) &&
                   (c[a + 2] == U'：' || c[a + 2] == U':') && agent_handle(t, a, a + 2)) {
            out.push_back(Span{a, a + 2, Kind::Person, Source::Dict});
        }
    }
}

void nicknames(const CharText& t, const std::vector<Span>& spans, std::vector<Span>& out) {
    const auto& c = t.chars;
    std::set<std::u32string> words;
    // The nickname in a bracket right at `end`: 陈志雄（阿雄）, 苏勇（“大头”）, 0932-660-518（阿雄）.
    const auto in_bracket_at = [&](std::size_t end, Chars name) {
        if (end + 3 >= t.size() || (c[end] != U'（' && c[end] != U'(')) return;
        std::size_t a = end + 1;
        const bool quoted = OPENING_QUOTES.find(c[a]) != Chars::npos;
        if (quoted) ++a;
        std::size_t e = a;
        while (e < t.size() && e - a <= 14 && (is_cjk(c[e]) || is_ascii_letter(c[e]))) ++e;
        std::size_t close = e;
        if (quoted && close < t.size() && CLOSING_QUOTES.find(c[close]) != Chars::npos) ++close;
        if (close < t.size() && (c[close] == U'）' || c[close] == U')') && e > a &&
            nickname_of(Chars(c.data() + a, e - a), name, quoted))
            words.emplace(c.data() + a, e - a);
    };
    for (const Span& s : spans) {
        if (!inside(s, t)) continue;
        // A phone number with the name of whom it reaches after it.
        if (s.kind == Kind::Phone || s.kind == Kind::Landline) in_bracket_at(s.end, Chars());
        if (s.kind != Kind::Person) continue;
        const Chars found = text_of(s, t);
        // A Latin name called as kin (Joshua哥, Amy姐): the kinsman's word is the name's.
        if (latin_name(found) && s.end < t.size() && chars::in_set(c[s.end], U"哥姐仔叔姨妹弟"))
            out.push_back(Span{s.start, s.end + 1, Kind::Person, Source::Dict});
        std::u32string closed =
            found.find_first_of(U" \u3000") == Chars::npos ? std::u32string(found) : closed_up_name(found);
        if (closed.size() < 2 || closed.size() > 4 || !all_cjk(closed)) continue;
        in_bracket_at(s.end, closed);
        // The nickname before the bracket the name opens: 小笪（笪一凡）, Linda姐（钟丽娜）.
        if (s.start >= 3 && (c[s.start - 1] == U'（' || c[s.start - 1] == U'(')) {
            const std::size_t end = s.start - 1;
            if (const std::size_t a = nickname_start(t, end, closed); a < end) words.emplace(c.data() + a, end - a);
        }
    }
    if (words.empty()) return;
    // The places another form of the name marked already (小濮 is also the surname after 小).
    std::set<std::pair<std::size_t, std::size_t>> marked;
    for (const Span& s : out)
        if (s.kind == Kind::Person) marked.emplace(s.start, s.end);
    const std::vector<Chars> list(words.begin(), words.end());
    for_each_place_of(t, list, [&](std::size_t w, std::size_t p) {
        const std::size_t e = p + list[w].size();
        // A Latin name is a whole word (May of Mayor is none).
        if ((p > 0 && chars::is_ascii_alnum(c[p - 1]) && is_ascii_letter(c[p])) ||
            (e < t.size() && chars::is_ascii_alnum(c[e]) && is_ascii_letter(c[e - 1])))
            return;
        if (!marked.contains({p, e})) out.push_back(Span{p, e, Kind::Person, Source::Dict});
    });
}

}  // namespace quorl::aliases::names
