// The rasterising pass of blacked-out copies: read the page sizes, render every page, paint the black
// rectangles into the pixels, let the caller cover seals and codes, and write an image-only PDF.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "binding.h"
#include "quorl/image.h"
#include "quorl/image_pdf.h"
#include "quorl/pdfium.h"

namespace quorl::pdfium {

namespace {

// Toward zero; negative values and NaN become 0, values beyond 32 bits the largest 32-bit value.
std::uint32_t truncate(float v) {
    if (!(v > 0)) return 0;
    if (v >= 4294967295.0f) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(v);
}

// The width and height in points of every page, in page order. Every page must load: a copy that
// silently left out a damaged page would be reported as a whole blacked-out copy.
Result<std::vector<PageSize>> page_sizes(std::string_view pdf) {
    return with_pdfium([&](const Pdfium& p) -> Result<std::vector<PageSize>> {
        auto doc = open(p, pdf);
        if (!doc) return std::unexpected(std::move(doc.error()));
        const int count = p.f.GetPageCount(doc->handle());
        if (count <= 0) return fail("这个 PDF 没有页面");
        std::vector<PageSize> sizes;
        sizes.reserve(static_cast<std::size_t>(count));
        for (int k = 0; k < count; ++k) {
            auto page = load_page(*doc, k);
            if (!page) return fail("第 " + std::to_string(k + 1) + " 页无法载入");
            sizes.push_back({p.f.GetPageWidthF(page->handle()), p.f.GetPageHeightF(page->handle())});
        }
        return sizes;
    });
}

// Paints one rectangle in points onto a page image whose pixels are sx, sy per point.
void paint(RgbImage& img, const Rect& r, float sx, float sy) {
    const float m = std::max(0.08f * (r.y1 - r.y0), 0.6f);
    const std::uint32_t px0 = truncate((r.x0 - m) * sx);
    const std::uint32_t py0 = truncate((r.y0 - m) * sy);
    const std::uint32_t px1 = std::min(truncate(std::ceil((r.x1 + m) * sx)), img.width);
    const std::uint32_t py1 = std::min(truncate(std::ceil((r.y1 + m) * sy)), img.height);
    if (!(py0 < py1 && px0 < px1)) return;
    for (std::uint32_t y = py0; y < py1; ++y) {
        std::uint8_t* row = img.pixels.data() + (static_cast<std::size_t>(y) * img.width + px0) * 3;
        std::fill(row, row + static_cast<std::size_t>(px1 - px0) * 3, std::uint8_t{0});
    }
}

}  // namespace

Result<std::string> redact(std::string_view pdf, std::span<const PageBox> rects, float scale, const PageHook& hook) {
    auto sizes = page_sizes(pdf);
    if (!sizes) return std::unexpected(std::move(sizes.error()));

    std::vector<office::JpegPage> pages;
    pages.reserve(sizes->size());
    for (std::size_t k = 0; k < sizes->size(); ++k) {
        auto img = render_page(pdf, k, scale);
        if (!img) return std::unexpected(std::move(img.error()));
        const float sx = static_cast<float>(img->width) / (*sizes)[k].width;
        const float sy = static_cast<float>(img->height) / (*sizes)[k].height;
        for (const PageBox& r : rects)
            if (r.page == k) paint(*img, r.rect, sx, sy);
        if (hook) hook(*img);
        auto jpeg = image::encode_jpeg(*img, 85);
        if (!jpeg) return std::unexpected(std::move(jpeg.error()));
        pages.push_back({std::move(*jpeg), img->width, img->height});
    }
    return office::jpeg_pages_to_pdf(pages, *sizes);
}

}  // namespace quorl::pdfium
