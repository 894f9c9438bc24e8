// Span resolution, step 12: boundary repairs of organisations and addresses (road numbers, cuts after
// a body word, communities after a street office, vague area words, tribunals, labels before a colon,
// cities and provinces before a name) and the removal of spans the repairs swallow.
//
// The spans are visited in order of start and repaired in place; each repair of one span sees the
// repairs made to it before. Extensions look at the other spans as they are at that moment.
#include <algorithm>
#include <numeric>
#include <string>
#include <string_view>

#include "resolve_steps.h"
#include "detect/detectors.h"
#include "detect/wordtests.h"

namespace quorl::resolve_steps {
namespace {

// A street name and a house number: an "organisation" holding one is an address.
const Regex& road_no_pattern() {
    static LazyRegex ROAD_NO;
    return ROAD_NO.get(R"((?:路|街|大街|大道|巷|弄)\s*[0-9]+\s*号)");
}

// A community or village, optionally with its committee, at the start of the searched window.
const Regex& community_pattern() {
    static LazyRegex COMMUNITY;
    return COMMUNITY.get(R"(^\p{Han}{2,8}?(?:社区|村)(?:居民委员会|居委会|村民委员会|村委会)?)");
}

// The words that end the body of an organisation name, tried in this order.
constexpr std::u32string_view BODY_WORDS[] = {U"办事处", U"委员会", U"人民政府", U"政府", U"法院",
                                              U"检察院", U"公司",   U"街道",     U"局",   U"厅"};
static_assert(std::size(BODY_WORDS) == 10);

// Street offices and township governments, which the community committees below them follow.
constexpr std::u32string_view STREET_OFFICE_ENDINGS[] = {U"街道办事处", U"街道", U"镇人民政府", U"乡人民政府"};
static_assert(std::size(STREET_OFFICE_ENDINGS) == 4);

// Vague area words after an address ("中山路路段"), longer words first where one holds another.
constexpr std::u32string_view VAGUE_AREA_WORDS[] = {U"临街门面", U"路段", U"地段", U"片区", U"门面", U"一带", U"沿线"};
static_assert(std::size(VAGUE_AREA_WORDS) == 7);

// Function chars that link words in a sentence: a place name never runs across one.
constexpr std::u32string_view LINKING_CHARS = U"的是在和与及或说给了把被让从到至往来去于向对为由经将";
static_assert(LINKING_CHARS.size() == 26);

// Form labels whose value after a colon is an organisation name, tried in this order.
constexpr std::u32string_view LABELS[] = {U"名称",   U"单位",   U"供应商", U"中标人", U"投标人", U"采购人",
                                          U"承包人", U"委托人", U"申请人", U"机构",   U"公司"};
static_assert(std::size(LABELS) == 11);

using Chars = std::u32string_view;

Chars chars_of(const CharText& text, std::size_t start, std::size_t end) {
    return Chars(text.chars.data() + start, end - start);
}

bool is_cjk_at(const CharText& text, std::size_t pos) { return pos < text.size() && chars::is_cjk(text.chars[pos]); }
bool is_linking(char32_t c) { return in_set(c, LINKING_CHARS); }
bool is_colon(char32_t c) { return c == U'：' || c == U':'; }

template <class List>
bool ends_with_any(Chars s, const List& list) {
    return std::ranges::any_of(list, [&](Chars w) { return s.ends_with(w); });
}

// Answers, during the visit of one span, whether another span of the list overlaps a stretch of
// chars. The list that the merges leave is in order of start and its spans are disjoint; a visit
// changes only the visited span, and only by a few chars at either end. So the spans after the
// visited one are still in order and need to be looked at only while they start before the stretch
// ends, and the spans before it only while their first end, plus the most any visited span has
// grown at its end, reaches into the stretch. A list without that shape (only possible when the step
// is called on its own) is scanned whole, and so is every list when `local` is false.
class Others {
public:
    Others(const std::vector<Span>& spans, bool local) : first_end_(spans.size()) {
        local_ = local;
        for (std::size_t j = 0; j < spans.size(); ++j) {
            first_end_[j] = spans[j].end;
            if (spans[j].start >= spans[j].end || (j > 0 && spans[j].start < spans[j - 1].end)) local_ = false;
        }
    }

