// CharText: a text prepared for detection.
//
// Patterns match UTF-8 bytes; every detector turns a match's byte range [bs, be) into the character
// range [ch(bs), ch(be)) at once, so byte offsets never leave a detector; ch(text.size()) is the
// character count, so the end of a match at the end of the text is a valid position. byte_of goes the
// other way.
//
// Both directions are kept small, since a detection holds the CharText of its whole text: a byte's
// character is the count of characters that begin before its 16-byte block plus those that begin
// inside the block before it, and a character's byte is the offset of its 64-character block plus
// a one-byte distance from there (64 characters span at most 256 bytes). Ill-formed bytes, which
// the walk may cut elsewhere than at lead bytes, keep a plain table of every byte's character. A text
// of ASCII alone (a CSV export of digit rows) keeps no table: its bytes are its characters. A text
// made from another by replacing characters with ones of the same widths shares the other's tables.
//
// A CharText borrows its string: it must not outlive it. The text must be valid UTF-8 (texts from
// outside are validated on entry with utf8::sanitize).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quorl/check.h"
#include "quorl/utf8.h"

namespace quorl {

class CharText {
public:
    // Character positions are 32-bit; a text of MAX_BYTES or more is a programming error (panics):
    // callers refuse such texts before (see Engine::detect_with).
    static constexpr std::size_t MAX_BYTES = 0xFFFF'FFFFu;

    explicit CharText(std::string_view text);
    // A text whose characters the caller has already (a piece gathered from another CharText's
    // characters and written out as UTF-8): its tables are built from the characters' widths, without
    // decoding the bytes again. `chars` must be exactly the characters of `text` (panics when their
    // widths do not add up to its length).
    CharText(std::string_view text, std::vector<char32_t> chars);
    // A text whose characters each have the UTF-8 width of the character at the same place of `same`
    // (a copy with some characters replaced, written out as UTF-8): it shares `same`'s tables instead
    // of building its own, the same tables as the constructor above builds. When `same` is ill-formed
    // or of other lengths it builds them as that constructor does. The widths are the caller's promise
    // (checked in debug builds).
    CharText(std::string_view text, std::vector<char32_t> chars, const CharText& same);

    std::string_view text;
    std::vector<char32_t> chars;

