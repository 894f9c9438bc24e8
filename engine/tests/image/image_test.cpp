// The image module: decoding by content, the size cap checked before decoding, damaged files,
// alpha over white, encoding, the triangle resize and the quarter turns.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <csetjmp>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <webp/encode.h>
#include <zlib.h>

#include "image/image_internal.h"
#include "quorl/image.h"

namespace {

using quorl::Error;
using quorl::RgbImage;
namespace image = quorl::image;
namespace detail = quorl::image::detail;

// A w × h image whose pixel (x, y) is (x·40 + y, y·50, 200 − x − y): every pixel distinct.
RgbImage pattern(std::uint32_t w, std::uint32_t h) {
    RgbImage img{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 3)};
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = img.pixels.data() + (static_cast<std::size_t>(y) * w + x) * 3;
            p[0] = static_cast<std::uint8_t>(x * 40 + y), p[1] = static_cast<std::uint8_t>(y * 50),
            p[2] = static_cast<std::uint8_t>(200 - x - y);
        }
    return img;
}

std::vector<int> channel0(const RgbImage& img) {
    std::vector<int> out;
    for (std::size_t i = 0; i < img.pixels.size(); i += 3) out.push_back(img.pixels[i]);
    return out;
}

RgbImage grey_row(std::vector<std::uint8_t> values) {
    RgbImage img{static_cast<std::uint32_t>(values.size()), 1, {}};
    for (auto v : values) img.pixels.insert(img.pixels.end(), {v, v, v});
    return img;
}

// ---- file builders ----

void put32le(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i) & 0xFF);
}
void put16le(std::string& s, std::uint32_t v) {
    s += static_cast<char>(v & 0xFF), s += static_cast<char>(v >> 8 & 0xFF);
}

// A BMP with a 40-byte header; `rows` are the stored rows (already padded), bottom row first unless
// the height is negative.
std::string bmp(std::int32_t w, std::int32_t h, int bpp, std::uint32_t compression, const std::string& extra,
                const std::string& rows) {
    std::string s = "BM";
    const std::uint32_t offset = 14 + 40 + static_cast<std::uint32_t>(extra.size());
    put32le(s, offset + static_cast<std::uint32_t>(rows.size()));
    put32le(s, 0);
    put32le(s, offset);
    put32le(s, 40);
    put32le(s, static_cast<std::uint32_t>(w));
    put32le(s, static_cast<std::uint32_t>(h));
    put16le(s, 1);
    put16le(s, static_cast<std::uint32_t>(bpp));
    put32le(s, compression);
    put32le(s, static_cast<std::uint32_t>(rows.size()));
    put32le(s, 2835), put32le(s, 2835), put32le(s, 0), put32le(s, 0);
    return s + extra + rows;
}

// An RGB TIFF of the image: LZW strips of `rows` rows, or tiles of 16 × 16 when `rows` is 0, with an
// Orientation tag when `orientation` is not 0.
// The pages as the directories of one TIFF file, one strip of a row each.
std::string tiff_pages(const std::vector<RgbImage>& pages) {
    char path[] = "/tmp/quorl-image-test-XXXXXX";
    const int fd = mkstemp(path);
    close(fd);
    TIFF* t = TIFFOpen(path, "w");
    for (const RgbImage& img : pages) {
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, img.width);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, img.height);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1);
        for (std::uint32_t y = 0; y < img.height; ++y)
            TIFFWriteScanline(t, const_cast<std::uint8_t*>(img.at(0, y)), y, 0);
        TIFFWriteDirectory(t);
    }
    TIFFClose(t);
    FILE* f = std::fopen(path, "rb");
    std::string bytes;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
    std::fclose(f);
    std::remove(path);
    return bytes;
}

std::string tiff(const RgbImage& img, std::uint32_t rows = 1, int orientation = 0) {
    char path[] = "/tmp/quorl-image-test-XXXXXX";
    const int fd = mkstemp(path);
    close(fd);
    TIFF* t = TIFFOpen(path, "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, img.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, img.height);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    if (orientation) TIFFSetField(t, TIFFTAG_ORIENTATION, orientation);
    if (rows) {
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rows);
        for (std::uint32_t y = 0; y < img.height; ++y)
            TIFFWriteScanline(t, const_cast<std::uint8_t*>(img.at(0, y)), y, 0);
    } else {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
        std::vector<std::uint8_t> tile(16 * 16 * 3);
        for (std::uint32_t ty = 0; ty < img.height; ty += 16)
            for (std::uint32_t tx = 0; tx < img.width; tx += 16) {
                std::fill(tile.begin(), tile.end(), 0);
                for (std::uint32_t y = ty; y < std::min(ty + 16, img.height); ++y)
                    for (std::uint32_t x = tx; x < std::min(tx + 16, img.width); ++x)
                        std::memcpy(tile.data() + ((y - ty) * 16 + (x - tx)) * 3, img.at(x, y), 3);
                TIFFWriteTile(t, tile.data(), tx, ty, 0, 0);
            }
    }
    TIFFClose(t);
    FILE* f = std::fopen(path, "rb");
    std::string bytes;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
    std::fclose(f);
    std::remove(path);
    return bytes;
}

