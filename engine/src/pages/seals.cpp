// Seal detection: red-ink cells grouped into components, dark rings on a 400-pixel-wide copy, and the
// merge of nearby fragments into the seals they belong to.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "quorl/image.h"
#include "pages_internal.h"
#include "quorl/seals.h"

namespace quorl::office {

namespace {

bool overlap(const PixelBox& a, const PixelBox& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; }

constexpr std::uint32_t kCell = 12;

struct Component {
    std::uint32_t cells = 0, min_c = 0, max_c = 0, min_r = 0, max_r = 0;
};

// Red cells and their components; appends seal boxes and fragment boxes.
void red_ink(const RgbImage& img, std::vector<PixelBox>& seals, std::vector<PixelBox>& fragments) {
    const std::uint32_t w = img.width, h = img.height;
    const std::uint32_t cw = (w + kCell - 1) / kCell, ch = (h + kCell - 1) / kCell;
    const std::uint32_t b = truncate(0.08f * static_cast<float>(w));
    const std::int64_t rb = std::max<std::int64_t>(0, std::int64_t{w} - b);

    std::vector<std::uint32_t> counts(std::size_t{cw} * ch, 0);
    std::vector<std::uint8_t> edge(cw, 0);
    for (std::uint32_t cx = 0; cx < cw; ++cx) edge[cx] = (kCell * cx < b) || (std::int64_t{kCell} * (cx + 1) > rb);
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint8_t* p = img.at(0, y);
        std::uint32_t* row = counts.data() + std::size_t{y / kCell} * cw;
        for (std::uint32_t x = 0; x < w; ++x, p += 3) {
            const int r = p[0], g = p[1], bl = p[2];
            const bool strong = r > 140 && r - g > 50 && r - bl > 40;
            const bool light = r > 170 && r - g > 25 && r - bl > 15;
            if (strong || (light && edge[x / kCell])) ++row[x / kCell];
        }
    }
    std::vector<std::uint8_t> red(counts.size(), 0), visited(counts.size(), 0);
    for (std::uint32_t cy = 0; cy < ch; ++cy)
        for (std::uint32_t cx = 0; cx < cw; ++cx) {
            const std::uint32_t pw = std::min(kCell * cx + kCell, w) - kCell * cx;
            const std::uint32_t ph = std::min(kCell * cy + kCell, h) - kCell * cy;
            red[std::size_t{cy} * cw + cx] = counts[std::size_t{cy} * cw + cx] * 25 >= pw * ph;
        }

