// Decoding image files into 8-bit RGB through the system codecs (libpng, libjpeg, libtiff, libwebp)
// and our own BMP reader. Every decoder reads the declared size first and checks it against the cap
// before it allocates the pixels, and then holds one full picture only: PNG, JPEG and TIFF pictures
// are converted row by row (or band by band) into the upright picture, a WebP with transparency in its
// own buffer. What a codec needs besides is kept within kCodecBytes (or what is left of kPeakBytes
// beside the picture, when that is more).
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
#include <tiffio.h>
#include <webp/decode.h>

#include "image_internal.h"
#include "quorl/image.h"
#include "jpeg_error.h"

namespace quorl::image {

Result<void> detail::check_size(std::uint64_t width, std::uint64_t height, std::uint32_t max_side) {
    if (width == 0 || height == 0) return damaged("图片的宽或高为 0");
    if (width > max_side || height > max_side)
        return fail("图片尺寸过大（" + std::to_string(width) + " × " + std::to_string(height) + " 像素），最大允许 " +
                        std::to_string(max_side) + " × " + std::to_string(max_side),
                    Error::Code::TooLarge);
    return {};
}

void detail::over_white(const std::uint8_t* rgba, std::size_t count, std::uint8_t* rgb) {
    for (std::size_t i = 0; i < count; ++i, rgba += 4, rgb += 3) {
        const unsigned a = rgba[3];
        const unsigned r = rgba[0], g = rgba[1], b = rgba[2];
        rgb[0] = static_cast<std::uint8_t>((r * a + 255u * (255u - a) + 127u) / 255u);
        rgb[1] = static_cast<std::uint8_t>((g * a + 255u * (255u - a) + 127u) / 255u);
        rgb[2] = static_cast<std::uint8_t>((b * a + 255u * (255u - a) + 127u) / 255u);
    }
}

namespace {

using detail::check_size;
using detail::damaged;
using detail::over_white;
using detail::Upright;

// Decoding a picture of the largest allowed size holds its 1.2 GB of pixels; everything else a codec
// keeps at once (a progressive JPEG's coefficients, a TIFF band) stays within the rest of this.
constexpr std::uint64_t kPeakBytes = 1'300'000'000;
constexpr std::uint64_t kCodecBytes = 96ull << 20;
std::uint64_t codec_allowance(std::uint64_t width, std::uint64_t height) {
    const std::uint64_t picture = width * height * 3;
    return std::max(kCodecBytes, picture < kPeakBytes ? kPeakBytes - picture : 0);
}

// More scans than any encoder writes (a progressive JPEG has about ten); each scan passes over the
// whole picture, so a file of thousands of tiny scans takes minutes.
constexpr int kMaxJpegScans = 100;
// The first component of a JPEG may be subsampled against the picture (rarely): it holds at least a
// quarter of the picture's 8 × 8 blocks.
constexpr std::uint64_t kMaxBlocksPerComponentShare = 4;

RgbImage blank(std::uint32_t width, std::uint32_t height) {
    RgbImage img;
    img.width = width;
    img.height = height;
    img.pixels.resize(static_cast<std::size_t>(width) * height * 3);
    return img;
}

// ---- PNG ----------------------------------------------------------------------------------------

struct PngSource {
    std::string_view bytes;
    std::size_t pos = 0;
};

// The decoder state lives outside the function that calls setjmp (see JpegRead).
struct PngRead {
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngSource source;
    std::string message;
    std::string too_large;
    std::vector<std::uint8_t> row, rgb;
    std::optional<Upright> out;
};

void png_read_bytes(png_structp png, png_bytep out, png_size_t n) {
    auto* s = static_cast<PngSource*>(png_get_io_ptr(png));
    if (n > s->bytes.size() - s->pos) png_error(png, "unexpected end of file");
    std::memcpy(out, s->bytes.data() + s->pos, n);
    s->pos += n;
}
void png_fail(png_structp png, png_const_charp message) {
    static_cast<PngRead*>(png_get_error_ptr(png))->message = message ? message : "";
    png_longjmp(png, 1);
}
void png_quiet(png_structp, png_const_charp) {}

// The bytes of a PNG's image data chunks (IDAT) as far as the file holds them.
std::uint64_t png_data_bytes(std::string_view b) {
    std::uint64_t total = 0;
    for (std::size_t at = 8; at + 8 <= b.size();) {
        const auto u = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(b[i])); };
        const std::uint64_t length = (u(at) << 24) | (u(at + 1) << 16) | (u(at + 2) << 8) | u(at + 3);
        const std::string_view type = b.substr(at + 4, 4);
        const std::uint64_t held = std::min<std::uint64_t>(length, b.size() - (at + 8));
        if (type == "IDAT") total += held;
        if (type == "IEND" || length > b.size()) break;
        at += 12 + static_cast<std::size_t>(length);
    }
    return total;
}

