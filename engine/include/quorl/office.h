// Documents as the application sees them: the six kinds of input file and an opened document.
//
// The kind of a file is decided by its file-name extension alone. Opening turns a file into one
// OfficeDoc: the document text that detection, masking and every span position refer to, and what
// writing a copy back into the same format needs.
//
// What else a document holds depends on the road it was opened by (DocumentRoad below): a package's
// entries and text map, a PDF's pages and text layer, a scan's page images and recognised lines, or
// nothing beyond the text.
//
// An OfficeDoc is built whole by opening and not changed afterwards. Writing a copy (apply,
// write_masked, write_restored) only reads it and returns new bytes, so one opened document can be
// written any number of times; saving the bytes is the caller's (office_write.h: save_copy).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quorl/error.h"
#include "quorl/image_pdf.h"
#include "quorl/kinds.h"
#include "quorl/ocr.h"
#include "quorl/pdfium.h"

namespace quorl {

namespace mask {
class Mapping;
}

// The kind of an input file. The numeric values are relied on: the command layer indexes its label
// and output-extension tables by them.
class FileKind {
public:
    enum Value : std::uint8_t { Word = 0, Excel = 1, PowerPoint = 2, Text = 3, Pdf = 4, Image = 5 };

    constexpr FileKind(Value v = Word) : value_(v) {}
    constexpr operator Value() const { return value_; }

    // The kind by the extension of the file name (after the last dot, ASCII letters lower-cased):
    // doc docx docm, xls xlsx xlsm, ppt pptx pptm, txt csv md, pdf, jpg jpeg png tif tiff bmp webp.
    // Anything else fails with "不支持的文件类型：.{ext}" (ext lower-cased; empty when the name has no
    // extension or it is not UTF-8). The file is not touched.
    static Result<FileKind> of(const std::filesystem::path& path);

    // Every extension `of` accepts (lower case, without the dot), in the order file dialogs list
    // them: docx doc xlsx xls pptx ppt pdf jpg jpeg png tif tiff bmp webp docm xlsm pptm txt md csv.
    // Folder scans and dialog filters ask this list, so a kind the engine learns joins them at once.
    static std::span<const std::string_view> extensions();

    // The label the window shows: "Word", "Excel", "PowerPoint", "文本", "PDF", "图片".
    std::string_view label() const;

private:
    Value value_;
};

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

// The paged payload of a PDF opened through the rendering library. Each page is read either from its
// text layer or, when the layer holds less usable text than the page's ink shows (a scanned page, text
// drawn as a picture), by text recognition. The document text is made page by page: runs of text
// pages reflowed together, a recognised page's text as recognition laid it out.
//   file        the open document (page views and the blacked-out copy render text pages from it);
//   layout      its text is the document text, so a character index into the document text indexes
//               `layout.boxes`: the place of every character the text layer printed (none for the
//               characters of recognised pages, whose places are in the road's `scan`); `pages`
//               holds the size in points of every page;
//   recognised  one flag per page: read by recognition, its picture and lines being page i of the
//               road's `scan` (whose other pages are empty);
//   pictures    the pictures on pages read through their text layer that recognition read, page and
//               rectangle in points: their characters are in `layout` with boxes where they show;
//   text_only   one flag per page: it draws text alone (pdfium::text_only), so that a blacked-out copy
//               searches it for red seals only (empty: every page searched for everything).
struct PdfData {
    std::shared_ptr<const pdfium::Pdf> file;
    pdfium::Layout layout;
    std::vector<bool> recognised;
    std::vector<pdfium::PageBox> pictures;
    std::vector<bool> text_only;

    bool is_recognised(std::size_t page) const { return page < recognised.size() && recognised[page]; }
    bool draws_text_only(std::size_t page) const { return page < text_only.size() && text_only[page]; }
    std::string_view bytes() const { return file ? file->bytes() : std::string_view(); }
};

// The most pages a PDF may have to be opened, and the most pages of one document that text
// recognition reads (each recognised page keeps its picture in memory). Beyond them opening is
// refused with a message that names the count (code TooLarge).
inline constexpr std::size_t kMaxPdfPages = 5'000;
inline constexpr std::size_t kMaxRecognisedPages = 200;
// The most pixels a picture file's page is kept at for recognition, its page views and its blacked-out
// copy: an A4 page at 600 dots per inch and some more. A larger picture is decoded smaller (each side
// divided by the same whole number), never held at its full size.
inline constexpr std::uint64_t kMaxScanPixels = 40'000'000;

// A box on a page: [x0, y0, x1, y1] as fractions of the page's width and height, origin at the top
// left, y growing downwards; not clamped to 0..1.
using PageRect = std::array<float, 4>;

// One replacement on a document text: the characters [start, end) are to be replaced by `text`.
// An edit list is ordered by start, its edits do not overlap (each start is at least the end of the
// edit before) and every end lies within the text.
struct Edit {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string text;

