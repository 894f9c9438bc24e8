// The ink of a page: where its strokes lie, inside the boxes of the text layer's usable
// characters or elsewhere. Opening a PDF compares the two to tell a page of text from a scanned page
// (or a page whose text is drawn as pictures or outlines) that only recognition can read.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "binding.h"
#include "quorl/pdfium.h"

namespace quorl::pdfium {

namespace {

enum : std::uint8_t { kLight = 0, kDark = 1, kStroke = 2 };  // kDark: ink; kStroke: ink of a long run

// Marks the ink pixels of runs of at least kInkRun along rows, then along columns, as strokes. Both
// passes walk the image row by row: columns keep their run lengths as the rows go by.
void mark_strokes(std::vector<std::uint8_t>& px, std::uint32_t w, std::uint32_t h) {
    for (std::uint32_t y = 0; y < h; ++y) {
        std::uint8_t* row = px.data() + std::size_t{y} * w;
        std::uint32_t start = 0;
        for (std::uint32_t x = 0; x <= w; ++x) {
            if (x < w && row[x] != kLight) continue;
            if (x - start >= kInkRun) std::fill(row + start, row + x, kStroke);
            start = x + 1;
        }
    }
    std::vector<std::uint32_t> run(w, 0);
    for (std::uint32_t y = 0; y <= h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            if (y < h && px[std::size_t{y} * w + x] != kLight) {
                ++run[x];
                continue;
            }
            if (run[x] >= kInkRun)
                for (std::uint32_t k = y - run[x]; k < y; ++k) px[std::size_t{k} * w + x] = kStroke;
            run[x] = 0;
        }
    }
}

// out[i] = max(out[i], in[i]) for n bytes, sixteen at a time.
void max_into(std::uint8_t* out, const std::uint8_t* in, std::size_t n) {
    using Bytes = std::uint8_t __attribute__((vector_size(16)));
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        Bytes a, b;
        std::memcpy(&a, out + i, 16);
        std::memcpy(&b, in + i, 16);
        a = a > b ? a : b;
        std::memcpy(out + i, &a, 16);
    }
    for (; i < n; ++i) out[i] = std::max(out[i], in[i]);
}

// The luma of every pixel, and the lightest luma within kInkReach pixels of it (its background).
std::vector<std::uint8_t> lumas(const RgbImage& page) {
    std::vector<std::uint8_t> luma(std::size_t{page.width} * page.height);
    for (std::size_t i = 0; i < luma.size(); ++i) {
        const std::uint8_t* p = page.pixels.data() + 3 * i;
        luma[i] = static_cast<std::uint8_t>((299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000);
    }
    return luma;
}

// Row by row, then column by column, each a maximum over shifted copies of whole rows, which the
// compiler turns into vector instructions.
std::vector<std::uint8_t> backgrounds(const std::vector<std::uint8_t>& luma, std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> across(luma);
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint8_t* in = luma.data() + std::size_t{y} * w;
        std::uint8_t* out = across.data() + std::size_t{y} * w;
        for (std::size_t d = 1; d <= kInkReach && d < w; ++d) {
            max_into(out, in + d, w - d);
            max_into(out + d, in, w - d);
        }
    }
    std::vector<std::uint8_t> out(across);
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint32_t a = y >= kInkReach ? y - kInkReach : 0, b = std::min(y + kInkReach + 1, h);
        for (std::uint32_t k = a; k < b; ++k)
            if (k != y) max_into(out.data() + std::size_t{y} * w, across.data() + std::size_t{k} * w, w);
    }
    return out;
}

}  // namespace

