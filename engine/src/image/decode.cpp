// Decoding image files into 8-bit RGB through the system codecs (libpng, libjpeg, libtiff, libwebp)
// and our own BMP reader. Every decoder reads the declared size first and checks it against the cap
// before it allocates the pixels.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>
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

namespace {

using detail::check_size;
using detail::damaged;

RgbImage blank(std::uint32_t width, std::uint32_t height) {
    RgbImage img;
    img.width = width;
    img.height = height;
    img.pixels.resize(static_cast<std::size_t>(width) * height * 3);
    return img;
}

// RGBA (straight alpha) laid over white into RGB.
void over_white(const std::uint8_t* rgba, std::size_t count, std::uint8_t* rgb) {
    for (std::size_t i = 0; i < count; ++i, rgba += 4, rgb += 3) {
        const unsigned a = rgba[3];
        for (int c = 0; c < 3; ++c) rgb[c] = static_cast<std::uint8_t>((rgba[c] * a + 255u * (255u - a) + 127u) / 255u);
    }
}

// ---- PNG ----------------------------------------------------------------------------------------

Result<RgbImage> decode_png(std::string_view bytes, std::uint32_t max_side) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
        return damaged(png.message);
    struct Free {
        png_image* p;
        ~Free() { png_image_free(p); }
    } guard{&png};
    if (auto ok = check_size(png.width, png.height, max_side); !ok) return std::unexpected(ok.error());
    const bool alpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    png.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    const std::size_t channels = alpha ? 4 : 3;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(png.width) * png.height * channels);
    if (!png_image_finish_read(&png, nullptr, buffer.data(), 0, nullptr)) return damaged(png.message);
    RgbImage img;
    img.width = png.width;
    img.height = png.height;
    if (alpha) {
        img.pixels.resize(static_cast<std::size_t>(png.width) * png.height * 3);
        over_white(buffer.data(), static_cast<std::size_t>(png.width) * png.height, img.pixels.data());
    } else {
        img.pixels = std::move(buffer);
    }
    return img;
}

// ---- JPEG ---------------------------------------------------------------------------------------

void jpeg_quiet(j_common_ptr, int) {}

// The decompressor state lives outside the function that calls setjmp, so nothing with a destructor
// is skipped by the jump.
struct JpegRead {
    jpeg_decompress_struct cinfo;
    JpegError err;
    std::vector<std::uint8_t> row;
    RgbImage img;
};

