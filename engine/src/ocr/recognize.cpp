// Text recognition: every box cut out of the page, resized to a 48-pixel-high line image, read by the
// recognition model one line per run, and decoded with greedy CTC into text with the centre x of every
// character.
#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cctype>
#include <cstring>
#include <optional>
#include <system_error>
#include <thread>

#include "ocr_internal.h"
#include "quorl/image.h"
#include "quorl/utf8.h"
#include "util/parallel.h"

namespace quorl::ocr {

float line_aspect(const Box& box) {
    if (box.slope != 0.0f) {
        const Strip st = strip_of(box);
        return st.half_length / st.half_thickness;
    }
    const std::uint32_t bw = box.x1 > box.x0 ? box.x1 - box.x0 : 0;
    const std::uint32_t bh = box.y1 > box.y0 ? box.y1 - box.y0 : 0;
    return static_cast<float>(bw) / static_cast<float>(std::max(bh, 1u));
}

std::uint32_t line_width(const Box& box) {
    const float v = std::ceil(line_aspect(box) * kLineWidthPerHeight);
    const std::uint32_t tw = v <= 0.0f ? 0 : v >= 4294967040.0f ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v);
    return std::clamp(tw, 8u, 3200u);
}

namespace {

// The first index of the largest of `n` scores and that score, comparing from −3.4028235e38 with
// ">" (so NaN and values at or below the start never win, and index 0 is the answer when nothing
// beats the start), exactly as one pass of `if (s[j] > m) m = s[j], k = j` gives. This runs for
// every time step over thousands of classes, so the maximum is found four lanes at a time and its
// first index in a second pass over the same (cached) scores.
std::pair<std::size_t, float> arg_max(const float* s, std::size_t n) {
    constexpr float kStart = -3.4028235e38f;
    // Four lanes (the vector width every x86-64 and ARM64 processor has), two accumulators.
    typedef float Lanes __attribute__((vector_size(16)));
    Lanes a = {kStart, kStart, kStart, kStart}, b = a;
    std::size_t j = 0;
    for (; j + 8 <= n; j += 8) {
        Lanes u, v;
        std::memcpy(&u, s + j, sizeof u);
        std::memcpy(&v, s + j + 4, sizeof v);
        a = u > a ? u : a;
        b = v > b ? v : b;
    }
    float m = kStart;
    for (int lane = 0; lane < 4; ++lane) {
        if (a[lane] > m) m = a[lane];
        if (b[lane] > m) m = b[lane];
    }
    for (; j < n; ++j)
        if (s[j] > m) m = s[j];
    if (!(m > kStart)) return {0, kStart};
    std::size_t k = 0;
    while (!(s[k] == m)) ++k;
    return {k, s[k]};
}

}  // namespace

TextLine ctc_decode(std::span<const float> scores, std::size_t T, std::size_t K,
                    const std::vector<std::string>& charset, const Box& box, std::uint32_t tw, std::uint32_t bw) {
    struct Record {
        std::size_t start, end, chars;
    };
    TextLine line;
    line.x0 = box.x0, line.y0 = box.y0, line.x1 = box.x1, line.y1 = box.y1;
    line.slope = box.slope;
    std::vector<Record> records;
    float total = 0.0f;
    std::size_t emitted = 0, prev = 0;
    for (std::size_t t = 0; t < T; ++t) {
        const float* s = scores.data() + t * K;
        const auto [k, m] = arg_max(s, K);
        if (k == 0) {
            prev = 0;
        } else if (k == prev) {
            if (!records.empty()) records.back().end = t;
        } else if (k < charset.size()) {
            // The winner's probability counts only for an emitted character, so the softmax (one
            // exp per class, thousands per step) is summed only here; blanks and repeats, most of
            // the steps, skip it.
            float sum = 0.0f;
            for (std::size_t j = 0; j < K; ++j) sum += std::exp(s[j] - m);
            const float p = 1.0f / sum;
            line.text += charset[k];
            if (p < line.weakest && !charset[k].empty() && !is_punctuation(utf8::decode_at(charset[k], 0).c))
                line.weakest = p;
            total += p;
            ++emitted;
            records.push_back({t, t, utf8::char_count(charset[k])});
            prev = k;
        } else {
            prev = k;
        }
    }
    const float x0 = static_cast<float>(box.x0), x1 = static_cast<float>(box.x1);
    const float width = static_cast<float>(box.x1 > box.x0 ? box.x1 - box.x0 : 0);
    const Strip st = strip_of(box);
    for (const Record& r : records) {
        float x = 0.0f;
        if (box.slope == 0.0f) {
            x = (static_cast<float>(r.start + r.end) * 0.5f + 0.5f) * static_cast<float>(bw) / static_cast<float>(T) *
                    width / static_cast<float>(tw) +
                x0;
        } else {
            // The place along a slanted line's strip, seen from above.
            const float along = (static_cast<float>(r.start + r.end) * 0.5f + 0.5f) * static_cast<float>(bw) /
                                static_cast<float>(T) / static_cast<float>(tw);
            x = st.cx + (along * 2.0f - 1.0f) * st.half_length * st.c;
        }
        x = std::clamp(x, x0, std::max(x0, x1));
        line.xs.insert(line.xs.end(), r.chars, x);
    }
    line.score = emitted == 0 ? 0.0f : total / static_cast<float>(emitted);
    return line;
}

