// CharText and the character tests shared by the detectors.
#include "quorl/char_text.h"

#include <algorithm>

#include <unicode/uchar.h>

#include "quorl/error.h"
#include "quorl/utf8.h"

namespace quorl {

CharText::CharText(std::string_view t) : text(t) {
    // Positions are 32-bit. Texts reach the engine through bounded readers, far below this.
    if (t.size() >= MAX_BYTES) panic("CharText: text of " + std::to_string(t.size()) + " bytes is too long");
    const std::size_t count = utf8::char_count(t);
    chars.reserve(count);
    byte_in_block_.reserve(count + 1);
    block_byte_.reserve(count / CHAR_BLOCK + 1);
    leads_before_block_.resize(t.size() / BYTE_BLOCK + 1);
    std::uint32_t n = 0;
    bool ill_formed = false;
    std::size_t block_start = 0;
    std::size_t next_block = 0;  // the next 16-byte block whose count is due
    auto note_char = [&](std::size_t byte) {
        while (next_block * BYTE_BLOCK <= byte) leads_before_block_[next_block++] = n;
        if (n % CHAR_BLOCK == 0) {
            block_byte_.push_back(static_cast<std::uint32_t>(byte));
            block_start = byte;
        }
        byte_in_block_.push_back(static_cast<std::uint8_t>(byte - block_start));
    };
    for (std::size_t i = 0; i < t.size(); ++n) {
        note_char(i);
        const auto b = static_cast<unsigned char>(t[i]);
        if (b < 0x80) {
            chars.push_back(b);
            ++i;
            continue;
        }
        const auto [c, w] = utf8::decode_at(t, i);
        chars.push_back(c);
        // Ill-formed bytes: a character that does not begin with a lead byte or holds one.
        bool whole = !utf8::is_continuation(t[i]);
        for (std::size_t k = 1; k < w; ++k) whole = whole && utf8::is_continuation(t[i + k]);
        ill_formed = ill_formed || !whole;
        i += w;
    }
    // The end, and blocks that begin inside the last character.
    note_char(t.size());
    if (!ill_formed) return;
    // Where the walk's characters do not begin exactly at the lead bytes, counting lead bytes would
    // cut the text elsewhere: such a text keeps a table of every byte's character.
    ill_formed_table_.resize(t.size() + 1);
    for (std::size_t c = 0; c < chars.size(); ++c)
        std::fill(ill_formed_table_.begin() + static_cast<std::ptrdiff_t>(byte_of(c)),
                  ill_formed_table_.begin() + static_cast<std::ptrdiff_t>(byte_of(c + 1)), static_cast<std::uint32_t>(c));
    ill_formed_table_[t.size()] = static_cast<std::uint32_t>(chars.size());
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
