// What the parts of the package road (Word, Excel and PowerPoint packages) share: the compile-once
// pattern cells, the package reader with its caps, part namespaces and encodings, and small text
// helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorl/error.h"
#include "quorl/files.h"
#include "quorl/copies.h"
#include "quorl/file_kind.h"
#include "quorl/ocr.h"
#include "quorl/ooxml.h"
#include "quorl/package_road.h"
#include "quorl/regex.h"
#include "quorl/utf8.h"

namespace quorl::office {

// The text extraction of the three package kinds (open_package): the road's entries are loaded,
// its text map is filled and the document text `text` (empty before) is appended to.
Result<void> read_docx(PackageRoad& road, std::string& text);
Result<void> read_pptx(PackageRoad& road, std::string& text);
Result<void> read_xlsx(PackageRoad& road, std::string& text);

// Excel: the last column of the format is XFD, the 16,384th.
inline constexpr std::uint64_t kMaxColumns = 16'384;
// The document text of a workbook: column gaps turn a few bytes of XML into thousands of tabs, and a
// cell of a few bytes can show a shared string of megabytes as often as it likes. Reading stops at
// the cap every document text has.
inline constexpr std::size_t kMaxSheetText = files::kMaxDocumentText;

// ZIP archives are read and written by the zip module (quorl/zip.h).
using zip::read_zip;
using zip::size_text;
using zip::ZipEntries;
using zip::ZipLimits;

// The compiled pattern of a process-wide cell: compiled on first use, shared read-only afterwards.
// A built-in pattern that does not compile is a programming error (Panic).
inline const Regex& rx(LazyRegex& cell, std::string_view pattern) { return cell.get(pattern); }

// --- Namespaces of part XML ---
//
// Parts name their elements through whatever prefix their namespace declarations choose: "w:" in
// what Office writes, "ns0:" in what common XML libraries write, none under a default namespace.
// The readers and writers never assume a prefix: each part's declarations are read once (PartNs),
// and every pattern over its elements is built from the prefixes bound there (ns_rx), every splice
// and insert from the prefix of its root element.

// The namespaces whose elements or attributes the package road looks for.
enum class Ns : std::uint8_t {
    Word,                // wordprocessingml: Word bodies, headers, notes, comments
    Word2012,            // w15: identities of people and comments
    Drawing,             // drawingml: text of slides, shapes and diagrams
    Presentation,        // presentationml: slides, notes pages, classic comments
    ModernComments,      // modern PowerPoint comments
    Diagram,             // SmartArt data model
    DiagramDrawing,      // SmartArt drawing
    Spreadsheet,         // spreadsheetml: sheets and shared strings
    Relationships,       // package relationships (.rels)
    ContentTypes,        // [Content_Types].xml
    CoreProperties,      // docProps/core.xml: cp
    DublinCore,          // docProps/core.xml: dc
    DublinCoreTerms,     // docProps/core.xml: dcterms
    ExtendedProperties,  // docProps/app.xml
    PropertyTypes,       // vt: values of custom and extended properties
    Chart,               // c: charts, and the user shapes drawn on them
    ChartEx,             // cx: the newer chart kinds (treemaps, waterfalls, ...)
    SpreadsheetDrawing,  // xdr: drawings of a sheet
    ChartDrawing,        // cdr: the shapes drawn on a chart
    ThreadedComments,    // threaded comments of a workbook
    Vml,                 // v: shapes of notes and controls
};

// How one part writes the names of one namespace: the prefixes, each with its colon ("w:"), or ""
// for names without a prefix (a default namespace). Never empty.
struct NsNames {
    std::vector<std::string> prefixes;
    // Pattern text that matches any of the prefixes: "w:", "(?:w:|ns0:)", "" and so on.
    std::string re() const;
    // before + prefix + after for every prefix (the closing tags a cut search needs, say).
    std::vector<std::string> tags(std::string_view before, std::string_view after) const;
    // Whether `text` holds before + prefix + after for any prefix.
    bool contains(std::string_view text, std::string_view before, std::string_view after) const;
};

// The prefix files conventionally give `ns` ("w:"; "" for spreadsheets and relationships).
NsNames ns_conventional(Ns ns);

// Whether `uri` is namespace `ns` (its transitional or its strict form).
bool ns_uri_is(Ns ns, std::string_view uri);

// The namespace declarations of one part and its root element.
class PartNs {
public:
    explicit PartNs(std::string_view xml);
    // Every prefix the part binds to `ns` anywhere (the transitional and the strict URI count
    // alike), together with the prefix files conventionally give it. A nested declaration counts
    // for the whole part: a wider net reads more text, never less.
    NsNames names(Ns ns) const;
    // Which of `main` the root element is in: the namespace its own start tag binds its prefix to.
    std::optional<Ns> root_ns(std::initializer_list<Ns> main) const;
    // The prefix of the root element: "x:", or "" when it has none. Splices and inserts name
    // their elements with it.
    const std::string& root_prefix() const { return root_prefix_; }
    // The local name of the root element ("worksheet" for "x:worksheet"), "" when there is none.
    const std::string& root_local() const { return root_local_; }

private:
    std::vector<std::pair<std::string, std::string>> decls_;  // (prefix, URI); "" is the default
    std::string root_prefix_, root_local_;
    std::optional<std::string> root_uri_;  // what the root's start tag binds its prefix to
};

// The part's prefixes of its main namespace (one of `main`, read from the root element), or the
// refusal "{part} 的 XML 命名空间无法识别…": a part whose text cannot be found is never passed on
// as if it held none.
Result<NsNames> main_names(const PartNs& ns, std::initializer_list<Ns> main, std::string_view part_name);

// The end of the start tag that begins at xml[lt]: its ">" outside quoted attribute values (npos
// when there is none).
std::size_t tag_end(std::string_view xml, std::size_t lt);

// The compiled form of a pattern built from part prefixes: `pattern` with every "{k}" (k a letter
// of `slots`) replaced by that slot's NsNames::re(). Compiled once per distinct text and kept (up
// to a bound, so crafted prefixes cannot grow the cache without end); the pointer keeps it alive.
struct NsSlot {
    char key;
    const NsNames* names;
};
std::shared_ptr<const Regex> ns_rx(std::string_view pattern, std::initializer_list<NsSlot> slots);

// --- Encodings of part XML ---
//
// Package parts are XML in UTF-8 or UTF-16 (Word writes some custom XML items in UTF-16, with a
// byte-order mark and encoding="UTF-16"), now and then in a legacy charset their declaration names
// (GB18030 or GBK, from programs that write the system's charset). Readers and writers work on UTF-8
// text; a part read from UTF-16 is written back in UTF-16, so its declaration stays true; a part read
// from a legacy charset is written back in UTF-8, its declaration saying so (a reader of the copy
// needs no charset but the standard ones).

// An entry's bytes read as XML text: UTF-8 as it is (a byte-order mark kept), UTF-16 (with a
// byte-order mark, or starting with "<?" in either byte order) converted, and bytes whose declaration
// names another charset that converts them whole. None when the bytes are text of none of these.
struct XmlText {
    std::string utf8;
    enum class Encoding { Utf8, Utf16Le, Utf16Be, Declared } encoding = Encoding::Utf8;
    bool bom = false;
};
std::optional<XmlText> xml_text(std::string_view bytes);
// The text written back in the encoding it was read in.
std::string xml_bytes(const XmlText& read, std::string_view utf8);
// True when `bytes` look like UTF-16 XML (a UTF-16 byte-order mark, or "<?" in UTF-16): such bytes
// are never taken for UTF-8, even where they happen to be valid UTF-8.
bool looks_utf16(std::string_view bytes);
// The bytes of `utf8` (UTF-8 text) in the encoding of the entry whose original bytes are `original`.
std::string in_encoding_of(std::string_view original, std::string utf8);

// Appends to a document text while keeping its character count, so that node positions cost
// nothing to find.
class TextOut {
public:
    explicit TextOut(std::string& text) : text_(text), chars_(utf8::char_count(text)) {}
    std::size_t chars() const { return chars_; }
    std::size_t bytes() const { return text_.size(); }
    // `s` is valid UTF-8 of `n` characters.
    void append(std::string_view s, std::size_t n) {
        text_ += s;
        chars_ += n;
    }
    // An ASCII separator, `n` times.
    void push(char c, std::size_t n = 1) {
        text_.append(n, c);
        chars_ += n;
    }
    bool ends_with(char c) const { return !text_.empty() && text_.back() == c; }
    // A place in the text, to come back to when what followed it turns out to add nothing.
    struct Mark {
        std::size_t bytes, chars;
    };
    Mark mark() const { return Mark{text_.size(), chars_}; }
    void rewind(Mark m) {
        text_.resize(m.bytes);
        chars_ = m.chars;
    }
    // Drops the last character when it is the separator `c` (once); nothing otherwise.
    void drop_trailing(char c) {
        if (!text_.empty() && text_.back() == c) {
            text_.pop_back();
            --chars_;
        }
    }

private:
    std::string& text_;
    std::size_t chars_;
};

// The find-all iteration of `re` over `text`, for a pattern of the form "open (.*?) close" whose
// lazy middle would otherwise make it quadratic: every attempt at an opening without a closing tag
// after it scans to the end of the text, and a few kilobytes of unclosed "<row>" would never finish.
// No match ends past the last `close` except through the alternatives that need no closing tag, so
// the text is cut after the last `close`: before the cut `re` runs (each lazy scan now ends in the
// match it finds, so the work is linear), after it only `rest` (those other alternatives; null when
// there are none). The matches are exactly those of re.for_each_captures over the whole text.
// fn(caps, base) gets offsets relative to `base`; it returns false to stop.
// for_each_closed_at takes the cut itself: the end of the last of several closing tags (one per
// prefix of the part, see last_closer_end).
template <class Fn>
void for_each_closed_at(std::string_view text, const Regex& re, std::size_t cut, const Regex* rest, Fn&& fn) {
    bool go = true;
    if (cut > 0)
        re.for_each_captures(text.substr(0, cut), [&](const Captures& caps) { return go = fn(caps, std::size_t{0}); });
    if (go && rest) rest->for_each_captures(text.substr(cut), [&](const Captures& caps) { return fn(caps, cut); });
}
template <class Fn>
void for_each_closed(std::string_view text, const Regex& re, std::string_view close, const Regex* rest, Fn&& fn) {
    const std::size_t last = text.rfind(close);
    for_each_closed_at(text, re, last == std::string_view::npos ? 0 : last + close.size(), rest, std::forward<Fn>(fn));
}

// Replaces every match of `re` in text[0, cut) by what fn(caps, out) appends to `out` (offsets in
// caps are relative to `text`); the text between matches and everything from `cut` on is copied.
// Callers pass as `cut` the end of the last closing tag that a lazy "open (.*?) close" pattern can
// end on, so that no attempt scans to the end of the text in vain (see for_each_closed).
template <class Fn>
std::string replace_all(std::string_view text, const Regex& re, Fn&& fn, std::size_t cut = std::string_view::npos) {
    if (cut > text.size()) cut = text.size();
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    re.for_each_captures(text.substr(0, cut), [&](const Captures& caps) {
        const Match m = caps.whole();
        out.append(text.substr(copied, m.start - copied));
        fn(caps, out);
        copied = m.end;
    });
    out.append(text.substr(copied));
    return out;
}

// The text of capture group `g`, empty when the group took no part.
inline std::string_view group_text(std::string_view text, const Captures& caps, std::size_t g) {
    const auto m = caps.get(g);
    return m ? text.substr(m->start, m->end - m->start) : std::string_view();
}

// What OfficeDoc::apply writes of a package before the archive: its entries in archive order, every
// XML part spliced, scrubbed and link-rewritten (the archive is made of them by zip::zip_parts).
struct Applied {
    zip::PartList entries;
    // The parts whose text could not be read and that the copy leaves out (PackageRoad::left_out).
    std::vector<std::string> left_out;
};
Result<Applied> apply_outputs(const PackageRoad& road, FileKind kind, const std::string& text,
                              std::span<const Edit> edits, const LinkCallback& link);

// The end of the last occurrence of any of `closers` in `text` (0 when none occurs).
std::size_t last_closer_end(std::string_view text, const std::vector<std::string>& closers);

// The extraction patterns try a match at every "<" and scan from there to the next ">" (a tag's
// attributes). In XML a "<" cannot stand inside a tag, so a real part has one "<" per ">", a few more
// at most inside comments. A crafted part with thousands of "<" and no ">" would make every one of
// them scan the same stretch again: quadratic work that never ends for a megabyte of it. Such a part
// is refused; this bounds all scanning by kMaxOpenTags times the part's length.
inline constexpr std::size_t kMaxOpenTags = 64;
Result<void> check_markup(std::string_view xml, std::string_view part_name);

// A pattern walk over a part that gave up at the regex match limit would leave text out silently,
// and text left out is never masked. Extraction fails instead, naming the part.
class LimitWatch {
public:
    LimitWatch() : start_(Regex::limit_hits()) {}
    Result<void> check(std::string_view part_name) const {
        if (Regex::limit_hits() == start_) return {};
        return fail(std::string(part_name) + " 的结构过于复杂，无法完整读取文字");
    }

private:
    std::uint64_t start_;
};

// Whether the raw value of a worksheet cell typed `type` ("s", "b" or "e") has the only form that type
// allows (a shared-string index, 0 or 1, one of Excel's error codes) and so holds no text. Any other
// value of those types, and a value of any other type the reader does not know, is read as text:
// a crafted or unusual cell must never carry what it holds through the copy unread.
bool harmless_cell_value(std::string_view type, std::string_view raw);

// Whether a shape's name says more than the name an office program gives a shape of its own
// accord ("图片 3", "Picture 3", "Content Placeholder 2", LibreOffice's "Image1"): only such names
// are read as text.
bool informative_name(std::string_view name);

// The text of the custom XML items (customXml/item1.xml...; data that content controls are bound
// to): every text between two tags that is not only white space, one line each, a node each.
// Refuses an item holding character data sections or a document type, which it cannot read.
Result<void> read_custom_xml(PackageRoad& road, TextOut& out);

// The parts a Word document imports with w:altChunk (HTML, RTF, MHT, plain text; a nested package is
// an embedded object): each turned into HTML in UTF-8 (its content type made text/html), read a text
// node each, and kept in the package's parts. A part that cannot be read is left out of the copies.
Result<void> read_alt_chunks(PackageRoad& road, TextOut& out);
// One altChunk's bytes as HTML in UTF-8 with numeric references only (by its bytes, then its content
// type); none when it is text of no kind the reader knows.
std::optional<std::string> alt_chunk_html(std::string_view bytes, std::string_view content_type);
// The text of an HTML part, a node per text between tags (scripts and styles skipped), block
// elements as line feeds, table cells as tabs.
Result<void> read_html_part(PackageRoad& road, TextOut& out, std::size_t index, const std::string& html);

// Which entries of a package no relationship points at (internal targets resolved against the
// folder of their source part, percent escapes decoded, letter case ignored as part names do).
// [Content_Types].xml, relationship parts and folder entries are never counted. A package without
// its own relationships part ("_rels/.rels") gives none: its references cannot be told.
std::vector<bool> unreferenced_entries(const std::vector<std::string>& names, const std::vector<std::string>& data);

// The part a relationship target names, read from the folder `folder` ("" or ending in "/"): "/"
// starts at the package root, backslashes count as slashes, a "#" fragment is dropped, "." and ".."
// segments are resolved; none when ".." would leave the package.
std::optional<std::string> resolve_part(std::string_view folder, std::string target);
// The value of attribute `name` in a start tag (either quote), references decoded; none when it is
// absent.
std::optional<std::string> tag_attribute(std::string_view tag, std::string_view name);

// [Content_Types].xml without the override entries of the parts `dropped` (names as in the
// package), so that a copy that leaves them out names no part it lacks.
std::string drop_content_types(std::string_view xml, const std::vector<std::string>& dropped);

// `rels` (the text of relationships part `rels_name`) without the relationships whose internal
// target is one of the parts `dropped` (names as in the package).
std::string drop_relationships(std::string_view rels_name, std::string_view rels,
                               const std::vector<std::string>& dropped);

// `entries` (ascending entry indices) with what belongs to them alone: their relationships parts and
// the internal targets of those that no relationship of another part reaches. Ascending, without
// repeats.
std::vector<std::size_t> with_own_parts(const std::vector<std::string>& names, const std::vector<std::string>& data,
                                        const std::vector<std::size_t>& entries);

// The kinds of part that hold a document's own text: Word's body, building blocks, headers,
// footers, notes and comments; slides, their notes, comments, masters and layouts; SmartArt; sheets
// and their shared strings.
// What a part of a package is, by one table of part kinds (package_parts.cpp): its relationship
// type, content type, usual name and root element. First the main text parts of the three
// document kinds (MainPart), then the parts of a workbook beyond its cells, the charts of all three
// kinds among them (XlPart); the order of the second group is the order in which their texts follow
// the cells.
enum class PartRole : std::uint8_t {
    Body,
    Glossary,
    Header,
    Footer,
    Footnotes,
    Endnotes,
    Comments,
    Diagram,
    Slide,
    Notes,
    SlideMaster,
    SlideLayout,
    NotesMaster,
    HandoutMaster,
    Worksheet,
    SharedStrings,
    Workbook,
    Chartsheet,
    SheetComments,
    ThreadedComments,
    Vml,
    Drawing,
    Chart,
    ChartEx,
    PivotCache,
    PivotRecords,
    PivotTable,
    Table,
    ExternalLink,
    Styles,
};
using MainPart = PartRole;
using XlPart = PartRole;
struct MainPartEntry {
    MainPart kind;
    std::size_t index;
    bool related;  // a relationship of the kind's type reaches the part
};
// Every entry of the package that is a main text part of a document of kind `kind`, in entry order,
// whatever its name: a part that a relationship of the kind's type reaches (a workbook's
// "worksheet" relationship, the package's "officeDocument" one), whose content type is the kind's,
// or whose name is the kind's usual one (xl/worksheets/sheet1.xml).
std::vector<MainPartEntry> main_parts(const PackageRoad& road, FileKind kind);
// True when a part's root element is that of a main text part of a document of kind `kind` (a
// w:document, x:worksheet, x:sst, p:sld ...).
bool main_text_root(FileKind kind, const PartNs& ns);
// Fails, naming the part, when a main text part (by main_parts or by its root element) goes into a
// copy unread: an entry neither read (in the package's parts) nor left out (`left_out`, by entry index). Its
// text was never searched, so it would go into the copy as it is. "无法读取 {part}，没有生成副本".
Result<void> check_main_parts_read(const PackageRoad& road, FileKind kind, const std::vector<bool>& left_out);

// Percent escapes decoded byte by byte; a "%" without two hexadecimal digits after it stays.
std::string percent_decode(std::string_view s);

// read_xlsx with the text cap `max_text` in bytes (kMaxSheetText there).
Result<void> read_sheets(PackageRoad& road, std::string& text, std::size_t max_text);

// Excel cell helpers (also used when cells are written back).
// The zero-based column of a cell reference: its leading ASCII letters read in base 26 (A = 1),
// minus one; none when the reference does not begin with an ASCII letter. Very long letter runs
// saturate instead of overflowing.
std::optional<std::uint64_t> col_index(std::string_view cell_ref);
// The text of a string item or inline string: phonetic runs removed, the text elements decoded and
// joined.
// `x` names the spreadsheet elements as the part does (without a prefix unless told). The string
// form reads the inner XML of an item (the tree form is in xml_tree.h).
std::string si_text(std::string_view inner_xml, const NsNames& x = ns_conventional(Ns::Spreadsheet));
// The display text of a numeric cell's value: a decimal value with a fraction is shortened to the
// fewest digits that keep its 15-significant-digit value (0.30000000000000004 -> 0.3, 5.0 -> 5);
// everything else stays as it is.
std::string number_text(std::string_view value);

// The content types of a package's parts ([Content_Types].xml): by part name (lower case, without
// the leading "/") and by extension. A list that cannot be read gives none.
struct ContentTypes {
    std::map<std::string, std::string> overrides, defaults;
    // The part's own content type (an Override), if the list names the part.
    std::optional<std::string_view> named(std::string_view name) const;
    // The content type its extension gives (a Default).
    std::optional<std::string_view> by_extension(std::string_view name) const;
};
ContentTypes content_types(const PackageRoad& road);

// --- Excel parts beyond the cells (excel/xlsx_parts.cpp, excel/xlsx_write.cpp) ---

// Every entry of a workbook package that is one of those kinds, in entry order: by its content type in
// [Content_Types].xml, or by its usual name when that list does not name it.
// (The kinds are those of PartRole from Workbook on: read for text, or, Styles, for the cells' number
// formats.)
std::vector<std::pair<XlPart, std::size_t>> xlsx_part_kinds(const PackageRoad& road);

// What the cells' number formats say: for each cell format (the cell's s attribute) whether it shows
// a date, and whether the workbook counts its dates from 1904.
struct XlStyles {
    std::vector<bool> date_xf;
    bool date1904 = false;
};
Result<XlStyles> read_xlsx_styles(const PackageRoad& road, const std::vector<std::pair<XlPart, std::size_t>>& kinds);

// Appends the texts of the workbook's other parts after its cells: the tail of each worksheet
// (`sheets`, in the order their cells were read: data-validation messages, headers and footers), then
// the parts of `kinds` by kind. Their nodes are element texts (tag 2) and attribute values (tag 3);
// each part that gave a node is stored in the package's parts.
Result<void> read_xlsx_parts(PackageRoad& road, TextOut& out, std::size_t max_text,
                             const std::vector<std::pair<XlPart, std::size_t>>& kinds,
                             const std::vector<std::size_t>& sheets);

// Word and PowerPoint: the charts of the document (chart and chartEx parts, and the shapes drawn on
// them), read as a workbook's charts are: titles, labels and cached values, numbers of a number
// cache as NodeForm::ChartNumber nodes.
Result<void> read_charts(PackageRoad& road, TextOut& out);

// A replacement of bytes [start, end) of a part's text.
struct Splice {
    std::size_t start = 0, end = 0;
    std::string text;
};

// Excel: the splice that writes `new_text` into node `node` of the part text `xml`. Cells are
// rewritten whole by their form (a text cell as an inline string; a number, a date or a number masked
// as text by value; a formula keeps its formula and gets the text as its cached result); element
// texts and attribute values are replaced, escaped; a pivot record or a chart's cached number that
// changes is removed with its record or data point (the splice then covers that element), found in
// the part's tree in `trees`.
// Errors: a changed sheet name or defined name that cannot stand in the file (see xlsx_finish).
class PartTrees;
Result<Splice> xlsx_splice(const PackageRoad& road, std::size_t node, std::string_view new_text, PartTrees& trees);

// The workbook part `xml` asked to recalculate every formula when it is opened: its calcPr element
// gets fullCalcOnLoad="1"; a workbook without one gets one where the schema puts it (after the
// sheets, function groups, external references and defined names).
Result<std::string> recalculate_on_load(std::string_view xml, std::string_view part);

// Excel, after the nodes are written into `rebuilt` (entry index to the part's new text): renames
// changed sheets everywhere they are referred to, refuses changed defined names, marks the workbook
// to recalculate and its pivot caches to refresh on loading, and corrects the counts of pivot cache
// records. `changed` maps node indices to their new texts. Parts it rewrites are added to `rebuilt`.
Result<void> xlsx_finish(const PackageRoad& road, const std::map<std::size_t, std::string>& changed,
                         std::map<std::size_t, std::string>& rebuilt);

}  // namespace quorl::office
