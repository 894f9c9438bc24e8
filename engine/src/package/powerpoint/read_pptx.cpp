// PowerPoint's text: slides, SmartArt, notes pages, comments, masters and layouts in their order,
// charts, custom XML, and the presentation parts nothing points at.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "../package_internal.h"
#include "../runs.h"
#include "quorl/file_kind.h"

namespace quorl {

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

Result<void> office::read_pptx(PackageRoad& road, std::string& text) {
    const std::vector<std::string>& names = road.names;
    const std::vector<Node>& nodes = road.nodes;
    // (group, number, entry index): slides, then SmartArt, then notes pages, then comments, then the
    // masters and layouts (their footers and placeholders may name a company or a person), each by
    // the number at the end of its name; the parts are known by their relationships and content
    // types, so also under other names.
    using office::MainPart;
    static constexpr MainPart kGroups[] = {MainPart::Slide,       MainPart::Diagram,      MainPart::Notes,
                                           MainPart::Comments,    MainPart::SlideMaster,  MainPart::SlideLayout,
                                           MainPart::NotesMaster, MainPart::HandoutMaster};
    std::vector<std::tuple<int, std::uint32_t, std::size_t>> order;
    for (const office::MainPartEntry& e : office::main_parts(road, FileKind::PowerPoint)) {
        const auto group = std::find(std::begin(kGroups), std::end(kGroups), e.kind);
        if (group == std::end(kGroups)) continue;
        std::string_view stem = names[e.index];
        if (const std::size_t dot = stem.rfind('.'); dot != std::string_view::npos) stem = stem.substr(0, dot);
        std::size_t digits = stem.size();
        while (digits > 0 && stem[digits - 1] >= '0' && stem[digits - 1] <= '9') --digits;
        order.emplace_back(static_cast<int>(group - std::begin(kGroups)), part_number(stem.substr(digits)), e.index);
    }
    std::sort(order.begin(), order.end());
    if (order.empty() || std::get<0>(order.front()) != 0) return fail("没有找到幻灯片");

    office::TextOut out(text);
    const auto drawing = [&](std::size_t index, const std::string& xml) {
        return walk_drawing(road, out, index, xml, {office::Ns::Presentation, office::Ns::ModernComments});
    };
    for (const auto& [group, number, index] : order) {
        const auto mark = out.mark();
        const std::size_t nodes_before = nodes.size();
        if (group == 1) {
            if (auto ok = read_diagram(road, out, index); !ok) return ok;
        } else if (auto ok = read_part(road, index, [&](const std::string& xml) { return drawing(index, xml); }); !ok) {
            return ok;
        }
        // A master or layout without text (most of them) adds no empty line.
        if (group >= 4 && nodes.size() == nodes_before) out.rewind(mark);
    }
    if (auto ok = office::read_charts(road, out); !ok) return ok;
    if (auto ok = office::read_custom_xml(road, out); !ok) return ok;
    return read_unreferenced(road, {office::Ns::Presentation}, drawing);
}

}  // namespace quorl