namespace {

// A slanted line's strip turned level, one page pixel per pixel (bilinear; white off the page).
RgbImage straightened(const RgbImage& page, const Box& box) {
    const Strip st = strip_of(box);
    RgbImage out;
    out.width = std::max(1u, static_cast<std::uint32_t>(std::lround(2.0f * st.half_length)));
    out.height = std::max(1u, static_cast<std::uint32_t>(std::lround(2.0f * st.half_thickness)));
    out.pixels.assign(static_cast<std::size_t>(out.width) * out.height * 3, 255);
    const float xmax = static_cast<float>(page.width) - 1.0f, ymax = static_cast<float>(page.height) - 1.0f;
    for (std::uint32_t j = 0; j < out.height; ++j) {
        const float v = static_cast<float>(j) + 0.5f - st.half_thickness;
        std::uint8_t* row = out.pixels.data() + static_cast<std::size_t>(j) * out.width * 3;
        for (std::uint32_t i = 0; i < out.width; ++i) {
            const float u = static_cast<float>(i) + 0.5f - st.half_length;
            // Pixel centres lie at +0.5.
            const float px = st.cx + u * st.c - v * st.s - 0.5f, py = st.cy + u * st.s + v * st.c - 0.5f;
            if (!(px >= 0.0f && py >= 0.0f && px < xmax && py < ymax)) continue;
            sample_bilinear(page, px, py, row + i * 3);
        }
    }
    return out;
}

// The 48-pixel-high line image of a box.
RgbImage line_image(const RgbImage& page, const Box& box, std::uint32_t tw) {
    if (box.slope != 0.0f) return image::resize(straightened(page, box), tw, kLineHeight);
    const std::uint32_t cx = std::min(box.x0, page.width), cy = std::min(box.y0, page.height);
    const std::uint32_t cw = std::min(box.x1 > box.x0 ? box.x1 - box.x0 : 0, page.width - cx);
    const std::uint32_t ch = std::min(box.y1 > box.y0 ? box.y1 - box.y0 : 0, page.height - cy);
    RgbImage crop;
    crop.width = cw;
    crop.height = ch;
    crop.pixels.resize(static_cast<std::size_t>(cw) * ch * 3);
    for (std::uint32_t y = 0; y < ch; ++y)
        std::memcpy(crop.pixels.data() + static_cast<std::size_t>(y) * cw * 3, page.at(cx, cy + y),
                    static_cast<std::size_t>(cw) * 3);
    return image::resize(crop, tw, kLineHeight);
}

}  // namespace