std::string webp_lossless(const RgbImage& img) {
    std::uint8_t* out = nullptr;
    const std::size_t n = WebPEncodeLosslessRGB(img.pixels.data(), static_cast<int>(img.width),
                                                static_cast<int>(img.height), static_cast<int>(img.width * 3), &out);
    std::string bytes(reinterpret_cast<const char*>(out), n);
    WebPFree(out);
    return bytes;
}

// A PNG chunk with its length and CRC.
std::string png_chunk(const std::string& type_and_data) {
    std::string s;
    const auto len = static_cast<std::uint32_t>(type_and_data.size() - 4);
    for (int i = 3; i >= 0; --i) s += static_cast<char>(len >> (8 * i) & 0xFF);
    s += type_and_data;
    const std::uint32_t crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(type_and_data.data()), static_cast<uInt>(type_and_data.size())));
    for (int i = 3; i >= 0; --i) s += static_cast<char>(crc >> (8 * i) & 0xFF);
    return s;
}

// A PNG whose IHDR declares w × h, followed by an empty IDAT: no pixel data at all.
std::string png_header_only(std::uint32_t w, std::uint32_t h) {
    std::string ihdr = "IHDR";
    for (std::uint32_t v : {w, h})
        for (int i = 3; i >= 0; --i) ihdr += static_cast<char>(v >> (8 * i) & 0xFF);
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk(ihdr) + png_chunk("IDAT");
}

// A PNG written by libpng: `rows` hold each row's samples as stored (1, 2, 3 or 4 channels of
// `depth` bits, big-endian for 16), optionally Adam7-interlaced, with an eXIf chunk before the pixels
// when `exif` is given and a palette and transparency for palette pictures.
struct PngSpec {
    std::uint32_t w, h;
    int colour, depth;
    bool interlaced = false;
    std::string rows;
    std::vector<png_color> palette = {};
    std::string trns = {};
    std::string exif = {};
};
std::string png(const PngSpec& spec) {
    png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(p);
    std::string out;
    png_set_write_fn(
        p, &out,
        [](png_structp q, png_bytep data, png_size_t n) {
            static_cast<std::string*>(png_get_io_ptr(q))->append(reinterpret_cast<const char*>(data), n);
        },
        nullptr);
    png_set_IHDR(p, info, spec.w, spec.h, spec.depth, spec.colour,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!spec.palette.empty()) png_set_PLTE(p, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
    if (!spec.trns.empty())
        png_set_tRNS(p, info, reinterpret_cast<png_const_bytep>(spec.trns.data()), static_cast<int>(spec.trns.size()),
                     nullptr);
    if (!spec.exif.empty())
        png_set_eXIf_1(p, info, static_cast<png_uint_32>(spec.exif.size()),
                       reinterpret_cast<png_bytep>(const_cast<char*>(spec.exif.data())));
    png_write_info(p, info);
    const std::size_t stride = spec.rows.size() / spec.h;
    std::vector<png_bytep> rows;
    for (std::uint32_t y = 0; y < spec.h; ++y)
        rows.push_back(reinterpret_cast<png_bytep>(const_cast<char*>(spec.rows.data() + y * stride)));
    png_write_image(p, rows.data());
    png_write_end(p, nullptr);
    png_destroy_write_struct(&p, &info);
    return out;
}

// TIFF-structured data holding one SHORT Orientation entry of value `v` (big- or little-endian).
std::string exif_block(int v, bool little) {
    auto u16 = [&](std::uint32_t x) {
        return little ? std::string{static_cast<char>(x & 0xFF), static_cast<char>(x >> 8)}
                      : std::string{static_cast<char>(x >> 8), static_cast<char>(x & 0xFF)};
    };
    auto u32 = [&](std::uint32_t x) {
        return little ? u16(x & 0xFFFF) + u16(x >> 16) : u16(x >> 16) + u16(x & 0xFFFF);
    };
    return std::string(little ? "II" : "MM") + u16(42) + u32(8) + u16(1) + u16(0x0112) + u16(3) + u32(1) + u16(v) +
           u16(0) + u32(0);
}

// A JPEG with an EXIF APP1 segment holding `orientation`, right after its start marker.
std::string with_exif(const std::string& jpeg, int orientation) {
    const std::string payload = std::string("Exif\0\0", 6) + exif_block(orientation, false);
    const std::size_t n = payload.size() + 2;
    return jpeg.substr(0, 2) + "\xFF\xE1" + static_cast<char>(n >> 8) + static_cast<char>(n & 0xFF) + payload +
           jpeg.substr(2);
}

// The image as a picture stored with `orientation` shows it: the stored pixels whose upright view it is.
RgbImage stored_as(const RgbImage& upright, int orientation) {
    switch (orientation) {
        case 3: return image::rotate180(upright);
        case 6: return image::rotate270(upright);  // shown turned 90° clockwise
        case 8: return image::rotate90(upright);
        default: break;
    }
    RgbImage out = upright;  // mirrored forms
    const std::uint32_t w = upright.width, h = upright.height;
    if (orientation == 2 || orientation == 4) {
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) {
                const std::uint32_t sx = orientation == 2 ? w - 1 - x : x, sy = orientation == 4 ? h - 1 - y : y;
                std::memcpy(out.pixels.data() + (y * w + x) * 3, upright.at(sx, sy), 3);
            }
        return out;
    }
    if (orientation == 5 || orientation == 7) {  // transposed (7: across the other diagonal)
        out.width = h, out.height = w;
        for (std::uint32_t y = 0; y < w; ++y)
            for (std::uint32_t x = 0; x < h; ++x) {
                const std::uint32_t sx = orientation == 5 ? y : w - 1 - y, sy = orientation == 5 ? x : h - 1 - x;
                std::memcpy(out.pixels.data() + (y * h + x) * 3, upright.at(sx, sy), 3);
            }
    }
    return out;
}

