// The final sweep of a written copy: every entry of the package is searched once more, after the
// readers and the writer have done their work, for what the copy must not hold.
//
// A masked copy must hold none of the values this export masked; a restored copy none of the
// placeholders the mapping knows. The readers only find text in the parts they know; the sweep
// knows no part kinds. It reads any XML entry as a flat sequence of markup, text nodes, comments
// and CDATA sections and looks at the texts only: text nodes (also where one value is split over
// several runs of the same paragraph), attribute values, comments, CDATA, each decoded from XML
// references and, where a value hides behind percent escapes, from those too. Element and attribute
// names, namespace declarations and schema addresses are markup and never searched. What it finds is
// replaced in place by the same replacement that the body got.
//
// Binary entries cannot be rewritten. They are searched for the values' bytes (UTF-8, UTF-16LE and
// GBK); the caller decides what to do with a binary entry that holds one.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "package_internal.h"
#include "quorl/copy_edits.h"
#include "quorl/error.h"

namespace quorl::office {

// The sweep of one XML entry (UTF-8 text). Gives the rewritten text, or none when nothing was found.
// Fails, naming the part, when something is found where it cannot be rewritten (a processing
// instruction or document type declaration, a comment or CDATA section whose rewritten text the
// syntax cannot hold) or when the part is too damaged to be read as markup while it holds a value.
// In a worksheet, a number cell whose value is found becomes a text cell with the replacement, and a
// formula cell loses the cached value instead; `dropped_results` (when given) is then set, for the
// caller to have the workbook recalculated when it is opened.
Result<std::optional<std::string>> sweep_xml(std::string_view part_name, std::string_view xml, const Seeker& seeker,
                                             bool* dropped_results = nullptr);

// True when the entry is read as XML by the sweep: a name ending in .xml, .rels, .vml or .svg (any
// letter case), or bytes that begin, after a byte-order mark and white space, with "<?xml".
bool is_xml_entry(std::string_view name, std::string_view bytes);

}  // namespace quorl::office
