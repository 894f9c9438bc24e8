// CCITT fax (Group 3 and Group 4) decoding through libtiff: the stored bytes are wrapped in a one-strip
// TIFF in memory and read row by row.
#include <tiffio.h>

#include <cstdarg>
#include <cstring>

#include "fax.h"
#include "quorl/pdf.h"

namespace quorl::pdf {

namespace {

// The wrapped TIFF and a read position. libtiff receives a pointer to it as the client handle, and
// the read, seek and size callbacks all work on it, so it must outlive the TIFF opened on it.
struct MemoryFile {
    std::string data;
    toff_t pos = 0;
};

// Copies from pos at most `size` bytes, fewer near the end. It returns 0 once pos is at or past
// the end, which libtiff takes as the end of the data. E.g. 100 bytes with pos 90 and size 32
// copies 10 and leaves pos at 100.
tmsize_t read_proc(thandle_t h, void* buf, tmsize_t size) {
    auto* f = static_cast<MemoryFile*>(h);
    if (f->pos >= f->data.size() || size <= 0) return 0;
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(size), f->data.size() - f->pos);
    std::memcpy(buf, f->data.data() + f->pos, n);
    f->pos += n;
    return static_cast<tmsize_t>(n);
}
// The file is opened read-only, so every write is refused.
tmsize_t write_proc(thandle_t, void*, tmsize_t) { return -1; }
toff_t seek_proc(thandle_t h, toff_t off, int whence) {
    auto* f = static_cast<MemoryFile*>(h);
    toff_t base = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? f->data.size() : 0;
    // An offset that would carry the position past the largest toff_t is refused with -1 and pos
    // is left as it was. A position beyond the end is kept; read_proc then returns 0.
    if (off > UINT64_MAX - base) return static_cast<toff_t>(-1);
    f->pos = base + off;
    return f->pos;
}
int close_proc(thandle_t) { return 0; }
toff_t size_proc(thandle_t h) { return static_cast<MemoryFile*>(h)->data.size(); }
// No mapping is offered, so every read goes through read_proc.
int map_proc(thandle_t, tdata_t*, toff_t*) { return 0; }
void unmap_proc(thandle_t, tdata_t, toff_t) {}
// Takes every error and warning message; returning 1 marks it handled, so decoding prints nothing.
int quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Little-endian, low byte first, as the "II" header declares: 42 becomes 2A 00.
void put16(std::string& s, std::uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}
void put32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A little-endian TIFF holding the fax data as its one strip.
std::string wrap(std::string_view data, std::uint32_t columns, std::uint32_t rows, bool group4, bool two_d) {
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t value;
    };
    constexpr std::uint16_t SHORT = 3, LONG = 4;
    // The tags are listed in ascending order, as a TIFF directory requires. RowsPerStrip equal to
    // rows makes the whole image one strip.
    const std::vector<Entry> entries = {
        {256, LONG, columns},
        {257, LONG, rows},
        {258, SHORT, 1},
        {259, SHORT, static_cast<std::uint32_t>(group4 ? COMPRESSION_CCITTFAX4 : COMPRESSION_CCITTFAX3)},
        {262, SHORT, PHOTOMETRIC_MINISWHITE},
        {266, SHORT, FILLORDER_MSB2LSB},
        {273, LONG, 0},  // strip offset, set below
        {277, SHORT, 1},
        {278, LONG, rows},
        {279, LONG, static_cast<std::uint32_t>(data.size())},
        {static_cast<std::uint16_t>(group4 ? 293 : 292), LONG, two_d ? 1u : 0u},
    };
    // The 8-byte header, the 2-byte entry count, 12 bytes per entry and the 4-byte next-directory
    // offset. With these 11 entries that is 146, so the strip starts right after the directory.
    const std::uint32_t data_offset = 8 + 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
    std::string t = "II";
    put16(t, 42);
    put32(t, 8);
    put16(t, static_cast<std::uint16_t>(entries.size()));
    for (const Entry& e : entries) {
        put16(t, e.tag);
        put16(t, e.type);
        put32(t, 1);
        // The strip-offset entry gets the real offset in place of its 0.
        const std::uint32_t v = e.tag == 273 ? data_offset : e.value;
        // A SHORT fills the first two bytes of the 4-byte value field, and the rest is zero.
        if (e.type == SHORT) {
            put16(t, static_cast<std::uint16_t>(v));
            put16(t, 0);
        } else {
            put32(t, v);
        }
    }
    // A next-directory offset of 0 makes this the only directory.
    put32(t, 0);
    t.append(data);
    return t;
}

}  // namespace

Result<RgbImage> decode_fax(std::string_view data, const FaxParams& p) {
    constexpr const char* kFailed = "扫描页（传真压缩）解码失败";
    const std::uint32_t columns = p.columns;
    // A width of zero cannot be decoded.
    if (columns == 0) return fail(kFailed);
    if (columns > kMaxImageSide)
        return fail(
            "扫描页的宽度 " + std::to_string(columns) + " 像素超过 " + std::to_string(kMaxImageSide) + " 的上限",
            Error::Code::TooLarge);
    // Rows: Group 4 is told its count; Group 3 reads until the data ends. Either way at most the caps.
    const std::uint32_t row_cap =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(kMaxImageSide, kMaxImagePixels / columns));
    std::uint32_t rows = p.group4 ? std::min(p.rows, row_cap) : row_cap;
    // A Group 4 image with no row count stops here.
    if (rows == 0) return fail(kFailed);

    MemoryFile file{wrap(data, columns, rows, p.group4, p.two_d), 0};
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(opts, quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, quiet, nullptr);
    // "rm" opens the file for reading with memory mapping off.
    TIFF* tif = TIFFClientOpenExt("fax", "rm", &file, read_proc, write_proc, seek_proc, close_proc, size_proc, map_proc,
                                  unmap_proc, opts);
    // The options are only needed during the open.
    TIFFOpenOptionsFree(opts);
    if (!tif) return fail(kFailed);

    const tmsize_t line = TIFFScanlineSize(tif);
    // For one bit per pixel the scanline holds (columns + 7) / 8 bytes. The buffer has at least
    // one byte.
    std::vector<unsigned char> buf(static_cast<std::size_t>(std::max<tmsize_t>(line, 1)));
    std::vector<std::uint8_t> grey;
    std::uint32_t done = 0;
    for (std::uint32_t y = 0; y < rows; ++y) {
        // The first row libtiff cannot decode ends the loop. The rows already read are kept, and
        // the height becomes `done`.
        if (TIFFReadScanline(tif, buf.data(), y, 0) < 0) break;
        // A set bit is a black run; a white pixel is 255, a black one 0.
        for (std::uint32_t x = 0; x < columns; ++x) {
            // Pixel x sits in byte x / 8, most significant bit first: x = 10 is bit 5 of byte 1.
            const bool black = (buf[x / 8] >> (7 - x % 8)) & 1;
            std::uint8_t v = black ? 0 : 255;
            // BlackIs1 inverts every pixel.
            if (p.black_is_1) v = static_cast<std::uint8_t>(255 - v);
            grey.push_back(v);
        }
        ++done;
    }
    TIFFClose(tif);
    if (done == 0) return fail(kFailed);
    RgbImage img;
    img.width = columns;
    img.height = done;
    // Each grey value is written three times, as R, G and B.
    img.pixels.resize(grey.size() * 3);
    for (std::size_t i = 0; i < grey.size(); ++i)
        img.pixels[3 * i] = img.pixels[3 * i + 1] = img.pixels[3 * i + 2] = grey[i];
    return img;
}

}  // namespace quorl::pdf
