// The text extractor: walks each page's content streams with qpdf's tokenizer, follows the text state
// and the transformation matrices far enough to know where each glyph starts and ends, decodes the
// glyphs through the font's ToUnicode map or encoding, and writes a line break where the next glyph is
// on another line and a space where it stands clearly apart from the last one.
#include <array>
#include <cmath>
#include <cstring>
#include <set>
#include <stdexcept>
#include <variant>

#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFTokenizer.hh>

#include "pdf_internal.h"
#include "util/text_codec.h"
#include "quorl/pdf.h"
#include "quorl/char_text.h"
#include "quorl/utf8.h"

namespace quorl::pdf {

namespace {

// Bytes of decoded content streams one document may make the extractor parse (forms drawn many times
// are parsed each time).
constexpr std::uint64_t kMaxParsedBytes = 1ull << 30;
// The deepest nesting of form XObjects that run and draw_form will follow. inherited() reuses it,
// allowing up to 32 parent levels.
constexpr int kMaxFormDepth = 8;
// Once this many states are saved, further `q` operators save nothing.
constexpr std::size_t kMaxSavedStates = 256;
// Operands or array items beyond this count are dropped.
constexpr std::size_t kMaxOperands = 4096;
// Applies separately to indirect and inline fonts. Past it, font() returns null, and text in such
// a font is skipped.
constexpr std::size_t kMaxFonts = 4096;

// --- Matrices: [a b c d e f] as in the file ---

struct Matrix {
    // Defaults to the identity matrix.
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// m × n: first m, then n.
Matrix times(const Matrix& m, const Matrix& n) {
    // Uses row vectors, so a point is multiplied by m first and then by n. For example, m
    // translating by (5, 0) and n scaling by 2 give e = 10.
    return {m.a * n.a + m.b * n.c, m.a * n.b + m.b * n.d,       m.c * n.a + m.d * n.c,
            m.c * n.b + m.d * n.d, m.e * n.a + m.f * n.c + n.e, m.e * n.b + m.f * n.d + n.f};
}

// --- Encodings of simple fonts ---

// Common glyph names outside the uniXXXX forms.
struct GlyphName {
    const char* name;
    char32_t c;
};
// Searched linearly by glyph_text, and only after the uniXXXX and uXXXX forms fail.
constexpr GlyphName kGlyphNames[] = {
    {"space", ' '},
    {"exclam", '!'},
    {"quotedbl", '"'},
    {"numbersign", '#'},
    {"dollar", '$'},
    {"percent", '%'},
    {"ampersand", '&'},
    {"quotesingle", '\''},
    {"quoteright", 0x2019},
    {"parenleft", '('},
    {"parenright", ')'},
    {"asterisk", '*'},
    {"plus", '+'},
    {"comma", ','},
    {"hyphen", '-'},
    {"period", '.'},
    {"slash", '/'},
    {"zero", '0'},
    {"one", '1'},
    {"two", '2'},
    {"three", '3'},
    {"four", '4'},
    {"five", '5'},
    {"six", '6'},
    {"seven", '7'},
    {"eight", '8'},
    {"nine", '9'},
    {"colon", ':'},
    {"semicolon", ';'},
    {"less", '<'},
    {"equal", '='},
    {"greater", '>'},
    {"question", '?'},
    {"at", '@'},
    {"bracketleft", '['},
    {"backslash", '\\'},
    {"bracketright", ']'},
    {"asciicircum", '^'},
    {"underscore", '_'},
    {"grave", '`'},
    {"quoteleft", 0x2018},
    {"braceleft", '{'},
    {"bar", '|'},
    {"braceright", '}'},
    {"asciitilde", '~'},
    {"bullet", 0x2022},
    {"endash", 0x2013},
    {"emdash", 0x2014},
    {"quotedblleft", 0x201C},
    {"quotedblright", 0x201D},
    {"ellipsis", 0x2026},
    {"fi", 0xFB01},
    {"fl", 0xFB02},
    {"nbspace", 0xA0},
    {"copyright", 0xA9},
    {"registered", 0xAE},
    {"degree", 0xB0},
    {"multiply", 0xD7},
    {"divide", 0xF7},
};

// Turns a glyph name into UTF-8; an unknown name gives the empty string. A single-letter name is
// its own text. The hex lambda accepts one to six digits in either case.
std::string glyph_text(const std::string& name) {  // name without the slash
    std::string out;
    if (name.size() == 1 && std::isalpha(static_cast<unsigned char>(name[0]))) return name;
    auto hex = [](std::string_view s, char32_t& v) {
        if (s.empty() || s.size() > 6) return false;
        v = 0;
        for (char ch : s) {
            const int d = std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0'
                          : (ch >= 'A' && ch <= 'F')                   ? ch - 'A' + 10
                          : (ch >= 'a' && ch <= 'f')                   ? ch - 'a' + 10
                                                                       : -1;
            if (d < 0) return false;
            v = v * 16 + static_cast<char32_t>(d);
        }
        return true;
    };
    char32_t v = 0;
    // "uni" must be followed by exactly four hex digits; "uni0041" gives "A".
    if (name.starts_with("uni") && name.size() == 7 && hex(std::string_view(name).substr(3), v)) {
        utf8::append(out, v);
        return out;
    }
    // "u" followed by four to six hex digits gives that code point if it is in range and not a
    // surrogate; "u00E9" gives U+00E9.
    if (name.starts_with("u") && name.size() >= 5 && name.size() <= 7 && hex(std::string_view(name).substr(1), v) &&
        v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
        utf8::append(out, v);
        return out;
    }
    for (const auto& g : kGlyphNames)
        if (name == g.name) {
            utf8::append(out, g.c);
            return out;
        }
    // Empty text means the glyph has no text; place() then only moves the pen.
    return out;
}

// Every encoding maps printable ASCII to itself. StandardEncoding only swaps in curly quotes at
// 0x27 and 0x60. Every other name, including unknown ones and the WinAnsi default, also maps A0–FF
// as Latin-1 code points, and all but MacRomanEncoding map 80–9F through windows-1252.
std::array<std::string, 256> base_encoding(const std::string& name) {
    std::array<std::string, 256> map;
    for (unsigned c = 0x20; c < 0x7F; ++c) map[c] = std::string(1, static_cast<char>(c));
    if (name == "/StandardEncoding") {
        map[0x27] = "\u2019";
        map[0x60] = "\u2018";
        return map;
    }
    for (unsigned c = 0xA0; c <= 0xFF; ++c) utf8::append(map[c], c);
    if (name != "/MacRomanEncoding")
        for (unsigned c = 0x80; c <= 0x9F; ++c)
            // The five bytes windows-1252 leaves undefined map to no text here.
            if (const char32_t u = codec::cp1252_char(static_cast<unsigned char>(c)); u != c) utf8::append(map[c], u);
    return map;
}

// --- Fonts ---

struct Font {
    // True for a Type0 font, whose codes are split with the code space or as UTF-16; for all other
    // fonts, each code is one byte.
    bool composite = false;
    // Composite fonts: how strings split into codes.
    std::vector<CodeRange> codespace;  // from an embedded encoding CMap
    bool utf16 = false;                // a predefined Unicode CMap (UCS2 / UTF16): codes are UTF-16BE
    std::vector<CMap::CidRange> cids;  // code -> CID of an embedded encoding CMap
    // Text.
    std::optional<CMap> to_unicode;
    std::array<std::string, 256> simple;  // simple fonts: code -> text by the encoding
    // Widths in thousandths of the font size.
    std::map<std::uint32_t, double> widths;  // simple: by code; composite: by CID
    // The fallback used when a code has no positive width in `widths`.
    double default_width = 0;
    // True once a width array was read, even an empty one; glyph_width uses it to tell a font
    // without metrics from a font with a zero width.
    bool has_widths = false;
};

// Any non-number gives the fallback.
double number_of(QPDFObjectHandle h, double fallback) { return h.isNumber() ? h.getNumericValue() : fallback; }

// Reads the two forms of the CIDFont W array: `c [w1 w2 ...]` and `c_first c_last w`. CIDs are
// kept within 0..0xFFFF, no new group starts once 70000 widths are stored, and reading stops at
// the first malformed group. has_widths is set even then.
void read_cid_widths(QPDFObjectHandle w, Font& font) {
    if (!w.isArray()) return;
    const int n = w.getArrayNItems();
    for (int i = 0; i + 1 < n && font.widths.size() < 70000;) {
        QPDFObjectHandle first = w.getArrayItem(i);
        QPDFObjectHandle next = w.getArrayItem(i + 1);
        if (!first.isInteger()) break;
        const long long start = first.getIntValue();
        if (next.isArray()) {
            const int m = next.getArrayNItems();
            // 10 [500 600] gives CID 10 width 500 and CID 11 width 600.
            for (int k = 0; k < m && start + k >= 0 && start + k < 0x10000; ++k)
                font.widths[static_cast<std::uint32_t>(start + k)] = number_of(next.getArrayItem(k), 0);
            i += 2;
        } else if (i + 2 < n && next.isInteger()) {
            const long long end = next.getIntValue();
            const double v = number_of(w.getArrayItem(i + 2), 0);
            // 20 25 300 gives CIDs 20 through 25 width 300; a negative start is raised to 0.
            for (long long c = std::max(start, 0LL); c <= end && c < 0x10000; ++c)
                font.widths[static_cast<std::uint32_t>(c)] = v;
            i += 3;
        } else {
            break;
        }
    }
    font.has_widths = true;
}

// Builds a Font from a font dictionary; a non-dictionary gives a default simple font with no text.
// A ToUnicode stream that cannot be decoded leaves to_unicode empty.
Font read_font(QPDFObjectHandle dict) {
    Font font;
    if (!dict.isDictionary()) return font;
    QPDFObjectHandle tu = dict.getKey("/ToUnicode");
    if (tu.isStream()) {
        bool ok = false;
        std::string program = stream_data(tu, qpdf_dl_generalized, 16u << 20, &ok);
        if (ok) font.to_unicode = parse_cmap(program);
    }
    QPDFObjectHandle subtype = dict.getKey("/Subtype");
    font.composite = subtype.isName() && subtype.getName() == "/Type0";
    QPDFObjectHandle enc = dict.getKey("/Encoding");
    if (font.composite) {
        if (enc.isStream()) {
            bool ok = false;
            std::string program = stream_data(enc, qpdf_dl_generalized, 16u << 20, &ok);
            if (ok) {
                // With a cap of 0, only the code space and CID ranges of the encoding CMap are
                // kept.
                CMap cmap = parse_cmap(program, 0);
                font.codespace = std::move(cmap.codespace);
                font.cids = std::move(cmap.cids);
            }
        } else if (enc.isName()) {
            const std::string name = enc.getName();
            // A predefined CMap whose name contains UCS2 or UTF16 makes codes UTF-16BE. Any other
            // name leaves the code space empty, so split_codes reads two bytes per code.
            font.utf16 = name.find("UCS2") != std::string::npos || name.find("UTF16") != std::string::npos;
        }
        // Also the fallback when the descendant font has no DW.
        font.default_width = 1000;
        QPDFObjectHandle desc = dict.getKey("/DescendantFonts");
        if (desc.isArray() && desc.getArrayNItems() > 0) {
            QPDFObjectHandle cid = desc.getArrayItem(0);
            if (cid.isDictionary()) {
                font.default_width = number_of(cid.getKey("/DW"), 1000);
                read_cid_widths(cid.getKey("/W"), font);
            }
        }
        return font;
    }
    // A simple font: one byte per code.
    std::string base = "/WinAnsiEncoding";
    if (enc.isName()) base = enc.getName();
    QPDFObjectHandle diffs;
    if (enc.isDictionary()) {
        if (enc.getKey("/BaseEncoding").isName()) base = enc.getKey("/BaseEncoding").getName();
        diffs = enc.getKey("/Differences");
    }
    font.simple = base_encoding(base);
    if (diffs.isArray()) {
        // In Differences, an integer sets the next code and each following name fills it and
        // counts up: [32 /space /exclam] sets codes 32 and 33. Names before any integer, or past
        // 255, are ignored.
        long long code = -1;
        const int n = diffs.getArrayNItems();
        for (int i = 0; i < n; ++i) {
            QPDFObjectHandle item = diffs.getArrayItem(i);
            if (item.isInteger()) {
                code = item.getIntValue();
            } else if (item.isName() && code >= 0 && code < 256) {
                font.simple[static_cast<std::size_t>(code)] = glyph_text(item.getName().substr(1));
                ++code;
            }
        }
    }
    QPDFObjectHandle widths = dict.getKey("/Widths");
    // FirstChar defaults to 0. Widths[i] belongs to code FirstChar + i, and codes outside 0..255
    // are skipped.
    const long long first = dict.getKey("/FirstChar").isInteger() ? dict.getKey("/FirstChar").getIntValue() : 0;
    if (widths.isArray()) {
        const int n = widths.getArrayNItems();
        for (int i = 0; i < n && first + i < 256; ++i)
            if (first + i >= 0)
                font.widths[static_cast<std::uint32_t>(first + i)] = number_of(widths.getArrayItem(i), 0);
        font.has_widths = true;
    }
    QPDFObjectHandle descriptor = dict.getKey("/FontDescriptor");
    // A width of zero here falls through to the later cases in glyph_width.
    font.default_width = descriptor.isDictionary() ? number_of(descriptor.getKey("/MissingWidth"), 0) : 0;
    return font;
}

// One code of a string: its length, value and text.
struct Glyph {
    // The number of bytes the code took up in the string.
    std::size_t bytes = 1;
    // The code's bytes read big-endian.
    std::uint32_t code = 0;
};

// Simple fonts take one byte per code. Composite fonts with a code space take the shortest length
// from 1 to 4 whose bytes each fall within the per-byte bounds of some range of that length; if
// none fits, they take one byte. Without a code space, they take two bytes, or four for a UTF-16
// high surrogate.
std::vector<Glyph> split_codes(const Font& font, std::string_view s) {
    std::vector<Glyph> out;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = 1;
        if (font.composite) {
            if (!font.codespace.empty()) {
                n = 0;
                for (std::size_t len = 1; len <= 4 && i + len <= s.size() && n == 0; ++len) {
                    for (const CodeRange& r : font.codespace) {
                        if (r.bytes != len) continue;
                        bool inside = true;
                        for (std::size_t k = 0; k < len && inside; ++k) {
                            const unsigned shift = static_cast<unsigned>(8 * (len - 1 - k));
                            // With the GBK code space, byte 41 fits <00>–<80> at length 1. Bytes
                            // B0 A1 fail at length 1 because B0 is above 80, and fit <8140>–<FEFE>
                            // at length 2.
                            const unsigned lo = (r.low >> shift) & 0xFF, hi = (r.high >> shift) & 0xFF;
                            inside = byte(i + k) >= lo && byte(i + k) <= hi;
                        }
                        if (inside) {
                            n = len;
                            break;
                        }
                    }
                }
                if (n == 0) n = 1;
            } else {
                n = 2;
                // `i + 3 < s.size()` means at least four bytes remain.
                if (font.utf16 && i + 3 < s.size() && byte(i) >= 0xD8 && byte(i) <= 0xDB) n = 4;
            }
        }
        // A trailing partial code is cut to the bytes that are left; an odd last byte of a
        // two-byte string becomes a one-byte glyph.
        n = std::min(n, s.size() - i);
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < n; ++k) v = (v << 8) | byte(i + k);
        out.push_back({n, v});
        i += n;
    }
    return out;
}

// Tries, in order: the ToUnicode entry for the exact (length, value) pair, the simple encoding by
// the low byte, and UTF-16 decoding. A composite font with neither a ToUnicode entry nor UTF-16
// codes gives no text.
std::string glyph_text(const Font& font, const Glyph& g) {
    if (font.to_unicode) {
        auto it = font.to_unicode->unicode.find({g.bytes, g.code});
        if (it != font.to_unicode->unicode.end()) return it->second;
    }
    if (!font.composite) return font.simple[g.code & 0xFF];
    if (font.utf16) {
        std::string out;
        char32_t u = g.code;
        if (g.bytes == 4) {
            const char32_t hi = g.code >> 16, lo = g.code & 0xFFFF;
            // Combines a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            u = 0x10000 + ((hi - 0xD800) << 10) + (lo - 0xDC00);
        }
        if ((u >= 0xD800 && u <= 0xDFFF) || u > 0x10FFFF) u = 0xFFFD;
        // Code points below 0x20 give no text.
        if (u >= 0x20) utf8::append(out, u);
        return out;
    }
    return {};
}

// For composite fonts, the width key is the CID from the first CID range of the same length that
// contains the code, or else the code itself. For example, with range <8140>–<FEFE> starting at
// CID 0, code 0x8142 gives CID 2. A missing or non-positive width falls back to the default width,
// halved for UTF-16 codes below 0x100. Simple fonts fall back to MissingWidth, then to 278 or 556
// when there are no Widths at all, and otherwise to 500.
double glyph_width(const Font& font, const Glyph& g) {
    std::uint32_t key = g.code;
    if (font.composite) {
        for (const auto& r : font.cids)
            if (r.bytes == g.bytes && g.code >= r.low && g.code <= r.high) {
                key = r.cid + (g.code - r.low);
                break;
            }
    }
    auto it = font.widths.find(key);
    if (it != font.widths.end() && it->second > 0) return it->second;
    if (font.composite) return font.utf16 && g.code < 0x100 ? font.default_width / 2 : font.default_width;
    if (font.default_width > 0) return font.default_width;
    if (!font.has_widths) return g.code == ' ' ? 278 : 556;  // a standard font without metrics
    return 500;
}

// --- Operands ---

struct Operand;
using Array = std::vector<Operand>;
// A content-stream operand. Arrays nest, and a whole dictionary is stored as the number 0.
struct Operand {
    std::variant<double, std::string, Array> v;  // number, string or name (names keep their slash)
    bool is_name = false;
};

// Any non-number reads as 0.
double num(const Operand& o) { return std::holds_alternative<double>(o.v) ? std::get<double>(o.v) : 0; }

// --- The walk ---

struct TextState {
    // The text state starts with scale 1 (Tz 100) and no font. While the font is null, show()
    // writes nothing.
    double char_space = 0, word_space = 0, scale = 1, leading = 0, size = 0, rise = 0;
    const Font* font = nullptr;
};

// Saved and restored by q/Q as one value, so Q also restores the font and the text spacing.
struct GraphicsState {
    Matrix ctm;
    TextState text;
};

// Works on one document. The font cache and the parsed-byte count last across pages. It writes
// into the caller's string; set_form must be called before the pages for appearances and field
// values to use the form.
class Extractor {
public:
    explicit Extractor(std::string& out) : out_(out) {}

