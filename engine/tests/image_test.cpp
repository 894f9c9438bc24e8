// The image module: decoding by content, the size cap checked before decoding, damaged files,
// alpha over white, encoding, the triangle resize and the quarter turns.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <tiffio.h>
#include <webp/encode.h>
#include <zlib.h>

#include "quorl/image.h"

namespace {

using quorl::Error;
using quorl::RgbImage;
namespace image = quorl::image;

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

std::string tiff(const RgbImage& img) {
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
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1);
    for (std::uint32_t y = 0; y < img.height; ++y)
        TIFFWriteScanline(t, const_cast<std::uint8_t*>(img.at(0, y)), y, 0);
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
    for (std::size_t i = 0; i < img.pixels.size(); i += 3) img.pixels[i] = 220, img.pixels[i + 1] = 40, img.pixels[i + 2] = 90;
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
        EXPECT_EQ(got.error().message(),
                  std::string("图片尺寸过大（") + c.size + " 像素），最大允许 20000 × 20000");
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