// ---- decoding ----

TEST(ImageDecode, EveryFormatIsFoundByItsContentAndReadExactly) {
    const RgbImage img = pattern(5, 3);
    // 24-bit BMP rows: bottom-up, padded to 4 bytes, B G R order.
    std::string rows24;
    for (int y = 2; y >= 0; --y) {
        for (std::uint32_t x = 0; x < 5; ++x) {
            const std::uint8_t* p = img.at(x, static_cast<std::uint32_t>(y));
            rows24 += static_cast<char>(p[2]), rows24 += static_cast<char>(p[1]), rows24 += static_cast<char>(p[0]);
        }
        rows24 += std::string(1, '\0');  // 15 bytes + 1 of padding
    }
    const struct {
        const char* name;
        std::string bytes;
        image::Format format;
    } cases[] = {
        {"png", *image::encode_png(img), image::Format::Png},
        {"tiff", tiff(img), image::Format::Tiff},
        {"webp", webp_lossless(img), image::Format::WebP},
        {"bmp", bmp(5, 3, 24, 0, "", rows24), image::Format::Bmp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(image::sniff(c.bytes), c.format);
        auto got = image::decode(c.bytes);
        ASSERT_TRUE(got) << got.error().full();
        EXPECT_EQ(got->width, 5u);
        EXPECT_EQ(got->height, 3u);
        EXPECT_EQ(got->pixels, img.pixels);
    }
}

TEST(ImageDecode, JpegRoundTripKeepsSizeAndColoursClose) {
    RgbImage img{32, 16, std::vector<std::uint8_t>(32 * 16 * 3)};
    for (std::size_t i = 0; i < img.pixels.size(); i += 3)
        img.pixels[i] = 220, img.pixels[i + 1] = 40, img.pixels[i + 2] = 90;
    auto jpeg = image::encode_jpeg(img);
    ASSERT_TRUE(jpeg) << jpeg.error().full();
    EXPECT_EQ(image::sniff(*jpeg), image::Format::Jpeg);
    auto back = image::decode(*jpeg);
    ASSERT_TRUE(back) << back.error().full();
    ASSERT_EQ(back->width, 32u);
    ASSERT_EQ(back->height, 16u);
    for (std::size_t i = 0; i < back->pixels.size(); ++i)
        ASSERT_NEAR(back->pixels[i], img.pixels[i], 6) << "byte " << i;
    // Quality matters: 85 is smaller than 100 on a busy picture.
    const RgbImage busy = pattern(64, 64);
    EXPECT_LT(image::encode_jpeg(busy, 85)->size(), image::encode_jpeg(busy, 100)->size());
}

TEST(ImageDecode, BmpPalettesBitFieldsAndTopDownRows) {
    // 1 bit per pixel, palette black/white, 3 × 2 top-down: row 0 = 1 0 1, row 1 = 0 1 0.
    std::string palette = std::string("\0\0\0\0", 4) + std::string("\xFF\xFF\xFF\0", 4);
    const std::string rows1 = std::string("\xA0\0\0\0", 4) + std::string("\x40\0\0\0", 4);
    auto one = image::decode(bmp(3, -2, 1, 0, palette, rows1));
    ASSERT_TRUE(one) << one.error().full();
    EXPECT_EQ(channel0(*one), (std::vector<int>{255, 0, 255, 0, 255, 0}));

    // 32 bits with bit fields (R in the low byte here), 2 × 1.
    std::string masks;
    put32le(masks, 0x000000FF), put32le(masks, 0x0000FF00), put32le(masks, 0x00FF0000);
    std::string rows32;
    put32le(rows32, 0x00302010), put32le(rows32, 0x00605040);
    auto bf = image::decode(bmp(2, 1, 32, 3, masks, rows32));
    ASSERT_TRUE(bf) << bf.error().full();
    EXPECT_EQ(bf->pixels, (std::vector<std::uint8_t>{0x10, 0x20, 0x30, 0x40, 0x50, 0x60}));

    // 16 bits 5-5-5: pure red and pure blue.
    std::string rows16;
    put16le(rows16, 0x7C00), put16le(rows16, 0x001F);
    auto hi = image::decode(bmp(2, 1, 16, 0, "", rows16));
    ASSERT_TRUE(hi) << hi.error().full();
    EXPECT_EQ(hi->pixels, (std::vector<std::uint8_t>{255, 0, 0, 0, 0, 255}));
}

TEST(ImageDecode, TransparentPixelsLieOverWhite) {
    // RGBA PNG: a transparent black pixel and an opaque black one.
    std::uint8_t rgba[8] = {0, 0, 0, 0, 0, 0, 0, 255};
    std::uint8_t* out = nullptr;
    const std::size_t n = WebPEncodeLosslessRGBA(rgba, 2, 1, 8, &out);
    const std::string webp(reinterpret_cast<const char*>(out), n);
    WebPFree(out);
    auto got = image::decode(webp);
    ASSERT_TRUE(got) << got.error().full();
    EXPECT_EQ(got->pixels, (std::vector<std::uint8_t>{255, 255, 255, 0, 0, 0}));
}

TEST(ImageDecode, DeclaredSizesOverTheCapAreRefusedBeforeDecoding) {
    // A JPEG whose frame header claims 30000 rows: the real one is 8 × 8.
    std::string jpeg = *image::encode_jpeg(pattern(8, 8));
    const auto sof = jpeg.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    jpeg[sof + 5] = static_cast<char>(30000 >> 8), jpeg[sof + 6] = static_cast<char>(30000 & 0xFF);

    std::string tall_bmp = bmp(1, 1, 24, 0, "", std::string(4, '\0'));
    tall_bmp[22] = static_cast<char>(0x30), tall_bmp[23] = static_cast<char>(0x75);  // height 30000

    const struct {
        const char* name;
        std::string bytes;
        const char* size;
    } cases[] = {
        {"png", png_header_only(20001, 20001), "20001 × 20001"},
        {"jpeg", jpeg, "8 × 30000"},
        {"bmp", tall_bmp, "1 × 30000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = image::decode(c.bytes);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().code(), Error::Code::TooLarge);
        EXPECT_EQ(got.error().message(), std::string("图片尺寸过大（") + c.size + " 像素），最大允许 20000 × 20000");
    }
    // Exactly at the cap is allowed as far as the size goes (this header-only file then fails as damaged).
    auto at_cap = image::decode(png_header_only(20000, 1));
    ASSERT_FALSE(at_cap);
    EXPECT_EQ(at_cap.error().code(), Error::Code::Generic);
}

TEST(ImageDecode, DamagedAndUnknownBytesAreErrorsNotCrashes) {
    const std::string png = *image::encode_png(pattern(40, 30));
    const std::string jpeg = *image::encode_jpeg(pattern(40, 30));
    const std::string tif = tiff(pattern(40, 30));
    const std::string webp = webp_lossless(pattern(40, 30));
    for (const std::string* whole : {&png, &tif, &webp}) {
        for (std::size_t cut : {whole->size() / 2, std::size_t{16}, std::size_t{12}}) {
            auto got = image::decode(whole->substr(0, cut));
            ASSERT_FALSE(got) << "cut at " << cut;
            EXPECT_TRUE(got.error().message().starts_with("图片解码失败: ")) << got.error().message();
        }
    }
    // A JPEG cut in its header fails; one cut in its scan data is still read (grey tail), as viewers do.
    EXPECT_FALSE(image::decode(jpeg.substr(0, 20)));
    auto tail = image::decode(jpeg.substr(0, jpeg.size() - 40));
    ASSERT_TRUE(tail) << tail.error().full();
    EXPECT_EQ(tail->width, 40u);

    for (std::string junk : {std::string(), std::string("GIF89a....."), std::string("%PDF-1.4")}) {
        auto got = image::decode(junk);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().code(), Error::Code::Unsupported);
        EXPECT_EQ(got.error().message(), "不支持的图片格式");
    }
    EXPECT_FALSE(image::decode("BM"));
    EXPECT_FALSE(image::decode(bmp(4, 4, 24, 0, "", std::string(10, '\0'))));  // pixel rows missing
    EXPECT_FALSE(image::decode(bmp(4, 4, 8, 1, "", std::string(64, '\0'))));   // run-length: refused
}

// Every page of a multi-page TIFF is read, in order; none is dropped without a word.
TEST(ImageDecode, EveryPageOfAMultiPageTiffIsRead) {
    const std::vector<RgbImage> three = {pattern(37, 29), pattern(20, 40), pattern(8, 8)};
    const std::string file = tiff_pages(three);
    auto pages = image::decode_pages(file);
    ASSERT_TRUE(pages) << pages.error().full();
    ASSERT_EQ(pages->size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ((*pages)[i].pixels, three[i].pixels) << "page " << i + 1;
    // One picture of any other format is one page; decode alone reads a TIFF's first page.
    auto png = image::decode_pages(*image::encode_png(three[1]));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->size(), 1u);
    EXPECT_EQ(image::decode(file)->pixels, three[0].pixels);

    const struct {
        const char* what;
        std::string bytes;
        std::size_t max_pages;
        Error::Code code;
        const char* message;
    } refused[] = {
        {"more pages than may be read", file, 2, Error::Code::TooLarge,
         "这个 TIFF 有 3 页，超过了一次能识别的 2 页：请先拆成几个小一些的文件再打开"},
        {"a damaged last page", file.substr(0, file.size() - 200), 200, Error::Code::Generic, "第 3 页"},
    };
    for (const auto& c : refused) {
        auto got = image::decode_pages(c.bytes, image::kMaxSide, c.max_pages);
        ASSERT_FALSE(got) << c.what;
        EXPECT_EQ(got.error().code(), c.code) << c.what;
        EXPECT_TRUE(got.error().full().starts_with(c.message)) << c.what << ": " << got.error().full();
    }
}

// A picture of more pixels than it will be used at is decoded smaller as its rows come: each side
// divided by one whole number (a JPEG by its decoder's M/8 scaling), each pixel the mean of its block,
// the blocks at the right and bottom edges narrower.
TEST(ImageDecode, PicturesLargerThanTheyAreUsedAreDecodedSmaller) {
    const RgbImage big = pattern(300, 200);
    const struct {
        const char* what;
        std::string bytes;
        std::uint32_t w, h;
    } cases[] = {
        {"png", *image::encode_png(big), 100, 67},
        {"tiff", tiff(big), 100, 67},
        {"webp", webp_lossless(big), 100, 67},
        {"jpeg", *image::encode_jpeg(big), 113, 75},
    };
    for (const auto& c : cases) {
        auto got = image::decode(c.bytes, image::kMaxSide, 10'000);
        ASSERT_TRUE(got) << c.what << ": " << got.error().full();
        EXPECT_EQ(got->width, c.w) << c.what;
        EXPECT_EQ(got->height, c.h) << c.what;
        EXPECT_EQ(got->pixels.size(), std::size_t{c.w} * c.h * 3) << c.what;
        // Within the limit nothing changes.
        EXPECT_EQ(image::decode(c.bytes, image::kMaxSide, 60'000)->width, 300u) << c.what;
    }
    // Black, white, white over two rows, halved: a block of two black and two white pixels, and a
    // right-hand block one column wide.
    RgbImage stripes{3, 2, {}};
    for (int y = 0; y < 2; ++y)
        for (std::uint8_t v : {0, 255, 255}) stripes.pixels.insert(stripes.pixels.end(), {v, v, v});
    auto half = image::decode(*image::encode_png(stripes), image::kMaxSide, 2);
    ASSERT_TRUE(half) << half.error().full();
    EXPECT_EQ(half->pixels, (std::vector<std::uint8_t>{128, 128, 128, 255, 255, 255}));
}

// A file whose data cannot fill the size it declares is refused before its picture is allocated; one
// whose data are merely small (a blank page compresses well) is read.
TEST(ImageDecode, DeclaredSizesAreCheckedAgainstTheData) {
    RgbImage white{3000, 3000, std::vector<std::uint8_t>(3000u * 3000u * 3, 255)};
    const std::string blank_png = *image::encode_png(white);
    const std::string blank_jpeg = *image::encode_jpeg(white);
    ASSERT_LT(blank_png.size(), 100'000u) << "a blank page is a small file";
    for (const std::string* ok : {&blank_png, &blank_jpeg}) {
        auto got = image::decode(*ok);
        ASSERT_TRUE(got) << got.error().full();
        EXPECT_EQ(got->width, 3000u);
    }
    // 138 bytes declaring 20000 × 20000 (1.2 GB of pixels), and a large JPEG cut after its header.
    std::string png_bytes = png_header_only(20000, 20000);
    png_bytes += png_chunk("IDAT" + std::string(138 - png_bytes.size() - 12, 'x'));
    const std::string truncated_png = png_bytes;
    ASSERT_EQ(truncated_png.size(), 138u);
    const std::string cut_jpeg = blank_jpeg.substr(0, blank_jpeg.find("\xFF\xDA") + 100);
    for (const std::string* bad : {&truncated_png, &cut_jpeg}) {
        auto got = image::decode(*bad);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().message(),
                  "图片解码失败: the file holds too little image data for its size (truncated?)");
    }
}

TEST(ImageDecode, TheOrientationAPictureRecordsIsFoundInItsTiffData) {
    const struct {
        const char* name;
        std::string data;
        int orientation;
    } cases[] = {
        {"big-endian", exif_block(3, false), 3},
        {"little-endian", exif_block(6, true), 6},
        {"out of range", exif_block(9, false), 1},
        {"zero", exif_block(0, true), 1},
        {"not a SHORT",
         [] {
             std::string d = exif_block(6, false);
             d[11] = 4;
             return d;
         }(),
         1},
        {"cut inside the entry", exif_block(6, false).substr(0, 18), 1},
        {"no TIFF header", "XX" + exif_block(6, false).substr(2), 1},
        {"no entries", exif_block(6, true).substr(0, 8) + std::string(2, '\0'), 1},
        {"empty", "", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(detail::tiff_orientation(c.data), c.orientation) << c.name;
}

// A 32 × 16 picture of four 16 × 8 blocks of plain colours (JPEG keeps plain blocks close).
RgbImage quadrants() {
    RgbImage img{32, 16, std::vector<std::uint8_t>(32 * 16 * 3)};
    const std::uint8_t colours[4][3] = {{220, 40, 40}, {40, 200, 40}, {40, 40, 220}, {230, 230, 230}};
    for (std::uint32_t y = 0; y < 16; ++y)
        for (std::uint32_t x = 0; x < 32; ++x)
            std::memcpy(img.pixels.data() + (y * 32 + x) * 3, colours[(y / 8) * 2 + x / 16], 3);
    return img;
}

// A picture stored turned or mirrored, with the orientation that says so, decodes upright: from
// JPEG's EXIF block, PNG's eXIf chunk and TIFF's Orientation tag.
TEST(ImageDecode, PicturesAreTurnedUprightAsTheirOrientationSays) {
    const RgbImage upright = pattern(5, 3), blocks = quadrants();
    for (int o = 1; o <= 8; ++o) {
        SCOPED_TRACE(o);
        const RgbImage stored = stored_as(upright, o);
        std::string rows(stored.pixels.begin(), stored.pixels.end());
        auto from_png = image::decode(
            png({stored.width, stored.height, PNG_COLOR_TYPE_RGB, 8, false, rows, {}, {}, exif_block(o, o % 2 == 0)}));
        ASSERT_TRUE(from_png) << from_png.error().full();
        EXPECT_EQ(from_png->width, 5u);
        EXPECT_EQ(from_png->pixels, upright.pixels);
        auto from_tiff = image::decode(tiff(stored, 2, o));
        ASSERT_TRUE(from_tiff) << from_tiff.error().full();
        EXPECT_EQ(from_tiff->width, 5u);
        EXPECT_EQ(from_tiff->pixels, upright.pixels);

        auto from_jpeg = image::decode(with_exif(*image::encode_jpeg(stored_as(blocks, o), 100), o));
        ASSERT_TRUE(from_jpeg) << from_jpeg.error().full();
        ASSERT_EQ(from_jpeg->width, 32u);
        ASSERT_EQ(from_jpeg->height, 16u);
        for (std::uint32_t y : {3u, 12u})
            for (std::uint32_t x : {6u, 26u})
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(from_jpeg->at(x, y)[c], blocks.at(x, y)[c], 24) << x << "," << y;
    }
}

TEST(ImageDecode, PngSampleFormsAndInterlacingReadExactly) {
    // 9 × 9 RGBA, every Adam7 pass holding pixels, alpha from clear to opaque: laid over white.
    std::string rgba;
    RgbImage expected{9, 9, {}};
    for (std::uint32_t y = 0; y < 9; ++y)
        for (std::uint32_t x = 0; x < 9; ++x) {
            const std::uint8_t px[4] = {static_cast<std::uint8_t>(x * 25), static_cast<std::uint8_t>(y * 25), 100,
                                        static_cast<std::uint8_t>((x + y) * 15)};
            rgba.append(reinterpret_cast<const char*>(px), 4);
            std::uint8_t over[3];
            detail::over_white(px, 1, over);
            expected.pixels.insert(expected.pixels.end(), over, over + 3);
        }
    for (bool interlaced : {false, true}) {
        auto got = image::decode(png({9, 9, PNG_COLOR_TYPE_RGBA, 8, interlaced, rgba}));
        ASSERT_TRUE(got) << got.error().full();
        EXPECT_EQ(got->pixels, expected.pixels) << "interlaced " << interlaced;
    }
    const struct {
        const char* name;
        PngSpec spec;
        std::vector<int> grey;  // the expected value of each pixel's three channels
    } cases[] = {
        {"16-bit grey",
         {3, 1, PNG_COLOR_TYPE_GRAY, 16, false, std::string("\x00\x00\x80\x80\xFF\xFF", 6)},
         {0, 128, 255}},
        {"1-bit grey", {8, 1, PNG_COLOR_TYPE_GRAY, 1, false, "\xA0"}, {255, 0, 255, 0, 0, 0, 0, 0}},
        {"grey and alpha, interlaced",
         {2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, true, std::string("\x00\x00\x00\xFF", 4)},
         {255, 0}},
        {"palette with a clear entry",
         {3,
          1,
          PNG_COLOR_TYPE_PALETTE,
          8,
          false,
          std::string("\x00\x01\x01", 3),
          {{0, 0, 0}, {60, 60, 60}},
          std::string(1, '\0')},
         {255, 60, 60}},
    };
    for (const auto& c : cases) {
        auto got = image::decode(png(c.spec));
        ASSERT_TRUE(got) << c.name << ": " << got.error().full();
        std::vector<int> grey;
        for (std::size_t i = 0; i < got->pixels.size(); i += 3) {
            EXPECT_TRUE(got->pixels[i] == got->pixels[i + 1] && got->pixels[i] == got->pixels[i + 2]) << c.name;
            grey.push_back(got->pixels[i]);
        }
        EXPECT_EQ(grey, c.grey) << c.name;
    }
}

// A TIFF is read a strip or a row of tiles at a time; one whose single strip is too large to hold
// beside the picture is refused before anything is read.
TEST(ImageDecode, TiffStripsAndTilesReadBandByBand) {
    const RgbImage img = pattern(37, 29);
    for (std::uint32_t rows : {1u, 5u, 29u, 0u}) {
        auto got = image::decode(tiff(img, rows));
        ASSERT_TRUE(got) << rows << ": " << got.error().full();
        EXPECT_EQ(got->pixels, img.pixels) << rows;
    }
    // 20000 × 20000 grey in one LZW strip (400 MB decoded), whose data are never reached.
    std::string t = "II*";
    t += '\0';
    put32le(t, 8);
    const std::uint32_t entries[][3] = {{256, 4, 20000}, {257, 4, 20000}, {258, 3, 8},     {259, 3, 5}, {262, 3, 1},
                                        {273, 4, 200},   {277, 3, 1},     {278, 4, 20000}, {279, 4, 10}};
    put16le(t, 9);
    for (const auto& e : entries) {
        put16le(t, e[0]), put16le(t, e[1]), put32le(t, 1);
        if (e[1] == 3) put16le(t, e[2]), put16le(t, 0);
        else put32le(t, e[2]);
    }
    put32le(t, 0);
    t.resize(210, '\0');
    auto huge = image::decode(t);
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error().code(), Error::Code::TooLarge);
    EXPECT_EQ(huge.error().message(),
              "TIFF 图片的数据块太大（每块 20000 行 × 20000 像素），请另存为 PNG 或 JPEG 后再试");
}

// A grey progressive JPEG of `scans` scans: the DC scan, then each AC coefficient in a first scan and
// (when more are wanted) a refining one.
std::string progressive_jpeg(int scans) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = 64, c.image_height = 64, c.input_components = 1, c.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    std::vector<jpeg_scan_info> script;
    script.push_back({1, {0}, 0, 0, 0, 0});
    const bool refine = scans > 64;
    for (int k = 1; k <= 63 && static_cast<int>(script.size()) < scans; ++k)
        script.push_back({1, {0}, k, k, 0, refine ? 1 : 0});
    for (int k = 1; k <= 63 && refine; ++k) script.push_back({1, {0}, k, k, 1, 0});
    c.scan_info = script.data();
    c.num_scans = static_cast<int>(script.size());
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(64);
    while (c.next_scanline < 64) {
        for (int x = 0; x < 64; ++x) row[x] = static_cast<unsigned char>((x * 4 + c.next_scanline * 3) & 0xFF);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::string bytes(reinterpret_cast<const char*>(out), size);
    std::free(out);
    return bytes;
}

TEST(ImageDecode, ProgressiveJpegsOfTooManyScansAreRefused) {
    auto ordinary = image::decode(progressive_jpeg(10));
    ASSERT_TRUE(ordinary) << ordinary.error().full();
    EXPECT_EQ(ordinary->width, 64u);
    EXPECT_TRUE(image::decode(progressive_jpeg(64)));
    auto endless = image::decode(progressive_jpeg(127));
    ASSERT_FALSE(endless);
    EXPECT_EQ(endless.error().code(), Error::Code::TooLarge);
    EXPECT_EQ(endless.error().message(), "JPEG 图片的扫描段超过 100 个，可能已损坏或是特意构造的文件，不予打开");
}

// ---- encoding ----

TEST(ImageEncode, EmptyOrInconsistentImagesAreErrors) {
    EXPECT_FALSE(image::encode_png(RgbImage{}));
    EXPECT_FALSE(image::encode_jpeg(RgbImage{}));
    EXPECT_FALSE(image::encode_png(RgbImage{4, 4, std::vector<std::uint8_t>(5)}));
}

// ---- resize ----

TEST(ImageResize, TriangleFilterValues) {
    // Shrinking by 2 widens the filter to 2 pixels: weights 0.75, 0.75, 0.25 around each output.
    EXPECT_EQ(channel0(image::resize(grey_row({0, 100, 200, 255}), 2, 1)), (std::vector<int>{71, 209}));
    // Enlarging interpolates between neighbours, edges held.
    EXPECT_EQ(channel0(image::resize(grey_row({0, 255}), 4, 1)), (std::vector<int>{0, 64, 191, 255}));
    // Vertical pass works the same way.
    RgbImage col{1, 4, {}};
    for (std::uint8_t v : {0, 100, 200, 255}) col.pixels.insert(col.pixels.end(), {v, v, v});
    EXPECT_EQ(channel0(image::resize(col, 1, 2)), (std::vector<int>{71, 209}));
    // The same size is an exact copy; a uniform image stays uniform at any size.
    const RgbImage p = pattern(7, 5);
    EXPECT_EQ(image::resize(p, 7, 5).pixels, p.pixels);
    RgbImage flat{9, 9, std::vector<std::uint8_t>(9 * 9 * 3, 77)};
    const RgbImage small = image::resize(flat, 4, 3);
    EXPECT_EQ(small.pixels, std::vector<std::uint8_t>(4 * 3 * 3, 77));
    EXPECT_EQ(image::resize(RgbImage{}, 2, 2).pixels, std::vector<std::uint8_t>(12, 255));
}

// ---- quarter turns ----

TEST(ImageRotate, QuarterTurnsMovePixelsClockwise) {
    const RgbImage p = pattern(3, 2);
    const RgbImage r90 = image::rotate90(p);
    ASSERT_EQ(r90.width, 2u);
    ASSERT_EQ(r90.height, 3u);
    // The top-left pixel goes to the top-right corner, the bottom-left to the top-left.
    EXPECT_EQ(std::memcmp(r90.at(1, 0), p.at(0, 0), 3), 0);
    EXPECT_EQ(std::memcmp(r90.at(0, 0), p.at(0, 1), 3), 0);
    EXPECT_EQ(std::memcmp(r90.at(0, 2), p.at(2, 1), 3), 0);
    EXPECT_EQ(image::rotate270(r90).pixels, p.pixels);
    EXPECT_EQ(image::rotate90(r90).pixels, image::rotate180(p).pixels);
    EXPECT_EQ(std::memcmp(image::rotate180(p).at(0, 0), p.at(2, 1), 3), 0);
}

}  // namespace
