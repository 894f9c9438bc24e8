// Builds the streams of Word and PowerPoint 97-2003 files for the tests: a WordDocument stream with
// a FIB and text pieces plus the table stream with its piece table, and PowerPoint record streams.
// Both are wrapped into compound files by cfb_builder.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cfb_builder.h"

namespace quorl::test_legacy {

namespace cfb = quorl::test_cfb;

// ---- Word ----

struct Piece {
    std::string bytes;        // as stored in the WordDocument stream
    bool compressed = false;  // 8-bit (true) or UTF-16LE
};

inline Piece unicode(const std::u16string& text) { return {cfb::utf16le(text), false}; }
inline Piece compressed(const std::string& bytes) { return {bytes, true}; }

struct Doc {
    std::vector<Piece> pieces = {};
    std::uint16_t flags = 0x0200;  // table stream "1Table"
    std::vector<std::u16string> table_names = {u"1Table"};
    std::string clx_prefix = {};  // entries before the Pcdt (e.g. a Prc)
    // Overrides: the raw PlcPcd instead of the one built from the pieces; a shorter stream.
    bool raw_plc = false;
    std::string plc = {};
    std::size_t cut_word = 0;  // when non-zero, the WordDocument stream is cut to this many bytes
    std::uint16_t ident = 0xA5EC;
};

constexpr std::size_t kTextAt = 1024;  // where the pieces' bytes start in the WordDocument stream

// The WordDocument and table streams.
inline std::pair<std::string, std::string> doc_streams(const Doc& d) {
    std::string word(kTextAt, '\0');
    cfb::set16(word, 0, d.ident);
    cfb::set16(word, 2, 0x00C1);  // nFib
    cfb::set16(word, 10, d.flags);
    cfb::set16(word, 32, 14);                    // csw
    cfb::set16(word, 34 + 2 * 14, 22);           // cslw
    const std::size_t b = 36 + 2 * 14 + 4 * 22;  // 152
    cfb::set16(word, b, 0x00B7);                 // count of fc/lcb pairs (not read)

    std::string cps, pcds;
    std::uint32_t cp = 0;
    cfb::put32(cps, cp);
    for (const auto& p : d.pieces) {
        const std::uint32_t offset = static_cast<std::uint32_t>(word.size());
        word += p.bytes;
        cp += static_cast<std::uint32_t>(p.compressed ? p.bytes.size() : p.bytes.size() / 2);
        cfb::put32(cps, cp);
        cfb::put16(pcds, 0);
        cfb::put32(pcds, p.compressed ? (offset * 2) | 0x40000000u : offset);
        cfb::put16(pcds, 0);
    }
    const std::string plc = d.raw_plc ? d.plc : cps + pcds;
    std::string clx = d.clx_prefix;
    clx += '\x02';
    cfb::put32(clx, static_cast<std::uint32_t>(plc.size()));
    clx += plc;

    std::string table(16, 'T');  // something before the complex part
    const std::uint32_t clx_at = static_cast<std::uint32_t>(table.size());
    table += clx;
    cfb::set32(word, b + 266, clx_at);
    cfb::set32(word, b + 270, static_cast<std::uint32_t>(clx.size()));
    if (d.cut_word) word.resize(d.cut_word);
    return {word, table};
}

inline std::string doc_file(const Doc& d) {
    auto [word, table] = doc_streams(d);
    std::vector<cfb::Stream> streams = {{u"WordDocument", word}};
    for (const auto& name : d.table_names) streams.push_back({name, table});
    return cfb::build(streams).bytes;
}

// A .doc of one Unicode piece.
inline std::string doc_of(const std::u16string& text) { return doc_file({.pieces = {unicode(text)}}); }

// ---- PowerPoint ----

inline std::string record(std::uint16_t type, const std::string& body, std::uint16_t instance = 0,
                          std::uint16_t version = 0) {
    std::string r;
    cfb::put16(r, static_cast<std::uint32_t>(version | (instance << 4)));
    cfb::put16(r, type);
    cfb::put32(r, static_cast<std::uint32_t>(body.size()));
    return r + body;
}
inline std::string container(std::uint16_t type, const std::string& children, std::uint16_t instance = 0) {
    return record(type, children, instance, 0x0F);
}
inline std::string chars_atom(const std::u16string& text) { return record(4000, cfb::utf16le(text)); }
inline std::string bytes_atom(const std::string& bytes) { return record(4008, bytes); }

constexpr std::uint16_t kDocument = 1000, kSlide = 1006, kNotes = 1008, kSlidePersist = 1011, kMainMaster = 1016,
                        kPPDrawing = 1036, kHandout = 4041, kSlideList = 4080;

// A "Current User" stream; `encrypted` writes the header token of an encrypted document.
inline std::string current_user(bool encrypted) {
    std::string body;
    cfb::put32(body, 0x14);
    cfb::put32(body, encrypted ? 0xF3D1C4DFu : 0xE391C05Fu);
    body += std::string(16, '\0');
    return record(0x0FF6, body);
}

inline std::string ppt_file(const std::string& stream, bool encrypted_user = false,
                            std::vector<cfb::Stream> extra = {}) {
    std::vector<cfb::Stream> streams = {{u"PowerPoint Document", stream},
                                        {u"Current User", current_user(encrypted_user)}};
    for (auto& s : extra) streams.push_back(std::move(s));
    return cfb::build(streams).bytes;
}

}  // namespace quorl::test_legacy