    // Joins all content streams with a line break after each, so no token runs across a stream
    // boundary. The size limit passed for each stream is what is left of kMaxStreamBytes. Going
    // over throws length_error, which extract_text reports as a page that is too large.
    Result<void> page(QPDFPageObjectHelper& page) {
        // The first glyph of a page is not measured against the last glyph of the previous page.
        have_last_ = false;
        QPDFObjectHandle resources = page.getAttribute("/Resources", false);
        std::string content;
        for (QPDFObjectHandle stream : page.getPageContents()) {
            if (!stream.isStream()) continue;
            bool ok = false;
            content += stream_data(stream, qpdf_dl_generalized, kMaxStreamBytes - content.size(), &ok);
            // A content stream that cannot be decoded leaves the page unreadable: the reader decides
            // between a scan and broken fonts.
            if (!ok) throw std::runtime_error("content stream cannot be decoded");
            if (content.size() >= kMaxStreamBytes) throw std::length_error("content over the cap");
            content += '\n';
        }
        GraphicsState gs;
        // The page's own text comes first, then the annotations drawn over it.
        if (auto drawn = run(content, resources, gs, 0); !drawn) return drawn;
        return annotations(page);
    }

    // Where, in the text written so far, the annotations' texts lie (byte ranges).
    const std::vector<std::pair<std::size_t, std::size_t>>& shown() const { return shown_; }
    // The document's form: its default resources, for appearances that name fonts without resources
    // of their own, and whether viewers are to make the fields' appearances from their values.
    void set_form(QPDFObjectHandle form) {
        form_resources_ = form.getKey("/DR");
        QPDFObjectHandle need = form.getKey("/NeedAppearances");
        make_appearances_ = need.isBool() && need.getBoolValue();
    }

private:
    // Tokenizes the content and collects operands until an operator word, then applies it. gs is
    // taken by value, so state changed inside a form does not reach the caller. tm and tlm are
    // local to the call, and BT resets them. parsed_ counts every run, so a form drawn twice
    // counts twice.
    Result<void> run(const std::string& content, QPDFObjectHandle resources, GraphicsState gs, int depth) {
        parsed_ += content.size();
        if (parsed_ > kMaxParsedBytes) return fail("页面内容超过 1 GB 的上限", Error::Code::TooLarge);
        auto input = std::make_shared<BufferInputSource>("content", content);
        QPDFTokenizer tokenizer;
        tokenizer.allowEOF();
        std::vector<Operand> operands;
        std::vector<Array> arrays;  // arrays being read
        int dict_depth = 0;
        std::vector<GraphicsState> saved;
        Matrix tm, tlm;
        while (true) {
            QPDFTokenizer::Token token = tokenizer.readToken(input, "content", true);
            const auto type = token.getType();
            if (type == QPDFTokenizer::tt_eof) break;
            auto push = [&](Operand o) {
                // Operands inside a dictionary are dropped; within arrays they go to the innermost
                // open array.
                if (dict_depth > 0) return;
                if (!arrays.empty()) {
                    if (arrays.back().size() < kMaxOperands) arrays.back().push_back(std::move(o));
                } else if (operands.size() < kMaxOperands) {
                    operands.push_back(std::move(o));
                }
            };
            switch (type) {
                case QPDFTokenizer::tt_integer:
                // Integers and reals are both stored as doubles.
                case QPDFTokenizer::tt_real: push({std::strtod(token.getValue().c_str(), nullptr)}); continue;
                case QPDFTokenizer::tt_string: push({token.getValue()}); continue;
                case QPDFTokenizer::tt_name: push({token.getValue(), true}); continue;
                case QPDFTokenizer::tt_array_open:
                    if (dict_depth == 0) {
                        // More than 32 nested arrays fails the whole page.
                        if (arrays.size() >= 32) return fail("内容里的数组嵌套过深");
                        arrays.emplace_back();
                    }
                    continue;
                case QPDFTokenizer::tt_array_close:
                    if (dict_depth == 0 && !arrays.empty()) {
                        Array done = std::move(arrays.back());
                        arrays.pop_back();
                        push({std::move(done)});
                    }
                    continue;
                case QPDFTokenizer::tt_dict_open: ++dict_depth; continue;
                case QPDFTokenizer::tt_dict_close:
                    // A closed outermost dictionary, such as the properties of BDC, counts as one
                    // operand, so the operand positions of the operator stay right.
                    if (dict_depth > 0 && --dict_depth == 0) push({0.0});
                    continue;
                case QPDFTokenizer::tt_word: break;
                default: continue;  // bad tokens, booleans, null, braces
            }
            const std::string op = token.getValue();
            // An operator ends any arrays or dictionaries still open.
            arrays.clear();
            dict_depth = 0;
            // Skips the byte after ID, then reads the image data up to EI as one token, so image
            // bytes are never taken for operators.
            if (op == "ID") {
                char ch;
                input->read(&ch, 1);
                tokenizer.expectInlineImage(input);
                tokenizer.readToken(input, "content", true);  // the image data, up to EI
                operands.clear();
                continue;
            }
            const std::size_t n = operands.size();
            // arg(1) is the last operand and arg(6) the sixth from the end.
            auto arg = [&](std::size_t k) { return num(operands[n - k]); };  // k-th from the end
            TextState& ts = gs.text;
            if (op == "q") {
                if (saved.size() < kMaxSavedStates) saved.push_back(gs);
            } else if (op == "Q") {
                if (!saved.empty()) {
                    gs = saved.back();
                    saved.pop_back();
                }
            } else if (op == "cm" && n >= 6) {
                // The new CTM is the cm matrix applied before the old one.
                gs.ctm = times(Matrix{arg(6), arg(5), arg(4), arg(3), arg(2), arg(1)}, gs.ctm);
            } else if (op == "BT") {
                tm = tlm = Matrix{};
            } else if (op == "Tf" && n >= 2) {
                ts.size = arg(1);
                const Operand& name = operands[n - 2];
                // A font operand that is not a name, or a name with no font in the current
                // resources, sets the font to null; text shown in it is skipped until the next Tf.
                ts.font = name.is_name ? font(resources, std::get<std::string>(name.v)) : nullptr;
            } else if (op == "Tc" && n >= 1) {
                ts.char_space = arg(1);
            } else if (op == "Tw" && n >= 1) {
                ts.word_space = arg(1);
            } else if (op == "Tz" && n >= 1) {
                // Tz is in percent: 100 gives 1.
                ts.scale = arg(1) / 100;
            } else if (op == "TL" && n >= 1) {
                ts.leading = arg(1);
            } else if (op == "Ts" && n >= 1) {
                ts.rise = arg(1);
            } else if ((op == "Td" || op == "TD") && n >= 2) {
                // TD also sets the leading to minus ty: "0 -12 TD" gives leading 12.
                if (op == "TD") ts.leading = -arg(1);
                // Td translates the line matrix, and the text matrix restarts from it.
                tlm = times(Matrix{1, 0, 0, 1, arg(2), arg(1)}, tlm);
                tm = tlm;
            } else if (op == "Tm" && n >= 6) {
                tlm = tm = Matrix{arg(6), arg(5), arg(4), arg(3), arg(2), arg(1)};
            } else if (op == "T*") {
                // T* moves down by the leading, starting a new line.
                tlm = times(Matrix{1, 0, 0, 1, 0, -ts.leading}, tlm);
                tm = tlm;
            } else if ((op == "Tj" || op == "'" || op == "\"") && n >= 1) {
                // `'` and `"` move to the next line first. `"` takes its word spacing (arg(3)) and
                // character spacing (arg(2)) from its three operands.
                if (op != "Tj") {
                    if (op == "\"" && n >= 3) {
                        ts.word_space = arg(3);
                        ts.char_space = arg(2);
                    }
                    tlm = times(Matrix{1, 0, 0, 1, 0, -ts.leading}, tlm);
                    tm = tlm;
                }
                // A Tj operand that is not a string is ignored.
                if (auto* s = std::get_if<std::string>(&operands[n - 1].v)) {
                    if (auto shown = show(*s, gs, tm); !shown) return shown;
                }
            } else if (op == "TJ" && n >= 1) {
                if (auto* items = std::get_if<Array>(&operands[n - 1].v)) {
                    for (const Operand& item : *items) {
                        if (auto* s = std::get_if<std::string>(&item.v)) {
                            if (auto shown = show(*s, gs, tm); !shown) return shown;
                        } else if (auto* d = std::get_if<double>(&item.v)) {
                            // A TJ number is in thousandths of text space and moves the pen back.
                            // At size 12 and scale 1, -250 moves it forward by 3 units.
                            tm = times(Matrix{1, 0, 0, 1, -*d / 1000 * ts.size * ts.scale, 0}, tm);
                        }
                    }
                }
            } else if (op == "Do" && n >= 1 && operands[n - 1].is_name) {
                // draw_form runs the form at depth + 1, and a failure inside it ends this page.
                if (auto drawn = form(resources, std::get<std::string>(operands[n - 1].v), gs, depth); !drawn)
                    return drawn;
            }
            // Operands are cleared after every operator, including unknown ones.
            operands.clear();
        }
        return {};
    }

