// Moving between document text and XML element content: escape and unescape, one level each.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "package_internal.h"
#include "quorl/char_text.h"
#include "quorl/regex.h"
#include "quorl/utf8.h"
#include "util/charset.h"
#include "util/text_codec.h"

namespace quorl {

namespace {

// The code of a numeric reference's digits (ASCII only, base 10 or 16), when it fits in 32 bits
// and is a Unicode scalar value.
std::optional<char32_t> reference_code(std::string_view digits, unsigned base) {
    // The value is kept in 64 bits and checked after every digit, so a long run of digits stops
    // before it could wrap: 0xFFFFFFFF times 16 plus 15 still fits.
    std::uint64_t value = 0;
    for (char c : digits) {
        unsigned d;
        if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
        else return std::nullopt;  // a Unicode decimal digit other than an ASCII one
        value = value * base + d;
        if (value > 0xFFFF'FFFFu) return std::nullopt;
    }
    // A value above U+10FFFF or in the surrogate range is no character, so the reference yields
    // nothing: "&#xD800;" gives 0xD800, and the result is none.
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    return static_cast<char32_t>(value);
}

}  // namespace

std::string unescape(std::string_view text) {
    if (text.find('&') == std::string_view::npos) return std::string(text);
    static LazyRegex E;
    // Only the five predefined names and numeric references ended by ";" match. Any other "&",
    // such as "&nbsp;" or a bare "&", matches nothing and passes through unchanged in the text
    // copied between matches.
    const Regex& re = office::rx(E, R"re(&(#x[0-9a-fA-F]+|#\d+|lt|gt|amp|quot|apos);)re");
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    // For each match, the text since the previous match is copied, then the decoded character.
    // `copied` marks the end of what is already emitted, so the tail after the last match is
    // appended at the end.
    re.for_each_captures(text, [&](const Captures& caps) {
        const Match whole = caps.whole();
        const Match g = *caps.get(1);
        out.append(text.substr(copied, whole.start - copied));
        copied = whole.end;
        const std::string_view name = text.substr(g.start, g.end - g.start);
        if (name == "lt") out += '<';
        else if (name == "gt") out += '>';
        else if (name == "amp") out += '&';
        else if (name == "quot") out += '"';
        else if (name == "apos") out += '\'';
        else {
            const bool hex = name.size() > 1 && name[1] == 'x';
            // "&#65;" gives the name "#65", so the digits "65" are read in base 10 as 'A'.
            // "&#x41;" gives the digits "41" in base 16. A reference that reference_code refuses
            // is dropped from the output.
            if (auto code = reference_code(name.substr(hex ? 2 : 1), hex ? 16 : 10)) utf8::append(out, *code);
        }
    });
    out.append(text.substr(copied));
    return out;
}

namespace office {

namespace {

std::optional<std::string> utf16_to_utf8(std::string_view bytes, bool little) {
    // An odd byte count cannot be whole 16-bit units.
    if (bytes.size() % 2) return std::nullopt;
    std::string out;
    out.reserve(bytes.size());
    const auto unit = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return little ? static_cast<char32_t>(a | (b << 8)) : static_cast<char32_t>((a << 8) | b);
    };
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        char32_t c = unit(i);
        // A high surrogate needs a low one after it, and the two make one code point: D83D DE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 3 >= bytes.size()) return std::nullopt;
            const char32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            // This steps over the low unit; the loop's own += 2 then moves past the pair.
            i += 2;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return std::nullopt;
        }
        utf8::append(out, c);
    }
    return out;
}

bool bom16(std::string_view bytes) { return bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"); }
bool declared16(std::string_view bytes) {
    // Without a mark, "<?" is read as 16-bit units. "<" followed by a zero byte is little-endian,
    // and a zero byte followed by "<" is big-endian. xml_text picks the byte order from the first
    // byte in the same way.
    return bytes.starts_with(std::string_view("<\0?\0", 4)) || bytes.starts_with(std::string_view("\0<\0?", 4));
}

}  // namespace

bool looks_utf16(std::string_view bytes) { return bom16(bytes) || declared16(bytes); }

namespace {

// The charset the XML declaration at the start of `text` names (an ASCII-compatible text), or none.
std::optional<std::string> declared_charset(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    if (!text.starts_with("<?xml")) return std::nullopt;
    const std::size_t end = text.find("?>");
    if (end == std::string_view::npos || end > 400) return std::nullopt;
    const std::string_view decl = text.substr(0, end);
    const std::size_t at = decl.find("encoding");
    if (at == std::string_view::npos) return std::nullopt;
    // 8 is the length of "encoding". Blanks and "=" are skipped up to a quote of either kind, and
    // the value runs to the same quote again: encoding='GB18030' gives "GB18030".
    std::size_t i = at + 8;
    while (i < decl.size() && (decl[i] == ' ' || decl[i] == '=' || decl[i] == '\t')) ++i;
    if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\'')) return std::nullopt;
    const std::size_t close = decl.find(decl[i], i + 1);
    if (close == std::string_view::npos) return std::nullopt;
    return std::string(decl.substr(i + 1, close - i - 1));
}

