// CharText: a text prepared for detection.
//
// Patterns match UTF-8 bytes; every detector turns a match's byte range [bs, be) into the character
// range [byte_to_char[bs], byte_to_char[be]) at once, so byte offsets never leave a detector. The table
// has one entry per byte plus one (the last holds the character count), so the end of a match at the
// end of the text is a valid index.
//
// A CharText borrows its string: it must not outlive it. The text must be valid UTF-8 (texts from
// outside are validated on entry with utf8::sanitize).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorl {

class CharText {
public:
    // Character positions are 32-bit; a text of MAX_BYTES or more is a programming error (panics):
    // callers refuse such texts before (see Engine::detect_with).
    static constexpr std::size_t MAX_BYTES = 0xFFFF'FFFFu;

    explicit CharText(std::string_view text);

    std::string_view text;
    std::vector<char32_t> chars;
    std::vector<std::uint32_t> byte_to_char;

    std::size_t size() const { return chars.size(); }
    // The characters [start, end) as UTF-8. Bounds outside 0 <= start <= end <= size() are a
    // programming error and panic.
    std::string slice(std::size_t start, std::size_t end) const;
    // Character index of a byte offset on a character boundary (0..text.size()).
    std::size_t ch(std::size_t byte) const { return byte_to_char[byte]; }
};

// Character tests shared by the detectors.
namespace chars {

inline bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
inline bool is_ascii_alpha(char32_t c) { return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'); }
inline bool is_ascii_alnum(char32_t c) { return is_ascii_digit(c) || is_ascii_alpha(c); }
inline bool is_ascii_upper(char32_t c) { return c >= U'A' && c <= U'Z'; }
inline bool is_ascii_lower(char32_t c) { return c >= U'a' && c <= U'z'; }
// A CJK ideograph of the basic block, U+4E00..U+9FFF.
inline bool is_cjk(char32_t c) { return c >= 0x4E00 && c <= 0x9FFF; }
// The Unicode White_Space property.
bool is_white_space(char32_t c);
// Unicode Alphabetic / Numeric tests (as used by "is a letter", "is a digit" in the detectors).
bool is_alphabetic(char32_t c);
bool is_numeric(char32_t c);
bool is_alphanumeric(char32_t c);

// True when c is one of the characters of `set`.
inline bool in_set(char32_t c, std::u32string_view set) { return set.find(c) != std::u32string_view::npos; }

// The text without Unicode white space at either end (valid UTF-8 in, a view into it out).
std::string_view trim(std::string_view text);

// UTF-8 of one character or of a character range.
void append_utf8(std::string& out, char32_t c);
std::string to_utf8(char32_t c);
std::string to_utf8(const char32_t* begin, const char32_t* end);
inline std::string to_utf8(const std::vector<char32_t>& v) { return to_utf8(v.data(), v.data() + v.size()); }
// Decodes valid UTF-8 into characters.
std::vector<char32_t> decode(std::string_view text);

}  // namespace chars
}  // namespace quorl
