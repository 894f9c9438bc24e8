// QR codes: located on a copy at most 1600 pixels on its longer side by zxing-cpp (only located, never
// read), checked against blank areas, and boxed with a margin in the input image's pixels.
#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "quorl/image.h"
#include "pages_internal.h"
#include "quorl/seals.h"

namespace quorl::office {

namespace {

// The weights sum to 100, so the result runs from 0 to 25500; dividing by 100 gives a 0–255 grey,
// and 12800 sits near the middle grey.
unsigned brightness(const std::uint8_t* p) { return 30u * p[0] + 59u * p[1] + 11u * p[2]; }

// True when more than 15 % of the rows of the box have under 2 % dark pixels.
bool mostly_blank(const RgbImage& img, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
    std::uint64_t blank = 0;
    for (std::uint32_t y = y0; y < y1; ++y) {
        std::uint64_t dark = 0;
        for (std::uint32_t x = x0; x < x1; ++x) dark += brightness(img.at(x, y)) < 12800;
        // A row counts as blank when its dark pixels are under 2 % of its width: for a width of
        // 100, one dark pixel (50 < 100) is blank and two (100 < 100) are not.
        if (dark * 50 < x1 - x0) ++blank;
    }
    // For 100 rows, 16 blank rows give 1600 > 1500, which is mostly blank, while 15 do not.
    return blank * 100 > 15ull * (y1 - y0);
}

}  // namespace

std::vector<PixelBox> find_qr_codes(const RgbImage& image) {
    std::vector<PixelBox> out;
    const std::uint32_t w = image.width, h = image.height;
    // An empty image, or one whose buffer is too short for three bytes a pixel, yields no boxes.
    if (w == 0 || h == 0 || image.pixels.size() < std::size_t{w} * h * 3) return out;
    // The scale never drops below 1, so only images over 1600 pixels are shrunk: 3200×2000 gives s
    // = 2 and a 1600×1000 copy.
    const float s = std::max(static_cast<float>(std::max(w, h)) / 1600.0f, 1.0f);
    const std::uint32_t sw = std::max<std::uint32_t>(1, truncate(static_cast<float>(w) / s));
    const std::uint32_t sh = std::max<std::uint32_t>(1, truncate(static_cast<float>(h) / s));
    const RgbImage copy = image::resize(image, sw, sh);
    std::vector<std::uint8_t> grey(std::size_t{sw} * sh);
    for (std::size_t i = 0; i < grey.size(); ++i)
        grey[i] = static_cast<std::uint8_t>(brightness(copy.pixels.data() + 3 * i) / 100);

    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    // Codes that are located but cannot be read are covered all the same.
    hints.setReturnErrors(true);
    hints.setMaxNumberOfSymbols(255);
    const ZXing::ImageView view(grey.data(), static_cast<int>(sw), static_cast<int>(sh), ZXing::ImageFormat::Lum);
    for (const ZXing::Result& found : ZXing::ReadBarcodes(view, hints)) {
        if (found.format() != ZXing::BarcodeFormat::QRCode) continue;
        float min_x = std::numeric_limits<float>::max(), min_y = min_x;
        float max_x = std::numeric_limits<float>::lowest(), max_y = max_x;
        for (const auto& p : found.position()) {
            // Corner points found on the copy are multiplied by s to return to input pixels.
            const float x = static_cast<float>(p.x) * s, y = static_cast<float>(p.y) * s;
            min_x = std::min(min_x, x);
            max_x = std::max(max_x, x);
            min_y = std::min(min_y, y);
            max_y = std::max(max_y, y);
        }
        const std::uint32_t cx0 = truncate(min_x), cy0 = truncate(min_y);
        const std::uint32_t cx1 = std::min(truncate(max_x), w), cy1 = std::min(truncate(max_y), h);
        // Only boxes more than 8 pixels across in both directions get the blank test; smaller ones
        // are always kept.
        if (cx1 > cx0 + 8 && cy1 > cy0 + 8 && mostly_blank(image, cx0, cy0, cx1, cy1)) continue;
        // The margin is 8 % of the longer side, at least 4 pixels: a 200-pixel code gets 16.
        // Truncation turns negative starts into 0.
        const float p = std::max(0.08f * std::max(max_x - min_x, max_y - min_y), 4.0f);
        out.push_back({truncate(min_x - p), truncate(min_y - p), std::min(truncate(max_x + p), w),
                       std::min(truncate(max_y + p), h)});
    }
    return out;
}

void cover_qr_codes(RgbImage& image) {
    for (const PixelBox& b : find_qr_codes(image)) {
        // Boxes that are empty after clamping are skipped.
        if (!(b.y0 < b.y1 && b.x0 < b.x1)) continue;
        for (std::uint32_t y = b.y0; y < b.y1; ++y)
            for (std::uint32_t x = b.x0; x < b.x1; ++x) {
                std::uint8_t* px = image.pixels.data() + (std::size_t{y} * image.width + x) * 3;
                px[0] = px[1] = px[2] = 0;
            }
    }
}

}  // namespace quorl::office
