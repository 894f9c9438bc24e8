// Word and PowerPoint text: a flat walk over each text part's XML with one token pattern per format.
// Text runs become text with a node each; paragraph ends, breaks, tabs and table cells and rows
// become line feeds and tabs.
#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "office_internal.h"
#include "quorl/office.h"

namespace quorl {

namespace {

// What a token does to the text besides a run's own text.
enum class Effect { Run, LineFeed, Tab, CellEnd, RowEnd, Nothing };

// Walks the token matches of one part, appending to the document's text and nodes. Group
// `run_group` of `tok` is a run's text; `effect_of` tells the effect of any other token from its
// captures.
template <class EffectOf>
void walk_tokens(OfficeDoc& doc, office::TextOut& out, std::size_t part, const std::string& xml,
                 const Regex& tok, std::size_t run_group, EffectOf&& effect_of) {
    tok.for_each_captures(xml, [&](const Captures& caps) {
        if (auto run = caps.get(run_group)) {
            const std::string decoded = unescape(std::string_view(xml).substr(run->start, run->end - run->start));
            Node node;
            node.tag = 2;
            node.part = part;
            node.byte_start = run->start;
            node.byte_end = run->end;
            node.char_start = out.chars();
            node.char_count = office::count_chars(decoded);
            out.append(decoded, node.char_count);
            doc.nodes.push_back(std::move(node));
            return;
        }
        switch (effect_of(caps)) {
            case Effect::LineFeed: out.push('\n'); break;
            case Effect::Tab: out.push('\t'); break;
            case Effect::CellEnd:
                out.drop_trailing('\n');
                out.push('\t');
                break;
            case Effect::RowEnd:
                out.drop_trailing('\t');
                out.push('\n');
                break;
            case Effect::Run:
            case Effect::Nothing: break;
        }
    });
}

// The local name a token group captured ("p", "tc", "br"...), empty when the group took no part.
std::string_view local(const std::string& xml, const Captures& caps, std::size_t group) {
    return office::group_text(xml, caps, group);
}

}  // namespace

Result<void> OfficeDoc::read_docx() {
    static LazyRegex PART;
    const Regex& part_re = office::rx(PART, R"re(^word/(document|header\d*|footer\d*|footnotes|endnotes|comments)\.xml$)re");

    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (part_re.is_match(names[i])) order.push_back(i);
    // The body first, then the others by name.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::make_tuple(names[a] != "word/document.xml", std::string_view(names[a])) <
               std::make_tuple(names[b] != "word/document.xml", std::string_view(names[b]));
    });
    if (order.empty() || names[order.front()] != "word/document.xml")
        return fail("没有找到 Word 正文（word/document.xml）");

    office::TextOut out(text);
    for (std::size_t index : order) {
        auto xml = part_str(index);
        if (!xml) return std::unexpected(std::move(xml.error()));
        if (auto ok = office::check_markup(*xml, names[index]); !ok) return ok;
        auto w = office::main_names(office::PartNs(*xml), {office::Ns::Word}, names[index]);
        if (!w) return std::unexpected(std::move(w.error()));
        // Groups: 2 a run's text; 3 paragraph, cell and row ends; 4 tab and carriage return; 5 break.
        const auto tok = office::ns_rx(
            R"re(<{w}(t|delText)(?:\s[^>]*)?>([^<]*)</{w}(?:t|delText)>|</{w}(p|tc|tr)>|<{w}(tab|cr)/>|<{w}(br)\b[^>]*/>)re",
            {{'w', &*w}});
        office::LimitWatch watch;
        walk_tokens(*this, out, index, *xml, *tok, 2, [&](const Captures& caps) {
            const std::string_view end = local(*xml, caps, 3), mark = local(*xml, caps, 4);
            if (end == "p" || mark == "cr" || caps.get(5)) return Effect::LineFeed;
            if (mark == "tab") return Effect::Tab;
            if (end == "tc") return Effect::CellEnd;
            if (end == "tr") return Effect::RowEnd;
            return Effect::Nothing;
        });
        if (auto ok = watch.check(names[index]); !ok) return ok;
        out.push('\n');
        parts.emplace(index, std::move(*xml));
    }
    return {};
}

namespace {

// The number before ".xml" of a slide, notes or comment part: decimal digits read as an unsigned
// 32-bit number, 0 when there are none, they are too large or are not ASCII digits.
std::uint32_t part_number(std::string_view digits) {
    std::uint64_t value = 0;
    if (digits.empty()) return 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > 0xFFFF'FFFFu) return 0;
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

Result<void> OfficeDoc::read_pptx() {
    static LazyRegex PART;
    const Regex& part_re =
        office::rx(PART, R"re(^ppt/(slides/slide|notesSlides/notesSlide|comments/(?:modernComment_|comment))([^/]*?)(\d*)\.xml$)re");

    // (group, number, entry index): slides, then notes pages, then comments, each by number.
    std::vector<std::tuple<int, std::uint32_t, std::size_t>> order;
    Captures caps;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        if (!part_re.captures_at(name, 0, caps)) continue;
        const Match kind = *caps.get(1);
        const std::string_view first = std::string_view(name).substr(kind.start, kind.end - kind.start);
        const int group = first.starts_with("slides") ? 0 : first.starts_with("notes") ? 1 : 2;
        const Match digits = *caps.get(3);
        order.emplace_back(group, part_number(std::string_view(name).substr(digits.start, digits.end - digits.start)), i);
    }
    std::sort(order.begin(), order.end());
    if (order.empty() || std::get<0>(order.front()) != 0) return fail("没有找到幻灯片");

    office::TextOut out(text);
    for (const auto& [group, number, index] : order) {
        auto xml = part_str(index);
        if (!xml) return std::unexpected(std::move(xml.error()));
        if (auto ok = office::check_markup(*xml, names[index]); !ok) return ok;
        const office::PartNs ns(*xml);
        if (auto main = office::main_names(ns, {office::Ns::Presentation, office::Ns::ModernComments}, names[index]); !main)
            return std::unexpected(std::move(main.error()));
        const office::NsNames a = ns.names(office::Ns::Drawing), p = ns.names(office::Ns::Presentation);
        // Groups: 2 a run's text; 3 paragraph, cell and row ends; 4 break.
        const auto tok = office::ns_rx(
            R"re(<({a}t|{p}text)(?:\s[^>]*)?>([^<]*)</(?:{a}t|{p}text)>|</{a}(p|tc|tr)>|<{a}(br)\b[^>]*/>|</{p}text>)re",
            {{'a', &a}, {'p', &p}});
        office::LimitWatch watch;
        walk_tokens(*this, out, index, *xml, *tok, 2, [&](const Captures& caps) {
            const std::string_view end = local(*xml, caps, 3);
            if (end == "p" || caps.get(4)) return Effect::LineFeed;
            if (end == "tc") return Effect::CellEnd;
            if (end == "tr") return Effect::RowEnd;
            return Effect::Nothing;
        });
        if (auto ok = watch.check(names[index]); !ok) return ok;
        out.push('\n');
        parts.emplace(index, std::move(*xml));
    }
    return {};
}

}  // namespace quorl
