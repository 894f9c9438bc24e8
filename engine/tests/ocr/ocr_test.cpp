// OCR: the charset, loading and its errors, detection and recognition arithmetic (pure parts, and
// through small generated models run by the real ONNX Runtime), deskew, layout and OCR of pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ocr/ocr_internal.h"
#include "ort_test_support.h"
#include "quorl/utf8.h"
#include "quorl/files.h"
#include "quorl/image.h"
#include "quorl/ocr.h"

namespace {

using namespace quorl;
using namespace quorl::ocr;

std::string model_dir(const std::string& name) { return std::string(QUORL_TEST_DATA) + "/ocr/" + name; }

RgbImage white(std::uint32_t w, std::uint32_t h) {
    return RgbImage{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 3, 255)};
}

void fill(RgbImage& img, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1,
          std::array<std::uint8_t, 3> rgb) {
    for (std::uint32_t y = y0; y < y1; ++y)
        for (std::uint32_t x = x0; x < x1; ++x)
            std::memcpy(img.pixels.data() + (static_cast<std::size_t>(y) * img.width + x) * 3, rgb.data(), 3);
}

constexpr std::array<std::uint8_t, 3> kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kBlack{0, 0, 0};

// ---- charset and loading ----

TEST(OcrCharset, BlankFirstSpaceLastOneEntryPerLine) {
    const std::vector<std::string> expected{"", "a", "", "bc", " "};
    EXPECT_EQ(charset_of("a\n\nbc"), expected);
    EXPECT_EQ(charset_of("a\n\nbc\n"), expected);
    EXPECT_EQ(charset_of("a\r\n\r\nbc\r\n"), expected);
    // Only a carriage return that ends a line goes; others stay.
    EXPECT_EQ(charset_of("a\rb\n"), (std::vector<std::string>{"", "a\rb", " "}));
    EXPECT_EQ(charset_of(""), (std::vector<std::string>{"", " "}));
}

TEST(OcrLoad, TheModelsLoadWithTheirCharset) {
    ASSERT_NO_FATAL_FAILURE(ort_testing::use_test_runtime());
    const std::vector<std::string> expected{"", "甲", "乙", "ab", " "};
    for (const char* dir : {"tiny", "crlf"}) {
        auto ocr = Ocr::load(model_dir(dir));
        ASSERT_TRUE(ocr) << ocr.error().full();
        EXPECT_EQ(ocr->charset(), expected) << dir;
    }
}

TEST(OcrLoad, ErrorsNameWhatIsMissing) {
    ASSERT_NO_FATAL_FAILURE(ort_testing::use_test_runtime());
    // The detection model is looked at first.
    auto no_det = Ocr::load(model_dir("no-det"));
    ASSERT_FALSE(no_det);
    EXPECT_EQ(no_det.error().message(), "加载文字识别模型失败: " + model_dir("no-det") + "/ch_PP-OCRv4_det_infer.onnx");
    ASSERT_EQ(no_det.error().chain().size(), 2u);

    auto missing = Ocr::load(model_dir("nowhere"));
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().message().starts_with("加载文字识别模型失败: ")) << missing.error().full();

    auto no_charset = Ocr::load(model_dir("no-charset"));
    ASSERT_FALSE(no_charset);
    EXPECT_EQ(no_charset.error().full(), "识别模型里没有字表");
}

TEST(OcrLoad, ThreadsFollowTheMachineUpToEight) {
    EXPECT_EQ(threads_for(16), 8);
    EXPECT_EQ(threads_for(8), 8);
    EXPECT_EQ(threads_for(2), 2);
    EXPECT_EQ(threads_for(0), 4);
}

// Runs in a child process: loads the tiny models after making a logged environment, and exits 0 when
// the runtime's log shows, for both sessions, the settings the OCR sessions are built with.
[[noreturn]] void load_and_check_session_log() {
    auto rt = ort::Runtime::open(QUORL_ORT_LIBRARY);
    ort::OrtEnv* logged = nullptr;
    if (!rt || !ort_testing::make_logged_env(*rt, &logged).empty()) std::_Exit(2);
    if (!Ocr::load(model_dir("tiny"))) std::_Exit(3);
    const std::string& log = ort_testing::runtime_log();
    auto count = [&](const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
        return n;
    };
    bool ok = true;
    for (const char* wanted : {"enable_mem_pattern:0", "session.intra_op.allow_spinning: 0", "ep_selection_policy:1",
                               "mlas.disable_kleidiai: 0"})
        if (count(wanted) != 2) {
            std::fprintf(stderr, "the log shows %zu sessions with %s\n", count(wanted), wanted);
            ok = false;
        }
    std::_Exit(ok ? 0 : 1);
}

TEST(OcrLoad, SessionsNeitherSpinNorPlanMemoryPerShape) {
    ASSERT_NO_FATAL_FAILURE(ort_testing::use_test_runtime());
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(load_and_check_session_log(), ::testing::ExitedWithCode(0), "");
}

// The real models have their elementwise chains folded by tools/ocr/simplify_graph.py. Small models
// of the same chains (scale and shift folded into the convolutions before and after, hard-swish as
// HardSigmoid of a channelwise identity convolution and Mul, a scale and shift or a lone shift before
// a padded convolution as a channelwise convolution, a twice-used output left alone), as
// written and as simplified, compute the same through the real runtime, with the Clip bounds as
// attributes (opset 9, the recognition model) and as inputs (opset 11, the detection model).
TEST(OcrModels, SimplifiedChainsComputeWhatTheOriginalsDo) {
    ASSERT_NO_FATAL_FAILURE(ort_testing::use_test_runtime());
    struct Case {
        const char* name;
        std::vector<std::int64_t> out;  // the output shape for an input of 2 × 4 × 5 × 7
    };
    // The end of the detection model (squeeze-and-excitation with a shortcut, written as one Mul; the
    // head's 2x2 transposed convolutions of stride 2 with their bias, normalisation and activations,
    // written as 1x1 convolutions and one DepthToSpace) upsamples four times.
    for (const Case& c : {Case{"opset9", {2, 5, 5, 7}}, Case{"opset11", {2, 5, 5, 7}}, Case{"head", {2, 1, 20, 28}}}) {
        SCOPED_TRACE(c.name);
        auto original = session(model_dir("chain") + "/original-" + c.name + ".onnx");
        auto simplified = session(model_dir("chain") + "/simplified-" + c.name + ".onnx");
        ASSERT_TRUE(original) << original.error().full();
        ASSERT_TRUE(simplified) << simplified.error().full();
        // Values from −5 to 5, so that hard-swish meets both of its bends and its flat parts.
        const std::array<std::int64_t, 4> shape{2, 4, 5, 7};
        std::vector<float> input(2 * 4 * 5 * 7);
        std::uint32_t seed = 30;
        for (float& v : input) {
            seed = seed * 1664525u + 1013904223u;
            v = static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) * 10.0f - 5.0f;
        }
        std::vector<float> again = input;
        auto a = (*original)->run(input, shape);
        auto b = (*simplified)->run(again, shape);
        ASSERT_TRUE(a) << a.error().full();
        ASSERT_TRUE(b) << b.error().full();
        ASSERT_EQ(a->dims, c.out);
        ASSERT_EQ(b->dims, a->dims);
        float lo = a->values[0], hi = a->values[0];
        for (std::size_t i = 0; i < a->values.size(); ++i) {
            lo = std::min(lo, a->values[i]), hi = std::max(hi, a->values[i]);
            ASSERT_NEAR(b->values[i], a->values[i], 1e-4f * (1.0f + std::fabs(a->values[i]))) << i;
        }
        EXPECT_GT(hi - lo, 0.5f);  // the outputs are not all alike
    }
}