PageInk measure_ink(const RgbImage& page, const CharBoxes& chars, float scale,
                    std::span<const Annotation> annotations) {
    const std::uint32_t w = page.width, h = page.height;
    PageInk ink;
    ink.annotations.resize(annotations.size());
    if (w == 0 || h == 0 || page.pixels.size() < std::size_t{w} * h * 3) return ink;
    const std::vector<std::uint8_t> luma = lumas(page);
    const std::vector<std::uint8_t> back = backgrounds(luma, w, h);
    std::vector<std::uint8_t> px(luma.size(), kLight);
    for (std::size_t i = 0; i < px.size(); ++i)
        if (back[i] - luma[i] >= kInkContrast) px[i] = kDark;
    mark_strokes(px, w, h);

    // A rectangle in points as pixels, `grow` points wider on every side (narrower when negative),
    // clipped to the image.
    struct Area {
        std::uint32_t x0, y0, x1, y1;
    };
    auto clamp = [](float v, std::uint32_t limit) {
        if (!(v > 0)) return std::uint32_t{0};
        return static_cast<std::uint32_t>(std::min(v, static_cast<float>(limit)));
    };
    auto area = [&](const Rect& r, float grow) {
        return Area{clamp(std::floor((r.x0 - grow) * scale), w), clamp(std::floor((r.y0 - grow) * scale), h),
                    clamp(std::ceil((r.x1 + grow) * scale), w), clamp(std::ceil((r.y1 + grow) * scale), h)};
    };
    // Where characters are printed: usable ones, or ones the layer cannot use. Boxes are a pixel
    // wider on every side for the glyphs' smoothed edges; usable characters are marked last and win
    // where the two overlap.
    enum : std::uint8_t { kNone = 0, kUsable = 1, kUnusable = 2 };
    std::vector<std::uint8_t> in_text(px.size(), kNone);
    auto mark = [&](const Rect& r, std::uint8_t what) {
        Area a = area(r, 0);
        a = {a.x0 > 0 ? a.x0 - 1 : 0, a.y0 > 0 ? a.y0 - 1 : 0, std::min(a.x1 + 1, w), std::min(a.y1 + 1, h)};
        for (std::uint32_t y = a.y0; y < a.y1; ++y)
            std::fill(in_text.begin() + std::size_t{y} * w + a.x0, in_text.begin() + std::size_t{y} * w + a.x1, what);
    };
    for (const Rect& r : chars.unusable) mark(r, kUnusable);
    for (const Rect& r : chars.usable) mark(r, kUsable);
    for (std::size_t i = 0; i < px.size(); ++i) {
        if (px[i] != kDark) continue;
        ++(in_text[i] == kUsable ? ink.text : ink.other);
    }
    if (annotations.empty()) return ink;

    // Summed-area tables of the ink of usable characters, of the ink within boxes of characters the
    // layer cannot use, and of all ink outside usable characters: each annotation's counts are then
    // a few look-ups, however many annotations a page has.
    const std::size_t stride = std::size_t{w} + 1;
    std::vector<std::uint32_t> usable_ink(stride * (h + 1), 0), unusable_ink(usable_ink.size(), 0),
        other_ink(usable_ink.size(), 0);
    for (std::uint32_t y = 0; y < h; ++y) {
        std::uint32_t row_usable = 0, row_unusable = 0, row_other = 0;
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::size_t i = std::size_t{y} * w + x;
            if (px[i] == kDark) {
                if (in_text[i] == kUsable) ++row_usable;
                else ++row_other, row_unusable += in_text[i] == kUnusable;
            }
            const std::size_t at = (std::size_t{y} + 1) * stride + x + 1;
            usable_ink[at] = usable_ink[at - stride] + row_usable;
            unusable_ink[at] = unusable_ink[at - stride] + row_unusable;
            other_ink[at] = other_ink[at - stride] + row_other;
        }
    }
    auto sum = [&](const std::vector<std::uint32_t>& t, const Area& a) -> std::uint64_t {
        if (!(a.x0 < a.x1 && a.y0 < a.y1)) return 0;
        return std::uint64_t{t[a.y1 * stride + a.x1]} + t[a.y0 * stride + a.x0] - t[a.y0 * stride + a.x1] -
               t[a.y1 * stride + a.x0];
    };
    for (std::size_t k = 0; k < annotations.size(); ++k) {
        const Annotation& an = annotations[k];
        const Rect& r = an.rect;
        const float band = an.picture ? kFrameBand * std::min(r.x1 - r.x0, r.y1 - r.y0) : 0.0f;
        const Area a = area(r, -band);
        ink.annotations[k].text = sum(usable_ink, a);
        ink.annotations[k].other = sum(an.picture ? other_ink : unusable_ink, a);
    }
    return ink;
}

namespace {

bool unread(const PageInk& ink) { return ink.other >= kMinUnreadInk && ink.other > ink.text; }

}  // namespace

bool needs_recognition(const PageInk& ink) {
    return ink.apart || unread(ink) || std::any_of(ink.annotations.begin(), ink.annotations.end(), unread);
}

Result<PageInk> Pdf::ink(std::size_t index, PageSize size, const CharBoxes& chars) const {
    const float side = std::max(size.width, size.height);
    const float scale = side > kInkSide ? kInkSide / side : 1.0f;
    auto page = render(index, scale);
    if (!page) return std::unexpected(std::move(page.error()));
    // Rendering loaded the page, and so merged its annotations.
    auto merged = with_pdfium([&](const Pdfium&) -> Result<PageAnnotations> {
        const PageAnnotations* found = handle_->doc.annotations(static_cast<int>(index));
        return found ? *found : PageAnnotations{};
    });
    if (!merged) return std::unexpected(std::move(merged.error()));
    PageInk ink = measure_ink(*page, chars, scale, merged->shown);
    ink.apart = merged->failed;
    return ink;
}

}  // namespace quorl::pdfium
