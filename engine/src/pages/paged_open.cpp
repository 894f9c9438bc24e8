// The PDF road and the image road of opening: each page of a PDF read through its text layer or, when
// the layer does not hold what the page shows, rendered and recognised; the fallback reader and the
// scanned pages' own images when the rendering library is not bound; and images decoded whole.
#include <string>
#include <utility>
#include <vector>

#include "pages_internal.h"
#include "quorl/char_text.h"
#include "quorl/image.h"
#include "quorl/office.h"
#include "quorl/pdf.h"
#include "quorl/pdfium.h"
#include "quorl/utf8.h"

namespace quorl::office {

namespace {

// 200 dots per inch for page sizes in points, as a single-precision value.
constexpr float kOcrScale = 200.0f / 72.0f;

// Scans and images go through text recognition (NeedsOcr without its models). `points`: the size in
// points of the PDF page each picture came from (none for an image file).
Result<OfficeDoc> scanned(std::vector<RgbImage> pages, std::vector<std::pair<float, float>> points, FileKind kind,
                          std::string ext, const ocr::Ocr* ocr, const OfficeDoc::Progress& progress) {
    auto read = ocr::ocr_pages(std::move(pages), ocr, progress);
    if (!read) return std::unexpected(std::move(read.error()));
    OfficeDoc doc;
    doc.kind = kind;
    doc.converted_from = std::move(ext);
    doc.ocr = true;
    doc.text = std::move(read->text);
    doc.road = ScanRoad{std::move(read->scan)};
    std::get<ScanRoad>(doc.road).scan.points = std::move(points);
    return doc;
}

bool blank(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto d = utf8::decode_at(text, at);
        at += d.width;
        if (!chars::is_white_space(d.c)) return false;
    }
    return true;
}

Result<void> check_page_count(std::size_t pages) {
    if (pages <= kMaxPdfPages) return {};
    return fail("这个 PDF 有 " + std::to_string(pages) + " 页，超过了能打开的 " + std::to_string(kMaxPdfPages) +
                    " 页：请先拆成几个小一些的文件再打开",
                Error::Code::TooLarge);
}

Result<void> check_recognised_count(std::size_t pages) {
    if (pages <= kMaxRecognisedPages) return {};
    return fail("这个 PDF 有 " + std::to_string(pages) + " 页需要文字识别，超过了一次能识别的 " +
                    std::to_string(kMaxRecognisedPages) + " 页：请先拆成几个小一些的文件再打开",
                Error::Code::TooLarge);
}

// The document text, the text layer's boxes and the recognised pages' character map, grown page by
// page in step: one box entry and one map entry per character.
struct PagedText {
    pdfium::Layout layout;
    ocr::ScanData scan;

    void add_text_pages(const pdfium::Layout& flowed) {
        layout.text += flowed.text;
        layout.boxes.insert(layout.boxes.end(), flowed.boxes.begin(), flowed.boxes.end());
        scan.map.insert(scan.map.end(), flowed.boxes.size(), std::nullopt);
    }
    void add_recognised(ocr::PageRead read, std::size_t page) {
        layout.text += read.text;
        layout.boxes.insert(layout.boxes.end(), read.map.size(), std::nullopt);
        scan.map.insert(scan.map.end(), read.map.begin(), read.map.end());
        scan.pages[page] = std::move(read.page);
    }
};

}  // namespace

Result<OfficeDoc> pdf_road(std::string bytes, const ocr::Ocr* ocr, const OfficeDoc::Progress& progress) {
    // The rendering library is not bound (start-up has reported why): the fallback reader.
    if (!pdfium::check()) return pdf_fallback_road(std::move(bytes), ocr, progress);
    auto file = pdfium::Pdf::open(std::move(bytes));
    if (!file) return std::unexpected(std::move(file.error()));
    const pdfium::Pdf& pdf = **file;
    if (auto ok = check_page_count(pdf.page_count()); !ok) return std::unexpected(std::move(ok.error()));
    auto pages = pdf.page_layouts();
    if (!pages) return std::unexpected(std::move(pages.error()));
    const std::size_t n = pages->size();

    // Page by page, text layer or recognition: a page whose ink the layer's usable characters do not
    // account for is read from its picture. All pages are decided before any is recognised, so that
    // a document that needs the models, or too many recognised pages, is refused at once.
    std::vector<bool> recognised(n, false);
    std::size_t to_read = 0;
    for (std::size_t p = 0; p < n; ++p) {
        const pdfium::Layout& page = (*pages)[p];
        auto ink = pdf.ink(p, page.pages.front(), pdfium::char_boxes(page, p));
        if (!ink) return std::unexpected(std::move(ink.error()));
        recognised[p] = pdfium::needs_recognition(*ink);
        to_read += recognised[p] ? 1 : 0;
    }
    if (auto ok = check_recognised_count(to_read); !ok) return std::unexpected(std::move(ok.error()));
    if (to_read > 0 && !ocr) return fail(ocr::kNeedsOcrMessage, Error::Code::NeedsOcr);

    PagedText out;
    if (to_read > 0) out.scan.pages.resize(n);
    std::size_t read_so_far = 0;
    for (std::size_t p = 0; p < n;) {
        if (!recognised[p]) {
            // A run of text pages is reflowed as one, so that a paragraph running over a page end
            // stays one paragraph.
            std::size_t q = p;
            while (q < n && !recognised[q]) ++q;
            out.add_text_pages(pdfium::reflow(pdfium::join_pages(std::span(*pages).subspan(p, q - p))));
            p = q;
            continue;
        }
        // One page at a time: rendered, recognised, and only its kept picture stays.
        if (progress) progress(++read_so_far, to_read);
        auto image = pdf.render(p, kOcrScale);
        if (!image) return std::unexpected(std::move(image.error()));
        auto read = ocr::read_page(std::move(*image), p, *ocr);
        if (!read) return std::unexpected(std::move(read.error()));
        out.add_recognised(std::move(*read), p);
        ++p;
    }
    for (const pdfium::Layout& page : *pages)
        out.layout.pages.insert(out.layout.pages.end(), page.pages.begin(), page.pages.end());
    if (to_read > 0 && blank(out.layout.text)) return fail(ocr::kNoTextMessage);

    OfficeDoc doc;
    doc.kind = FileKind::Pdf;
    doc.converted_from = "pdf";
    doc.ocr = to_read > 0;
    doc.text = out.layout.text;
    PdfRoad road{PdfData{std::move(*file), std::move(out.layout), std::move(recognised)}, std::nullopt};
    if (to_read > 0) road.scan = std::move(out.scan);
    doc.road = std::move(road);
    return doc;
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
    auto pages = pdf::page_images_sized(bytes);
    if (!pages) return std::unexpected(std::move(pages.error()));
    if (auto ok = check_recognised_count(pages->size()); !ok) return std::unexpected(std::move(ok.error()));
    std::vector<RgbImage> images;
    std::vector<std::pair<float, float>> points;
    for (pdf::PageImage& page : *pages) {
        images.push_back(std::move(page.image));
        points.emplace_back(page.width, page.height);
    }
    return scanned(std::move(images), std::move(points), FileKind::Pdf, "pdf", ocr, progress);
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
    return scanned(std::move(pages), {}, FileKind::Image, std::move(ext), ocr, progress);
}

}  // namespace quorl::office
