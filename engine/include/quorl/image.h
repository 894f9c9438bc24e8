// Images: decoding PNG, JPEG, TIFF, BMP and WebP files into 8-bit RGB, encoding JPEG and PNG, the
// triangle-filter resize and the quarter turns.
//
// Decoding takes the file's bytes and finds the format from the content (the file name plays no
// part: a PNG stored as "x.jpg" decodes). The width and height a file declares are read first and
// checked against kMaxSide before any pixel buffer is allocated, so a small hostile file cannot demand
// gigabytes; such a file is refused with code TooLarge and a message that names its size. Everything
// else that cannot be decoded (damaged, truncated, unknown format, a variant the codec does not
// handle) is an error with the codec's reason. Decoding never aborts and never writes outside its
// buffers, whatever the bytes.
//
// The decoded image is always 8-bit RGB: grey is replicated into the three channels, palettes are
// expanded, 16-bit samples are scaled to 8 bits, CMYK JPEGs are converted, and transparent pixels are
// laid over white (a screenshot with a transparent background reads as dark text on white, not as a
// black page). decode reads the first page of a multi-page TIFF, decode_pages every page; an animated
// WebP is refused (kAnimatedWebPMessage, code Unsupported).
//
// Resizing uses the separable triangle (bilinear) filter whose support widens with the shrink factor,
// vertical pass first with single-precision sums, the horizontal pass rounding half away from zero and
// clamping to 0..255. The OCR, page preview, seal and QR code all resize through this one function, so
// their numbers agree with each other exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorl/error.h"
#include "quorl/rgb_image.h"

namespace quorl::image {

// The largest width and the largest height a decoded image may have, in pixels.
inline constexpr std::uint32_t kMaxSide = 20000;

enum class Format { Png, Jpeg, Tiff, Bmp, WebP };

// The format the bytes start like, or nothing.
std::optional<Format> sniff(std::string_view bytes);

// Decodes an image file of any of the five formats (found by content) into RGB. Errors:
//   unknown format: "不支持的图片格式" (code Unsupported);
//   over the cap: "图片尺寸过大（W × H 像素），最大允许 20000 × 20000" (code TooLarge);
//   damaged: "图片解码失败: <codec's reason>".
// `max_side` lowers the cap for callers that must stay smaller (the fuzz target); the message then
// names that cap.
//
// With `max_pixels` (0: no limit), a picture of more pixels is made an integer factor smaller on each
// side as it is decoded (a JPEG first by its decoder's own scaling), so that it never sits in memory at
// a size larger than it will be used at.
Result<RgbImage> decode(std::string_view bytes, std::uint32_t max_side = kMaxSide, std::uint64_t max_pixels = 0);

// Every page of an image file: each directory of a TIFF in order, the one picture of any other format.
// A page that cannot be read fails the whole file (its number in front of the decode error); a TIFF
// of more than `max_pages` pages is refused (code TooLarge) before any is decoded.
Result<std::vector<RgbImage>> decode_pages(std::string_view bytes, std::uint32_t max_side = kMaxSide,
                                           std::size_t max_pages = 200, std::uint64_t max_pixels = 0);

inline constexpr const char* kAnimatedWebPMessage = "这是多帧的 WebP 动图，暂不支持：请另存为 PNG 或 JPEG 后再试";

// Decodes JPEG bytes (a PDF's DCT-encoded image stream, say) into RGB; the errors of decode.
Result<RgbImage> decode_jpeg(std::string_view bytes, std::uint32_t max_side = kMaxSide, std::uint64_t max_pixels = 0);

// The image as a baseline JPEG file (4:2:0 chroma, the given quality 1..100; 85 unless told).
// An empty image or a failing encoder is an error with the encoder's reason.
Result<std::string> encode_jpeg(const RgbImage& image, int quality = 85);

// The image as a PNG file (RGB, 8 bits per channel). Errors as for encode_jpeg.
Result<std::string> encode_png(const RgbImage& image);

// The image resampled to width × height with the triangle filter (see above). The same size gives a
// copy; an empty input gives a white image of the asked size.
RgbImage resize(const RgbImage& image, std::uint32_t width, std::uint32_t height);

// The image turned clockwise by 90, 180 or 270 degrees (exact pixel moves, no resampling).
RgbImage rotate90(const RgbImage& image);
RgbImage rotate180(const RgbImage& image);
RgbImage rotate270(const RgbImage& image);

}  // namespace quorl::image
