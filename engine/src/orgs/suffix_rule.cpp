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
const Regex& ADDR_CUT() {
    static LazyRegex slot;
    return re(slot, R"re(\d+(?:号楼|号院|号|楼|层|室|栋|幢|单元))re");
}
// An enumeration mark such as （一） or (2) at the front.
const Regex& ENUM() {
    static LazyRegex slot;
    return re(slot, R"re(^[（(][一二三四五六七八九十\d]{1,3}[）)])re");
}
// The count filters: a year ("2023年") and a counted quantity ("3家", "2 所").
const Regex& YEAR() {
    static LazyRegex slot;
    return re(slot, R"re(\d{4}\s?年)re");
}
const Regex& QUANTITY() {
    static LazyRegex slot;
    return re(slot, R"re(\d+\s?[家个所座])re");
}

std::vector<std::u32string> decode_all(std::span<const std::string_view> words) {
    std::vector<std::u32string> out;
    out.reserve(words.size());
    for (auto w : words) {
        auto cs = chars::decode(w);
        out.emplace_back(cs.begin(), cs.end());
    }
    return out;
}

std::vector<std::u32string> split_bar(std::string_view joined) {
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    while (true) {
        std::size_t bar = joined.find('|', from);
        parts.push_back(joined.substr(from, bar == std::string_view::npos ? std::string_view::npos : bar - from));
        if (bar == std::string_view::npos) break;
        from = bar + 1;
    }
    return decode_all(parts);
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
        auto stops = chars::decode(lists::STOP_CHARS);
        v.stop_chars.assign(stops.begin(), stops.end());
        v.suffixes = split_bar(lists::SUFFIXES);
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
        for (const auto& suf : v.suffixes) suffix_words.push_back(chars::to_utf8(suf.data(), suf.data() + suf.size()));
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
std::size_t byte_of(const CharText& t, std::size_t ci) {
    return static_cast<std::size_t>(std::lower_bound(t.byte_to_char.begin(), t.byte_to_char.end(), ci) -
                                    t.byte_to_char.begin());
}
std::string_view bytes_of(const CharText& t, std::size_t start, std::size_t end) {
    std::size_t b0 = byte_of(t, start), b1 = byte_of(t, end);
    return t.text.substr(b0, b1 - b0);
}

// Partnership forms that belong to a firm's name.
constexpr Chars PARTNERSHIP_TAILS[] = {U"（普通合伙）", U"（特殊普通合伙）", U"（有限合伙）",
                                       U"(普通合伙)",   U"(特殊普通合伙)",   U"(有限合伙)"};

// One raw match [start, end) of R: trims, filters, and the spans it yields.
void examine(const CharText& t, std::size_t start, std::size_t end, std::vector<Span>& out) {
    const Vocab& v = vocab();
    const std::size_t len = t.size();
    const char32_t* text = t.chars.data();
    auto cand = [&] { return Chars(text + start, end - start); };
    // The character after the raw match and the raw match's suffix stay fixed while start and end move.
    const bool has_next = end < len;
    const char32_t next = has_next ? text[end] : 0;

    // The suffix: the first list entry the candidate ends with.
    const std::u32string* suffix = suffix_of(cand());
    if (!suffix) return;
    const Chars suf = *suffix;
    const std::size_t n = suf.size();

    // A word continues after the suffix (局长, 店员, 部门), or a street or place name follows.
    if (has_next) {
        if (n == 1 && in_set(next, U"长员任分属件位品门下里外内署")) return;
        if (in_set(next, U"路街道巷弄镇乡村区县")) return;
        if (suf == U"证券" && next == U'交') return;
        if (suf == U"银行" && (next == U'卡' || next == U'账')) return;
    }

    // An opening bracket inside the name takes the closing one after it.
    {
        std::size_t opens = 0, closes = 0;
        for (char32_t c : cand()) {
            if (c == U'（' || c == U'(') ++opens;
            if (c == U'）' || c == U')') ++closes;
        }
        if (opens > closes && end < len && (text[end] == U'）' || text[end] == U')')) ++end;
    }

    // A partnership form after the name belongs to it.
    for (Chars tail : PARTNERSHIP_TAILS) {
        if (end + tail.size() <= len && Chars(text + end, tail.size()) == tail) {
            end += tail.size();
            break;
        }
    }

    // What stands before a house or floor number is an address.
    {
        const std::string_view bytes = bytes_of(t, start, end);
        std::optional<Match> last;
        ADDR_CUT().for_each(bytes, [&](const Match& m) { last = m; });
        if (last) {
            const std::size_t k = t.ch(byte_of(t, start) + last->end) - start;
            if (end - start - k >= n + 2) start += k;
        }
    }

    // A role ending in 人 (申请人, 代理人, 联系人 …) before the name.
    if (start > 0 && start < end && text[start] == U'人' && in_set(text[start - 1], U"请告诉理表任系件货款保护")) ++start;

    // Leading words, as long as one fits and enough of the name stays.
    for (bool again = true; again;) {
        again = false;
        const Chars c = cand();
        for (const auto& w : v.leading) {
            if (!c.starts_with(w) || c.size() - w.size() < n + 2) continue;
            if (w == U"有" && c.starts_with(U"有限")) continue;
            if ((w == U"同" || w == U"和" || w == U"都") && !(start > 0 && chars::is_cjk(text[start - 1]))) continue;
            start += w.size();
            again = true;
            break;
        }
    }

    // A first name ends at an inner suffix when a cut verb follows it (A公司委托B公司 keeps A公司).
    {
        const Chars c = cand();
        for (std::size_t p = 3; p < c.size(); ++p) {
            if (!ends_with_suffix(c.substr(0, p), 2)) continue;
            const Chars rest = c.substr(p);
            for (const auto& verb : v.cut_verbs) {
                if (rest.find(verb) != Chars::npos) {
                    end = start + p;
                    break;
                }
            }
            break;
        }
    }

    // The name starts after the last verb in it.
    while (true) {
        const Chars c = cand();
        std::optional<std::size_t> k;
        for (const auto& verb : v.verbs) {
            std::size_t pos = c.rfind(verb);
            if (pos == Chars::npos || (pos == 0 && verb.size() == 1)) continue;
            k = std::max(k.value_or(0), pos + verb.size());
        }
        if (!k || *k >= c.size()) break;
        start += *k;
    }

    // Two names joined by 和, or a person and a name (张三和市教育局).
    {
        const Chars c = cand();
        const std::size_t m = c.size();
        if (m >= 4) {
            std::size_t j = 0;
            for (std::size_t i = m - 3; i >= 1; --i) {
                if (c[i] == U'和') {
                    j = i;
                    break;
                }
            }
            if (j > 0) {
                if (j >= 3 && ends_with_suffix(c.substr(0, j))) {
                    out.push_back(Span{start, start + j, Kind::Org, Source::Rule});
                    start += j + 1;
                } else if (in_set(c[j + 1], U"市省县区国中") && !(j + 2 < m && c[j + 2] == U'场')) {
                    start += j + 1;
                }
            }
        }
    }

    while (start < end && in_set(text[start], U"）)、")) ++start;

    if (start < end) {
        if (auto m = ENUM().find_at(bytes_of(t, start, end))) start = t.ch(byte_of(t, start) + m->end);
    }

    if (end <= start) return;
    const Chars after2(text + end, std::min(end + 2, len) - end);

    if (start > 0) {
        // A law's or a document's title in 《》 is no organisation.
        if (text[start - 1] == U'《' && has_next && next != U'》') {
            if (cand().starts_with(U"中华人民共和国") || after2 == U"关于") return;
        }
        if (end - start > 4) {
            bool short_now = false;
            // 地 or 致 in front of a place name belongs to the sentence (致上海某某公司).
            if ((text[start] == U'地' || text[start] == U'致') &&
                rules::starts_with_place(bytes_of(t, start + 1, end))) {
                ++start;
                short_now = end - start <= 4;
            }
            // A stop character before the name that forms a verb with its first character (对接, 从事),
            // or a first character that hides a place name after it.
            if (!short_now && in_set(text[start - 1], v.stop_chars)) {
                const char32_t pair_chars[] = {text[start - 1], text[start]};
                const Chars pair(pair_chars, 2);
                const std::size_t rest_len = end - start - 1;
                const bool move = contains(v.verb_pairs, pair) ||
                                  (rules::starts_with_place(bytes_of(t, start + 1, end)) &&
                                   !rules::starts_with_place(bytes_of(t, start, end)));
                if (move && rest_len >= n + 2) ++start;
            }
        }
    }

    // Final filters on the settled candidate.
    const Chars c = cand();
    const std::size_t cs = c.size();
    const std::string_view bytes = bytes_of(t, start, end);
    for (const auto& ref : v.generic_refs) {
        if (c.ends_with(ref)) {
            if (cs - ref.size() <= 4) return;
            break;
        }
    }
    if (suf == U"中心" && end < len && text[end] == U'组') return;
    if (c.starts_with(U"民法院") || c.starts_with(U"民检察院") || c.starts_with(U"民政府") || c.ends_with(U"上市公司"))
        return;
    if (YEAR().is_match(bytes)) return;
    if (suf == U"局" && cs >= 2 && in_set(c[cs - 2], U"开格布结大全时僵骗饭赌当残终变对")) return;
    {
        std::size_t i = 0;
        while (i < cs && in_set(c[i], U"一二三四五六七八九十几多数两各0123456789")) ++i;
        if (i < cs && c[i] == U'家') return;
    }
    if (suf == U"部" && cs >= 2 && in_set(c[cs - 2], U"全外内干局细腹胸背头顶底面东西南北中首")) return;
    if (contains(v.shop, suf)) {
        const Chars head = c.substr(0, cs > n ? cs - n : 0);
        const bool placed = head.find_first_of(U"省市区县镇乡") != Chars::npos;
        const bool quoted = start > 0 && in_set(text[start - 1], U"“「『\"") && end < len && in_set(text[end], U"”」』\"");
        if (!placed && !quoted) return;
    }
    for (const auto& w : v.leading)
        if (w.size() >= 2 && c.starts_with(w)) return;
    if (cs < n + 2) return;
    if (contains(v.generic_words, c)) return;
    if (c[cs - n - 1] == U'之') return;
    for (Chars w : {Chars(U"以上"), Chars(U"以下"), Chars(U"有关"), Chars(U"相关"), Chars(U"所属"), Chars(U"各级")})
        if (c.find(w) != Chars::npos) return;
    if (QUANTITY().is_match(bytes)) return;
    if (contains(v.categories, c.substr(0, cs - n))) return;

    out.push_back(Span{start, end, Kind::Org, Source::Rule});
}

}  // namespace

