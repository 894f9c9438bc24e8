// Page views of a paged document: page sizes, page pictures, seal and QR boxes, and the page
// rectangles of text spans. A PDF's text pages render from its open file each time; recognised pages
// and scans use their stored page images and the recognised lines.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pages_internal.h"
#include "quorl/image.h"
#include "quorl/ocr.h"
#include "quorl/pdfium.h"
#include "quorl/paged.h"
#include "quorl/pdfium.h"
#include "quorl/seals.h"

namespace quorl {

namespace {

// Answers page-level questions about an opened paged document: page sizes, page pictures as JPEG,
// seal and QR boxes, and where text spans, unread areas and recognised areas lie. Pages holds a
// PDF's data, a scan, or a PDF together with the scan of its recognised pages. stored_picture
// decides, page by page, whether a stored picture exists, and the other functions use it to choose
// between that picture and a fresh rendering of the PDF file. Every box is returned as a PageRect
// holding fractions of the page's width and height, so callers can place it on a picture of any
// size.
constexpr const char* kNoPages = "这个文件没有页面";

// The number shown counts from one, so index 0 reads as page 1.
std::string no_page(std::size_t index) { return "没有第 " + std::to_string(index + 1) + " 页"; }

// Divides pixel edges by the picture's sides; for example, x0 of 100 on a 400-pixel-wide picture
// gives 0.25.
PageRect fraction(const office::PixelBox& b, std::uint32_t w, std::uint32_t h) {
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    return {static_cast<float>(b.x0) / fw, static_cast<float>(b.y0) / fh, static_cast<float>(b.x1) / fw,
            static_cast<float>(b.y1) / fh};
}

}  // namespace

namespace office {

const RgbImage* Pages::stored_picture(std::size_t index) const {
    // A PDF page that was not recognised has no stored picture, so it is rendered from the file
    // instead.
    if (pdf && !pdf->is_recognised(index)) return nullptr;
    // When a PDF has recognised pages, its scan holds one entry per PDF page, so the PDF page
    // number indexes the scan directly.
    if (!scan || index >= scan->pages.size()) return nullptr;
    return &scan->pages[index].image;
}

pdfium::PageSize Pages::shown_size(std::size_t page) const {
    const RgbImage* picture = stored_picture(page);
    // A page's size in points, its sides swapped when its picture was read turned a quarter.
    auto as_picture = [&](pdfium::PageSize size) {
        if (!picture || picture->height == 0 || size.height == 0 || size.width == 0) return size;
        const float aspect = static_cast<float>(picture->width) / static_cast<float>(picture->height);
        // This picks whichever orientation fits the picture's aspect better. For example, a
        // 2000×1400 picture has an aspect of about 1.43, and a 595×842 page gives 1.415 against
        // 0.707, so its sides become 842×595.
        if (std::fabs(aspect - size.height / size.width) < std::fabs(aspect - size.width / size.height))
            std::swap(size.width, size.height);
        return size;
    };
    if (pdf) return as_picture(pdf->layout.pages[page]);
    if (page < scan->points.size()) return as_picture({scan->points[page].first, scan->points[page].second});
    // An image file's scan has no sizes in points, so its picture's pixel size is used instead.
    return {static_cast<float>(picture->width), static_cast<float>(picture->height)};
}

}  // namespace office

std::vector<pdfium::PageSize> office::paged_page_sizes(const Pages* pages) {
    std::vector<pdfium::PageSize> out;
    if (!pages) return out;
    if (pages->pdf) {
        for (std::size_t p = 0; p < pages->count(); ++p) out.push_back(pages->shown_size(p));
    } else {
        // A scan's pages are its pictures, in pixels, whatever size its blacked-out copy is written at.
        for (const auto& page : pages->scan->pages)
            out.push_back({static_cast<float>(page.image.width), static_cast<float>(page.image.height)});
    }
    return out;
}

Result<std::string> office::paged_page_image(const Pages* pages, std::size_t index, std::uint32_t width) {
    if (!pages) return fail(kNoPages);
    if (index >= pages->count()) return fail(no_page(index));
    RgbImage shown;
    if (const RgbImage* stored = pages->stored_picture(index)) {
        // A stored picture that is no wider than asked for is encoded at its own size and never
        // enlarged.
        if (stored->width <= width) return image::encode_jpeg(*stored, 85);
        // The height keeps the picture's aspect and is computed in 64 bits so that the product
        // cannot overflow. For example, 800 wide from 2000×2800 gives 1120.
        const auto height = static_cast<std::uint32_t>(std::uint64_t{width} * stored->height / stored->width);
        shown = image::resize(*stored, width, height);
    } else {
        // The scale is pixels per point, so the rendered page comes out the requested width.
        const float scale = static_cast<float>(width) / pages->pdf->layout.pages[index].width;
        auto img = pages->pdf->file->render(index, scale);
        if (!img) return std::unexpected(std::move(img.error()));
        shown = std::move(*img);
    }
    return image::encode_jpeg(shown, 85);
}

Result<std::vector<std::pair<std::string, PageRect>>> office::paged_auto_boxes(const Pages* pages, std::size_t index) {
    if (!pages) return fail(kNoPages);
    RgbImage img;
    if (const RgbImage* stored = pages->stored_picture(index)) {
        img = *stored;
    } else if (pages->pdf) {
        // A scale of 2 renders two pixels per point, which is 144 dots per inch.
        auto rendered = pages->pdf->file->render(index, 2.0f);
        if (!rendered) return std::unexpected(std::move(rendered.error()));
        img = std::move(*rendered);
    } else {
        // Neither a stored picture nor a PDF is available for this index.
        return fail(no_page(index));
    }
    std::vector<std::pair<std::string, PageRect>> out;
    for (const auto& b : office::find_seals(img)) out.emplace_back("印章", fraction(b, img.width, img.height));
    for (const auto& b : office::find_qr_codes(img)) out.emplace_back("二维码", fraction(b, img.width, img.height));
    return out;
}

std::vector<std::pair<std::size_t, PageRect>> office::paged_span_boxes(const Pages* pages, std::size_t start,
                                                                       std::size_t end) {
    std::vector<std::pair<std::size_t, PageRect>> out;
    if (!pages) return out;
    if (const PdfData* pdf = pages->pdf) {
        for (const pdfium::PageBox& b : pdfium::spans_to_rects(pdf->layout, {{start, end}})) {
            if (b.page >= pdf->layout.pages.size()) continue;
            const float w = pdf->layout.pages[b.page].width, h = pdf->layout.pages[b.page].height;
            // The rectangles are in points, so dividing by the page's size in points turns them
            // into fractions.
            out.emplace_back(b.page, PageRect{b.rect.x0 / w, b.rect.y0 / h, b.rect.x1 / w, b.rect.y1 / h});
        }
    }
    if (const ocr::ScanData* scan = pages->scan) {
        for (const office::CharRun& r : office::char_runs(*scan, start, end)) {
            // Runs that name a page or line outside the scan are skipped rather than read out of
            // range.
            if (r.page >= scan->pages.size() || r.line >= scan->pages[r.page].lines.size()) continue;
            const ocr::ScanPage& page = scan->pages[r.page];
            const ocr::Box b = ocr::run_box(page.lines[r.line], r.first, r.last);
            out.emplace_back(r.page,
                             fraction(office::PixelBox{b.x0, b.y0, b.x1, b.y1}, page.image.width, page.image.height));
        }
    }
    // Each page is read one way only, so ordering by page puts the two kinds of box in text order.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

std::vector<std::pair<std::size_t, PageRect>> office::paged_unread_boxes(const Pages* pages) {
    std::vector<std::pair<std::size_t, PageRect>> out;
    if (!pages || !pages->scan) return out;
    const ocr::ScanData* scan = pages->scan;
    // A PDF's recognised pages are pages of the scan under their own numbers; its other pages have none.
    for (std::size_t p = 0; p < scan->pages.size(); ++p) {
        const ocr::ScanPage& page = scan->pages[p];
        // These boxes are in the page picture's pixels, like the recognised lines, so they are
        // scaled by that same picture.
        for (const ocr::Box& b : page.unread)
            out.emplace_back(p,
                             fraction(office::PixelBox{b.x0, b.y0, b.x1, b.y1}, page.image.width, page.image.height));
    }
    return out;
}

std::vector<std::pair<std::size_t, PageRect>> office::paged_recognised_areas(const Pages* pages) {
    std::vector<std::pair<std::size_t, PageRect>> out;
    if (!pages) return out;
    for (std::size_t p = 0; p < pages->count(); ++p) {
        // A page with a stored picture was recognised whole, so the entire page counts as
        // recognised.
        if (pages->stored_picture(p)) {
            out.emplace_back(p, PageRect{0, 0, 1, 1});
            continue;
        }
        if (!pages->pdf) continue;
        const pdfium::PageSize size = pages->pdf->layout.pages[p];
        // A text page counts as recognised only where its stored picture boxes lie, each one given
        // in points on its own page.
        for (const pdfium::PageBox& b : pages->pdf->pictures)
            if (b.page == p)
                out.emplace_back(p, PageRect{b.rect.x0 / size.width, b.rect.y0 / size.height, b.rect.x1 / size.width,
                                             b.rect.y1 / size.height});
    }
    return out;
}

}  // namespace quorl