    const std::uint32_t m = std::max<std::uint32_t>(40, w / 16) / kCell;
    const std::uint32_t e = std::max<std::uint32_t>(1, w / 300);
    std::vector<std::size_t> stack;
    for (std::size_t start = 0; start < red.size(); ++start) {
        if (!red[start] || visited[start]) continue;
        visited[start] = 1;
        stack.push_back(start);
        Component c{0, std::numeric_limits<std::uint32_t>::max(), 0, std::numeric_limits<std::uint32_t>::max(), 0};
        while (!stack.empty()) {
            const std::size_t i = stack.back();
            stack.pop_back();
            const std::uint32_t cx = static_cast<std::uint32_t>(i % cw), cy = static_cast<std::uint32_t>(i / cw);
            ++c.cells;
            c.min_c = std::min(c.min_c, cx);
            c.max_c = std::max(c.max_c, cx);
            c.min_r = std::min(c.min_r, cy);
            c.max_r = std::max(c.max_r, cy);
            const std::uint32_t x0 = cx >= 2 ? cx - 2 : 0, x1 = std::min(cx + 2, cw - 1);
            const std::uint32_t y0 = cy >= 2 ? cy - 2 : 0, y1 = std::min(cy + 2, ch - 1);
            for (std::uint32_t ny = y0; ny <= y1; ++ny)
                for (std::uint32_t nx = x0; nx <= x1; ++nx) {
                    const std::size_t j = std::size_t{ny} * cw + nx;
                    if (red[j] && !visited[j]) {
                        visited[j] = 1;
                        stack.push_back(j);
                    }
                }
        }
        const std::uint32_t wc = c.max_c - c.min_c + 1, hc = c.max_r - c.min_r + 1, n = c.cells;
        const PixelBox box{kCell * c.min_c, kCell * c.min_r, std::min(kCell * c.max_c + kCell, w),
                           std::min(kCell * c.max_r + kCell, h)};
        const bool shape = wc >= m && hc >= m && n >= 12 && std::max(wc, hc) <= 3 * std::min(wc, hc);
        const bool at_edge = (c.min_c <= e || c.max_c + e + 1 >= cw) && hc >= m && n >= 6;
        bool seal;
        if (at_edge) seal = !(kCell * wc > w / 8 && !shape);
        else seal = shape;
        (seal ? seals : fragments).push_back(box);
    }
}

struct Ring {
    float score;
    std::int32_t cx, cy;
    std::uint32_t r;
};

class RingSearch {
public:
    RingSearch(const RgbImage& img) {
        const std::uint32_t w = img.width, h = img.height;
        s_ = static_cast<float>(w) / 400.0f;
        nh_ = std::max<std::uint32_t>(1, truncate(static_cast<float>(h) / s_));
        const RgbImage copy = image::resize(img, kWidth, nh_);
        std::vector<std::uint8_t> dark(std::size_t{kWidth} * nh_, 0);
        for (std::uint32_t y = 0; y < nh_; ++y)
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                const std::uint8_t* p = copy.at(x, y);
                dark[std::size_t{y} * kWidth + x] = 30 * p[0] + 59 * p[1] + 11 * p[2] < 15000;
            }
        mask_ = dark;
        if (nh_ >= 3)
            for (std::uint32_t y = 1; y + 1 < nh_; ++y)
                for (std::uint32_t x = 1; x <= 398; ++x) {
                    if (!dark[std::size_t{y} * kWidth + x]) continue;
                    mask_[std::size_t{y} * kWidth + x - 1] = 1;
                    mask_[std::size_t{y} * kWidth + x + 1] = 1;
                    mask_[std::size_t{y - 1} * kWidth + x] = 1;
                    mask_[std::size_t{y + 1} * kWidth + x] = 1;
                }
        for (int k = 0; k < 72; ++k) {
            const float a = static_cast<float>(k) * 6.2831855f / 72.0f;
            cos_[k] = std::cos(a);
            sin_[k] = std::sin(a);
        }
        // Centres reach from −49 (partial rings) to 449 across, and down the copy's height.
        xs_ = steps(cos_, 450 + 68);
        ys_ = steps(sin_, static_cast<float>(nh_) + 68);
        circles_ = circles();
    }

    float scale() const { return s_; }

    std::vector<Ring> whole() const {
        std::vector<Ring> found;
        for (std::uint32_t cy = 22; cy + 22 < nh_; cy += 2)
            for (std::uint32_t cx = 22; cx <= 376; cx += 2) {
                bool outer_first = false;
                for (std::uint32_t r = 22; r <= 62; r += 2) {
                    if (cy + r >= nh_ || r > std::min(cx, cy) || cx + r >= kWidth) break;
                    const auto x = static_cast<std::int32_t>(cx), y = static_cast<std::int32_t>(cy);
                    // Neighbouring radii tend to fail the same way: the one that failed last is read
                    // first (the verdict does not depend on the order).
                    const Verdict v = rule(x, y, r, outer_first);
                    if (v != Verdict::Possible) {
                        outer_first = v == Verdict::Crowded;
                        continue;
                    }
                    test(x, y, r, 72, found);
                }
            }
        return found;
    }

    std::vector<Ring> partial() const {
        std::vector<Ring> found;
        for (std::int32_t r = 22; r <= 62; r += 2) {
            const std::int32_t d = 4 * r / 5;
            std::vector<std::int32_t> columns;
            for (std::int32_t c = -d; c <= r; c += 2) columns.push_back(c);
            for (std::int32_t c = 400 - r; c <= 400 + d; c += 2) columns.push_back(c);
            // Every centre row keeps the circle within the copy's height, so how many samples fall on
            // the copy depends on the column alone, and so does the share a partial ring must have.
            std::vector<int> on_copy;
            for (std::int32_t cx : columns) {
                int q = 0;
                for (std::size_t k = 0; k < 72; ++k) {
                    const std::int32_t x = sample(cx, static_cast<std::uint32_t>(r), k, xs_, cos_);
                    q += x >= 0 && x <= 399;
                }
                const float share = static_cast<float>(q) / 72.0f;
                on_copy.push_back(share < 0.3f || share > 0.95f ? 0 : q);
            }
            for (std::int32_t cy = r; cy < static_cast<std::int32_t>(nh_) - r; cy += 2)
                for (std::size_t c = 0; c < columns.size(); ++c)
                    if (on_copy[c] > 0) test(columns[c], cy, static_cast<std::uint32_t>(r), on_copy[c], found);
        }
        return found;
    }

private:
    static constexpr std::uint32_t kWidth = 400;
    static constexpr std::size_t kRadii = 24;  // 22, 24, ..., 68: the searched radii and their outer rings