// ---- detection ----

TEST(OcrDetect, ModelInputSizes) {
    using Size = std::pair<std::uint32_t, std::uint32_t>;
    EXPECT_EQ(det_size(3200, 2000), (Size{1600, 992}));  // s = 0.5; 31.25 rounds to 31
    EXPECT_EQ(det_size(20, 20), (Size{32, 32}));
    EXPECT_EQ(det_size(47, 48), (Size{32, 64}));       // 1.47 -> 1, 1.5 -> 2 (half away from zero)
    EXPECT_EQ(det_size(1000, 500), (Size{992, 512}));  // never enlarged: 31.25 -> 31, 15.6 -> 16
    EXPECT_EQ(det_size(1654, 2339), (Size{1120, 1600}));
}

TEST(OcrDetect, TensorIsPlanarBgrWithTheDetectionScaling) {
    RgbImage px{2, 1, {255, 0, 10, 0, 128, 255}};
    const std::vector<float> t = det_tensor(px);
    ASSERT_EQ(t.size(), 6u);
    EXPECT_FLOAT_EQ(t[0], (10 / 255.0f - 0.485f) / 0.229f);  // B of pixel 0
    EXPECT_FLOAT_EQ(t[1], (255 / 255.0f - 0.485f) / 0.229f);
    EXPECT_FLOAT_EQ(t[2], (0 / 255.0f - 0.456f) / 0.224f);  // G
    EXPECT_FLOAT_EQ(t[3], (128 / 255.0f - 0.456f) / 0.224f);
    EXPECT_FLOAT_EQ(t[4], (255 / 255.0f - 0.406f) / 0.225f);  // R
}

// A W × H map, 0 everywhere except the given rectangles.
std::vector<float> prob_map(
    std::uint32_t W, std::uint32_t H,
    std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, float>> rects) {
    std::vector<float> m(static_cast<std::size_t>(W) * H, 0.0f);
    for (auto [x0, y0, x1, y1, p] : rects)
        for (std::uint32_t y = y0; y < y1; ++y)
            for (std::uint32_t x = x0; x < x1; ++x) m[y * W + x] = p;
    return m;
}

TEST(OcrDetect, RegionsThresholdsAndGrowth) {
    // A 10 × 4 region at (4, 6): d = 40·1.5/28 = 2.142857; at scale 2 the box is
    // ((4 − d)·2, (6 − d)·2, (14 + d)·2, (10 + d)·2) truncated.
    auto boxes = boxes_from_map(prob_map(32, 32, {{4, 6, 14, 10, 0.9f}}), 32, 32, 64, 64);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], (Box{3, 7, 32, 24}));

    // 0.3 exactly is not text; a mean of 0.49 is dropped; 2 pixels high is dropped.
    EXPECT_TRUE(boxes_from_map(prob_map(32, 32, {{4, 6, 14, 10, 0.3f}}), 32, 32, 32, 32).empty());
    EXPECT_TRUE(boxes_from_map(prob_map(32, 32, {{4, 6, 14, 10, 0.49f}}), 32, 32, 32, 32).empty());
    EXPECT_TRUE(boxes_from_map(prob_map(32, 32, {{2, 6, 30, 8, 0.9f}}), 32, 32, 32, 32).empty());
    EXPECT_EQ(boxes_from_map(prob_map(32, 32, {{4, 6, 14, 10, 0.5f}}), 32, 32, 32, 32).size(), 1u);

    // Diagonal neighbours do not connect; regions come in the order of their first pixel (row-major),
    // and the box is clipped to the page.
    auto two = boxes_from_map(prob_map(32, 32, {{20, 2, 30, 6, 0.9f}, {0, 6, 8, 10, 0.9f}, {8, 10, 31, 32, 0.9f}}), 32,
                              32, 32, 32);
    ASSERT_EQ(two.size(), 3u);
    EXPECT_LT(two[0].y0, two[1].y0);
    EXPECT_EQ(two[0].x0, 17u);
    EXPECT_EQ(two[1].x0, 0u);
    EXPECT_EQ(two[2].x1, 32u);
    EXPECT_EQ(two[2].y1, 32u);
}

// A probability map of W × H with a band `thick` pixels thick along y = y0 + slope·(x − x0), x0 ≤ x < x1.
std::vector<float> slanted_map(std::uint32_t W, std::uint32_t H, std::uint32_t x0, std::uint32_t x1, float y0,
                               float slope, float thick) {
    std::vector<float> p(static_cast<std::size_t>(W) * H, 0.0f);
    for (std::uint32_t x = x0; x < x1; ++x)
        for (std::uint32_t y = 0; y < H; ++y)
            if (std::fabs(static_cast<float>(y) - (y0 + slope * static_cast<float>(x - x0))) < thick / 2)
                p[y * W + x] = 0.9f;
    return p;
}

