// The text map of a package as a developer looks at it (`quorl-probe open --nodes`): where each
// piece of the document text stands in the package's parts.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "quorl/office.h"

namespace quorl {

// One node of the text map (quorl/package_road.h: Node).
struct TextMapNode {
    int tag = 0;       // NodeTag: 0 a cell, 1 a cell showing a shared string, 2 element text, 3 an attribute value
    std::string part;  // the name of the part that holds it ("?" for an index past the entries)
    std::size_t byte_start = 0, byte_end = 0;  // in the part's XML text
    std::size_t char_start = 0, char_end = 0;  // in the document text
    // Cells: the raw `r` and `s` attribute values, and the shared-string index of a cell showing one.
    bool cell = false;
    std::string cell_ref;
    std::optional<std::string> style;
    std::optional<std::size_t> sst;
};

// The text map of a package, node by node; empty for a document of any other road.
std::vector<TextMapNode> text_map(const OfficeDoc& doc);

}  // namespace quorl
