// The formats pictures of office documents come in besides the five of decode(): GIF read and
// written, and BMP, TIFF and WebP written, so that a picture painted over keeps its format.
#include <webp/encode.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "image_internal.h"
#include "quorl/image.h"

namespace quorl::image {

namespace {

using detail::damaged;

// Little-endian 16-bit value, low byte first, as GIF and BMP fields use.
void put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
// Little-endian 32-bit value as two 16-bit halves, low half first.
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
// Reads a little-endian 16-bit value at `at`. The caller guarantees at + 1 is inside b.
std::uint32_t u16(std::string_view b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) | static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8;
}

// The encoders in this file share this check: no zero side, and exactly width × height × 3 bytes.
Result<void> check_image(const RgbImage& image) {
    if (image.width == 0 || image.height == 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 3)
        return fail("图片编码失败: empty or inconsistent image");
    return {};
}

// --- GIF: LZW ---

// The indices of one image's LZW data (its sub-blocks already joined), at most `count` of them.
std::optional<std::vector<std::uint8_t>> lzw_decode(std::string_view data, int min_code, std::size_t count) {
    if (min_code < 2 || min_code > 8) return std::nullopt;
    // With min_code 8, for example, clear is 256, end is 257 and the first free table code is 258.
    const int clear = 1 << min_code, end = clear + 1;
    // 4096 entries cover every 12-bit code. Each code above end is its prefix code's string plus
    // one suffix index, and codes below clear are single indices.
    std::vector<std::uint16_t> prefix(4096, 0);
    std::vector<std::uint8_t> suffix(4096, 0), stack;
    std::vector<std::uint8_t> out;
    out.reserve(count);
    // Codes start one bit wider than min_code. old is -1 until a first code follows the start or a
    // clear.
    int size = min_code + 1, next = end + 1, old = -1;
    std::uint8_t first = 0;
    std::uint32_t acc = 0;
    int bits = 0;
    for (int i = 0; i < clear; ++i) suffix[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    for (std::size_t p = 0; p < data.size() && out.size() < count;) {
        // Codes are packed least significant bit first, so each new byte goes above the bits
        // already held.
        while (bits < size && p < data.size()) {
            acc |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[p++])) << bits;
            bits += 8;
        }
        // The data ran out inside a code. Decoding stops, and the missing indices are padded with
        // 0 below.
        if (bits < size) break;
        const int code = static_cast<int>(acc & ((1u << size) - 1));
        acc >>= size;
        bits -= size;
        if (code == clear) {
            size = min_code + 1;
            next = end + 1;
            old = -1;
            continue;
        }
        if (code == end) break;
        // The first code after a clear must be a literal index, since no table entry exists yet.
        if (old < 0) {
            if (code >= clear) return std::nullopt;
            out.push_back(static_cast<std::uint8_t>(code));
            old = first = static_cast<std::uint8_t>(code);
            continue;
        }
        int c = code;
        stack.clear();
        // A code equal to next names the string being defined right now: old's string followed by
        // its own first index. Anything higher cannot be decoded.
        if (code >= next) {
            if (code > next) return std::nullopt;
            stack.push_back(first);
            c = old;
        }
        // The chain is walked from the last index back to the first, so the stack holds the string
        // reversed. The size bound stops the walk at the table's size.
        while (c >= clear) {
            if (stack.size() > 4096) return std::nullopt;
            stack.push_back(suffix[static_cast<std::size_t>(c)]);
            c = prefix[static_cast<std::size_t>(c)];
        }
        first = static_cast<std::uint8_t>(c);
        stack.push_back(first);
        // Output stops at `count` even in the middle of a string.
        for (auto it = stack.rbegin(); it != stack.rend() && out.size() < count; ++it) out.push_back(*it);
        // The new entry is old's string plus this string's first index. The width grows when next
        // reaches 2^size, e.g. from 9 to 10 bits at 512, up to 12. When the table is full, no
        // entries are added until a clear.
        if (next < 4096) {
            prefix[static_cast<std::size_t>(next)] = static_cast<std::uint16_t>(old);
            suffix[static_cast<std::size_t>(next)] = first;
            ++next;
            if (next == (1 << size) && size < 12) ++size;
        }
        old = code;
    }
    // Short data is padded with index 0 so the result always has exactly `count` entries.
    out.resize(count, 0);
    return out;
}