TEST(OcrDetect, ALineAtASlantGetsABoxAlongItsSlant) {
    // A line 240 long and 7 thick, falling 1 in 10, at scale 2: its box spans its drift, its strip is thin.
    auto boxes = boxes_from_map(slanted_map(320, 160, 40, 280, 40.0f, 0.1f, 7.0f), 320, 160, 640, 320);
    ASSERT_EQ(boxes.size(), 1u);
    const Box& b = boxes[0];
    EXPECT_NEAR(b.slope, 0.1f, 0.01f);
    EXPECT_LE(b.x0, 80u);
    EXPECT_GE(b.x1, 560u);
    const Strip st = strip_of(b);
    EXPECT_NEAR(st.centre_y(80.0f), 80.0f, 4.0f);
    EXPECT_NEAR(st.centre_y(560.0f), 128.0f, 4.0f);
    EXPECT_LT(2.0f * st.half_height(), 0.5f * static_cast<float>(b.y1 - b.y0));
    EXPECT_GT(2.0f * st.half_height(), 14.0f);  // the band, grown as a level region is

    // Level: a region drifting less than a quarter of its thickness, one too short to show its direction,
    // one steeper than 12°.
    EXPECT_EQ(boxes_from_map(slanted_map(320, 160, 40, 280, 40.0f, 0.005f, 7.0f), 320, 160, 320, 160)[0].slope, 0.0f);
    EXPECT_EQ(boxes_from_map(slanted_map(320, 160, 40, 56, 40.0f, 0.2f, 7.0f), 320, 160, 320, 160)[0].slope, 0.0f);
    EXPECT_EQ(boxes_from_map(slanted_map(320, 160, 40, 200, 20.0f, 0.3f, 7.0f), 320, 160, 320, 160)[0].slope, 0.0f);
}

TEST(OcrDetect, SplitByInkCutsWideBoxesAtBlankStretches) {
    RgbImage page = white(400, 40);
    // Box 300 × 20 at (50, 10): ink 60..100 and 150..200 (a gap of 49 ≥ 18 columns), 10 high.
    fill(page, 60, 15, 100, 25, kBlack);
    fill(page, 150, 15, 200, 25, kBlack);
    const Box wide{50, 10, 350, 30};
    const auto pieces = split_by_ink(page, {wide});
    // pad = 20 / 6 = 3; the closed piece keeps its left pad, the last one is clipped to the box.
    EXPECT_EQ(pieces, (std::vector<Box>{{57, 10, 103, 30}, {147, 10, 203, 30}}));

    // Not wide enough (59 < 60), no ink at all, and one run of ink (trimmed to it plus the pad).
    const Box narrow{50, 10, 109, 30};
    EXPECT_EQ(split_by_ink(page, {narrow}), std::vector<Box>{narrow});
    const Box blank{210, 10, 400, 30};
    EXPECT_EQ(split_by_ink(page, {blank}), std::vector<Box>{blank});
    const Box one{55, 10, 140, 30};
    EXPECT_EQ(split_by_ink(page, {one}), (std::vector<Box>{{57, 10, 103, 30}}));
}

