// Decoded forms of a text (text_forms.h): each decoder is cheap when its trigger is absent ("&", "%",
// "\u", "\'", "=", a long run of base64 letters), so that the common text costs one scan per form.
#include "text_forms.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "package_internal.h"
#include "quorl/base64.h"
#include "quorl/utf8.h"
#include "util/charset.h"

namespace quorl::office {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool scalar(std::uint64_t c) { return c > 0 && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }

// Bytes read as text: UTF-8 when they are, else GB18030 (which reads every GBK text); none when they
// are text of neither.
std::optional<std::string> bytes_as_text(const std::string& bytes) {
    // Valid UTF-8 is returned unchanged, so GB18030 decoding is only tried on bytes that are not
    // UTF-8.
    if (utf8::is_valid(bytes)) return bytes;
    return codec::decode_charset(bytes, "gb18030");
}

// Text an attacker would read: no control characters other than tab and line breaks.
bool texty(std::string_view s) {
    // Empty text never counts as text, so a base64 token that decodes to nothing is dropped.
    if (s.empty()) return false;
    for (unsigned char c : s)
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
    return true;
}

struct Entity {
    std::string_view name;
    char32_t code;
};
// Names are matched case-sensitively against the letters after "&". With a ";" any entry applies.
// Without one, html_unescape accepts only codes up to 0xA0.
constexpr std::array<Entity, 34> kEntities{{
    {"amp", '&'},       {"lt", '<'},
    {"gt", '>'},        {"quot", '"'},
    {"apos", '\''},     {"nbsp", 0xA0},
    {"middot", 0xB7},   {"ldquo", 0x201C},
    {"rdquo", 0x201D},  {"lsquo", 0x2018},
    {"rsquo", 0x2019},  {"hellip", 0x2026},
    {"mdash", 0x2014},  {"ndash", 0x2013},
    {"copy", 0xA9},     {"reg", 0xAE},
    {"trade", 0x2122},  {"times", 0xD7},
    {"divide", 0xF7},   {"yen", 0xA5},
    {"emsp", 0x2003},   {"ensp", 0x2002},
    {"thinsp", 0x2009}, {"bull", 0x2022},
    {"deg", 0xB0},      {"plusmn", 0xB1},
    {"sect", 0xA7},     {"para", 0xB6},
    {"laquo", 0xAB},    {"raquo", 0xBB},
    {"shy", 0xAD},      {"zwj", 0x200D},
    {"zwnj", 0x200C},   {"ideographicspace", 0x3000},
}};

std::string percent_bytes(std::string_view text) { return percent_decode(text); }

std::string json_unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Gives the 16-bit value of an escape starting at `at`, or -1 when fewer than six characters
    // remain or the shape does not match, which also keeps every read inside `text`.
    const auto unit = [&](std::size_t at) -> int {
        if (at + 6 > text.size() || text[at] != '\\' || (text[at + 1] != 'u' && text[at + 1] != 'U')) return -1;
        int v = 0;
        for (std::size_t k = at + 2; k < at + 6; ++k) {
            const int d = hex_value(text[k]);
            if (d < 0) return -1;
            v = v * 16 + d;
        }
        return v;
    };
    for (std::size_t i = 0; i < text.size();) {
        const int u = unit(i);
        if (u < 0) {
            out += text[i++];
            continue;
        }
        std::uint32_t c = static_cast<std::uint32_t>(u);
        std::size_t used = 6;
        if (c >= 0xD800 && c <= 0xDBFF) {
            const int low = unit(i + 6);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<std::uint32_t>(low) - 0xDC00);
                used = 12;
            }
        }
        if (scalar(c)) utf8::append(out, static_cast<char32_t>(c));
        i += used;
    }
    return out;
}

