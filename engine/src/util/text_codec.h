// Decoders for the 8-bit and UTF-16 text of legacy binary formats (compound-file names, Word pieces,
// PowerPoint text atoms, workbook strings). None of them fails: bytes that spell no character become
// U+FFFD, so a damaged file still gives text. And the one encoder of UTF-16 (parts read from UTF-16
// written back, values searched for in binary data).
#pragma once

#include <string>
#include <string_view>

namespace quorl::codec {

// UTF-16 little- / big-endian code units to UTF-8. A trailing odd byte is dropped; an unpaired
// surrogate becomes U+FFFD.
std::string utf16le(std::string_view bytes);
std::string utf16be(std::string_view bytes);
// The same for code units already read.
std::string utf16(std::u16string_view units);

// UTF-8 text to UTF-16LE code units, without a byte-order mark: characters as utf8::decode_at reads
// them, those beyond U+FFFF as surrogate pairs.
std::string to_utf16le(std::string_view text);

// The code point of one windows-1252 byte, as cp1252 maps it.
char32_t cp1252_char(unsigned char b);

// windows-1252 to UTF-8 through the full 256-entry table: 0x00..0x7F and 0xA0..0xFF are the Latin-1
// code points, 0x80..0x9F the windows-1252 punctuation, and the five bytes windows-1252 leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) the C1 control with the same number.
std::string cp1252(std::string_view bytes);

// 8-bit text that may start with a byte-order mark: EF BB BF decodes the rest as UTF-8 (ill-formed
// sequences become U+FFFD), FF FE as UTF-16LE, FE FF as UTF-16BE (the mark itself is dropped); text
// without a mark is windows-1252.
std::string bom_or_cp1252(std::string_view bytes);

}  // namespace quorl::codec