// Deflate makes at most 258 bytes of two bits: 1032 bytes per stored byte, and a little for the
// stream's head and its blocks.
constexpr std::uint64_t kDeflateRatio = 1032;
constexpr std::uint64_t kDeflateSlack = 1024;

bool png_run(PngRead& r, std::uint32_t max_side, std::uint64_t max_pixels) {
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_set_read_fn(r.png, &r.source, png_read_bytes);
    png_read_info(r.png, r.info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(r.png, r.info, &w, &h, &depth, &colour, &interlace, nullptr, nullptr);
    if (auto ok = check_size(w, h, max_side); !ok) {
        r.too_large = ok.error().message();
        return false;
    }
    // A file too short to hold the rows it declares (a truncated or crafted one) is refused before the
    // picture is allocated: its data, inflated at the most deflate can give, must fill them.
    const std::uint64_t row_bytes = (std::uint64_t{w} * png_get_channels(r.png, r.info) * depth + 7) / 8 + 1;
    if (std::uint64_t{h} * row_bytes > png_data_bytes(r.source.bytes) * kDeflateRatio + kDeflateSlack) {
        r.message = "the file holds too little image data for its size (truncated?)";
        return false;
    }
    int orientation = 1;
#ifdef PNG_eXIf_SUPPORTED
    png_bytep exif = nullptr;
    png_uint_32 exif_size = 0;
    if (png_get_eXIf_1(r.png, r.info, &exif_size, &exif) && exif)
        orientation = detail::tiff_orientation(std::string_view(reinterpret_cast<const char*>(exif), exif_size));
#endif
    // Everything as 8-bit RGB, with alpha where the picture has any transparency.
    if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(r.png);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(r.png);
    if (png_get_valid(r.png, r.info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(r.png);
    if (depth == 16) png_set_scale_16(r.png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(r.png);
    const int passes = png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    const int channels = png_get_channels(r.png, r.info);
    if ((channels != 3 && channels != 4) || png_get_rowbytes(r.png, r.info) != static_cast<std::size_t>(w) * channels) {
        r.message = "unexpected pixel layout";
        return false;
    }
    r.row.resize(static_cast<std::size_t>(w) * channels);
    r.rgb.resize(static_cast<std::size_t>(w) * 3);
    r.out.emplace(w, h, orientation, detail::shrink_for(w, h, max_pixels));
    if (passes == 1) {
        for (png_uint_32 y = 0; y < h; ++y) {
            png_read_row(r.png, r.row.data(), nullptr);
            if (channels == 4) over_white(r.row.data(), w, r.rgb.data());
            r.out->put_row(y, channels == 4 ? r.rgb.data() : r.row.data());
        }
        return true;
    }
    // Interlaced: every pass delivers its own pixels of its own rows, each pixel once; they are laid
    // over white and placed as they come.
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < h; ++y) {
            png_read_row(r.png, r.row.data(), nullptr);
            if (!PNG_ROW_IN_INTERLACE_PASS(y, pass)) continue;
            for (png_uint_32 x = PNG_PASS_START_COL(pass); x < w; x += 1u << PNG_PASS_COL_SHIFT(pass)) {
                const std::uint8_t* p = r.row.data() + static_cast<std::size_t>(x) * channels;
                std::uint8_t px[3] = {p[0], p[1], p[2]};
                if (channels == 4) over_white(p, 1, px);
                r.out->put(x, y, px);
            }
        }
    return true;
}

Result<RgbImage> decode_png(std::string_view bytes, std::uint32_t max_side, std::uint64_t max_pixels) {
    auto r = std::make_unique<PngRead>();
    r->source.bytes = bytes;
    r->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, r.get(), png_fail, png_quiet);
    if (!r->png) return damaged("out of memory");
    r->info = png_create_info_struct(r->png);
    const bool ok = r->info && png_run(*r, max_side, max_pixels);
    png_destroy_read_struct(&r->png, r->info ? &r->info : nullptr, nullptr);
    if (!r->too_large.empty()) return fail(r->too_large, Error::Code::TooLarge);
    if (!ok) return damaged(r->message);
    return r->out->take();
}

// ---- JPEG ---------------------------------------------------------------------------------------

void jpeg_quiet(j_common_ptr, int) {}

// Stops a JPEG whose scans run past kMaxJpegScans (the decoder calls this as it reads).
struct ScanCheck {
    jpeg_progress_mgr mgr;
    JpegError* err = nullptr;
    bool exceeded = false;
};
void check_scans(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number <= kMaxJpegScans) return;
    auto* check = reinterpret_cast<ScanCheck*>(cinfo->progress);
    check->exceeded = true;
    std::longjmp(check->err->jump, 1);
}

// The decompressor state lives outside the function that calls setjmp, so nothing with a destructor
// is skipped by the jump.
struct JpegRead {
    jpeg_decompress_struct cinfo;
    JpegError err;
    ScanCheck scans;
    std::vector<std::uint8_t> row;
    std::optional<Upright> out;
};

// The orientation of the picture's EXIF block (APP1 "Exif\0\0"), 1 without one.
int jpeg_orientation(const jpeg_decompress_struct& cinfo) {
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        if (m->marker != JPEG_APP0 + 1 || m->data_length < 6) continue;
        const std::string_view data(reinterpret_cast<const char*>(m->data), m->data_length);
        if (data.substr(0, 6) == std::string_view("Exif\0\0", 6)) return detail::tiff_orientation(data.substr(6));
    }
    return 1;
}

