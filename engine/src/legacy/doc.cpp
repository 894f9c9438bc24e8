// The Word 97-2003 reader: FIB, complex part, piece table, then two passes over the joined text
// (fields and special characters, then paragraphs and table rows).
#include <cstdint>
#include <string>
#include <vector>

#include "quorl/char_text.h"
#include "quorl/legacy.h"
#include "quorl/ole.h"
#include "quorl/utf8.h"
#include "util/text_codec.h"
#include "util/little_endian.h"

namespace quorl::legacy {
namespace {

constexpr std::uint16_t kWordIdent = 0xA5EC;
constexpr std::uint16_t kFlagEncrypted = 0x0100;
constexpr std::uint16_t kFlagTable1 = 0x0200;
constexpr std::uint32_t kCompressed = 0x40000000;

using le::u16;
using le::u32;

std::unexpected<Error> incomplete() { return fail(kIncomplete); }

// The PlcPcd of the first Pcdt in the complex part, cut to the end of the complex part.
Result<std::string_view> piece_table(std::string_view clx) {
    std::size_t pos = 0;
    while (pos < clx.size()) {
        const auto type = static_cast<unsigned char>(clx[pos]);
        const std::size_t left = clx.size() - pos;
        if (type == 1) {
            if (left < 3) return incomplete();
            pos += 3 + u16(clx, pos + 1);
        } else if (type == 2) {
            if (left < 5) return incomplete();
            const std::uint64_t length = u32(clx, pos + 1);
            const std::size_t avail = left - 5;
            return clx.substr(pos + 5, length < avail ? static_cast<std::size_t>(length) : avail);
        } else {
            return fail(kNoPieceTable);
        }
    }
    return fail(kNoPieceTable);
}

// The decoded pieces, joined in descriptor order.
Result<std::string> piece_text(std::string_view plc, std::string_view wd) {
    std::string text;
    if (plc.size() < 4) return incomplete();
    if (plc.size() - 4 < 12) return text;
    const std::size_t n = (plc.size() - 4) / 12;
    // Pieces of a sound file are distinct stretches of the WordDocument stream, so together they
    // never read more than it holds; allow twice that for odd writers, and refuse a piece table
    // that points many pieces at the same bytes to blow one small file up into gigabytes of text.
    const std::uint64_t budget = 2 * static_cast<std::uint64_t>(wd.size());
    std::uint64_t read = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t fc_at = 4 * (n + 1) + 8 * k + 2;
        if (4 * k + 8 > plc.size() || fc_at + 4 > plc.size()) return incomplete();
        const std::uint32_t cp0 = u32(plc, 4 * k), cp1 = u32(plc, 4 * k + 4);
        const std::uint64_t chars = cp1 < cp0 ? 0 : cp1 - cp0;
        const std::uint32_t fc = u32(plc, fc_at);
        const bool compressed = (fc & kCompressed) != 0;
        const std::uint64_t offset = compressed ? (fc & ~0xC0000000u) / 2 : fc;
        const std::uint64_t length = compressed ? chars : 2 * chars;
        if (offset > wd.size() || wd.size() - offset < length) return incomplete();
        read += length;
        if (read > budget) return incomplete();
        const std::string_view bytes = wd.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
        text += compressed ? codec::bom_or_cp1252(bytes) : codec::utf16le(bytes);
    }
    return text;
}

// Field instructions out, field results in; special characters mapped.
std::string clean_fields(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::vector<bool> fields;  // one per open field: true while in its instruction
    for (std::size_t i = 0; i < text.size();) {
        const auto d = utf8::decode_at(text, i);
        i += d.width;
        const char32_t c = d.c;
        if (c == 0x13) {
            fields.push_back(true);
            continue;
        }
        if (c == 0x14) {
            if (!fields.empty()) fields.back() = false;
            continue;
        }
        if (c == 0x15) {
            if (!fields.empty()) fields.pop_back();
            continue;
        }
        if (!fields.empty() && fields.back()) continue;
        switch (c) {
            case 0x01:
            case 0x02:
            case 0x03:
            case 0x04:
            case 0x05:
            case 0x08:
            case 0x1F: break;
            case 0x0B:
            case 0x0C:
            case 0x0E: out += '\r'; break;
            case 0x1E: out += '-'; break;
            case 0xA0: out += ' '; break;
            default: utf8::append(out, c);
        }
    }
    return out;
}

std::string trim_end(std::string_view text) {
    const std::string_view t = utf8::trim(text);
    // trim() also cut the front; keep the front as it was.
    const std::size_t front = static_cast<std::size_t>(t.data() - text.data());
    return std::string(text.substr(0, t.empty() ? 0 : front + t.size()));
}

bool only_white_space(std::string_view text) { return utf8::trim(text).empty(); }

// Paragraphs and table rows from paragraph (0x0D), cell and row-end (0x07) marks.
std::vector<Block> blocks_of(std::string_view text) {
    std::vector<Block> blocks;
    std::string para;
    std::vector<std::string> cells;
    std::vector<std::vector<std::string>> rows;
    bool cell_ended = false;
    for (std::size_t i = 0; i < text.size();) {
        const auto d = utf8::decode_at(text, i);
        const std::string_view ch = text.substr(i, d.width);
        i += d.width;
        if (d.c == 0x07) {
            if (cell_ended && para.empty()) {
                rows.push_back(std::move(cells));
                cells.clear();
                cell_ended = false;
            } else {
                cells.push_back(trim_end(para));
                para.clear();
                cell_ended = true;
            }
        } else if (d.c == 0x0D) {
            if (!cells.empty()) {
                para += '\n';
            } else {
                if (!rows.empty()) {
                    blocks.push_back(Table{std::move(rows)});
                    rows.clear();
                }
                blocks.push_back(Para{std::move(para)});
                para.clear();
            }
            cell_ended = false;
        } else {
            para.append(ch);
            cell_ended = false;
        }
    }
    if (!cells.empty()) rows.push_back(std::move(cells));
    if (!rows.empty()) blocks.push_back(Table{std::move(rows)});
    if (!only_white_space(para)) blocks.push_back(Para{std::move(para)});
    return blocks;
}

}  // namespace

