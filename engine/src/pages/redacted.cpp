// Blacked-out copies of paged documents. A PDF read through its text layer is rasterised with its
// span rectangles painted (pdfium::redact); a scan is painted on copies of its stored page images,
// run by run along the recognised lines. Seals and QR codes are covered on every page either way.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "pages_internal.h"
#include "quorl/image.h"
#include "quorl/image_pdf.h"
#include "quorl/file_kind.h"
#include "quorl/image_pdf.h"
#include "quorl/ocr.h"
#include "quorl/pdfium.h"
#include "quorl/redact.h"
#include "quorl/paged.h"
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

// Seals, then QR codes: the page marks every blacked-out page loses. A page that draws text alone can
// hold a seal only in red ink: neither a ring nor a code is searched for there.
void cover_marks(RgbImage& page, bool text_only) {
    office::cover_seals(page, !text_only);
    if (!text_only) office::cover_qr_codes(page);
}

// A box grown by an eighth of its height (at least one pixel) on every side, painted black.
void paint_grown(RgbImage& page, const ocr::Box& b) {
    const std::uint32_t m = std::max<std::uint32_t>(1, (b.y1 > b.y0 ? b.y1 - b.y0 : 0) / 8);
    office::paint_black(page, b.x0 > m ? b.x0 - m : 0, b.y0 > m ? b.y0 - m : 0,
                        static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{b.x1} + m, page.width)),
                        static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{b.y1} + m, page.height)));
}

}  // namespace

void office::paint_run(RgbImage& page, const ocr::TextLine& line, const CharRun& run) {
    paint_grown(page, snap_to_gaps(page, ocr::run_box(line, run.first, run.last)));
}

namespace {

// What is painted on each page, gathered once before the pages are made.
struct PagePaint {
    std::vector<pdfium::Rect> rects;    // text-layer characters, in points
    std::vector<office::CharRun> runs;  // recognised characters
    std::vector<ocr::Box> unread;       // what recognition could not read and the user did not keep
    std::vector<PageRect> extra;        // the user's boxes, as fractions of the page
};

std::vector<PagePaint> paint_by_page(const office::Pages& paged, std::size_t pages, std::span<const Span> spans,
                                     std::span<const std::pair<std::size_t, PageRect>> extra,
                                     std::span<const std::size_t> keep_unread) {
    std::vector<PagePaint> out(pages);
    if (paged.pdf) {
        std::vector<std::pair<std::size_t, std::size_t>> ranges;
        for (const Span& s : spans)
            if (s.start < s.end) ranges.emplace_back(s.start, s.end);
        for (const pdfium::PageBox& b : pdfium::spans_to_rects(paged.pdf->layout, ranges))
            if (b.page < pages) out[b.page].rects.push_back(b.rect);
    }
    if (paged.scan) {
        // Runs never continue from one span into the next.
        for (const Span& s : spans)
            for (const office::CharRun& run : office::char_runs(*paged.scan, s.start, s.end))
                if (run.page < pages && run.page < paged.scan->pages.size() &&
                    run.line < paged.scan->pages[run.page].lines.size())
                    out[run.page].runs.push_back(run);
        // What recognition could not read is black unless the user kept it: its text may be anything.
        std::size_t index = 0;
        for (std::size_t p = 0; p < paged.scan->pages.size(); ++p)
            for (const ocr::Box& b : paged.scan->pages[p].unread)
                if (std::ranges::find(keep_unread, index++) == keep_unread.end() && p < pages)
                    out[p].unread.push_back(b);
    }
    for (const auto& [page, r] : extra)
        if (page < pages) out[page].extra.push_back(r);
    return out;
}

// A page of the text layer: rendered anew at two pixels per point, its characters' rectangles and
// the user's boxes painted in points.
Result<RgbImage> text_page(const PdfData& pdf, std::size_t k, const PagePaint& paint) {
    auto img = pdf.file->render(k, 2.0f);
    if (!img) return img;
    const pdfium::PageSize size = pdf.layout.pages[k];
    const float sx = static_cast<float>(img->width) / size.width;
    const float sy = static_cast<float>(img->height) / size.height;
    for (const pdfium::Rect& r : paint.rects) pdfium::paint_rect(*img, r, sx, sy);
    for (const PageRect& r : paint.extra)
        pdfium::paint_rect(*img, {r[0] * size.width, r[1] * size.height, r[2] * size.width, r[3] * size.height}, sx,
                           sy);
    return img;
}

// A recognised page: a copy of its stored picture with its runs, its unread boxes and the user's boxes
// painted.
RgbImage picture_page(const ocr::ScanPage& page, const PagePaint& paint) {
    RgbImage img = page.image;
    for (const office::CharRun& run : paint.runs) paint_run(img, page.lines[run.line], run);
    for (const ocr::Box& b : paint.unread) paint_grown(img, b);
    const float w = static_cast<float>(img.width), h = static_cast<float>(img.height);
    for (const PageRect& r : paint.extra)
        office::paint_black(img, office::truncate(r[0] * w), office::truncate(r[1] * h),
                            office::truncate(std::ceil(r[2] * w)), office::truncate(std::ceil(r[3] * h)));
    return img;
}

}  // namespace

