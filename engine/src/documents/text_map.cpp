// The text map of a package as a developer looks at it (quorl/text_map.h).
#include "quorl/text_map.h"

#include "quorl/package_road.h"

namespace quorl {

// Builds one TextMapNode per node of the package road, in the road's order, giving each its part
// name, byte range and character range; any other road gives an empty list.
std::vector<TextMapNode> text_map(const OfficeDoc& doc) {
    std::vector<TextMapNode> out;
    const PackageRoad* package = doc.package();
    if (!package) return out;
    const PackageRoad& road = *package;
    out.reserve(road.nodes.size());
    for (const Node& n : road.nodes) {
        TextMapNode m;
        m.tag = static_cast<int>(n.tag);
        // A part index outside road.names shows as "?" rather than reading past the list.
        m.part = n.part < road.names.size() ? road.names[n.part] : std::string("?");
        m.byte_start = n.byte_start;
        m.byte_end = n.byte_end;
        m.char_start = n.char_start;
        // The end is one past the last character: char_start 10 with char_count 4 gives char_end
        // 14.
        m.char_end = n.char_start + n.char_count;
        m.cell = is_cell(n.tag);
        if (m.cell) {
            m.cell_ref = n.cell_ref;
            m.style = n.style;
            // Only a shared-string cell gets an sst index; other cells leave it at its default.
            if (n.tag == NodeTag::SharedStringCell) m.sst = n.sst_index;
        }
        out.push_back(std::move(m));
    }
    return out;
}

}  // namespace quorl
