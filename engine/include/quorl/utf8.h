// UTF-8: validation for text that enters from outside (clipboard, files, JSON, standard input), and
// the one way the program walks, decodes and encodes UTF-8 text character by character.
//
// The walking helpers split a text exactly as CharText does: a character's width is read from its
// lead byte and clipped at the end of the text. On well-formed text that is the text's characters;
// on anything else it is still a split every part of the program agrees on, so character positions
// taken from a CharText cut another copy of the same bytes at the same places.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "quorl/check.h"

namespace quorl::utf8 {

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool is_valid(std::string_view bytes);
// The bytes with every ill-formed sequence replaced by U+FFFD (maximal-subpart replacement, as the
// Unicode standard recommends); valid input comes back unchanged.
std::string sanitize(std::string_view bytes);

// --- Walking ---

// The byte length of the character whose first byte is `lead`: 1 below 0x80, 2 below 0xE0 (a stray
// continuation byte included), 3 below 0xF0, else 4. Callers clip it at the end of the text.
constexpr std::size_t lead_width(unsigned char lead) { return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }
// The byte length of code point c written as UTF-8.
constexpr std::size_t encoded_width(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }
// Writes code point c (below 0x110000, no surrogate) as UTF-8 at `out` (encoded_width(c) bytes) and
// returns the place after it.
inline char* put(char* out, char32_t c) {
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (c >> 18));
        *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}
// Appends code point c (below 0x110000, no surrogate) as UTF-8.
inline void append(std::string& out, char32_t c) {
    char bytes[4];
    out.append(bytes, static_cast<std::size_t>(put(bytes, c) - bytes));
}
// True for a continuation byte (10xxxxxx), a byte that starts no character.
constexpr bool is_continuation(char b) { return (static_cast<unsigned char>(b) & 0xC0) == 0x80; }

// One character of a text: its code point and the bytes it takes.
struct Decoded {
    char32_t c;
    std::size_t width;
};
// The character at byte `at` (at < text.size()): lead_width clipped at the end of the text, and the
// code point those bytes spell (on well-formed text, the character itself).
inline Decoded decode_at(std::string_view text, std::size_t at) {
    QUORL_DCHECK(at < text.size());
    const auto b = static_cast<unsigned char>(text[at]);
    std::size_t w = lead_width(b);
    if (w > text.size() - at) w = text.size() - at;
    char32_t c = w == 1 ? b : w == 2 ? (b & 0x1F) : w == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < w; ++k) c = (c << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
    return {c, w};
}
// The number of characters of `text`.
inline std::size_t char_count(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++n) {
        const std::size_t w = lead_width(static_cast<unsigned char>(text[i]));
        i = w > text.size() - i ? text.size() : i + w;
    }
    return n;
}
// The byte offset `n` characters before / after byte offset `b`, clamped to the text (characters
// start at bytes that are no continuation byte).
inline std::size_t back_chars(std::string_view text, std::size_t b, std::size_t n) {
    QUORL_DCHECK(b <= text.size());
    while (n > 0 && b > 0) {
        --b;
        while (b > 0 && is_continuation(text[b])) --b;
        --n;
    }
    return b;
}
inline std::size_t forward_chars(std::string_view text, std::size_t b, std::size_t n) {
    QUORL_DCHECK(b <= text.size());
    while (n > 0 && b < text.size()) {
        ++b;
        while (b < text.size() && is_continuation(text[b])) ++b;
        --n;
    }
    return b;
}
// The byte offset of every byte of `text` that is no continuation byte (where back_chars and
// forward_chars see characters start), then text.size(): on well-formed text, entry k is where
// character k starts and the text has size() - 1 characters.
inline std::vector<std::size_t> char_starts(std::string_view text) {
    std::vector<std::size_t> off;
    off.reserve(text.size() + 1);
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!is_continuation(text[i])) off.push_back(i);
    off.push_back(text.size());
    return off;
}

// --- Whole texts ---

// The characters of `text`, split as decode_at splits it (valid UTF-8 gives its code points).
std::vector<char32_t> decode(std::string_view text);
// UTF-8 of one character or of a character range.
std::string encode(char32_t c);
std::string encode(const char32_t* begin, const char32_t* end);
inline std::string encode(const std::vector<char32_t>& v) { return encode(v.data(), v.data() + v.size()); }
// The text without Unicode white space (chars::is_white_space) at either end, as a view into it. A
// character is trimmed only when its bytes are well-formed: ill-formed bytes are kept, never read past.
std::string_view trim(std::string_view text);

}  // namespace quorl::utf8
