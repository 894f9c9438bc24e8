// Blacked-out copies of paged documents. A PDF read through its text layer is rasterised with its
// span rectangles painted (pdfium::redact); a scan is painted on copies of its stored page images,
// run by run along the recognised lines. Seals and QR codes are covered on every page either way.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "office_internal.h"
#include "quorl/image.h"
#include "quorl/image_pdf.h"
#include "quorl/office.h"
#include "quorl/pdfium.h"
#include "quorl/seals.h"

namespace quorl {

namespace office {

std::vector<CharRun> char_runs(const ocr::ScanData& scan, std::size_t start, std::size_t end) {
    std::vector<CharRun> runs;
    std::optional<CharRun> run;
    for (std::size_t i = start; i < std::min(end, scan.map.size()); ++i) {
        const auto& at = scan.map[i];
        if (!at) continue;
        if (run && run->page == at->page && run->line == at->line && at->ch == run->last + 1) {
            run->last = at->ch;
            continue;
        }
        if (run) runs.push_back(*run);
        run = CharRun{at->page, at->line, at->ch, at->ch};
    }
    if (run) runs.push_back(*run);
    return runs;
}

namespace {

// The brightness test of ink: 30R + 59G + 11B below 17100 (a grey of about 171).
bool column_inked(const RgbImage& page, std::uint32_t x, std::uint32_t ya, std::uint32_t yb) {
    for (std::uint32_t y = ya; y < yb; ++y) {
        const std::uint8_t* p = page.at(x, y);
        if (30 * p[0] + 59 * p[1] + 11 * p[2] < 17100) return true;
    }
    return false;
}

std::uint32_t ceil_u32(float v) { return truncate(std::ceil(v)); }

void paint_black(RgbImage& page, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
    x1 = std::min(x1, page.width);
    y1 = std::min(y1, page.height);
    if (!(x0 < x1 && y0 < y1)) return;
    for (std::uint32_t y = y0; y < y1; ++y) {
        std::uint8_t* row = page.pixels.data() + (static_cast<std::size_t>(y) * page.width + x0) * 3;
        std::fill(row, row + static_cast<std::size_t>(x1 - x0) * 3, std::uint8_t{0});
    }
}

}  // namespace

ocr::Box snap_to_gaps(const RgbImage& page, ocr::Box box) {
    const std::uint32_t w = page.width, h = page.height;
    const std::uint32_t ya = std::min(box.y0, h), yb = std::min(box.y1, h);
    if (!(box.x0 < box.x1 && box.y0 < yb) || w == 0) return box;
    const std::uint32_t hh = yb - ya;
    const std::uint32_t reach = ceil_u32(0.6f * static_cast<float>(hh));
    const std::uint32_t step = ceil_u32(0.5f * static_cast<float>(hh));
    auto inked = [&](std::uint32_t x) { return column_inked(page, x, ya, yb); };

    if (box.x0 < w && inked(box.x0)) {
        bool found = false;
        for (std::uint32_t d = 1; d <= reach; ++d) {
            const std::uint32_t x = box.x0 > d ? box.x0 - d : 0;
            if (!inked(x)) {
                box.x0 = x;
                found = true;
                break;
            }
        }
        if (!found) box.x0 = box.x0 > step ? box.x0 - step : 0;
    }

    const std::uint32_t xr = std::min(box.x1 - 1, w - 1);
    if (inked(xr)) {
        bool found = false;
        for (std::uint32_t d = 1; d <= reach; ++d) {
            if (xr + d >= w) break;
            if (!inked(xr + d)) {
                box.x1 = xr + d + 1;
                found = true;
                break;
            }
        }
        if (!found) box.x1 = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{box.x1} + step, w));
    }
    return box;
}

}  // namespace office

