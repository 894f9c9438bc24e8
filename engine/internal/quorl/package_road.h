// Writing copies on the package road (Word, Excel and PowerPoint packages): what the dispatch of
// writing (OfficeDoc::apply, write_masked and write_restored, by road) calls of that road, and the
// scrub and link passes every written part goes through.
//
// The package functions take the road itself (PackageRoad), with the document's kind and text where
// they need them, and give what office.h describes for such a document; the document text with the
// edits applied (MaskedCopy::text) is the dispatch's to make.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorl/char_text.h"
#include "quorl/error.h"
#include "quorl/kinds.h"
#include "quorl/copies.h"
#include "quorl/file_kind.h"
#include "quorl/ocr.h"

namespace quorl::mask {
class Mapping;
}

namespace quorl {

// What writing a changed node back takes besides putting its new text in place (Excel; every Word
// and PowerPoint node is Plain).
enum class NodeForm : std::uint8_t {
    Plain = 0,
    // A cell that holds a number, or a number that a masked copy wrote as text: a new text that is a
    // number is written as a number again.
    Number,
    // A cell that holds a number shown in a date format: its text is the date; a new text that is a
    // date is written as the date's serial number again.
    Date,
    // The same in a workbook that counts its dates from 1904.
    Date1904,
    // A formula cell: its text is the formula's cached result; the formula stays, the new text
    // becomes the cached result (a text result). The cells an external link keeps are written so too.
    Formula,
    // The name of a sheet (workbook part): every reference to the sheet is renamed with it.
    SheetName,
    // The name of a defined name (workbook part): it cannot be renamed safely, so changing it fails.
    DefinedName,
    // A text constant inside a formula (a defined name's, a list of choices of a validation
    // rule): quotation marks in the new text are doubled.
    FormulaText,
    // A number, date or other typed value of a pivot cache's shared items: it becomes a text item.
    PivotItem,
    // A value in a pivot cache record: the whole record is removed (the cache refreshes on load).
    PivotRecord,
    // A number in a chart's cache: its data point is removed (the chart reads its cells again).
    ChartNumber,
    // The text of a threaded comment: its mentions, which point into the old text, are removed.
    ThreadedComment,
};

// What a node's byte range holds (the numbers are those the probe prints).
enum class NodeTag : std::uint8_t {
    // An Excel cell other than one showing a shared string: the range is the whole cell element.
    Cell = 0,
    // An Excel cell showing a shared string: the range is the whole cell element.
    SharedStringCell = 1,
    // The text of an element (a text run of a Word or PowerPoint part, the text of an Excel comment,
    // chart, drawing or header): the escaped content.
    Text = 2,
    // An attribute value (a picture's description or title, an Excel sheet name, a pivot item): the
    // raw value between the quotes.
    Attribute = 3,
};

// True for the two kinds of Excel cell node.
constexpr bool is_cell(NodeTag tag) { return tag == NodeTag::Cell || tag == NodeTag::SharedStringCell; }

// One piece of document text that can be written back.
struct Node {
    NodeTag tag = NodeTag::Text;
    NodeForm form = NodeForm::Plain;
    // SharedStringCell: the shared-string index the cell refers to.
    std::size_t sst_index = 0;
    // Cells: the raw `r` and `s` attribute values of the cell (empty / none when absent).
    std::string cell_ref;
    std::optional<std::string> style;
    // Index in the package's `names` of the part that holds the run or cell.
    std::size_t part = 0;
    // Byte range in the package's parts[part], end exclusive.
    std::size_t byte_start = 0;
    std::size_t byte_end = 0;
    // Character range in `text`: [char_start, char_start + char_count).
    std::size_t char_start = 0;
    std::size_t char_count = 0;

