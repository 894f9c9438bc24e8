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
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorl/error.h"
#include "quorl/image_pdf.h"
#include "quorl/office.h"

namespace quorl::office {

// A PDF: through the rendering library, or its fallback text reader when that library is not bound.
Result<OfficeDoc> pdf_road(std::string bytes, const ocr::Ocr* ocr, const OfficeDoc::Progress& progress);
// A picture (ext: the lower-cased extension the document remembers, "png").
Result<OfficeDoc> image_road(std::string_view bytes, std::string ext, const ocr::Ocr* ocr,
                             const OfficeDoc::Progress& progress);

// The written copy of a paged document: a Word document of `text` (the document text with the edits
// applied), one paragraph per line; a line's carriage return before its line feed is dropped.
Result<std::string> lines_docx(std::string_view text);

// The pages of a paged document and what is marked on them: OfficeDoc::page_sizes, page_image,
// auto_boxes, span_boxes, unread_boxes and recognised_areas.
std::vector<pdfium::PageSize> paged_page_sizes(const OfficeDoc& doc);
Result<std::string> paged_page_image(const OfficeDoc& doc, std::size_t index, std::uint32_t width);
Result<std::vector<std::pair<std::string, PageRect>>> paged_auto_boxes(const OfficeDoc& doc, std::size_t index);
std::vector<std::pair<std::size_t, PageRect>> paged_span_boxes(const OfficeDoc& doc, std::size_t start,
                                                               std::size_t end);
std::vector<std::pair<std::size_t, PageRect>> paged_unread_boxes(const OfficeDoc& doc);
std::vector<std::pair<std::size_t, PageRect>> paged_recognised_areas(const OfficeDoc& doc);

// The blacked-out copy of a paged document (OfficeDoc::write_redacted_to).
Result<std::string> paged_write_redacted_to(const OfficeDoc& doc, std::span<const Span> spans,
                                            std::span<const std::pair<std::size_t, PageRect>> extra,
                                            const ByteSink& out, const RedactOptions& options);

}  // namespace quorl::office
