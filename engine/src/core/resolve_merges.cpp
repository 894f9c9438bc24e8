// Span resolution, steps 8 to 11: department names and room numbers after organisations and
// addresses, the order by start, and the merging of touching organisations and addresses.
#include <algorithm>
#include <string>
#include <string_view>

#include "resolve_steps.h"
#include "quorl/utf8.h"
#include "detect/wordtests.h"

namespace quorl::resolve_steps {

std::size_t window_match(const Regex& pattern, const CharText& text, std::size_t from, std::size_t width) {
    const std::size_t n = text.size();
    if (from >= n) return 0;
    const std::string window = text.slice(from, std::min(from + width, n));
    const auto m = pattern.find_at(window, 0);
    if (!m || m->start != 0) return 0;
    return utf8::char_count(std::string_view(window).substr(0, m->end));
}

namespace {

// The shortest run of 1 to 8 Han chars followed by a department ending: "人事处", "医务科", "东院区".
const Regex& dept_pattern() {
    static LazyRegex DEPT;
    return DEPT.get(R"(^[\p{Han}]{1,8}?(?:处|科|室|股|院区|分院|病区))");
}

// Words formed by the ending of a department match and the char after it, which show that the
// ending char is no department ending at all ("人事处理", "科研", "股东").
constexpr std::u32string_view DEPT_EXCEPTIONS[] = {
    U"处方", U"处理", U"处置", U"处分", U"处罚", U"处长", U"处于", U"处在", U"科长", U"科研", U"科技",
    U"科学", U"科目", U"室内", U"室外", U"室长", U"股份", U"股东", U"股票", U"股权", U"股长",
};
static_assert(std::size(DEPT_EXCEPTIONS) == 21);

// Function chars that never stand inside a department name ("的办公室" is no department).
constexpr std::u32string_view DEPT_STOP_CHARS = U"的了在是和与及对把被由向给将等也就都又还并但";
static_assert(DEPT_STOP_CHARS.size() == 22);

// Units after a digit run that make it a quantity ("1203元", "12层"), not a room number.
constexpr std::u32string_view NUMBER_UNITS = U"元年月日米平岁人个万次天号层楼期届";
static_assert(NUMBER_UNITS.size() == 17);

}  // namespace

void extend_over_departments(Claims& claims, const CharText& text) {
    const std::size_t n = text.size();
    const Regex& dept = dept_pattern();
    for (std::size_t i = 0; i < claims.claimed.size(); ++i) {
        Span& s = claims.claimed[i];
        if (s.kind != Kind::Org) continue;
        if (s.source != Source::Rule && s.source != Source::Dict && s.source != Source::Ner) continue;
        const std::size_t e = s.end;
        const std::size_t m = window_match(dept, text, e, 10);
        if (m == 0) continue;

        const auto begin = text.chars.begin() + static_cast<std::ptrdiff_t>(e);
        const auto end = begin + static_cast<std::ptrdiff_t>(m);
        if (e + m < n) {
            const char32_t pair[] = {text.chars[e + m - 1], text.chars[e + m]};
            const std::u32string_view word(pair, 2);
            if (std::ranges::find(DEPT_EXCEPTIONS, word) != std::end(DEPT_EXCEPTIONS)) continue;
        }
        if (std::any_of(begin, end, [](char32_t c) { return in_set(c, DEPT_STOP_CHARS); })) continue;
        // A meeting room after the name (签约地点：某某公司会议室) is a place of it, not a department.
        const std::u32string_view match(text.chars.data() + e, m);
        if (std::ranges::any_of(MEETING_ROOMS, [&](std::u32string_view w) { return match.ends_with(w); })) continue;
        if (claims.owner.any_other(e, e + m)) continue;

        s.end = e + m;
        claims.owner.fill(e, e + m, static_cast<std::uint32_t>(i));
    }
}

void extend_over_room_numbers(Claims& claims, const CharText& text) {
    const std::size_t n = text.size();
    for (Span& s : claims.claimed) {
        if (s.kind != Kind::Address) continue;
        // Up to two spaces, then a number of 2 to 5 ASCII digits on free chars.
        std::size_t p = s.end;
        for (int k = 0; k < 2 && p < n && text.chars[p] == U' '; ++k) ++p;
        if (p >= n || claims.owner[p] != Claims::UNCLAIMED) continue;
        std::size_t d = 0;
        while (p + d < n && chars::is_ascii_digit(text.chars[p + d])) ++d;
        if (d < 2 || d > 5) continue;

        std::size_t q = p + d;
        if (q < n && (text.chars[q] == U'室' || text.chars[q] == U'号')) ++q;
        // A letter, digit or unit after the number makes it a code or a quantity.
        const char32_t c = q < n ? text.chars[q] : U' ';
        if (chars::is_ascii_alnum(c) || in_set(c, NUMBER_UNITS)) continue;

        // Every char up to q is free or the address's own.
        if (!claims.owner.any_other(s.start, q, claims.owner[s.start])) s.end = q;
    }
}

std::vector<Span> order_by_start(std::vector<Span> spans) {
    std::ranges::stable_sort(spans, {}, &Span::start);
    return spans;
}

std::vector<Span> merge_touching(std::vector<Span> spans, const CharText& text) {
    std::vector<Span> merged;
    merged.reserve(spans.size());
    for (const Span& s : spans) {
        if (!merged.empty()) {
            Span& last = merged.back();
            if (last.kind == Kind::Org && s.kind == Kind::Org && s.start == last.end) {
                last.end = s.end;
                continue;
            }
            if (last.kind == Kind::Address && s.kind == Kind::Address && s.start >= last.end &&
                s.start - last.end <= 1) {
                const bool joined =
                    s.start == last.end || text.chars[last.end] == U' ' || text.chars[last.end] == U'\u3000';
                if (joined) {
                    last.end = s.end;
                    continue;
                }
            }
        }
        merged.push_back(s);
    }
    return merged;
}

}  // namespace quorl::resolve_steps
