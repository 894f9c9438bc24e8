// CMap programs: the code space, the Unicode mappings of a ToUnicode CMap and the CID mappings of an
// encoding CMap; and the two CMaps the GBK font repair adds.
#include <unicode/ucnv.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "pdf_internal.h"
#include "util/text_codec.h"
#include "quorl/char_text.h"
#include "quorl/utf8.h"

namespace quorl::pdf {

namespace {

// One token of a CMap program. A default-constructed Tok has type End, and next() returns it once
// the input runs out; for Hex tokens, text holds the bytes after the hex digits are decoded.
struct Tok {
    enum Type { Hex, Number, Word, Open, Close, End } type = End;
    std::string text;  // Hex: the decoded bytes; Number, Word: the token
};

// Splits a CMap program into tokens, one per call to next(). It reads the viewed text in place, so
// that text must outlive the lexer. Names, `<<`, `>>` and braces are not modelled and come out as
// Word tokens.
class Lexer {
public:
    explicit Lexer(std::string_view s) : s_(s) {}

    // Skips whitespace and `%` comments, then chooses the token kind from its first character.
    Tok next() {
        while (i_ < s_.size()) {
            const char c = s_[i_];
            // A comment runs to the end of its line; the line break itself is skipped as
            // whitespace on the next pass of the loop.
            if (c == '%') {
                while (i_ < s_.size() && s_[i_] != '\n' && s_[i_] != '\r') ++i_;
            } else if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0') {
                ++i_;
            } else {
                break;
            }
        }
        // At the end of input the token is End, which ends the parse_cmap loop.
        if (i_ >= s_.size()) return {};
        const char c = s_[i_];
        if (c == '[') return ++i_, Tok{Tok::Open, {}};
        if (c == ']') return ++i_, Tok{Tok::Close, {}};
        // Only a `<` that is not followed by a second `<` opens a hex string. A `<<` falls through
        // to the bare-token case and comes out as two "<" words.
        if (c == '<' && i_ + 1 < s_.size() && s_[i_ + 1] != '<') {
            ++i_;
            std::string bytes;
            int half = -1;
            while (i_ < s_.size() && s_[i_] != '>') {
                // Characters that are not hex digits, such as spaces or line breaks inside the
                // string, are skipped.
                const int v = hex_value(s_[i_++]);
                if (v < 0) continue;
                if (half < 0) {
                    half = v;
                } else {
                    bytes.push_back(static_cast<char>(half * 16 + v));
                    half = -1;
                }
            }
            // With an odd number of digits, the last digit is the high nibble of a final byte
            // padded with zero: <ABC> gives the bytes AB C0.
            if (half >= 0) bytes.push_back(static_cast<char>(half * 16));
            // Consumes the closing `>`. An unterminated string simply ends at the end of the
            // input.
            if (i_ < s_.size()) ++i_;
            return {Tok::Hex, std::move(bytes)};
        }
        if (c == '(') {  // literal strings carry nothing this reader needs: skip them
            // Depth starts at zero because the opening parenthesis is read inside the loop and
            // counts itself. An escaped character is stepped over, so `\)` does not close the
            // string.
            int depth = 0;
            while (i_ < s_.size()) {
                const char d = s_[i_++];
                if (d == '\\') {
                    ++i_;
                } else if (d == '(') {
                    ++depth;
                } else if (d == ')' && --depth == 0) {
                    break;
                }
            }
            // The string comes back as a Word. In parse_cmap every word clears the pending
            // operands, so a literal string also breaks up any group being collected.
            return {Tok::Word, "()"};
        }
        // Any other token is a run up to the next delimiter. Its first character is always taken,
        // even when it is a delimiter, so a stray `)`, `>` or `/` still moves the position
        // forward.
        const std::size_t start = i_;
        ++i_;
        while (i_ < s_.size() && !delimiter(s_[i_])) ++i_;
        std::string text(s_.substr(start, i_ - start));
        // A token counts as a Number only when it starts with a digit or `-`; "+5" or ".5" come
        // out as words.
        const bool number = !text.empty() && (std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-');
        return {number ? Tok::Number : Tok::Word, std::move(text)};
    }

private:
    static int hex_value(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    // The delimiters end a bare token. Because `/` is one of them, "/A/B" yields two words.
    static bool delimiter(char c) {
        return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0' || c == '[' || c == ']' ||
               c == '<' || c == '>' || c == '(' || c == ')' || c == '/' || c == '%' || c == '{' || c == '}';
    }

    // The whole program, viewed and not copied.
    std::string_view s_;
    // The read position in s_; next() only ever moves it forward.
    std::size_t i_ = 0;
};

// A code as bytes: its length and value (at most four bytes count).
std::pair<std::size_t, std::uint32_t> code_of(const std::string& bytes) {
    // Reads the bytes big-endian and keeps only the first four. For example, bytes 81 40 give {2,
    // 0x8140}, and a five-byte string gives length 4 with the value of its first four bytes.
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < bytes.size() && i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[i]);
    return {std::min<std::size_t>(bytes.size(), 4), v};
}

// The destination of a bfrange entry `offset` places after its first code: the last byte counts up.
std::string step_destination(std::string dst, std::uint32_t offset) {
    // An empty destination stays empty whatever the offset.
    if (dst.empty()) return dst;
    std::uint32_t carry = offset;
    // Adds the offset at the last byte and carries toward the front; any carry past the first byte
    // is dropped. For example, <00FF> with offset 2 becomes <0101>.
    for (std::size_t i = dst.size(); i-- > 0 && carry;) {
        const std::uint32_t v = static_cast<unsigned char>(dst[i]) + carry;
        dst[i] = static_cast<char>(v & 0xFF);
        carry = v >> 8;
    }
    return dst;
}

// Drops leading zero bytes that both ends of a range share (a one-byte range written with two bytes).
void shorten(std::string& low, std::string& high) {
    // Acts only on ends of equal length that both start with a zero byte, and always keeps at
    // least one byte. <0000> <0080> becomes <00> <80>, and <00008140> <0000FEFE> becomes <8140>
    // <FEFE>.
    while (low.size() > 1 && low.size() == high.size() && low[0] == 0 && high[0] == 0) {
        low.erase(0, 1);
        high.erase(0, 1);
    }
}

}  // namespace

// Walks the tokens once. A begin... keyword sets the section, and `pending` collects operands
// until a group for that section is complete. max_entries caps the Unicode entries stored by
// bfchar and bfrange together; code space and CID ranges are not counted against it. With 0, no
// Unicode entry is kept at all.
CMap parse_cmap(std::string_view program, std::size_t max_entries) {
    CMap cmap;
    Lexer lex(program);
    // Counts the Unicode entries stored so far, across all sections.
    std::size_t taken = 0;
    enum class Section { None, Codespace, BfChar, BfRange, CidChar, CidRange } section = Section::None;
    std::vector<Tok> pending;
    for (Tok t = lex.next(); t.type != Tok::End; t = lex.next()) {
        // Every word drops the pending operands. This includes section keywords, "def", names and
        // skipped literal strings, so a group only ever consists of consecutive non-word tokens.
        if (t.type == Tok::Word) {
            const std::string& w = t.text;
            if (w == "begincodespacerange") section = Section::Codespace;
            else if (w == "beginbfchar") section = Section::BfChar;
            else if (w == "beginbfrange") section = Section::BfRange;
            else if (w == "begincidchar") section = Section::CidChar;
            else if (w == "begincidrange") section = Section::CidRange;
            else if (w.starts_with("end")) section = Section::None;
            pending.clear();
            continue;
        }
        // Outside a section, tokens are ignored. This covers the entry count written before each
        // begin... keyword and the "12" of "12 dict".
        if (section == Section::None) continue;
        if (section == Section::BfRange && t.type == Tok::Open) {
            // <lo> <hi> [<dst> ...]: one destination per code.
            if (pending.size() != 2 || pending[0].type != Tok::Hex || pending[1].type != Tok::Hex) {
                pending.clear();
                continue;
            }
            auto [n, lo] = code_of(pending[0].text);
            auto [m, hi] = code_of(pending[1].text);
            std::uint32_t code = lo;
            // Destinations are read straight from the lexer until `]`. Each one, hex or not, takes
            // up one code, and entries past `hi` are read and dropped. The length of every code is
            // taken from the low end.
            for (Tok d = lex.next(); d.type != Tok::Close && d.type != Tok::End; d = lex.next()) {
                // Only hex destinations are stored, and only while the code is within `hi` and the
                // entry cap allows.
                if (d.type == Tok::Hex && code <= hi && taken < max_entries) {
                    cmap.unicode[{n, code}] = codec::utf16be(d.text);
                    ++taken;
                }
                ++code;
            }
            pending.clear();
            continue;
        }
        // Any other token joins the current group; the switch below acts once the group has its
        // full size.
        pending.push_back(std::move(t));
        switch (section) {
            case Section::Codespace:
                if (pending.size() == 2) {
                    // A code-space range needs two hex ends of the same non-zero length. The
                    // length n of the shortened low end becomes the range's byte count.
                    if (pending[0].type == Tok::Hex && pending[1].type == Tok::Hex && !pending[0].text.empty() &&
                        pending[0].text.size() == pending[1].text.size()) {
                        shorten(pending[0].text, pending[1].text);
                        auto [n, lo] = code_of(pending[0].text);
                        auto [m, hi] = code_of(pending[1].text);
                        cmap.codespace.push_back({n, lo, hi});
                    }
                    pending.clear();
                }
                break;
            case Section::BfChar:
                if (pending.size() == 2) {
                    if (pending[0].type == Tok::Hex && pending[1].type == Tok::Hex && taken < max_entries) {
                        // The key is the (length, value) pair of the source code. A later
                        // duplicate overwrites the earlier entry, but both still count toward the
                        // cap.
                        cmap.unicode[code_of(pending[0].text)] = codec::utf16be(pending[1].text);
                        ++taken;
                    }
                    pending.clear();
                }
                break;
            case Section::BfRange:
                if (pending.size() == 3) {
                    if (pending[0].type == Tok::Hex && pending[1].type == Tok::Hex && pending[2].type == Tok::Hex) {
                        auto [n, lo] = code_of(pending[0].text);
                        auto [m, hi] = code_of(pending[1].text);
                        // Each code from lo to hi gets the destination stepped by its offset. For
                        // example, <20> <22> <0041> maps 0x20, 0x21 and 0x22 to A, B and C. If lo
                        // > hi, nothing is stored; reaching the cap ends the range partway.
                        for (std::uint32_t c = lo; c <= hi && taken < max_entries; ++c, ++taken) {
                            cmap.unicode[{n, c}] = codec::utf16be(step_destination(pending[2].text, c - lo));
                            // Stops before ++c wraps round to zero, which would keep c <= hi true
                            // forever.
                            if (c == 0xFFFFFFFFu) break;
                        }
                    }
                    pending.clear();
                }
                break;
            case Section::CidChar:
                if (pending.size() == 2) {
                    // A cidchar entry is stored as a range of one code.
                    if (pending[0].type == Tok::Hex && pending[1].type == Tok::Number) {
                        auto [n, c] = code_of(pending[0].text);
                        cmap.cids.push_back({n, c, c, static_cast<std::uint32_t>(std::atol(pending[1].text.c_str()))});
                    }
                    pending.clear();
                }
                break;
            case Section::CidRange:
                if (pending.size() == 3) {
                    if (pending[0].type == Tok::Hex && pending[1].type == Tok::Hex && pending[2].type == Tok::Number) {
                        std::string lo_bytes = pending[0].text, hi_bytes = pending[1].text;
                        auto [n, lo] = code_of(lo_bytes);
                        auto [m, hi] = code_of(hi_bytes);
                        // Only the first CID of the range is stored; glyph_width adds the code's
                        // offset from the low end.
                        cmap.cids.push_back(
                            {n, lo, hi, static_cast<std::uint32_t>(std::atol(pending[2].text.c_str()))});
                    }
                    pending.clear();
                }
                break;
            case Section::None: break;
        }
    }
    return cmap;
}

// A fixed encoding CMap in the text form parse_cmap reads. After shorten, its code space is
// one-byte codes 00–80 and two-byte codes 8140–FEFE, and both CID ranges start at CID 0. The
// string is built once, on the first call, as a function-local static.
const std::string& gbk_encoding_cmap() {
    static const std::string text =
        "/CIDInit /ProcSet findresource begin\n"
        "12 dict begin\n"
        "begincmap\n"
        "/CMapName /QuorlGBK def\n"
        "2 begincodespacerange\n"
        "<0000> <0080>\n"
        "<00008140> <0000FEFE>\n"
        "endcodespacerange\n"
        "1 begincidrange\n"
        "<00> <80> 0\n"
        "endcidrange\n"
        "1 begincidrange\n"
        "<8140> <FEFE> 0\n"
        "endcidrange\n"
        "endcmap\n"
        "end\n"
        "end\n";
    return text;
}

// A ToUnicode CMap built once by the lambda below. It maps the printable ASCII bytes to themselves
// and each two-byte GBK code that ICU decodes to a single BMP character. If the converter cannot
// be opened, only the ASCII entries are written.
const std::string& gbk_to_unicode_cmap() {
    static const std::string text = [] {
        std::vector<std::pair<std::uint32_t, char32_t>> entries;
        // One-byte codes 0x20–0x7E map to the same code points.
        for (std::uint32_t c = 0x20; c <= 0x7E; ++c) entries.emplace_back(c, c);
        UErrorCode status = U_ZERO_ERROR;
        UConverter* conv = ucnv_open("GBK", &status);
        if (U_SUCCESS(status)) {
            // Bytes that do not decode are an error, not a substitution character.
            ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
            // Tries lead bytes 81–FE against trail bytes 40–FE without 7F, which is 126 × 190 =
            // 23940 candidate codes.
            for (std::uint32_t lead = 0x81; lead <= 0xFE; ++lead) {
                for (std::uint32_t trail = 0x40; trail <= 0xFE; ++trail) {
                    if (trail == 0x7F) continue;
                    const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                    UChar out[4];
                    // Status and converter state are reset for each code, so a failure on one code
                    // cannot affect the next.
                    status = U_ZERO_ERROR;
                    ucnv_reset(conv);
                    const int32_t n = ucnv_toUChars(conv, out, 4, in, 2, &status);
                    // One BMP char, decoded without error or substitution.
                    if (U_FAILURE(status) || n != 1 || (out[0] >= 0xD800 && out[0] <= 0xDFFF)) continue;
                    // The code value is lead * 256 + trail, so lead B0 with trail A1 gives 0xB0A1.
                    entries.emplace_back(lead * 256 + trail, out[0]);
                }
            }
            ucnv_close(conv);
        }
        // Declares a single two-byte code space, <0000> to <FFFF>.
        std::string t =
            "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n1 begincodespacerange\n<0000> <FFFF>\n"
            "endcodespacerange\n";
        // Writes the entries in beginbfchar blocks of at most 100 each; 250 entries give blocks of
        // 100, 100 and 50.
        for (std::size_t i = 0; i < entries.size(); i += 100) {
            const std::size_t n = std::min<std::size_t>(100, entries.size() - i);
            t += std::to_string(n) + " beginbfchar\n";
            for (std::size_t j = i; j < i + n; ++j) {
                char line[32];
                // One-byte codes are written with two hex digits, so parse_cmap stores them under
                // length 1, while two-byte codes get length 2. Each destination is a single
                // four-digit UTF-16 unit, and the longest line, 14 characters plus the null, fits
                // in `line`.
                std::snprintf(line, sizeof line, entries[j].first < 0x100 ? "<%02X> <%04X>\n" : "<%04X> <%04X>\n",
                              entries[j].first, static_cast<unsigned>(entries[j].second));
                t += line;
            }
            t += "endbfchar\n";
        }
        t += "endcmap\nend\nend\n";
        return t;
    }();
    return text;
}

}  // namespace quorl::pdf
