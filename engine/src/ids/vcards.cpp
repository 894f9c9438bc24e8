// Contact cards exported from an address book (BEGIN:VCARD … END:VCARD): the structured name's parts
// (N:family;given;middle;prefix;suffix) and the street and postal code of an address
// (ADR:box;extended;street;city;region;postal code;country) stand in fields of their own, with no label
// the other passes read; each part is taken by its place in the field.
#include <string_view>
#include <vector>

#include "detect/span_helpers.h"
#include "ids.h"

namespace quorl::ids {
namespace {

// The parts of a field's value [from, to) of s, split at its semicolons: their byte ranges, trimmed.
std::vector<std::pair<std::size_t, std::size_t>> parts_of(std::string_view s, std::size_t from, std::size_t to) {
    std::vector<std::pair<std::size_t, std::size_t>> parts;
    for (std::size_t at = from;;) {
        std::size_t semi = s.find(';', at);
        if (semi == std::string_view::npos || semi > to) semi = to;
        std::size_t a = at, b = semi;
        while (a < b && s[a] == ' ') ++a;
        while (b > a && s[b - 1] == ' ') --b;
        parts.emplace_back(a, b);
        if (semi == to) break;
        at = semi + 1;
    }
    return parts;
}

}  // namespace

void vcard_fields(const CharText& t, std::vector<Span>& out) {
    const std::string_view s = t.text;
    if (s.find("BEGIN:VCARD") == std::string_view::npos) return;
    for (std::size_t from = 0; from < s.size();) {
        std::size_t to = s.find('\n', from);
        if (to == std::string_view::npos) to = s.size();
        std::size_t end = to;
        if (end > from && s[end - 1] == '\r') --end;
        const std::string_view line = s.substr(from, end - from);
        // The field's name and its parameters (ADR;TYPE=HOME:) end at the first colon.
        const std::size_t colon = line.find(':');
        const std::string_view field = colon == std::string_view::npos ? "" : line.substr(0, line.find_first_of(";:"));
        if (field == "N" || field == "ADR") {
            const auto parts = parts_of(s, from + colon + 1, end);
            auto take = [&](std::size_t i, Kind kind) {
                if (i < parts.size() && parts[i].second > parts[i].first)
                    rules::push(out, t.ch(parts[i].first), t.ch(parts[i].second), kind);
            };
            if (field == "N") {
                for (std::size_t i = 0; i < 3; ++i) take(i, Kind::Person);
            } else {
                take(2, Kind::Address);
                // A postal code holds a digit (an empty part or a word is none).
                if (parts.size() > 5 &&
                    s.substr(parts[5].first, parts[5].second - parts[5].first).find_first_of("0123456789") !=
                        std::string_view::npos)
                    take(5, Kind::Postcode);
            }
        }
        from = to + 1;
    }
}

}  // namespace quorl::ids
