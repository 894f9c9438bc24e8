// Characters people write in another form than the one the detectors read: full-width forms of ASCII
// (１３８…, ｚｈａｎｇ＠…), as typed with a Chinese input method, and traditional Chinese characters
// (臺北市大安區…號…樓, 陳大文, 電話), as Hong Kong, Macau and Taiwan papers are written. A folded copy
// writes each as its ASCII or simplified twin. The copy has the text's characters one for one, so a hit
// of the copy is a hit of the text at the same places; masking covers the original chars.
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

// The simplified form of a traditional character that has one (區 → 区, 號 → 号, 陳 → 陈), or c itself.
// Characters that simplified text writes as they are (著, 乾, the surname 於) are left alone.
char32_t simplified_of(char32_t c);

// Whether the folded copy writes c otherwise.
inline bool is_folded(char32_t c) { return is_full_width_form(c) || simplified_of(c) != c; }

// The text with its full-width forms written as ASCII and its traditional characters as simplified, or
// nothing when it holds neither a full-width digit or letter nor a traditional character.
std::optional<std::string> folded_text(const std::vector<char32_t>& chars);

}  // namespace quorl