    std::size_t size() const { return chars.size(); }
    // The characters [start, end) as UTF-8. Bounds outside 0 <= start <= end <= size() are a
    // programming error and panic.
    std::string slice(std::size_t start, std::size_t end) const;
    // Index of the character that holds byte `byte` (0..text.size(); text.size() gives size()).
    std::size_t ch(std::size_t byte) const {
        QUORL_DCHECK(byte <= text.size());
        if (ascii_) return byte;
        if (ill_formed_table_) return ill_formed_table_[byte];
        const std::size_t from = byte & ~(BYTE_BLOCK - 1);
        std::size_t n = leads_before_block_[from / BYTE_BLOCK];
        const std::size_t len = byte - from;
        const char* p = text.data() + from;
        if (from + BYTE_BLOCK <= text.size()) {
            // The whole block lies inside the text: count the continuation bytes word by word.
            constexpr std::uint64_t HIGH = 0x8080808080808080ull;
            std::uint64_t lo, hi;
            std::memcpy(&lo, p, 8);
            std::memcpy(&hi, p + 8, 8);
            const std::uint64_t cont_lo = lo & ~(lo << 1) & HIGH, cont_hi = hi & ~(hi << 1) & HIGH;
            // One bit per byte (bit 7): summed by a multiply (no popcount instruction on the base
            // target). Each byte holds 0 or 1, so the sums of at most 16 fit in the top byte.
            constexpr std::uint64_t ONES = 0x0101010101010101ull;
            const std::uint64_t lo_bits = len < 8 ? cont_lo & ((std::uint64_t{1} << (8 * len)) - 1) : cont_lo;
            const std::uint64_t hi_bits = len < 8 ? 0 : cont_hi & ((std::uint64_t{1} << (8 * (len - 8))) - 1);
            const std::size_t cont = static_cast<std::size_t>((((lo_bits >> 7) + (hi_bits >> 7)) * ONES) >> 56);
            n += len - cont;
        } else {
            for (std::size_t k = 0; k < len; ++k) n += (static_cast<unsigned char>(p[k]) & 0xC0) != 0x80;
        }
        // A byte inside a character belongs to the character whose lead was counted last.
        if (byte < text.size() && (static_cast<unsigned char>(p[len]) & 0xC0) == 0x80) --n;
        return n;
    }
    // Byte offset where character `index` begins (0..size(); size() gives text.size()).
    std::size_t byte_of(std::size_t index) const {
        QUORL_DCHECK(index <= size());
        if (ascii_) return index;
        return block_byte_[index / CHAR_BLOCK] + byte_in_block_[index];
    }

private:
    static constexpr std::size_t BYTE_BLOCK = 16;
    static constexpr std::size_t CHAR_BLOCK = 64;
    struct Tables {
        std::vector<std::uint32_t> leads_before_block;  // per 16-byte block (and one past the end)
        std::vector<std::uint32_t> block_byte;          // per 64-character block
        std::vector<std::uint8_t> byte_in_block;        // per character, and one for the end
        std::vector<std::uint32_t> ill_formed_table;    // per byte and one, for ill-formed text only
    };
    // The accessors read the tables through these pointers (into *tables_, which copies share).
    void point_at_tables();
    void build_from_widths();  // the tables of `text` from the widths of `chars`
    std::shared_ptr<const Tables> tables_;
    const std::uint32_t* leads_before_block_ = nullptr;
    const std::uint32_t* block_byte_ = nullptr;
    const std::uint8_t* byte_in_block_ = nullptr;
    const std::uint32_t* ill_formed_table_ = nullptr;  // null unless the text is ill-formed
    bool ascii_ = false;                               // every byte a character: no table at all
};

// Character tests: the detectors', the pipeline's, OCR's and the regular expressions' one home for
// them. UTF-8 encoding and decoding live in utf8.h.
namespace chars {

inline bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
inline bool is_ascii_alpha(char32_t c) { return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'); }
inline bool is_ascii_alnum(char32_t c) { return is_ascii_digit(c) || is_ascii_alpha(c); }
inline bool is_ascii_upper(char32_t c) { return c >= U'A' && c <= U'Z'; }
inline bool is_ascii_lower(char32_t c) { return c >= U'a' && c <= U'z'; }
// A CJK ideograph of the basic block, U+4E00..U+9FFF.
inline bool is_cjk(char32_t c) { return c >= 0x4E00 && c <= 0x9FFF; }

// The Unicode White_Space property as ranges of code points [lo, hi], ascending: the one table of
// white space (the regular expressions build their \s from it too).
struct Range {
    char32_t lo, hi;
};
inline constexpr Range WHITE_SPACE[] = {{0x09, 0x0D},     {0x20, 0x20},     {0x85, 0x85},     {0xA0, 0xA0},
                                        {0x1680, 0x1680}, {0x2000, 0x200A}, {0x2028, 0x2029}, {0x202F, 0x202F},
                                        {0x205F, 0x205F}, {0x3000, 0x3000}};
// The Unicode White_Space property.
constexpr bool is_white_space(char32_t c) {
    if (c > std::end(WHITE_SPACE)[-1].hi) return false;  // most characters, ideographs included
    for (const Range& r : WHITE_SPACE) {
        if (c < r.lo) return false;
        if (c <= r.hi) return true;
    }
    return false;
}
// Unicode Alphabetic / Numeric tests (as used by "is a letter", "is a digit" in the detectors).
bool is_alphabetic(char32_t c);
bool is_numeric(char32_t c);
bool is_alphanumeric(char32_t c);

// True when c is one of the characters of `set`.
inline bool in_set(char32_t c, std::u32string_view set) { return set.find(c) != std::u32string_view::npos; }

}  // namespace chars
}  // namespace quorl