namespace {

// Seals, then QR codes: the page marks every blacked-out page loses.
void cover_marks(RgbImage& page) {
    office::cover_seals(page);
    office::cover_qr_codes(page);
}

Result<RedactedCopy> redact_pdf(const PdfData& pdf, std::span<const Span> spans,
                                std::span<const std::pair<std::size_t, PageRect>> extra) {
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    for (const Span& s : spans)
        if (s.start < s.end) ranges.emplace_back(s.start, s.end);
    std::vector<pdfium::PageBox> rects = pdfium::spans_to_rects(pdf.layout, ranges);
    for (const auto& [page, r] : extra) {
        if (page >= pdf.layout.pages.size()) continue;
        const float w = pdf.layout.pages[page].width, h = pdf.layout.pages[page].height;
        rects.push_back({page, pdfium::Rect{r[0] * w, r[1] * h, r[2] * w, r[3] * h}});
    }
    auto bytes = pdfium::redact(pdf.bytes, rects, 2.0f, cover_marks);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return RedactedCopy{std::move(*bytes), "pdf"};
}

// A box grown by an eighth of its height (at least one pixel) on every side, painted black.
void paint_grown(RgbImage& page, const ocr::Box& b) {
    const std::uint32_t m = std::max<std::uint32_t>(1, (b.y1 > b.y0 ? b.y1 - b.y0 : 0) / 8);
    office::paint_black(page, b.x0 > m ? b.x0 - m : 0, b.y0 > m ? b.y0 - m : 0,
                        static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{b.x1} + m, page.width)),
                        static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{b.y1} + m, page.height)));
}

// One run of characters on its page copy: the run's box snapped to the white columns beside it, then
// grown.
void paint_run(RgbImage& page, const ocr::TextLine& line, const office::CharRun& run) {
    paint_grown(page, office::snap_to_gaps(page, ocr::run_box(line, run.first, run.last)));
}

Result<RedactedCopy> redact_scan(FileKind kind, const ocr::ScanData& scan, std::span<const Span> spans,
                                 std::span<const std::pair<std::size_t, PageRect>> extra,
                                 std::span<const std::size_t> keep_unread) {
    if (scan.pages.empty()) return fail("这个文件没有页面");
    std::vector<RgbImage> copies;
    copies.reserve(scan.pages.size());
    for (const auto& page : scan.pages) copies.push_back(page.image);

    // Runs never continue from one span into the next.
    for (const Span& s : spans) {
        for (const office::CharRun& run : office::char_runs(scan, s.start, s.end)) {
            if (run.page >= scan.pages.size() || run.line >= scan.pages[run.page].lines.size()) continue;
            paint_run(copies[run.page], scan.pages[run.page].lines[run.line], run);
        }
    }
    // What recognition could not read is black unless the user kept it: its text may be anything.
    std::size_t index = 0;
    for (std::size_t p = 0; p < scan.pages.size(); ++p)
        for (const ocr::Box& b : scan.pages[p].unread)
            if (std::ranges::find(keep_unread, index++) == keep_unread.end()) paint_grown(copies[p], b);
    for (const auto& [page, r] : extra) {
        if (page >= copies.size()) continue;
        RgbImage& img = copies[page];
        const float w = static_cast<float>(img.width), h = static_cast<float>(img.height);
        office::paint_black(img, office::truncate(r[0] * w), office::truncate(r[1] * h),
                            office::truncate(std::ceil(r[2] * w)), office::truncate(std::ceil(r[3] * h)));
    }
    for (RgbImage& img : copies) cover_marks(img);

    if (kind == FileKind::Image) {
        auto png = image::encode_png(copies.front());
        if (!png) return std::unexpected(std::move(png.error()));
        return RedactedCopy{std::move(*png), "png"};
    }
    auto bytes = office::images_to_pdf_sized(copies);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return RedactedCopy{std::move(*bytes), "pdf"};
}

}  // namespace

Result<RedactedCopy> OfficeDoc::write_redacted_with(std::span<const Span> spans,
                                                    std::span<const std::pair<std::size_t, PageRect>> extra,
                                                    std::span<const std::size_t> keep_unread) const {
    if (pdf) return redact_pdf(*pdf, spans, extra);
    if (scan) return redact_scan(kind, *scan, spans, extra, keep_unread);
    return fail(kNotRedactableMessage);
}

}  // namespace quorl
