// The orientation a picture records (TIFF's Orientation tag, which EXIF uses too) and the upright
// picture filled from the stored one as the decoders deliver its rows.
#include <algorithm>
#include <cstring>

#include "image_internal.h"

namespace quorl::image::detail {

// Reads the Orientation tag (0x0112) from the first directory of a TIFF-layout block, which must
// start at byte 0; "II" means little-endian, "MM" big-endian, and 42 must follow. A short block,
// an unknown byte order, a wrong type or count, or a value outside 1–8 gives 1, the upright
// default.
int tiff_orientation(std::string_view t) {
    if (t.size() < 8) return 1;
    bool little = false;
    if (t.substr(0, 2) == "II") little = true;
    else if (t.substr(0, 2) != "MM") return 1;
    auto byte = [&](std::size_t at) { return static_cast<std::uint32_t>(static_cast<unsigned char>(t[at])); };
    auto u16 = [&](std::size_t at) { return little ? byte(at) | byte(at + 1) << 8 : byte(at) << 8 | byte(at + 1); };
    auto u32 = [&](std::size_t at) { return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2); };
    if (u16(2) != 42) return 1;
    // Held in 64 bits so that ifd + 2 cannot wrap when the offset is near the 32-bit limit.
    const std::uint64_t ifd = u32(4);
    if (ifd + 2 > t.size()) return 1;
    const std::uint32_t entries = u16(static_cast<std::size_t>(ifd));
    for (std::uint32_t i = 0; i < entries; ++i) {
        // Entries are 12 bytes each and follow the 2-byte count; an entry list cut short by the
        // buffer ends the search, and 1 is returned.
        const std::uint64_t at = ifd + 2 + 12ull * i;
        if (at + 12 > t.size()) break;
        const auto e = static_cast<std::size_t>(at);
        if (u16(e) != 0x0112) continue;
        // SHORT, one value, stored in the first two bytes of the value field.
        if (u16(e + 2) != 3 || u32(e + 4) < 1) return 1;
        const std::uint32_t v = u16(e + 8);
        return v >= 1 && v <= 8 ? static_cast<int>(v) : 1;
    }
    return 1;
}

// Finds the smallest whole factor f with ceil(width/f) × ceil(height/f) ≤ max_pixels; max_pixels 0
// means no limit and gives 1. Example 4000 × 3000 against 3,000,000: f = 1 gives 12,000,000, f = 2
// gives 2000 × 1500 = 3,000,000, so 2.
std::uint32_t shrink_for(std::uint64_t width, std::uint64_t height, std::uint64_t max_pixels) {
    std::uint32_t f = 1;
    while (max_pixels > 0 && ((width + f - 1) / f) * ((height + f - 1) / f) > max_pixels) ++f;
    return f;
}

// w_ and h_ are the stored size divided by the factor and rounded up (width 10, shrink 3 gives 4).
// A shrink of 0 counts as 1, and an orientation outside 1–8 counts as 1.
Upright::Upright(std::uint32_t width, std::uint32_t height, int orientation, std::uint32_t shrink)
    : w_((width + std::max(shrink, 1u) - 1) / std::max(shrink, 1u)),
      h_((height + std::max(shrink, 1u) - 1) / std::max(shrink, 1u)), stored_w_(width), stored_h_(height),
      orientation_(orientation >= 1 && orientation <= 8 ? orientation : 1), f_(std::max(shrink, 1u)) {
    const bool across = orientation_ >= 5;  // rows of the stored picture become columns
    out_.width = across ? h_ : w_;
    out_.height = across ? w_ : h_;
    // The buffer size is the same for every orientation, because a turn only swaps the output's
    // width and height.
    out_.pixels.resize(static_cast<std::size_t>(w_) * h_ * 3);
    // sums_ holds per-channel totals for one row of output columns and exists only when averaging.
    if (f_ > 1) sums_.assign(static_cast<std::size_t>(w_) * 3, 0);
}