Result<std::vector<Block>> read_doc(std::string_view bytes) {
    auto ole = Ole::open(bytes);
    if (!ole) return std::unexpected(std::move(ole.error()));
    auto word = ole->stream("WordDocument");
    if (!word) return std::unexpected(std::move(word.error()));
    const std::string_view wd = *word;

    if (wd.size() < 2) return incomplete();
    if (u16(wd, 0) != kWordIdent) return fail(kNotWord);
    if (wd.size() < 12) return incomplete();
    const std::uint16_t flags = u16(wd, 10);
    if (flags & kFlagEncrypted) return fail(kWordPassword, Error::Code::Password);

    auto table = ole->stream((flags & kFlagTable1) ? "1Table" : "0Table");
    if (!table) return std::unexpected(std::move(table.error()));

    if (wd.size() < 34) return incomplete();
    const std::size_t csw = u16(wd, 32);
    if (wd.size() < 2 * csw + 36) return incomplete();
    const std::size_t cslw = u16(wd, 34 + 2 * csw);
    const std::size_t b = 36 + 2 * csw + 4 * cslw;
    if (wd.size() < b + 270 || wd.size() < b + 274) return incomplete();
    const std::uint64_t clx_at = u32(wd, b + 266), clx_len = u32(wd, b + 270);
    if (table->size() < clx_at + clx_len) return incomplete();
    const std::string_view clx =
        std::string_view(*table).substr(static_cast<std::size_t>(clx_at), static_cast<std::size_t>(clx_len));

    auto plc = piece_table(clx);
    if (!plc) return std::unexpected(std::move(plc.error()));
    auto text = piece_text(*plc, wd);
    if (!text) return std::unexpected(std::move(text.error()));
    return blocks_of(clean_fields(*text));
}

}  // namespace quorl::legacy
