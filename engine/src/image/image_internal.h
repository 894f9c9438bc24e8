// Shared pieces of the image module's source files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "quorl/error.h"
#include "quorl/rgb_image.h"

namespace quorl::image::detail {

// A file that cannot be decoded, with the codec's reason.
inline std::unexpected<Error> damaged(const std::string& reason) {
    return fail("图片解码失败: " + (reason.empty() ? std::string("unknown error") : reason));
}

// Success when width × height is within the cap of the call, else the error to return.
Result<void> check_size(std::uint64_t width, std::uint64_t height, std::uint32_t max_side);

// Our BMP reader: uncompressed and bit-field BMPs of 1, 4, 8, 16, 24 and 32 bits per pixel, bottom-up
// or top-down; run-length compressed ones are refused. The declared size is checked first.
Result<RgbImage> decode_bmp(std::string_view bytes, std::uint32_t max_side);

}  // namespace quorl::image::detail