// Lets a decoder write row y straight into the output. Returns null whenever pixels must be moved
// or averaged, so callers must then use put_row or put.
std::uint8_t* Upright::direct_row(std::uint32_t y) {
    if (orientation_ != 1 || f_ > 1) return nullptr;
    return out_.pixels.data() + static_cast<std::size_t>(y) * w_ * 3;
}

// Takes (x, y) already on the shrunk grid and writes it to out_, whose width is h_ for
// orientations 5–8. Example: orientation 6 with w_ = 4, h_ = 3 sends (0, 0) to dx = 2, dy = 0, the
// top right of a 3-wide output.
void Upright::place(std::uint32_t x, std::uint32_t y, const std::uint8_t* rgb) {
    std::uint32_t dx = x, dy = y;
    switch (orientation_) {
        case 2: dx = w_ - 1 - x; break;                   // mirrored
        case 3: dx = w_ - 1 - x, dy = h_ - 1 - y; break;  // turned by 180°
        case 4: dy = h_ - 1 - y; break;                   // upside down, mirrored
        case 5: dx = y, dy = x; break;                    // mirrored and turned
        case 6: dx = h_ - 1 - y, dy = x; break;           // to be turned 90° clockwise
        case 7: dx = h_ - 1 - y, dy = w_ - 1 - x; break;  // mirrored and turned
        case 8: dx = y, dy = w_ - 1 - x; break;           // to be turned 90° anticlockwise
        default: break;
    }
    std::memcpy(out_.pixels.data() + (static_cast<std::size_t>(dy) * out_.width + dx) * 3, rgb, 3);
}

// When shrinking, this keeps only the top-left pixel of each f × f block, while put_row averages
// the block.
void Upright::put(std::uint32_t x, std::uint32_t y, const std::uint8_t* rgb) {
    if (f_ > 1) {
        if (x % f_ == 0 && y % f_ == 0) place(x / f_, y / f_, rgb);
        return;
    }
    place(x, y, rgb);
}

// Rows must come top to bottom with stored_w_ pixels each, because totals build up until a block
// row is closed.
void Upright::put_row(std::uint32_t y, const std::uint8_t* rgb) {
    if (f_ > 1) {
        for (std::uint32_t x = 0; x < stored_w_; ++x)
            for (int c = 0; c < 3; ++c)
                sums_[static_cast<std::size_t>(x / f_) * 3 + c] += rgb[static_cast<std::size_t>(x) * 3 + c];
        ++rows_in_sums_;
        // A block row is done after its last stored row; the bottom one may have fewer.
        if ((y + 1) % f_ != 0 && y + 1 != stored_h_) return;
        const std::uint32_t oy = y / f_;
        for (std::uint32_t ox = 0; ox < w_; ++ox) {
            // The last block column can be narrower. With stored width 5 and f = 2, ox = 2 gets
            // min(2, 5 − 4) = 1 column, so n counts only the pixels actually summed.
            const std::uint32_t cols = std::min(f_, stored_w_ - ox * f_);
            const std::uint32_t n = cols * rows_in_sums_;
            std::uint8_t px[3];
            for (int c = 0; c < 3; ++c)
                px[c] = static_cast<std::uint8_t>((sums_[static_cast<std::size_t>(ox) * 3 + c] + n / 2) / n);
            place(ox, oy, px);
        }
        // Cleared so that the next block row starts from zero.
        std::fill(sums_.begin(), sums_.end(), 0u);
        rows_in_sums_ = 0;
        return;
    }
    // If rgb is the pointer that direct_row handed out, the decoder has already written there and
    // the copy is skipped.
    if (std::uint8_t* row = direct_row(y)) {
        if (row != rgb) std::memcpy(row, rgb, static_cast<std::size_t>(w_) * 3);
        return;
    }
    for (std::uint32_t x = 0; x < w_; ++x) place(x, y, rgb + static_cast<std::size_t>(x) * 3);
}

}  // namespace quorl::image::detail
