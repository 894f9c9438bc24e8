// Regions, brands, domains, media organisations, trademark and patent numbers: five pattern rules, each
// one pass over the text (the brand rule adds one substring scan per accepted name).
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>

#include "names.h"
#include "detect/patterns.h"
#include "detect/vocabulary.h"
#include "detect/wordtests.h"
#include "detect/span_helpers.h"
#include "host_names.h"

namespace quorl::names {
namespace {

using chars::is_ascii_alnum;
using chars::is_ascii_digit;
using chars::is_white_space;
using Chars = std::u32string_view;
using rules::chars_after;
using rules::chars_before;
using rules::push;

// Checks each word as a substring of hay and stops at the first one found; an empty word list
// gives false.
bool contains_any(Chars hay, std::initializer_list<Chars> words) {
    for (Chars w : words)
        if (hay.find(w) != Chars::npos) return true;
    return false;
}

// [start, end) trimmed of white space at both ends.
void trim(const CharText& t, std::size_t& start, std::size_t& end) {
    while (start < end && is_white_space(t.chars[start])) ++start;
    while (end > start && is_white_space(t.chars[end - 1])) --end;
}

// --- Regions ---

namespace regions {

// The pattern is built on first use. It needs a listed province, then an optional province-level
// suffix, an optional prefecture level of 2 to 7 Han characters and an optional county level of 1
// to 8. The lazy counts make each level end at its first suffix, so "广东省深圳市南山区" matches in full as
// 广东省 + 深圳市 + 南山区.
const Regex& R() {
    static LazyRegex slot;
    return rules::re_with(slot, [] {
        std::string p = "(?:";
        p += rules::addresses::PROVINCES;
        p += ")(?:省|市|特别行政区|壮族自治区|回族自治区|维吾尔自治区|自治区)?"
             "(?:[\\p{Han}]{2,7}?(?:市|地区|自治州|盟))?"
             "(?:[\\p{Han}]{1,8}?(?:自治县|自治旗|区|县|市|旗))?";
        return p;
    });
}

// The province names in list order, as chars.
const std::vector<std::u32string>& provinces() {
    // Decoded once on first call, and kept in the order of PROVINCES because detect stops at the
    // first listed province that is a prefix.
    static const std::vector<std::u32string> list = [] {
        std::vector<std::u32string> out;
        for (std::string_view name : rules::split_bars(rules::addresses::PROVINCES)) {
            auto cs = utf8::decode(name);
            out.emplace_back(cs.begin(), cs.end());
        }
        return out;
    }();
    return list;
}

// Chars at which the look-ahead after a region stops.
constexpr Chars STOP_CHARS = U"、，,。；;：:\n（(）)";

void detect(const CharText& t, std::vector<Span>& out) {
    R().for_each(t.text, [&](const Match& m) {
        std::size_t s = t.ch(m.start), e = t.ch(m.end);
        Chars found(t.chars.data() + s, e - s);
        // A bare province ("广东") is no region of its own.
        for (const auto& p : provinces()) {
            // Only the first matching prefix decides; a longer province name later in the list
            // that also prefixes the match is never tried.
            if (found.starts_with(p)) {
                if (found.size() == p.size()) return;
                break;
            }
        }
        // A street word close behind: the region begins an address.
        Chars ahead = chars_after(t, e, 16);
        ahead = ahead.substr(0, std::min(ahead.size(), ahead.find_first_of(STOP_CHARS)));
        if (contains_any(ahead,
                         {U"路", U"街", U"道", U"巷", U"弄", U"镇", U"乡", U"村", U"号", U"小区", U"大厦", U"园"}))
            return;
        if (e > s) push(out, s, e, Kind::Region);
    });
}

}  // namespace regions

// --- Brands ---

namespace brands {

// Group 1 captures 2 to 16 characters between opening and closing quote marks. The quoted name
// must be followed, after optional white space, by a word that marks an app, platform, brand or
// similar product.
const Regex& R() {
    static LazyRegex slot;
    return rules::re(
        slot,
        R"re([“"「『]([^”"」』\n、，,]{2,16})[”"」』]\s*(?:APP|App|app|软件|应用|平台|小程序|品牌|商标|系统|网站|公众号|客户端|产品|插件))re");
}

// Folds only ASCII capitals. Every other byte, including each byte of a UTF-8 character, must be
// equal, so non-ASCII names are compared exactly.
bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; };
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

// True when a quoted name is a platform, a national body or a state organ rather than a brand.
bool never_brand(Chars name, std::string_view utf8) {
    // The checks run cheapest first. Names shorter than 2 characters and all-digit names are
    // rejected before the list lookups and the word tests.
    if (name.size() < 2) return true;
    if (std::ranges::all_of(name, is_ascii_digit)) return true;
    if (std::ranges::any_of(BRAND_PLATFORMS, [&](std::string_view p) { return ascii_iequal(p, utf8); })) return true;
    if (std::ranges::find(NATIONAL_BODIES, utf8) != NATIONAL_BODIES.end()) return true;
    if (contains_any(name, {U"中国", U"国家", U"全国", U"政务", U"政府"})) return true;
    for (Chars ending : {U"中学", U"小学", U"大学", U"学院", U"学校", U"医院", U"公司", U"集团", U"局", U"委", U"厅",
                         U"院", U"所", U"中心"})
        if (name.ends_with(ending)) return true;
    return false;
}

// ascii_first and ascii_last record whether the name begins or ends with an ASCII letter or digit.
// Only then does a mention need a word boundary on that side.
struct Accepted {
    std::string utf8;
    std::size_t length;  // in chars
    bool ascii_first, ascii_last;
};

// First every quoted name is collected, trimmed and filtered. Then every mention of each accepted
// name is marked anywhere in the text, not just inside the quotes.
void detect(const CharText& t, std::vector<Span>& out) {
    std::vector<Accepted> names;
    std::unordered_set<std::string> seen;
    R().for_each_captures(t.text, [&](const Captures& caps) {
        Match g = *caps.get(1);
        std::size_t s = t.ch(g.start), e = t.ch(g.end);
        trim(t, s, e);
        Chars name(t.chars.data() + s, e - s);
        std::string utf8 = t.slice(s, e);
        if (never_brand(name, utf8)) return;
        // Names are deduplicated on their trimmed UTF-8 form, so a brand quoted twice is searched
        // for only once.
        if (!seen.insert(utf8).second) return;
        names.push_back({std::move(utf8), name.size(), is_ascii_alnum(name.front()), is_ascii_alnum(name.back())});
    });
    if (names.empty()) return;
    // Longest first; stable, so names of equal length keep the order in which they were first
    // quoted.
    std::ranges::stable_sort(names, std::greater<>{}, &Accepted::length);

    // Every mention of each name, longest names first; a mention inside a longer one is taken already.
    std::map<std::size_t, std::size_t> taken;  // start -> end, never overlapping
    // For example, with taken = {2→5}, the range [4,7) finds the entry before lower_bound(7), and
    // 5 > 4 means it overlaps. The range [5,8) does not overlap, because 5 > 5 is false.
    auto overlaps_taken = [&](std::size_t s, std::size_t e) {
        auto it = taken.lower_bound(e);  // the first range starting at or after e cannot overlap
        return it != taken.begin() && std::prev(it)->second > s;
    };
    for (const auto& a : names) {
        // Searches the UTF-8 bytes; each hit's byte offsets are turned into character positions
        // through t.ch.
        const std::boyer_moore_horspool_searcher search(a.utf8.begin(), a.utf8.end());
        for (auto from = t.text.begin();;) {
            auto [hit, hit_end] = search(from, t.text.end());
            if (hit == hit_end) break;
            // The next search resumes after this hit, even when the hit is then rejected, so
            // mentions of one name never overlap.
            from = hit_end;
            std::size_t s = t.ch(static_cast<std::size_t>(hit - t.text.begin()));
            std::size_t e = t.ch(static_cast<std::size_t>(hit_end - t.text.begin()));
            // The name "ABC" is skipped inside "XABC" or "ABCD", but not when a Han character or
            // punctuation touches it.
            if (a.ascii_first && s > 0 && is_ascii_alnum(t.chars[s - 1])) continue;
            if (a.ascii_last && e < t.size() && is_ascii_alnum(t.chars[e])) continue;
            if (overlaps_taken(s, e)) continue;
            taken.emplace(s, e);
            push(out, s, e, Kind::Brand);
        }
    }
}

}  // namespace brands

// --- Domains ---

namespace domains {

// Matches reversed names that start with a top-level word and have at least two more dotted parts,
// such as "com.example.app".
constinit Pattern P{R"re((?:com|cn|org|net|io|me|top)\.[a-z][a-z0-9_]*(?:\.[a-z][a-z0-9_]*)+)re"};

// True when the name is glued to the text around it: part of an e-mail address, a path, a longer word.
bool glued(const CharText& t, std::size_t s, std::size_t e) {
    // A preceding dot, slash, colon, hyphen or underscore counts as glued. After the name only @,
    // _ and - do, so a sentence-ending dot or a following slash still lets the name through.
    if (s > 0) {
        char32_t c = t.chars[s - 1];
        if (is_ascii_alnum(c) || Chars(U"@./:-_").find(c) != Chars::npos) return true;
    }
    if (e < t.size()) {
        char32_t c = t.chars[e];
        if (is_ascii_alnum(c) || Chars(U"@_-").find(c) != Chars::npos) return true;
    }
    return false;
}

void detect(const CharText& t, std::vector<Span>& out) {
    for (auto [s, e] : find_host_names(std::u32string_view(t.chars.data(), t.chars.size()))) {
        if (glued(t, s, e)) continue;
        const std::string host = t.slice(s, e);
        if (host.size() >= 4 && brands::ascii_iequal(std::string_view(host).substr(0, 4), "www.")) continue;
        // When the host has no dot, find gives npos and the whole host is tested. A first label
        // made only of digits, as in "123.com", skips the host.
        std::string_view first = std::string_view(host).substr(0, host.find('.'));
        if (std::ranges::all_of(first, [](char c) { return c >= '0' && c <= '9'; })) continue;
        if (e > s) push(out, s, e, Kind::Domain);
    }
    P().for_each(t.text, [&](const Match& m) {
        std::size_t s = t.ch(m.start), e = t.ch(m.end);
        if (!glued(t, s, e) && e > s) push(out, s, e, Kind::Domain);
    });
}

}  // namespace domains

// --- Media lists ---

namespace media_lists {

const Regex& R() {
    static LazyRegex slot;
    return rules::re(
        slot,
        R"re([“"「]([^”"」\n]{4,200})[”"」]\s*等\s*(?:\d+\s*[家个]\s*)?(?:网站|媒体|新闻网站|网络媒体|自媒体|平台|报纸|报刊|网络平台))re");
}

// Only quoted lists with at least one 、 are split. Each piece runs up to the next 、 or to the end
// of the capture. Because the loop allows piece == to, a list ending in 、 yields an empty last
// piece, which the length test drops.
void detect(const CharText& t, std::vector<Span>& out) {
    R().for_each_captures(t.text, [&](const Captures& caps) {
        Match g = *caps.get(1);
        std::size_t from = t.ch(g.start), to = t.ch(g.end);
        if (Chars(t.chars.data() + from, to - from).find(U'、') == Chars::npos) return;
        for (std::size_t piece = from; piece <= to;) {
            std::size_t end = piece;
            while (end < to && t.chars[end] != U'、') ++end;
            std::size_t s = piece, e = end;
            trim(t, s, e);
            // Pieces are kept when, after trimming, they hold 2 to 15 characters. Unlike
            // never_brand, the platform check here is an exact, case-sensitive comparison.
            if (e - s >= 2 && e - s <= 15 && std::ranges::find(BRAND_PLATFORMS, t.slice(s, e)) == BRAND_PLATFORMS.end())
                push(out, s, e, Kind::Org);
            piece = end + 1;
        }
    });
}

}  // namespace media_lists

// --- Trademark, patent and registration numbers ---

namespace trademark_numbers {

const Regex& R() {
    static LazyRegex slot;
    // Group 1 is the number alone: an optional ZL, 6 to 14 digits and an optional dot with one
    // more digit, without the surrounding 第 and 号.
    return rules::re(slot, R"re(第\s*((?:ZL)?\d{6,14}(?:\.\d)?)\s*号)re");
}

void detect(const CharText& t, std::vector<Span>& out) {
    R().for_each_captures(t.text, [&](const Captures& caps) {
        Match whole = caps.whole(), g = *caps.get(1);
        std::initializer_list<Chars> context = {U"商标", U"专利", U"注册证", U"著作权", U"软著", U"登记"};
        // A context word must appear in the 16 characters after the match or the 8 before it. A
        // bare "第123456号" without either is skipped.
        if (!contains_any(chars_after(t, t.ch(whole.end), 16), context) &&
            !contains_any(chars_before(t, t.ch(whole.start), 8), context))
            return;
        std::size_t s = t.ch(g.start), e = t.ch(g.end);
        if (e > s) push(out, s, e, Kind::OtherId);
    });
}

}  // namespace trademark_numbers

}  // namespace

// Runs the five rules in a fixed order, and each appends to out. Spans from different rules are
// not merged here.
void detect(const CharText& text, std::vector<Span>& out) {
    regions::detect(text, out);
    brands::detect(text, out);
    domains::detect(text, out);
    media_lists::detect(text, out);
    trademark_numbers::detect(text, out);
}

}  // namespace quorl::names
