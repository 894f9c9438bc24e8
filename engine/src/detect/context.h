// Context tests shared by the detectors: the keyword window before a candidate, and surnames that
// are glued to the word before them.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorl/char_text.h"

namespace quorl::rules {

// The keyword window before `pos`: the last 12 non-blank chars among the 24 chars before it, as UTF-8.
std::string context_window(const std::vector<char32_t>& chars, std::size_t pos);
// True when one of `words` occurs in a keyword window.
bool window_has(std::string_view window, std::span<const std::string_view> words);

// True when one of `words` occurs in the keyword window before `pos`.
bool context_has(const std::vector<char32_t>& chars, std::size_t pos, std::span<const std::string_view> words);
inline bool context_has(const std::vector<char32_t>& chars, std::size_t pos,
                        std::initializer_list<std::string_view> words) {
    return context_has(chars, pos, std::span<const std::string_view>(words.begin(), words.size()));
}
// True when the char at `pos` (a surname-like char) forms a common word with the char before it.
bool glued_surname(const CharText& text, std::size_t pos);

}  // namespace quorl::rules