std::string rtf_unescape(std::string_view text) {
    std::string out;
    std::string bytes;  // a run of \'hh escapes, decoded together (GBK characters take two)
    // The collected bytes are read as UTF-8 or GB18030; when they are neither, they are dropped
    // without a trace.
    const auto flush = [&] {
        if (bytes.empty()) return;
        if (auto t = bytes_as_text(bytes)) out += *t;
        bytes.clear();
    };
    for (std::size_t i = 0; i < text.size();) {
        // \'hh bytes build up until any other character appears, so \'d5\'c5 is decoded as one
        // two-byte pair rather than as two lone bytes.
        if (text[i] == '\\' && i + 3 < text.size() + 0 && text[i + 1] == '\'' && hex_value(text[i + 2]) >= 0 &&
            hex_value(text[i + 3]) >= 0) {
            bytes += static_cast<char>(hex_value(text[i + 2]) * 16 + hex_value(text[i + 3]));
            i += 4;
            continue;
        }
        // Flushing before the other text is handled keeps the decoded bytes in their place in the
        // output.
        flush();
        if (text[i] == '\\' && i + 2 < text.size() && text[i + 1] == 'u' &&
            (text[i + 2] == '-' || (text[i + 2] >= '0' && text[i + 2] <= '9'))) {
            std::size_t j = i + 2;
            const bool negative = text[j] == '-';
            if (negative) ++j;
            std::int64_t n = 0;
            std::size_t digits = 0;
            while (j < text.size() && text[j] >= '0' && text[j] <= '9' && digits < 6)
                n = n * 10 + (text[j++] - '0'), ++digits;
            if (digits > 0) {
                if (negative) n = 65536 - n;
                // Only one fallback "?" or one delimiting space after the number is consumed.
                if (j < text.size() && text[j] == '?') ++j;
                else if (j < text.size() && text[j] == ' ') ++j;
                // A value outside the scalar range is dropped, but the escape is still consumed.
                if (scalar(static_cast<std::uint64_t>(n))) utf8::append(out, static_cast<char32_t>(n));
                i = j;
                continue;
            }
        }
        out += text[i++];
    }
    flush();
    return out;
}

// Turns =hh into a byte and removes soft line breaks ("=\r\n", "=\n"), keeping any other "=". The
// bytes are then read as UTF-8 or GB18030, giving none when they are neither.
std::optional<std::string> qp_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '=') {
            out += text[i];
            continue;
        }
        if (i + 2 < text.size() + 0 && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else if (i + 2 < text.size() + 1 && text.substr(i + 1, 2) == "\r\n") {
            i += 2;  // a soft line break
        } else if (i + 1 < text.size() && text[i + 1] == '\n') {
            i += 1;
        } else {
            out += '=';
        }
    }
    return bytes_as_text(out);
}

