// Link targets, field instructions and tooltips: each value is handed, decoded, to the caller's link
// callback and its answer written back in its place.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "package_internal.h"
#include "quorl/package_road.h"
#include "quorl/utf8.h"
#include "quorl/xml_escape.h"
#include "xml_tree.h"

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
        if (s[i] == '%' && i + 2 < s.size() && hex_digit(s[i + 1]) >= 0 && hex_digit(s[i + 2]) >= 0) {
            out += static_cast<char>(hex_digit(s[i + 1]) * 16 + hex_digit(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

namespace {

// One character of a value as the link callback sees it, with the raw bytes it stands for in the
// XML (an entity, percent escapes, or the character itself) and whether percent escapes wrote it.
struct Piece {
    std::size_t raw_start = 0, raw_end = 0;
    std::string text;
    bool escaped = false;
};

// The value of `raw` (entities decoded, then percent escapes when they decode to UTF-8) cut into
// characters.
std::vector<Piece> decode_pieces(std::string_view raw) {
    // Entities: each byte of the decoded text with the raw range it came from. A reference that
    // decodes to nothing lends its bytes to the next character.
    std::string text;
    std::vector<std::pair<std::size_t, std::size_t>> from;
    std::size_t pending = std::string_view::npos;
    for (std::size_t i = 0; i < raw.size();) {
        std::size_t next = i + 1;
        std::string decoded(1, raw[i]);
        if (raw[i] == '&') {
            const std::size_t semi = raw.find_first_of(";&", i + 1);
            if (semi != std::string_view::npos && raw[semi] == ';') {
                const std::string_view reference = raw.substr(i, semi + 1 - i);
                if (std::string d = unescape(reference); d != reference) {
                    decoded = std::move(d);
                    next = semi + 1;
                }
            }
        }
        const std::size_t start = pending == std::string_view::npos ? i : pending;
        pending = decoded.empty() ? start : std::string_view::npos;
        for (char c : decoded) {
            text += c;
            from.emplace_back(start, next);
        }
        i = next;
    }
    if (pending != std::string_view::npos && !from.empty()) from.back().second = raw.size();

    // Percent escapes, when they give UTF-8; then whole characters.
    const bool percent = text.find('%') != std::string::npos && utf8::is_valid(percent_decode(text));
    std::vector<Piece> pieces;
    std::size_t need = 0;
    for (std::size_t k = 0; k < text.size();) {
        char byte = text[k];
        std::size_t width = 1;
        bool escaped = false;
        if (percent && text[k] == '%' && k + 2 < text.size() && hex_digit(text[k + 1]) >= 0 &&
            hex_digit(text[k + 2]) >= 0) {
            byte = static_cast<char>(hex_digit(text[k + 1]) * 16 + hex_digit(text[k + 2]));
            width = 3;
            escaped = true;
        }
        if (need == 0) {
            pieces.push_back(Piece{from[k].first, from[k].first, {}, false});
            need = utf8::lead_width(static_cast<unsigned char>(byte));
        }
        Piece& piece = pieces.back();
        piece.text += byte;
        piece.raw_end = from[k + width - 1].second;
        piece.escaped = piece.escaped || escaped;
        --need;
        k += width;
    }
    if (pending != std::string_view::npos && !pieces.empty()) pieces.back().raw_end = raw.size();
    return pieces;
}

// How the answer lines up with the value: spans of value pieces kept, and changes (value pieces
// [a0, a1) replaced by answer characters [b0, b1)).
struct Step {
    bool keep;
    std::size_t a0, a1, b0, b1;
};

// A shortest edit script by longest common subsequence, between the common head and tail; values
// too long for the table are one change between head and tail. A kept stretch of one character
// between two changes joins them, so that a placeholder is not split around a letter it happens to
// share with the value.
std::vector<Step> align(const std::vector<Piece>& a, const std::vector<std::string>& b) {
    std::size_t head = 0;
    while (head < a.size() && head < b.size() && a[head].text == b[head]) ++head;
    std::size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail].text == b[b.size() - 1 - tail])
        ++tail;
    const std::size_t n = a.size() - head - tail, m = b.size() - head - tail;

    std::vector<Step> steps;
    const auto push = [&](bool keep, std::size_t a0, std::size_t a1, std::size_t b0, std::size_t b1) {
        if (a0 == a1 && b0 == b1) return;
        if (!steps.empty() && steps.back().keep == keep) {
            steps.back().a1 = a1;
            steps.back().b1 = b1;
        } else {
            steps.push_back(Step{keep, a0, a1, b0, b1});
        }
    };
    push(true, 0, head, 0, head);
    constexpr std::size_t kTable = 1u << 20;
    if (n == 0 || m == 0 || n * m > kTable) {
        push(false, head, head + n, head, head + m);
    } else {
        // lcs[i][j]: the longest common subsequence of a[head + i ..] and b[head + j ..].
        std::vector<std::uint32_t> lcs((n + 1) * (m + 1), 0);
        const auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& { return lcs[i * (m + 1) + j]; };
        for (std::size_t i = n; i-- > 0;)
            for (std::size_t j = m; j-- > 0;)
                at(i, j) =
                    a[head + i].text == b[head + j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
        std::size_t i = 0, j = 0;
        while (i < n || j < m) {
            if (i < n && j < m && a[head + i].text == b[head + j]) {
                push(true, head + i, head + i + 1, head + j, head + j + 1);
                ++i, ++j;
            } else if (j < m && (i == n || at(i, j + 1) >= at(i + 1, j))) {
                push(false, head + i, head + i, head + j, head + j + 1);
                ++j;
            } else {
                push(false, head + i, head + i + 1, head + j, head + j);
                ++i;
            }
        }
    }
    push(true, a.size() - tail, a.size(), b.size() - tail, b.size());

    std::vector<Step> joined;
    for (std::size_t k = 0; k < steps.size(); ++k) {
        const Step& s = steps[k];
        const bool lone = s.keep && s.a1 - s.a0 == 1 && k > 0 && k + 1 < steps.size();
        if ((!s.keep || lone) && !joined.empty() && !joined.back().keep) {
            joined.back().a1 = s.a1;
            joined.back().b1 = s.b1;
        } else {
            joined.push_back(s);
        }
    }
    return joined;
}

// `text` with what its neighbourhood wrote as percent escapes written so too: every byte outside
// ASCII, "%" itself, and the ASCII characters the replaced stretch spelt as escapes.
std::string percent_encode_like(std::string_view text, const std::vector<Piece>& replaced) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string ascii_escaped;
    for (const Piece& p : replaced)
        if (p.escaped && p.text.size() == 1) ascii_escaped += p.text;
    std::string out;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80 || c == '%' || ascii_escaped.find(c) != std::string::npos) {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string rewrite_value(std::string_view raw, bool attribute, const LinkCallback& link) {
    const std::vector<Piece> pieces = decode_pieces(raw);
    std::string value;
    for (const Piece& p : pieces) value += p.text;
    const std::string answer = link(value);
    if (answer == value) return std::string(raw);

    // What stayed keeps its bytes, escapes and entities included; each changed stretch is written
    // as the answer has it, percent-escaped where the value it replaces was.
    std::vector<std::string> chars;
    for (std::size_t i = 0; i < answer.size();) {
        const std::size_t w = utf8::decode_at(answer, i).width;
        chars.emplace_back(answer.substr(i, w));
        i += w;
    }
    std::string out;
    for (const Step& s : align(pieces, chars)) {
        if (s.keep) {
            out += raw.substr(pieces[s.a0].raw_start, pieces[s.a1 - 1].raw_end - pieces[s.a0].raw_start);
            continue;
        }
        std::string text;
        for (std::size_t j = s.b0; j < s.b1; ++j) text += chars[j];
        // An insertion takes its escaping from the characters around it.
        const std::size_t lo = s.a0 == s.a1 && s.a0 > 0 ? s.a0 - 1 : s.a0;
        const std::size_t hi = s.a0 == s.a1 && s.a1 < pieces.size() ? s.a1 + 1 : s.a1;
        const std::vector<Piece> replaced(pieces.begin() + static_cast<std::ptrdiff_t>(lo),
                                          pieces.begin() + static_cast<std::ptrdiff_t>(hi));
        const bool escaped = std::any_of(replaced.begin(), replaced.end(), [](const Piece& p) { return p.escaped; });
        if (escaped) text = percent_encode_like(text, replaced);
        // An attribute value is written safe between either quote.
        out += attribute ? xml::escape_attribute(text) : xml::escape_keep_refs(text);
    }
    return out;
}

namespace {

// A field instruction's text: spliced at its bytes when it is text alone; written whole, escaped,
// when it holds CDATA sections or comments and its value changed.
std::optional<std::pair<std::pair<std::size_t, std::size_t>, std::string>> instruction_splice(
    const XmlTree& tree, pugi::xml_node element, const LinkCallback& link) {
    const auto range = tree.content(element);
    const std::string_view raw = tree.source().substr(range.first, range.second - range.first);
    const bool plain = plain_text(element);
    if (plain) return std::make_pair(range, rewrite_value(raw, false, link));
    const std::string text = xml::escape_keep_refs(element_text(element));
    std::string written = rewrite_value(text, false, link);
    if (written == text) return std::nullopt;
    return std::make_pair(range, std::move(written));
}

}  // namespace

std::string rewrite_links(std::string_view name, std::string_view xml, const LinkCallback& link) {
    if (name.ends_with(".rels")) {
        // The target of every external relationship, spliced at its value's bytes.
        const auto tree = XmlTree::parse(xml, name);
        if (!tree) return std::string(xml);
        std::string out;
        std::size_t copied = 0;
        for (const Relationship& r : relationships(*tree)) {
            if (!r.external() || !r.has_target) continue;
            const auto [from, to] = tree->value_range(r.element.attribute("Target"));
            out.append(xml.substr(copied, from - copied));
            out += rewrite_value(xml.substr(from, to - from), true, link);
            copied = to;
        }
        out.append(xml.substr(copied));
        return out;
    }
    // Other parts: the field instructions of complex fields (kept or deleted), then of simple fields
    // (an attribute), then tooltips, each kind in document order. A part the parser cannot read
    // (markup that is not XML, such as an HTML chunk; the copy refuses XML parts it cannot read) has
    // no links to rewrite.
    const auto tree = XmlTree::parse(xml, name);
    if (!tree) return std::string(xml);
    std::vector<std::pair<std::pair<std::size_t, std::size_t>, std::string>> splices;
    const pugi::xml_node top = tree->root().parent();
    for_each_node(top, [&](pugi::xml_node n) {
        if (n.type() != pugi::node_element) return false;
        const std::string_view local = local_name(n.name());
        if (local != "instrText" && local != "delInstrText") return true;
        if (auto splice = instruction_splice(*tree, n, link)) splices.push_back(std::move(*splice));
        return false;
    });
    const auto attributes = [&](auto&& wanted) {
        for_each_node(top, [&](pugi::xml_node n) {
            for (pugi::xml_attribute a : n.attributes()) {
                if (!wanted(std::string_view(a.name()))) continue;
                const auto range = tree->value_range(a);
                splices.emplace_back(range,
                                     rewrite_value(xml.substr(range.first, range.second - range.first), true, link));
            }
            return n.type() == pugi::node_element;
        });
    };
    attributes([](std::string_view a) { return a.find(':') != std::string_view::npos && local_name(a) == "instr"; });
    attributes([](std::string_view a) { return local_name(a) == "tooltip" || local_name(a) == "display"; });
    std::sort(splices.begin(), splices.end());
    std::string out;
    std::size_t copied = 0;
    for (const auto& [range, text] : splices) {
        if (range.first < copied) continue;  // inside an instruction written whole
        out.append(xml.substr(copied, range.first - copied));
        out += text;
        copied = range.second;
    }
    out.append(xml.substr(copied));
    return out;
}

}  // namespace quorl::office