bool jpeg_run(JpegRead& r, std::string_view bytes, std::uint32_t max_side, std::uint64_t max_pixels,
              std::string& too_large) {
    if (setjmp(r.err.jump)) return false;
    jpeg_create_decompress(&r.cinfo);
    r.cinfo.progress = &r.scans.mgr;
    jpeg_mem_src(&r.cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_save_markers(&r.cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&r.cinfo, TRUE);
    if (auto ok = check_size(r.cinfo.image_width, r.cinfo.image_height, max_side); !ok) {
        too_large = ok.error().message();
        return false;
    }
    // A Huffman-coded file spends at least a bit on every block of its first component: a file too
    // short for its declared size (truncated or crafted) is refused before the picture is allocated.
    if (!r.cinfo.arith_code) {
        const std::uint64_t blocks =
            ((std::uint64_t{r.cinfo.image_width} + 7) / 8) * ((std::uint64_t{r.cinfo.image_height} + 7) / 8);
        if (bytes.size() < blocks / 8 / kMaxBlocksPerComponentShare) {
            std::snprintf(r.err.message, sizeof r.err.message, "%s",
                          "the file holds too little image data for its size (truncated?)");
            return false;
        }
    }
    const bool cmyk = r.cinfo.jpeg_color_space == JCS_CMYK || r.cinfo.jpeg_color_space == JCS_YCCK;
    r.cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    // libjpeg's own limit on its work memory: a progressive JPEG keeps all its coefficients.
    r.cinfo.mem->max_memory_to_use = static_cast<long>(codec_allowance(r.cinfo.image_width, r.cinfo.image_height));
    // A picture larger than it is used at is decoded smaller, in M/8 steps (the decoder's own scaling
    // of its blocks), and shrunk further as its rows come when even 1/8 is too large.
    if (max_pixels > 0) {
        const std::uint64_t w0 = r.cinfo.image_width, h0 = r.cinfo.image_height;
        unsigned m = 8;
        while (m > 1 && ((w0 * m + 7) / 8) * ((h0 * m + 7) / 8) > max_pixels) --m;
        r.cinfo.scale_num = m;
        r.cinfo.scale_denom = 8;
    }
    jpeg_start_decompress(&r.cinfo);
    const std::uint32_t w = r.cinfo.output_width, h = r.cinfo.output_height;
    const int comps = r.cinfo.output_components;
    if (comps != (cmyk ? 4 : 3)) {
        std::snprintf(r.err.message, sizeof r.err.message, "unexpected %d colour components", comps);
        return false;
    }
    r.out.emplace(w, h, jpeg_orientation(r.cinfo), detail::shrink_for(w, h, max_pixels));
    r.row.resize(static_cast<std::size_t>(w) * comps);
    const bool adobe_inverted = cmyk && r.cinfo.saw_Adobe_marker;
    while (r.cinfo.output_scanline < h) {
        const std::uint32_t y = r.cinfo.output_scanline;
        // An upright RGB picture is decoded straight into its rows.
        std::uint8_t* direct = cmyk ? nullptr : r.out->direct_row(y);
        JSAMPROW rows[1] = {direct ? direct : r.row.data()};
        if (jpeg_read_scanlines(&r.cinfo, rows, 1) != 1) break;
        if (direct) continue;
        if (cmyk) {
            for (std::uint32_t x = 0; x < w; ++x) {
                unsigned c = r.row[x * 4], m = r.row[x * 4 + 1], yy = r.row[x * 4 + 2], k = r.row[x * 4 + 3];
                if (!adobe_inverted) c = 255 - c, m = 255 - m, yy = 255 - yy, k = 255 - k;
                // In place: pixel x's three bytes lie no further on than its four.
                r.row[x * 3] = static_cast<std::uint8_t>((c * k + 127) / 255);
                r.row[x * 3 + 1] = static_cast<std::uint8_t>((m * k + 127) / 255);
                r.row[x * 3 + 2] = static_cast<std::uint8_t>((yy * k + 127) / 255);
            }
        }
        r.out->put_row(y, r.row.data());
    }
    jpeg_finish_decompress(&r.cinfo);
    return true;
}

// ---- TIFF ---------------------------------------------------------------------------------------

struct TiffSource {
    std::string_view bytes;
    std::uint64_t pos = 0;
    std::string error;
};

tmsize_t tiff_read(thandle_t h, void* buf, tmsize_t size) {
    auto* s = static_cast<TiffSource*>(h);
    if (size <= 0 || s->pos >= s->bytes.size()) return 0;
    const std::uint64_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(size), s->bytes.size() - s->pos);
    std::memcpy(buf, s->bytes.data() + s->pos, n);
    s->pos += n;
    return static_cast<tmsize_t>(n);
}
tmsize_t tiff_write(thandle_t, void*, tmsize_t) { return 0; }
toff_t tiff_seek(thandle_t h, toff_t off, int whence) {
    auto* s = static_cast<TiffSource*>(h);
    std::uint64_t base = whence == SEEK_CUR ? s->pos : whence == SEEK_END ? s->bytes.size() : 0;
    if (off > UINT64_MAX - base) return static_cast<toff_t>(-1);
    s->pos = base + off;
    return s->pos;
}
int tiff_close(thandle_t) { return 0; }
toff_t tiff_size(thandle_t h) { return static_cast<TiffSource*>(h)->bytes.size(); }
int tiff_map(thandle_t, void**, toff_t*) { return 0; }
void tiff_unmap(thandle_t, void*, toff_t) {}

