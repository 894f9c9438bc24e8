// The rasterising pass of blacked-out copies: read the page sizes, render every page, paint the black
// rectangles into the pixels, let the caller cover seals and codes, and write an image-only PDF.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "binding.h"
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

}  // namespace

Result<std::vector<PageSize>> Pdf::page_sizes() const {
    return with_pdfium([&](const Pdfium& p) -> Result<std::vector<PageSize>> {
        const Document& doc = handle_->doc;
        const int count = p.f.GetPageCount(doc.handle());
        if (count <= 0) return fail("这个 PDF 没有页面");
        std::vector<PageSize> sizes;
        sizes.reserve(static_cast<std::size_t>(count));
        for (int k = 0; k < count; ++k) {
            auto page = load_page(doc, k);
            if (!page) return fail("第 " + std::to_string(k + 1) + " 页无法载入");
            sizes.push_back({p.f.GetPageWidthF(page->handle()), p.f.GetPageHeightF(page->handle())});
        }
        return sizes;
    });
}

void paint_rect(RgbImage& img, const Rect& r, float sx, float sy) {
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

Result<std::string> redact(std::string_view pdf, std::span<const PageBox> rects, float scale, const PageHook& hook) {
    auto doc = Pdf::open(std::string(pdf));
    if (!doc) return std::unexpected(std::move(doc.error()));
    auto sizes = (*doc)->page_sizes();
    if (!sizes) return std::unexpected(std::move(sizes.error()));

    // One page at a time on this thread, so that the hook sees the pages in order.
    std::string out;
    auto page = [&](std::size_t k) -> Result<RgbImage> {
        auto img = (*doc)->render(k, scale);
        if (!img) return img;
        const float sx = static_cast<float>(img->width) / (*sizes)[k].width;
        const float sy = static_cast<float>(img->height) / (*sizes)[k].height;
        for (const PageBox& r : rects)
            if (r.page == k) paint_rect(*img, r.rect, sx, sy);
        if (hook) hook(*img);
        return img;
    };
    if (auto written = office::write_pages_pdf(sizes->size(), *sizes, page, office::string_sink(out), 1); !written)
        return std::unexpected(std::move(written.error()));
    return out;
}

}  // namespace quorl::pdfium
