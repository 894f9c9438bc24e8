// Span resolution, steps 13 and 14: address tails (building, unit, floor and room after an address)
// and the final organisation filter (national and provincial bodies, internal colleges, platforms not
// named as someone's employer).
#include <algorithm>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "resolve_steps.h"
#include "detect/detectors.h"
#include "detect/vocabulary.h"
#include "detect/wordtests.h"

namespace quorl::resolve_steps {
namespace {

// A building or estate name followed by one or more unit parts: "3号楼2单元1201室", "阳光花园12栋",
// "B座", "五楼". A number may stand apart from its unit, as PDF text layers write it ("2501 室").
const Regex& unit_pattern() {
    static LazyRegex UNIT;
    return UNIT.get(
        R"(^[ \u{3000}]?(?:[\p{Han}·]{0,16}?)(?:[ \u{3000}]?(?:(?:[A-Za-z][-－])?[A-Za-z]?[0-9]+[A-Za-z]?(?:[-－][0-9A-Za-z]+){0,3}(?:[ \u{3000}]?(?:号楼|號樓|号院|栋|棟|幢|座|区|區|单元|單元|层|層|楼|樓|室|号|號|铺|舖|房|户|戶))?|[A-Za-z](?:区|座|栋)|[一二三四五六七八九十]{1,2}(?:楼|层)))+)");
}

// Punctuation and function chars that no building name before a number holds.
constexpr std::u32string_view TAIL_STOP_CHARS = U"，。、；：！？,.;:的是和与及在于由向给为把被";
static_assert(TAIL_STOP_CHARS.size() == 24);

// Chars after a number that make it a quantity, a time or a date ("2019年", "12元").
constexpr std::u32string_view QUANTITY_FOLLOWERS = U"年月日时分秒元万亿岁人个次天周米%％:：.，,";
static_assert(QUANTITY_FOLLOWERS.size() == 23);

// Clause breaks, after which a named building with its number ends the address.
constexpr std::u32string_view CLAUSE_BREAKS = U"，,。；;";
static_assert(CLAUSE_BREAKS.size() == 5);

// Last chars of a unit part ("号", "楼", "单元", "室", ...); traditional forms too (號, 樓, 層 of Hong Kong and Taiwan
// addresses).
constexpr std::u32string_view UNIT_ENDINGS = U"号楼栋幢座区元层室铺房户號樓棟區層舖戶";
static_assert(UNIT_ENDINGS.size() == 19);

constexpr std::u32string_view CHINESE_NUMERALS = U"一二三四五六七八九十";
static_assert(CHINESE_NUMERALS.size() == 10);

// Whether a building name starts with "和" (和信大厦, 和平广场, 和馨园): three Chinese chars or more,
// ending with a building or estate word. "12号和信大厦5楼" is one address; "1号和2号" and "1号和上海路2号" are two.
bool is_building_starting_with_and(std::u32string_view lead) {
    static constexpr std::u32string_view BUILDING_WORDS[] = {U"大厦", U"大楼", U"中心", U"广场", U"花园", U"公寓",
                                                             U"苑",   U"城",   U"园",   U"府",   U"庭",   U"邸"};
    if (lead.empty() || lead.front() != U'和' || std::ranges::count_if(lead, chars::is_cjk) < 3) return false;
    return std::ranges::any_of(BUILDING_WORDS, [&](std::u32string_view w) { return lead.ends_with(w); });
}

// Whether a stop char other than 和, 与 and 及 stands before position i of a lead.
bool has_a_stop_before(std::u32string_view lead, std::size_t i) {
    for (std::size_t k = 0; k < i; ++k)
        if (in_set(lead[k], TAIL_STOP_CHARS) && !in_set(lead[k], U"和与及")) return true;
    return false;
}

// The end of a room number of three or four digits that is the whole line starting at `at`, or 0.
std::size_t room_alone(const CharText& text, std::size_t at) {
    const std::size_t n = text.size();
    std::size_t e = at;
    while (e < n && chars::is_ascii_digit(text.chars[e])) ++e;
    if (e - at < 3 || e - at > 4) return 0;
    std::size_t k = e;
    while (k < n && (text.chars[k] == U' ' || text.chars[k] == U'\r' || text.chars[k] == U'\u3000')) ++k;
    return k >= n || text.chars[k] == U'\n' ? e : 0;
}

// Whether the text before `end` ends in a unit that a room number follows (单元, 号楼, 栋, 幢, 座).
bool ends_in_block_unit(const CharText& text, std::size_t end) {
    if (end < 2) return false;
    const char32_t last = text.chars[end - 1], before = text.chars[end - 2];
    if (last == U'元') return before == U'单';
    if (last == U'楼') return before == U'号';
    return in_set(last, U"栋幢座") && (chars::is_ascii_alnum(before) || in_set(before, CHINESE_NUMERALS));
}

// A unit tail from `from` that runs on over the end of its line: a PDF's page text, a wrapped table
// cell or a narrow form wraps an address anywhere (…南路18号海岸\n大厦东座2501室, …18号\n3号楼502室).
// The line's rest and the next line are read as one, over a single line break (a blank line ends a
// paragraph, and so the address); the tail taken ends in a unit word (室, 号楼, 层 …), never in a bare
// number, which on the next line is a row number, a count or a date. Its chars without the break go to
// `joined`; returns the text position of its end, or 0 when no such tail crosses the break.
std::size_t wrapped_tail_end(const Regex& unit, const CharText& text, std::size_t from, std::u32string& joined) {
    constexpr std::size_t WIDTH = 30;
    const std::size_t n = text.size();
    std::size_t brk = from;
    while (brk < n && brk < from + WIDTH && text.chars[brk] != U'\n') ++brk;
    if (brk >= n || text.chars[brk] != U'\n') return 0;
    std::size_t before = brk;  // the line's end without its trailing blanks (a CR of CR-LF text)
    while (before > from &&
           (text.chars[before - 1] == U'\r' || text.chars[before - 1] == U' ' || text.chars[before - 1] == U'\u3000'))
        --before;
    std::size_t next = brk + 1;  // the next line's first char after its indent
    while (next < n && (text.chars[next] == U' ' || text.chars[next] == U'\u3000')) ++next;
    if (next >= n || chars::is_white_space(text.chars[next])) return 0;
    // A line that ends in a building's or an entrance's unit (9号楼1单元, 3栋) and a next line of a room
    // number alone (2302): the room wrapped away from its address in a row of columns, where no row
    // number, count or date stands alone on a line.
    if (const std::size_t room = room_alone(text, next); room > 0 && before == from && ends_in_block_unit(text, from)) {
        joined.assign(text.chars.begin() + static_cast<std::ptrdiff_t>(next),
                      text.chars.begin() + static_cast<std::ptrdiff_t>(room));
        return room;
    }
    const std::size_t after = std::min(n, next + WIDTH - std::min(WIDTH, before - from));
    std::string window = text.slice(from, before);
    window += text.slice(next, after);
    const auto m = unit.find_at(window, 0);
    if (!m || m->start != 0) return 0;
    const std::size_t len = utf8::char_count(std::string_view(window).substr(0, m->end));
    const std::size_t first = before - from;  // chars of the window before the break
    if (len <= first) return 0;
    const std::size_t end = next + (len - first);
    if (!in_set(text.chars[end - 1], UNIT_ENDINGS)) return 0;
    joined.assign(text.chars.begin() + static_cast<std::ptrdiff_t>(from),
                  text.chars.begin() + static_cast<std::ptrdiff_t>(before));
    joined.append(text.chars.begin() + static_cast<std::ptrdiff_t>(next),
                  text.chars.begin() + static_cast<std::ptrdiff_t>(end));
    return end;
}

// Whether the unit part `t` from `e` to `ne` (its chars, a line break left out) belongs to the address
// that ends at `e`.
template <class Blocked>
bool takes_tail(std::size_t e, std::size_t ne, std::u32string_view t, const CharText& text, Blocked& blocked) {
    if (ne <= e || t.empty()) return false;
    const auto first_alnum = std::ranges::find_if(t, chars::is_ascii_alnum);
    const std::u32string_view lead(t.data(), static_cast<std::size_t>(first_alnum - t.begin()));
    const bool has_alnum = first_alnum != t.end();
    const bool numeral_floor =
        t.size() >= 2 && (t.back() == U'楼' || t.back() == U'层') && in_set(t[t.size() - 2], CHINESE_NUMERALS);
    // 和, 与 and 及 inside a building's name (颐和国际A座2103室) are chars of the name: only at the
    // lead's start do they join a second address.
    const std::u32string_view tested = is_building_starting_with_and(lead) ? lead.substr(1) : lead;
    for (std::size_t i = 0; i < tested.size(); ++i)
        if (in_set(tested[i], TAIL_STOP_CHARS) &&
            !(i > 0 && in_set(tested[i], U"和与及") && chars::is_cjk(tested[i - 1]) && i + 1 < tested.size() &&
              chars::is_cjk(tested[i + 1]) && !has_a_stop_before(tested, i)))
            return false;
    if (!has_alnum && !numeral_floor) return false;

    if (ne < text.size()) {
        const char32_t c = text.chars[ne];
        if (chars::is_ascii_digit(c)) return false;
        if (in_set(c, QUANTITY_FOLLOWERS)) {
            const auto cjk_in_lead = std::ranges::count_if(lead, chars::is_cjk);
            const bool named_before_break = cjk_in_lead >= 2 && in_set(c, CLAUSE_BREAKS);
            if (!named_before_break && !in_set(t.back(), UNIT_ENDINGS)) return false;
        }
    }
    return !blocked(e, ne);
}

// The place parts after an address written in Latin letters that ends at `end` (…Keyuan Road, Nanshan
// District, Shenzhen 518057, China; …Street 92, #04-11 Tampines Industrial Park, Singapore 528871):
// comma-parted pieces to the end of the line, each of up to five words that start with a capital, a
// digit or # (a district, a city, a postcode, a unit, a country). A piece of prose (", please …"), a
// label (", Tel: …") or Chinese ends them. The end of the last piece taken, or `end`.
template <class Blocked>
std::size_t latin_tail_end(std::size_t end, const CharText& text, Blocked& blocked) {
    const auto& ch = text.chars;
    const std::size_t n = ch.size();
    if (end == 0 || end >= n || !chars::is_ascii_alnum(ch[end - 1])) return end;
    std::size_t e = end;
    while (e < n && ch[e] == U',') {
        std::size_t p = e + 1;
        while (p < n && (ch[p] == U' ' || ch[p] == U'\t')) ++p;
        std::size_t q = p, words = 0;
        bool ok = p < n;
        while (ok && q < n && ch[q] != U',' && ch[q] != U'\n' && ch[q] != U'\r') {
            const char32_t c = ch[q];
            if (c == U' ') {
                ++q;
                continue;
            }
            if (!(chars::is_ascii_alnum(c) || in_set(c, U"#-/.'"))) {
                ok = false;
                break;
            }
            // A word's first char.
            if (q == p || ch[q - 1] == U' ') {
                ++words;
                ok = chars::is_ascii_upper(c) || chars::is_ascii_digit(c) || c == U'#';
            }
            ++q;
        }
        std::size_t last = q;
        while (last > p && ch[last - 1] == U' ') --last;
        if (!ok || last == p || words > 5 || last - p > 40 || blocked(p, last)) break;
        e = last;
    }
    return e;
}

// The end of what names the unit itself after an address that ends in its number: a works building or a
// store (…579号7号厂房, …8号仓库), or a flat's letter after its floor (…22楼D, …12樓D室). `end` when there
// is none.
template <class Blocked>
std::size_t unit_word_end(std::size_t end, const CharText& text, Blocked& blocked) {
    static constexpr std::u32string_view BUILDINGS[] = {U"厂房", U"仓库", U"库房", U"车间"};
    const std::size_t n = text.size();
    if (end == 0 || end >= n) return end;
    const std::u32string_view after(text.chars.data() + end, n - end);
    std::size_t e = end;
    if (text.chars[end - 1] == U'号') {
        for (std::u32string_view w : BUILDINGS)
            if (after.starts_with(w)) e = end + w.size();
    } else if (in_set(text.chars[end - 1], U"楼层樓層") && chars::is_ascii_alpha(after[0]) &&
               (after.size() == 1 || !chars::is_ascii_alnum(after[1]))) {
        e = end + 1;
        if (e < n && text.chars[e] == U'室') ++e;
    }
    return e > end && !blocked(end, e) ? e : end;
}

// The end of the unit tail after an address ending at `end`, or `end` itself when there is none.
// `blocked(lo, hi)` tells whether a span of a hard kind overlaps the chars [lo, hi).
template <class Blocked>
std::size_t tail_end(std::size_t end, const CharText& text, Blocked&& blocked) {
    const Regex& unit = unit_pattern();
    std::size_t e = end;
    std::u32string joined;
    for (;;) {
        // A tail that goes on over a line break is read whole; where there is none, or it fails the
        // tests, the part on this line is tried alone.
        const std::size_t wrapped = wrapped_tail_end(unit, text, e, joined);
        if (wrapped > 0 && takes_tail(e, wrapped, joined, text, blocked)) {
            e = wrapped;
            continue;
        }
        std::size_t len = window_match(unit, text, e, 30);
        if (len == 0) break;
        if (!takes_tail(e, e + len, std::u32string_view(text.chars.data() + e, len), text, blocked)) {
            // A number set apart by a blank may be the next value, not a unit (…工业坊17B 0512-…): the
            // part before the blank is tried alone.
            const std::u32string_view m(text.chars.data() + e, len);
            const std::size_t gap = m.find_first_of(U" 　", 1);
            if (gap == std::u32string_view::npos || !takes_tail(e, e + gap, m.substr(0, gap), text, blocked)) break;
            len = gap;
        }
        e += len;
    }
    e = unit_word_end(e, text, blocked);
    return latin_tail_end(e, text, blocked);
}

bool is_hard(const Span& s) { return !is_soft(s.kind); }

// The spans of hard kinds, which stay where they are through this step: a tail never grows over one,
// so none begins inside a grown address and ends after it, and only soft or empty spans are removed.
class HardSpans {
public:
    explicit HardSpans(const std::vector<Span>& spans) {
        for (const Span& s : spans)
            if (is_hard(s)) by_start_.push_back(s);
        std::ranges::sort(by_start_, {}, &Span::start);
        furthest_end_.reserve(by_start_.size());
        std::size_t furthest = 0;
        for (const Span& s : by_start_) furthest_end_.push_back(furthest = std::max(furthest, s.end));
    }
    // True when one of them overlaps [lo, hi): of those that start before hi, one ends after lo.
    bool overlap(std::size_t lo, std::size_t hi) const {
        const auto starting_before = std::ranges::lower_bound(by_start_, hi, {}, &Span::start) - by_start_.begin();
        return starting_before > 0 && furthest_end_[static_cast<std::size_t>(starting_before - 1)] > lo;
    }

private:
    std::vector<Span> by_start_;
    std::vector<std::size_t> furthest_end_;
};

}  // namespace

void address_tails(std::vector<Span>& spans, const CharText& text) {
    // Only addresses grow here: a list without one (a sheet of numbers) is left as it is, without
    // building the index below over all its spans.
    if (std::ranges::none_of(spans, [](const Span& s) { return s.kind == Kind::Address; })) return;
    if (std::ranges::any_of(spans, [](const Span& s) { return s.start >= s.end; })) {
        address_tails_scanning(spans, text);
        return;
    }
    // Without empty spans no span becomes empty here (a span that gets a new start ends after it), and
    // everything a grown address [s, e) changes starts inside it. So the spans are found by their
    // start, and removed ones are only marked until the list is closed up at the end; the list order
    // never changes, so visiting the live spans in list order is the visit of the step as written.
    const HardSpans hard(spans);
    std::set<std::pair<std::size_t, std::size_t>> by_start;  // (start, index) of every live span
    for (std::size_t j = 0; j < spans.size(); ++j) by_start.emplace(spans[j].start, j);
    std::vector<bool> live(spans.size(), true);
    std::vector<std::size_t> covered;

    for (std::size_t i = 0; i < spans.size(); ++i) {
        if (!live[i] || spans[i].kind != Kind::Address) continue;
        const std::size_t s = spans[i].start;
        const std::size_t e =
            tail_end(spans[i].end, text, [&](std::size_t lo, std::size_t hi) { return hard.overlap(lo, hi); });
        if (e == spans[i].end) continue;
        // Another address that the tail runs into and that goes on after it is the same address read
        // from a later start (写字楼A座2301号房 after …勒泰中心写字楼A座2301号): the two become one, so
        // that no part of either is left over.
        std::size_t end = e;
        for (auto it = by_start.lower_bound({s, 0}); it != by_start.end() && it->first < e; ++it)
            if (spans[it->second].kind == Kind::Address && spans[it->second].end > e)
                end = std::max(end, spans[it->second].end);
        spans[i].end = end;

        covered.clear();
        for (auto it = by_start.lower_bound({s, 0}); it != by_start.end() && it->first < end; ++it)
            if (it->second != i) covered.push_back(it->second);
        for (std::size_t j : covered) {
            Span& o = spans[j];
            if (is_soft(o.kind) && o.end <= end) {
                live[j] = false;
                by_start.erase({o.start, j});
            } else if (o.kind != Kind::Address && o.end > end) {
                by_start.erase({o.start, j});
                o.start = end;
                by_start.emplace(end, j);
            }
        }
    }
    std::size_t kept = 0;
    for (std::size_t j = 0; j < spans.size(); ++j)
        if (live[j]) spans[kept++] = spans[j];
    spans.resize(kept);
}

// The step as written: every tail and every grown address looks at the whole list. Used for lists
// that hold empty spans, which address_tails does not expect.
void address_tails_scanning(std::vector<Span>& spans, const CharText& text) {
    for (std::size_t i = 0; i < spans.size(); ++i) {
        if (spans[i].kind != Kind::Address) continue;
        const std::size_t s = spans[i].start;
        const std::size_t e = tail_end(spans[i].end, text, [&](std::size_t lo, std::size_t hi) {
            return other_overlaps(spans, i, lo, hi, is_hard);
        });
        if (e == spans[i].end) continue;
        // An address the tail runs into that goes on after it is the same address: the two become one.
        std::size_t end = e;
        for (const Span& o : spans)
            if (o.kind == Kind::Address && o.start >= s && o.start < e && o.end > e) end = std::max(end, o.end);
        spans[i].end = end;

        // What the grown address now covers: soft spans inside it go, other spans that begin inside it
        // and end after it begin at its end, and spans left empty go. One pass that keeps the order
        // and follows the visited span's position.
        std::size_t kept = 0, self = 0;
        for (std::size_t j = 0; j < spans.size(); ++j) {
            Span o = spans[j];
            if (j != i) {
                if (is_soft(o.kind) && o.start >= s && o.end <= end) continue;
                if (o.kind != Kind::Address && o.start >= s && o.start < end && o.end > end) o.start = end;
                if (o.end <= o.start) continue;
            } else {
                self = kept;
            }
            spans[kept++] = o;
        }
        spans.resize(kept);
        i = self;
    }
}

namespace {

// The unit parts written before an English address, each followed by a comma (No. 8, Lane 1288,
// Huashan Road; Room 1203, 12/F, …): the start of the first, or `start` when there is none.
// `taken(lo, hi)` tells whether another hit lies on the chars [lo, hi).
template <class Taken>
std::size_t latin_head_start(std::size_t start, const CharText& text, Taken&& taken) {
    static LazyRegex PART;
    const Regex& part = PART.get(
        R"((?:^|[\s:：])((?:No\.?|Room|Rm\.?|Flat|Unit|Suite|Building|Bldg\.?|Block|Blk\.?|Tower|Floor|Lane|Apt\.?)[ ]?[0-9A-Z][0-9A-Z\-]*|\d{1,3}/F|#\d{1,3}-\d{1,4}),[ ]?$)");
    const auto& ch = text.chars;
    while (start > 0 && (chars::is_ascii_alnum(ch[start]) || ch[start] == U'#')) {
        const std::size_t from = start > 24 ? start - 24 : 0;
        const std::string before = text.slice(from, start);
        std::optional<std::size_t> at;  // byte offset of the part in `before`
        part.for_each_captures(before, [&](const Captures& c) {
            if (const auto g = c.get(1)) at = g->start;
        });
        if (!at) break;
        const std::size_t k = from + utf8::char_count(std::string_view(before).substr(0, *at));
        if (taken(k, start)) break;
        start = k;
    }
    return start;
}

}  // namespace

void address_heads(std::vector<Span>& spans, const CharText& text) {
    // Stop chars of addresses, and the words of a sentence before a place: pronouns, demonstratives.
    static constexpr std::u32string_view STOPS =
        U"的是在和与说给我你他她了吗呢吧把被让从到住址寄送往至来去请电话手机联系，。、；：！？们这那本该此每各家放于位";
    static constexpr std::u32string_view ESTATE_ENDS[] = {
        U"期", U"区", U"苑", U"园", U"城",   U"府",   U"庭",   U"湾",   U"居",   U"邸",   U"墅",
        U"寓", U"厦", U"院", U"村", U"国际", U"天地", U"广场", U"中心", U"公馆", U"名都", U"山庄"};
    static constexpr std::u32string_view BUILDING_WORDS[] = {U"栋", U"幢", U"座", U"号楼", U"单元"};
    if (std::ranges::none_of(spans, [](const Span& s) { return s.kind == Kind::Address; })) return;
    std::vector<bool> gone(spans.size(), false);
    // The spans by start, to visit only those near each name (a sheet holds a great many).
    // Their starts as they are now: an address that takes its name starts earlier, and the others on
    // the name go, so the order read from these stays sound.
    std::vector<std::size_t> order(spans.size()), start(spans.size());
    std::size_t longest = 0;
    for (std::size_t j = 0; j < spans.size(); ++j) {
        order[j] = j;
        start[j] = spans[j].start;
        longest = std::max(longest, spans[j].len());
    }
    std::ranges::stable_sort(order, {}, [&](std::size_t j) { return start[j]; });
    auto near = [&](std::size_t from, std::size_t to) {
        const auto first = std::ranges::lower_bound(order, from > longest ? from - longest : 0, {},
                                                    [&](std::size_t j) { return start[j]; });
        const auto last = std::ranges::lower_bound(order, to, {}, [&](std::size_t j) { return start[j]; });
        return std::ranges::subrange(first, last);
    };
    for (std::size_t i = 0; i < spans.size(); ++i) {
        Span& a = spans[i];
        if (a.kind != Kind::Address || a.start >= a.end || a.end > text.size() ||
            !chars::is_ascii_alnum(text.chars[a.start]))
            continue;
        a.start = latin_head_start(a.start, text, [&](std::size_t lo, std::size_t hi) {
            return std::ranges::any_of(near(lo, hi), [&](std::size_t j) {
                return j != i && !gone[j] && spans[j].end > lo && spans[j].start < hi;
            });
        });
        const std::u32string_view own(text.chars.data() + a.start, a.end - a.start);
        const bool dashed = own.find(U'-') != std::u32string_view::npos;
        if (!dashed && std::ranges::none_of(BUILDING_WORDS, [&](std::u32string_view w) {
                return own.find(w) != std::u32string_view::npos;
            }))
            continue;
        // A block or phase named by a letter or a number before the building (B区6栋…, 2期3栋…) is the
        // address's: it starts there, unless another hit lies on it.
        if (std::size_t b = a.start;
            b >= 2 && in_set(text.chars[b - 1], U"区座期") && chars::is_ascii_alnum(text.chars[b - 2])) {
            std::size_t k = b - 2;
            while (k > 0 && b - k < 4 && chars::is_ascii_alnum(text.chars[k - 1])) --k;
            const bool free = (k == 0 || !chars::is_ascii_alnum(text.chars[k - 1])) &&
                              std::ranges::none_of(near(k, b), [&](std::size_t j) {
                                  return j != i && !gone[j] && spans[j].end > k && spans[j].start < b;
                              });
            if (free) a.start = k;
        }
        std::size_t p = a.start;
        if (p > 0 && (text.chars[p - 1] == U' ' || text.chars[p - 1] == U'\u3000')) --p;
        std::size_t q = p;
        while (q > 0 && p - q < 12 && chars::is_cjk(text.chars[q - 1]) && !in_set(text.chars[q - 1], STOPS)) --q;
        if (p - q < 2) continue;
        const std::u32string_view head(text.chars.data() + q, p - q);
        // What else lies on the name: soft hits inside it go; anything else, or a hit that reaches out
        // of it, leaves the address as it is.
        bool blocked = false, named_by_a_hit = false;
        for (const std::size_t j : near(q, a.start)) {
            const Span& o = spans[j];
            if (j == i || gone[j] || o.end <= q || o.start >= a.start) continue;
            if (!is_soft(o.kind) || o.start < q || o.end > a.start) blocked = true;
            if (o.end == p) named_by_a_hit = true;
        }
        if (blocked) continue;
        if (!named_by_a_hit &&
            std::ranges::none_of(ESTATE_ENDS, [&](std::u32string_view w) { return head.ends_with(w); }))
            continue;
        for (const std::size_t j : near(q, a.start))
            if (j != i && spans[j].start >= q && spans[j].end <= a.start) gone[j] = true;
        a.start = q;
    }
    std::size_t kept = 0;
    for (std::size_t j = 0; j < spans.size(); ++j)
        if (!gone[j]) spans[kept++] = spans[j];
    spans.resize(kept);
}

namespace {

// A public platform, or one with the name of its service after it (美团外卖, 滴滴出行, 京东到家, 淘宝直播):
// the service people use, not a party.
bool names_a_platform(std::string_view name) {
    static constexpr std::string_view SERVICES[] = {"外卖", "出行", "打车", "到家",   "买菜", "优选", "跑腿",
                                                    "闪送", "商城", "直播", "旗舰店", "客服", "快送", "超市"};
    if (is_public_platform(name)) return true;
    for (const std::string_view service : SERVICES)
        if (name.size() > service.size() && name.ends_with(service) &&
            is_public_platform(name.substr(0, name.size() - service.size())))
            return true;
    return false;
}

// A thing the recogniser reads as a body: a kind of vehicle (小型轿车, 机动车), or a railway station named
// by its city (武汉站) or read without its 站 (纺织城 of 纺织城站).
bool names_a_thing(const Span& s, const CharText& text) {
    static constexpr std::u32string_view VEHICLES[] = {U"轿车",     U"机动车",   U"客车",     U"货车",     U"摩托车",
                                                       U"电动车",   U"小型轿车", U"中型轿车", U"小型客车", U"中型客车",
                                                       U"大型客车", U"轻型货车", U"中型货车", U"重型货车"};
    if (s.source == Source::User) return false;
    const std::u32string_view name(text.chars.data() + s.start, s.end - s.start);
    // The vehicle word may run on past the span (新能源小 of 新能源小型轿车), but it starts inside it: a firm
    // before 机动车交通事故 stays.
    for (std::size_t more = 0; more <= 3 && s.end + more <= text.size(); ++more) {
        const std::u32string_view read(text.chars.data() + s.start, s.end - s.start + more);
        if (std::ranges::any_of(VEHICLES, [&](std::u32string_view w) { return read.ends_with(w) && w.size() > more; }))
            return true;
    }
    if (name.size() <= 4 && name.ends_with(U"站") && rules::starts_with_place(text.slice(s.start, s.end)) &&
        rules::addresses::is_divisions(name.substr(0, name.size() - 1)))
        return true;
    return s.source == Source::Ner && s.end < text.size() && text.chars[s.end] == U'站';
}

}  // namespace

void final_org_filter(std::vector<Span>& spans, const CharText& text) {
    std::vector<std::size_t> person_starts;
    for (const Span& s : spans)
        if (s.kind == Kind::Person) person_starts.push_back(s.start);
    // The employer test asks only whether a person starts right after the "的" that follows the
    // platform; it gets just that start, when there is one, found by a binary search.
    std::ranges::sort(person_starts);
    const auto person_after = [&](const Span& s) {
        const auto it = std::ranges::lower_bound(person_starts, s.end + 1);
        return it != person_starts.end() && *it == s.end + 1 ? std::span<const std::size_t>(&*it, 1)
                                                             : std::span<const std::size_t>();
    };

    std::size_t kept = 0;
    for (const Span& s : spans) {
        bool keep = true;
        if (s.kind == Kind::Org) {
            const std::string name = text.slice(s.start, s.end);
            const bool platform = names_a_platform(name);
            if (platform && platform_as_employer(s, text, person_after(s))) {
                keep = true;
            } else if (std::ranges::find(NATIONAL_BODIES, name) != NATIONAL_BODIES.end() || is_internal_college(name) ||
                       is_provincial_body(name) || names_a_thing(s, text)) {
                keep = false;
            } else {
                keep = !platform;
            }
        }
        if (keep) spans[kept++] = s;
    }
    spans.resize(kept);
}

}  // namespace quorl::resolve_steps