int tiff_error(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    auto* s = static_cast<TiffSource*>(user);
    if (s->error.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, fmt, ap);
        s->error = (module && *module ? std::string(module) + ": " : std::string()) + text;
    }
    return 1;
}
int tiff_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Releases a TIFFRGBAImage begun on a file.
struct RgbaEnd {
    TIFFRGBAImage* img;
    ~RgbaEnd() { TIFFRGBAImageEnd(img); }
};

// An open TIFF file (warnings silenced, errors kept in its source).
struct TiffFile {
    TiffSource src;
    std::unique_ptr<TIFF, void (*)(TIFF*)> tif{nullptr, TIFFClose};
};

Result<std::unique_ptr<TiffFile>> open_tiff(std::string_view bytes) {
    auto file = std::make_unique<TiffFile>();
    file->src = TiffSource{bytes, 0, {}};
    std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> opts(TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
    if (!opts) return damaged("out of memory");
    TIFFOpenOptionsSetErrorHandlerExtR(opts.get(), tiff_error, &file->src);
    TIFFOpenOptionsSetWarningHandlerExtR(opts.get(), tiff_warning, &file->src);
    // No single allocation of the codec beyond what a band may take.
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts.get(), static_cast<tmsize_t>(kPeakBytes));
    file->tif.reset(TIFFClientOpenExt("image", "rm", &file->src, tiff_read, tiff_write, tiff_seek, tiff_close,
                                      tiff_size, tiff_map, tiff_unmap, opts.get()));
    if (!file->tif) return damaged(file->src.error.empty() ? "not a TIFF file" : file->src.error);
    return file;
}

