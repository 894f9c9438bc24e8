// Aliases and trade names. The detector learns alias words in a fixed order (definitions in brackets,
// person names, trade names, full organisation names, the recogniser's short organisations, estate
// names) into one map, then marks every occurrence of every word. Each word's occurrences are found
// independently of the others (a trade name inside a full name included), from one index of the places
// where words can start.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <iterator>
#include <functional>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "aliases_lists.h"
#include "aliases.h"
#include "util/view_counts.h"
#include "detect/patterns.h"
#include "detect/context.h"
#include "detect/vocabulary.h"
#include "detect/wordtests.h"
#include "detect/span_helpers.h"
#include "quorl/utf8.h"

namespace quorl::aliases {
namespace {

using chars::is_ascii_alnum;
using chars::is_cjk;
using chars::is_white_space;
using Chars = std::u32string_view;
using rules::trim_white;

// --- Patterns ---

// A Chinese short-name definition in brackets: （以下简称“青松科技”）, (下称甲公司) …; group 1 the names.
const Regex& EXPLICIT() {
    static LazyRegex slot;
    return rules::re(
        slot,
        R"re([（(]\s*(?:以下简称|以下称|下称|简称|以下统称|下文简称|下文称|统称|[\p{Han}]{0,4}简称|[\p{Han}]{0,4}都叫|大家叫)\s*[:：]?\s*([^（()）。；;\n]{1,30})[）)])re");
}
// An English one: (hereinafter referred to as "Seller"), ("Licensor") …; group 1 the name.
const Regex& EXPLICIT_EN() {
    static LazyRegex slot;
    return rules::re(
        slot,
        R"re(\(\s*(?:hereinafter(?:\s+referred\s+to\s+as|\s+called)?\s+)?(?:the\s+)?[“"]([A-Z][A-Za-z0-9&.\- ]{1,30})[”"]\s*\))re");
}
// A bracketed stretch, full-width or half-width brackets in any pairing.
constinit Pattern PAREN{R"re([（(][^）)]*[）)])re"};
// A leading administrative-division name (朝阳区, 余杭县 …), as short as possible.
constinit Pattern ADMIN{R"re(^[\p{Han}]{1,6}?(?:省|市|自治区|自治州|地区|区|县|旗|镇|乡))re"};

// --- Small text helpers ---

using utf8::char_count;

bool all_cjk(Chars s) { return std::ranges::all_of(s, is_cjk); }

Chars trim_set(Chars s, Chars set) {
    while (!s.empty() && set.find(s.front()) != Chars::npos) s.remove_prefix(1);
    while (!s.empty() && set.find(s.back()) != Chars::npos) s.remove_suffix(1);
    return s;
}

// --- The region list ---

struct RegionList {
    std::vector<std::string_view> sorted;
    std::unordered_set<std::string_view> set;
};

const RegionList& region_list() {
    static const RegionList list = [] {
        RegionList r;
        std::string_view text = lists::REGION_TEXT;
        while (!text.empty()) {
            std::size_t nl = text.find('\n');
            std::string_view line = text.substr(0, nl);
            text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
            if (line.starts_with('#')) continue;
            while (!line.empty()) {
                std::size_t a = line.find_first_not_of(" \t\r");
                if (a == std::string_view::npos) break;
                line.remove_prefix(a);
                std::size_t b = line.find_first_of(" \t\r");
                r.sorted.push_back(line.substr(0, b));
                line.remove_prefix(b == std::string_view::npos ? line.size() : b);
            }
        }
        std::ranges::stable_sort(r.sorted, std::greater<>{}, char_count);
        r.set.insert(r.sorted.begin(), r.sorted.end());
        return r;
    }();
    return list;
}

// The length in bytes of the region name that `s` begins with, the longest one (the first in the
// sorted list's order: two names of one length cannot both begin `s`); 0 when none does.
std::size_t leading_region(std::string_view s) {
    const auto& set = region_list().set;
    // Every name has 2 to 4 characters; try the 4-, 3- and 2-character prefixes.
    std::size_t ends[5] = {};
    std::size_t n = 0;
    for (std::size_t i = 0; i <= s.size() && n <= 4; ++i)
        if (i == s.size() || !utf8::is_continuation(s[i])) ends[n++] = i;
    for (std::size_t k = std::min<std::size_t>(n - 1, 4); k >= 2; --k)
        if (set.contains(s.substr(0, ends[k]))) return ends[k];
    return 0;
}

// --- Trade names ---

bool strip_suffix(std::string& s, std::string_view suffix) {
    if (!s.ends_with(suffix)) return false;
    s.resize(s.size() - suffix.size());
    return true;
}

// Removes leading region names (with a unit word after them) and administrative divisions until
// neither is left at the front.
void strip_places(std::string& s) {
    while (true) {
        if (std::size_t n = leading_region(s)) {
            s.erase(0, n);
            for (std::string_view unit : lists::REGION_UNITS)
                if (s.starts_with(unit)) {
                    s.erase(0, unit.size());
                    break;
                }
            continue;
        }
        auto m = ADMIN().find_at(s, 0);
        if (m && m->end > 0 && char_count(std::string_view(s).substr(m->end)) >= 2) {
            s.erase(0, m->end);
            continue;
        }
        return;
    }
}

// Removes trailing industry words, the longest first, while at least 2 characters stay.
void strip_industry(std::string& s) {
    while (true) {
        std::string_view best;
        for (std::string_view w : lists::INDUSTRY_WORDS)
            if (s.ends_with(w) && w.size() > best.size()) best = w;
        if (best.empty() || char_count(s) - char_count(best) < 2) return;
        s.resize(s.size() - best.size());
    }
}

// --- Learning aliases ---

// The alias words in the order they are learnt, settled into one kind per word: a definition in
// brackets gives its word's kind whatever was learnt before (the last definition wins); any other way
// of learning a word keeps the kind learnt first. The words are gathered in a flat list and settled by
// one sort: a long roster learns hundreds of thousands of names, and a node-based map of them, one
// allocation and a walk through scattered nodes per name, grew faster than the text.
class AliasMap {
public:
    struct Entry {
        std::string word;
        Kind kind;
    };
    // A definition's word: its kind replaces an earlier one.
    void assign(std::string word, Kind kind) { add(std::move(word), kind, How::Assigned); }
    // A word learnt otherwise: kept only if it is new. `flagged` marks the words whose learning is
    // asked about later (see new_flagged).
    void emplace(std::string word, Kind kind, bool flagged = false) {
        add(std::move(word), kind, flagged ? How::Flagged : How::Learnt);
    }
    // One entry per word in the words' byte order, each with its settled kind; `new_flagged` gets the
    // flagged words that nothing learnt before them.
    std::vector<Entry> settle(std::unordered_set<std::string>& new_flagged) &&;

private:
    enum class How : std::uint8_t { Assigned, Learnt, Flagged };
    struct Learnt {
        std::string word;
        std::uint32_t order;
        Kind kind;
        How how;
    };
    void add(std::string word, Kind kind, How how) {
        learnt_.push_back({std::move(word), static_cast<std::uint32_t>(learnt_.size()), kind, how});
    }
    std::vector<Learnt> learnt_;
};

std::vector<AliasMap::Entry> AliasMap::settle(std::unordered_set<std::string>& new_flagged) && {
    std::ranges::sort(learnt_, [](const Learnt& a, const Learnt& b) {
        if (const int c = a.word.compare(b.word); c != 0) return c < 0;
        return a.order < b.order;
    });
    std::vector<Entry> out;
    for (std::size_t i = 0; i < learnt_.size();) {
        std::size_t j = i;
        std::optional<Kind> assigned;
        while (j < learnt_.size() && learnt_[j].word == learnt_[i].word) {
            if (learnt_[j].how == How::Assigned) assigned = learnt_[j].kind;
            ++j;
        }
        Learnt& first = learnt_[i];
        if (first.how == How::Flagged) new_flagged.insert(first.word);
        out.push_back({std::move(first.word), assigned.value_or(first.kind)});
        i = j;
    }
    return out;
}

bool person_or_org(const Span& s) { return s.kind == Kind::Person || s.kind == Kind::Org; }

// For each end position, the first Person or Org span (in list order) that ends there. The table is
// made when first asked: most texts define no short name, and their hits need none.
class EndIndex {
public:
    explicit EndIndex(const std::vector<Span>& spans) : spans_(spans) {}
    // The first span in list order whose end lies 0 to max_gap characters before `pos`.
    const Span* before(std::size_t pos, std::size_t max_gap) const {
        if (!first_) {
            first_.emplace();
            for (std::size_t i = 0; i < spans_.size(); ++i)
                if (person_or_org(spans_[i])) first_->emplace_back(spans_[i].end, i);
            std::ranges::sort(*first_);  // by end, then list order: the first of each end leads
            first_->erase(std::ranges::unique(*first_, {}, &std::pair<std::size_t, std::size_t>::first).begin(),
                          first_->end());
        }
        std::size_t best = SIZE_MAX;
        for (std::size_t gap = 0; gap <= max_gap && gap <= pos; ++gap) {
            const auto it =
                std::ranges::lower_bound(*first_, pos - gap, {}, &std::pair<std::size_t, std::size_t>::first);
            if (it != first_->end() && it->first == pos - gap) best = std::min(best, it->second);
        }
        return best == SIZE_MAX ? nullptr : &spans_[best];
    }

private:
    const std::vector<Span>& spans_;
    mutable std::optional<std::vector<std::pair<std::size_t, std::size_t>>> first_;  // (end, first span)
};

void chinese_definitions(const CharText& t, const EndIndex& index, AliasMap& map) {
    EXPLICIT().for_each_captures(t.text, [&](const Captures& caps) {
        const Span* owner = index.before(t.ch(caps.whole().start), 1);
        if (!owner) return;
        Match g = *caps.get(1);
        Chars names(t.chars.data() + t.ch(g.start), t.ch(g.end) - t.ch(g.start));
        while (true) {
            std::size_t cut = names.find_first_of(lists::SEPARATORS);
            Chars part = trim_set(trim_white(names.substr(0, cut)), lists::QUOTE_CHARS);
            if (!part.empty() && part.front() != U'《' && part.size() >= 2 && part.size() <= 12) {
                std::string word = utf8::encode(part.data(), part.data() + part.size());
                if (!is_one_of(word, lists::GENERIC_PARTIES)) map.assign(std::move(word), owner->kind);
            }
            if (cut == Chars::npos) break;
            names.remove_prefix(cut + 1);
        }
    });
}

void english_definitions(const CharText& t, const EndIndex& index, AliasMap& map) {
    EXPLICIT_EN().for_each_captures(t.text, [&](const Captures& caps) {
        const Span* owner = index.before(t.ch(caps.whole().start), 2);
        if (!owner) return;
        Match g = *caps.get(1);
        std::string_view name = utf8::trim(t.text.substr(g.start, g.end - g.start));
        if (name.empty() || is_one_of(name, lists::ROLE_WORDS_EN)) return;
        map.assign(std::string(name), owner->kind);
    });
}

bool inside(const Span& s, const CharText& t) { return s.start < s.end && s.end <= t.size(); }

Chars text_of(const Span& s, const CharText& t) { return Chars(t.chars.data() + s.start, s.end - s.start); }

constexpr Chars NAME_DOTS = U"·•・";

bool is_blank(char32_t c) { return c == U' ' || c == U'\u3000'; }

// The longest run of blanks a table or a form pads a name with (王    芳).
constexpr std::size_t MAX_PADDING = 4;

// The chars of a name padded with blanks as a table or a form aligns it (沈 国平, 王  芳, 谭 晓 雯, 欧阳 明辉):
// Chinese chars parted by runs of one to four blanks, two to four chars in all, the piece before the
// first run one or two chars (the surname), closed up; empty for any other text, one without blanks too.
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

// A Chinese person's name as found: two to four Chinese chars, or parts of two chars or more joined by
// dots (买买提·艾力, up to 16 chars); no 某 and no common word at its start.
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

// Each person's name is learned closed up: its occurrences are then marked whatever blanks a table or a
// form pads them with (see spaced_places).
void person_names(const CharText& t, const std::vector<Span>& spans, AliasMap& map) {
    for (const Span& s : spans) {
        if (s.kind != Kind::Person || !inside(s, t) || !learnable_name(text_of(s, t))) continue;
        const Chars name = text_of(s, t);
        if (name.find_first_of(U" \u3000") == Chars::npos) {
            map.emplace(t.slice(s.start, s.end), Kind::Person);
            continue;
        }
        // A name with a blank inside is learned only where a rule or the user's dictionary read it as one
        // name (付 磊 after 记录：), never from a recogniser's stretch across two names.
        if (s.source != Source::Rule && s.source != Source::User) continue;
        if (const std::u32string closed = closed_up_name(name);
            !rules::starts_with_name_stop_word(closed.data(), closed.data() + closed.size()))
            map.emplace(utf8::encode(closed.data(), closed.data() + closed.size()), Kind::Person);
    }
}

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
constexpr Chars GIVEN_NAME_FOLLOWERS[] = {U"同学", U"妈妈", U"爸爸", U"家长",  U"你好",
                                          U"同志", U"哥哥", U"姐姐", U"小朋友"};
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

// The other ways a text names a person it has named in full, where a rule found the full name surely: by the surname
// and a title (葛总, 蓝老师), by 老 or 小 and the surname (小阚), and by the given name where the words around it show
// a person (语桐同学, 浩宇妈妈, 让子健带身份证). Each such occurrence becomes a Person span.
void other_forms_of_names(const CharText& t, const std::vector<Span>& spans, std::vector<Span>& out) {
    std::set<std::u32string> surnames, given;
    for (const Span& s : spans) {
        if (s.kind != Kind::Person || s.source != Source::Rule || !inside(s, t) || !named_surely(t, s)) continue;
        const Chars name = text_of(s, t);
        if (name.size() < 2 || name.size() > 4 || !all_cjk(name)) continue;
        if (rules::starts_with_name_stop_word(name.data(), name.data() + name.size())) continue;
        const std::size_t k = rules::leading_surname(name);
        if (k == 0 || k >= name.size()) continue;
        surnames.emplace(name.substr(0, k));
        if (name.size() - k == 2) given.emplace(name.substr(k));
    }
    if (surnames.empty()) return;
    const auto& c = t.chars;
    // Each surname's forms in text order, the surnames in their sorted order, then each given name's:
    // the places come from one walk over the text for all of them (a long text names hundreds).
    std::vector<std::vector<Span>> found(surnames.size() + given.size());
    const std::vector<Chars> surname_list(surnames.begin(), surnames.end());
    const std::vector<Chars> given_list(given.begin(), given.end());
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
    for (auto& spans_of_word : found) out.insert(out.end(), spans_of_word.begin(), spans_of_word.end());
}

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

// The settled spans with every person's name taken whole where the detectors read only a part of it:
// a name that lies inside a longer name found elsewhere in the text, at a place where that longer name
// stands (卢思 where 卢思彤 stands, 思彤 of 卢思彤), becomes the longer name; a recogniser's name of a
// surname and one given char that the next char goes on with (see continues_name) takes that char.
// A part spread to the other places would leave the rest of the name readable at each of them (卢思
// marked in every 卢思彤 shows 彤): the part inside a longer name found is not learned at all; the
// recogniser's part that only the next char shows to go on is learned beside the whole name (which
// is marked over it wherever it stands), so that it is still marked where it stands alone (钱飞 of a
// roster that also lists 钱飞燕).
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

void trade_names(const CharText& t, const std::vector<Span>& spans, AliasMap& map) {
    for (const Span& s : spans) {
        if (s.kind != Kind::Org || !inside(s, t)) continue;
        if (auto name = trade_name(t.slice(s.start, s.end))) map.emplace(std::move(*name), Kind::Org);
    }
}

void full_org_names(const CharText& t, const std::vector<Span>& spans, AliasMap& map) {
    for (const Span& s : spans) {
        if (s.kind != Kind::Org || !inside(s, t)) continue;
        Chars name = text_of(s, t);
        if (name.size() < 4 || name.size() > 30 || std::ranges::any_of(name, is_white_space)) continue;
        std::string word = t.slice(s.start, s.end);
        if (!is_one_of(word, lists::GENERIC_PARTIES)) map.emplace(std::move(word), Kind::Org);
    }
}

// The recogniser's short organisations (联通, 新华社): two or three Chinese chars, read from the
// sentence around them, which the model now and then sees at one occurrence and not at the next. They
// are marked at their other occurrences as its persons are (the longer names are by full_org_names);
// the words that are new to the map are flagged: the support test then judges their marks.
void recogniser_org_names(const CharText& t, const std::vector<Span>& spans, AliasMap& map) {
    for (const Span& s : spans) {
        if (s.kind != Kind::Org || s.source != Source::Ner || !inside(s, t)) continue;
        Chars name = text_of(s, t);
        if (name.size() < 2 || name.size() > 3 || !all_cjk(name)) continue;
        std::string word = t.slice(s.start, s.end);
        if (is_one_of(word, lists::GENERIC_PARTIES)) continue;
        map.emplace(std::move(word), Kind::Org, true);
    }
}

void estate_names(const CharText& t, const std::vector<Span>& spans, AliasMap& map) {
    for (const Span& s : spans) {
        if (s.kind != Kind::Address || !inside(s, t)) continue;
        Chars name = text_of(s, t);
        if (name.size() < 4 || name.size() > 10 || !all_cjk(name)) continue;
        if (std::ranges::any_of(lists::ESTATE_ENDINGS, [&](Chars end) { return name.ends_with(end); }))
            map.emplace(t.slice(s.start, s.end), Kind::Address);
    }
}

// --- Occurrences ---

// Where each word of the alias map stands in the text. One pass over the text collects the positions
// of every pair of characters that begins a word (of every character that is a whole one-character
// word); at each such position the words of that beginning are looked up once per length among them.
// The cost is one pass plus a look-up per candidate and length, however many words there are and
// however many share their first two characters (a long roster holds hundreds of names that begin
// 张伟…: trying each of them at every 张伟 grew with the square of the text).
class WordPlaces {
public:
    WordPlaces(const CharText& t, const std::vector<std::u32string>& words)
        : firsts_(FILTER_SIZE), places_(words.size()) {
        for (const auto& w : words) {
            positions_.try_emplace(key_of(w));
            firsts_[w[0] % FILTER_SIZE] = true;
        }
        const auto& c = t.chars;
        for (std::size_t i = 0; i < c.size(); ++i) {
            if (!firsts_[c[i] % FILTER_SIZE]) continue;
            if (i + 1 < c.size())
                if (auto it = positions_.find(key(c[i], c[i + 1])); it != positions_.end()) it->second.push_back(i);
            if (auto it = positions_.find(key(c[i], ALONE)); it != positions_.end()) it->second.push_back(i);
        }
        // The words by their first two characters (their only one), in the words' order.
        std::unordered_map<std::uint64_t, std::vector<std::size_t>> by_key;
        for (std::size_t k = 0; k < words.size(); ++k) by_key[key_of(words[k])].push_back(k);
        for (const auto& [key, ids] : by_key) place(t, words, positions_.at(key), ids);
    }
    // The positions, in text order, where the k-th word stands.
    const std::vector<std::size_t>& places(std::size_t k) const { return places_[k]; }

private:
    static constexpr std::size_t FILTER_SIZE = 1 << 16;
    static constexpr char32_t ALONE = 0xFFFFFFFF;  // no character of a text
    static std::uint64_t key(char32_t a, char32_t b) { return (std::uint64_t{a} << 32) | b; }
    static std::uint64_t key_of(const std::u32string& w) { return key(w[0], w.size() > 1 ? w[1] : ALONE); }