    bool operator==(const Edit&) const = default;
};

// True when `edits` keep that order within a text of `char_count` characters.
inline bool edits_in_order(std::span<const Edit> edits, std::size_t char_count) {
    std::size_t end = 0;
    for (const Edit& e : edits) {
        if (e.start < end || e.end < e.start || e.end > char_count) return false;
        end = e.end;
    }
    return true;
}

// Called by the writer with each value found inside a link target, a Word field instruction or a
// tooltip (decoded: entities and percent escapes), once per value; answers the plain text to write
// in its place. An answer equal to the value leaves the value's bytes as they stood.
using LinkCallback = std::function<std::string(std::string_view value)>;

// A masked copy: the file's bytes in the document's output format, and the document text with the
// same replacements (what the window shows as the masked text). `notices` tell the user what the
// copy left out to hold nothing unchecked (embedded objects emptied, pictures blanked), one
// sentence each, in Chinese; empty when nothing was left out.
struct MaskedCopy {
    std::string bytes;
    std::string text;
    std::vector<std::string> notices;
};

struct OfficeDoc;
// Detection for an Office package embedded in the document being masked (a workbook in a Word
// file, say): the spans of its text, as the caller detects a document of its own.
using DetectEmbedded = std::function<Result<std::vector<Span>>(const OfficeDoc& embedded)>;

// A restored copy: the file's bytes and how many placeholders of the document text were put back
// (values restored inside links are not counted).
struct RestoredCopy {
    std::string bytes;
    std::size_t count = 0;
};

// A blacked-out copy: the file's bytes and the extension of their format, "pdf" or "png".
struct RedactedCopy {
    std::string bytes;
    std::string ext;
};

// The refusal of a blacked-out copy for a document without pages to paint on.
inline constexpr const char* kNotRedactableMessage = "只有 PDF、扫描件和图片可以导出涂黑版";

// Reading a blacked-out page back before it is written: the page picture, painted, is recognised
// again and detection runs over what it reads. Every detection hit, and every place where the text of
// a painted span reads again, is painted too and the page read once more (a value detection reads by
// its neighbours may show only once they are gone: it is painted in its turn, up to three rounds); a
// page on which a painted value still reads, or anything after the last round, refuses the whole copy
// with a message naming the page (kReadBackMessage). A hit whose text the document shows on that page
// outside the painted spans is left: the user saw it and kept it.
//   ocr     the recognition models; without them the copy is refused (kReadBackNeedsOcrMessage);
//   detect  detection over one page's recognised text (the window's engine and settings); called for
//           one text at a time.
struct ReadBack {
    const ocr::Ocr* ocr = nullptr;
    std::function<Result<std::vector<Span>>(std::string_view text)> detect;
};
inline constexpr const char* kReadBackNeedsOcrMessage =
    "涂黑版要先用文字识别读一遍才能保存，但文字识别模型还没加载好，请稍后再试";
// "第 {n} 页" and the kind's label are put in front of and into it.
inline constexpr const char* kReadBackMessage = "涂黑后读回时仍能认出";

// The format of a blacked-out copy: by the document (a picture file of one page gives a PNG, every
// other document a PDF), or the one the user's file name asks for. A PNG holds one page: asked of a
// document of more pages it is refused (kPngOnePageMessage).
enum class RedactedFormat : std::uint8_t { Auto, Pdf, Png };
inline constexpr const char* kPngOnePageMessage = "这个文件有多页，涂黑版只能保存为 PDF";

// What a blacked-out copy is made with besides its spans and boxes.
struct RedactOptions {
    // Unread boxes the user kept (indices into OfficeDoc::unread_boxes()).
    std::span<const std::size_t> keep_unread;
    RedactedFormat format = RedactedFormat::Auto;
    // Every copy handed to a user is read back; null only paints (tests of the painting, the
    // benchmark of its floor).
    const ReadBack* read_back = nullptr;
};

// --- The roads: what a document holds besides its text, by the way it was opened ---

// A text file, or a PDF read by the fallback text reader (the rendering library not bound): the
// document text is all there is. Its copies are the text with the edits applied (a PDF's written as a
// Word document, one paragraph per line); it has no pages.
struct TextRoad {};

// A picture of a package (a photo, a scan, a screenshot pasted into the document) as text recognition
// read it when the document was opened.
struct PackagePicture {
    // Index in the package's `names` of the picture's entry.
    std::size_t entry = 0;
    enum class State : std::uint8_t {
        NotRead,      // no recognition models were given: a masked copy blanks it
        Read,         // recognised (its text, if any, is in the document text)
        Undecodable,  // a vector drawing (EMF, WMF, SVG, their compressed forms) or a damaged file:
                      // a masked copy replaces it by a blank of the same size
    } state = State::NotRead;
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
//   * a text run (NodeTag::Text): the bytes [byte_start, byte_end) of parts[part] are the escaped content of
//     the run's text element, and unescape() of them is exactly the node's characters of `text`;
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

// A PDF opened through the rendering library: its pages and text layer, and the pictures and lines of
// the pages read by recognition. `scan` is present exactly when some page was recognised
// (pdf.recognised holds a true flag); its pages are numbered as the PDF's, the pages read through
// the text layer being empty there.
struct PdfRoad {
    PdfData pdf;
    std::optional<ocr::ScanData> scan;
};

// A scan, photo or image-only PDF opened through text recognition: its page images, recognised lines
// and the map from each text character to its line.
struct ScanRoad {
    ocr::ScanData scan;
};

// The road a document was opened by. Each road's operations live in their own place (the package
// road, the text road, the paged road for PdfRoad and ScanRoad); writing copies and page views decide
// between them at one point each.
using DocumentRoad = std::variant<TextRoad, PackageRoad, PdfRoad, ScanRoad>;

struct OfficeDoc {
    FileKind kind = FileKind::Text;
    // The document text (UTF-8); every span position is a character index into it.
    std::string text;
    // The lower-cased extension of an input that was converted on reading (a legacy Office file, a
    // PDF, an image); none for current Office packages and text files.
    std::optional<std::string> converted_from;
    // True when the text came from text recognition of page images.
    bool ocr = false;
    // What the document holds besides its text, by the road it was opened by.
    DocumentRoad road;