    // Looks up the name in the /Font of the given resources. Indirect fonts are cached by object
    // id across pages and forms. Direct dictionaries are read again each time and kept in
    // inline_fonts_. Pointers to map nodes and to heap Fonts stay valid as more fonts are added,
    // so the TextState can hold them.
    const Font* font(QPDFObjectHandle resources, const std::string& name) {
        if (!resources.isDictionary()) return nullptr;
        QPDFObjectHandle fonts = resources.getKey("/Font");
        if (!fonts.isDictionary()) return nullptr;
        QPDFObjectHandle dict = fonts.getKey(name);
        if (!dict.isDictionary()) return nullptr;
        if (dict.isIndirect()) {
            auto it = fonts_.find(dict.getObjGen());
            if (it != fonts_.end()) return &it->second;
            if (fonts_.size() >= kMaxFonts) return nullptr;
            return &fonts_.emplace(dict.getObjGen(), read_font(dict)).first->second;
        }
        if (inline_fonts_.size() >= kMaxFonts) return nullptr;
        inline_fonts_.push_back(std::make_unique<Font>(read_font(dict)));
        return inline_fonts_.back().get();
    }

    // A missing /XObject entry, or the depth cap, draws nothing without an error.
    Result<void> form(QPDFObjectHandle resources, const std::string& name, const GraphicsState& gs, int depth) {
        if (depth >= kMaxFormDepth || !resources.isDictionary()) return {};
        QPDFObjectHandle xobjects = resources.getKey("/XObject");
        if (!xobjects.isDictionary()) return {};
        return draw_form(xobjects.getKey(name), resources, gs, depth);
    }

