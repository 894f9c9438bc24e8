// Find-all restricted to windows around cheap anchor words.
//
// Patterns that begin with the surname alternation or with a broad class of address chars are slow
// to search: the engine tries hundreds of alternatives, or several class tests, at every char of the
// text. Every match of such a pattern also contains a word from a short list (a title, a mask char, a
// personal item, a district word …), which a plain literal search finds quickly. for_each_near finds
// those anchor words first and runs the pattern only inside windows around them.
//
// The result is exactly the pattern's find-all over the whole text, provided that
//   * every match of `pattern` contains an occurrence of an anchor word that starts at some char r,
//     with the match starting no more than `before` chars before r and ending no more than `after`
//     chars after r;
//   * `pattern` does not use ^, \b, \B or anything else that looks at chars before the match.
// Why: an occurrence of an anchor word that the anchor's find-all skips lies inside a found anchor
// match, so the window of that match holds every match built around it; overlapping windows are
// merged, so every match of the pattern lies wholly inside one window; inside a window the pattern
// sees the same chars, plus one char after the latest possible match end (so a $ in the pattern
// fires only at the real end of the text).
#pragma once

#include <cstddef>
#include <string_view>

#include "quorl/char_text.h"
#include "quorl/regex.h"
#include "quorl/utf8.h"

namespace quorl::rules {

namespace near_detail {

// The merge-and-search loop: window_end(anchor match) gives the byte offset where the window around
// that anchor ends.
template <class WindowEnd, class Fn>
void for_each_in_windows(std::string_view text, const Regex& anchor, std::size_t before, WindowEnd&& window_end,
                         const Regex& pattern, Fn&& fn) {
    std::size_t win_start = 0, win_end = 0;
    bool open = false;
    auto flush = [&] {
        std::string_view window = text.substr(win_start, win_end - win_start);
        pattern.for_each_captures(window, [&](const Captures& caps) { fn(caps, win_start); });
    };
    anchor.for_each(text, [&](Match a) {
        std::size_t s = utf8::back_chars(text, a.start, before);
        std::size_t e = window_end(a);
        if (open && s <= win_end) {
            if (e > win_end) win_end = e;
            return;
        }
        if (open) flush();
        win_start = s;
        win_end = e;
        open = true;
    });
    if (open) flush();
}

}  // namespace near_detail

// Calls fn(const Captures& caps, std::size_t base) for every match of `pattern`, in text order;
// the offsets in `caps` are relative to byte `base` of `text`.
template <class Fn>
void for_each_near(std::string_view text, const Regex& anchor, std::size_t before, std::size_t after,
                   const Regex& pattern, Fn&& fn) {
    near_detail::for_each_in_windows(
        text, anchor, before, [&](Match a) { return utf8::forward_chars(text, a.end, after + 1); }, pattern, fn);
}

// The same for patterns whose matches have no bound on their length but never hold a char for which
// `is_break(c)` is true (a blank, a comma …): a window then ends one char after the first such char
// at or after its anchor (or at the end of the text).
template <class IsBreak, class Fn>
void for_each_near_until(const CharText& t, const Regex& anchor, std::size_t before, IsBreak&& is_break,
                         const Regex& pattern, Fn&& fn) {
    // The first break at or after the latest anchor; anchors come in text order, so the scan for it
    // never goes back and the whole search stays linear.
    std::size_t scanned = 0;
    std::size_t break_at = 0;
    near_detail::for_each_in_windows(
        t.text, anchor, before,
        [&](Match a) {
            if (a.start < scanned) return utf8::forward_chars(t.text, break_at, 1);
            std::size_t b = a.start;
            while (b < t.text.size() && !is_break(t.chars[t.ch(b)])) b = utf8::forward_chars(t.text, b, 1);
            scanned = b;
            break_at = b;
            return utf8::forward_chars(t.text, b, 1);
        },
        pattern, fn);
}

}  // namespace quorl::rules
