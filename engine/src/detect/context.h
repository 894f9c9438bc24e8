// Context tests shared by the detectors: the keyword window before a candidate, and surnames that
// are glued to the word before them.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "quorl/char_text.h"

namespace quorl::rules {

// True when one of `words` occurs in the last 12 non-blank chars among the 24 chars before `pos`.
bool context_has(const std::vector<char32_t>& chars, std::size_t pos, std::span<const std::string_view> words);
inline bool context_has(const std::vector<char32_t>& chars, std::size_t pos,
                        std::initializer_list<std::string_view> words) {
    return context_has(chars, pos, std::span<const std::string_view>(words.begin(), words.size()));
}
// True when the char at `pos` (a surname-like char) forms a common word with the char before it.
bool glued_surname(const CharText& text, std::size_t pos);

}  // namespace quorl::rules
