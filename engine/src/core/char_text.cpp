// CharText and the character tests shared by the detectors.
#include "quorl/char_text.h"

#include <algorithm>

#include <unicode/uchar.h>

#include "quorl/error.h"
#include "quorl/utf8.h"

namespace quorl {

CharText::CharText(std::string_view t) : text(t) {
    // Positions are 32-bit: half the memory of the per-byte table, which is the largest one a
    // detection holds. Texts reach the engine through bounded readers, far below this.
    if (t.size() >= MAX_BYTES) panic("CharText: text of " + std::to_string(t.size()) + " bytes is too long");
    chars.reserve(utf8::char_count(t));
    byte_to_char.resize(t.size() + 1);
    std::uint32_t n = 0;
    std::uint32_t* table = byte_to_char.data();
    for (std::size_t i = 0; i < t.size();) {
        const auto b = static_cast<unsigned char>(t[i]);
        if (b < 0x80) {
            chars.push_back(b);
            table[i++] = n++;
            continue;
        }
        const auto [c, w] = utf8::decode_at(t, i);
        chars.push_back(c);
        for (std::size_t k = 0; k < w; ++k) table[i + k] = n;
        ++n;
        i += w;
    }
    table[t.size()] = n;
}

std::string CharText::slice(std::size_t start, std::size_t end) const {
    if (start > end || end > chars.size()) {
        panic("CharText::slice out of range: " + std::to_string(start) + ".." + std::to_string(end) + " of " +
              std::to_string(chars.size()));
    }
    return chars::to_utf8(chars.data() + start, chars.data() + end);
}

namespace chars {

bool is_white_space(char32_t c) {
    switch (c) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
        case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

bool is_alphabetic(char32_t c) {
    if (c < 0x80) return is_ascii_alpha(c);
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool is_numeric(char32_t c) {
    if (c < 0x80) return is_ascii_digit(c);
    auto t = u_charType(static_cast<UChar32>(c));
    return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

bool is_alphanumeric(char32_t c) { return is_alphabetic(c) || is_numeric(c); }

namespace {

// Decodes the well-formed character that occupies all of `bytes`; anything else gives U+FFFD.
char32_t decode_one(std::string_view bytes) {
    if (utf8::lead_width(static_cast<unsigned char>(bytes[0])) != bytes.size()) return 0xFFFD;
    return utf8::decode_at(bytes, 0).c;
}

}  // namespace

std::string_view trim(std::string_view text) {
    while (!text.empty()) {
        std::size_t w = std::min(utf8::lead_width(static_cast<unsigned char>(text[0])), text.size());
        if (!is_white_space(decode_one(text.substr(0, w)))) break;
        text.remove_prefix(w);
    }
    while (!text.empty()) {
        std::size_t start = text.size() - 1;
        while (start > 0 && text.size() - start < 4 && utf8::is_continuation(text[start])) --start;
        if (!is_white_space(decode_one(text.substr(start)))) break;
        text.remove_suffix(text.size() - start);
    }
    return text;
}

void append_utf8(std::string& out, char32_t c) { utf8::append(out, c); }

std::string to_utf8(char32_t c) {
    std::string s;
    append_utf8(s, c);
    return s;
}

std::string to_utf8(const char32_t* begin, const char32_t* end) {
    std::string s;
    s.reserve(static_cast<std::size_t>(end - begin) * 3);
    for (auto p = begin; p != end; ++p) append_utf8(s, *p);
    return s;
}

std::vector<char32_t> decode(std::string_view text) { return CharText(text).chars; }

}  // namespace chars
}  // namespace quorl