    // The samples of the circles the searches try (whole-number centres, radii 22 to 68) without
    // rounding at every sample: the column of sample k is c + round(r·cos[k]) whenever that equals
    // round(c + r·cos[k]) as mean() computes it in single precision, which fails only when r·cos[k]
    // lies within the rounding of the sum of a half; such samples are computed as mean() does.
    struct Steps {
        std::array<std::array<std::int32_t, 72>, kRadii> step{};
        std::array<std::array<bool, 72>, kRadii> exact{};
    };

    // `reach`: the largest magnitude a centre plus an offset takes.
    static Steps steps(const std::array<float, 72>& dir, float reach) {
        // The spacing of single-precision numbers at `reach` and above it up to the next power of two.
        const float spacing = std::ldexp(1.0f, std::ilogb(reach) - 23);
        Steps out;
        for (std::size_t j = 0; j < kRadii; ++j)
            for (std::size_t k = 0; k < 72; ++k) {
                const float v = static_cast<float>(22 + 2 * j) * dir[k];
                const float frac = std::fabs(v - std::trunc(v));
                out.step[j][k] = static_cast<std::int32_t>(std::round(v));
                out.exact[j][k] = std::fabs(frac - 0.5f) > 2 * spacing;
            }
        return out;
    }

    std::int32_t sample(std::int32_t c, std::uint32_t r, std::size_t k, const Steps& t,
                        const std::array<float, 72>& dir) const {
        const std::size_t j = (r - 22) / 2;
        if (t.exact[j][k]) return c + t.step[j][k];
        return static_cast<std::int32_t>(std::round(static_cast<float>(c) + static_cast<float>(r) * dir[k]));
    }