    // The package road's entries and text map; null for a document of another road.
    const PackageRoad* package() const { return std::get_if<PackageRoad>(&road); }
    PackageRoad* package() { return std::get_if<PackageRoad>(&road); }
    // The PDF opened through the rendering library; null for every other document. (The forms that
    // are not const, here and below, are for code that builds a document.)
    const PdfData* pdf() const {
        const PdfRoad* r = std::get_if<PdfRoad>(&road);
        return r ? &r->pdf : nullptr;
    }
    PdfData* pdf() { return const_cast<PdfData*>(std::as_const(*this).pdf()); }
    // The pages read by text recognition: a scan's, or a PDF's recognised pages (numbered as the PDF's
    // pages); null for every other document, and for a PDF none of whose pages was recognised.
    const ocr::ScanData* scan() const {
        if (const ScanRoad* r = std::get_if<ScanRoad>(&road)) return &r->scan;
        if (const PdfRoad* r = std::get_if<PdfRoad>(&road)) return r->scan ? &*r->scan : nullptr;
        return nullptr;
    }
    ocr::ScanData* scan() { return const_cast<ocr::ScanData*>(std::as_const(*this).scan()); }

    // True when detection may join this document's wrapped lines (Engine::detect_with's compact
    // flag): in plain text and in the text of pages (a PDF's text layer, recognised lines) a line
    // ends where the page or the writer ran out of room, often inside a name, an address or a number.
    // Word, Excel and PowerPoint texts break only between paragraphs and cells, which must not be
    // read as one.
    bool joins_wrapped_lines() const {
        return kind == FileKind::Text || kind == FileKind::Pdf || kind == FileKind::Image;
    }

    // Called as pages are recognised: (pages done, pages in total).
    using Progress = ocr::Progress;