// Packs codes least significant bit first, the order lzw_decode reads them in.
class BitWriter {
public:
    void put(std::uint32_t code, int size) {
        // Fewer than 8 bits are pending between calls, so codes up to 12 bits always fit in the
        // 32-bit accumulator.
        acc_ |= code << bits_;
        bits_ += size;
        while (bits_ >= 8) {
            bytes_ += static_cast<char>(acc_ & 0xFF);
            acc_ >>= 8;
            bits_ -= 8;
        }
    }
    std::string finish() {
        // The last partial byte is written with its unused high bits zero.
        if (bits_ > 0) bytes_ += static_cast<char>(acc_ & 0xFF);
        return std::move(bytes_);
    }

private:
    std::uint32_t acc_ = 0;
    int bits_ = 0;
    std::string bytes_;
};

std::string lzw_encode(const std::vector<std::uint8_t>& indices) {
    // The minimum code size is always 8, so every index 0..255 is a literal. This matches the 8
    // that encode_gif writes before the data.
    constexpr int kMin = 8;
    const int clear = 1 << kMin, end = clear + 1;
    BitWriter w;
    int size = kMin + 1, next = end + 1;
    // The table is looked up directly by prefix code × 256 + next index, with -1 marking an
    // unknown pair: 1 048 576 entries, so no hashing is needed.
    std::vector<std::int32_t> table(4096 * 256, -1);  // (prefix code, byte) -> code
    w.put(static_cast<std::uint32_t>(clear), size);
    // An empty picture encodes as just a clear code and an end code.
    if (indices.empty()) {
        w.put(static_cast<std::uint32_t>(end), size);
        return w.finish();
    }
    int current = indices[0];
    for (std::size_t i = 1; i < indices.size(); ++i) {
        const std::uint8_t b = indices[i];
        const std::size_t key = static_cast<std::size_t>(current) * 256 + b;
        // If the current string extended by b is already known, the string keeps growing.
        if (table[key] >= 0) {
            current = table[key];
            continue;
        }
        // The longest known string is emitted before its one-index extension becomes a new code.
        w.put(static_cast<std::uint32_t>(current), size);
        if (next < 4096) {
            table[key] = next;
            // The width grows when the code being assigned equals 2^size, so code 512 is assigned
            // with the width already at 10 bits.
            if (next == (1 << size) && size < 12) ++size;
            ++next;
        } else {
            // With all 4096 codes used, a clear is sent at the current width and the table starts
            // over.
            w.put(static_cast<std::uint32_t>(clear), size);
            std::fill(table.begin(), table.end(), -1);
            size = kMin + 1;
            next = end + 1;
        }
        current = b;
    }
    // The string still pending is flushed, then the end code.
    w.put(static_cast<std::uint32_t>(current), size);
    w.put(static_cast<std::uint32_t>(end), size);
    return w.finish();
}

}  // namespace

