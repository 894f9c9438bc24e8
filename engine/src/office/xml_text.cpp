// Moving between document text and XML element content: escape and unescape, one level each.
#include <cstdint>
#include <string>
#include <string_view>

#include "office_internal.h"
#include "quorl/char_text.h"
#include "quorl/office.h"
#include "quorl/regex.h"

namespace quorl {

// Only '&', '<' and '>' are replaced, so quotes pass through unchanged: "a<b & c" becomes "a&lt;b
// &amp; c". The result fits element content, not a quoted attribute value.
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

namespace {

// The code of a numeric reference's digits (ASCII only, base 10 or 16), when it fits in 32 bits
// and is a Unicode scalar value.
std::optional<char32_t> reference_code(std::string_view digits, unsigned base) {
    std::uint64_t value = 0;
    for (char c : digits) {
        unsigned d;
        if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
        else return std::nullopt;  // a Unicode decimal digit other than an ASCII one
        value = value * base + d;
        // Checking after each digit keeps value at most 2^32 - 1, so value * base + d can never
        // overflow 64 bits; a run of nine hex digits stops at the ninth.
        if (value > 0xFFFF'FFFFu) return std::nullopt;
    }
    // Surrogates are not scalar values: "#55296" is 0xD800 and is rejected.
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    return static_cast<char32_t>(value);
}

}  // namespace

std::string unescape(std::string_view text) {
    // Text without '&' holds no reference, so it is copied without compiling or running the
    // pattern.
    if (text.find('&') == std::string_view::npos) return std::string(text);
    static LazyRegex E;
    const Regex& re = office::rx(E, R"re(&(#x[0-9a-fA-F]+|#\d+|lt|gt|amp|quot|apos);)re");
    std::string out;
    out.reserve(text.size());
    // copied is the byte offset of the first input byte not yet written; each match appends the
    // gap before it, then skips past the whole reference.
    std::size_t copied = 0;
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
            // The pattern accepts only a lowercase x, so "#X41" never reaches here as hex.
            const bool hex = name.size() > 1 && name[1] == 'x';
            // A numeric reference that reference_code rejects is dropped entirely: "&#xD800;" adds
            // nothing to the output.
            if (auto code = reference_code(name.substr(hex ? 2 : 1), hex ? 16 : 10))
                chars::append_utf8(out, *code);
        }
    });
    out.append(text.substr(copied));
    return out;
}

namespace office {

Result<void> check_markup(std::string_view xml, std::string_view part_name) {
    std::size_t open = 0;
    for (char c : xml) {
        // Each '>' resets the count, so the limit applies to a run of '<' with no '>' between
        // them.
        if (c == '>') open = 0;
        else if (c == '<' && ++open > kMaxOpenTags)
            return fail(std::string(part_name) + " 的 XML 结构异常（标记中有过多的“<”），文件可能已损坏或是恶意构造的");
    }
    return {};
}

}  // namespace office

}  // namespace quorl
