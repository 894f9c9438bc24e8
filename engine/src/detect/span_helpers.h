// Small helpers the pattern passes share (the rule passes and the entity detectors): appending a rule
// span, looking at the chars in and around a char range, and reading '|'-joined word lists.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "quorl/char_text.h"
#include "quorl/kinds.h"
#include "quorl/utf8.h"

namespace quorl::rules {

// Appends a Rule span over the chars [start, end).
inline void push(std::vector<Span>& out, std::size_t start, std::size_t end, Kind kind) {
    out.push_back(Span{start, end, kind, Source::Rule});
}

// A range is glued on a side when the char there is an ASCII letter or digit; the text's edges never glue.
inline bool glued_before(const CharText& t, std::size_t s) { return s > 0 && chars::is_ascii_alnum(t.chars[s - 1]); }
inline bool glued_after(const CharText& t, std::size_t e) { return e < t.size() && chars::is_ascii_alnum(t.chars[e]); }

// The up to n chars before `start`, and the up to n chars from `end`.
inline std::u32string_view chars_before(const CharText& t, std::size_t start, std::size_t n) {
    std::size_t from = start > n ? start - n : 0;
    return std::u32string_view(t.chars.data() + from, start - from);
}
inline std::u32string_view chars_after(const CharText& t, std::size_t end, std::size_t n) {
    std::size_t to = std::min(t.size(), end + n);
    return std::u32string_view(t.chars.data() + end, to - end);
}

// `s` without the white space at its start, at its end, at either end.
inline std::u32string_view trim_white_start(std::u32string_view s) {
    while (!s.empty() && chars::is_white_space(s.front())) s.remove_prefix(1);
    return s;
}
inline std::u32string_view trim_white_end(std::u32string_view s) {
    while (!s.empty() && chars::is_white_space(s.back())) s.remove_suffix(1);
    return s;
}
inline std::u32string_view trim_white(std::u32string_view s) { return trim_white_end(trim_white_start(s)); }

// The pieces of a '|'-joined word list in order, empty pieces included: "a||b" gives "a", "", "b",
// and "" gives one empty piece.
inline std::vector<std::string_view> split_bars(std::string_view list) {
    std::vector<std::string_view> out;
    for (std::size_t from = 0;;) {
        const std::size_t bar = list.find('|', from);
        out.push_back(list.substr(from, bar == std::string_view::npos ? std::string_view::npos : bar - from));
        if (bar == std::string_view::npos) return out;
        from = bar + 1;
    }
}

// Whether `c` is one of the chars of `set`.
using chars::in_set;

// The '|'-joined labels of `list` as one alternation in which up to three blanks (spaces, ideographic
// spaces; never a TAB, which ends a table's cell) may stand between two Chinese chars of a label, as
// forms spread a label to the width of a longer one (病 历 号, 工　　号, 身 份 证 号). Everything else of a
// label (Latin letters, blanks) stays as it is: `list` holds words, no pattern pieces. With `min_blanks`
// 1, the chars must be spread (a pattern of its own beside the label written closed up).
inline std::string spread_labels(std::string_view list, int min_blanks = 0) {
    std::string out;
    out.reserve(list.size() * 3);
    bool last_han = false;
    for (char32_t c : utf8::decode(list)) {
        const bool han = chars::is_cjk(c);
        if (han && last_han) out += "[ \u3000]{" + std::to_string(min_blanks) + ",3}";
        utf8::append(out, c);
        last_han = han;
    }
    return out;
}

}  // namespace quorl::rules