    // Finds the words `ids` (one beginning) at the positions where that beginning stands.
    void place(const CharText& t, const std::vector<std::u32string>& words, const std::vector<std::size_t>& starts,
               const std::vector<std::size_t>& ids) {
        std::unordered_map<Chars, std::size_t> id_of;
        std::vector<std::size_t> lengths;
        for (std::size_t k : ids) {
            id_of.try_emplace(Chars(words[k]), k);
            lengths.push_back(words[k].size());
        }
        std::ranges::sort(lengths);
        lengths.erase(std::ranges::unique(lengths).begin(), lengths.end());
        for (std::size_t p : starts)
            for (std::size_t n : lengths) {
                if (p + n > t.size()) break;
                if (auto it = id_of.find(Chars(t.chars.data() + p, n)); it != id_of.end())
                    places_[it->second].push_back(p);
            }
        // A word written twice in the map (two spellings decoded alike) stands where its first does.
        for (std::size_t k : ids)
            if (const std::size_t first = id_of.at(Chars(words[k])); first != k) places_[k] = places_[first];
    }

    std::vector<bool> firsts_;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> positions_;
    std::vector<std::vector<std::size_t>> places_;
};

// The places of persons' names written with blanks between their chars, as tables and forms pad them
// (谭 晓雯, 谭  晓 雯 of 谭晓雯): the name's chars in order, a run of one to four blanks between two of
// them at least once. `names` holds the word indices of the names (two to four Chinese chars each);
// the result holds, per word index, the places as [start, end) in text order. Only the places around
// the runs of blanks between Chinese chars are looked at: the names written closed up are WordPlaces'.
// A place that one of the `taken` stretches (the settled spans, the names' places written closed up)
// runs into or out of is none, nor is one glued to Chinese chars on both sides: in a roster of names
// parted by one blank (郭艳文 林立建) the last char of one name and the first of the next read as a name
// (文林) too, while a padded name is a cell or a field's value of its own.
std::unordered_map<std::size_t, std::vector<std::pair<std::size_t, std::size_t>>> spaced_places(
    const CharText& t, const std::vector<std::u32string>& words, const std::vector<std::size_t>& names,
    const std::vector<std::pair<std::size_t, std::size_t>>& taken) {
    std::unordered_map<std::size_t, std::vector<std::pair<std::size_t, std::size_t>>> out;
    if (names.empty()) return out;
    const auto& c = t.chars;
    // The end of the padding run that starts at i (i itself when there is none): blanks between two
    // Chinese chars, at most MAX_PADDING of them.
    auto padding_end = [&](std::size_t i) {
        if (i == 0 || i >= t.size() || !is_blank(c[i]) || !is_cjk(c[i - 1])) return i;
        std::size_t j = i;
        while (j < t.size() && is_blank(c[j]) && j - i <= MAX_PADDING) ++j;
        return j - i <= MAX_PADDING && j < t.size() && is_cjk(c[j]) ? j : i;
    };
    std::unordered_map<Chars, std::size_t> id_of;
    for (std::size_t k : names) id_of.try_emplace(Chars(words[k]), k);
    std::set<std::tuple<std::size_t, std::size_t, std::size_t>> found;  // (word, start, end)
    for (std::size_t i = 1; i < t.size(); ++i) {
        const std::size_t j = padding_end(i);
        if (j == i) continue;
        // Up to three Chinese chars on either side of the run, across further runs: their positions.
        std::vector<std::size_t> left, right;
        for (std::size_t k = i; left.size() < 3 && k > 0;) {
            if (is_cjk(c[k - 1])) {
                left.push_back(--k);
                continue;
            }
            std::size_t b = k;
            while (b > 0 && is_blank(c[b - 1])) --b;
            if (b == k || padding_end(b) != k) break;
            k = b;
        }
        for (std::size_t k = j; right.size() < 3 && k < t.size();) {
            if (is_cjk(c[k])) {
                right.push_back(k++);
                continue;
            }
            const std::size_t e = padding_end(k);
            if (e == k) break;
            k = e;
        }
        std::ranges::reverse(left);
        std::vector<std::size_t> at(left);
        at.insert(at.end(), right.begin(), right.end());
        std::u32string closed;
        for (std::size_t k : at) closed.push_back(c[k]);
        // Every stretch of two to four of those chars with the run inside it.
        for (std::size_t a = 0; a < left.size(); ++a)
            for (std::size_t e = left.size() + 1; e <= at.size() && e - a <= 4; ++e)
                if (auto it = id_of.find(Chars(closed).substr(a, e - a)); it != id_of.end())
                    found.emplace(it->second, at[a], at[e - 1] + 1);
        i = j - 1;
    }
    if (found.empty()) return out;
    // For each char, the first start and the last end of the taken stretches over it (32 bits: a text
    // has fewer chars than that).
    std::vector<std::uint32_t> first_start(t.size(), UINT32_MAX), last_end(t.size(), 0);
    for (const auto& [a, b] : taken)
        for (std::size_t p = a; p < b && p < t.size(); ++p) {
            first_start[p] = std::min(first_start[p], static_cast<std::uint32_t>(a));
            last_end[p] = std::max(last_end[p], static_cast<std::uint32_t>(b));
        }
    for (const auto& [k, start, end] : found) {
        if (start > 0 && is_cjk(c[start - 1]) && end < t.size() && is_cjk(c[end])) continue;
        bool crossed = false;
        for (std::size_t p = start; p < end && !crossed; ++p)
            crossed = last_end[p] != 0 && (first_start[p] < start || last_end[p] > end);
        if (!crossed) out[k].emplace_back(start, end);
    }
    return out;
}

// Appends a span at every occurrence of each word, word by word in map order: each word's occurrences
// are taken from the start of the text, the search going on after each one found, and are then
// skipped when they run into a place name, sit inside a longer ASCII word or (a person's name) are
// glued to the word before. A person's name is also found with blanks between its chars.
void occurrences(const CharText& t, const std::vector<AliasMap::Entry>& map, const std::vector<Span>& settled,
                 std::vector<Span>& out) {
    std::vector<std::u32string> words;
    words.reserve(map.size());
    std::vector<std::size_t> names;
    for (const auto& entry : map) {
        if (entry.word.empty()) continue;
        auto cs = utf8::decode(entry.word);
        if (entry.kind == Kind::Person && cs.size() >= 2 && cs.size() <= 4 && std::ranges::all_of(cs, is_cjk))
            names.push_back(words.size());
        words.emplace_back(cs.begin(), cs.end());
    }
    const WordPlaces index(t, words);
    std::vector<std::pair<std::size_t, std::size_t>> taken;
    for (const Span& s : settled)
        if (inside(s, t)) taken.emplace_back(s.start, s.end);
    for (std::size_t k : names)
        for (std::size_t p : index.places(k)) taken.emplace_back(p, p + words[k].size());
    const auto spaced = spaced_places(t, words, names, taken);

    std::size_t k = 0;
    std::vector<std::pair<std::size_t, std::size_t>> places;
    for (const auto& [utf8, kind] : map) {
        if (utf8.empty()) continue;
        const std::u32string& w = words[k];
        const std::size_t n = w.size();
        places.clear();
        for (std::size_t p : index.places(k)) places.emplace_back(p, p + n);
        if (const auto it = spaced.find(k); it != spaced.end()) {
            places.insert(places.end(), it->second.begin(), it->second.end());
            std::ranges::sort(places);
        }
        ++k;
        const bool ascii = std::ranges::all_of(w, [](char32_t c) { return c < 0x80; });
        std::size_t from = 0;
        for (const auto& [p, e] : places) {
            if (p < from) continue;
            from = e;
            if (e < t.size() && lists::PLACE_TAIL_CHARS.find(t.chars[e]) != Chars::npos) continue;
            if (ascii && ((p > 0 && is_ascii_alnum(t.chars[p - 1])) || (e < t.size() && is_ascii_alnum(t.chars[e]))))
                continue;
            if (kind == Kind::Person && rules::glued_surname(t, p)) continue;
            out.push_back(Span{p, e, kind, Source::Dict});
        }
    }
}

}  // namespace

const std::vector<std::string_view>& regions() { return region_list().sorted; }

std::optional<std::string> trade_name(std::string_view name) {
    auto form = std::ranges::find_if(lists::COMPANY_FORMS, [&](std::string_view f) { return name.ends_with(f); });
    if (form == lists::COMPANY_FORMS.end()) return std::nullopt;
    const bool formal = name.ends_with("有限公司") || name.ends_with("有限责任公司") ||
                        name.ends_with("股份有限公司") || name.ends_with("集团");
    const bool placed = leading_region(name) > 0 || name.find("省") != std::string_view::npos ||
                        name.find("市") != std::string_view::npos || name.find("区") != std::string_view::npos ||
                        name.find("县") != std::string_view::npos;
    if (!placed && !formal) return std::nullopt;

    std::string core;
    std::size_t kept = 0;
    PAREN().for_each(name, [&](const Match& m) {
        core.append(name.substr(kept, m.start - kept));
        kept = m.end;
    });
    core.append(name.substr(kept));
    strip_suffix(core, *form);
    strip_places(core);
    strip_industry(core);

    const std::size_t n = char_count(core);
    if (char_count(name) < n + 4 || n < 2 || n > 6) return std::nullopt;
    auto cs = utf8::decode(core);
    if (!std::ranges::all_of(cs, [](char32_t c) { return is_cjk(c) || is_ascii_alnum(c); })) return std::nullopt;
    if (region_list().set.contains(core) || is_one_of(core, lists::INDUSTRY_WORDS) ||
        is_one_of(core, lists::GENERIC_PARTIES))
        return std::nullopt;
    return core;
}

namespace {

// Whether a person label and a colon or a TAB stand right before `start` (姓名：, 经办人\t): the value of
// a form's field.
bool field_value(const CharText& t, std::size_t start) {
    if (!rules::after_person_label(t, start)) return false;
    for (std::size_t p = start; p > 0 && start - p <= 4; --p) {
        const char32_t c = t.chars[p - 1];
        if (c == U'：' || c == U':' || c == U'\t') return true;
        if (c != U' ' && c != U'\u3000') return false;
    }
    return false;
}

// For each span of `out`, whether it is a person's name that lies inside a longer person's name of
// `settled` or of `out` (林鑫 inside 林鑫峰). One sort and one sweep: a span lies inside a longer one when
// a span that starts before it, or at its start and ends after it, ends at or after its end.
std::vector<bool> inside_longer_names(const std::vector<Span>& settled, const std::vector<Span>& out) {
    struct Place {
        std::size_t start, end, index;  // index: into `out`, or SIZE_MAX for a settled span
    };
    std::vector<Place> places;
    for (const Span& s : settled)
        if (s.kind == Kind::Person && s.start < s.end) places.push_back({s.start, s.end, SIZE_MAX});
    for (std::size_t i = 0; i < out.size(); ++i)
        if (out[i].kind == Kind::Person && out[i].start < out[i].end) places.push_back({out[i].start, out[i].end, i});
    std::ranges::sort(
        places, [](const Place& a, const Place& b) { return a.start != b.start ? a.start < b.start : a.end > b.end; });
    std::vector<bool> inner(out.size(), false);
    std::size_t reach = 0;  // the furthest end of the places before the current group of equal places
    for (std::size_t i = 0; i < places.size();) {
        std::size_t j = i;
        while (j < places.size() && places[j].start == places[i].start && places[j].end == places[i].end) ++j;
        for (std::size_t k = i; k < j; ++k)
            if (places[k].index != SIZE_MAX && reach >= places[k].end) inner[places[k].index] = true;
        reach = std::max(reach, places[i].end);
        i = j;
    }
    return inner;
}

// Drops the occurrences of each person's name, and of each of the recogniser's short organisations in
// `org_words`, that the detectors found as such at fewer than one occurrence in three (see detect).
// A person's name is counted closed up: found padded in a table (谭 晓雯) and marked closed up (谭晓雯) is
// one name. `settled` holds the names taken whole (see whole_names).
void drop_unsupported_names(const CharText& t, const std::vector<Span>& settled,
                            const std::unordered_set<std::string>& org_words, std::vector<Span>& out) {
    std::deque<std::u32string> closed_forms;  // the keys of padded names (ViewCounts keeps views)
    auto word_of = [&](const Span& s) {
        const std::u32string_view w(t.chars.data() + s.start, s.end - s.start);
        if (s.kind != Kind::Person || w.find_first_of(U" \u3000") == Chars::npos) return w;
        std::u32string closed;
        std::ranges::copy_if(w, std::back_inserter(closed), [](char32_t c) { return !is_blank(c); });
        if (closed.empty()) return w;
        return std::u32string_view(closed_forms.emplace_back(std::move(closed)));
    };
    auto judged = [&](const Span& s) {
        return s.kind == Kind::Person ||
               (s.kind == Kind::Org && !org_words.empty() && org_words.contains(t.slice(s.start, s.end)));
    };
    ViewCounts found[2], seen[2];  // [0] persons, [1] organisations
    // A name a rule found as a form field's value, by its line's shape (a chat's speaker, a numbered
    // item's head) or padded with blanks as a table aligns it is a name wherever it stands: the test
    // is for readings of running text.
    ViewCounts by_rule;
    for (const Span& s : settled) {
        if (!inside(s, t) || (s.kind != Kind::Person && s.kind != Kind::Org)) continue;
        const auto w = word_of(s);
        found[s.kind == Kind::Org].add(w);
        if (s.kind == Kind::Person && s.source == Source::Rule &&
            (field_value(t, s.start) || rules::named_by_its_line(t, s.start, s.end) ||
             !closed_up_name(text_of(s, t)).empty()))
            by_rule.add(w);
    }
    // Seen are the names' places written closed up: a padded place is a table's cell, where a common word
    // is hardly ever written padded, and counting it would judge a name by the layout of its table. Nor
    // is a name seen inside a longer name (林鑫 of 林鑫峰): there it is no occurrence of that person.
    const std::vector<bool> inner = inside_longer_names(settled, out);
    for (std::size_t i = 0; i < out.size(); ++i)
        if (const Span& s = out[i]; judged(s) && !inner[i] && text_of(s, t).find_first_of(U" \u3000") == Chars::npos)
            seen[s.kind == Kind::Org].add(word_of(s));
    std::erase_if(out, [&](const Span& s) {
        if (!judged(s)) return false;
        const bool org = s.kind == Kind::Org;
        const auto w = word_of(s);
        if (!org && by_rule.contains(w)) return false;
        return 3 * found[org].count(w) < seen[org].count(w);
    });
}

// The recogniser's short organisations are marked only at their other occurrences: not where the
// recogniser's own hit stands (it stays the recogniser's), not where a hit of another kind lies (the
// same chars found as a person, 野中 of 野中广务, or as a place stay what they were found as), and not
// where an aspect particle makes the word a verb (汽车奔驰了).
void keep_new_places_of_recognised_orgs(const CharText& t, const std::vector<Span>& settled,
                                        const std::unordered_set<std::string>& org_words, std::vector<Span>& out) {
    std::vector<bool> other(t.size(), false);
    std::set<std::pair<std::size_t, std::size_t>> orgs;
    for (const Span& s : settled) {
        if (!inside(s, t)) continue;
        if (s.kind == Kind::Org) orgs.emplace(s.start, s.end);
        else
            std::fill(other.begin() + static_cast<std::ptrdiff_t>(s.start),
                      other.begin() + static_cast<std::ptrdiff_t>(s.end), true);
    }
    std::erase_if(out, [&](const Span& s) {
        if (s.kind != Kind::Org || !org_words.contains(t.slice(s.start, s.end))) return false;
        if (s.end < t.size() && chars::in_set(t.chars[s.end], U"了着过")) return true;
        return orgs.contains({s.start, s.end}) ||
               std::any_of(other.begin() + static_cast<std::ptrdiff_t>(s.start),
                           other.begin() + static_cast<std::ptrdiff_t>(s.end), [](bool b) { return b; });
    });
}

}  // namespace

std::vector<Span> detect(const CharText& text, const std::vector<Span>& settled, bool recogniser_read) {
    AliasMap map;
    {
        const EndIndex index(settled);
        chinese_definitions(text, index, map);
        english_definitions(text, index, map);
    }
    const std::vector<Span> named = whole_names(text, settled);
    person_names(text, named, map);
    trade_names(text, settled, map);
    full_org_names(text, settled, map);
    recogniser_org_names(text, settled, map);
    estate_names(text, settled, map);
    std::unordered_set<std::string> recognised_orgs;  // the recogniser's organisations new to the map
    const auto words = std::move(map).settle(recognised_orgs);

    std::vector<Span> out;
    occurrences(text, words, settled, out);
    if (recogniser_read) drop_unsupported_names(text, named, recognised_orgs, out);
    other_forms_of_names(text, settled, out);
    if (!recognised_orgs.empty()) keep_new_places_of_recognised_orgs(text, settled, recognised_orgs, out);
    return out;
}

}  // namespace quorl::aliases