// Runs of base64 letters at least 12 long (with their "=" padding, also written %3D): (start, end).
std::vector<std::pair<std::size_t, std::size_t>> base64_tokens(std::string_view text) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    const auto letter = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
    };
    for (std::size_t i = 0; i < text.size();) {
        if (!letter(text[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < text.size() && letter(text[j])) ++j;
        std::size_t end = j;
        for (int pad = 0; pad < 2; ++pad) {
            if (end < text.size() && text[end] == '=') ++end;
            else if (text.substr(end, 3) == "%3D" || text.substr(end, 3) == "%3d") end += 3;
        }
        // The length test counts only letters, not padding, so the shortest token accepted has 12
        // letters, which decode to 9 bytes.
        if (j - i >= 12) out.emplace_back(i, end);
        // Scanning resumes after the whole run and its padding, so a short run is skipped whole
        // rather than rescanned from a later letter.
        i = end > j ? end : j;
    }
    return out;
}

// Only the letters before the first "=" or "%" are decoded; the padding is not checked.
std::optional<std::string> base64_decode(std::string_view token) {
    std::string letters;
    for (std::size_t i = 0; i < token.size(); ++i) {
        if (token[i] == '%') break;  // %3D padding
        if (token[i] == '=') break;
        letters += token[i];
    }
    // One letter left over beyond a multiple of four cannot hold a whole byte, as with 13 letters.
    if (letters.size() % 4 == 1) return std::nullopt;
    const auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string out;
    std::uint32_t acc = 0;
    int bits = 0;
    for (char c : letters) {
        const int v = value(c);
        if (v < 0) return std::nullopt;
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        // Each full 8 bits becomes a byte. Fewer than 8 bits left at the end are discarded.
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    // Only valid UTF-8 without control characters counts, so most identifiers that merely look
    // like base64 are rejected.
    if (!utf8::is_valid(out) || !texty(out)) return std::nullopt;
    return out;
}

// Needs two =hh escapes (counting stops at two) or a "=\r\n" soft break, so a single "=3D" in
// ordinary text does not trigger decoding.
bool has_qp(std::string_view text) {
    int escapes = 0;
    for (std::size_t i = 0; i + 2 < text.size() && escapes < 2; ++i)
        if (text[i] == '=' && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) ++escapes;
    return escapes >= 2 || text.find("=\r\n") != std::string_view::npos;
}

// One decoded form of `text`, or none when it decodes to nothing new.
std::optional<std::string> decode(TextForm form, std::string_view text) {
    std::optional<std::string> out;
    switch (form) {
        case TextForm::References:
            // Without "&" the references form is skipped; with one, the HTML-style decoding is
            // applied.
            if (text.find('&') != std::string_view::npos) out = html_unescape(text);
            break;
        case TextForm::PercentUtf8:
        case TextForm::PercentGb: {
            if (text.find('%') == std::string_view::npos) break;
            const std::string bytes = percent_bytes(text);
            // The UTF-8 form is taken only when the bytes are valid UTF-8, and the GB form only
            // when they are not. So a text yields at most one of the two percent forms.
            if (form == TextForm::PercentUtf8) {
                if (utf8::is_valid(bytes)) out = bytes;
            } else if (!utf8::is_valid(bytes)) {
                out = codec::decode_charset(bytes, "gb18030");
            }
            break;
        }
        case TextForm::JsonEscapes:
            if (text.find("\\u") != std::string_view::npos || text.find("\\U") != std::string_view::npos)
                out = json_unescape(text);
            break;
        case TextForm::RtfEscapes:
            if (text.find("\\'") != std::string_view::npos || text.find("\\u") != std::string_view::npos)
                out = rtf_unescape(text);
            break;
        case TextForm::QuotedPrintable:
            if (has_qp(text)) out = qp_decode(text);
            break;
        // Base64 is decoded token by token in decoded_forms and rewrite_forms, never as a whole
        // text.
        case TextForm::Base64: break;  // token by token, below
    }
    // A decoding identical to the input counts as none. For example, "a & b" has an "&" but no
    // reference, so it comes back unchanged.
    if (out && *out == text) out.reset();
    return out;
}

// TextForm's order without Base64. decoded_forms reports forms in this order, and rewrite_forms
// rewrites through the first of them whose decoding holds a find.
constexpr TextForm kWholeForms[] = {TextForm::References,  TextForm::PercentUtf8, TextForm::PercentGb,
                                    TextForm::JsonEscapes, TextForm::RtfEscapes,  TextForm::QuotedPrintable};

}  // namespace

std::string html_unescape(std::string_view text) {
    // Text without "&" is copied at once, which covers the common case.
    if (text.find('&') == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '&') {
            out += text[i++];
            continue;
        }
        std::size_t j = i + 1;
        if (j < text.size() && text[j] == '#') {
            ++j;
            // A numeric reference is decimal, or hex after "x"/"X", with at most 8 digits and an
            // optional ";". For example, "&#24352" decodes without its semicolon.
            const bool hex = j < text.size() && (text[j] == 'x' || text[j] == 'X');
            if (hex) ++j;
            std::uint64_t v = 0;
            std::size_t digits = 0;
            while (j < text.size() && digits < 8) {
                const int d = hex_value(text[j]);
                // A hex letter inside a decimal reference ends the digits there.
                if (d < 0 || (!hex && d > 9)) break;
                v = v * (hex ? 16 : 10) + static_cast<std::uint64_t>(d);
                ++j, ++digits;
            }
            // A reference with no digits or a non-scalar value falls through: the "&" is copied
            // and scanning resumes after it.
            if (digits > 0 && scalar(v)) {
                if (j < text.size() && text[j] == ';') ++j;
                utf8::append(out, static_cast<char32_t>(v));
                i = j;
                continue;
            }
        } else {
            // Entity names are scanned as ASCII letters only, stopping after about 20, which is
            // enough for the longest name in kEntities.
            while (j < text.size() && j - i <= 20 &&
                   ((text[j] >= 'a' && text[j] <= 'z') || (text[j] >= 'A' && text[j] <= 'Z')))
                ++j;
            const std::string_view name = text.substr(i + 1, j - i - 1);
            const bool semi = j < text.size() && text[j] == ';';
            bool done = false;
            for (const Entity& e : kEntities) {
                // Without its ";" only the names HTML readers accept so (the XML five and nbsp).
                if (e.name != name || (!semi && e.code > 0xA0)) continue;
                utf8::append(out, e.code);
                // Without ";" the reference ends at the last letter, so "&ampx" is not taken as
                // "&amp" because the name read is "ampx".
                i = semi ? j + 1 : j;
                done = true;
                break;
            }
            if (done) continue;
        }
        // An unknown name or a lone "&" stays as literal text.
        out += text[i++];
    }
    return out;
}