    bool operator==(const Node&) const = default;
};

// A picture of a package (a photo, a scan, a screenshot pasted into the document) as text recognition
// read it when the document was opened.
struct PackagePicture {
    // Index in the package's `names` of the picture's entry.
    std::size_t entry = 0;
    using State = PictureState;
    State state = State::NotRead;
    // The picture's size in pixels as stored (0 when unknown).
    std::uint32_t width = 0, height = 0;
    // Recognition may have read the picture turned (a quarter turn, then deskewed by `angle`
    // degrees); the lines are in that frame, of frame_width × frame_height pixels.
    std::uint8_t quarter_turns = 0;
    float angle = 0;
    std::uint32_t frame_width = 0, frame_height = 0;
    std::vector<ocr::TextLine> lines;
    // Its text in the document text: [char_start, char_start + char_count), and for each character
    // the line and character it was read from (none for the separators layout put in).
    std::size_t char_start = 0, char_count = 0;
    std::vector<std::optional<ocr::LineChar>> map;
};

// A Word, Excel or PowerPoint package, current or converted from a legacy file on reading.
//
// The document text is tied to the file by a text map: one Node per piece of text that can be written
// back, holding the byte range of that piece in the part's XML text (as stored in `parts`) and its
// character range in the document's `text` (OfficeDoc::text). The package's entries are handled
// as text with patterns and byte offsets, never through an XML parser, so an untouched part can be
// written back byte for byte and a changed one spliced at the recorded ranges.
//
// Invariants of the text map:
//   * nodes come in non-decreasing char_start, their character ranges lie inside `text` and do not
//     overlap; within one part their byte ranges do not overlap (text set apart from its place, such
//     as deleted text of tracked changes and picture descriptions, comes after the paragraph that
//     holds it, so byte order and text order may differ);
//   * a text run (NodeTag::Text): the bytes [byte_start, byte_end) of parts[part] are the content of the
//     run's text element, and content_text() of them is exactly the node's characters of `text`
//     (unescape() of them when they are text alone);
//   * an attribute value (NodeTag::Attribute): the same for the raw value between an attribute's quotes;
//   * an Excel cell (the two cell tags): the byte range is the whole cell element;
//   * characters no node covers (inserted line feeds and tabs, values of cells without a node) are
//     not written back;
//   * `parts` holds every node's part and `sst_part`; `names` and `data` have the same length.
struct PackageRoad {
    // Package entries in archive order: names and bytes, same index.
    std::vector<std::string> names;
    std::vector<std::string> data;
    // The text map (see above).
    std::vector<Node> nodes;
    // The XML text of every part read for text, by entry index. Node byte ranges refer to these.
    std::map<std::size_t, std::string> parts;
    // Excel: the entry index of "xl/sharedStrings.xml" when there is one, and the byte range of each
    // string item in it; the position in sst_ranges is the shared-string index.
    std::optional<std::size_t> sst_part;
    std::vector<std::pair<std::size_t, std::size_t>> sst_ranges;
    // Word: the character positions of the document text, ascending, where the text of a tracked
    // change begins or ends inside a line (inserted or moved text next to text that was there before).
    // A masked value that runs over one is cut there, so that each side keeps its own replacement and
    // restoring gives each side back its own text.
    std::vector<std::size_t> revision_cuts;
    // Entries whose text cannot be read and that every copy leaves out, with their relationships,
    // the parts only they refer to and their content types: custom XML items (data that content
    // controls are bound to; the document keeps what the controls show) in an encoding other than
    // UTF-8 and UTF-16, or with markup the reader refuses. Ascending entry indices.
    std::vector<std::size_t> left_out;
    // The pictures of the package that no part holds as text (photos, scans, screenshots, drawings),
    // in name order, as text recognition read them; their text follows the parts' in the document
    // text.
    std::vector<PackagePicture> pictures;

    // Entry `index` (below names.size()) as UTF-8 text (a UTF-16 part converted), or "{name} 不是
    // UTF-8" when it is text of neither kind. The writer puts a part read from UTF-16 back in UTF-16.
    Result<std::string> part_str(std::size_t index) const;
};

// XML text to plain text, one level: &lt; &gt; &amp; &quot; &apos; and numeric references
// (&#NNN; and &#xHHH;) are decoded; a numeric reference that is not a Unicode scalar value, does not
// fit in 32 bits or uses non-ASCII digits is dropped; every other "&" stays as it is. No other kind
// of entity expansion exists here.
std::string unescape(std::string_view text);

// An element's content (the bytes between its tags, holding no element) as XML reads it: unescape()
// of text alone; with CDATA sections, comments or processing instructions, the text of its text
// and CDATA sections, decoded. Content that is not well-formed reads as unescape() of it.
std::string content_text(std::string_view content);

}  // namespace quorl