    // The texts the page's annotations show, each after the page's own text as a viewer draws it over
    // the page: the normal appearance (the one of its current state when it has several) mapped onto
    // the annotation's rectangle, or a text or choice field's value (a free text's contents) where
    // viewers make the appearance from it. Links, pop-ups and hidden annotations show nothing.
    Result<void> annotations(QPDFPageObjectHelper& page) {
        // Each annotation is handled in order, and its text is appended after everything written
        // so far.
        QPDFObjectHandle annots = page.getObjectHandle().getKey("/Annots");
        if (!annots.isArray()) return {};
        for (QPDFObjectHandle annot : annots.getArrayAsVector()) {
            if (!annot.isDictionary()) continue;
            QPDFObjectHandle subtype = annot.getKey("/Subtype");
            if (subtype.isName() && (subtype.getName() == "/Link" || subtype.getName() == "/Popup")) continue;
            QPDFObjectHandle flags = annot.getKey("/F");
            // The bit with value 2 is the Hidden flag.
            if (flags.isInteger() && (flags.getIntValue() & 2)) continue;
            QPDFObjectHandle normal =
                annot.getKey("/AP").isDictionary() ? annot.getKey("/AP").getKey("/N") : QPDFObjectHandle::newNull();
            // When /N holds one appearance per state, /AS chooses it; without /AS, no appearance
            // is used.
            if (normal.isDictionary() && !normal.isStream()) {
                QPDFObjectHandle state = annot.getKey("/AS");
                normal = state.isName() ? normal.getKey(state.getName()) : QPDFObjectHandle::newNull();
            }
            // A text or choice field that viewers draw from its value (the form asks them to, or the
            // field has no appearance) shows its value.
            if (subtype.isName() && subtype.getName() == "/Widget" && (make_appearances_ || !normal.isStream())) {
                QPDFObjectHandle type = inherited(annot, "/FT");
                if (type.isName() && (type.getName() == "/Tx" || type.getName() == "/Ch")) {
                    if (auto shown = value(annot); !shown) return shown;
                    continue;
                }
            }
            // Free text without an appearance: viewers draw its contents.
            if (!normal.isStream() && subtype.isName() && subtype.getName() == "/FreeText") {
                if (auto shown = text_of(annot.getKey("/Contents")); !shown) return shown;
                continue;
            }
            if (!normal.isStream()) continue;
            GraphicsState gs;
            // The annotation's appearance is placed from a fresh graphics state, mapped onto its
            // rectangle.
            gs.ctm = onto_rect(normal.getDict(), annot.getKey("/Rect"));
            // Each appearance starts on a new line, and no spacing is measured against the text
            // before it.
            if (!out_.empty() && out_.back() != '\n') out_ += '\n';
            have_last_ = false;
            const std::size_t from = out_.size();
            // The form's /DR is passed as the fallback resources; an appearance with its own
            // /Resources uses those instead.
            if (auto drawn = draw_form(normal, form_resources_, gs, 0); !drawn) return drawn;
            // A range is recorded only when the appearance wrote some text.
            if (out_.size() > from) shown_.emplace_back(from, out_.size());
        }
        return {};
    }

