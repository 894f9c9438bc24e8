// Full-width forms of ASCII (１３８…, ｚｈａｎｇ＠…), as people type them with a Chinese input method: a
// copy of a text with each written as its ASCII twin. The copy has the text's characters one for one,
// so a hit of the copy is a hit of the text at the same places; masking covers the original chars.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorl {

// Whether c is a full-width digit or letter, or a full-width ＠ . - _ + of an address or a number
// (the full-width punctuation of Chinese text, ，：；（）, is Chinese punctuation and stays as it is).
constexpr bool is_full_width_form(char32_t c) {
    return (c >= U'\uFF10' && c <= U'\uFF19') || (c >= U'\uFF21' && c <= U'\uFF3A') ||
           (c >= U'\uFF41' && c <= U'\uFF5A') || c == U'\uFF20' || c == U'\uFF0E' || c == U'\uFF0D' || c == U'\uFF3F' ||
           c == U'\uFF0B';
}

// The text with its full-width forms written as ASCII, or nothing when it holds no full-width digit or
// letter.
std::optional<std::string> narrowed_text(const std::vector<char32_t>& chars);

}  // namespace quorl
