// Deskew: the tilt of a page from a projection profile of its ink, and the rotation that undoes it.
//
// The profile projects every ink point of a down-scaled copy onto the axis perpendicular to the
// trial angle; at the true angle the text lines fall into few, full bins, so the spread of the bin
// counts (the sum of squared deviations from their mean) is largest. Angles are searched coarsely in
// 0.2° steps over ±5°, then finely in 0.02° steps around the best coarse angle. Every float step is
// single precision as written, so the estimate is the same on every machine.
#include <algorithm>
#include <cmath>
#include <vector>

#include "quorl/image.h"
#include "ocr_internal.h"
#include "quorl/ocr.h"

namespace quorl::ocr {

namespace {

constexpr float kRadians = 0.017453292f;

struct Point {
    float x, y;
};

double profile_score(const std::vector<Point>& points, std::uint32_t w, std::uint32_t h, float degrees) {
    const std::size_t bins = 2 * (static_cast<std::size_t>(w) + h);
    std::vector<std::uint32_t> hist(bins, 0);
    const float rad = degrees * kRadians;
    const float c = std::cos(rad), s = std::sin(rad);
    const float offset = static_cast<float>(w + h);
    for (const Point& p : points) {
        const float v = p.y * c - p.x * s + offset;
        const std::size_t bin = v < 0.0f ? 0 : static_cast<std::size_t>(v);
        if (bin < bins) ++hist[bin];
    }
    double sum = 0;
    for (std::uint32_t n : hist) sum += n;
    const double mean = sum / static_cast<double>(bins);
    double score = 0;
    for (std::uint32_t n : hist) score += (n - mean) * (n - mean);
    return score;
}

}  // namespace

float skew_angle(const RgbImage& page) {
    if (page.width == 0 || page.height == 0) return 0.0f;
    const float scale = std::min(1000.0f / static_cast<float>(std::max(page.width, page.height)), 1.0f);
    const auto sw = static_cast<std::uint32_t>(std::floor(static_cast<float>(page.width) * scale));
    const auto sh = static_cast<std::uint32_t>(std::floor(static_cast<float>(page.height) * scale));
    if (sw == 0 || sh == 0) return 0.0f;
    const RgbImage small = image::resize(page, sw, sh);

    std::vector<Point> points;
    const float hx = static_cast<float>(sw) * 0.5f, hy = static_cast<float>(sh) * 0.5f;
    for (std::uint32_t y = 0; y < sh; ++y)
        for (std::uint32_t x = 0; x < sw; ++x) {
            const std::uint8_t* p = small.at(x, y);
            if (p[0] + p[1] + p[2] < 384) points.push_back({static_cast<float>(x) - hx, static_cast<float>(y) - hy});
        }
    if (points.size() < 200) return 0.0f;

    float best = 0.0f;
    double best_score = profile_score(points, sw, sh, 0.0f);
    for (int k = -25; k <= 25; ++k) {
        const float theta = static_cast<float>(k) * 0.2f;
        const double score = profile_score(points, sw, sh, theta);
        if (score > best_score) best = theta, best_score = score;
    }
    const float coarse = best;
    for (int k = -10; k <= 10; ++k) {
        const float theta = coarse + static_cast<float>(k) * 0.02f;
        const double score = profile_score(points, sw, sh, theta);
        if (score > best_score) best = theta, best_score = score;
    }
    return best;
}

void sample_bilinear(const RgbImage& page, float sx, float sy, std::uint8_t* out) {
    const float fx0 = std::floor(sx), fy0 = std::floor(sy);
    const auto x0 = static_cast<std::uint32_t>(fx0), y0 = static_cast<std::uint32_t>(fy0);
    const float fx = sx - fx0, fy = sy - fy0;
    const std::uint8_t* p00 = page.at(x0, y0);
    const std::uint8_t* p10 = page.at(x0 + 1, y0);
    const std::uint8_t* p01 = page.at(x0, y0 + 1);
    const std::uint8_t* p11 = page.at(x0 + 1, y0 + 1);
    for (int ch = 0; ch < 3; ++ch) {
        const float v = static_cast<float>(p00[ch]) * (1.0f - fx) * (1.0f - fy) +
                        static_cast<float>(p10[ch]) * fx * (1.0f - fy) +
                        static_cast<float>(p01[ch]) * (1.0f - fx) * fy + static_cast<float>(p11[ch]) * fx * fy;
        out[ch] = static_cast<std::uint8_t>(std::round(std::clamp(v, 0.0f, 255.0f)));
    }
}

RgbImage rotate(const RgbImage& page, float degrees) {
    RgbImage out;
    out.width = page.width;
    out.height = page.height;
    out.pixels.assign(page.pixels.size(), 255);
    const std::uint32_t w = page.width, h = page.height;
    if (w < 2 || h < 2) return out;
    const float cx = static_cast<float>(w) * 0.5f, cy = static_cast<float>(h) * 0.5f;
    const float rad = degrees * kRadians;
    const float c = std::cos(rad), s = std::sin(rad);
    const float xmax = static_cast<float>(w - 1), ymax = static_cast<float>(h - 1);
    for (std::uint32_t y = 0; y < h; ++y) {
        const float dy = static_cast<float>(y) - cy;
        std::uint8_t* dst = out.pixels.data() + static_cast<std::size_t>(y) * w * 3;
        for (std::uint32_t x = 0; x < w; ++x) {
            const float dx = static_cast<float>(x) - cx;
            const float sx = dx * c - dy * s + cx;
            const float sy = cy + dy * c + dx * s;
            if (!(sx >= 0.0f && sx < xmax && sy >= 0.0f && sy < ymax)) continue;
            sample_bilinear(page, sx, sy, dst + x * 3);
        }
    }
    return out;
}

}  // namespace quorl::ocr
