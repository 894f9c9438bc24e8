// Writing copies on the package road (Word, Excel and PowerPoint packages): what the dispatch of
// writing (OfficeDoc::apply, write_masked and write_restored, by file kind) calls of that road, and
// the edit lists of a masked copy, which every road's masked copy is made of (they search the text
// with the sweep's value seeker, which lives on this road).
//
// The package functions take a document of one of the three package kinds and give what office.h
// describes for such a document; the document text with the edits applied (MaskedCopy::text) is the
// dispatch's to make.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorl/error.h"
#include "quorl/kinds.h"
#include "quorl/office.h"

namespace quorl::mask {
class Mapping;
}

namespace quorl::office {

// One text of a masked export (a document, or an Office package embedded in it): its text, the
// places where a masked value is cut (OfficeDoc::revision_cuts), the kept spans, and the edits made.
struct MaskTarget {
    std::string_view text;
    std::span<const std::size_t> cuts;
    std::vector<Span> spans;
    std::vector<Edit> edits;
};

// The edits of every text of one export, in the order given (the document's first, then each
// embedded package's): every value that a kept span covers anywhere in the export (the pieces of
// mask_edits, the kind of its first place) is added as a span at its further places in each text
// that no kept span touches, and then each text's spans become its edits through mask_edits, so
// that the mapping hands out its replacements in reading order.
void mask_export(std::span<MaskTarget> targets, mask::Mapping& mapping);

// OfficeDoc::apply of a package: the new package's bytes.
Result<std::string> package_apply(const OfficeDoc& doc, std::span<const Edit> edits, const LinkCallback& link);

// OfficeDoc::write_masked of a package: the copy's bytes and notices, and the edits made to the
// document's own text.
struct MaskedPackage {
    std::string bytes;
    std::vector<std::string> notices;
    std::vector<Edit> edits;
};
Result<MaskedPackage> package_masked(const OfficeDoc& doc, std::span<const Span> spans, mask::Mapping& mapping,
                                     const DetectEmbedded& detect);

// OfficeDoc::write_restored of a package.
Result<RestoredCopy> package_restored(const OfficeDoc& doc, const mask::Mapping& mapping);

}  // namespace quorl::office
