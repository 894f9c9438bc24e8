// CCITT fax decoding of a scanned page's stored bytes.
#pragma once

#include <cstdint>
#include <string_view>

#include "quorl/error.h"
#include "quorl/rgb_image.h"

namespace quorl::pdf {

struct FaxParams {
    bool group4 = false;  // K < 0
    bool two_d = false;   // Group 3 with K > 0
    std::uint32_t columns = 1728;
    std::uint32_t rows = 0;  // Group 4 only
    bool black_is_1 = false;
};

// The decoded rows as grey RGB, `columns` wide and as high as the rows decoded before the data ended or
// broke. "扫描页（传真压缩）解码失败" when not one row decodes.
Result<RgbImage> decode_fax(std::string_view data, const FaxParams& params);

}  // namespace quorl::pdf