    // The mean of the thickened mask along a circle, and how many samples fell on the copy.
    std::pair<float, int> mean(float cx, float cy, float r) const {
        int q = 0, sum = 0;
        for (int k = 0; k < 72; ++k) {
            const float x = std::round(cx + r * cos_[k]);
            const float y = std::round(cy + r * sin_[k]);
            if (x < 0 || x > 399 || y < 0 || y >= static_cast<float>(nh_)) continue;
            ++q;
            sum += mask_[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)];
        }
        return {q ? static_cast<float>(sum) / static_cast<float>(q) : 0.0f, q};
    }

    // mean() for a whole-number centre and one of the searched radii, through the sample tables.
    std::pair<float, int> mean(std::int32_t cx, std::int32_t cy, std::uint32_t r) const {
        int q = 0, sum = 0;
        for (std::size_t k = 0; k < 72; ++k) {
            const std::int32_t x = sample(cx, r, k, xs_, cos_), y = sample(cy, r, k, ys_, sin_);
            if (x < 0 || x > 399 || y < 0 || y >= static_cast<std::int32_t>(nh_)) continue;
            ++q;
            sum += mask_[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)];
        }
        return {q ? static_cast<float>(sum) / static_cast<float>(q) : 0.0f, q};
    }

    // Two quick verdicts on a whole ring that test() would reach as well, each ending its reading as
    // early as it can: blank paper fails the ring after about a dozen samples, a page of text fails
    // the ring of paper outside it after a few dozen. The samples are visited in a spread order (the
    // counts do not depend on it).
    //   Blank: the ring lies inside the copy, so all 72 of its samples count, and a mean of at least
    //   0.82 needs 60 of them on the mask: 13 misses settle it.
    //   Crowded: its outer ring (radius r + 6) must have a mean of at most 0.35: with all 72 samples on
    //   the copy, 26 hits settle it; an outer ring cut by the copy's edge is left to test().
    // `outer_first` reads the outer ring first; the verdict is the same either way.
    enum class Verdict { Possible, Blank, Crowded };
    Verdict rule(std::int32_t cx, std::int32_t cy, std::uint32_t r, bool outer_first) const {
        const std::uint32_t o = r + 6;
        const auto oi = static_cast<std::int32_t>(o);
        const bool outer_inside = cx >= oi && cx + oi <= 399 && cy >= oi && cy + oi < static_cast<std::int32_t>(nh_);
        const Circle& ring = circles_[(r - 22) / 2];
        const Circle& outer = circles_[(o - 22) / 2];
        const std::uint8_t* at = mask_.data() + static_cast<std::size_t>(cy) * kWidth + static_cast<std::size_t>(cx);
        auto blank = [&] {
            int misses = 0;
            if (!ring.exact) {
                for (std::size_t k = 0; k < 72; ++k) {
                    const auto x = static_cast<std::size_t>(sample(cx, r, k, xs_, cos_));
                    const auto y = static_cast<std::size_t>(sample(cy, r, k, ys_, sin_));
                    if (!mask_[y * kWidth + x] && ++misses > 12) return true;
                }
                return false;
            }
            for (std::size_t j = 0; j < 72; ++j)
                if (!at[ring.offset[j]] && ++misses > 12) return true;
            return false;
        };
        auto crowded = [&] {
            if (!outer_inside) return false;
            int hits = 0;
            if (!outer.exact) {
                for (std::size_t k = 0; k < 72; ++k) {
                    const auto x = static_cast<std::size_t>(sample(cx, o, k, xs_, cos_));
                    const auto y = static_cast<std::size_t>(sample(cy, o, k, ys_, sin_));
                    if (mask_[y * kWidth + x] && ++hits > kCrowdedHits) return true;
                }
                return false;
            }
            for (std::size_t j = 0; j < 72; ++j)
                if (at[outer.offset[j]] && ++hits > kCrowdedHits) return true;
            return false;
        };
        if (outer_first) {
            if (crowded()) return Verdict::Crowded;
            if (blank()) return Verdict::Blank;
        } else {
            if (blank()) return Verdict::Blank;
            if (crowded()) return Verdict::Crowded;
        }
        return Verdict::Possible;
    }

    // The 72 angles in a spread order: 29 steps apart (29 and 72 share no factor, so all are met).
    static constexpr std::array<std::size_t, 72> kSpread = [] {
        std::array<std::size_t, 72> order{};
        for (std::size_t j = 0, k = 0; j < 72; ++j, k = (k + 29) % 72) order[j] = k;
        return order;
    }();

    // A circle of one radius as offsets from its centre's place in the mask, in spread order; `exact`
    // when every sample's table entry is exact in both directions.
    struct Circle {
        std::array<std::ptrdiff_t, 72> offset{};
        bool exact = true;
    };
    std::array<Circle, kRadii> circles() const {
        std::array<Circle, kRadii> out;
        for (std::size_t i = 0; i < kRadii; ++i)
            for (std::size_t j = 0; j < 72; ++j) {
                const std::size_t k = kSpread[j];
                out[i].offset[j] = std::ptrdiff_t{ys_.step[i][k]} * kWidth + xs_.step[i][k];
                out[i].exact = out[i].exact && xs_.exact[i][k] && ys_.exact[i][k];
            }
        return out;
    }

    // The largest number of hits among 72 samples whose mean is not above 0.35.
    static constexpr int kCrowdedHits = 25;
    static_assert(25.0f / 72.0f <= 0.35f && 26.0f / 72.0f > 0.35f);

    // For q samples on the copy, the fewest hits whose mean reaches 0.82.
    static constexpr std::array<int, 73> kRingHits = [] {
        std::array<int, 73> need{};
        for (int q = 1; q <= 72; ++q)
            while (static_cast<float>(need[q]) / static_cast<float>(q) < 0.82f) ++need[q];
        return need;
    }();

    // The tests of a candidate ring whose q samples on the copy are known (72 for a whole ring).
    void test(std::int32_t cx, std::int32_t cy, std::uint32_t r, int q, std::vector<Ring>& found) const {
        // The ring's mean must reach 0.82: reading stops once too many samples have missed. The
        // centre row keeps every sample within the copy's height; columns may leave it.
        int sum = 0, misses = 0;
        for (std::size_t k = 0; k < 72; ++k) {
            const std::int32_t x = sample(cx, r, k, xs_, cos_), y = sample(cy, r, k, ys_, sin_);
            if (x < 0 || x > 399) continue;
            if (mask_[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)]) ++sum;
            else if (++misses > q - kRingHits[static_cast<std::size_t>(q)]) return;
        }
        const float ring = static_cast<float>(sum) / static_cast<float>(q);
        if (ring < 0.82f) return;
        const auto [outer, oq] = mean(cx, cy, r + 6);
        if (outer > 0.35f) return;
        const float fx = static_cast<float>(cx), fy = static_cast<float>(cy), rf = static_cast<float>(r);
        const auto [inner, iq] = mean(fx, fy, 0.55f * rf);
        if (iq > 0 && inner > 0.75f) return;
        found.push_back({ring - outer, cx, cy, r});
    }

    float s_ = 1;
    std::uint32_t nh_ = 1;
    std::vector<std::uint8_t> mask_;
    std::array<float, 72> cos_{}, sin_{};
    Steps xs_, ys_;
    std::array<Circle, kRadii> circles_{};
};