// The picture of the TIFF file's current directory.
Result<RgbImage> tiff_picture(TiffFile& file, std::uint32_t max_side, std::uint64_t max_pixels) {
    TIFF* tif = file.tif.get();
    TiffSource& src = file.src;
    std::uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    if (auto ok = check_size(w, h, max_side); !ok) return std::unexpected(ok.error());
    char reason[1024] = {};
    if (!TIFFRGBAImageOK(tif, reason)) return damaged(reason);
    TIFFRGBAImage rgba{};
    if (!TIFFRGBAImageBegin(&rgba, tif, 0, reason)) return damaged(reason);
    RgbaEnd end{&rgba};
    // Rows come as stored; the recorded orientation is applied as they are placed.
    const int orientation = rgba.orientation;
    rgba.req_orientation = rgba.orientation;

    // The picture is read a band at a time: a strip's or a tile row's worth of rows, so that each is
    // decoded once. A band and the codec's buffer for it must fit beside the picture.
    std::uint32_t band = 0;
    std::uint64_t block = 0;
    if (TIFFIsTiled(tif)) {
        TIFFGetFieldDefaulted(tif, TIFFTAG_TILELENGTH, &band);
        block = static_cast<std::uint64_t>(TIFFTileSize64(tif));
    } else {
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &band);
        block = static_cast<std::uint64_t>(TIFFStripSize64(tif));
    }
    band = std::clamp<std::uint32_t>(band, 1, h);
    const std::uint64_t need = static_cast<std::uint64_t>(w) * band * 4 + block;
    if (need > codec_allowance(w, h))
        return fail("TIFF 图片的数据块太大（每块 " + std::to_string(band) + " 行 × " + std::to_string(w) +
                        " 像素），请另存为 PNG 或 JPEG 后再试",
                    Error::Code::TooLarge);
    std::vector<std::uint32_t> raster(static_cast<std::size_t>(w) * band);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * 3);
    Upright out(w, h, orientation, detail::shrink_for(w, h, max_pixels));
    for (std::uint32_t y0 = 0; y0 < h; y0 += band) {
        const std::uint32_t rows = std::min(band, h - y0);
        rgba.row_offset = static_cast<int>(y0);
        rgba.col_offset = 0;
        if (!TIFFRGBAImageGet(&rgba, raster.data(), w, rows))
            return damaged(src.error.empty() ? "the TIFF pixels cannot be read" : src.error);
        for (std::uint32_t r = 0; r < rows; ++r) {
            const std::uint32_t* row = raster.data() + static_cast<std::size_t>(r) * w;
            for (std::uint32_t x = 0; x < w; ++x) {
                const std::uint32_t p = row[x];
                const std::uint8_t px[4] = {
                    static_cast<std::uint8_t>(TIFFGetR(p)), static_cast<std::uint8_t>(TIFFGetG(p)),
                    static_cast<std::uint8_t>(TIFFGetB(p)), static_cast<std::uint8_t>(TIFFGetA(p))};
                over_white(px, 1, rgb.data() + static_cast<std::size_t>(x) * 3);
            }
            out.put_row(y0 + r, rgb.data());
        }
    }
    return out.take();
}

