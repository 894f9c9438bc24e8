// Legacy text decoders: UTF-16 with unpaired surrogates repaired, and windows-1252.
#include "text_codec.h"

#include <array>
#include <cstdint>

#include "quorl/utf8.h"

namespace quorl::codec {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Code units to UTF-8: surrogate pairs joined, an unpaired surrogate becomes U+FFFD.
template <class Unit>
std::string utf16(std::size_t units, Unit unit) {
    std::string out;
    // Each code unit gives at most three UTF-8 bytes, and a surrogate pair gives four from two
    // units, so this reserve is always enough.
    out.reserve(units * 3);
    for (std::size_t k = 0; k < units; ++k) {
        const char32_t u = unit(k);
        // A high surrogate in the last position has no partner, so it falls through to the
        // replacement below.
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
            const char32_t low = unit(k + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // For example, D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // U+1F600.
                utf8::append(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++k;
                continue;
            }
        }
        // A lone low surrogate, or a high one not followed by a low one, becomes U+FFFD; the unit
        // after an unmatched high surrogate is not consumed and is decoded on its own next time
        // round.
        utf8::append(out, (u >= 0xD800 && u <= 0xDFFF) ? kReplacement : u);
    }
    return out;
}

template <bool Little>
std::string utf16_bytes(std::string_view bytes) {
    // Integer division drops a trailing odd byte.
    return utf16(bytes.size() / 2, [&](std::size_t k) -> char32_t {
        const auto a = static_cast<unsigned char>(bytes[2 * k]);
        const auto b = static_cast<unsigned char>(bytes[2 * k + 1]);
        return Little ? (char32_t(b) << 8 | a) : (char32_t(a) << 8 | b);
    });
}

// windows-1252 bytes 0x80..0x9F; the undefined five keep their C1 code point.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

std::string utf16le(std::string_view bytes) { return utf16_bytes<true>(bytes); }
std::string utf16be(std::string_view bytes) { return utf16_bytes<false>(bytes); }
std::string utf16(std::u16string_view units) {
    return utf16(units.size(), [&](std::size_t k) -> char32_t { return units[k]; });
}

std::string to_utf16le(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    const auto put = [&](char32_t unit) {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>((unit >> 8) & 0xFF);
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto d = utf8::decode_at(text, i);
        i += d.width;
        char32_t c = d.c;
        if (c >= 0x10000) {
            c -= 0x10000;
            // For example, U+1F600 leaves c = 0xF600, giving the units D83D and DE00.
            put(0xD800 + (c >> 10));
            put(0xDC00 + (c & 0x3FF));
        } else {
            // `put` writes the low byte first; every code point below 0x10000 fits in two bytes.
            put(c);
        }
    }
    return out;
}

// Only 0x80..0x9F go through the table, indexed from 0x80; every other byte is its own Latin-1
// code point.
char32_t cp1252_char(unsigned char b) { return b >= 0x80 && b <= 0x9F ? char32_t(kHigh[b - 0x80]) : char32_t(b); }

std::string cp1252(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        // ASCII bytes are copied as they are; every other byte becomes two or three UTF-8 bytes.
        if (b < 0x80) out += ch;
        else utf8::append(out, cp1252_char(b));
    }
    return out;
}

std::string bom_or_cp1252(std::string_view bytes) {
    // `substr` clamps to the input, so input shorter than the mark compares unequal instead of
    // throwing.
    auto starts = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
    if (starts("\xEF\xBB\xBF")) return utf8::sanitize(bytes.substr(3));
    if (starts("\xFF\xFE")) return utf16le(bytes.substr(2));
    if (starts("\xFE\xFF")) return utf16be(bytes.substr(2));
    return cp1252(bytes);
}

}  // namespace quorl::codec
