// Resizing with the triangle filter, and quarter turns.
//
// The resize is separable: a vertical pass into single-precision rows, then a horizontal pass that
// rounds to 8 bits. For each output position the filter is centred on the matching input position
// ((out + 0.5) × ratio − 0.5); when shrinking, its support (1 pixel) is widened by the shrink ratio so
// that every input pixel contributes. Weights are normalised to sum 1 per output position. The order
// of the passes and of every float operation is part of the result: OCR tensors are built from it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "quorl/image.h"

namespace quorl::image {

namespace {

float triangle(float x) {
    const float a = std::fabs(x);
    return a < 1.0f ? 1.0f - a : 0.0f;
}

// The window [left, right) of input positions and their normalised weights, per output position.
struct Taps {
    std::vector<std::uint32_t> left;
    std::vector<std::uint32_t> count;
    std::vector<std::size_t> start;
    std::vector<float> weights;
};

Taps taps(std::uint32_t in, std::uint32_t out) {
    Taps t;
    t.left.resize(out);
    t.count.resize(out);
    t.start.resize(out);
    const float ratio = static_cast<float>(in) / static_cast<float>(out);
    const float sratio = ratio < 1.0f ? 1.0f : ratio;
    const float support = 1.0f * sratio;
    for (std::uint32_t o = 0; o < out; ++o) {
        const float centre = (static_cast<float>(o) + 0.5f) * ratio;
        std::int64_t left = static_cast<std::int64_t>(std::floor(centre - support));
        left = std::clamp<std::int64_t>(left, 0, static_cast<std::int64_t>(in) - 1);
        std::int64_t right = static_cast<std::int64_t>(std::ceil(centre + support));
        right = std::clamp<std::int64_t>(right, left + 1, static_cast<std::int64_t>(in));
        const float c = centre - 0.5f;
        t.left[o] = static_cast<std::uint32_t>(left);
        t.count[o] = static_cast<std::uint32_t>(right - left);
        t.start[o] = t.weights.size();
        float sum = 0.0f;
        for (std::int64_t i = left; i < right; ++i) {
            const float w = triangle((static_cast<float>(i) - c) / sratio);
            t.weights.push_back(w);
            sum += w;
        }
        for (std::size_t k = t.start[o]; k < t.weights.size(); ++k) t.weights[k] /= sum;
    }
    return t;
}

std::uint8_t to_byte(float v) { return static_cast<std::uint8_t>(std::round(std::clamp(v, 0.0f, 255.0f))); }

}  // namespace

RgbImage resize(const RgbImage& image, std::uint32_t width, std::uint32_t height) {
    RgbImage out;
    out.width = width;
    out.height = height;
    if (image.width == 0 || image.height == 0) {
        out.pixels.assign(static_cast<std::size_t>(width) * height * 3, 255);
        return out;
    }
    if (width == image.width && height == image.height) return image;
    if (width == 0 || height == 0) return out;

    const std::uint32_t w = image.width;
    const Taps v = taps(image.height, height);
    const Taps hz = taps(w, width);
    out.pixels.resize(static_cast<std::size_t>(width) * height * 3);
    // One output row at a time: its vertical pass into one row of floats, then its horizontal pass.
    // Each float is summed over its taps in the same order as a whole vertical pass would, so the
    // result is the same; only one row of floats is ever held, and the input is read row by row.
    std::vector<float> mid(static_cast<std::size_t>(w) * 3);
    for (std::uint32_t y = 0; y < height; ++y) {
        const float* ws = v.weights.data() + v.start[y];
        std::fill(mid.begin(), mid.end(), 0.0f);
        for (std::uint32_t k = 0; k < v.count[y]; ++k) {
            const std::uint8_t* row = image.pixels.data() + static_cast<std::size_t>(v.left[y] + k) * w * 3;
            const float wk = ws[k];
            for (std::size_t i = 0; i < static_cast<std::size_t>(w) * 3; ++i) mid[i] += static_cast<float>(row[i]) * wk;
        }
        const float* src = mid.data();
        std::uint8_t* dst = out.pixels.data() + static_cast<std::size_t>(y) * width * 3;
        for (std::uint32_t x = 0; x < width; ++x) {
            const float* wx = hz.weights.data() + hz.start[x];
            float r = 0.0f, g = 0.0f, b = 0.0f;
            for (std::uint32_t k = 0; k < hz.count[x]; ++k) {
                const float* p = src + static_cast<std::size_t>(hz.left[x] + k) * 3;
                r += p[0] * wx[k];
                g += p[1] * wx[k];
                b += p[2] * wx[k];
            }
            dst[x * 3] = to_byte(r), dst[x * 3 + 1] = to_byte(g), dst[x * 3 + 2] = to_byte(b);
        }
    }
    return out;
}

namespace {

// Output (x, y) of a turned image of size ow × oh takes input pixel source(x, y).
template <class Source>
RgbImage turn(const RgbImage& image, std::uint32_t ow, std::uint32_t oh, Source source) {
    RgbImage out;
    out.width = ow;
    out.height = oh;
    out.pixels.resize(static_cast<std::size_t>(ow) * oh * 3);
    for (std::uint32_t y = 0; y < oh; ++y)
        for (std::uint32_t x = 0; x < ow; ++x) {
            const auto [sx, sy] = source(x, y);
            std::memcpy(out.pixels.data() + (static_cast<std::size_t>(y) * ow + x) * 3, image.at(sx, sy), 3);
        }
    return out;
}

}  // namespace

RgbImage rotate90(const RgbImage& image) {
    const std::uint32_t h = image.height;
    return turn(image, image.height, image.width, [h](std::uint32_t x, std::uint32_t y) {
        return std::pair{y, h - 1 - x};
    });
}

RgbImage rotate180(const RgbImage& image) {
    const std::uint32_t w = image.width, h = image.height;
    return turn(image, w, h, [w, h](std::uint32_t x, std::uint32_t y) { return std::pair{w - 1 - x, h - 1 - y}; });
}

RgbImage rotate270(const RgbImage& image) {
    const std::uint32_t w = image.width;
    return turn(image, image.height, image.width, [w](std::uint32_t x, std::uint32_t y) {
        return std::pair{w - 1 - y, x};
    });
}

}  // namespace quorl::image
