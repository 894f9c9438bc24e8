// The steps of span resolution, one function each, in the order resolve() runs them.
//
// Every step takes the list the previous one left. Steps 1-6 edit, filter and sort the candidate list;
// step 7 claims chars and yields the claimed list with its claim table, which steps 8 and 9 still use;
// step 10 orders by start and the later steps keep that order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

#include "quorl/char_text.h"
#include "quorl/kinds.h"
#include "quorl/regex.h"

namespace quorl::resolve_steps {

// Per char of a text, a number below UNCLAIMED or UNCLAIMED, all UNCLAIMED at first. Three bytes a
// char where the text is shorter than 2^24 - 1 chars, so that every number a char can hold (the index
// of a claimed span: a text holds fewer claimed spans than chars) fits below the mark; four otherwise.
class Owners {
public:
    static constexpr std::uint32_t UNCLAIMED = std::numeric_limits<std::uint32_t>::max();
    explicit Owners(std::size_t chars = 0)
        : width_(chars < NARROW_MARK ? 3 : 4), bytes_(chars * width_, std::uint8_t{0xFF}) {}
    std::uint32_t operator[](std::size_t i) const {
        const std::uint8_t* b = bytes_.data() + i * width_;
        std::uint32_t v = b[0] | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16;
        if (width_ == 3) return v == NARROW_MARK ? UNCLAIMED : v;
        return v | std::uint32_t{b[3]} << 24;
    }
    void fill(std::size_t from, std::size_t to, std::uint32_t who) {
        for (std::uint8_t* b = bytes_.data() + from * width_; from < to; ++from, b += width_) {
            b[0] = static_cast<std::uint8_t>(who);
            b[1] = static_cast<std::uint8_t>(who >> 8);
            b[2] = static_cast<std::uint8_t>(who >> 16);
            if (width_ == 4) b[3] = static_cast<std::uint8_t>(who >> 24);
        }
    }
    // Whether a char of [from, to) holds another number than UNCLAIMED and `self`.
    bool any_other(std::size_t from, std::size_t to, std::uint32_t self = UNCLAIMED) const {
        for (; from < to; ++from)
            if (const std::uint32_t o = (*this)[from]; o != UNCLAIMED && o != self) return true;
        return false;
    }
    void clear() { std::vector<std::uint8_t>().swap(bytes_); }

private:
    static constexpr std::uint32_t NARROW_MARK = 0xFF'FFFF;
    std::size_t width_;
    std::vector<std::uint8_t> bytes_;
};

// The claimed spans in order of acceptance and, per char of the text, the index of the claimed span
// that owns it (UNCLAIMED when none). Claimed spans are only appended or widened in place, so an
// index stays valid until the list is sorted by start.
struct Claims {
    static constexpr std::uint32_t UNCLAIMED = Owners::UNCLAIMED;
    std::vector<Span> claimed;
    Owners owner;
};

// Step 1: an organisation of at least 4 chars that starts with 告 right after 被 or 原 starts one later.
void skip_litigant_gao(std::vector<Span>& spans, const CharText& text);
// Step 2: a recogniser span is cut at its first tab; its tab-free pieces after it are appended.
void cut_recogniser_spans_at_tabs(std::vector<Span>& spans, const CharText& text);
// Parts every recogniser span at its separators: `gap(i, span)` is the length of a separator starting
// at char i of the span, 0 where none does. The span keeps what comes before its first separator
// (possibly nothing); the pieces after it are appended, in order.
template <class Gap>
void part_recogniser_spans(std::vector<Span>& spans, const CharText& text, Gap&& gap) {
    std::vector<Span> pieces;
    for (Span& s : spans) {
        if (s.source != Source::Ner || s.start >= s.end || s.end > text.size()) continue;
        std::size_t first = s.start;
        while (first < s.end && gap(first, s) == 0) ++first;
        if (first == s.end) continue;
        for (std::size_t i = first; i < s.end;) {
            if (const std::size_t g = gap(i, s)) {
                i += g;
                continue;
            }
            std::size_t j = i;
            while (j < s.end && gap(j, s) == 0) ++j;
            pieces.push_back(Span{i, j, s.kind, s.source});
            i = j;
        }
        s.end = first;
    }
    spans.insert(spans.end(), pieces.begin(), pieces.end());
}
// Step 3: white space is trimmed from both ends of every span.
void trim_white_space(std::vector<Span>& spans, const CharText& text);
// Step 4: an organisation that starts inside a rule person and ends after it starts after the person
// (and after any opening parentheses there).
void start_org_after_rule_person(std::vector<Span>& spans, const CharText& text);
// Step 4b: a rule person that is a recogniser's name of two chars or more with a title after it
// (张君秋先生) or 老 or 小 before it (老张三), or both, becomes that name: the title is no part of it.
// A surname alone with its title (王总, 老李) stays whole: a one-char name would not survive claiming.
void drop_titles_off_recognised_names(std::vector<Span>& spans, const CharText& text);
// Step 4c: a card, phone or identity number the rules read by its shape inside a longer identifier of
// letters and digits they read after its label (an account, a member's card, a messenger id) is dropped:
// the identifier is masked whole.
void drop_numbers_inside_identifiers(std::vector<Span>& spans, const CharText& text);
// Step 4d: a recogniser's person span of fewer than 4 chars inside a four-char Yi name (吉克 of
// 吉克阿呷, led by its clan name and ending where the field does) or Tibetan name (增平 of 旦增平措, two
// known parts) becomes that name: masking the part would leave the rest of the name readable.
void widen_recognised_minority_names(std::vector<Span>& spans, const CharText& text);
// Step 5: only non-empty, plausible spans stay.
void keep_plausible(std::vector<Span>& spans, const CharText& text);
// Step 6: the priority of a span, 5 (identity numbers) down to 0 (numbers, regions), and the stable
// sort by priority, then by length, highest and longest first; of two equal ones, a kind that only a
// label names (医保卡号, 发票号) comes before one read from the value's shape (a card number).
int priority_rank(const Span& span);
void sort_by_priority(std::vector<Span>& spans);
// A span at half the size: positions past 32 bits, which no text has, are kept as the largest, and
// claiming drops such a span as it drops every span that ends past the text.
struct PackedSpan {
    std::uint32_t start, end;
    Kind kind;
    Source source;
};
std::vector<PackedSpan> packed(const std::vector<Span>& spans);
// Step 7: greedy claiming of chars by the sorted spans.
Claims claim_chars(const std::vector<Span>& sorted, const CharText& text);
Claims claim_chars(const std::vector<PackedSpan>& sorted, const CharText& text);

// Step 8: an organisation is extended over the department name that follows it.
void extend_over_departments(Claims& claims, const CharText& text);
// Step 9: an address is extended over the room or house number that follows it.
void extend_over_room_numbers(Claims& claims, const CharText& text);
// Step 10: the claimed list in order of start (stable).
std::vector<Span> order_by_start(std::vector<Span> spans);
// Step 11: touching organisations, and addresses touching or one space apart, become one span each.
std::vector<Span> merge_touching(std::vector<Span> spans, const CharText& text);
// Step 12: boundary repairs of organisations and addresses, then removal of swallowed spans.
void boundary_fixes(std::vector<Span>& spans, const CharText& text);
// Step 13: addresses are extended over the building, unit, floor and room part that follows them.
void address_tails(std::vector<Span>& spans, const CharText& text);
// Step 13b: an address that starts with its building or room part (3栋1单元902, B2栋2604, 15-2-1102)
// takes the name of the estate right before it, give or take one blank (龙湖春江天玺3栋…, 金地格林小城二期
// 15-2-1102): up to 12 Chinese chars back to a stop char (在, 住, 到, a colon …), kept only when they end in
// an estate word (二期, 东区, 花园, 国际, 天地 …) or where another hit of the detectors ends. The name
// read alone would say where the masked home is.
void address_heads(std::vector<Span>& spans, const CharText& text);
// Steps 12 and 13 done the plain way, looking at the whole list for every extension: the same results
// as the two above, which look only at the spans near each one. (Step 12 falls back to this form for
// lists that are not in order of start and disjoint, step 13 for lists that hold empty spans.)
void boundary_fixes_scanning(std::vector<Span>& spans, const CharText& text);
void address_tails_scanning(std::vector<Span>& spans, const CharText& text);
// Step 14: public bodies, internal colleges, provincial bodies and platforms not named as an employer
// are removed from the organisations.
void final_org_filter(std::vector<Span>& spans, const CharText& text);

// --- Helpers of steps 8 to 14 ---

// The soft kinds: Person, Address, Org, Number, Region. The extensions of steps 12 and 13 may run over
// spans of these kinds; a span of any other (hard) kind in the way blocks them.
inline bool is_soft(Kind kind) {
    return kind == Kind::Person || kind == Kind::Address || kind == Kind::Org || kind == Kind::Number ||
           kind == Kind::Region;
}

using chars::in_set;

// The length in chars of the match of `pattern` (anchored with ^) in the window of the up to `width`
// chars from `from`, or 0 when it has no match there. The window is cut from the text first, so the
// match can neither look past it nor begin anywhere but at its start.
std::size_t window_match(const Regex& pattern, const CharText& text, std::size_t from, std::size_t width);

// True when a span of the list other than the one at index `self` satisfies `pred` and overlaps the
// chars [lo, hi) (its start below hi and its end above lo).
template <class Pred>
bool other_overlaps(const std::vector<Span>& spans, std::size_t self, std::size_t lo, std::size_t hi, Pred&& pred) {
    for (std::size_t j = 0; j < spans.size(); ++j) {
        const Span& o = spans[j];
        if (j != self && o.start < hi && o.end > lo && pred(o)) return true;
    }
    return false;
}

// The names of national political leaders that are no person to mask: three-char names and the
// one two-char name rejected outright, and the two-char names rejected only next to a title.
struct LeaderNames {
    std::span<const std::string_view> always;
    std::span<const std::string_view> with_title;
};
// The built-in lists.
const LeaderNames& national_leaders();
// True when the Person span is a leader's name by these lists: always, or when a title ends in the up
// to 5 chars before it or starts in the up to 3 chars after it.
bool is_leader_name(const LeaderNames& leaders, const Span& span, const CharText& text, std::string_view name);

}  // namespace quorl::resolve_steps