Result<std::vector<TextLine>> Ocr::read_boxes(const RgbImage& page, const std::vector<Box>& boxes) const {
    // Every line image goes through the model on its own, at its own width (at least kMinRunWidth).
    // A line padded to a wider run costs model time on grey columns: padded to the widest line of
    // its batch and to 320 columns, the short cells of a table took about twice the columns they
    // fill, and a page of a few lines of different lengths as much. Read alone, lines read as well
    // (the scan-like, photographed, tabled and small-print test pages: as many characters right, fewer
    // lines unsure), and one line's working memory stays in the cache.
    struct Run {
        std::size_t box;      // index into `boxes`
        std::uint32_t line;   // the line image's width
        std::uint32_t width;  // the run's width: the line's, at least kMinRunWidth
    };
    std::vector<Run> runs(boxes.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const std::uint32_t tw = line_width(boxes[i]);
        runs[i] = {i, tw, std::max(tw, kMinRunWidth)};
    }

    std::vector<TextLine> lines(boxes.size());
    // Reads one run into `lines` (each run writes its own line only).
    auto read_run = [&](const Run& run) -> Result<void> {
        const std::size_t bw = run.width;
        const std::size_t plane = static_cast<std::size_t>(kLineHeight) * bw;
        std::vector<float> tensor(3 * plane, 0.0f);
        const RgbImage img = line_image(page, boxes[run.box], run.line);
        for (std::uint32_t y = 0; y < kLineHeight; ++y)
            for (std::uint32_t x = 0; x < img.width; ++x) {
                const std::uint8_t* p = img.at(x, y);
                const std::size_t at = y * bw + x;
                tensor[at] = (static_cast<float>(p[2]) / 255.0f - 0.5f) * 2.0f;
                tensor[plane + at] = (static_cast<float>(p[1]) / 255.0f - 0.5f) * 2.0f;
                tensor[2 * plane + at] = (static_cast<float>(p[0]) / 255.0f - 0.5f) * 2.0f;
            }
        auto out = rec_->run(tensor, {1, 3, kLineHeight, static_cast<std::int64_t>(bw)});
        if (!out) return std::unexpected(std::move(out.error()));
        if (out->dims.size() != 3)
            return fail("文字识别模型的输出维数是 " + std::to_string(out->dims.size()) + "，应为 3");
        const auto T = static_cast<std::size_t>(out->dims[1]), K = static_cast<std::size_t>(out->dims[2]);
        if (out->values.size() < T * K || K == 0) return fail("文字识别模型的输出形状与输入的 1 行不符");
        lines[run.box] = ctc_decode(std::span<const float>(out->values.data(), T * K), T, K, charset_, boxes[run.box],
                                    run.line, run.width);
        return {};
    };

    // Runs are taken by up to `runs_at_once` threads (this one included), the widest first (the
    // model's time follows the width), so that the threads finish together instead of one reading the
    // longest lines alone at the end; the earliest failure in that order is the result.
    std::vector<std::size_t> order(runs.size());
    for (std::size_t k = 0; k < runs.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return runs[a].width > runs[b].width; });
    if (auto done = parallel::run_spread(runs.size(), rec_->runs_at_once,
                                         "文字识别失败: ", [&](std::size_t n) { return read_run(runs[order[n]]); });
        !done)
        return std::unexpected(std::move(done.error()));
    return lines;
}

Result<void> Ocr::warm_up() const {
    const auto [W, H] = det_size(1654, 2339);
    std::vector<float> page(static_cast<std::size_t>(3) * W * H, 0.0f);
    if (auto out = det_->run(page, {1, 3, H, W}); !out) return std::unexpected(std::move(out.error()));
    // One line as long as the text lines of an A4 page (about 1,250 pixels at 200 dpi, 33 high).
    constexpr std::uint32_t kWidth = 1400;
    std::vector<float> line(3 * kLineHeight * kWidth, 0.0f);
    if (auto out = rec_->run(line, {1, 3, kLineHeight, kWidth}); !out) return std::unexpected(std::move(out.error()));
    return {};
}

namespace {

// The reading of a page as it lies: deskewed, detected, split, read.
Result<Recognized> read_as_it_lies(const Ocr& ocr, const RgbImage& page) {
    Recognized result;
    // Most pages need no turning: their detection input is made on another thread while the skew is
    // estimated. A page that is turned after all does not wait for it: it is turned and its own input
    // made meanwhile, and the other is thrown away.
    std::optional<DetInput> unturned;
    std::jthread prepare;
    try {
        prepare = std::jthread([&]() noexcept {
            try {
                unturned = det_input(page);
            } catch (const std::exception&) {
                unturned.reset();  // made again below, where a failure is reported
            }
        });
    } catch (const std::system_error&) {
        // No thread to be had: the input is made after the estimate.
    }
    const float angle = skew_angle(page);
    Result<std::vector<Box>> boxes;
    if (std::fabs(angle) >= 0.15f) {
        result.turned = rotate(page, angle);
        DetInput input = det_input(*result.turned);
        if (prepare.joinable()) prepare.join();
        boxes = ocr.detect(std::move(input));
    } else {
        if (prepare.joinable()) prepare.join();
        boxes = unturned ? ocr.detect(std::move(*unturned)) : ocr.detect(page);
    }
    if (!boxes) return std::unexpected(std::move(boxes.error()));
    const RgbImage& work = result.turned ? *result.turned : page;
    auto lines = ocr.read_boxes(work, drop_covered_boxes(split_by_ink(work, *boxes)));
    if (!lines) return std::unexpected(std::move(lines.error()));
    for (TextLine& line : *lines) {
        const bool read = !utf8::trim(line.text).empty() && line.score > 0.5f;
        if (!(read && read_surely(line)) && line.x1 >= line.x0 + 8 && line.y1 >= line.y0 + 8)
            result.unread.push_back(Box{line.x0, line.y0, line.x1, line.y1, line.slope});
        if (read) result.lines.push_back(std::move(line));
    }
    return result;
}

}  // namespace

