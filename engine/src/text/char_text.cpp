// CharText and the Unicode character tests.
#include "quorl/char_text.h"

#include <algorithm>
#include <string>

#include <unicode/uchar.h>

#include "quorl/error.h"
#include "quorl/utf8.h"

namespace quorl {

CharText::CharText(std::string_view t) : text(t) {
    // Positions are 32-bit. Texts reach the engine through bounded readers, far below this.
    if (t.size() >= MAX_BYTES) panic("CharText: text of " + std::to_string(t.size()) + " bytes is too long");
    if (std::ranges::all_of(t, [](char b) { return static_cast<unsigned char>(b) < 0x80; })) {
        ascii_ = true;
        chars.assign(t.begin(), t.end());
        return;
    }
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
                  ill_formed_table_.begin() + static_cast<std::ptrdiff_t>(byte_of(c + 1)),
                  static_cast<std::uint32_t>(c));
    ill_formed_table_[t.size()] = static_cast<std::uint32_t>(chars.size());
}

CharText::CharText(std::string_view t, std::vector<char32_t> cs) : text(t), chars(std::move(cs)) {
    if (t.size() >= MAX_BYTES) panic("CharText: text of " + std::to_string(t.size()) + " bytes is too long");
    const std::size_t count = chars.size();
    if (count == t.size() && std::ranges::all_of(chars, [](char32_t c) { return c < 0x80; })) {
        ascii_ = true;  // one byte each: the widths add up
        return;
    }
    byte_in_block_.resize(count + 1);
    block_byte_.resize(count / CHAR_BLOCK + 1);
    leads_before_block_.resize(t.size() / BYTE_BLOCK + 1);
    // The same tables as the decoding walk writes, each character's byte offset summed from widths.
    std::size_t byte = 0, block_start = 0, next_block = 0;
    for (std::size_t n = 0;; ++n) {
        const std::size_t last_block = std::min(byte, t.size()) / BYTE_BLOCK;
        for (; next_block <= last_block; ++next_block) leads_before_block_[next_block] = static_cast<std::uint32_t>(n);
        if (n % CHAR_BLOCK == 0) {
            block_byte_[n / CHAR_BLOCK] = static_cast<std::uint32_t>(byte);
            block_start = byte;
        }
        byte_in_block_[n] = static_cast<std::uint8_t>(byte - block_start);
        if (n == count) break;
        byte += utf8::encoded_width(chars[n]);
    }
    if (byte != t.size())
        panic("CharText: " + std::to_string(count) + " characters of " + std::to_string(byte) +
              " bytes for a text of " + std::to_string(t.size()));
}

std::string CharText::slice(std::size_t start, std::size_t end) const {
    if (start > end || end > chars.size()) {
        panic("CharText::slice out of range: " + std::to_string(start) + ".." + std::to_string(end) + " of " +
              std::to_string(chars.size()));
    }
    return utf8::encode(chars.data() + start, chars.data() + end);
}

namespace chars {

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

}  // namespace chars
}  // namespace quorl