    // Opens a document of any of the six kinds. The kind comes from the extension; for Word, Excel
    // and PowerPoint the content decides between a current package and a legacy compound file.
    // `ocr` may be null; `progress` is called only on the PDF and image roads. Messages:
    //   "不支持的文件类型：.{ext}"                     the extension is not one of the six kinds
    //   "文件不是 UTF-8 文本"                          a text file whose bytes are not UTF-8
    //   "文本文件超过 64 MiB 的上限，…"               a text file over the text cap (code TooLarge)
    //   "打不开 {path}"                                any other file that cannot be read
    //   "文件已损坏，或者不是 Office 97-2003 文件"     .doc/.xls/.ppt that is not a compound file
    // and those of package reading (open_zip) and the other roads, unchanged.
    static Result<OfficeDoc> open_full(const std::filesystem::path& path, const ocr::Ocr* ocr,
                                       const Progress& progress);
    // open_full without text recognition and with a progress callback that does nothing.
    static Result<OfficeDoc> open(const std::filesystem::path& path);
    // The Word, Excel or PowerPoint road for a file's bytes; `ext` is the lower-cased extension. The
    // pictures of the package are recognised with `ocr` (progress reported per picture); without it
    // they are recorded as not read.
    static Result<OfficeDoc> open_office(FileKind kind, std::string_view ext, std::string bytes,
                                         const ocr::Ocr* ocr = nullptr, const Progress& progress = {});
    // Reads a current Office package (a ZIP archive of XML parts): every entry into names/data, then
    // the text of the kind's text parts. Messages: "文件已损坏，或者不是 Office 文件" (not a readable
    // archive), the archive reader's error for an entry it cannot read, the size caps of the reader,
    // "{name} 不是 UTF-8", "没有找到 Word 正文（word/document.xml）", "没有找到幻灯片",
    // "没有找到 Excel 工作表", and the caps of the sheet reader. Pictures as for open_office, the
    // errors of their recognition naming the picture.
    static Result<OfficeDoc> open_zip(FileKind kind, std::string bytes, const ocr::Ocr* ocr = nullptr,
                                      const Progress& progress = {});

    // --- Writing copies (the document is only read) ---

    // The bytes of a new file: this document with `edits` applied to its text. Word, Excel and
    // PowerPoint give a new package with the same entries in the same order, the changed text
    // spliced into the part XML, and every XML part passed through the privacy scrub and then the
    // link rewrite with `link`; a text file gives the edited text; a PDF or image gives a Word
    // document of the edited text, one paragraph per line. Errors: an edit list that breaks its
    // ordering, a replacement holding characters XML cannot carry (control characters), a part whose
    // markup is too damaged to scan safely, and the archive writer's own errors. No partial output
    // is ever returned.
    Result<std::string> apply(std::span<const Edit> edits, const LinkCallback& link) const;

    // The masked copy: every kept span (any order, may overlap; spans outside the text, overlapping
    // an earlier one or only white space are skipped) replaced by Mapping::placeholder of its kind
    // and text, cut at tabs and line breaks and trimmed of white space; the same values, and phone
    // numbers, landlines, identity numbers, bank cards, e-mail addresses and passport numbers, are
    // masked inside links, field codes and tooltips. `mapping` grows by every new replacement and
    // keeps them even when writing fails afterwards.
    //
    // A value masked at one place is masked wherever else it stands in the text (values of two
    // characters and more; see the sweep for the short ones). An Office package gets more:
    //   * Office packages embedded in it are masked the same way, recursively, with the spans that
    //     `detect` gives for their text (without it, the rule detectors'); the values masked
    //     anywhere in the export are masked in all of them;
    //   * other embedded objects cannot be checked and are emptied; the preview pictures of
    //     embedded objects are blanked; both are named in the notices;
    //   * the thumbnail (a picture of the first page as saved) is dropped;
    //   * the macro project (VBA source) is removed, and media files and pictures lose their
    //     metadata (tags, EXIF, XMP, user data), each named in the notices;
    //   * a final sweep reads every text node, attribute value and comment of every entry, in every
    //     form an attacker decodes (references, percent escapes of UTF-8 or GBK, JSON and RTF escapes,
    //     quoted-printable, base64; text across runs, with and without ruby guides, deleted or
    //     inserted text, phonetic runs and field codes), runs `detect` over it and masks every value
    //     found there that the export did not mask and the masked text does not show; then it
    //     searches every entry for every value of the export: found in a text node or attribute
    //     value, it is masked there too; found in a picture, the picture is blanked; in any other
    //     binary part (or detected in its text), the part is emptied; each named in the notices. Only
    //     what the syntax cannot hold rewritten (a processing instruction, a document type) refuses
    //     the copy, with a message naming the entry.
    Result<MaskedCopy> write_masked(std::span<const Span> spans, mask::Mapping& mapping,
                                    const DetectEmbedded& detect = {}) const;

    // The restored copy: every bracketed placeholder of the document text that the mapping holds
    // (ASCII, full-width or lenticular brackets, white space inside allowed) replaced by its real
    // value; values inside links are restored with mask::restore. Embedded Office packages are
    // restored the same way, the thumbnail is dropped, and a final sweep puts back every known
    // placeholder left in any XML entry. The count includes the embedded packages' placeholders.
    Result<RestoredCopy> write_restored(const mask::Mapping& mapping) const;

