// Writing copies on the package road (Word, Excel and PowerPoint packages): what the dispatch of
// writing (OfficeDoc::apply, write_masked and write_restored, by road) calls of that road, and the
// scrub and link passes every written part goes through.
//
// The package functions take a document of the package road (PackageRoad) and give what office.h
// describes for such a document; the document text with the edits applied (MaskedCopy::text) is the
// dispatch's to make.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorl/error.h"
#include "quorl/kinds.h"
#include "quorl/office.h"

namespace quorl::mask {
class Mapping;
}

namespace quorl {

// XML text to plain text, one level: &lt; &gt; &amp; &quot; &apos; and numeric references
// (&#NNN; and &#xHHH;) are decoded; a numeric reference that is not a Unicode scalar value, does not
// fit in 32 bits or uses non-ASCII digits is dropped; every other "&" stays as it is. No other kind
// of entity expansion exists here.
std::string unescape(std::string_view text);

}  // namespace quorl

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

// Package parts are rewritten as text with patterns and byte offsets, never through an XML parser:
// whatever no rule touches stays byte for byte as it was. Order of the passes for every part that the
// writer writes as text: the changed runs and cells are spliced in first, then scrub_part removes the
// document's metadata and identities, then rewrite_links hands every link value to the link callback.

// The fixed instant that every date of the document properties and of Word revisions and comments
// is set to.
inline constexpr std::string_view kScrubDate = "2000-01-01T00:00:00Z";

// The privacy scrub of one package part, chosen by its exact name (case included):
//   "docProps/core.xml", "docProps/app.xml"  author, title, subject, keywords, description, category,
//       content status, manager, company, template and hyperlink base emptied; created, modified and
//       last-printed dates set to kScrubDate;
//   "docProps/custom.xml"  every text value (vt:lpwstr, vt:lpstr, vt:bstr) emptied;
//   any other part  the attributes w:author, w:initials, w15:userId, w15:providerId emptied and
//       w:date set to kScrubDate; in xl/comments*, xl/threadedComments*, xl/persons* every author
//       element emptied; in ppt/commentAuthors*, ppt/authors*, xl/persons* the attributes name,
//       initials, userId, displayName and providerId emptied; in xl/connections.xml and
//       word/settings.xml the passwords of connection strings (Password=…, Pwd=…) emptied; the user
//       name of a path into a home folder (C:\Users\<name>\…, /Users/<name>/…, /home/<name>/…) made
//       "user" in attribute values, field instructions and external workbook links.
// Self-closing elements stay as they are. Never fails; a part that no rule touches comes back
// unchanged.
std::string scrub_part(std::string_view name, std::string_view xml);

// Hands every link value of one part to `link` and writes its answers back:
//   a relationships part (name ending in ".rels"): the Target of every relationship whose start tag
//       holds TargetMode="External";
//   any other part: the text of every w:instrText element (field instructions), then every
//       w:tooltip, tooltip and display attribute.
// Each value reaches `link` entity-decoded and, when its percent escapes decode to UTF-8,
// percent-decoded. An unchanged answer keeps the value's bytes; a changed one is written escaped
// (attribute values also with &quot;), not percent-encoded again. Never fails.
std::string rewrite_links(std::string_view name, std::string_view xml, const LinkCallback& link);

// One value for rewrite_links: `raw` as it stands in the XML, `attribute` when it is an attribute
// value (else element text). Calls `link` once and gives the bytes to write in its place.
std::string rewrite_value(std::string_view raw, bool attribute, const LinkCallback& link);

// Opening a package (OfficeDoc::open_zip): its entries read from the archive, then the text of its
// kind.
Result<OfficeDoc> open_package(FileKind kind, std::string bytes, const ocr::Ocr* ocr,
                               const OfficeDoc::Progress& progress);

// The pictures inside a package: OfficeDoc::pictures, needs_ocr, picture_image and picture_boxes.
std::vector<OfficeDoc::Picture> package_pictures(const OfficeDoc& doc);
bool package_needs_ocr(const OfficeDoc& doc);
Result<std::string> package_picture_image(const OfficeDoc& doc, std::size_t index, std::uint32_t width);
std::vector<std::pair<std::size_t, PageRect>> package_picture_boxes(const OfficeDoc& doc, std::size_t start,
                                                                    std::size_t end);

}  // namespace quorl::office
