// Writing copies on the package road (Word, Excel and PowerPoint packages): what the dispatch of
// writing (OfficeDoc::apply, write_masked and write_restored, by road) calls of that road.
//
// The package functions take a document of the package road (PackageRoad) and give what office.h
// describes for such a document; the document text with the edits applied (MaskedCopy::text) is the
// dispatch's to make.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "quorl/error.h"
#include "quorl/kinds.h"
#include "quorl/office.h"

namespace quorl::mask {
class Mapping;
}

namespace quorl::office {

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
