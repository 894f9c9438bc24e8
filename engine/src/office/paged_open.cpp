// The PDF road and the image road of opening: the text layer through the rendering library, page
// renders for recognition when it has none, the fallback reader and the scanned pages' own images when
// the library is not bound, and images decoded whole.
#include <string>
#include <utility>
#include <vector>

#include "office_internal.h"
#include "quorl/image.h"
#include "quorl/office.h"
#include "quorl/pdf.h"
#include "quorl/pdfium.h"

namespace quorl::office {

namespace {

// 200 dots per inch for page sizes in points, as a single-precision value.
constexpr float kOcrScale = 200.0f / 72.0f;

// Scans and images go through text recognition (NeedsOcr without its models).
Result<OfficeDoc> scanned(std::vector<RgbImage> pages, FileKind kind, std::string ext, const ocr::Ocr* ocr,
                          const OfficeDoc::Progress& progress) {
    auto read = ocr::ocr_pages(std::move(pages), ocr, progress);
    if (!read) return std::unexpected(std::move(read.error()));
    OfficeDoc doc;
    doc.kind = kind;
    doc.converted_from = std::move(ext);
    doc.ocr = true;
    doc.text = std::move(read->text);
    doc.scan = std::move(read->scan);
    return doc;
}

}  // namespace

Result<std::vector<RgbImage>> render_all_pages(std::string_view pdf, std::size_t pages) {
    std::vector<RgbImage> out;
    for (std::size_t i = 0; i < pages; ++i) {
        auto img = pdfium::render_page(pdf, i, kOcrScale);
        if (!img) return std::unexpected(std::move(img.error()));
        out.push_back(std::move(*img));
    }
    return out;
}

Result<OfficeDoc> pdf_road(std::string bytes, const ocr::Ocr* ocr, const OfficeDoc::Progress& progress) {
    if (pdfium::check()) {
        auto layer = pdfium::layout(bytes);
        if (!layer) return std::unexpected(std::move(layer.error()));
        if (pdfium::has_text(*layer)) {
            pdfium::Layout flowed = pdfium::reflow(*layer);
            OfficeDoc doc;
            doc.kind = FileKind::Pdf;
            doc.text = flowed.text;
            doc.converted_from = "pdf";
            doc.pdf = PdfData{std::move(bytes), std::move(flowed)};
            return doc;
        }
        // No usable text layer: recognition, which needs its models before anything is rendered.
        if (!ocr) return fail(kNeedsOcrMessage, Error::Code::NeedsOcr);
        auto pages = render_all_pages(bytes, layer->pages.size());
        if (!pages) return std::unexpected(std::move(pages.error()));
        return scanned(std::move(*pages), FileKind::Pdf, "pdf", ocr, progress);
    }
    // The rendering library is not bound (start-up has reported why): the fallback reader.
    return pdf_fallback_road(std::move(bytes), ocr, progress);
}

Result<OfficeDoc> pdf_fallback_road(std::string bytes, const ocr::Ocr* ocr, const OfficeDoc::Progress& progress) {
    auto text = pdf::read_pdf(bytes);
    if (text) {
        OfficeDoc doc;
        doc.kind = FileKind::Pdf;
        doc.text = std::move(*text);
        doc.converted_from = "pdf";
        return doc;
    }
    if (text.error().code() != Error::Code::Scanned) return std::unexpected(std::move(text.error()));
    auto pages = pdf::page_images(bytes);
    if (!pages) return std::unexpected(std::move(pages.error()));
    return scanned(std::move(*pages), FileKind::Pdf, "pdf", ocr, progress);
}

Result<OfficeDoc> image_road(std::string_view bytes, std::string ext, const ocr::Ocr* ocr,
                             const OfficeDoc::Progress& progress) {
    auto img = image::decode(bytes);
    if (!img) {
        // A picture over the size cap says so; every other failure is one plain message.
        if (img.error().code() == Error::Code::TooLarge) return std::unexpected(std::move(img.error()));
        return fail("图片无法打开，可能已损坏或格式不支持");
    }
    std::vector<RgbImage> pages;
    pages.push_back(std::move(*img));
    return scanned(std::move(pages), FileKind::Image, std::move(ext), ocr, progress);
}

}  // namespace quorl::office
