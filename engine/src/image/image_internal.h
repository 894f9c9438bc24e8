// Shared pieces of the image module's source files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorl/error.h"
#include "quorl/rgb_image.h"

namespace quorl::image::detail {

// A file that cannot be decoded, with the codec's reason.
inline std::unexpected<Error> damaged(const std::string& reason) {
    return fail("图片解码失败: " + (reason.empty() ? std::string("unknown error") : reason));
}

// Success when width × height is within the cap of the call, else the error to return.
Result<void> check_size(std::uint64_t width, std::uint64_t height, std::uint32_t max_side);

// RGBA (straight alpha) laid over white into RGB, `count` pixels. `rgb` may be `rgba` itself: each
// pixel is written no further on than it was read.
void over_white(const std::uint8_t* rgba, std::size_t count, std::uint8_t* rgb);

// The orientation recorded in TIFF-structured data (a TIFF file's first directory, or an EXIF block
// after its "Exif\0\0" head): 1 to 8 as TIFF numbers them, 1 when it records none or is damaged.
int tiff_orientation(std::string_view tiff);

// The upright picture of a stored one of width × height pixels with a recorded orientation (1..8;
// anything else counts as 1): rows and pixels of the stored picture are placed as they come where the
// orientation puts them, so no second full picture is needed.
//
// With a shrink factor f above 1 the picture is made f times smaller on each side as the rows come (each
// pixel the mean of an f × f block of stored pixels; the blocks at the right and bottom edges may be
// smaller), so that a picture larger than it will be used at is never held whole.
class Upright {
public:
    Upright(std::uint32_t width, std::uint32_t height, int orientation, std::uint32_t shrink = 1);
    // Stored row y as a row of the upright picture to be written in place: only when the picture is
    // stored upright (orientation 1) and not shrunk; null otherwise.
    std::uint8_t* direct_row(std::uint32_t y);
    // Stored row y (width × 3 bytes of RGB) placed. Shrunk pictures take their rows in order.
    void put_row(std::uint32_t y, const std::uint8_t* rgb);
    // Stored pixel (x, y) placed. A shrunk picture takes the first pixel of each block.
    void put(std::uint32_t x, std::uint32_t y, const std::uint8_t* rgb);
    RgbImage take() { return std::move(out_); }

private:
    void place(std::uint32_t x, std::uint32_t y, const std::uint8_t* rgb);
    std::uint32_t w_, h_;  // of the picture as placed (after shrinking)
    std::uint32_t stored_w_, stored_h_;
    int orientation_;
    std::uint32_t f_;
    std::vector<std::uint32_t> sums_;  // the block row being summed, 3 per placed pixel
    std::uint32_t rows_in_sums_ = 0;
    RgbImage out_;
};

// The shrink factor that brings width × height within `max_pixels` (0: no limit): 1 when it is within.
std::uint32_t shrink_for(std::uint64_t width, std::uint64_t height, std::uint64_t max_pixels);

// Our BMP reader: uncompressed and bit-field BMPs of 1, 4, 8, 16, 24 and 32 bits per pixel, bottom-up
// or top-down; run-length compressed ones are refused. The declared size is checked first.
Result<RgbImage> decode_bmp(std::string_view bytes, std::uint32_t max_side);

}  // namespace quorl::image::detail
