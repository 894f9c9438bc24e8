// The pieces of the PDF readers that tests look at one by one: loading through qpdf, bounded stream
// reading, the CMaps, the font repair and the text extractor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "quorl/error.h"

namespace quorl::pdf {

// --- qpdf ---

// A document loaded from bytes with warnings silenced. Throws what qpdf throws.
std::unique_ptr<QPDF> load(std::string_view bytes);

// The stream's data with filters undone up to `level`, refused (std::length_error) beyond `cap` bytes
// while it is still being decoded, so that a small compressed stream cannot fill the memory.
// Throws what qpdf throws; false in `ok` when qpdf could not undo the filters.
std::string stream_data(QPDFObjectHandle stream, qpdf_stream_decode_level_e level, std::uint64_t cap,
                        bool* ok = nullptr);

// --- CMaps ---

// A code space range: codes of `bytes` bytes whose every byte lies between the bytes of low and high.
struct CodeRange {
    std::size_t bytes = 1;
    std::uint32_t low = 0;
    std::uint32_t high = 0;
};

struct CMap {
    std::vector<CodeRange> codespace;
    // (code length, code) -> text (UTF-8).
    std::map<std::pair<std::size_t, std::uint32_t>, std::string> unicode;
    // CID ranges: (bytes, low, high) -> first CID.
    struct CidRange {
        std::size_t bytes;
        std::uint32_t low, high, cid;
    };
    std::vector<CidRange> cids;
};

// Parses the code space, bfchar/bfrange and cidchar/cidrange sections of a CMap program. Ranges given
// with leading zero bytes on both ends ("<0000> <0080>") stand for the shorter codes. Never fails:
// what cannot be read is left out. At most `max_entries` mappings are taken in.
CMap parse_cmap(std::string_view program, std::size_t max_entries = 1u << 20);

// The 261-byte encoding CMap "QuorlGBK": one-byte codes 00..80, two-byte codes 8140..FEFE.
const std::string& gbk_encoding_cmap();
// The GBK ToUnicode CMap: one-byte ASCII, then every two-byte GBK code that decodes to one BMP char.
const std::string& gbk_to_unicode_cmap();

// --- Font repair ---

struct FontFix {
    QPDFObjGen font;
    bool has_to_unicode = false;
};

// Finds the Type0 fonts with a predefined simplified-Chinese encoding CMap and repairs them (see
// pdf.h). Returns the fonts repaired, in ascending object order.
std::vector<FontFix> fix_gb_fonts(QPDF& pdf);

// --- Text extraction ---

// The text of every page in page order, one line per printed line, pages separated by a blank line.
// After a page's own text come the texts its annotations show (form field values, free text,
// stamps: their appearances as viewers draw them), each from a new line; `shown`, when given,
// receives their byte ranges in the text. Fails with the reason when a stream or the text is over
// its cap; throws what qpdf throws on a damaged document.
Result<std::string> extract_text(QPDF& pdf, std::vector<std::pair<std::size_t, std::size_t>>* shown = nullptr);

}  // namespace quorl::pdf