bool utf_name(std::string_view name) {
    // Matching is done in lower case, so "UTF-8" and "Utf-16LE" count. For such a name, xml_text
    // skips the charset converter and goes to its UTF-8 check.
    const std::string lower = ascii_lower(name);
    return lower == "utf-8" || lower == "utf8" || lower.starts_with("utf-16") || lower == "us-ascii" ||
           lower == "ascii";
}

// `utf8_text` with its declaration's encoding made UTF-8.
std::string declared_utf8(std::string_view utf8_text) {
    std::string out(utf8_text);
    const std::size_t end = out.find("?>");
    const std::size_t at = out.find("encoding");
    if (!out.starts_with("<?xml") || end == std::string::npos || at == std::string::npos || at > end) return out;
    std::size_t i = at + 8;
    while (i < end && (out[i] == ' ' || out[i] == '=' || out[i] == '\t')) ++i;
    if (i >= end || (out[i] != '"' && out[i] != '\'')) return out;
    const std::size_t close = out.find(out[i], i + 1);
    if (close == std::string::npos || close > end) return out;
    // Only the quoted value is replaced, so encoding="GB18030" becomes encoding="UTF-8" with its
    // quotes and spacing kept. The declaration then matches the UTF-8 bytes the copy is written
    // in.
    out.replace(i + 1, close - i - 1, "UTF-8");
    return out;
}

}  // namespace

std::optional<XmlText> xml_text(std::string_view bytes) {
    XmlText out;
    // UTF-16 is tested first, as its bytes do not hold the ASCII declaration that declared_charset
    // looks for.
    if (bom16(bytes) || declared16(bytes)) {
        out.bom = bom16(bytes);
        // With a mark, FF first means little-endian. Without one, "<" as the first byte means the
        // zero byte follows it. The mark is cut off before decoding, and `bom` records it so that
        // xml_bytes can write it back.
        const bool little = out.bom ? bytes[0] == '\xFF' : bytes[0] == '<';
        auto text = utf16_to_utf8(out.bom ? bytes.substr(2) : bytes, little);
        if (!text) return std::nullopt;
        out.utf8 = std::move(*text);
        out.encoding = little ? XmlText::Encoding::Utf16Le : XmlText::Encoding::Utf16Be;
        return out;
    }
    // A legacy charset that the declaration names (GB18030 in what some programs write) is read
    // when it converts the bytes whole; ASCII text reads the same in either.
    if (const auto charset = declared_charset(bytes); charset && !utf_name(*charset)) {
        // When conversion fails, the bytes fall through to the UTF-8 check below.
        if (auto text = codec::decode_charset(bytes, *charset)) {
            out.utf8 = std::move(*text);
            out.encoding = XmlText::Encoding::Declared;
            return out;
        }
    }
    if (!utf8::is_valid(bytes)) return std::nullopt;
    out.utf8 = std::string(bytes);
    return out;
}

std::string xml_bytes(const XmlText& read, std::string_view utf8_text) {
    if (read.encoding == XmlText::Encoding::Utf8) return std::string(utf8_text);
    // A legacy charset is not written back. The copy stays in UTF-8, and its declaration is
    // renamed to match.
    if (read.encoding == XmlText::Encoding::Declared) return declared_utf8(utf8_text);
    const bool little = read.encoding == XmlText::Encoding::Utf16Le;
    // The text is turned into little-endian units; for big-endian, each pair is then swapped, so
    // 41 00 becomes 00 41.
    std::string units = codec::to_utf16le(utf8_text);
    if (!little)
        for (std::size_t i = 0; i + 1 < units.size(); i += 2) std::swap(units[i], units[i + 1]);
    if (!read.bom) return units;
    return (little ? std::string("\xFF\xFE") : std::string("\xFE\xFF")) + units;
}

std::string in_encoding_of(std::string_view original, std::string utf8_text) {
    if (!looks_utf16(original)) {
        if (const auto charset = declared_charset(original); charset && !utf_name(*charset))
            return declared_utf8(utf8_text);
        return utf8_text;
    }
    const auto read = xml_text(original);
    // If the original cannot be read again, the text is returned in UTF-8.
    if (!read) return utf8_text;
    return xml_bytes(*read, utf8_text);
}

Result<void> check_markup(std::string_view xml, std::string_view part_name) {
    std::size_t open = 0;
    // This counts each "<" since the last ">". "<a><b>" never counts past 1, while more than
    // kMaxOpenTags "<" with no ">" between them refuses the part.
    for (char c : xml) {
        if (c == '>') open = 0;
        else if (c == '<' && ++open > kMaxOpenTags)
            return fail(std::string(part_name) + " 的 XML 结构异常（标记中有过多的“<”），文件可能已损坏或是恶意构造的");
    }
    return {};
}

}  // namespace office

}  // namespace quorl
