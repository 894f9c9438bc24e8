// CharText and the Unicode character tests.
#include "quorl/char_text.h"

#include <algorithm>
#include <string>

#include <unicode/uchar.h>

#include "quorl/error.h"
#include "quorl/utf8.h"

namespace quorl {

void CharText::point_at_tables() {
    leads_before_block_ = tables_->leads_before_block.data();
    block_byte_ = tables_->block_byte.data();
    byte_in_block_ = tables_->byte_in_block.data();
    ill_formed_table_ = tables_->ill_formed_table.empty() ? nullptr : tables_->ill_formed_table.data();
}

CharText::CharText(std::string_view t) : text(t) {
    // Positions are 32-bit. Texts reach the engine through bounded readers, far below this.
    if (t.size() >= MAX_BYTES) panic("CharText: text of " + std::to_string(t.size()) + " bytes is too long");
    if (std::ranges::all_of(t, [](char b) { return static_cast<unsigned char>(b) < 0x80; })) {
        ascii_ = true;
        chars.assign(t.begin(), t.end());
        return;
    }
    const std::size_t count = utf8::char_count(t);
    auto tables = std::make_shared<Tables>();
    auto& leads_before_block = tables->leads_before_block;
    auto& block_byte = tables->block_byte;
    auto& byte_in_block = tables->byte_in_block;
    chars.reserve(count);
    byte_in_block.reserve(count + 1);
    block_byte.reserve(count / CHAR_BLOCK + 1);
    leads_before_block.resize(t.size() / BYTE_BLOCK + 1);
    std::uint32_t n = 0;
    bool ill_formed = false;
    std::size_t block_start = 0;
    std::size_t next_block = 0;  // the next 16-byte block whose count is due
    auto note_char = [&](std::size_t byte) {
        while (next_block * BYTE_BLOCK <= byte) leads_before_block[next_block++] = n;
        if (n % CHAR_BLOCK == 0) {
            block_byte.push_back(static_cast<std::uint32_t>(byte));
            block_start = byte;
        }
        byte_in_block.push_back(static_cast<std::uint8_t>(byte - block_start));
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
    tables_ = tables;
    point_at_tables();
    if (!ill_formed) return;
    // Where the walk's characters do not begin exactly at the lead bytes, counting lead bytes would
    // cut the text elsewhere: such a text keeps a table of every byte's character.
    auto& table = tables->ill_formed_table;
    table.resize(t.size() + 1);
    for (std::size_t c = 0; c < chars.size(); ++c)
        std::fill(table.begin() + static_cast<std::ptrdiff_t>(byte_of(c)),
                  table.begin() + static_cast<std::ptrdiff_t>(byte_of(c + 1)), static_cast<std::uint32_t>(c));
    table[t.size()] = static_cast<std::uint32_t>(chars.size());
    point_at_tables();
}

CharText::CharText(std::string_view t, std::vector<char32_t> cs) : text(t), chars(std::move(cs)) {
    build_from_widths();
}

void CharText::build_from_widths() {
    const std::string_view t = text;
    if (t.size() >= MAX_BYTES) panic("CharText: text of " + std::to_string(t.size()) + " bytes is too long");
    const std::size_t count = chars.size();
    if (count == t.size() && std::ranges::all_of(chars, [](char32_t c) { return c < 0x80; })) {
        ascii_ = true;  // one byte each: the widths add up
        return;
    }
    auto tables = std::make_shared<Tables>();
    auto& leads_before_block = tables->leads_before_block;
    auto& block_byte = tables->block_byte;
    auto& byte_in_block = tables->byte_in_block;
    byte_in_block.resize(count + 1);
    block_byte.resize(count / CHAR_BLOCK + 1);
    leads_before_block.resize(t.size() / BYTE_BLOCK + 1);
    // The same tables as the decoding walk writes, each character's byte offset summed from widths.
    std::size_t byte = 0, block_start = 0, next_block = 0;
    for (std::size_t n = 0;; ++n) {
        const std::size_t last_block = std::min(byte, t.size()) / BYTE_BLOCK;
        for (; next_block <= last_block; ++next_block) leads_before_block[next_block] = static_cast<std::uint32_t>(n);
        if (n % CHAR_BLOCK == 0) {
            block_byte[n / CHAR_BLOCK] = static_cast<std::uint32_t>(byte);
            block_start = byte;
        }
        byte_in_block[n] = static_cast<std::uint8_t>(byte - block_start);
        if (n == count) break;
        byte += utf8::encoded_width(chars[n]);
    }
    if (byte != t.size())
        panic("CharText: " + std::to_string(count) + " characters of " + std::to_string(byte) +
              " bytes for a text of " + std::to_string(t.size()));
    tables_ = std::move(tables);
    point_at_tables();
}

CharText::CharText(std::string_view t, std::vector<char32_t> cs, const CharText& same) : text(t), chars(std::move(cs)) {
    // Ill-formed text has other widths than its characters' own (a replacement character for a
    // single bad byte): only well-formed tables are shared.
    if (same.ill_formed_table_ || t.size() != same.text.size() || chars.size() != same.chars.size()) {
        build_from_widths();
        return;
    }
    ascii_ = same.ascii_;
    tables_ = same.tables_;
    if (tables_) point_at_tables();
    QUORL_DCHECK(std::ranges::equal(
        chars, same.chars, [](char32_t a, char32_t b) { return utf8::encoded_width(a) == utf8::encoded_width(b); }));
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