std::vector<Ring> suppress(std::vector<Ring> rings) {
    std::stable_sort(rings.begin(), rings.end(), [](const Ring& a, const Ring& b) { return a.score > b.score; });
    std::vector<Ring> kept;
    for (const Ring& c : rings) {
        bool near = false;
        for (const Ring& k : kept) {
            const float dx = static_cast<float>(c.cx - k.cx), dy = static_cast<float>(c.cy - k.cy);
            if (std::sqrt(dx * dx + dy * dy) < static_cast<float>(c.r + k.r)) {
                near = true;
                break;
            }
        }
        if (!near) kept.push_back(c);
    }
    return kept;
}

void ring_seals(const RgbImage& img, std::vector<PixelBox>& seals) {
    if (img.width < 200 || img.height < 200) return;
    const RingSearch search(img);
    const float s = search.scale();
    for (const auto& list : {suppress(search.whole()), suppress(search.partial())}) {
        for (const Ring& ring : list) {
            const float g = 1.12f * static_cast<float>(ring.r) + 3;
            const float cx = static_cast<float>(ring.cx), cy = static_cast<float>(ring.cy);
            const PixelBox box{
                std::min(truncate((cx - g) * s), img.width), std::min(truncate((cy - g) * s), img.height),
                std::min(truncate((cx + g) * s), img.width), std::min(truncate((cy + g) * s), img.height)};
            if (std::none_of(seals.begin(), seals.end(), [&](const PixelBox& b) { return overlap(b, box); }))
                seals.push_back(box);
        }
    }
}

void merge_fragments(std::vector<PixelBox>& seals, std::vector<PixelBox>& fragments) {
    std::vector<std::uint32_t> limits;
    for (const PixelBox& b : seals) limits.push_back(3 * std::max(b.x1 - b.x0, b.y1 - b.y0) / 2);
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < seals.size(); ++i) {
            const std::uint64_t g = limits[i], t = g / 3;
            PixelBox& b = seals[i];
            for (auto f = fragments.begin(); f != fragments.end();) {
                const bool near = b.x1 + t >= f->x0 && f->x1 + t >= b.x0 && b.y1 + t >= f->y0 && f->y1 + t >= b.y0;
                const PixelBox u{std::min(b.x0, f->x0), std::min(b.y0, f->y0), std::max(b.x1, f->x1),
                                 std::max(b.y1, f->y1)};
                if (near && u.x1 - u.x0 <= g && u.y1 - u.y0 <= g) {
                    b = u;
                    f = fragments.erase(f);
                    merged = true;
                } else {
                    ++f;
                }
            }
        }
    }
}

}  // namespace

std::vector<PixelBox> find_seals(const RgbImage& image, bool rings) {
    std::vector<PixelBox> seals, fragments;
    if (image.width == 0 || image.height == 0 || image.pixels.size() < std::size_t{image.width} * image.height * 3)
        return seals;
    red_ink(image, seals, fragments);
    if (rings) ring_seals(image, seals);
    merge_fragments(seals, fragments);
    return seals;
}

void cover_seals(RgbImage& image, bool rings) {
    for (const PixelBox& b : find_seals(image, rings)) {
        const std::uint32_t p = std::max<std::uint32_t>(1, (b.y1 - b.y0) / 8);
        const std::uint32_t x0 = b.x0 > p ? b.x0 - p : 0, y0 = b.y0 > p ? b.y0 - p : 0;
        const std::uint32_t x1 =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{b.x1} + p, image.width));
        const std::uint32_t y1 =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{b.y1} + p, image.height));
        for (std::uint32_t y = y0; y < y1; ++y)
            for (std::uint32_t x = x0; x < x1; ++x) {
                std::uint8_t* px = image.pixels.data() + (std::size_t{y} * image.width + x) * 3;
                px[0] = px[1] = px[2] = 0;
            }
    }
}

}  // namespace quorl::office