    // A field's entry, from the widget or the fields above it.
    static QPDFObjectHandle inherited(QPDFObjectHandle annot, const std::string& key) {
        // Climbs /Parent links up to 32 levels, which also ends a loop of parent links.
        QPDFObjectHandle at = annot;
        for (int depth = 0; depth < kMaxFormDepth * 4 && at.isDictionary(); ++depth) {
            if (at.hasKey(key)) return at.getKey(key);
            at = at.getKey("/Parent");
        }
        return QPDFObjectHandle::newNull();
    }

    // Writes a field's value (one text, or the texts chosen in a list) from a new line.
    Result<void> value(QPDFObjectHandle annot) { return text_of(inherited(annot, "/V")); }

    // Writes a text string, or each text string of an array, from a new line.
    Result<void> text_of(QPDFObjectHandle v) {
        // Every non-empty string is sanitized, starts on a new line and has its byte range
        // recorded. Entries that are not strings are skipped.
        std::vector<QPDFObjectHandle> texts;
        if (v.isString()) texts.push_back(v);
        else if (v.isArray()) texts = v.getArrayAsVector();
        for (QPDFObjectHandle t : texts) {
            if (!t.isString()) continue;
            const std::string text = utf8::sanitize(t.getUTF8Value());
            if (text.empty()) continue;
            if (!out_.empty() && out_.back() != '\n') out_ += '\n';
            shown_.emplace_back(out_.size(), out_.size() + text.size());
            out_ += text;
            // The total text size is checked after each string.
            if (out_.size() > kMaxTextBytes) return fail("文字超过 64 MB 的上限", Error::Code::TooLarge);
        }
        have_last_ = false;
        return {};
    }