bool jpeg_run(JpegRead& r, std::string_view bytes, std::uint32_t max_side, std::string& too_large) {
    if (setjmp(r.err.jump)) return false;
    jpeg_create_decompress(&r.cinfo);
    jpeg_mem_src(&r.cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&r.cinfo, TRUE);
    if (auto ok = check_size(r.cinfo.image_width, r.cinfo.image_height, max_side); !ok) {
        too_large = ok.error().message();
        return false;
    }
    const bool cmyk = r.cinfo.jpeg_color_space == JCS_CMYK || r.cinfo.jpeg_color_space == JCS_YCCK;
    r.cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    // libjpeg's own limit on its work memory: a progressive JPEG keeps all coefficients.
    r.cinfo.mem->max_memory_to_use = static_cast<long>(std::min<std::uint64_t>(
        static_cast<std::uint64_t>(max_side) * max_side * 6 + (64u << 20), 2000ull << 20));
    jpeg_start_decompress(&r.cinfo);
    const std::uint32_t w = r.cinfo.output_width, h = r.cinfo.output_height;
    const int comps = r.cinfo.output_components;
    if (comps != (cmyk ? 4 : 3)) {
        std::snprintf(r.err.message, sizeof r.err.message, "unexpected %d colour components", comps);
        return false;
    }
    r.img = blank(w, h);
    r.row.resize(static_cast<std::size_t>(w) * comps);
    const bool adobe_inverted = cmyk && r.cinfo.saw_Adobe_marker;
    while (r.cinfo.output_scanline < h) {
        const std::uint32_t y = r.cinfo.output_scanline;
        JSAMPROW rows[1] = {r.row.data()};
        if (jpeg_read_scanlines(&r.cinfo, rows, 1) != 1) break;
        std::uint8_t* out = r.img.pixels.data() + static_cast<std::size_t>(y) * w * 3;
        if (!cmyk) {
            std::memcpy(out, r.row.data(), static_cast<std::size_t>(w) * 3);
            continue;
        }
        for (std::uint32_t x = 0; x < w; ++x) {
            unsigned c = r.row[x * 4], m = r.row[x * 4 + 1], yy = r.row[x * 4 + 2], k = r.row[x * 4 + 3];
            if (!adobe_inverted) c = 255 - c, m = 255 - m, yy = 255 - yy, k = 255 - k;
            out[x * 3] = static_cast<std::uint8_t>((c * k + 127) / 255);
            out[x * 3 + 1] = static_cast<std::uint8_t>((m * k + 127) / 255);
            out[x * 3 + 2] = static_cast<std::uint8_t>((yy * k + 127) / 255);
        }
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

Result<RgbImage> decode_tiff(std::string_view bytes, std::uint32_t max_side) {
    TiffSource src{bytes, 0, {}};
    std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> opts(TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
    if (!opts) return damaged("out of memory");
    TIFFOpenOptionsSetErrorHandlerExtR(opts.get(), tiff_error, &src);
    TIFFOpenOptionsSetWarningHandlerExtR(opts.get(), tiff_warning, &src);
    // No single allocation of the codec beyond what the largest allowed page needs.
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts.get(), static_cast<tmsize_t>(max_side) * max_side * 4 + 4096);
    std::unique_ptr<TIFF, void (*)(TIFF*)> tif(
        TIFFClientOpenExt("image", "rm", &src, tiff_read, tiff_write, tiff_seek, tiff_close, tiff_size, tiff_map,
                          tiff_unmap, opts.get()),
        TIFFClose);
    if (!tif) return damaged(src.error.empty() ? "not a TIFF file" : src.error);
    std::uint32_t w = 0, h = 0;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
    if (auto ok = check_size(w, h, max_side); !ok) return std::unexpected(ok.error());
    char reason[1024] = {};
    if (!TIFFRGBAImageOK(tif.get(), reason)) return damaged(reason);
    std::vector<std::uint32_t> raster(static_cast<std::size_t>(w) * h);
    if (!TIFFReadRGBAImageOriented(tif.get(), w, h, raster.data(), ORIENTATION_TOPLEFT, 0))
        return damaged(src.error.empty() ? "the TIFF pixels cannot be read" : src.error);
    RgbImage img = blank(w, h);
    for (std::size_t i = 0; i < raster.size(); ++i) {
        const std::uint32_t p = raster[i];
        const std::uint8_t px[4] = {static_cast<std::uint8_t>(TIFFGetR(p)), static_cast<std::uint8_t>(TIFFGetG(p)),
                                    static_cast<std::uint8_t>(TIFFGetB(p)), static_cast<std::uint8_t>(TIFFGetA(p))};
        over_white(px, 1, img.pixels.data() + i * 3);
    }
    return img;
}

// ---- WebP ---------------------------------------------------------------------------------------

Result<RgbImage> decode_webp(std::string_view bytes, std::uint32_t max_side) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    int w = 0, h = 0;
    if (!WebPGetInfo(data, bytes.size(), &w, &h)) return damaged("not a valid WebP file");
    if (auto ok = check_size(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h), max_side); !ok)
        return std::unexpected(ok.error());
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
    if (!WebPDecodeRGBAInto(data, bytes.size(), rgba.data(), rgba.size(), w * 4))
        return damaged("the WebP data cannot be decoded");
    RgbImage img = blank(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
    over_white(rgba.data(), static_cast<std::size_t>(w) * h, img.pixels.data());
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

Result<RgbImage> decode_jpeg(std::string_view bytes, std::uint32_t max_side) {
    auto r = std::make_unique<JpegRead>();
    r->cinfo.err = jpeg_std_error(&r->err.mgr);
    r->err.mgr.error_exit = jpeg_fail;
    r->err.mgr.emit_message = jpeg_quiet;
    r->err.message[0] = '\0';
    std::string too_large;
    const bool ok = jpeg_run(*r, bytes, max_side, too_large);
    jpeg_destroy_decompress(&r->cinfo);
    if (!too_large.empty()) return fail(too_large, Error::Code::TooLarge);
    if (!ok) return damaged(r->err.message);
    return std::move(r->img);
}

Result<RgbImage> decode(std::string_view bytes, std::uint32_t max_side) {
    const auto format = sniff(bytes);
    if (!format) return fail("不支持的图片格式", Error::Code::Unsupported);
    switch (*format) {
        case Format::Png: return decode_png(bytes, max_side);
        case Format::Jpeg: return decode_jpeg(bytes, max_side);
        case Format::Tiff: return decode_tiff(bytes, max_side);
        case Format::Bmp: return detail::decode_bmp(bytes, max_side);
        case Format::WebP: return decode_webp(bytes, max_side);
    }
    return fail("不支持的图片格式", Error::Code::Unsupported);
}

}  // namespace quorl::image
