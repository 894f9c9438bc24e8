// Page views of a paged document: page sizes, page pictures, seal and QR boxes, and the page
// rectangles of text spans. A PDF read through its text layer renders from its bytes each time;
// scans use their stored page images and the recognised lines.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "office_internal.h"
#include "quorl/image.h"
#include "quorl/office.h"
#include "quorl/pdfium.h"
#include "quorl/seals.h"

namespace quorl {

namespace {

constexpr const char* kNoPages = "这个文件没有页面";

std::string no_page(std::size_t index) { return "没有第 " + std::to_string(index + 1) + " 页"; }

PageRect fraction(const office::PixelBox& b, std::uint32_t w, std::uint32_t h) {
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    return {static_cast<float>(b.x0) / fw, static_cast<float>(b.y0) / fh, static_cast<float>(b.x1) / fw,
            static_cast<float>(b.y1) / fh};
}

}  // namespace

std::vector<pdfium::PageSize> OfficeDoc::page_sizes() const {
    if (pdf) return pdf->layout.pages;
    std::vector<pdfium::PageSize> out;
    if (scan)
        for (const auto& page : scan->pages)
            out.push_back({static_cast<float>(page.image.width), static_cast<float>(page.image.height)});
    return out;
}

Result<std::string> OfficeDoc::page_image(std::size_t index, std::uint32_t width) const {
    RgbImage shown;
    if (pdf) {
        if (index >= pdf->layout.pages.size()) return fail(no_page(index));
        const float scale = static_cast<float>(width) / pdf->layout.pages[index].width;
        auto img = pdfium::render_page(pdf->bytes, index, scale);
        if (!img) return std::unexpected(std::move(img.error()));
        shown = std::move(*img);
    } else if (scan) {
        if (index >= scan->pages.size()) return fail(no_page(index));
        const RgbImage& stored = scan->pages[index].image;
        if (stored.width <= width) return image::encode_jpeg(stored, 85);
        const auto height = static_cast<std::uint32_t>(std::uint64_t{width} * stored.height / stored.width);
        shown = image::resize(stored, width, height);
    } else {
        return fail(kNoPages);
    }
    return image::encode_jpeg(shown, 85);
}

Result<std::vector<std::pair<std::string, PageRect>>> OfficeDoc::auto_boxes(std::size_t index) const {
    RgbImage img;
    if (pdf) {
        auto rendered = pdfium::render_page(pdf->bytes, index, 2.0f);
        if (!rendered) return std::unexpected(std::move(rendered.error()));
        img = std::move(*rendered);
    } else if (scan) {
        if (index >= scan->pages.size()) return fail(no_page(index));
        img = scan->pages[index].image;
    } else {
        return fail(kNoPages);
    }
    std::vector<std::pair<std::string, PageRect>> out;
    for (const auto& b : office::find_seals(img)) out.emplace_back("印章", fraction(b, img.width, img.height));
    for (const auto& b : office::find_qr_codes(img)) out.emplace_back("二维码", fraction(b, img.width, img.height));
    return out;
}

std::vector<std::pair<std::size_t, PageRect>> OfficeDoc::span_boxes(std::size_t start, std::size_t end) const {
    std::vector<std::pair<std::size_t, PageRect>> out;
    if (pdf) {
        for (const pdfium::PageBox& b : pdfium::spans_to_rects(pdf->layout, {{start, end}})) {
            if (b.page >= pdf->layout.pages.size()) continue;
            const float w = pdf->layout.pages[b.page].width, h = pdf->layout.pages[b.page].height;
            out.emplace_back(b.page, PageRect{b.rect.x0 / w, b.rect.y0 / h, b.rect.x1 / w, b.rect.y1 / h});
        }
        return out;
    }
    if (!scan) return out;
    for (const office::CharRun& r : office::char_runs(*scan, start, end)) {
        if (r.page >= scan->pages.size() || r.line >= scan->pages[r.page].lines.size()) continue;
        const ocr::ScanPage& page = scan->pages[r.page];
        const ocr::Box b = ocr::run_box(page.lines[r.line], r.first, r.last);
        out.emplace_back(r.page, fraction(office::PixelBox{b.x0, b.y0, b.x1, b.y1}, page.image.width, page.image.height));
    }
    return out;
}

std::vector<std::pair<std::size_t, PageRect>> OfficeDoc::unread_boxes() const {
    std::vector<std::pair<std::size_t, PageRect>> out;
    if (pdf || !scan) return out;
    for (std::size_t p = 0; p < scan->pages.size(); ++p) {
        const ocr::ScanPage& page = scan->pages[p];
        for (const ocr::Box& b : page.unread)
            out.emplace_back(p, fraction(office::PixelBox{b.x0, b.y0, b.x1, b.y1}, page.image.width, page.image.height));
    }
    return out;
}

}  // namespace quorl
