// Seals and QR codes on drawn pages: red and pale seals, half seals at the edge, black rings, discs and
// underlines; QR codes drawn with libqrencode at known places; covering.
#include <gtest/gtest.h>
#include <qrencode.h>

#include <cmath>

#include "quorl/seals.h"

namespace quorl::office {
namespace {

struct Rgb {
    std::uint8_t r, g, b;
};
constexpr Rgb kRed{220, 30, 30}, kPale{180, 150, 160}, kBlack{0, 0, 0}, kWhite{255, 255, 255};

RgbImage page(std::uint32_t w, std::uint32_t h, Rgb fill = kWhite) {
    RgbImage img;
    img.width = w;
    img.height = h;
    img.pixels.resize(std::size_t{w} * h * 3);
    for (std::size_t i = 0; i < img.pixels.size(); i += 3) {
        img.pixels[i] = fill.r;
        img.pixels[i + 1] = fill.g;
        img.pixels[i + 2] = fill.b;
    }
    return img;
}

void put(RgbImage& img, long x, long y, Rgb c) {
    if (x < 0 || y < 0 || x >= static_cast<long>(img.width) || y >= static_cast<long>(img.height)) return;
    std::uint8_t* p = img.pixels.data() + (static_cast<std::size_t>(y) * img.width + static_cast<std::size_t>(x)) * 3;
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
}

// A ring between radii inner and outer (a disc when inner is 0).
void ring(RgbImage& img, long cx, long cy, double inner, double outer, Rgb c) {
    for (long y = cy - static_cast<long>(outer) - 1; y <= cy + outer + 1; ++y)
        for (long x = cx - static_cast<long>(outer) - 1; x <= cx + outer + 1; ++x) {
            const double d = std::hypot(x - cx, y - cy);
            if (d >= inner && d <= outer) put(img, x, y, c);
        }
}

void rect(RgbImage& img, long x0, long y0, long x1, long y1, Rgb c) {
    for (long y = y0; y < y1; ++y)
        for (long x = x0; x < x1; ++x) put(img, x, y, c);
}

// A seal as printed: a ring and a few strokes of "text" inside.
void seal(RgbImage& img, long cx, long cy, long r, Rgb c) {
    ring(img, cx, cy, r - 10, r, c);
    rect(img, cx - r / 2, cy - 6, cx + r / 2, cy + 6, c);
    rect(img, cx - 6, cy - r / 2, cx + 6, cy + r / 3, c);
}

bool contains(const PixelBox& b, long x0, long y0, long x1, long y1) {
    return b.x0 <= x0 && b.y0 <= y0 && b.x1 >= x1 && b.y1 >= y1;
}

TEST(Seals, FoundWhereTheyArePrinted) {
    struct Case {
        const char* name;
        RgbImage img;
        std::size_t count;
        std::array<long, 4> covers;  // a region the first box must cover
    };
    std::vector<Case> cases;
    {
        RgbImage img = page(1000, 1400);
        seal(img, 500, 700, 80, kRed);
        cases.push_back({"red seal in the middle", std::move(img), 1, {430, 630, 570, 770}});
    }
    {
        RgbImage img = page(1000, 1400);
        seal(img, 40, 300, 80, kPale);  // inside the 8 % edge band
        // Pale red counts only inside the band: the box ends where the band does.
        cases.push_back({"pale seal at the edge", std::move(img), 1, {0, 240, 80, 360}});
    }
    {
        RgbImage img = page(1000, 1400);
        seal(img, 500, 700, 80, kPale);
        cases.push_back({"pale seal in the middle is not red enough", std::move(img), 0, {}});
    }
    {
        RgbImage img = page(1000, 1400);
        ring(img, 0, 500, 70, 80, kRed);  // half a ring: an elongated sliver at the left edge
        cases.push_back({"half seal cut by the edge", std::move(img), 1, {0, 430, 70, 570}});
    }
    {
        RgbImage img = page(1000, 1400);
        ring(img, 500, 700, 70, 80, kBlack);
        cases.push_back({"black ring on white", std::move(img), 1, {430, 630, 570, 770}});
    }
    {
        RgbImage img = page(1000, 1400, Rgb{100, 100, 100});
        ring(img, 500, 700, 70, 80, kBlack);
        cases.push_back({"black ring on dark grey", std::move(img), 0, {}});
    }
    {
        RgbImage img = page(1000, 1400);
        ring(img, 500, 700, 0, 80, kBlack);
        cases.push_back({"filled black disc", std::move(img), 0, {}});
    }
    {
        RgbImage img = page(1000, 1400);
        seal(img, 500, 700, 80, kRed);
        rect(img, 440, 800, 640, 806, kRed);  // a red underline just below the seal
        cases.push_back({"red underline merged into the seal", std::move(img), 1, {440, 630, 640, 806}});
    }
    {
        RgbImage img = page(1000, 1400);
        rect(img, 100, 1000, 900, 1006, kRed);  // a long red rule alone is only a fragment
        cases.push_back({"red rule alone", std::move(img), 0, {}});
    }
    {
        RgbImage img = page(150, 150);
        cases.push_back({"small blank page", std::move(img), 0, {}});
    }
    {
        RgbImage img = page(0, 0);
        cases.push_back({"empty image", std::move(img), 0, {}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto boxes = find_seals(c.img);
        ASSERT_EQ(boxes.size(), c.count);
        if (c.count == 0) continue;
        const auto& [x0, y0, x1, y1] = c.covers;
        EXPECT_TRUE(contains(boxes[0], x0, y0, x1, y1))
            << boxes[0].x0 << "," << boxes[0].y0 << "," << boxes[0].x1 << "," << boxes[0].y1;
        EXPECT_LE(boxes[0].x1, c.img.width);
        EXPECT_LE(boxes[0].y1, c.img.height);
    }
}

TEST(Seals, RedBlobsOneEmptyCellApartAreOneSeal) {
    // Two 60 × 120 red blocks on the cell grid, 12 pixels (one cell) apart: one component, square
    // enough to be a seal. Two cells apart they stay two elongated fragments: no seal.
    for (int gap_cells : {1, 2}) {
        SCOPED_TRACE(gap_cells);
        RgbImage img = page(1200, 1200);
        rect(img, 480, 480, 540, 600, kRed);
        rect(img, 540 + 12 * gap_cells, 480, 600 + 12 * gap_cells, 600, kRed);
        EXPECT_EQ(find_seals(img).size(), gap_cells == 1 ? 1u : 0u);
    }
}

TEST(Seals, CoverPaintsTheBoxWithAnEighthOfItsHeight) {
    RgbImage img = page(1000, 1400);
    seal(img, 500, 700, 80, kRed);
    const auto boxes = find_seals(img);
    ASSERT_EQ(boxes.size(), 1u);
    const PixelBox b = boxes[0];
    const std::uint32_t p = std::max<std::uint32_t>(1, (b.y1 - b.y0) / 8);
    cover_seals(img);
    auto black = [&](std::uint32_t x, std::uint32_t y) { return img.at(x, y)[0] == 0 && img.at(x, y)[1] == 0; };
    EXPECT_TRUE(black(b.x0 - p, b.y0 - p));
    EXPECT_TRUE(black(b.x1 + p - 1, b.y1 + p - 1));
    EXPECT_FALSE(black(b.x0 - p - 1, b.y0));
    EXPECT_FALSE(black(b.x1 + p, b.y0));

    RgbImage blank = page(600, 800);
    const RgbImage before = blank;
    cover_seals(blank);
    cover_qr_codes(blank);
    EXPECT_EQ(blank.pixels, before.pixels);
}

// Draws `text` as a QR code with `module` pixels per module, its top-left corner at (x, y).
// Returns the drawn size in pixels.
std::uint32_t draw_qr(RgbImage& img, std::uint32_t x, std::uint32_t y, std::uint32_t module, const char* text) {
    QRcode* code = QRcode_encodeString(text, 1, QR_ECLEVEL_M, QR_MODE_8, 1);
    EXPECT_NE(code, nullptr);
    const int n = code->width;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            if (code->data[r * n + c] & 1)
                rect(img, x + c * module, y + r * module, x + (c + 1) * module, y + (r + 1) * module, kBlack);
    QRcode_free(code);
    return static_cast<std::uint32_t>(n) * module;
}

TEST(QrCodes, LocatedWithTheirMarginInTheImagesOwnPixels) {
    struct Case {
        const char* name;
        std::uint32_t w, h, x, y, module;
        std::uint32_t margin_min, margin_max;
    };
    const std::vector<Case> cases = {
        {"about 100 pixels: margin 8", 800, 1000, 300, 400, 5, 6, 14},
        {"a small code gets the minimum margin of 4", 800, 1000, 300, 400, 2, 3, 5},
        {"a 4000 × 3000 scan is searched downscaled", 4000, 3000, 2500, 1200, 12, 15, 30},
        {"at the corner the box is clipped", 600, 600, 0, 0, 5, 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RgbImage img = page(c.w, c.h);
        const std::uint32_t size = draw_qr(img, c.x, c.y, c.module, "https://example.invalid/q?id=13800138000");
        const auto boxes = find_qr_codes(img);
        ASSERT_EQ(boxes.size(), 1u);
        const PixelBox b = boxes[0];
        // The box covers the code and a margin, and stays inside the image.
        EXPECT_TRUE(contains(b, c.x, c.y, c.x + size, c.y + size)) << b.x0 << "," << b.y0 << "," << b.x1 << "," << b.y1;
        EXPECT_LE(b.x1, c.w);
        EXPECT_LE(b.y1, c.h);
        if (c.x > 0) {
            EXPECT_GE(c.x - b.x0, c.margin_min);
            EXPECT_LE(c.x - b.x0, c.margin_max);
        }
        cover_qr_codes(img);
        for (std::uint32_t y = c.y; y < c.y + size; y += 3)
            for (std::uint32_t x = c.x; x < c.x + size; x += 3) ASSERT_EQ(img.at(x, y)[0], 0);
    }
    EXPECT_TRUE(find_qr_codes(page(500, 500)).empty());
}

}  // namespace
}  // namespace quorl::office