Result<RgbImage> decode_tiff(std::string_view bytes, std::uint32_t max_side, std::uint64_t max_pixels) {
    auto file = open_tiff(bytes);
    if (!file) return std::unexpected(std::move(file.error()));
    return tiff_picture(**file, max_side, max_pixels);
}

// ---- WebP ---------------------------------------------------------------------------------------

Result<RgbImage> decode_webp(std::string_view bytes, std::uint32_t max_side, std::uint64_t max_pixels) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(data, bytes.size(), &features) != VP8_STATUS_OK) return damaged("not a valid WebP file");
    // An animation's frames cannot be shown as one picture, and its first frame alone would hide the
    // others.
    if (features.has_animation) return fail(kAnimatedWebPMessage, Error::Code::Unsupported);
    if (auto ok = check_size(static_cast<std::uint64_t>(features.width), static_cast<std::uint64_t>(features.height),
                             max_side);
        !ok)
        return std::unexpected(ok.error());
    // A picture larger than it is used at is decoded at the smaller size by the decoder's own scaling.
    const std::uint32_t f = detail::shrink_for(static_cast<std::uint64_t>(features.width),
                                               static_cast<std::uint64_t>(features.height), max_pixels);
    const int w = (features.width + static_cast<int>(f) - 1) / static_cast<int>(f);
    const int h = (features.height + static_cast<int>(f) - 1) / static_cast<int>(f);
    RgbImage img = blank(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
    const std::size_t pixels = static_cast<std::size_t>(w) * h;
    // With transparency: decoded as RGBA into the picture's own buffer, then laid over white in place
    // (the buffer keeps its larger capacity; no second picture is made).
    const bool alpha = features.has_alpha != 0;
    img.pixels.resize(pixels * (alpha ? 4 : 3));
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return damaged("the WebP decoder cannot start");
    if (f > 1) {
        config.options.use_scaling = 1;
        config.options.scaled_width = w;
        config.options.scaled_height = h;
    }
    config.output.colorspace = alpha ? MODE_RGBA : MODE_RGB;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = img.pixels.data();
    config.output.u.RGBA.stride = w * (alpha ? 4 : 3);
    config.output.u.RGBA.size = img.pixels.size();
    const VP8StatusCode status = WebPDecode(data, bytes.size(), &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) return damaged("the WebP data cannot be decoded");
    if (alpha) {
        over_white(img.pixels.data(), pixels, img.pixels.data());
        img.pixels.resize(pixels * 3);
    }
    return img;
}

}  // namespace

std::optional<Format> sniff(std::string_view b) {
    auto starts = [&](std::string_view magic) { return b.substr(0, magic.size()) == magic; };
    if (starts("\x89PNG\r\n\x1a\n")) return Format::Png;
    if (starts("\xFF\xD8\xFF")) return Format::Jpeg;
    if (starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4))) return Format::Tiff;
    if (starts("BM")) return Format::Bmp;
    if (b.size() >= 12 && starts("RIFF") && b.substr(8, 4) == "WEBP") return Format::WebP;
    return std::nullopt;
}

