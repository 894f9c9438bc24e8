// Text detection: the detection model's probability map grouped into 4-connected regions, each
// region's box grown back to the full text extent and mapped to page pixels; wide boxes are then cut
// at blank stretches of the page's own pixels.
#include <algorithm>
#include <cmath>
#include <optional>

#include "ocr_internal.h"
#include "quorl/image.h"

namespace quorl::ocr {

std::pair<std::uint32_t, std::uint32_t> det_size(std::uint32_t w, std::uint32_t h) {
    const float s = std::min(1600.0f / static_cast<float>(std::max({w, h, 1u})), 1.0f);
    auto side = [s](std::uint32_t v) {
        const float r = std::round(static_cast<float>(v) * s / 32.0f);
        const std::uint32_t n = r <= 0.0f ? 0 : static_cast<std::uint32_t>(r);
        return std::max(n, 1u) * 32;
    };
    return {side(w), side(h)};
}

std::vector<float> det_tensor(const RgbImage& img) {
    const std::size_t plane = static_cast<std::size_t>(img.width) * img.height;
    std::vector<float> t(plane * 3);
    for (std::size_t i = 0; i < plane; ++i) {
        const std::uint8_t* p = img.pixels.data() + i * 3;
        t[i] = (static_cast<float>(p[2]) / 255.0f - 0.485f) / 0.229f;
        t[plane + i] = (static_cast<float>(p[1]) / 255.0f - 0.456f) / 0.224f;
        t[2 * plane + i] = (static_cast<float>(p[0]) / 255.0f - 0.406f) / 0.225f;
    }
    return t;
}

Strip strip_of(std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1, float slope) {
    Strip st;
    const float W = x1 > x0 ? static_cast<float>(x1 - x0) : 0.0f, H = y1 > y0 ? static_cast<float>(y1 - y0) : 0.0f;
    st.cx = (static_cast<float>(x0) + static_cast<float>(x1)) * 0.5f;
    st.cy = (static_cast<float>(y0) + static_cast<float>(y1)) * 0.5f;
    if (slope == 0.0f) {
        st.half_length = W * 0.5f, st.half_thickness = H * 0.5f;
        return st;
    }
    const float norm = std::sqrt(1.0f + slope * slope);
    st.c = 1.0f / norm, st.s = slope / norm;
    const float sa = std::fabs(st.s), den = st.c * st.c - sa * sa;
    st.half_length = std::max((W * st.c - H * sa) / den, 1.0f) * 0.5f;
    st.half_thickness = std::max((H * st.c - W * sa) / den, 1.0f) * 0.5f;
    return st;
}

namespace {

// The box of a region whose pixels (model pixel indices) run at a slant: its turned extent grown like
// a level region's, mapped to the page. Nothing when the region is not a slanted line: too short for
// its direction to be sure (length under three times its thickness), too steep (over kMaxSlope), or
// so nearly level that it drifts by less than a quarter of its thickness over its length.
std::optional<Box> slanted_box(const std::vector<std::size_t>& pixels, std::uint32_t W, float sx, float sy,
                               std::uint32_t w, std::uint32_t h) {
    double mx = 0, my = 0;
    for (std::size_t i : pixels) mx += static_cast<double>(i % W), my += static_cast<double>(i / W);
    mx /= static_cast<double>(pixels.size()), my /= static_cast<double>(pixels.size());
    double m20 = 0, m02 = 0, m11 = 0;
    for (std::size_t i : pixels) {
        const double dx = static_cast<double>(i % W) - mx, dy = static_cast<double>(i / W) - my;
        m20 += dx * dx, m02 += dy * dy, m11 += dx * dy;
    }
    const double half_sum = (m20 + m02) / 2, root = std::sqrt((m20 - m02) * (m20 - m02) / 4 + m11 * m11);
    if (half_sum + root < 9 * (half_sum - root)) return std::nullopt;  // length under 3 × thickness
    const double angle = 0.5 * std::atan2(2 * m11, m20 - m02);
    const double c = std::cos(angle), s = std::sin(angle);
    if (c <= 0 || std::fabs(s / c) > kMaxSlope) return std::nullopt;

    double umin = 1e300, umax = -1e300, vmin = 1e300, vmax = -1e300;
    for (std::size_t i : pixels) {
        const double dx = static_cast<double>(i % W) - mx, dy = static_cast<double>(i / W) - my;
        const double u = dx * c + dy * s, v = -dx * s + dy * c;
        umin = std::min(umin, u), umax = std::max(umax, u), vmin = std::min(vmin, v), vmax = std::max(vmax, v);
    }
    const double length = umax - umin + 1, thickness = vmax - vmin + 1;
    if (std::fabs(s) * length < 0.25 * thickness) return std::nullopt;
    // Grown by area × 1.5 / perimeter on every side, as level regions are.
    const double d = length * thickness * 1.5 / (2 * (length + thickness));
    const double a = length / 2 + d, b = thickness / 2 + d;
    const double um = (umin + umax) / 2, vm = (vmin + vmax) / 2;
    const double px = (mx + 0.5 + um * c - vm * s) * sx, py = (my + 0.5 + um * s + vm * c) * sy;
    const double ax = a * c * sx, ay = a * s * sy, bx = -b * s * sx, by = b * c * sy;
    const double ex = std::fabs(ax) + std::fabs(bx), ey = std::fabs(ay) + std::fabs(by);
    auto trunc_u32 = [](double v) { return v <= 0.0 ? 0u : static_cast<std::uint32_t>(v); };
    Box box;
    box.x0 = trunc_u32(std::max(px - ex, 0.0));
    box.y0 = trunc_u32(std::max(py - ey, 0.0));
    box.x1 = std::min(trunc_u32(px + ex), w);
    box.y1 = std::min(trunc_u32(py + ey), h);
    box.slope = static_cast<float>(ay / ax);
    return box;
}

}  // namespace

std::vector<Box> boxes_from_map(std::span<const float> prob, std::uint32_t W, std::uint32_t H, std::uint32_t w,
                                std::uint32_t h) {
    const std::size_t n = static_cast<std::size_t>(W) * H;
    std::vector<std::uint8_t> visited(n, 0);
    std::vector<std::size_t> stack, pixels;
    std::vector<Box> out;
    const float sx = static_cast<float>(w) / static_cast<float>(W);
    const float sy = static_cast<float>(h) / static_cast<float>(H);
    auto set = [&](std::size_t i) { return prob[i] > 0.3f; };
    for (std::size_t first = 0; first < n; ++first) {
        if (visited[first] || !set(first)) continue;
        visited[first] = 1;
        stack.assign(1, first);
        pixels.clear();
        std::size_t count = 0;
        float sum = 0.0f;
        std::uint32_t minx = W, maxx = 0, miny = H, maxy = 0;
        while (!stack.empty()) {
            const std::size_t i = stack.back();
            stack.pop_back();
            pixels.push_back(i);
            const auto x = static_cast<std::uint32_t>(i % W), y = static_cast<std::uint32_t>(i / W);
            ++count;
            sum += prob[i];
            minx = std::min(minx, x), maxx = std::max(maxx, x), miny = std::min(miny, y), maxy = std::max(maxy, y);
            auto visit = [&](std::size_t j) {
                if (!visited[j] && set(j)) visited[j] = 1, stack.push_back(j);
            };
            if (x > 0) visit(i - 1);
            if (x + 1 < W) visit(i + 1);
            if (y > 0) visit(i - W);
            if (y + 1 < H) visit(i + W);
        }
        const std::uint32_t rw = maxx - minx + 1, rh = maxy - miny + 1;
        if (sum / static_cast<float>(count) < 0.5f || rw < 3 || rh < 3) continue;
        // A line at a slant is read along it: its level bounding box would hold parts of the lines
        // above and below, and the recogniser reads such a crop badly or not at all.
        if (auto slanted = slanted_box(pixels, W, sx, sy, w, h)) {
            if (slanted->x1 > slanted->x0 + 2 && slanted->y1 > slanted->y0 + 2) out.push_back(*slanted);
            continue;
        }
        const float d = static_cast<float>(rw * rh) * 1.5f / static_cast<float>(2 * (rw + rh));
        auto trunc_u32 = [](float v) { return v <= 0.0f ? 0u : static_cast<std::uint32_t>(v); };
        Box b;
        b.x0 = trunc_u32(std::max((static_cast<float>(minx) - d) * sx, 0.0f));
        b.y0 = trunc_u32(std::max((static_cast<float>(miny) - d) * sy, 0.0f));
        b.x1 = std::min(trunc_u32((static_cast<float>(maxx) + 1.0f + d) * sx), w);
        b.y1 = std::min(trunc_u32((static_cast<float>(maxy) + 1.0f + d) * sy), h);
        if (b.x1 > b.x0 + 2 && b.y1 > b.y0 + 2) out.push_back(b);
    }
    return out;
}

DetInput det_input(const RgbImage& page) {
    const auto [W, H] = det_size(page.width, page.height);
    return {det_tensor(image::resize(page, W, H)), W, H, page.width, page.height};
}

Result<std::vector<Box>> Ocr::detect(const RgbImage& page) const { return detect(det_input(page)); }

Result<std::vector<Box>> Ocr::detect(DetInput input) const {
    const std::uint32_t W = input.W, H = input.H;
    std::vector<float>& tensor = input.tensor;
    auto out = det_->run(tensor, {1, 3, static_cast<std::int64_t>(H), static_cast<std::int64_t>(W)});
    if (!out) return std::unexpected(std::move(out.error()));
    const std::size_t need = static_cast<std::size_t>(W) * H;
    if (out->values.size() < need)
        return fail("文字检测模型的输出只有 " + std::to_string(out->values.size()) + " 个值，应至少有 " +
                    std::to_string(need) + " 个");
    return boxes_from_map(std::span<const float>(out->values.data(), need), W, H, input.width, input.height);
}

namespace {

std::uint32_t luma(const std::uint8_t* p) { return (299u * p[0] + 587u * p[1] + 114u * p[2]) / 1000u; }

// The rows of column x that split_by_ink looks at: the middle 70 % of the line's height there. For a
// level box that is the box less 15 % of its height at the top and at the bottom.
struct Band {
    std::uint32_t ya, yb;
};
Band ink_band(const Box& box, const Strip& st, std::uint32_t x) {
    const std::uint32_t bh = box.y1 - box.y0;
    if (box.slope == 0.0f) {
        const std::uint32_t m = 15 * bh / 100;
        return {box.y0 + m, box.y1 - m};
    }
    const float mid = st.centre_y(static_cast<float>(x) + 0.5f), half = 0.7f * st.half_height();
    const float top = std::max(mid - half, static_cast<float>(box.y0));
    const float bottom = std::min(mid + half, static_cast<float>(box.y1));
    if (!(top < bottom)) return {box.y0, box.y0};
    return {static_cast<std::uint32_t>(top), static_cast<std::uint32_t>(std::ceil(bottom))};
}

// A piece [x0, x1) of a box: a level box keeps its rows; a slanted one the rows its strip passes
// through over the piece, centred on its centre line, with its slope.
Box piece_of(const Box& box, const Strip& st, std::uint32_t x0, std::uint32_t x1) {
    if (box.slope == 0.0f) return {x0, box.y0, x1, box.y1};
    const float mid = st.centre_y((static_cast<float>(x0) + static_cast<float>(x1)) * 0.5f);
    const float half = st.half_height() + std::fabs(box.slope) * static_cast<float>(x1 - x0) * 0.5f;
    const float top = std::max(mid - half, static_cast<float>(box.y0));
    const float bottom = std::min(mid + half, static_cast<float>(box.y1));
    const auto y0 = static_cast<std::uint32_t>(top);
    const auto y1 = std::max(static_cast<std::uint32_t>(std::ceil(bottom)), y0 + 1);
    return {x0, y0, x1, y1, box.slope};
}

}  // namespace

std::vector<Box> split_by_ink(const RgbImage& page, const std::vector<Box>& boxes) {
    std::vector<Box> out;
    for (const Box& box : boxes) {
        // Boxes reaching outside the page are passed through: there are no pixels to look at.
        if (box.x1 <= box.x0 || box.y1 <= box.y0 || box.x1 > page.width || box.y1 > page.height) {
            out.push_back(box);
            continue;
        }
        const Strip st = strip_of(box);
        // A level box is wide at three times its height; a slanted one at three times its thickness.
        const std::uint32_t bw = box.x1 - box.x0;
        const std::uint32_t bh =
            box.slope == 0.0f ? box.y1 - box.y0 : std::max(1u, static_cast<std::uint32_t>(2.0f * st.half_height()));
        if (static_cast<std::uint64_t>(bw) < 3ull * bh) {
            out.push_back(box);
            continue;
        }
        std::vector<std::uint32_t> samples;
        for (std::uint32_t x = box.x0; x < box.x1; x += 2) {
            const Band band = ink_band(box, st, x);
            for (std::uint32_t y = band.ya; y < band.yb; y += 2) samples.push_back(luma(page.at(x, y)));
        }
        if (samples.empty()) {
            out.push_back(box);
            continue;
        }
        std::sort(samples.begin(), samples.end());
        const std::uint32_t p90 = samples[9 * samples.size() / 10];
        const std::uint32_t t = p90 < 60 ? 0 : p90 - 60;

        const auto gap = static_cast<std::uint32_t>(std::floor(0.9f * static_cast<float>(bh)));
        const std::uint32_t pad = bh / 6;
        std::vector<Box> pieces;
        bool open = false;
        std::uint32_t start = 0, last = 0;
        for (std::uint32_t x = box.x0; x < box.x1; ++x) {
            const Band band = ink_band(box, st, x);
            bool inked = false;
            for (std::uint32_t y = band.ya; y < band.yb && !inked; ++y) inked = luma(page.at(x, y)) < t;
            if (!inked) continue;
            if (!open) {
                open = true, start = last = x;
            } else if (x - last - 1 >= gap) {
                pieces.push_back(piece_of(box, st, start > pad ? start - pad : 0, std::min(last + pad + 1, box.x1)));
                start = last = x;
            } else {
                last = x;
            }
        }
        if (!open) {
            out.push_back(box);
            continue;
        }
        pieces.push_back(
            piece_of(box, st, std::max(start > pad ? start - pad : 0, box.x0), std::min(last + pad + 1, box.x1)));
        out.insert(out.end(), pieces.begin(), pieces.end());
    }
    return out;
}

std::vector<Box> drop_covered_boxes(const std::vector<Box>& boxes) {
    auto overlap = [](std::uint32_t a0, std::uint32_t a1, std::uint32_t b0, std::uint32_t b1) -> std::uint64_t {
        const std::uint32_t lo = std::max(a0, b0), hi = std::min(a1, b1);
        return hi > lo ? hi - lo : 0;
    };
    // Slanted lines are compared by their strips where a lies: their level boxes also cover the
    // lines above and below them, whose shorter boxes would be taken for covered ones.
    auto same_line = [](const Box& a, const Box& b) {
        const Strip sa = strip_of(a), sb = strip_of(b);
        const float ha = sa.half_height(), hb = sb.half_height();
        const float mid = sb.centre_y(sa.cx);
        const float lo = std::max(sa.cy - ha, mid - hb), hi = std::min(sa.cy + ha, mid + hb);
        return hi - lo >= std::min(ha, hb);
    };
    auto covered = [&](const Box& a) {
        const std::uint64_t aw = a.x1 > a.x0 ? a.x1 - a.x0 : 0, ah = a.y1 > a.y0 ? a.y1 - a.y0 : 0;
        return std::ranges::any_of(boxes, [&](const Box& b) {
            const std::uint64_t bw = b.x1 > b.x0 ? b.x1 - b.x0 : 0, bh = b.y1 > b.y0 ? b.y1 - b.y0 : 0;
            if (bw <= aw || 10 * overlap(a.x0, a.x1, b.x0, b.x1) < 6 * aw) return false;
            if (a.slope != 0.0f || b.slope != 0.0f) return same_line(a, b);
            return 2 * overlap(a.y0, a.y1, b.y0, b.y1) >= std::min(ah, bh);
        });
    };
    std::vector<Box> out;
    for (const Box& a : boxes)
        if (!covered(a)) out.push_back(a);
    return out;
}

}  // namespace quorl::ocr