    // True when a span other than spans[self] that satisfies `pred` overlaps [lo, hi).
    template <class Pred>
    bool overlap(const std::vector<Span>& spans, std::size_t self, std::size_t lo, std::size_t hi, Pred pred) const {
        if (!local_) return other_overlaps(spans, self, lo, hi, pred);
        const auto hits = [&](const Span& o) { return o.start < hi && o.end > lo && pred(o); };
        for (std::size_t j = self + 1; j < spans.size() && spans[j].start < hi; ++j)
            if (hits(spans[j])) return true;
        for (std::size_t j = self; j-- > 0;) {
            if (first_end_[j] + grown_ <= lo) break;
            if (hits(spans[j])) return true;
        }
        return false;
    }

    // Records how far the visited span's end has moved beyond its first end.
    void visited(const std::vector<Span>& spans, std::size_t i) {
        if (spans[i].end > first_end_[i]) grown_ = std::max(grown_, spans[i].end - first_end_[i]);
    }

private:
    bool local_ = false;
    std::vector<std::size_t> first_end_;
    std::size_t grown_ = 0;
};

// 12.1: an organisation holding a road and house number becomes an address. True when it did.
bool road_number_makes_address(Span& s, const CharText& text) {
    if (s.kind != Kind::Org || s.source == Source::User) return false;
    static const Regex& road_no = road_no_pattern();
    if (!road_no.is_match(text.slice(s.start, s.end))) return false;
    s.kind = Kind::Address;
    return true;
}

// 12.2: an organisation that swallowed one or two chars after its first body word ends after it,
// when the text goes on with a CJK char ("某某公司总经理" → "某某公司").
void cut_after_body_word(Span& s, const CharText& text) {
    if (s.kind != Kind::Org || s.source == Source::User) return;
    const Chars name = chars_of(text, s.start, s.end);
    for (Chars word : BODY_WORDS) {
        const std::size_t at = name.find(word);
        if (at == Chars::npos) continue;
        const std::size_t body_end = at + word.size();
        const std::size_t rest = name.size() - body_end;
        if ((rest == 1 || rest == 2) && !ends_with_any(name, BODY_WORDS) && is_cjk_at(text, s.end))
            s.end = s.start + body_end;
        return;  // only the first body word of the list counts
    }
}

// 12.3: a street office or township government takes in the community committee that follows it.
void take_in_community(std::vector<Span>& spans, std::size_t i, const CharText& text, const Others& others) {
    Span& s = spans[i];
    if (s.kind != Kind::Org || !ends_with_any(chars_of(text, s.start, s.end), STREET_OFFICE_ENDINGS)) return;
    static const Regex& community = community_pattern();
    const std::size_t m = window_match(community, text, s.end, 16);
    if (m == 0) return;
    if (others.overlap(spans, i, s.end, s.end + m, [](const Span& o) { return !is_soft(o.kind); })) return;
    s.end += m;
}

// 12.4: an address takes in a vague area word that follows it ("一带", "路段").
void take_in_vague_area(std::vector<Span>& spans, std::size_t i, const CharText& text, const Others& others) {
    Span& s = spans[i];
    if (s.kind != Kind::Address) return;
    const Chars window = chars_of(text, s.end, std::min(s.end + 4, text.size()));
    const auto word = std::ranges::find_if(VAGUE_AREA_WORDS, [&](Chars w) { return window.starts_with(w); });
    if (word == std::end(VAGUE_AREA_WORDS)) return;
    const std::size_t m = word->size();
    if (others.overlap(spans, i, s.end, s.end + m, [](const Span& o) { return !is_soft(o.kind); })) return;
    s.end += m;
}

// 12.5: a tribunal ("某某法庭") takes in the up to three chars back to the court ("…院") before it.
void tribunal_back_to_court(std::vector<Span>& spans, std::size_t i, const CharText& text, const Others& others) {
    Span& s = spans[i];
    if (s.kind != Kind::Org || s.start == 0 || !chars_of(text, s.start, s.end).ends_with(U"法庭")) return;
    std::size_t b = s.start;
    for (int moves = 0; moves < 3 && b > 0; ++moves) {
        const char32_t c = text.chars[b - 1];
        if (c == U'院' || !chars::is_cjk(c) || is_linking(c)) break;
        --b;
    }
    if (b == s.start || b == 0 || text.chars[b - 1] != U'院') return;
    if (others.overlap(spans, i, b, s.start, [](const Span&) { return true; })) return;
    s.start = b;
}

// 12.6: an organisation takes in the rest of its name after a label and a colon
// ("供应商名称：某某有限公司" with only "有限公司" found).
void name_after_label(std::vector<Span>& spans, std::size_t i, const CharText& text, const Others& others) {
    Span& s = spans[i];
    if (s.kind != Kind::Org || s.start == 0 || !chars::is_cjk(text.chars[s.start - 1])) return;
    std::size_t r = s.start;
    while (r > 0 && s.start - r < 15 && chars::is_cjk(text.chars[r - 1])) --r;
    if (r < 3 || !is_colon(text.chars[r - 1])) return;
    const Chars label_window = chars_of(text, r >= 6 ? r - 6 : 0, r - 1);
    if (!ends_with_any(label_window, LABELS)) return;
    const auto blocks = [](const Span& o) {
        return o.kind != Kind::Address && o.kind != Kind::Org && o.kind != Kind::Number && o.kind != Kind::Region;
    };
    if (others.overlap(spans, i, r, s.start, blocks)) return;
    s.start = r;
}

// 12.7: an organisation or address takes in the city (and a two-char province) right before it
// ("杭州市某某公司", "浙江省杭州市某某公司"), unless the name reaches across a linking char.
void city_and_province_before(std::vector<Span>& spans, std::size_t i, const CharText& text, const Others& others) {
    Span& s = spans[i];
    if (s.kind != Kind::Org && s.kind != Kind::Address) return;
    if (s.start < 3 || !chars::is_cjk(text.chars[s.start - 1])) return;
    const Chars head = chars_of(text, s.start, std::min(s.start + 3, s.end));
    if (head.find(U'市') != Chars::npos || head.find(U'省') != Chars::npos) return;

    // A char before a place name that lets the name begin there.
    const auto opens = [&](std::size_t pos, std::u32string_view also) {
        if (pos == 0) return true;
        const char32_t c = text.chars[pos - 1];
        return !chars::is_cjk(c) || is_linking(c) || in_set(c, also);
    };
    const auto plain_cjk = [&](std::size_t from, std::size_t to) {
        for (std::size_t p = from; p < to; ++p)
            if (!chars::is_cjk(text.chars[p]) || is_linking(text.chars[p])) return false;
        return true;
    };

    std::size_t k = 0;
    for (std::size_t len : {std::size_t{3}, std::size_t{4}}) {
        if (len > s.start) break;
        const std::size_t from = s.start - len;
        const char32_t last = text.chars[s.start - 1];
        const bool city_end = last == U'市' || (len == 3 && last == U'州');
        if (city_end && plain_cjk(from, s.start) && opens(from, U"区省")) {
            k = len;
            break;
        }
    }
    if (k == 0) return;

    std::size_t ns = s.start - k;
    if (ns >= 3 && text.chars[ns - 1] == U'省' && plain_cjk(ns - 3, ns - 1) && opens(ns - 3, U"")) ns -= 3;
    if (others.overlap(spans, i, ns, s.start, [](const Span&) { return true; })) return;
    s.start = ns;
}

// Whether `run` is wholly divisions: pieces of two to five chars, each ending in a division word, the
// chars of sentences allowed inside (the place vocabulary's reader keeps them out, which is what cut it).
// The first piece reads as a division by the vocabulary's reader, so a run starts at a place name.
bool reads_as_divisions(Chars run) {
    std::vector<bool> ok(run.size() + 1, false);
    ok[0] = true;
    for (std::size_t e = 2; e <= run.size(); ++e) {
        if (!in_set(run[e - 1], U"省市区县镇乡旗州")) continue;
        for (std::size_t len = 2; len <= 5 && len <= e && !ok[e]; ++len) {
            const std::size_t b = e - len;
            if (!ok[b]) continue;
            ok[e] = b > 0 || rules::addresses::is_divisions(run.substr(0, e));
        }
    }
    return ok[run.size()];
}

// 12.7a: an organisation or address that starts at a division word (镇宏达家具厂, 县城关路8号) was cut
// inside a place name that holds a char sentences use too (乐从镇, 和平区, 来宾市): it takes in the
// divisions right before it when they read as divisions down to that word (佛山市顺德区乐从镇).
void divisions_before(std::vector<Span>& spans, std::size_t i, const CharText& text, const Others& others) {
    Span& s = spans[i];
    if (s.start < 2 || s.end <= s.start + 1 || !in_set(text.chars[s.start], U"镇乡县区市")) return;
    std::size_t best = s.start;
    for (std::size_t len = 3; len <= 16 && len <= s.start + 1; ++len) {
        const std::size_t from = s.start + 1 - len;
        if (!chars::is_cjk(text.chars[from]) || is_linking(text.chars[from])) break;
        if (from > 0 && chars::is_cjk(text.chars[from - 1]) && !is_linking(text.chars[from - 1]) &&
            !in_set(text.chars[from - 1], U"省市区县州"))
            continue;
        if (reads_as_divisions(chars_of(text, from, s.start + 1))) best = from;
    }
    if (best == s.start || others.overlap(spans, i, best, s.start, [](const Span&) { return true; })) return;
    s.start = best;
}

// 12.7b: a room of a building after an organisation or address (…服务中心二楼会议室, …法院第三询问室)
// is where people meet, not part of a name or a place anyone lives at: the span ends before it.
void drop_room_word(Span& s, const CharText& text) {
    const Chars name = chars_of(text, s.start, s.end);
    for (std::u32string_view w : MEETING_ROOMS) {
        if (name.size() < w.size() + 4 || !name.ends_with(w)) continue;
        std::size_t e = s.end - w.size();
        // A numbered room (第三询问室, 3号会议室) goes with its number.
        while (e > s.start + 4 &&
               (chars::is_ascii_digit(text.chars[e - 1]) || in_set(text.chars[e - 1], U"第一二三四五六七八九十号")))
            --e;
        s.end = e;
        return;
    }
}

// 12.8: soft spans lying inside a strictly longer span go; then the list is put in order of start.
void drop_swallowed(std::vector<Span>& spans) {
    // A span is swallowed when another span starts before it and ends at or after its end, or starts
    // with it and ends after it. One sweep over the spans in order of start, with the furthest end of
    // all spans that start earlier, decides this for every span without comparing pairs.
    std::vector<std::size_t> order(spans.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::ranges::sort(order, [&](std::size_t a, std::size_t b) { return spans[a].start < spans[b].start; });
    std::vector<bool> swallowed(spans.size(), false);
    std::size_t furthest_before = 0;
    bool any_before = false;
    for (std::size_t g = 0; g < order.size();) {
        std::size_t h = g;
        std::size_t furthest_here = spans[order[g]].end;
        while (h < order.size() && spans[order[h]].start == spans[order[g]].start) {
            furthest_here = std::max(furthest_here, spans[order[h]].end);
            ++h;
        }
        for (std::size_t k = g; k < h; ++k) {
            const Span& s = spans[order[k]];
            if (!is_soft(s.kind)) continue;
            swallowed[order[k]] = (any_before && furthest_before >= s.end) || furthest_here > s.end;
        }
        furthest_before = any_before ? std::max(furthest_before, furthest_here) : furthest_here;
        any_before = true;
        g = h;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < spans.size(); ++i)
        if (!swallowed[i]) spans[kept++] = spans[i];
    spans.resize(kept);
    std::ranges::stable_sort(spans, {}, &Span::start);
}

void repair(std::vector<Span>& spans, const CharText& text, bool local) {
    Others others(spans, local);
    for (std::size_t i = 0; i < spans.size(); ++i) {
        if (spans[i].kind != Kind::Org && spans[i].kind != Kind::Address) continue;
        if (!road_number_makes_address(spans[i], text)) cut_after_body_word(spans[i], text);
        drop_room_word(spans[i], text);
        take_in_community(spans, i, text, others);
        take_in_vague_area(spans, i, text, others);
        tribunal_back_to_court(spans, i, text, others);
        name_after_label(spans, i, text, others);
        divisions_before(spans, i, text, others);
        city_and_province_before(spans, i, text, others);
        others.visited(spans, i);
    }
    drop_swallowed(spans);
}

}  // namespace

void boundary_fixes(std::vector<Span>& spans, const CharText& text) { repair(spans, text, true); }

void boundary_fixes_scanning(std::vector<Span>& spans, const CharText& text) { repair(spans, text, false); }

}  // namespace quorl::resolve_steps