Result<std::string> office::paged_write_redacted_to(const Pages* paged, FileKind kind, const std::string& text,
                                                    std::span<const Span> spans,
                                                    std::span<const std::pair<std::size_t, PageRect>> extra,
                                                    const office::ByteSink& out, const RedactOptions& options) {
    if (!paged) return fail(kNotRedactableMessage);
    const std::size_t pages = paged->count();
    if (pages == 0) return fail("这个文件没有页面");
    const PdfData* pdf = paged->pdf;
    // The format follows what the user asked for, else the input: a picture file gives a picture,
    // every other paged document a PDF. A picture holds one page.
    const bool png = options.format == RedactedFormat::Png ||
                     (options.format == RedactedFormat::Auto && !pdf && kind == FileKind::Image && pages == 1);
    if (png && pages > 1) return fail(kPngOnePageMessage);
    const ReadBack* check = options.read_back;
    if (check && !check->ocr) return fail(kReadBackNeedsOcrMessage, Error::Code::NeedsOcr);
    const std::vector<PagePaint> paint = paint_by_page(*paged, pages, spans, extra, options.keep_unread);
    std::optional<office::ReadBackPlan> plan;
    if (check) plan.emplace(*paged, text, spans, pages);
    std::mutex detect_lock;
    auto make = [&](std::size_t k) -> Result<RgbImage> {
        Result<RgbImage> img = fail("");
        if (pdf && !pdf->is_recognised(k)) img = text_page(*pdf, k, paint[k]);
        else img = picture_page(paged->scan->pages[k], paint[k]);
        if (!img) return img;
        cover_marks(*img, pdf && !pdf->is_recognised(k) && pdf->draws_text_only(k));
        if (check)
            if (auto read = office::read_back(*img, k, *plan, *check, detect_lock); !read)
                return std::unexpected(std::move(read.error()));
        return img;
    };
    try {
        if (png) {
            auto page = make(0);
            if (!page) return std::unexpected(std::move(page.error()));
            auto encoded = image::encode_png(*page);
            if (!encoded) return std::unexpected(std::move(encoded.error()));
            if (auto written = out(*encoded); !written) return std::unexpected(std::move(written.error()));
            return std::string("png");
        }
        // Every page keeps its own size: a PDF's pages their points, a scan of a PDF's pictures the
        // points of the pages they came from.
        std::vector<pdfium::PageSize> sizes;
        if (pdf || paged->scan->points.size() == pages)
            for (std::size_t k = 0; k < pages; ++k) sizes.push_back(paged->shown_size(k));
        if (auto written = office::write_pages_pdf(pages, sizes, make, out); !written)
            return std::unexpected(std::move(written.error()));
        return std::string("pdf");
    } catch (const std::bad_alloc&) {
        return fail("内存不足，无法做出涂黑版：请关闭其他程序后再试，或把文件拆小");
    }
}

}  // namespace quorl