std::vector<DecodedForm> decoded_forms(std::string_view text) {
    std::vector<DecodedForm> out;
    for (TextForm form : kWholeForms)
        if (auto d = decode(form, text)) out.push_back(DecodedForm{form, std::move(*d)});
    std::string tokens;
    for (const auto& [a, b] : base64_tokens(text))
        if (auto d = base64_decode(text.substr(a, b - a))) tokens += *d + "\n";
    if (!tokens.empty()) out.push_back(DecodedForm{TextForm::Base64, std::move(tokens)});
    return out;
}

std::optional<std::string> rewrite_forms(std::string_view text, const Seeker& seeker) {
    std::string cur(text);
    bool changed = false;
    std::vector<Found> found;
    // Each round searches the text itself, then the first whole form whose decoding holds a find,
    // then the base64 tokens. At most six rounds run, which bounds how many layers of escaping are
    // peeled off.
    for (int round = 0; round < 6; ++round) {
        bool again = false;
        found.clear();
        seeker.find(cur, found);
        if (!found.empty()) {
            cur = replaced_text(cur, found);
            changed = again = true;
        }
        for (TextForm form : kWholeForms) {
            auto decoded = decode(form, cur);
            if (!decoded) continue;
            found.clear();
            seeker.find(*decoded, found);
            if (found.empty()) continue;
            // The text is replaced by its decoded form with the finds replaced, so all escapes of
            // that form in `cur` are written decoded. The break leaves other forms to the next
            // round, which works on the changed text.
            cur = replaced_text(*decoded, found);
            changed = again = true;
            break;
        }
        // Base64 tokens, each re-encoded with what was found in it replaced.
        std::string rebuilt;
        std::size_t copied = 0;
        for (const auto& [a, b] : base64_tokens(cur)) {
            auto decoded = base64_decode(std::string_view(cur).substr(a, b - a));
            if (!decoded) continue;
            found.clear();
            seeker.find(*decoded, found);
            if (found.empty()) continue;
            // `copied` marks how much of `cur` has been moved into `rebuilt`; tokens without a
            // find stay inside the spans copied later.
            rebuilt.append(cur, copied, a - copied);
            rebuilt += base64_encode(replaced_text(*decoded, found));
            copied = b;
        }
        // `copied` is only positive once a token has been rewritten, because every token ends
        // after position 0.
        if (copied > 0) {
            rebuilt.append(cur, copied);
            cur = std::move(rebuilt);
            changed = again = true;
        }
        // The rounds stop once one changes nothing, while `changed` remembers a change from any
        // round.
        if (!again) break;
    }
    if (!changed) return std::nullopt;
    return cur;
}

}  // namespace quorl::office
