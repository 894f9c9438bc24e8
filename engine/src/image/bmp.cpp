// Reading Windows BMP files. Every offset and length comes from the file, so each is checked against
// the bytes before it is used, in 64-bit arithmetic.
#include <bit>
#include <cstring>
#include <vector>

#include "image_internal.h"
#include "util/little_endian.h"

namespace quorl::image::detail {

namespace {

using le::u16;
using le::u32;

// One channel out of a bit-field pixel, scaled to 0..255.
struct Field {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;
    // The mask's lowest set bit gives the shift, and the mask moved down by it gives the channel's
    // largest raw value.
    explicit Field(std::uint32_t m) : mask(m) {
        if (m == 0) return;
        shift = std::countr_zero(m);
        max = m >> shift;
    }
    std::uint8_t operator()(std::uint32_t v) const {
        if (mask == 0) return 0;
        const std::uint32_t raw = (v & mask) >> shift;
        // Rounds to the nearest 0..255 value: for the 5-bit mask 0x7C00 (shift 10, max 31), raw 31
        // gives (7905 + 15) / 31 = 255 and raw 16 gives 4095 / 31 = 132.
        return static_cast<std::uint8_t>((static_cast<std::uint64_t>(raw) * 255 + max / 2) / max);
    }
};

}  // namespace

// Checks the header fields it reads, the pixel data's offset and length, and the palette against
// the size of the file before any pixel is read, and calls check_size before the picture is
// allocated.
Result<RgbImage> decode_bmp(std::string_view b, std::uint32_t max_side) {
    if (b.size() < 26) return damaged("truncated BMP header");
    const std::uint64_t data_offset = u32(b, 10);
    const std::uint32_t header = u32(b, 14);
    std::int64_t width = 0, height = 0;
    std::uint32_t bpp = 0, compression = 0, colours = 0;
    std::size_t palette_at = 14 + static_cast<std::size_t>(header);
    std::size_t entry = 4;
    // A 12-byte header holds 16-bit width and height, and palette entries of three bytes instead
    // of four.
    if (header == 12) {
        width = u16(b, 18);
        height = static_cast<std::int16_t>(u16(b, 20));
        bpp = u16(b, 24);
        entry = 3;
    } else if (header >= 40 && header <= 124) {
        if (b.size() < 14 + 40) return damaged("truncated BMP header");
        width = static_cast<std::int32_t>(u32(b, 18));
        height = static_cast<std::int32_t>(u32(b, 22));
        bpp = u16(b, 28);
        compression = u32(b, 30);
        colours = u32(b, 46);
    } else {
        return damaged("unknown BMP header size " + std::to_string(header));
    }
    // A negative height marks rows stored top to bottom; a zero width or height, or a negative
    // width, is refused.
    if (width <= 0 || height == 0) return damaged("invalid BMP size");
    const bool top_down = height < 0;
    const std::uint64_t w = static_cast<std::uint64_t>(width);
    const std::uint64_t h = static_cast<std::uint64_t>(top_down ? -height : height);
    if (auto ok = check_size(w, h, max_side); !ok) return std::unexpected(ok.error());

    // Bit fields: inside a V2+ header, or three masks after a plain 40-byte one.
    std::uint32_t masks[3] = {0, 0, 0};
    if (compression == 3 || compression == 6) {
        if (bpp != 16 && bpp != 32) return damaged("bit fields need 16 or 32 bits per pixel");
        const std::size_t at = 14 + 40;
        if (b.size() < at + 12) return damaged("truncated BMP bit fields");
        for (int i = 0; i < 3; ++i) masks[i] = u32(b, at + 4 * static_cast<std::size_t>(i));
        // After a plain 40-byte header the masks sit between header and palette, so the palette
        // moves past them: three masks, or four for method 6.
        if (header == 40) palette_at += compression == 6 ? 16 : 12;
    } else if (compression == 0) {
        // Uncompressed 16- and 32-bit pixels take the fixed 5-5-5 and 8-8-8 layouts.
        if (bpp == 16) masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
        if (bpp == 32) masks[0] = 0x00FF0000, masks[1] = 0x0000FF00, masks[2] = 0x000000FF;
    } else {
        return damaged("compressed BMP (method " + std::to_string(compression) + ") is not supported");
    }
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return damaged("unsupported BMP depth " + std::to_string(bpp));

    std::vector<std::uint8_t> palette;  // R, G, B per entry
    if (bpp <= 8) {
        // A count of zero, or one larger than the depth allows, means the full 2^bpp entries (256
        // at 8 bits).
        const std::uint64_t n = colours == 0 || colours > (1u << bpp) ? (1u << bpp) : colours;
        if (palette_at + n * entry > b.size()) return damaged("truncated BMP palette");
        // Always 256 entries, zero past the last one read, so an index beyond the file's palette
        // reads black.
        palette.resize(256 * 3, 0);
        for (std::uint64_t i = 0; i < n; ++i) {
            const std::size_t at = palette_at + static_cast<std::size_t>(i) * entry;
            // Entries are stored blue, green, red.
            palette[i * 3] = static_cast<std::uint8_t>(b[at + 2]);
            palette[i * 3 + 1] = static_cast<std::uint8_t>(b[at + 1]);
            palette[i * 3 + 2] = static_cast<std::uint8_t>(b[at]);
        }
    }

    // Rows are padded to four bytes: 3 pixels at 24 bits give (72 + 31) / 32 * 4 = 12.
    const std::uint64_t stride = (w * bpp + 31) / 32 * 4;
    // Compared against the remainder after the offset, so the sum cannot overflow.
    if (data_offset > b.size() || stride * h > b.size() - data_offset) return damaged("truncated BMP pixel data");

    const Field red(masks[0]), green(masks[1]), blue(masks[2]);
    RgbImage img;
    img.width = static_cast<std::uint32_t>(w);
    img.height = static_cast<std::uint32_t>(h);
    img.pixels.resize(static_cast<std::size_t>(w * h * 3));
    for (std::uint64_t row = 0; row < h; ++row) {
        // Without the top-down mark the first stored row is the bottom one.
        const std::uint64_t y = top_down ? row : h - 1 - row;
        const auto* src = reinterpret_cast<const std::uint8_t*>(b.data()) + data_offset + row * stride;
        std::uint8_t* out = img.pixels.data() + static_cast<std::size_t>(y * w * 3);
        for (std::uint64_t x = 0; x < w; ++x, out += 3) {
            if (bpp <= 8) {
                const std::uint64_t bit = x * bpp;
                const unsigned byte = src[bit / 8];
                // Pixels fill a byte from its high bits: at 4 bits, x = 1 starts at bit 4 and
                // shifts by 8 - 4 - 4 = 0, taking the low nibble.
                const unsigned index = (byte >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                std::memcpy(out, &palette[index * 3], 3);
            } else if (bpp == 24) {
                out[0] = src[x * 3 + 2], out[1] = src[x * 3 + 1], out[2] = src[x * 3];
            } else {
                // Pixel words are little-endian; each channel is then cut out by its Field.
                const std::uint32_t v = bpp == 16 ? (src[x * 2] | src[x * 2 + 1] << 8)
                                                  : (src[x * 4] | src[x * 4 + 1] << 8 | src[x * 4 + 2] << 16 |
                                                     static_cast<std::uint32_t>(src[x * 4 + 3]) << 24);
                out[0] = red(v), out[1] = green(v), out[2] = blue(v);
            }
        }
    }
    return img;
}

}  // namespace quorl::image::detail
