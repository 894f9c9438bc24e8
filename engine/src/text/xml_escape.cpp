// Plain text into XML element content and attribute values.
#include "quorl/xml_escape.h"

#include <cstdio>

#include "quorl/utf8.h"

namespace quorl::xml {

// True only for well-formed UTF-8 that has no control character below U+0020 other than tab,
// newline and carriage return, and no U+FFFE or U+FFFF.
bool chars_ok(std::string_view text) {
    if (!utf8::is_valid(text)) return false;
    for (std::size_t i = 0; i < text.size();) {
        const auto d = utf8::decode_at(text, i);
        i += d.width;
        if (d.c < 0x20 && d.c != '\t' && d.c != '\n' && d.c != '\r') return false;
        if (d.c == 0xFFFE || d.c == 0xFFFF) return false;
    }
    return true;
}

// Escapes only &, < and >, byte by byte, and lets quotes through. Multi-byte UTF-8 passes
// unchanged because none of its bytes equals these ASCII characters.
std::string escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

// The quote is replaced after escape has run, so the & of each &quot; written here is not escaped
// a second time.
std::string escape_quoted(std::string_view text) {
    std::string out;
    for (char c : escape(text)) {
        if (c == '"') out += "&quot;";
        else out += c;
    }
    return out;
}

// When chars_ok fails, each character it would reject becomes a hexadecimal character reference
// (U+0001 gives &#x1;), and every other character goes through escape.
std::string escape_keep_refs(std::string_view text) {
    if (chars_ok(text)) return escape(text);
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size();) {
        const auto d = utf8::decode_at(text, i);
        const std::string_view ch = text.substr(i, d.width);
        i += d.width;
        if ((d.c < 0x20 && d.c != '\t' && d.c != '\n' && d.c != '\r') || d.c == 0xFFFE || d.c == 0xFFFF) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "&#x%X;", static_cast<unsigned>(d.c));
            out += buf;
        } else {
            out += escape(ch);
        }
    }
    return out;
}

// Tab, newline and carriage return become references because XML attribute-value normalisation
// would otherwise turn them into spaces.
std::string escape_attribute(std::string_view text) {
    std::string out;
    for (char c : escape_keep_refs(text)) {
        switch (c) {
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            case '\t': out += "&#9;"; break;
            case '\n': out += "&#10;"; break;
            case '\r': out += "&#13;"; break;
            default: out += c;
        }
    }
    return out;
}

// Invalid UTF-8 is first repaired with U+FFFD. Then C0 controls other than tab and newline are
// dropped, so carriage return goes too, along with DEL and the C1 range U+0080..U+009F.
std::string printable(std::string_view text) {
    const std::string valid = utf8::is_valid(text) ? std::string() : utf8::sanitize(text);
    const std::string_view in = valid.empty() ? text : std::string_view(valid);
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        const auto b = static_cast<unsigned char>(in[i]);
        if ((b < 0x20 && b != '\t' && b != '\n') || b == 0x7F) continue;
        // U+0080..U+009F are C2 80 .. C2 9F in UTF-8.
        const auto next = i + 1 < in.size() ? static_cast<unsigned char>(in[i + 1]) : 0;
        if (b == 0xC2 && next >= 0x80 && next <= 0x9F) {
            ++i;
            continue;
        }
        out += static_cast<char>(b);
    }
    return out;
}

}  // namespace quorl::xml
