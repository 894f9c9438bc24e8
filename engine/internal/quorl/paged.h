// The paged roads (PDFs, scans and images) as the dispatch sees them: opening, which the dispatch of
// opening (OfficeDoc::open_full, by file kind) hands a PDF or a picture to, and the copy that the
// dispatch of writing (OfficeDoc::apply, write_masked, write_restored) makes of a paged document.
//
// Opening: the PDF road and the image road. Both read the whole input from
// memory and give a paged document: a PDF's text layer page by page, with pages whose layer does not
// hold what they show rendered and recognised; a picture decoded whole and recognised as one page.
// Recognition runs only when `ocr` is given; `progress` is called once per page. A file that cannot
// be read is refused with a message naming the problem, never opened as an empty document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quorl/error.h"
#include "quorl/image_pdf.h"
#include "quorl/copies.h"
#include "quorl/file_kind.h"
#include "quorl/image_pdf.h"
#include "quorl/ocr.h"
#include "quorl/pdfium.h"
#include "quorl/redact.h"
#include "quorl/rgb_image.h"

namespace quorl {

// The most pages a PDF may have to be opened, and the most pages of one document that text
// recognition reads (each recognised page keeps its picture in memory). Beyond them opening is
// refused with a message that names the count (code TooLarge).
inline constexpr std::size_t kMaxPdfPages = 5'000;
inline constexpr std::size_t kMaxRecognisedPages = 200;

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

}  // namespace quorl

namespace quorl::office {

// A paged document as its road opened it; the dispatch of opening makes the OfficeDoc of it.
struct OpenedPages {
    std::string text;            // the document text
    std::string converted_from;  // "pdf", or the picture's lower-cased extension
    bool ocr = false;            // some of the text came from text recognition
    // None for a PDF read by the fallback text reader (its text alone).
    std::variant<std::monostate, PdfRoad, ScanRoad> road;
};

// A PDF: through the rendering library, or its fallback text reader when that library is not bound.
Result<OpenedPages> pdf_road(std::string bytes, const ocr::Ocr* ocr, const ocr::Progress& progress);
// A picture (ext: the lower-cased extension the document remembers, "png").
Result<OpenedPages> image_road(std::string_view bytes, std::string ext, const ocr::Ocr* ocr,
                               const ocr::Progress& progress);

// The written copy of a paged document: a Word document of `text` (the document text with the edits
// applied), one paragraph per line; a line's carriage return before its line feed is dropped.
Result<std::string> lines_docx(std::string_view text);

// The pages of a paged document, as every page operation sees them: a PDF opened through the
// rendering library with its recognised pages, or a scan. The dispatch (OfficeDoc's page views and
// blacked-out copy) makes it of a PdfRoad or a ScanRoad; the operations below take null for a
// document without pages (the text and package roads).
struct Pages {
    // The PdfRoad's PDF; null for a scan.
    const PdfData* pdf = nullptr;
    // The ScanRoad's scan, or the PdfRoad's recognised pages (numbered as the PDF's); null for a PDF
    // without recognised pages.
    const ocr::ScanData* scan = nullptr;

    std::size_t count() const { return pdf ? pdf->layout.pages.size() : scan->pages.size(); }
    // The stored picture of page `page` when the document keeps one (a scan page, a recognised PDF
    // page); null for a PDF's text page and a page past the end.
    const RgbImage* stored_picture(std::size_t page) const;
    // The size the page is shown and written at: for a PDF its size in points (the sides swapped for
    // a recognised page whose picture recognition turned a quarter, so that the picture fits); for a
    // scan of a PDF's own pictures the page's points; otherwise the stored picture's pixels. `page`
    // must exist.
    pdfium::PageSize shown_size(std::size_t page) const;
};

// The pages of a paged document and what is marked on them: OfficeDoc::page_sizes, page_image,
// auto_boxes, span_boxes, unread_boxes and recognised_areas.
std::vector<pdfium::PageSize> paged_page_sizes(const Pages* pages);
Result<std::string> paged_page_image(const Pages* pages, std::size_t index, std::uint32_t width);
Result<std::vector<std::pair<std::string, PageRect>>> paged_auto_boxes(const Pages* pages, std::size_t index);
std::vector<std::pair<std::size_t, PageRect>> paged_span_boxes(const Pages* pages, std::size_t start, std::size_t end);
std::vector<std::pair<std::size_t, PageRect>> paged_unread_boxes(const Pages* pages);
std::vector<std::pair<std::size_t, PageRect>> paged_recognised_areas(const Pages* pages);

// The blacked-out copy of a paged document (OfficeDoc::write_redacted_to). A PDF's text pages are
// rendered anew at two pixels per point and painted where their characters are printed; its
// recognised pages, and scans, are painted on copies of their stored page images (each run of
// characters widened to the white columns beside it). Every page keeps its source page's size in
// points (a scan of an image file's picture: 595 points wide). Pages are made on several threads and
// written as they are done, a few at a time, so that a document of thousands of pages never sits in
// memory whole. `kind` and `text` are the document's.
Result<std::string> paged_write_redacted_to(const Pages* pages, FileKind kind, const std::string& text,
                                            std::span<const Span> spans,
                                            std::span<const std::pair<std::size_t, PageRect>> extra,
                                            const ByteSink& out, const RedactOptions& options);

}  // namespace quorl::office