Result<RgbImage> decode_gif(std::string_view b, std::uint32_t max_side) {
    // 13 bytes hold the 6-byte signature and the 7-byte logical screen descriptor.
    if (b.size() < 13 || !(b.starts_with("GIF87a") || b.starts_with("GIF89a"))) return damaged("not a GIF file");
    const std::uint32_t width = u16(b, 6), height = u16(b, 8);
    // The declared size is checked against the cap before anything is allocated.
    if (auto ok = detail::check_size(width, height, max_side); !ok) return std::unexpected(ok.error());
    if (width == 0 || height == 0) return damaged("a GIF without pixels");
    const auto flags = static_cast<unsigned char>(b[10]);
    std::size_t at = 13;
    std::string_view global;
    // Bit 7 marks a global palette of 3 × 2^(n+1) bytes, where n is the low 3 bits, e.g. n = 7
    // gives 768 bytes.
    if (flags & 0x80) {
        const std::size_t n = 3u << ((flags & 7) + 1);
        if (at + n > b.size()) return damaged("truncated GIF palette");
        global = b.substr(at, n);
        at += n;
    }
    RgbImage img;
    img.width = width;
    img.height = height;
    // The canvas starts white. Pixels the first frame does not cover, or leaves transparent, stay
    // white.
    img.pixels.assign(static_cast<std::size_t>(width) * height * 3, 255);
    int transparent = -1;
    // Reads length-prefixed sub-blocks up to the zero-length terminator, appending them when out
    // is given. It returns false on truncation and leaves i just past the terminator.
    const auto sub_blocks = [&](std::size_t& i, std::string* out) -> bool {
        while (i < b.size()) {
            const std::size_t n = static_cast<unsigned char>(b[i++]);
            if (n == 0) return true;
            if (i + n > b.size()) return false;
            if (out) out->append(b.substr(i, n));
            i += n;
        }
        return false;
    };
    while (at < b.size()) {
        const auto c = static_cast<unsigned char>(b[at++]);
        // The trailer byte ends the file. If no image came before it, the all-white canvas is
        // returned.
        if (c == 0x3B) break;
        if (c == 0x21) {
            if (at >= b.size()) return damaged("truncated GIF extension");
            const auto label = static_cast<unsigned char>(b[at++]);
            std::string data;
            if (!sub_blocks(at, &data)) return damaged("truncated GIF extension");
            // In a graphic control extension, bit 0 of the first byte flags transparency and the
            // fourth byte is the transparent index. The last one before the image is the one that
            // counts.
            if (label == 0xF9 && data.size() >= 4)
                transparent = (data[0] & 1) ? static_cast<unsigned char>(data[3]) : -1;
            continue;
        }
        // An image descriptor holds 9 bytes: left, top, width, height and flags.
        if (c != 0x2C || at + 9 > b.size()) return damaged("unexpected GIF block");
        const std::uint32_t left = u16(b, at), top = u16(b, at + 2), w = u16(b, at + 4), h = u16(b, at + 6);
        const auto f = static_cast<unsigned char>(b[at + 8]);
        at += 9;
        std::string_view palette = global;
        // A local palette replaces the global one for this image only.
        if (f & 0x80) {
            const std::size_t n = 3u << ((f & 7) + 1);
            if (at + n > b.size()) return damaged("truncated GIF palette");
            palette = b.substr(at, n);
            at += n;
        }
        if (at >= b.size()) return damaged("truncated GIF image");
        const int min_code = static_cast<unsigned char>(b[at++]);
        std::string data;
        if (!sub_blocks(at, &data)) return damaged("truncated GIF image data");
        if (auto ok = detail::check_size(w, h, max_side); !ok) return std::unexpected(ok.error());
        // Short or truncated data still yields w × h indices, padded with 0.
        auto indices = lzw_decode(data, min_code, static_cast<std::size_t>(w) * h);
        if (!indices) return damaged("damaged GIF image data");
        // Interlaced rows come in four passes.
        std::vector<std::uint32_t> rows;
        // rows[r] is the frame row that the r-th row of data belongs to. For h = 5, for example,
        // the order is 0, 4, 2, 1, 3.
        if (f & 0x40) {
            for (const auto& [start, step] :
                 std::array<std::pair<std::uint32_t, std::uint32_t>, 4>{{{0, 8}, {4, 8}, {2, 4}, {1, 2}}})
                for (std::uint32_t y = start; y < h; y += step) rows.push_back(y);
        } else {
            for (std::uint32_t y = 0; y < h; ++y) rows.push_back(y);
        }
        for (std::uint32_t r = 0; r < h; ++r) {
            const std::uint32_t y = top + rows[r];
            // Rows and columns of the frame outside the logical screen are dropped.
            if (y >= height) continue;
            for (std::uint32_t x = 0; x < w; ++x) {
                if (left + x >= width) break;
                const std::uint8_t index = (*indices)[static_cast<std::size_t>(r) * w + x];
                // transparent is -1 when no index is transparent, which no uint8 index equals. An
                // index beyond the palette also leaves the white pixel.
                if (index == transparent || static_cast<std::size_t>(index) * 3 + 2 >= palette.size()) continue;
                std::uint8_t* px = img.pixels.data() + (static_cast<std::size_t>(y) * width + left + x) * 3;
                for (int k = 0; k < 3; ++k)
                    px[k] = static_cast<unsigned char>(palette[static_cast<std::size_t>(index) * 3 + k]);
            }
        }
        // Only the first image is drawn. Later frames and blocks are ignored.
        break;  // the first picture of the file
    }
    return img;
}