double reading_weight(const Recognized& reading) {
    double weight = 0;
    for (const TextLine& line : reading.lines) weight += static_cast<double>(utf8::char_count(line.text)) * line.score;
    return weight;
}

bool is_punctuation(char32_t c) {
    if (c < 0x80) return !std::isalnum(static_cast<int>(c));
    return (c >= 0x2000 && c <= 0x206F) || (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF01 && c <= 0xFF0F) ||
           (c >= 0xFF1A && c <= 0xFF20) || (c >= 0xFF3B && c <= 0xFF40) || (c >= 0xFF5B && c <= 0xFF65);
}

bool read_surely(const TextLine& line) { return line.score >= kSureScore && line.weakest >= kSureChar; }

bool reading_doubtful(const Recognized& reading) {
    // Every unsure line big enough to be looked at is also an unread box.
    const auto unsure = std::ranges::count_if(
        reading.lines, [](const TextLine& l) { return !read_surely(l) && l.x1 >= l.x0 + 8 && l.y1 >= l.y0 + 8; });
    const auto dropped = static_cast<std::ptrdiff_t>(reading.unread.size()) - unsure;
    return dropped > static_cast<std::ptrdiff_t>(reading.lines.size());
}

bool lies_on_its_side(const Recognized& reading) {
    std::ptrdiff_t tall = 0, flat = 0;
    auto count = [&](std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
        (y1 - y0 > x1 - x0 ? tall : flat) += 1;
    };
    // Every unsure line is also an unread box: it is counted once, as a box.
    for (const TextLine& l : reading.lines)
        if (read_surely(l) || l.x1 < l.x0 + 8 || l.y1 < l.y0 + 8) count(l.x0, l.y0, l.x1, l.y1);
    for (const Box& b : reading.unread) count(b.x0, b.y0, b.x1, b.y1);
    return tall > flat;
}

Result<Recognized> Ocr::recognize(const RgbImage& page) const {
    auto best = read_as_it_lies(*this, page);
    if (!best || !reading_doubtful(*best)) return best;
    // Turned by 180°, 90° and 270° in turn until a reading is better and no longer doubtful; the turned
    // page goes with its reading (the deskewed copy of it, when deskewing turned it further). A page on
    // its side shows its lines as tall boxes, which a half turn leaves tall: it is tried by quarter
    // turns first, and by the half turn only when neither reads.
    auto try_turned = [&](RgbImage (*turn)(const RgbImage&)) -> Result<bool> {
        RgbImage turned = turn(page);
        auto reading = read_as_it_lies(*this, turned);
        if (!reading) return std::unexpected(std::move(reading.error()));
        if (reading_weight(*reading) <= reading_weight(*best)) return false;
        if (!reading->turned) reading->turned = std::move(turned);
        best = std::move(reading);
        return true;
    };
    using Turn = RgbImage (*)(const RgbImage&);
    const std::array<Turn, 3> flat{image::rotate180, image::rotate90, image::rotate270};
    const std::array<Turn, 3> side{image::rotate90, image::rotate270, image::rotate180};
    for (Turn turn : lies_on_its_side(*best) ? side : flat) {
        auto better = try_turned(turn);
        if (!better) return std::unexpected(std::move(better.error()));
        if (*better && !reading_doubtful(*best)) break;
    }
    return best;
}

}  // namespace quorl::ocr