namespace quorl::office {

// OfficeDoc::apply of a package: the new package's bytes, with the same entries in the same order,
// the changed text spliced into the part XML, and every XML part passed through the privacy scrub
// and then the link rewrite with `link`.
Result<std::string> package_apply(const PackageRoad& road, FileKind kind, const std::string& text,
                                  std::span<const Edit> edits, const LinkCallback& link);

// OfficeDoc::write_masked of a package. A value masked at one place is masked wherever else it
// stands in the text (values of two characters and more; see the sweep for the short ones), and:
//   * Office packages embedded in it are masked the same way, recursively, with the spans that
//     `detection.text` gives for their text; the values masked
//     anywhere in the export are masked in all of them;
//   * other embedded objects cannot be checked and are emptied; the preview pictures of
//     embedded objects are blanked; both are named in the notices;
//   * the thumbnail (a picture of the first page as saved) is dropped;
//   * the macro project (VBA source) is removed, and media files and pictures lose their
//     metadata (tags, EXIF, XMP, user data), each named in the notices;
//   * a final sweep reads every text node, attribute value and comment of every entry, in every
//     form an attacker decodes (references, percent escapes of UTF-8 or GBK, JSON and RTF escapes,
//     quoted-printable, base64; text across runs, with and without ruby guides, deleted or
//     inserted text, phonetic runs and field codes), runs `detection.text` over it and masks every value
//     found there that the export did not mask and the masked text does not show; then it
//     searches every entry for every value of the export: found in a text node or attribute
//     value, it is masked there too; found in a picture, the picture is blanked; in any other
//     binary part (or detected in its text), the part is emptied; each named in the notices. Only
//     what the syntax cannot hold rewritten (a processing instruction, a document type) refuses
//     the copy, with a message naming the entry.
//   * a value inside a link (a link target, a field instruction, a tooltip) is written with the
//     values masked in the export replaced, and the spans `detection.link` gives masked.
// The package road never detects: what is detected where is decided above the roads and handed in.
// Gives the copy's bytes and notices, and the edits made to the document's own text.
struct CopyDetection {
    DetectEmbedded text;                                           // an embedded package's text, the rest of the copy
    std::function<std::vector<Span>(const CharText& value)> link;  // a value inside a link
};
struct MaskedPackage {
    std::string bytes;
    std::vector<std::string> notices;
    std::vector<Edit> edits;
};
Result<MaskedPackage> package_masked(const PackageRoad& road, FileKind kind, const std::string& text,
                                     std::span<const Span> spans, mask::Mapping& mapping,
                                     const CopyDetection& detection);

// OfficeDoc::write_restored of a package: embedded Office packages are restored the same way, the
// thumbnail is dropped, and a final sweep puts back every known placeholder left in any XML entry.
// The count includes the embedded packages' placeholders.
Result<RestoredCopy> package_restored(const PackageRoad& road, FileKind kind, const std::string& text,
                                      const mask::Mapping& mapping);

// Package parts are read with the XML parser and rewritten at the byte offsets it gives, never
// serialised from a tree: whatever no rule touches stays byte for byte as it was. A copy refuses an
// XML part (.xml, .rels) the parser cannot read, naming it. Order of the passes for every part that the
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
// Self-closing elements stay as they are. Never fails; a part that no rule touches, or that the XML
// parser cannot read, comes back unchanged.
std::string scrub_part(std::string_view name, std::string_view xml);

// Hands every link value of one part to `link` and writes its answers back:
//   a relationships part (name ending in ".rels"): the Target of every relationship whose start tag
//       holds TargetMode="External";
//   any other part: the text of every w:instrText element (field instructions), then every
//       w:tooltip, tooltip and display attribute.
// Each value reaches `link` entity-decoded and, when its percent escapes decode to UTF-8,
// percent-decoded. An unchanged answer keeps the value's bytes; a changed one is written escaped
// (attribute values also with &quot;), not percent-encoded again. Never fails; a part the XML parser
// cannot read comes back unchanged.
std::string rewrite_links(std::string_view name, std::string_view xml, const LinkCallback& link);

// One value for rewrite_links: `raw` as it stands in the XML, `attribute` when it is an attribute
// value (else element text). Calls `link` once and gives the bytes to write in its place.
std::string rewrite_value(std::string_view raw, bool attribute, const LinkCallback& link);

// Opening a package (OfficeDoc::open_zip): every entry read from the archive into names/data, then
// the text of the kind's text parts. Messages: "文件已损坏，或者不是 Office 文件" (not a readable
// archive), the archive reader's error for an entry it cannot read, the size caps of the reader,
// "{name} 不是 UTF-8", "没有找到 Word 正文（word/document.xml）", "没有找到幻灯片",
// "没有找到 Excel 工作表", and the caps of the sheet reader; the errors of the pictures' recognition
// name the picture.
// Gives the document text and the road that ties it to the package's parts.
struct OpenedPackage {
    std::string text;
    PackageRoad road;
};
Result<OpenedPackage> open_package(FileKind kind, std::string bytes, const ocr::Ocr* ocr,
                                   const ocr::Progress& progress);

// The pictures inside a package: OfficeDoc::needs_ocr, picture_image and picture_boxes (OfficeDoc::pictures
// lists road.pictures).
bool package_needs_ocr(const PackageRoad& road);
Result<std::string> package_picture_image(const PackageRoad& road, std::size_t index, std::uint32_t width);
std::vector<std::pair<std::size_t, PageRect>> package_picture_boxes(const PackageRoad& road, std::size_t start,
                                                                    std::size_t end);

}  // namespace quorl::office