Result<RgbImage> decode_jpeg(std::string_view bytes, std::uint32_t max_side, std::uint64_t max_pixels) {
    auto r = std::make_unique<JpegRead>();
    r->cinfo.err = jpeg_std_error(&r->err.mgr);
    r->err.mgr.error_exit = jpeg_fail;
    r->err.mgr.emit_message = jpeg_quiet;
    r->err.message[0] = '\0';
    r->scans.mgr.progress_monitor = check_scans;
    r->scans.err = &r->err;
    std::string too_large;
    const bool ok = jpeg_run(*r, bytes, max_side, max_pixels, too_large);
    const int code = r->err.mgr.msg_code;
    const std::uint64_t w = r->cinfo.image_width, h = r->cinfo.image_height;
    jpeg_destroy_decompress(&r->cinfo);
    if (!too_large.empty()) return fail(too_large, Error::Code::TooLarge);
    if (r->scans.exceeded)
        return fail(
            "JPEG 图片的扫描段超过 " + std::to_string(kMaxJpegScans) + " 个，可能已损坏或是特意构造的文件，不予打开",
            Error::Code::TooLarge);
    if (!ok && (code == JERR_NO_BACKING_STORE || code == JERR_OUT_OF_MEMORY))
        return fail("图片太大（" + std::to_string(w) + " × " + std::to_string(h) +
                        " 像素），这种渐进式 JPEG 解码所需的内存超出上限，请另存为普通 JPEG 或 PNG 后再试",
                    Error::Code::TooLarge);
    if (!ok) return damaged(r->err.message);
    return r->out->take();
}

Result<std::vector<RgbImage>> decode_pages(std::string_view bytes, std::uint32_t max_side, std::size_t max_pages,
                                           std::uint64_t max_pixels) {
    std::vector<RgbImage> pages;
    if (sniff(bytes) != Format::Tiff) {
        auto page = decode(bytes, max_side, max_pixels);
        if (!page) return std::unexpected(std::move(page.error()));
        pages.push_back(std::move(*page));
        return pages;
    }
    auto file = open_tiff(bytes);
    if (!file) return std::unexpected(std::move(file.error()));
    TIFF* tif = (*file)->tif.get();
    const tdir_t count = TIFFNumberOfDirectories(tif);
    // A directory the chain points to and the file does not hold is a page lost: the file is damaged.
    if (!(*file)->src.error.empty()) {
        auto lost = damaged((*file)->src.error);
        lost.error().context("第 " + std::to_string(count + 1) + " 页");
        return lost;
    }
    if (count > max_pages)
        return fail("这个 TIFF 有 " + std::to_string(count) + " 页，超过了一次能识别的 " + std::to_string(max_pages) +
                        " 页：请先拆成几个小一些的文件再打开",
                    Error::Code::TooLarge);
    for (tdir_t d = 0; d < count; ++d) {
        // A page that cannot be read fails the whole file: a copy without it would pass for whole.
        if (!TIFFSetDirectory(tif, d)) {
            auto lost = damaged((*file)->src.error.empty() ? "the directory cannot be read" : (*file)->src.error);
            lost.error().context("第 " + std::to_string(d + 1) + " 页");
            return lost;
        }
        auto page = tiff_picture(**file, max_side, max_pixels);
        if (!page) return std::unexpected(std::move(page.error().context("第 " + std::to_string(d + 1) + " 页")));
        pages.push_back(std::move(*page));
    }
    if (pages.empty()) return damaged("the TIFF file has no picture");
    return pages;
}

Result<RgbImage> decode(std::string_view bytes, std::uint32_t max_side, std::uint64_t max_pixels) {
    const auto format = sniff(bytes);
    if (!format) return fail("不支持的图片格式", Error::Code::Unsupported);
    switch (*format) {
        case Format::Png: return decode_png(bytes, max_side, max_pixels);
        case Format::Jpeg: return decode_jpeg(bytes, max_side, max_pixels);
        case Format::Tiff: return decode_tiff(bytes, max_side, max_pixels);
        case Format::Bmp: {
            // A BMP holds every pixel uncompressed: the file is as large as the picture already.
            auto img = detail::decode_bmp(bytes, max_side);
            if (!img) return img;
            const std::uint32_t f = detail::shrink_for(img->width, img->height, max_pixels);
            if (f == 1) return img;
            return resize(*img, (img->width + f - 1) / f, (img->height + f - 1) / f);
        }
        case Format::WebP: return decode_webp(bytes, max_side, max_pixels);
    }
    return fail("不支持的图片格式", Error::Code::Unsupported);
}

}  // namespace quorl::image
