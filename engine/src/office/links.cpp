// Link targets, field instructions and tooltips: each value is handed, decoded, to the caller's link
// callback and its answer written back in its place.
#include <string>
#include <string_view>

#include "office_internal.h"
#include "quorl/office_write.h"
#include "quorl/utf8.h"

namespace quorl::office {

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Only a '%' followed by two hex digits is decoded; any other '%' is kept as it is. For
        // example, "a%20b" becomes "a b".
        if (s[i] == '%' && i + 2 < s.size() && hex_digit(s[i + 1]) >= 0 && hex_digit(s[i + 2]) >= 0) {
            out += static_cast<char>(hex_digit(s[i + 1]) * 16 + hex_digit(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string rewrite_value(std::string_view raw, bool attribute, const LinkCallback& link) {
    std::string value = unescape(raw);
    // Percent-decoding is kept only when it yields valid UTF-8, so encoded bytes that are not text
    // stay encoded.
    if (value.find('%') != std::string::npos) {
        std::string decoded = percent_decode(value);
        if (utf8::is_valid(decoded)) value = std::move(decoded);
    }
    const std::string answer = link(value);
    // An unchanged answer returns the raw text byte for byte, keeping its original entities and
    // percent encoding.
    if (answer == value) return std::string(raw);
    std::string out = escape(answer);
    if (attribute) {
        std::string quoted;
        quoted.reserve(out.size());
        for (char c : out) {
            // Attribute values are written between double quotes, so any double quote left after
            // escape is written as an entity.
            if (c == '"') quoted += "&quot;";
            else quoted += c;
        }
        out = std::move(quoted);
    }
    return out;
}

std::string rewrite_links(std::string_view name, std::string_view xml, const LinkCallback& link) {
    // Each pattern is compiled on first use and kept for later calls.
    static LazyRegex REL, TARGET, INSTR, TIP;
    if (name.ends_with(".rels")) {
        const Regex& rel = rx(REL, R"re(<Relationship\b[^>]*>)re");
        const Regex& target = rx(TARGET, R"re(\bTarget="([^"]*)")re");
        return replace_all(xml, rel, [&](const Captures& caps, std::string& o) {
            const std::string_view tag = group_text(xml, caps, 0);
            // In relationship parts, only external targets are handed to the callback; internal
            // part references are copied unchanged.
            if (tag.find(R"(TargetMode="External")") == std::string_view::npos) {
                o += tag;
                return;
            }
            o += replace_all(tag, target, [&](const Captures& t, std::string& to) {
                to += "Target=\"";
                to += rewrite_value(group_text(tag, t, 1), true, link);
                to += '"';
            });
        });
    }
    const Regex& instr = rx(INSTR, R"re((<w:instrText\b[^>]*>)([^<]*)(</w:instrText>))re");
    const Regex& tip = rx(TIP, R"re(\b(w:tooltip|tooltip|display)="([^"]*)")re");
    // Field instructions are rewritten first, and the tooltip pass then runs over that result.
    const std::string fields = replace_all(xml, instr, [&](const Captures& caps, std::string& o) {
        o += group_text(xml, caps, 1);
        o += rewrite_value(group_text(xml, caps, 2), false, link);
        o += group_text(xml, caps, 3);
    });
    return replace_all(fields, tip, [&](const Captures& caps, std::string& o) {
        o += group_text(fields, caps, 1);
        o += "=\"";
        o += rewrite_value(group_text(fields, caps, 2), true, link);
        o += '"';
    });
}

}  // namespace quorl::office