Result<std::string> encode_gif(const RgbImage& image) {
    if (auto ok = check_image(image); !ok) return std::unexpected(ok.error());
    // GIF stores each side in a 16-bit field.
    if (image.width > 65535 || image.height > 65535) return fail("图片编码失败: image too large for GIF");
    // A fixed palette of 3 bits of red, 3 of green and 2 of blue: exact for black and white, close
    // enough for the rest of a picture that was a GIF already.
    std::string out = "GIF89a";
    put16(out, image.width);
    put16(out, image.height);
    // The flags byte declares a global palette, 8-bit colour resolution and 2^(7+1) = 256 entries.
    out += static_cast<char>(0xF7);  // global palette of 256
    // Background index 0, then a pixel aspect byte of 0.
    out += '\0';
    out += '\0';
    for (int i = 0; i < 256; ++i) {
        // Entry i takes red from bits 7–5, green from bits 4–2 and blue from bits 1–0, each scaled
        // to 0..255. Red level 3, for example, gives 3 × 255 / 7 = 109.
        out += static_cast<char>(((i >> 5) & 7) * 255 / 7);
        out += static_cast<char>(((i >> 2) & 7) * 255 / 7);
        out += static_cast<char>((i & 3) * 255 / 3);
    }
    // One image descriptor covering the whole screen from (0, 0), with flags 0: no local palette
    // and not interlaced.
    out += ',';
    put16(out, 0);
    put16(out, 0);
    put16(out, image.width);
    put16(out, image.height);
    out += '\0';
    out += static_cast<char>(8);
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(image.width) * image.height);
    for (std::size_t i = 0; i < indices.size(); ++i) {
        const std::uint8_t* p = image.pixels.data() + i * 3;
        // Each channel is rounded to its nearest level. For example, red 200 gives (1400 + 127) /
        // 255 = 5, and blue 128 gives (384 + 127) / 255 = 2.
        indices[i] = static_cast<std::uint8_t>(((p[0] * 7 + 127) / 255) << 5 | ((p[1] * 7 + 127) / 255) << 2 |
                                               ((p[2] * 3 + 127) / 255));
    }
    const std::string data = lzw_encode(indices);
    // The LZW data goes out in length-prefixed sub-blocks of at most 255 bytes each. A zero-length
    // block and the ';' trailer follow.
    for (std::size_t i = 0; i < data.size(); i += 255) {
        const std::size_t n = std::min<std::size_t>(255, data.size() - i);
        out += static_cast<char>(n);
        out.append(data, i, n);
    }
    out += '\0';
    out += ';';
    return out;
}