    // The blacked-out copy: the characters of every span, every extra box (page index and page
    // rectangle) and every seal and QR code painted solid black on raster pages, with no text layer
    // left. A PDF's text pages are rendered anew at two pixels per point and painted where their
    // characters are printed; its recognised pages, and scans, are painted on copies of their stored
    // page images (each run of characters widened to the white columns beside it). The result is an
    // image-only PDF whose every page keeps its source page's size in points (a scan of an image
    // file's picture: 595 points wide), or a PNG of a one-page picture (see RedactOptions::format).
    // Pages are made on several threads and written as they are done, a few at a time, so that a
    // document of thousands of pages never sits in memory whole. Spans past the end of the text and
    // extra boxes on pages the document does not have are ignored.
    // Every unread box of a recognised page (see unread_boxes) is painted too, except those whose
    // index into unread_boxes() is in `options.keep_unread` (the user read them and found nothing to
    // hide). With `options.read_back` every page is read back before it is written (see ReadBack).
    // write_redacted_to hands the file to `out` piece by piece and answers its extension, "pdf" or
    // "png"; after a failure what `out` has taken is an incomplete file to throw away.
    // write_redacted_with collects the same bytes in memory.
    // Errors: kNotRedactableMessage for any other document (Office files, text files, PDFs read by the
    // fallback reader), a PNG asked of more than one page, the read-back's refusal, the rendering
    // library's and the encoders' errors, which name the page, the sink's, and running out of memory;
    // nothing partial is returned.
    Result<std::string> write_redacted_to(std::span<const Span> spans,
                                          std::span<const std::pair<std::size_t, PageRect>> extra,
                                          const office::ByteSink& out, const RedactOptions& options = {}) const;
    Result<RedactedCopy> write_redacted_with(std::span<const Span> spans,
                                             std::span<const std::pair<std::size_t, PageRect>> extra,
                                             const RedactOptions& options = {}) const;

    // --- Pictures inside a package (photos, scans, screenshots, drawings) ---

    struct Picture {
        std::string name;  // the entry's name in the package ("word/media/image1.png")
        std::uint32_t width = 0, height = 0;
        PackagePicture::State state = PackagePicture::State::NotRead;
        // Its recognised text in the document text: [start, end); empty when it holds none.
        std::size_t start = 0, end = 0;
    };
    // The package's pictures in the order their texts follow in the document text; empty for every
    // other document.
    std::vector<Picture> pictures() const;
    // True when the package holds pictures that were not recognised because no recognition models
    // were given: opened again with them, its text would hold their text too.
    bool needs_ocr() const;
    // Picture `index` (of pictures()) as JPEG bytes about `width` pixels wide (never enlarged).
    // "没有第 {n} 张图片", and the decoder's errors.
    Result<std::string> picture_image(std::size_t index, std::uint32_t width) const;
    // The rectangles of the pictures (picture index, fractions of the picture) covering characters
    // [start, end) of the text, in text order.
    std::vector<std::pair<std::size_t, PageRect>> picture_boxes(std::size_t start, std::size_t end) const;

    // --- Page views (a PDF read through its text layer, or scans; documents without pages answer as such) ---

    // One size per page: points for a PDF (the sides swapped for a recognised page that recognition
    // turned a quarter), pixels of the stored page image for a scan. Empty for a document without
    // pages.
    std::vector<pdfium::PageSize> page_sizes() const;
    // Page `page` (from 0) as JPEG bytes (quality 85) about `width` pixels wide: a PDF's text page
    // rendered anew each time, a recognised page or a scan page shrunk from its stored picture (never
    // enlarged). "没有第 {n} 页" for a page past the end, "这个文件没有页面" without pages, the rendering
    // library's errors.
    Result<std::string> page_image(std::size_t page, std::uint32_t width) const;
    // The seals ("印章") then the QR codes ("二维码") found on the page (a PDF's text page rendered at
    // scale 2, a recognised page's or a scan's stored picture).
    Result<std::vector<std::pair<std::string, PageRect>>> auto_boxes(std::size_t page) const;
    // The page rectangles covering characters [start, end) of the text, in text order; the part of
    // the range outside the text is ignored. Empty for a document without pages.
    std::vector<std::pair<std::size_t, PageRect>> span_boxes(std::size_t start, std::size_t end) const;
    // The text boxes recognition found on a scan, or on a PDF's recognised pages, but could not read
    // with confidence (their text is missing from `text`, or may be misread there): page and page
    // rectangle, page by page. Empty for every other document.
    std::vector<std::pair<std::size_t, PageRect>> unread_boxes() const;
    // Where recognition read the document: the whole of every recognised page (a scan's every page),
    // and each picture read on a page read through its text layer; page and page rectangle, in page
    // order. Empty for a document without pages.
    std::vector<std::pair<std::size_t, PageRect>> recognised_areas() const;
};

}  // namespace quorl
