// An 8-bit RGB image in memory: rows top to bottom, pixels left to right, three bytes (R, G, B) each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorl {

struct RgbImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 3 bytes

    // The first byte (R) of pixel (x, y); x < width, y < height.
    const std::uint8_t* at(std::uint32_t x, std::uint32_t y) const {
        return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 3;
    }
};

}  // namespace quorl