TEST(OcrDetect, TinyModelFindsColouredLines) {
    ASSERT_NO_FATAL_FAILURE(ort_testing::use_test_runtime());
    auto ocr = Ocr::load(model_dir("tiny"));
    ASSERT_TRUE(ocr) << ocr.error().full();
    RgbImage page = white(320, 160);
    fill(page, 40, 40, 280, 64, kRed);
    fill(page, 40, 100, 120, 124, kBlue);
    auto boxes = ocr->detect(page);
    ASSERT_TRUE(boxes) << boxes.error().full();
    ASSERT_EQ(boxes->size(), 2u);
    // Each box covers its bar, grown by area × 1.5 / perimeter.
    for (const Box& b : *boxes) EXPECT_TRUE(b.x0 <= 40 && b.y0 <= 40 + 60 * (b.y0 > 70) && b.x1 >= 120);
    EXPECT_LT((*boxes)[0].y0, (*boxes)[1].y0);
    auto none = ocr->detect(white(50, 50));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

// ---- recognition ----

TEST(OcrRecognize, LineWidths) {
    // 36 pixels per box height, 8..3200.
    EXPECT_EQ(line_width({0, 0, 10, 100}), 8u);      // ceil(3.6) = 4, raised to 8
    EXPECT_EQ(line_width({0, 0, 5000, 20}), 3200u);  // 9000 capped
    EXPECT_EQ(line_width({0, 0, 100, 48}), 75u);
    EXPECT_EQ(line_width({0, 0, 101, 48}), 76u);  // ceil(75.75)
    EXPECT_EQ(line_width({0, 0, 96, 0}), 3200u);  // a flat box counts as 1 high
}

// Scores for T steps over K classes, the winning class of each step given.
std::vector<float> steps(std::vector<std::size_t> winners, std::size_t K, float win = 5.0f) {
    std::vector<float> s(winners.size() * K, 0.0f);
    for (std::size_t t = 0; t < winners.size(); ++t) s[t * K + winners[t]] = win;
    return s;
}

TEST(OcrRecognize, GreedyCtcCollapsesRepeatsAndSkipsBlanks) {
    const std::vector<std::string> charset{"", "甲", "乙", "ab", " "};
    const Box box{100, 0, 200, 48};
    auto decode = [&](std::vector<std::size_t> winners, std::size_t K = 6) {
        const auto s = steps(winners, K);
        return ctc_decode(s, winners.size(), K, charset, box, 100, 100);
    };
    EXPECT_EQ(decode({1, 1, 0, 1}).text, "甲甲");  // a repeat without a blank is one character
    EXPECT_EQ(decode({1, 1, 1}).text, "甲");
    EXPECT_EQ(decode({0, 2, 5, 2}).text, "乙乙");  // a class past the charset emits nothing but breaks the run
    // ... and its repeats extend the last character's steps, as any repeat does: steps 0..2, centre
    // (0 + 2) / 2 + 0.5 = 1.5 of 4 steps over a batch and box 100 wide.
    EXPECT_EQ(ctc_decode(steps({1, 5, 5, 0}, 6), 4, 6, charset, box, 100, 4).xs, std::vector<float>{101.5f});
    EXPECT_EQ(decode({0, 0, 0}).text, "");
    EXPECT_EQ(decode({0, 0, 0}).score, 0.0f);
    // Ties go to the lowest index: all-equal scores are blanks.
    EXPECT_EQ(ctc_decode(std::vector<float>(12, 1.0f), 2, 6, charset, box, 100, 100).text, "");

    // xs: the centre of a character's steps, scaled from the batch width to the box; a two-character
    // entry gives both characters the same x. Steps 2..3 of T = 10, BW = 100, tw = 50, box 100 wide:
    // ((2 + 3) / 2 + 0.5) × 100 / 10 × 100 / 50 + 100 = 160.
    const auto line = decode({0, 0, 3, 3, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(line.text, "ab");
    const auto s = steps({0, 0, 3, 3, 0, 0, 0, 0, 0, 0}, 6);
    const auto scaled = ctc_decode(s, 10, 6, charset, box, 50, 100);
    EXPECT_EQ(scaled.xs, (std::vector<float>{160.0f, 160.0f}));
    // Clamped to the box.
    const auto far = ctc_decode(steps({0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 6), 10, 6, charset, box, 10, 100);
    EXPECT_EQ(far.xs, std::vector<float>{200.0f});

    // The score is the mean winning probability: one step of 5 against five zeros.
    const float p = 1.0f / (1.0f + 5.0f * std::exp(-5.0f));
    EXPECT_FLOAT_EQ(decode({1}).score, p);
}

// A line is trusted as it reads only when its mean score is high enough and none of its characters
// but punctuation was a near tie: one smudged digit of an identity number ("4403D4…") makes the whole
// line an unread box for review, a doubtful comma does not.
TEST(OcrRecognize, AWeakCharacterMakesALineUnsureUnlessItIsPunctuation) {
    const std::vector<std::string> charset{"", "甲", "，", "7", " "};
    const Box box{0, 0, 100, 48};
    // Three steps: 甲 clearly, then class `weak` in a near tie with 甲 (logits 1.0 and 0.9).
    auto line = [&](std::size_t weak) {
        std::vector<float> s(3 * 5, 0.0f);
        s[0 * 5 + 1] = 9.0f;
        s[2 * 5 + weak] = 1.0f, s[2 * 5 + 1] = 0.9f;
        return ctc_decode(s, 3, 5, charset, box, 100, 100);
    };
    const TextLine digit = line(3), comma = line(2);
    EXPECT_EQ(digit.text, "甲7");
    EXPECT_LT(digit.weakest, kSureChar);
    EXPECT_FALSE(read_surely(digit));
    EXPECT_EQ(comma.text, "甲，");
    EXPECT_GT(comma.weakest, 0.99f);  // only 甲 counts
    EXPECT_EQ(read_surely(comma), comma.score >= kSureScore);
    EXPECT_TRUE(read_surely(TextLine{"甲", {}, 0, 0, 10, 10, 0.9f}));
    EXPECT_FALSE(read_surely(TextLine{"甲", {}, 0, 0, 10, 10, 0.79f}));
    for (char32_t c : {U',', U'.', U'-', U'。', U'，', U'、', U'：', U'（', U'“'})
        EXPECT_TRUE(is_punctuation(c)) << static_cast<int>(c);
    for (char32_t c : {U'7', U'a', U'甲', U'Ｘ', U'５'}) EXPECT_FALSE(is_punctuation(c)) << static_cast<int>(c);
}

// The winner of a step over many classes (the real model has 6,625): the first of equal largest
// scores wherever they lie, never NaN, the blank when nothing exceeds −3.4028235e38.
TEST(OcrRecognize, GreedyCtcWinnerAmongManyClasses) {
    constexpr std::size_t K = 23;
    std::vector<std::string> charset{""};
    for (char c = 'a'; c <= 'v'; ++c) charset.push_back(std::string(1, c));  // 1 -> "a", ..., 22 -> "v"
    const float nan = std::nanf(""), inf = INFINITY;
    struct Case {
        const char* what;
        std::vector<std::pair<std::size_t, float>> set;  // over a step of zeros
        float rest;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"a tie between an early and a late class", {{3, 2.0f}, {19, 2.0f}}, 0.0f, "c"},
        {"a tie within the first eight", {{6, 2.0f}, {2, 2.0f}}, 0.0f, "b"},
        {"the largest in the middle", {{2, 1.9f}, {11, 2.0f}, {20, 1.99f}}, 0.0f, "k"},
        {"the largest in the last class", {{1, 1.0f}, {22, 1.5f}}, 0.0f, "v"},
        {"NaN never wins", {{5, nan}, {9, 2.0f}, {17, nan}}, 0.0f, "i"},
        {"minus zero before zero", {{4, -0.0f}, {12, 0.0f}}, -1.0f, "d"},
        {"nothing above the start", {{7, -3.4028235e38f}}, -inf, ""},
        {"all NaN", {}, nan, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> step(K, c.rest);
        for (auto [k, v] : c.set) step[k] = v;
        // The same step twice with a blank between: the winner is emitted twice.
        std::vector<float> scores = step;
        scores.insert(scores.end(), K, -1.0f);
        scores[K] = 0.0f;
        scores.insert(scores.end(), step.begin(), step.end());
        EXPECT_EQ(ctc_decode(scores, 3, K, charset, Box{0, 0, 10, 10}, 10, 10).text, c.expected + c.expected);
    }
}

TEST(OcrRecognize, TinyModelReadsBoxesInBoxOrder) {
    ASSERT_NO_FATAL_FAILURE(ort_testing::use_test_runtime());
    auto ocr = Ocr::load(model_dir("tiny"));
    ASSERT_TRUE(ocr) << ocr.error().full();
    // Nine lines of 48 px, each: red block, white gap, green (or red) block, blue block (a different
    // width per line, so the runs, widest first, mix them up).
    RgbImage page = white(900, 9 * 60);
    std::vector<Box> boxes;
    for (std::uint32_t i = 0; i < 9; ++i) {
        const std::uint32_t y = i * 60, unit = 24 + 8 * ((i * 5) % 9);
        fill(page, 0, y, unit, y + 48, kRed);
        fill(page, unit * 2, y, unit * 3, y + 48, i % 2 ? kRed : kGreen);
        fill(page, unit * 3, y, unit * 4, y + 48, kBlue);
        boxes.push_back({0, y, unit * 5, y + 48});
    }
    auto lines = ocr->read_boxes(page, boxes);
    ASSERT_TRUE(lines) << lines.error().full();
    ASSERT_EQ(lines->size(), 9u);
    for (std::uint32_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        const TextLine& l = (*lines)[i];
        EXPECT_EQ(l.text, i % 2 ? "甲甲ab" : "甲乙ab");
        EXPECT_EQ(l.x0, boxes[i].x0);
        EXPECT_EQ(l.y1, boxes[i].y1);
        EXPECT_GT(l.score, 0.9f);
        ASSERT_EQ(l.xs.size(), 4u);
        const float unit = static_cast<float>(boxes[i].x1) / 5.0f;
        EXPECT_NEAR(l.xs[0], unit * 0.5f, unit * 0.25f);
        EXPECT_NEAR(l.xs[1], unit * 2.5f, unit * 0.25f);
        EXPECT_EQ(l.xs[2], l.xs[3]);
        EXPECT_NEAR(l.xs[2], unit * 3.5f, unit * 0.25f);
    }
    auto none = ocr->read_boxes(page, {});
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());

    // Warming up runs both models on blank input of a page's size and changes nothing a page reads.
    ASSERT_TRUE(ocr->warm_up());
    auto again = ocr->read_boxes(page, boxes);
    ASSERT_TRUE(again) << again.error().full();
    EXPECT_EQ(*again, *lines);
}

TEST(OcrRecognize, ARecognitionOutputOfTheWrongRankIsAnError) {
    ASSERT_NO_FATAL_FAILURE(ort_testing::use_test_runtime());
    auto ocr = Ocr::load(model_dir("rank2"));
    ASSERT_TRUE(ocr) << ocr.error().full();
    auto lines = ocr->read_boxes(white(100, 48), {{0, 0, 100, 48}});
    ASSERT_FALSE(lines);
    EXPECT_EQ(lines.error().full(), "文字识别模型的输出维数是 2，应为 3");
}

// A box that lies mostly inside a wider box of its line is dropped (its text is read in that one);
// boxes beside each other, on other lines or only touching stay.
TEST(OcrDetect, BoxesCoveredByAWiderBoxOfTheirLineAreDropped) {
    const Box line{559, 137, 1072, 165}, first_char{557, 134, 576, 168}, before{148, 134, 527, 168};
    struct Case {
        const char* what;
        std::vector<Box> boxes;
        std::vector<Box> kept;
    };
    const std::vector<Case> cases{
        {"a char cut off the line before", {before, first_char, line}, {before, line}},
        {"boxes side by side", {before, line}, {before, line}},
        {"touching by a few pixels", {{540, 137, 562, 165}, line}, {{540, 137, 562, 165}, line}},
        {"the line below", {{600, 170, 700, 200}, line}, {{600, 170, 700, 200}, line}},
        // A slanted line's box reaches down over the line below it; that line is not inside its strip.
        {"a shorter line below a slanted one",
         {{100, 100, 1100, 180, 0.05f}, {150, 150, 450, 185}},
         {{100, 100, 1100, 180, 0.05f}, {150, 150, 450, 185}}},
        {"a piece within a slanted line's strip",
         {{100, 100, 1100, 180, 0.05f}, {150, 105, 250, 140}},
         {{100, 100, 1100, 180, 0.05f}}},
        {"two equal boxes", {line, line}, {line, line}},
        {"none", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(drop_covered_boxes(c.boxes), c.kept);
    }
}

// ---- deskew ----

// Horizontal bars 6 px high every 30 px, turned by `degrees` when not 0.
RgbImage bars(std::uint32_t w, std::uint32_t h, float degrees) {
    RgbImage page = white(w, h);
    for (std::uint32_t y = 40; y + 6 < h - 40; y += 30) fill(page, 60, y, w - 60, y + 6, kBlack);
    return degrees == 0.0f ? page : rotate(page, -degrees);
}

TEST(OcrDeskew, EstimatesTheTiltOfBars) {
    EXPECT_EQ(skew_angle(bars(800, 600, 0.0f)), 0.0f);
    EXPECT_EQ(skew_angle(white(800, 600)), 0.0f);
    // Bars 6 px thick score alike within about a tenth of a degree of their tilt.
    for (float tilt : {2.0f, -1.5f, 0.6f, -4.0f}) {
        SCOPED_TRACE(tilt);
        EXPECT_NEAR(skew_angle(bars(800, 600, tilt)), tilt, 0.12f);
    }
    // The search never goes beyond ±5.2 degrees.
    const float steep = skew_angle(bars(800, 600, 8.0f));
    EXPECT_LE(steep, 5.2f);
    EXPECT_GT(steep, 3.0f);
    // Fewer than 200 ink pixels: 0.
    RgbImage specks = white(400, 400);
    fill(specks, 10, 10, 20, 29, kBlack);  // 190 pixels
    EXPECT_EQ(skew_angle(specks), 0.0f);
}

TEST(OcrDeskew, RotationKeepsTheSizeAndFillsWhite) {
    RgbImage page(RgbImage{100, 60, std::vector<std::uint8_t>(100 * 60 * 3, 0)});
    const RgbImage r = rotate(page, 3.0f);
    EXPECT_EQ(r.width, 100u);
    EXPECT_EQ(r.height, 60u);
    EXPECT_EQ(r.at(0, 0)[0], 255);
    EXPECT_EQ(r.at(99, 59)[2], 255);
    EXPECT_EQ(r.at(50, 30)[1], 0);
    // By 0 degrees: the page, except the last column and row, which have no right/lower neighbour.
    const RgbImage same = rotate(page, 0.0f);
    EXPECT_EQ(same.at(98, 58)[0], 0);
    EXPECT_EQ(same.at(99, 10)[0], 255);
    EXPECT_EQ(same.at(10, 59)[0], 255);
}

TEST(OcrDeskew, RecognizeTurnsOnlyFromFifteenHundredthsOfADegree) {
    ASSERT_NO_FATAL_FAILURE(ort_testing::use_test_runtime());
    auto ocr = Ocr::load(model_dir("tiny"));
    ASSERT_TRUE(ocr) << ocr.error().full();
    RgbImage page = white(640, 200);
    fill(page, 40, 80, 600, 120, kRed);
    auto straight = ocr->recognize(page);
    ASSERT_TRUE(straight) << straight.error().full();
    EXPECT_FALSE(straight->turned);
    ASSERT_EQ(straight->lines.size(), 1u);
    EXPECT_EQ(straight->lines[0].text, "甲");

    const RgbImage tilted = rotate(page, -2.0f);
    auto turned = ocr->recognize(tilted);
    ASSERT_TRUE(turned) << turned.error().full();
    ASSERT_TRUE(turned->turned);
    EXPECT_EQ(turned->turned->width, 640u);
    ASSERT_EQ(turned->lines.size(), 1u);
    // The box lies on the bar in the deskewed copy.
    const TextLine& l = turned->lines[0];
    EXPECT_EQ(turned->turned->at((l.x0 + l.x1) / 2, (l.y0 + l.y1) / 2)[1], 0);
}

// A box whose reading is dropped (the tiny recogniser reads black as nothing) or unsure (a grown box
// dilutes its red: about 0.62) is kept as an unread box; the unsure one stays text too. Specks under 8
// pixels are no text anyone could read.
TEST(OcrRecognize, BoxesReadWithoutConfidenceAreKeptAsUnread) {
    ASSERT_NO_FATAL_FAILURE(ort_testing::use_test_runtime());
    auto ocr = Ocr::load(model_dir("tiny"));
    ASSERT_TRUE(ocr) << ocr.error().full();
    RgbImage page = white(640, 300);
    fill(page, 40, 40, 600, 80, kRed);       // read: 甲, unsure
    fill(page, 40, 140, 600, 180, kBlack);   // read as nothing
    fill(page, 300, 240, 304, 244, kBlack);  // a speck
    auto read = ocr->recognize(page);
    ASSERT_TRUE(read) << read.error().full();
    ASSERT_EQ(read->lines.size(), 1u);
    EXPECT_EQ(read->lines[0].text, "甲");
    EXPECT_LT(read->lines[0].score, kSureScore);
    ASSERT_EQ(read->unread.size(), 2u);
    const Box& red = read->unread[0];
    const Box& black = read->unread[1];
    EXPECT_EQ(red, (Box{read->lines[0].x0, read->lines[0].y0, read->lines[0].x1, read->lines[0].y1}));
    EXPECT_TRUE(black.x0 <= 40 && black.y0 <= 140 && black.x1 >= 600 && black.y1 >= 180);

    auto scan = ocr_pages({page}, &*ocr, {});
    ASSERT_TRUE(scan) << scan.error().full();
    EXPECT_EQ(scan->text, "甲\n");
    EXPECT_EQ(scan->scan.pages[0].unread, read->unread);
}

// A page lying on its side is told by its boxes: more of them taller than wide than not, an unsure line
// counted once (it is also an unread box).
TEST(OcrRecognize, APageOnItsSideIsToldByItsTallBoxes) {
    auto sure = [](std::uint32_t w, std::uint32_t h) { return TextLine{"甲乙", {}, 0, 0, w, h, 0.99f}; };
    auto unsure = [](std::uint32_t w, std::uint32_t h) { return TextLine{"甲乙", {}, 0, 0, w, h, 0.6f}; };
    auto box = [](std::uint32_t w, std::uint32_t h) { return Box{0, 0, w, h}; };
    const struct {
        const char* name;
        Recognized reading;
        bool on_its_side;
    } cases[] = {
        {"tall unread boxes", {{}, {box(30, 400), box(30, 380), box(300, 30)}, {}}, true},
        {"flat unread boxes", {{}, {box(400, 30), box(380, 30), box(30, 300)}, {}}, false},
        {"flat lines outnumber tall boxes", {{sure(400, 30), sure(380, 30), sure(390, 30)}, {box(30, 400)}, {}}, false},
        {"an unsure tall line counts once", {{unsure(30, 400)}, {box(30, 400), box(400, 30)}, {}}, false},
        {"nothing", {}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(lies_on_its_side(c.reading), c.on_its_side) << c.name;
}

// ---- layout ----

TextLine line(std::string text, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
    return TextLine{std::move(text), {}, x0, y0, x1, y1, 0.9f};
}

TextLine slanted(std::string text, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1,
                 float slope) {
    TextLine l = line(std::move(text), x0, y0, x1, y1);
    l.slope = slope;
    return l;
}

TEST(OcrLayout, RowsTabsSpacesAndJoins) {
    const struct {
        const char* name;
        std::vector<TextLine> lines;
        std::string text;
    } cases[] = {
        {"x order within a row; tab, space, nothing",
         {line("丙", 300, 102, 340, 122), line("甲", 0, 100, 100, 120), line("乙", 110, 101, 200, 121),
          line("丁", 343, 100, 380, 120)},
         "甲\t乙\t丙丁\n"},
        {"a gap between 0.2 and 0.45 of the height is a space",
         {line("甲", 0, 0, 100, 20), line("乙", 105, 0, 200, 20)},
         "甲 乙\n"},
        {"a given name padded apart from its surname after a label is the name's; a wider gap is a cell",
         {line("姓名：普", 0, 0, 80, 20), line("琼", 100, 0, 120, 20), line("性别：女", 200, 0, 280, 20),
          line("等级：甲", 0, 40, 80, 60), line("乙方", 100, 40, 140, 60), line("床号：七", 160, 40, 240, 60),
          line("丙", 300, 40, 320, 60)},
         "姓名：普 琼\t性别：女\n等级：甲\t乙方\t床号：七\t丙\n"},
        {"the same after a list mark, and with a bracket glued after the given name",
         {line("民警：骆国梁、季", 0, 0, 160, 20), line("楠", 180, 0, 200, 20), line("电话：110", 260, 0, 340, 20),
          line("经办人：尹", 0, 40, 100, 60), line("帆（工号 17）", 120, 40, 240, 60),
          line("科室：内科", 300, 40, 400, 60)},
         "民警：骆国梁、季 楠\t电话：110\n经办人：尹 帆（工号 17）\t科室：内科\n"},
        {"ASCII on either side gets a space", {line("A1", 0, 0, 100, 20), line("乙", 101, 0, 200, 20)}, "A1 乙\n"},
        {"a lower line within 0.45 of the height joins the row",
         {line("甲", 0, 100, 100, 120), line("乙", 101, 108, 200, 128)},
         "甲乙\n"},
        {"a line off every row starts a new one",
         {line("甲。", 0, 100, 100, 120), line("乙", 0, 110, 100, 130)},
         "甲。\n乙\n"},
        {"page-number rows are dropped",
         {line("正文。", 0, 0, 500, 20), line("- 3 -", 200, 40, 260, 60), line("第 2 页", 200, 80, 260, 100)},
         "正文。\n"},
        {"a number with text beside it is kept",
         {line("正文。", 0, 0, 500, 20), line("3", 200, 40, 210, 60), line("页", 215, 40, 260, 60)},
         "正文。\n3 页\n"},
        // A wrapped row keeps its break, so a value ending one row does not run into the next
        // (compaction joins wrapped rows for detection where a value spans them).
        {"a wrapped paragraph keeps its line break",
         {line("甲方应于本合同签订之日", 0, 0, 500, 20), line("起三日内付款", 0, 30, 300, 50)},
         "甲方应于本合同签订之日\n起三日内付款\n"},
        {"an e-mail address ending a wrapped row stays apart from the number after it",
         {line("联系人陈晓燕，邮箱chenxy@example.com", 0, 0, 500, 20), line("510107199212300066。", 0, 30, 300, 50)},
         "联系人陈晓燕，邮箱chenxy@example.com\n510107199212300066。\n"},
        {"Latin words wrapped by the page are set apart by a space",
         {line("Lorem ipsum dolor sit amet sadip", 0, 0, 500, 20), line("elitr sed diam", 0, 30, 300, 50)},
         "Lorem ipsum dolor sit amet sadip elitr sed diam\n"},
        {"a Latin word before a row that is not a wrap keeps the break",
         {line("Lorem ipsum dolor sit amet sadip", 0, 0, 500, 20), line("elitr sed diam", 40, 30, 300, 50)},
         "Lorem ipsum dolor sit amet sadip\nelitr sed diam\n"},
        {"a sentence end keeps the break",
         {line("甲方付款。", 0, 0, 500, 20), line("乙方收款", 0, 30, 300, 50)},
         "甲方付款。\n乙方收款\n"},
        {"an indented next row keeps the break",
         {line("甲方付款", 0, 0, 500, 20), line("乙方收款", 40, 30, 300, 50)},
         "甲方付款\n乙方收款\n"},
        {"a short row keeps the break",
         {line("甲方", 0, 0, 200, 20), line("乙方收款", 0, 30, 500, 50)},
         "甲方\n乙方收款\n"},
        {"surrounding white space of a line is trimmed", {line("  甲乙 ", 0, 0, 100, 20)}, "甲乙\n"},
        // Two fields on one slanted line of a photograph: their boxes' middles lie apart by the slant.
        {"fields on one slanted line share a row",
         {slanted("甲方", 0, 0, 300, 50, 0.1f), slanted("乙方", 400, 40, 700, 90, 0.1f),
          slanted("丙", 0, 60, 300, 110, 0.1f)},
         "甲方\t乙方\n丙\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [text, map] = layout_mapped(c.lines);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(map.size(), utf8::char_count(text));
    }
    EXPECT_EQ(layout_mapped({}).first, "");
    EXPECT_EQ(layout_mapped({line("第 2 页", 0, 0, 10, 10)}).first, "");
}

TEST(OcrLayout, MapPointsAtLineAndTrimmedCharacter) {
    const auto [text, map] =
        layout_mapped({line("乙", 0, 40, 50, 60), line(" 甲a", 0, 0, 50, 20), line("b", 52, 0, 99, 20)});
    ASSERT_EQ(text, "甲a b\n乙\n");
    const std::vector<std::optional<LineChar>> expected{LineChar{1, 0}, LineChar{1, 1}, std::nullopt, LineChar{2, 0},
                                                        std::nullopt,   LineChar{0, 0}, std::nullopt};
    EXPECT_EQ(map, expected);
}

TEST(OcrLayout, RunBoxes) {
    // Centres at 10, 30, 50 over a line from 0 to 60: edges halfway between Chinese characters.
    TextLine l{"甲乙丙", {10, 30, 50}, 0, 5, 60, 25, 0.9f};
    EXPECT_EQ(run_box(l, 0, 0), (Box{0, 5, 20, 25}));
    EXPECT_EQ(run_box(l, 1, 1), (Box{20, 5, 40, 25}));
    EXPECT_EQ(run_box(l, 2, 2), (Box{40, 5, 60, 25}));
    EXPECT_EQ(run_box(l, 2, 0), run_box(l, 0, 2));
    // A narrow character next to a wide one takes 0.55 of the share.
    TextLine mixed{"a乙", {10, 30}, 0, 0, 40, 20, 0.9f};
    EXPECT_EQ(run_box(mixed, 0, 0).x1, static_cast<std::uint32_t>(std::ceil(10 + 20 * 0.55f / 1.55f)));
    // Leading white space shifts the numbering onto the trimmed text.
    TextLine lead{" 甲乙", {2, 10, 30}, 0, 0, 40, 20, 0.9f};
    EXPECT_EQ(run_box(lead, 1, 1), (Box{20, 0, 40, 20}));
    // Without centres: proportional share widened by 0.55 line heights, clipped to the line.
    TextLine bare{"甲乙丙丁", {}, 100, 0, 500, 20, 0.9f};
    EXPECT_EQ(run_box(bare, 1, 2), (Box{189, 0, 411, 20}));
    EXPECT_EQ(run_box(bare, 0, 0), (Box{100, 0, 211, 20}));
    // Past the end of the text: the right end of the line.
    EXPECT_EQ(run_box(l, 7, 9), (Box{49, 5, 60, 25}));

    // A slanted line (falling 1 in 10, about 20 thick): a run keeps to the rows its strip passes through
    // there, widened by the characters' lean, inside the line's box.
    TextLine slant{"甲乙丙丁", {50, 150, 250, 350}, 0, 0, 400, 60, 0.9f, 0.1f};
    const Box first = run_box(slant, 0, 0), last = run_box(slant, 3, 3), all = run_box(slant, 0, 3);
    EXPECT_EQ(first.y0, 0u);
    EXPECT_NEAR(first.y1, 31.0, 1.0);
    EXPECT_NEAR(last.y0, 29.0, 1.0);
    EXPECT_EQ(last.y1, 60u);
    EXPECT_NEAR(first.x1, 101.0, 2.0);
    EXPECT_EQ(all, (Box{0, 0, 400, 60, 0.1f}));
}

// ---- pages ----

TEST(OcrPages, NeedsOcrWithoutModelsAndNoTextOnEmptyInput) {
    int calls = 0;
    auto progress = [&](std::size_t, std::size_t) { ++calls; };
    auto none = ocr_pages({}, nullptr, progress);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().code(), Error::Code::NeedsOcr);
    EXPECT_EQ(none.error().message(), "这是扫描件或图片，需要文字识别，但文字识别模型还没加载好，请稍后再试");

    ASSERT_NO_FATAL_FAILURE(ort_testing::use_test_runtime());
    auto ocr = Ocr::load(model_dir("tiny"));
    ASSERT_TRUE(ocr) << ocr.error().full();
    auto empty = ocr_pages({}, &*ocr, progress);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().message(), "没有识别出文字。如果是照片，请确认文字清晰、没有严重倾斜");
    EXPECT_EQ(calls, 0);
}

TEST(OcrPages, PagesJoinWithMapsAndProgressBeforeEachPage) {
    ASSERT_NO_FATAL_FAILURE(ort_testing::use_test_runtime());
    auto ocr = Ocr::load(model_dir("tiny"));
    ASSERT_TRUE(ocr) << ocr.error().full();
    RgbImage first = white(640, 240), second = white(640, 240);
    fill(first, 40, 40, 600, 80, kRed);
    fill(first, 240, 140, 500, 180, kGreen);  // indented: its own paragraph
    fill(second, 40, 100, 600, 140, kBlue);
    std::vector<std::pair<std::size_t, std::size_t>> seen;
    auto result = ocr_pages({first, white(300, 200), second}, &*ocr,
                            [&](std::size_t done, std::size_t total) { seen.emplace_back(done, total); });
    ASSERT_TRUE(result) << result.error().full();
    EXPECT_EQ(seen, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 3}, {2, 3}, {3, 3}}));
    EXPECT_EQ(result->text, "甲\n乙\nab\n");
    ASSERT_EQ(result->scan.pages.size(), 3u);
    EXPECT_EQ(result->scan.pages[1].lines.size(), 0u);
    EXPECT_EQ(result->scan.pages[1].image.width, 300u);
    const std::vector<std::optional<ScanChar>> expected{ScanChar{0, 0, 0}, std::nullopt,      ScanChar{0, 1, 0},
                                                        std::nullopt,      ScanChar{2, 0, 0}, ScanChar{2, 0, 1},
                                                        std::nullopt};
    EXPECT_EQ(result->scan.map, expected);
}

// ---- the real models (scripts/setup fetches them) ----

TEST(OcrRealModels, AChineseLineReadsBackExactlyAndABlankPageGivesNothing) {
    ASSERT_NO_FATAL_FAILURE(ort_testing::use_test_runtime());
    ASSERT_TRUE(std::filesystem::exists(std::string(QUORL_OCR_MODELS) + "/rec_logits.onnx"))
        << "the OCR models are missing at " << QUORL_OCR_MODELS << ": run scripts/setup";
    auto ocr = Ocr::load(QUORL_OCR_MODELS);
    ASSERT_TRUE(ocr) << ocr.error().full();
    EXPECT_EQ(ocr->charset().size(), 6625u);

    // One line set in WenQuanYi Micro Hei at 32 px (bench/render_text.cpp), 720 × 76, stored as PNG.
    auto bytes = files::read_bounded(std::string(QUORL_FIXTURES) + "/ocr/line.png", 1 << 20);
    ASSERT_TRUE(bytes) << bytes.error().full();
    auto page = image::decode(*bytes);
    ASSERT_TRUE(page) << page.error().full();
    auto scan = ocr_pages({*page}, &*ocr, {});
    ASSERT_TRUE(scan) << scan.error().full();
    EXPECT_EQ(scan->text, "联系人张伟，电话13812345678，住北京市海淀区\n");
    ASSERT_EQ(scan->scan.pages[0].lines.size(), 1u);
    const TextLine& line = scan->scan.pages[0].lines[0];
    EXPECT_GT(line.score, 0.9f);
    EXPECT_EQ(line.xs.size(), utf8::char_count(line.text));
    // The box of "张伟" lies inside the line, left of the phone number.
    const Box name = run_box(line, 3, 4);
    EXPECT_GT(name.x0, line.x0);
    EXPECT_LT(name.x1, run_box(line, 8, 18).x0 + 1);

    auto blank = ocr->recognize(white(800, 600));
    ASSERT_TRUE(blank) << blank.error().full();
    EXPECT_TRUE(blank->lines.empty());
    EXPECT_FALSE(blank->turned);
}

// The personal-data block of the scan-like contract photo (make_scan.sh: Ming face, tilted 1.4°,
// soft focus, uneven light, noise, JPEG quality 70), cut out of the page so the test stays quick.
// Every character of the seven lines, names, ID numbers and telephone numbers included, reads back
// exactly (white space aside: layout may set a tab where the page has a wide gap).
TEST(OcrRealModels, TheScanLikeContractPhotoReadsItsPersonalDataExactly) {
    ASSERT_NO_FATAL_FAILURE(ort_testing::use_test_runtime());
    auto ocr = Ocr::load(QUORL_OCR_MODELS);
    ASSERT_TRUE(ocr) << ocr.error().full();
    const std::string dir = std::string(QUORL_FIXTURES) + "/ocr/";
    auto bytes = files::read_bounded(dir + "contract_scan.jpg", 8 << 20);
    ASSERT_TRUE(bytes) << bytes.error().full();
    auto page = image::decode(*bytes);
    ASSERT_TRUE(page) << page.error().full();
    ASSERT_EQ(page->width, 1654u);
    ASSERT_EQ(page->height, 2339u);

    RgbImage crop;
    crop.width = 820, crop.height = 420;
    for (std::uint32_t y = 0; y < crop.height; ++y)
        crop.pixels.insert(crop.pixels.end(), page->at(160, 372 + y), page->at(160, 372 + y) + crop.width * 3);

    auto source = files::read_text(dir + "contract_scan.txt", 1 << 16);
    ASSERT_TRUE(source) << source.error().full();
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < source->text.size();) {
        const std::size_t end = source->text.find('\n', at);
        lines.push_back(source->text.substr(at, end - at));
        at = end == std::string::npos ? source->text.size() : end + 1;
    }
    ASSERT_GE(lines.size(), 9u);
    auto without_space = [](const std::string& text) {
        std::string out;
        for (char c : text)
            if (c != ' ' && c != '\t' && c != '\n') out += c;
        return out;
    };
    std::string expected;
    for (std::size_t i = 2; i <= 8; ++i) expected += without_space(lines[i]);  // 出租方 … 手机

    // The page is tilted by 1.4°: it is turned upright before detection.
    EXPECT_NEAR(skew_angle(crop), 1.4f, 0.1f);
    auto scan = ocr_pages({crop}, &*ocr, {});
    ASSERT_TRUE(scan) << scan.error().full();
    EXPECT_EQ(without_space(scan->text), expected) << scan->text;
    for (const char* datum :
         {"张建国", "李秀英", "11010819850312651X", "310115199007243026", "13901234567", "021-58762391", "18621345678"})
        EXPECT_NE(scan->text.find(datum), std::string::npos) << datum;
}

}  // namespace