Result<std::string> encode_bmp(const RgbImage& image) {
    if (auto ok = check_image(image); !ok) return std::unexpected(ok.error());
    // BMP rows are padded to a multiple of 4 bytes, e.g. width 5 gives 15 bytes, rounded to 16.
    const std::size_t row = (static_cast<std::size_t>(image.width) * 3 + 3) & ~std::size_t{3};
    const std::size_t data = row * image.height;
    // The cap keeps 54 + data within the 32-bit size fields.
    if (data > 0x7FFF'0000) return fail("图片编码失败: image too large for BMP");
    std::string out = "BM";
    // File size, a reserved word, then the pixel offset 54: a 14-byte file header plus the 40-byte
    // info header.
    put32(out, static_cast<std::uint32_t>(54 + data));
    put32(out, 0);
    put32(out, 54);
    put32(out, 40);
    put32(out, image.width);
    // A positive height declares the rows as stored bottom-up.
    put32(out, image.height);  // bottom-up
    put16(out, 1);
    put16(out, 24);
    // Compression 0 means uncompressed, followed by the pixel data size. 2835 pixels per metre is
    // about 72 dpi, and zero palette counts follow.
    put32(out, 0);
    put32(out, static_cast<std::uint32_t>(data));
    put32(out, 2835);
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    // Only the first width × 3 bytes of the line are rewritten, so its padding stays zero for
    // every row.
    std::string line(row, '\0');
    // The last row is written first, with each pixel reordered from RGB to BGR.
    for (std::uint32_t y = image.height; y-- > 0;) {
        const std::uint8_t* p = image.pixels.data() + static_cast<std::size_t>(y) * image.width * 3;
        for (std::uint32_t x = 0; x < image.width; ++x) {
            line[x * 3] = static_cast<char>(p[x * 3 + 2]);
            line[x * 3 + 1] = static_cast<char>(p[x * 3 + 1]);
            line[x * 3 + 2] = static_cast<char>(p[x * 3]);
        }
        out += line;
    }
    return out;
}

Result<std::string> encode_tiff(const RgbImage& image) {
    if (auto ok = check_image(image); !ok) return std::unexpected(ok.error());
    const std::size_t data = static_cast<std::size_t>(image.width) * image.height * 3;
    if (data > 0x7FFF'0000) return fail("图片编码失败: image too large for TIFF");
    // Little-endian, one uncompressed strip of RGB after the header; the directory after the pixels.
    std::string out = "II";
    put16(out, 42);
    const std::uint32_t bits_at = 8, pixels_at = 16;
    // The pixels start at 16, after the 8-byte header and 8 bytes of sample sizes. The directory
    // follows them at an even offset, e.g. 75 bytes of pixels put it at 16 + 75 + 1 = 92.
    const std::uint32_t ifd_at = static_cast<std::uint32_t>(pixels_at + data + (data & 1));
    put32(out, ifd_at);
    // Three 16-bit sample sizes do not fit in a tag's 4-byte value field, so tag 258 points at
    // them here at offset 8.
    put16(out, 8);  // bits per sample: 8, 8, 8 (and a pad)
    put16(out, 8);
    put16(out, 8);
    put16(out, 0);
    out.append(reinterpret_cast<const char*>(image.pixels.data()), data);
    if (data & 1) out += '\0';
    struct Tag {
        std::uint16_t id, type;
        std::uint32_t count, value;
    };
    // Tags are in ascending order. Type 3 is a 16-bit SHORT and type 4 a 32-bit LONG. The values
    // describe an uncompressed, chunky RGB picture with 3 samples per pixel, held in one strip of
    // `height` rows and `data` bytes at offset 16.
    const Tag tags[] = {{256, 4, 1, image.width},
                        {257, 4, 1, image.height},
                        {258, 3, 3, bits_at},
                        {259, 3, 1, 1},
                        {262, 3, 1, 2},
                        {273, 4, 1, pixels_at},
                        {277, 3, 1, 3},
                        {278, 4, 1, image.height},
                        {279, 4, 1, static_cast<std::uint32_t>(data)},
                        {284, 3, 1, 1}};
    put16(out, static_cast<std::uint32_t>(std::size(tags)));
    for (const Tag& t : tags) {
        put16(out, t.id);
        put16(out, t.type);
        put32(out, t.count);
        // A single SHORT is stored in the first two bytes of the value field, with the rest zero.
        if (t.type == 3 && t.count == 1) {
            put16(out, t.value);
            put16(out, 0);
        } else {
            put32(out, t.value);
        }
    }
    // A next-directory offset of 0 means this is the only directory.
    put32(out, 0);
    return out;
}

Result<std::string> encode_webp(const RgbImage& image, int quality) {
    if (auto ok = check_image(image); !ok) return std::unexpected(ok.error());
    if (image.width > WEBP_MAX_DIMENSION || image.height > WEBP_MAX_DIMENSION)
        return fail("图片编码失败: image too large for WebP");
    std::uint8_t* bytes = nullptr;
    // Lossy WebP from tightly packed RGB rows of width × 3 bytes. quality is passed through
    // unchanged, and a return of 0 means failure.
    const std::size_t n =
        WebPEncodeRGB(image.pixels.data(), static_cast<int>(image.width), static_cast<int>(image.height),
                      static_cast<int>(image.width * 3), static_cast<float>(quality), &bytes);
    if (n == 0 || !bytes) return fail("图片编码失败: the WebP encoder failed");
    std::string out(reinterpret_cast<const char*>(bytes), n);
    // The buffer was allocated by libwebp, so it is released with WebPFree once it has been
    // copied.
    WebPFree(bytes);
    return out;
}

}  // namespace quorl::image