    // The matrix that maps an appearance's box, as its own matrix turns it, onto the annotation's
    // rectangle (what viewers do to draw it).
    static Matrix onto_rect(QPDFObjectHandle appearance, QPDFObjectHandle rect) {
        auto numbers = [](QPDFObjectHandle a, std::array<double, 4> fallback) {
            // Needs exactly four entries; any entry that is not a number reads as 0. The rectangle
            // defaults to zeros and the box to the unit square.
            if (!a.isArray() || a.getArrayNItems() != 4) return fallback;
            for (int i = 0; i < 4; ++i) fallback[static_cast<std::size_t>(i)] = number_of(a.getArrayItem(i), 0);
            return fallback;
        };
        const auto r = numbers(rect, {0, 0, 0, 0});
        const auto b = numbers(appearance.getKey("/BBox"), {0, 0, 1, 1});
        Matrix m;
        QPDFObjectHandle own = appearance.getKey("/Matrix");
        if (own.isArray() && own.getArrayNItems() == 6)
            m = {number_of(own.getArrayItem(0), 1), number_of(own.getArrayItem(1), 0),
                 number_of(own.getArrayItem(2), 0), number_of(own.getArrayItem(3), 1),
                 number_of(own.getArrayItem(4), 0), number_of(own.getArrayItem(5), 0)};
        // The box's corners as the appearance's matrix places them, and the box around them.
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        for (int k = 0; k < 4; ++k) {
            // The two bits of k pick the corners: bit 0 picks the x of b[0] or b[2], and bit 1
            // picks the y of b[1] or b[3].
            const double x = b[k & 1 ? 2 : 0], y = b[k & 2 ? 3 : 1];
            const double tx = x * m.a + y * m.c + m.e, ty = x * m.b + y * m.d + m.f;
            if (k == 0 || tx < x0) x0 = tx;
            if (k == 0 || tx > x1) x1 = tx;
            if (k == 0 || ty < y0) y0 = ty;
            if (k == 0 || ty > y1) y1 = ty;
        }
        // The scale is the rectangle's width over the width of the transformed box; a box of zero
        // width gets scale 1.
        const double sx = x1 > x0 ? (std::max(r[0], r[2]) - std::min(r[0], r[2])) / (x1 - x0) : 1;
        const double sy = y1 > y0 ? (std::max(r[1], r[3]) - std::min(r[1], r[3])) / (y1 - y0) : 1;
        // BBox [0 0 100 20], no /Matrix and Rect [50 700 250 720] give sx 2, sy 1, e 50 and f 700.
        // draw_form applies /Matrix before this matrix, so together they map the box onto the
        // rectangle.
        return {sx, 0, 0, sy, std::min(r[0], r[2]) - x0 * sx, std::min(r[1], r[3]) - y0 * sy};
    }

