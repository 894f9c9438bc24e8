// The OCR module's working parts, shared by its source files and looked at by the tests.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorl/error.h"
#include "quorl/ocr.h"
#include "quorl/rgb_image.h"
#include "util/ort_api.h"

namespace quorl::ocr {

// A model's output 0: its values, read in place in the runtime's buffer (no copy: the logits of a
// line are megabytes), and its shape. The buffer lives as long as this value.
struct ValueRelease {
    const ort::Api* api = nullptr;
    void operator()(ort::OrtValue* v) const { api->ReleaseValue(v); }
};
struct Output {
    std::unique_ptr<ort::OrtValue, ValueRelease> held;
    std::span<const float> values;
    std::vector<std::int64_t> dims;
};

class Session : public ort::OpenSession {
public:
    // Runs the model with `input` (float, shape `shape`) as input "x" and reads output 0 as floats.
    Result<Output> run(std::vector<float>& input, const std::array<std::int64_t, 4>& shape) const;

    std::string output;         // the name of output 0
    unsigned runs_at_once = 1;  // how many runs may go at once on their own threads (see line_session)
};

// The intra-operation thread count for `available` CPUs (0: unknown).
int threads_for(unsigned available);

// ---- Deskew ----

// The bilinear mix of the four pixels around (sx, sy), rounded to bytes; 0 ≤ sx < width − 1 and
// 0 ≤ sy < height − 1.
void sample_bilinear(const RgbImage& page, float sx, float sy, std::uint8_t* out);

// ---- Slanted lines ----

// The strip of a text line in page pixels: its centre, the unit vector (c, s) along it (c > 0; y
// downwards, so s > 0 when the line falls to the right), and half its length and half its thickness.
// A level box is the strip that fills it (s = 0).
struct Strip {
    float cx = 0, cy = 0, c = 1, s = 0, half_length = 0, half_thickness = 0;
    // The centre line's y at column x.
    float centre_y(float x) const { return cy + (x - cx) * s / c; }
    // Half the strip's height measured straight down (its thickness seen in one column).
    float half_height() const { return half_thickness / c; }
};
// The strip of a box (x0, y0, x1, y1) with the slope of its line: centred in the box, its length L
// and thickness T those whose turned rectangle has this bounding box (W = L·c + T·|s|,
// H = L·|s| + T·c), each at least one pixel.
Strip strip_of(std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1, float slope);
inline Strip strip_of(const Box& b) { return strip_of(b.x0, b.y0, b.x1, b.y1, b.slope); }
inline Strip strip_of(const TextLine& l) { return strip_of(l.x0, l.y0, l.x1, l.y1, l.slope); }

// ---- Detection ----

// The steepest slant (dy/dx) a line may have to be read along its slant, about 12°: photographs of
// pages shot from an angle stay within it once the page is deskewed; steeper regions are read level.
inline constexpr float kMaxSlope = 0.21f;

// The model input size for a page of w × h: sides scaled to at most 1600, multiples of 32, at least 32.
std::pair<std::uint32_t, std::uint32_t> det_size(std::uint32_t w, std::uint32_t h);
// The planar, normalised [1, 3, H, W] tensor of an image already resized to the model input.
std::vector<float> det_tensor(const RgbImage& resized);
// The detection model's input for a page: the page resized to det_size and scaled (see DetInput).
DetInput det_input(const RgbImage& page);
// The boxes of a probability map of W × H (row-major), mapped to a page of w × h.
std::vector<Box> boxes_from_map(std::span<const float> prob, std::uint32_t W, std::uint32_t H, std::uint32_t w,
                                std::uint32_t h);

// ---- Recognition ----

inline constexpr std::uint32_t kLineHeight = 48;
// The narrowest input the recognition model is given: a shorter line image (a table cell of one or
// two characters) is followed by grey columns up to twice the line height, which the model reads
// with more confidence than the bare cell.
inline constexpr std::uint32_t kMinRunWidth = 2 * kLineHeight;

// Line images are 48 pixels high and 36 pixels wide per box height: squeezed to three quarters of the
// box's own proportions. The recognition model's time grows with the width, and its 8-pixel steps
// still give a narrow digit about two steps at this width, so runs of one digit ("0000") keep their
// blanks between repeats; at two thirds and below, long runs of zeros in account numbers start to
// lose a digit (measured on the scan-like test pages).
inline constexpr float kLineWidthPerHeight = 36.0f;
// The aspect ratio of a box's line: width / height of a level box, length / thickness of a slanted one.
float line_aspect(const Box& box);
// The width a box's line image is resized to (height 48): ceil(line aspect ratio × 36), 8..3200.
std::uint32_t line_width(const Box& box);
// Punctuation and spaces (ASCII, general punctuation, CJK symbols, full-width forms): characters whose
// doubtful reading ("，" or ",") hides no value.
bool is_punctuation(char32_t c);
// A line read surely enough to be trusted as it reads: a mean score of at least kSureScore, and no
// character other than punctuation read with a probability below kSureChar.
bool read_surely(const TextLine& line);

// How much a page's reading says: the characters of its lines, each weighted by its line's score.
double reading_weight(const Recognized& reading);
// A reading that may be of a page lying on its side or upside down: more of its boxes gave no reading
// at all (unread boxes that are not unsure lines) than gave lines.
bool reading_doubtful(const Recognized& reading);
// A reading of a page lying on its side: more of its boxes (its lines read surely and its unread
// boxes) are taller than wide than not.
bool lies_on_its_side(const Recognized& reading);

// Greedy CTC decoding of one line image's T × K scores; `tw` is its line width, `bw` the width of the
// model input it was read in (the line image followed by grey columns).
TextLine ctc_decode(std::span<const float> scores, std::size_t T, std::size_t K,
                    const std::vector<std::string>& charset, const Box& box, std::uint32_t tw, std::uint32_t bw);

}  // namespace quorl::ocr
