// Opening paged documents: the PDF road and the image road, which the dispatch of opening
// (OfficeDoc::open_full, by file kind) hands a PDF or a picture to. Both read the whole input from
// memory and give a paged document: a PDF's text layer page by page, with pages whose layer does not
// hold what they show rendered and recognised; a picture decoded whole and recognised as one page.
// Recognition runs only when `ocr` is given; `progress` is called once per page. A file that cannot
// be read is refused with a message naming the problem, never opened as an empty document.
#pragma once

#include <string>
#include <string_view>

#include "quorl/error.h"
#include "quorl/office.h"

namespace quorl::office {

// A PDF: through the rendering library, or its fallback text reader when that library is not bound.
Result<OfficeDoc> pdf_road(std::string bytes, const ocr::Ocr* ocr, const OfficeDoc::Progress& progress);
// A picture (ext: the lower-cased extension the document remembers, "png").
Result<OfficeDoc> image_road(std::string_view bytes, std::string ext, const ocr::Ocr* ocr,
                             const OfficeDoc::Progress& progress);

}  // namespace quorl::office