// A match of R holds only name-class chars and suffix chars, so it lies inside one stretch of text
// between chars that are neither (ASCII other than letters, digits and parentheses; stop chars that no
// suffix holds), and only a stretch that holds a suffix can hold a match. R has no anchors, so searching
// each such stretch on its own finds exactly the matches of a search over the whole text, in order;
// stretches without a suffix (most of ordinary prose) are skipped.
std::vector<Span> suffix_rule(const CharText& text) {
    std::vector<Span> out;
    const Vocab& v = vocab();
    std::vector<std::size_t> suffix_starts;
    v.suffix_matcher->for_each(text.text, [&](const AhoCorasick::Hit& h) { suffix_starts.push_back(h.start); });
    if (suffix_starts.empty()) return out;

    std::size_t next_suffix = 0;
    auto search = [&](std::size_t from, std::size_t to) {
        while (next_suffix < suffix_starts.size() && suffix_starts[next_suffix] < from) ++next_suffix;
        if (next_suffix == suffix_starts.size() || suffix_starts[next_suffix] >= to) return;
        R().for_each(text.text.substr(from, to - from), [&](const Match& m) {
            examine(text, text.ch(from + m.start), text.ch(from + m.end), out);
        });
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
        b += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    }
    if (in_stretch) search(stretch, size);
    return out;
}

}  // namespace quorl::orgs
