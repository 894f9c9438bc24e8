// Encoding RGB images as JPEG (libjpeg) and PNG (libpng), into memory.
#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <jpeglib.h>
#include <png.h>

#include "quorl/image.h"
#include "jpeg_error.h"

namespace quorl::image {

namespace {

// Compressor, error manager and output buffer are kept in one object that outlives jpeg_run, so
// encode_jpeg can destroy the compressor and free the buffer whether jpeg_run returned normally or
// through the longjmp.
struct JpegWrite {
    jpeg_compress_struct cinfo;
    JpegError err;
    unsigned char* out = nullptr;
    unsigned long size = 0;
};

bool jpeg_run(JpegWrite& w, const RgbImage& image, int quality) {
    // jpeg_fail longjmps back here with 1 on any libjpeg error. This frame is live during every
    // libjpeg call below, so the jump always lands here, and the caller then cleans up.
    if (setjmp(w.err.jump)) return false;
    jpeg_create_compress(&w.cinfo);
    // libjpeg allocates and grows the output buffer itself and stores its pointer and length in
    // w.out and w.size, which encode_jpeg later frees with std::free.
    jpeg_mem_dest(&w.cinfo, &w.out, &w.size);
    w.cinfo.image_width = image.width;
    w.cinfo.image_height = image.height;
    w.cinfo.input_components = 3;
    w.cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&w.cinfo);
    jpeg_set_quality(&w.cinfo, quality, TRUE);
    jpeg_start_compress(&w.cinfo, TRUE);
    while (w.cinfo.next_scanline < w.cinfo.image_height) {
        // Row y starts y × width × 3 bytes in, e.g. row 2 of a 100-wide picture at byte 600. The
        // product is taken in size_t so large pictures do not wrap. The const_cast only fits
        // libjpeg's non-const row type.
        JSAMPROW row[1] = {const_cast<JSAMPLE*>(image.pixels.data() +
                                                static_cast<std::size_t>(w.cinfo.next_scanline) * image.width * 3)};
        // next_scanline advances by the rows libjpeg accepted, which is what ends the loop.
        jpeg_write_scanlines(&w.cinfo, row, 1);
    }
    jpeg_finish_compress(&w.cinfo);
    return true;
}

// A 4 × 2 picture, for example, must carry exactly 24 bytes.
Result<void> check_image(const RgbImage& image) {
    if (image.width == 0 || image.height == 0) return fail("图片编码失败: empty image");
    if (image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 3)
        return fail("图片编码失败: pixel buffer does not match the image size");
    return {};
}

}  // namespace

Result<std::string> encode_jpeg(const RgbImage& image, int quality) {
    if (auto ok = check_image(image); !ok) return std::unexpected(ok.error());
    if (image.width > JPEG_MAX_DIMENSION || image.height > JPEG_MAX_DIMENSION)
        return fail("图片编码失败: image too large for JPEG");
    auto w = std::make_unique<JpegWrite>();
    // The error manager is set before jpeg_create_compress runs inside jpeg_run, and error_exit is
    // replaced so errors jump back rather than exit the process.
    w->cinfo.err = jpeg_std_error(&w->err.mgr);
    w->err.mgr.error_exit = jpeg_fail;
    w->err.message[0] = '\0';
    // Quality is clamped, so 0 becomes 1 and 150 becomes 100.
    const bool ok = jpeg_run(*w, image, std::clamp(quality, 1, 100));
    jpeg_destroy_compress(&w->cinfo);
    std::string bytes;
    // The buffer may be allocated even when compression failed, so it is freed on both paths.
    if (ok && w->out) bytes.assign(reinterpret_cast<const char*>(w->out), w->size);
    std::free(w->out);
    if (!ok) return fail(std::string("图片编码失败: ") + w->err.message);
    return bytes;
}

Result<std::string> encode_png(const RgbImage& image) {
    if (auto ok = check_image(image); !ok) return std::unexpected(ok.error());
    png_image png;
    // Zeroing is needed because the simplified libpng API expects an empty structure apart from
    // the fields set below.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width;
    png.height = image.height;
    png.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // The first call passes no buffer and only measures the encoded size. A row stride of 0 means
    // tightly packed RGB rows.
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels.data(), 0, nullptr))
        return fail(std::string("图片编码失败: ") + png.message);
    std::string bytes(size, '\0');
    if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, image.pixels.data(), 0, nullptr))
        return fail(std::string("图片编码失败: ") + png.message);
    // The second call stores the length it actually wrote.
    bytes.resize(size);
    return bytes;
}

}  // namespace quorl::image
