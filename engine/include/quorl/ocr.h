// Text recognition (OCR) of page images: the two models, deskew, text-line detection, line
// recognition, the layout of recognised lines into text, and OCR of whole documents.
//
// The models are loaded once, in the background after start-up, from a folder holding
// "ch_PP-OCRv4_det_infer.onnx" (text detection: input "x" [1, 3, H, W], output 0 the text probability
// of every input pixel) and "rec_logits.onnx" (line recognition: input "x" [N, 3, 48, W], output 0
// [N, T, K] class logits, the classes in its metadata entry "character", one per line). The engine
// keeps the loaded `Ocr`; opening a scan or an image borrows it and only reads it.
//
// All pixel coordinates are those of the page image the lines were found in (the turned copy when the
// page was turned: a quarter turn or half turn for a page lying on its side or upside down, and the
// deskewing). Boxes are (x0, y0, x1, y1), x0 and y0 inclusive, x1 and y1 exclusive.
#pragma once

#include <cstddef>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorl/error.h"
#include "quorl/rgb_image.h"

namespace quorl {

// The most pixels a picture file's page is kept at for recognition, its page views and its blacked-out
// copy: an A4 page at 600 dots per inch and some more. A larger picture is decoded smaller (each side
// divided by the same whole number), never held at its full size.
inline constexpr std::uint64_t kMaxScanPixels = 40'000'000;

// A box on a page: [x0, y0, x1, y1] as fractions of the page's width and height, origin at the top
// left, y growing downwards; not clamped to 0..1.
using PageRect = std::array<float, 4>;

// How text recognition took a picture of a package (PackagePicture::State).
enum class PictureState : std::uint8_t {
    NotRead,      // no recognition models were given: a masked copy blanks it
    Read,         // recognised (its text, if any, is in the document text)
    Undecodable,  // a vector drawing (EMF, WMF, SVG, their compressed forms) or a damaged file:
                  // a masked copy replaces it by a blank of the same size
};

}  // namespace quorl

namespace quorl::ocr {

// A text line's box. Most lines run level: the line fills its box. A line photographed at a slant
// (a page shot from an angle is not turned level by deskewing as a whole) is a turned strip instead:
// `slope` (dy/dx, y downwards) is the slant of its centre line, which runs through the middle of the
// box, and the box is the strip's bounding box; its length and thickness follow from the box and the
// slope (see ocr_internal.h, Strip).
struct Box {
    std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float slope = 0.0f;
    bool operator==(const Box&) const = default;
};

// One recognised text line.
struct TextLine {
    std::string text;       // UTF-8
    std::vector<float> xs;  // the centre x of each character of `text` (one per code point), within x0..x1
    std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float score = 0;    // the mean probability of the decoded characters
    float slope = 0;    // as Box::slope
    float weakest = 1;  // the lowest probability of a decoded character other than punctuation
    bool operator==(const TextLine&) const = default;
};

// One inference session of a model (opaque; shared by the `Ocr` that holds it).
class Session;

// Builds a session from a model file on the process-wide ONNX Runtime environment, preferring the
// CPU, with as many intra-operation threads as the machine has (at most 8; 4 when unknown).
// Errors: the environment's error unchanged; the runtime's message for a refused setting;
// "加载文字识别模型失败: <path>" with the runtime's message as its cause for a model that does not load.
Result<std::shared_ptr<Session>> session(const std::string& path);
// The same for the recognition model, whose runs are many and small (a few text lines each): each
// run computes on one thread, and up to the machine's available parallelism (capped at 8, 4 when
// unknown) of runs go at once. Spread over whole runs, the cores stay busy; split within one small
// run, they wait on each other at every operation. The same messages as `session`.
Result<std::shared_ptr<Session>> line_session(const std::string& path);

// A line read with a lower score than kSureScore, or with a character other than punctuation read
// with a probability below kSureChar (a smudged digit of an identity number read as "D"), may be
// misread: it is kept as text, and its box is also kept as an unread box for the user to review.
inline constexpr float kSureScore = 0.8f;
inline constexpr float kSureChar = 0.5f;

// What Ocr::recognize gives for one page: the lines in box order, the boxes of text it could not read
// with confidence, and the turned copy of the page when it was turned (the pixels of lines and boxes
// are that copy's; without it, the page's own).
struct Recognized {
    std::vector<TextLine> lines;
    // Every detected box, at least 8 pixels wide and high, whose reading was dropped (no text, or a
    // score of 0.5 or less) or is unsure (see kSureScore), in box order. A reader cannot be told from
    // the text what such a box holds: a blacked-out copy paints it unless the user keeps it.
    std::vector<Box> unread;
    std::optional<RgbImage> turned;
};

// The detection model's input for a page of width × height: the page resized to W × H and scaled
// per channel, planar. Made apart from the run so that it can be made while something else runs.
struct DetInput {
    std::vector<float> tensor;
    std::uint32_t W = 0, H = 0;
    std::uint32_t width = 0, height = 0;
};

class Ocr {
public:
    // Loads both models of `dir` and the recognition classes. Errors: those of `session` (detection
    // model first), the runtime's message when the metadata cannot be read, "识别模型里没有字表" when
    // the recognition model has no "character" entry. Nothing survives a failure.
    static Result<Ocr> load(const std::string& dir);

    // The recognition classes: "" (the CTC blank), the metadata lines in order, then " ".
    const std::vector<std::string>& charset() const { return charset_; }