    // Draws a form XObject (its own matrix applied, its own resources or else `resources`).
    Result<void> draw_form(QPDFObjectHandle xobj, QPDFObjectHandle resources, const GraphicsState& gs, int depth) {
        // Only streams with subtype /Form are drawn.
        if (depth >= kMaxFormDepth || !xobj.isStream()) return {};
        QPDFObjectHandle dict = xobj.getDict();
        if (!dict.getKey("/Subtype").isName() || dict.getKey("/Subtype").getName() != "/Form") return {};
        const QPDFObjGen id = xobj.getObjGen();
        // active_ holds the forms on the current drawing path. A form reached again from inside
        // itself draws nothing, while a form drawn twice in a row runs twice.
        if (active_.contains(id)) return {};  // a form that draws itself
        bool ok = false;
        const std::string content = stream_data(xobj, qpdf_dl_generalized, kMaxStreamBytes, &ok);
        // A form stream that cannot be decoded is skipped, unlike page content streams, which
        // throw.
        if (!ok) return {};
        GraphicsState inner = gs;
        QPDFObjectHandle m = dict.getKey("/Matrix");
        if (m.isArray() && m.getArrayNItems() == 6) {
            Matrix fm{number_of(m.getArrayItem(0), 1), number_of(m.getArrayItem(1), 0),
                      number_of(m.getArrayItem(2), 0), number_of(m.getArrayItem(3), 1),
                      number_of(m.getArrayItem(4), 0), number_of(m.getArrayItem(5), 0)};
            inner.ctm = times(fm, gs.ctm);
        }
        QPDFObjectHandle own = dict.getKey("/Resources");
        active_.insert(id);
        auto done = run(content, own.isDictionary() ? own : resources, inner, depth + 1);
        // The id is removed whether the run succeeded or failed.
        active_.erase(id);
        return done;
    }

