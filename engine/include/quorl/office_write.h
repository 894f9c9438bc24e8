// Writing documents: the steps that OfficeDoc::apply, write_masked and write_restored (office.h) are
// made of, and saving a written copy.
//
// Package parts are rewritten as text with patterns and byte offsets, never through an XML parser:
// whatever no rule touches stays byte for byte as it was.
//
// Order of the passes for every part that the writer writes as text: the changed runs and cells are
// spliced in first, then scrub_part removes the document's metadata and identities, then
// rewrite_links hands every link value to the link callback.
#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "quorl/error.h"
#include "quorl/kinds.h"
#include "quorl/office.h"

namespace quorl::mask {
class Mapping;
}

namespace quorl::office {

// The fixed instant that every date of the document properties and of Word revisions and comments
// is set to.
inline constexpr std::string_view kScrubDate = "2000-01-01T00:00:00Z";

// `text` with `edits` applied: the characters outside the edits are copied as they are (line breaks
// and a byte-order mark included), each edit's characters are replaced by its text. The edit list
// must be ordered and free of overlaps within the text (Edit, office.h).
std::string apply_text(std::string_view text, std::span<const Edit> edits);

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

// The edits of a masked copy of `text`: spans sorted stably by start, a span starting before the end
// of the last edit made or lying outside the text skipped, every other span cut at tabs, line feeds
// and carriage returns, each piece trimmed of white space and replaced by Mapping::placeholder of the
// span's kind and the trimmed text. Replacements are asked for in text order. A piece is also cut at
// every position of `cuts` (ascending; PackageRoad::revision_cuts), keeping the characters on both
// sides.
std::vector<Edit> mask_edits(std::span<const Span> spans, std::string_view text, mask::Mapping& mapping,
                             std::span<const std::size_t> cuts = {});

// The edits of a restored copy of `text`: every bracketed placeholder ([人名1], 【人名 1】, ［人名1］,
// brackets of the two sides in any mix) whose key "[" label number "]" the mapping's entries hold,
// replaced by its real value.
std::vector<Edit> restore_edits(std::string_view text, const mask::Mapping& mapping);

// Saves a written copy at `output`: refuses when `output` is the input file itself (the same path,
// or another name of the same file) and otherwise writes through files::write_atomic, so that an
// interrupted save leaves no half-written file and an existing `output` is replaced whole.
// Messages: "不能覆盖原文件，请换一个文件名" and those of write_atomic.
Result<void> save_copy(const std::filesystem::path& input, const std::filesystem::path& output, std::string_view bytes,
                       mode_t mode = 0600);

}  // namespace quorl::office