    // The text-line boxes of a page, in the order their first model pixel is met row by row.
    Result<std::vector<Box>> detect(const RgbImage& page) const;
    // The same from the page's prepared input.
    Result<std::vector<Box>> detect(DetInput input) const;
    // One line per box, in box order (each line read on its own, at its own width).
    Result<std::vector<TextLine>> read_boxes(const RgbImage& page, const std::vector<Box>& boxes) const;
    // OCR of one page: deskew, detect, split wide boxes by ink, drop boxes covered by wider ones, read,
    // keep lines with text and a score over 0.5, and keep the boxes read without confidence as unread.
    // A page most of whose boxes give no reading at all may lie upside down or on its side: it is read
    // again turned by 180°, 90° and 270° (clockwise), a page whose boxes are mostly taller than wide by
    // 90° and 270° first, until a turn reads better and no longer doubtfully; the reading with the
    // most characters, weighted by their scores, is kept with its turned page.
    Result<Recognized> recognize(const RgbImage& page) const;
    // Runs both models once on blank input of a typical page (A4 at 200 dpi) and a typical line
    // of text, and throws the results away. The runtime keeps the working memory of a run for later
    // runs; the first run has to fetch it from the system page by page. The benchmark uses it to time
    // a first page read on warmed models; the application does not call it (the memory would be held
    // from start-up by users who never open a scan). Errors: those of a run.
    Result<void> warm_up() const;

    Ocr(std::shared_ptr<Session> det, std::shared_ptr<Session> rec, std::vector<std::string> charset);

private:
    std::shared_ptr<Session> det_;
    std::shared_ptr<Session> rec_;
    std::vector<std::string> charset_;
};

// The charset of a "character" metadata text: "" first, one entry per line ("\n" or "\r\n"; a final
// line break adds no entry), " " last.
std::vector<std::string> charset_of(const std::string& metadata);

// ---- Deskew ----

// The page's skew in degrees (−5.2 … 5.2), or 0 when it holds too little ink. Positive: lines fall
// towards the right. Never fails.
float skew_angle(const RgbImage& page);
// The page turned about its centre by `degrees` (bilinear), same size, white where nothing lands.
RgbImage rotate(const RgbImage& page, float degrees);

// ---- Detection helpers ----

// Cuts each box at least three times as wide as high at blank stretches of the page's own pixels.
std::vector<Box> split_by_ink(const RgbImage& page, const std::vector<Box>& boxes);

// The boxes without those that lie mostly inside a wider box of the same line: at least 60 per cent of
// their width within its width, and half the lower one's height within its height. The detection
// model now and then runs a line's box on into the first char of the next field ("…王建国　身" beside
// "身份证号：…"); cut off by split_by_ink, that char would be read twice. Order is kept.
std::vector<Box> drop_covered_boxes(const std::vector<Box>& boxes);

// ---- Layout ----

// Where a character of laid-out text came from: the line's position in the input and the character's
// number within the line's trimmed text.
struct LineChar {
    std::size_t line = 0;
    std::size_t ch = 0;
    bool operator==(const LineChar&) const = default;
};

// One page's lines in reading order as text, with one map entry per character (code point) of the
// text: empty for the tabs, spaces and line feeds that layout inserted. A non-empty text ends with a
// line feed. Rows holding only a page number are left out.
std::pair<std::string, std::vector<std::optional<LineChar>>> layout_mapped(const std::vector<TextLine>& lines);

// The pixel box of characters a..b (both included, either order) of a line, numbered as in the map.
Box run_box(const TextLine& line, std::size_t a, std::size_t b);

// ---- Documents ----

struct ScanPage {
    RgbImage image;               // the image the lines were found in (the turned copy when turned)
    std::vector<TextLine> lines;  // as recognised, in box order
    std::vector<Box> unread;      // the boxes read without confidence (Recognized::unread)
};

// Where a document character came from.
struct ScanChar {
    std::size_t page = 0;
    std::size_t line = 0;
    std::size_t ch = 0;
    bool operator==(const ScanChar&) const = default;
};

// The paged payload of a document opened by OCR.
struct ScanData {
    std::vector<ScanPage> pages;               // one per input page, in order
    std::vector<std::optional<ScanChar>> map;  // one per character of the document text
    // The size in points (width, height) of each page when the pages are a PDF's own pictures (the
    // blacked-out copy keeps it); empty otherwise.
    std::vector<std::pair<float, float>> points;
};

struct ScanResult {
    std::string text;
    ScanData scan;
};

// The message of a scan or image that needs text recognition while no recognition models are loaded
// (code NeedsOcr).
inline constexpr const char* kNeedsOcrMessage = "这是扫描件或图片，需要文字识别，但文字识别模型还没加载好，请稍后再试";

// Called before each page is read: (pages done including this one, pages in total).
using Progress = std::function<void(std::size_t done, std::size_t total)>;

// The message when no page yields any text.
inline constexpr const char* kNoTextMessage = "没有识别出文字。如果是照片，请确认文字清晰、没有严重倾斜";

// OCR of a document's page images (consumed). Without `ocr`: the NeedsOcr error at once. A page that
// fails ends the whole call with its error. No text at all (zero pages included): kNoTextMessage.
Result<ScanResult> ocr_pages(std::vector<RgbImage> pages, const Ocr* ocr, const Progress& progress);

// One page of a document recognised and laid out: the page as the document keeps it, its text, and
// one map entry per character of that text, on page `index`. ocr_pages is this for every page;
// documents whose other pages are read otherwise (a PDF's text pages) call it page by page.
struct PageRead {
    ScanPage page;
    std::string text;
    std::vector<std::optional<ScanChar>> map;
};
Result<PageRead> read_page(RgbImage page, std::size_t index, const Ocr& ocr);

}  // namespace quorl::ocr