    // Shows a string: each glyph's text, with a line break or a space before it where its place says
    // so, and the text matrix moved past it.
    Result<void> show(const std::string& s, const GraphicsState& gs, Matrix& tm) {
        const TextState& ts = gs.text;
        if (!ts.font) return {};
        const Font& font = *ts.font;
        for (const Glyph& g : split_codes(font, s)) {
            // Gives the glyph's start in device space: [size×scale 0 0 size 0 rise], then the text
            // matrix, then the CTM.
            const Matrix trm = times(times(Matrix{ts.size * ts.scale, 0, 0, ts.size, 0, ts.rise}, tm), gs.ctm);
            const double w = glyph_width(font, g) / 1000;
            double advance =
                (w * ts.size + ts.char_space + (g.bytes == 1 && g.code == 32 ? ts.word_space : 0)) * ts.scale;
            const Matrix after = times(Matrix{1, 0, 0, 1, advance, 0}, tm);
            // The same matrix after the advance, whose e and f are where the next glyph would
            // start.
            const Matrix end = times(times(Matrix{ts.size * ts.scale, 0, 0, ts.size, 0, ts.rise}, after), gs.ctm);
            const std::string text = glyph_text(font, g);
            place(trm, end, text);
            tm = after;
            // The output size is checked after each glyph.
            if (out_.size() > kMaxTextBytes) return fail("文字超过 64 MB 的上限", Error::Code::TooLarge);
        }
        return {};
    }

    // Measures the gap from the last glyph's end to this glyph's start along the baseline and
    // across it. An offset across of more than half the size, or a jump back of more than two
    // sizes, starts a new line. A gap forward of more than 0.2 × size adds a space unless the
    // output already ends in a space or line break, or the glyph is a space. At size 10, a gap of
    // 3 adds a space and a gap of 1 does not.
    void place(const Matrix& start, const Matrix& end, const std::string& text) {
        // The glyph's baseline direction and its up direction, in device space.
        const double ux = start.a, uy = start.b, vx = start.c, vy = start.d;
        // ulen is the length of the scaled baseline vector, and size the length of the up vector,
        // which is the font height in device space.
        const double ulen = std::hypot(ux, uy), size = std::hypot(vx, vy);
        if (text.empty()) {
            // Undecodable glyphs still move the pen.
            if (have_last_) last_ = {end.e, end.f};
            return;
        }
        if (have_last_ && size > 0 && ulen > 0) {
            const double dx = start.e - last_.first, dy = start.f - last_.second;
            const double along = (dx * ux + dy * uy) / ulen;
            const double across = (dx * vx + dy * vy) / size;
            if (std::abs(across) > 0.5 * size || along < -2 * size) {
                out_ += '\n';
            } else if (along > 0.2 * size && !out_.empty() && out_.back() != ' ' && out_.back() != '\n' &&
                       text != " ") {
                out_ += ' ';
            }
        } else if (have_last_ && !out_.empty() && out_.back() != '\n') {
            out_ += '\n';
        }
        out_ += text;
        last_ = {end.e, end.f};
        have_last_ = true;
    }

    std::string& out_;
    // Fonts read from indirect dictionaries, keyed by object id.
    std::map<QPDFObjGen, Font> fonts_;
    // Fonts read from direct dictionaries, one per lookup.
    std::vector<std::unique_ptr<Font>> inline_fonts_;
    std::set<QPDFObjGen> active_;
    // Byte ranges of annotation and field texts within out_.
    std::vector<std::pair<std::size_t, std::size_t>> shown_;
    QPDFObjectHandle form_resources_ = QPDFObjectHandle::newNull();
    bool make_appearances_ = false;
    // Bytes of content parsed for the whole document.
    std::uint64_t parsed_ = 0;
    bool have_last_ = false;
    // The device-space point where the last glyph ended; valid only while have_last_ is true.
    std::pair<double, double> last_;
};

}  // namespace

// Pages are separated by exactly one blank line, and the text ends in a single line break unless
// it is empty. An error keeps its code and is prefixed with the page number, counting from 1. A
// runtime_error from content that cannot be decoded is not caught here and reaches the caller.
Result<std::string> extract_text(QPDF& pdf, std::vector<std::pair<std::size_t, std::size_t>>* shown) {
    std::string out;
    Extractor extractor(out);
    QPDFObjectHandle form = pdf.getRoot().getKey("/AcroForm");
    if (form.isDictionary()) extractor.set_form(form);
    bool first = true;
    std::size_t number = 0;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        ++number;
        if (!first) {
            while (!out.empty() && out.back() == '\n') out.pop_back();
            out += "\n\n";
        }
        first = false;
        try {
            if (auto done = extractor.page(page); !done)
                return fail("第 " + std::to_string(number) + " 页：" + done.error().full(), done.error().code());
        } catch (const std::length_error&) {
            // length_error is thrown by page() when a page's content goes over the cap.
            return fail("第 " + std::to_string(number) + " 页的内容超过 256 MB 的上限", Error::Code::TooLarge);
        }
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    if (!out.empty()) out += '\n';
    if (shown) {
        // Ranges that trailing line breaks cut into end where the text now ends.
        for (auto [from, to] : extractor.shown())
            if (from < out.size()) shown->emplace_back(from, std::min(to, out.size()));
    }
    return out;
}

}  // namespace quorl::pdf
