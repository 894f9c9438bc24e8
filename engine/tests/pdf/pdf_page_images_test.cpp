// Page images of scanned PDFs: the image chosen per page, JPEG, CCITT fax and raw samples, rotation,
// refusals and caps.
#include <gtest/gtest.h>
#include <tiffio.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>

#include "pdf/fax.h"
#include "pdf_objects.h"
#include "quorl/image.h"
#include "quorl/pdf.h"

namespace quorl::pdf {
namespace {

using testpdf::Objects;
using testpdf::ref;

// Tests that page_images takes the largest image on each page of a scan-only PDF, decodes raw,
// Flate, JPEG and CCITT fax samples into RGB, applies the page's /Rotate, and refuses unsupported
// or oversized images with a reason. scan_pdf builds each test file: every page draws its images
// full-page, and page_extra adds entries such as /Rotate to the page dictionary. grey, ccitt and
// the hand-written Img values supply the image streams. Each test then reads pixels of the
// returned RgbImage through red or at. Images are checked by their size and sample values, and
// failures by the message of the first error and the last reason in its chain.
struct Img {
    std::string dict;  // entries after /Subtype /Image
    std::string data;
};

// A PDF whose pages each draw the given images (named Im1, Im2, ... in page resources).
std::string scan_pdf(const std::vector<std::vector<Img>>& pages, const std::vector<std::string>& page_extra = {}) {
    Objects o;
    // The catalog and page tree get numbers first because every page names the tree as /Parent
    // before the tree's /Kids can be written.
    const int catalog = o.reserve(), tree = o.reserve();
    std::string kids;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        std::string xobjects, content;
        for (std::size_t k = 0; k < pages[i].size(); ++k) {
            // The Img dictionary text is appended after the fixed /Subtype /Image, so a test
            // controls width, colour space, filter and decode parameters.
            const int id = o.stream(" /Type /XObject /Subtype /Image " + pages[i][k].dict, pages[i][k].data);
            xobjects += "/Im" + std::to_string(k + 1) + " " + ref(id) + " ";
            // The cm matrix scales the unit image square to the whole 595 × 842 MediaBox, so every
            // image covers the page and only its own pixel size can tell images apart.
            content += "q 595 0 0 842 0 0 cm /Im" + std::to_string(k + 1) + " Do Q\n";
        }
        const int c = o.stream("", content);
        // page_extra is optional per page: pages beyond its length get no extra entries, so one
        // entry such as " /Rotate 90" affects page 1 only.
        const int page =
            o.add("<< /Type /Page /Parent " + ref(tree) + " /MediaBox [0 0 595 842] /Resources << /XObject << " +
                  xobjects + ">> >> /Contents " + ref(c) + (i < page_extra.size() ? page_extra[i] : "") + " >>");
        kids += ref(page) + " ";
    }
    o.set(catalog, "<< /Type /Catalog /Pages " + ref(tree) + " >>");
    o.set(tree, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    return o.bytes(catalog);
}

Img grey(std::uint32_t w, std::uint32_t h, std::uint8_t v = 128) {
    // std::size_t{w} * h multiplies in size_t rather than 32-bit, so a large w and h do not wrap
    // before the string is allocated.
    return {"/Width " + std::to_string(w) + " /Height " + std::to_string(h) +
                " /ColorSpace /DeviceGray /BitsPerComponent 8",
            std::string(std::size_t{w} * h, static_cast<char>(v))};
}

// A bilevel test picture: white, with a black bar over rows [10, 20) and columns [20, 60).
bool bar_black(std::uint32_t x, std::uint32_t y) { return y >= 10 && y < 20 && x >= 20 && x < 60; }

// CCITT bytes made by libtiff: the raw strip of a one-strip TIFF written to a temporary file.
std::string ccitt(bool group4, std::uint32_t columns, std::uint32_t rows) {
    // The process id and group suffix keep the name apart from other test processes running at the
    // same time and from the other group's file.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("quorl-fax-" + std::to_string(::getpid()) + (group4 ? "-4" : "-3") + ".tif"))
                                 .string();
    TIFF* t = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, columns);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, rows);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, group4 ? COMPRESSION_CCITTFAX4 : COMPRESSION_CCITTFAX3);
    // MINISWHITE makes a set bit black, so the bar drawn with 1 bits below is encoded as black
    // runs.
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rows);
    // Group 3 options of 0 select one-dimensional coding, which is what a PDF decoder expects for
    // /K 0, the default when no DecodeParms are given.
    if (!group4) TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, 0);
    // One bit per pixel rounded up to whole bytes: 100 columns take 13 bytes and 1728 take 216.
    std::vector<unsigned char> line((columns + 7) / 8);
    for (std::uint32_t y = 0; y < rows; ++y) {
        std::fill(line.begin(), line.end(), 0);
        for (std::uint32_t x = 0; x < columns; ++x)
            if (bar_black(x, y)) line[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
        TIFFWriteScanline(t, line.data(), y, 0);
    }
    TIFFClose(t);
    // The file is reopened for reading so the raw strip, the compressed CCITT bytes without any
    // TIFF header, can be returned as the PDF stream data.
    t = TIFFOpen(path.c_str(), "r");
    const tmsize_t size = TIFFRawStripSize(t, 0);
    std::string raw(static_cast<std::size_t>(size), '\0');
    TIFFReadRawStrip(t, 0, raw.data(), size);
    TIFFClose(t);
    std::filesystem::remove(path);
    return raw;
}

std::uint8_t red(const RgbImage& img, std::uint32_t x, std::uint32_t y) { return img.at(x, y)[0]; }

TEST(PageImages, TheLargestImageOfEachPageInPageOrder) {
    // Page 2 has no image; page 1 has a logo beside the scan; page 3 two equal images (the last wins).
    auto images =
        page_images(scan_pdf({{grey(10, 10, 0), grey(300, 400, 50)}, {}, {grey(200, 100, 10), grey(200, 100, 20)}}));
    // Page 1 holds a 10 × 10 logo and a 300 × 400 scan, so the scan with value 50 is chosen; page
    // 2 has no image and adds nothing, leaving two results.
    ASSERT_TRUE(images) << images.error().full();
    ASSERT_EQ(images->size(), 2u);
    EXPECT_EQ((*images)[0].width, 300u);
    EXPECT_EQ(red((*images)[0], 5, 5), 50);
    // Page 3's two 200 × 100 images tie in size, and the later one, value 20, is taken.
    EXPECT_EQ(red((*images)[1], 5, 5), 20);
}

TEST(PageImages, JbigAndJpeg2000AreRefusedByFilterName) {
    const Img jbig{"/Width 500 /Height 500 /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /JBIG2Decode", "xx"};
    const Img jpx{"/Width 500 /Height 500 /Filter [/FlateDecode /JPXDecode]", "xx"};
    // The JBIG2 scan is the largest: the page is left out even though a smaller image decodes.
    auto one = page_images(scan_pdf({{grey(50, 50), jbig}}));
    // The 500 × 500 JBIG2 image outranks the 50 × 50 grey one, so the page fails instead of
    // falling back to the smaller image.
    ASSERT_FALSE(one);
    EXPECT_EQ(one.error().chain().back(), "扫描页是 JBIG2 格式，暂不支持。可以用 PDF 阅读器「打印为 PDF」后再试");
    // Both pages fail here, so the whole call fails.
    auto two = page_images(scan_pdf({{jbig}, {jpx}}));
    ASSERT_FALSE(two);
    EXPECT_EQ(two.error().chain().back(), "扫描页是 JPEG 2000 格式，暂不支持。可以用 PDF 阅读器「打印为 PDF」后再试");
    // message() carries the page and chain().back() the reason; with two failing pages the second
    // one's page is reported.
    EXPECT_EQ(two.error().message(), "第 2 页") << "the last failing page is named";
    // One good page is enough: the failures are dropped.
    auto mixed = page_images(scan_pdf({{jbig}, {grey(40, 30)}}));
    ASSERT_TRUE(mixed);
    EXPECT_EQ(mixed->size(), 1u);
}

TEST(PageImages, CcittFaxGroup4AndGroup3) {
    const std::uint32_t cols = 100, rows = 40;
    const std::string g4 = ccitt(true, cols, rows);
    // Group 3 is made 1728 columns wide because, without DecodeParms, /Columns defaults to 1728.
    const std::string g3 = ccitt(false, 1728, rows);
    struct Case {
        const char* name;
        std::string dict;
        std::string data;
        std::uint32_t width;
        bool inverted;
    };
    const std::string head = "/Width " + std::to_string(cols) + " /Height " + std::to_string(rows) +
                             " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode";
    // The last case passes DecodeParms as an array to a single filter name; its /K -1 and /Columns
    // 100 are not used, and the data decodes as the 1728-column Group 3 default.
    const std::vector<Case> cases = {
        {"group 4", head + " /DecodeParms << /K -1 /Columns 100 /Rows 40 >>", g4, cols, false},
        {"group 4, BlackIs1", head + " /DecodeParms << /K -1 /Columns 100 /Rows 40 /BlackIs1 true >>", g4, cols, true},
        {"group 3 without DecodeParms: 1728 columns", head, g3, 1728, false},
        {"group 3 with DecodeParms as an array", head + " /DecodeParms [<< /K -1 /Columns 100 >>]", g3, 1728, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto images = page_images(scan_pdf({{Img{c.dict, c.data}}}));
        ASSERT_TRUE(images) << images.error().full();
        const RgbImage& img = images->at(0);
        EXPECT_EQ(img.width, c.width);
        // Only a lower bound on height is checked, since the decoded height may exceed 40 rows.
        EXPECT_GE(img.height, rows);
        // With /BlackIs1 true the same code decodes inverted, so the bar reads white on a black
        // page.
        const std::uint8_t ink = c.inverted ? 255 : 0, paper = c.inverted ? 0 : 255;
        // (30, 15) lies inside the bar, (30, 5) above it and (70, 15) to its right.
        EXPECT_EQ(red(img, 30, 15), ink);
        EXPECT_EQ(red(img, 30, 5), paper);
        EXPECT_EQ(red(img, 70, 15), paper);
    }
    // Data that is no fax code at all.
    auto bad = decode_fax(std::string(64, '\0'), FaxParams{true, false, 100, 40, false});
    // 64 zero bytes are rejected by decode_fax itself, without going through a PDF.
    EXPECT_FALSE(bad);
}

TEST(PageImages, RotationIsReadFromThePageItself) {
    // A 4 × 2 image with one black pixel at its top-left corner.
    Img img{"/Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8",
            std::string("\x00\xff\xff\xff\xff\xff\xff\xff", 8)};
    struct Case {
        const char* rotate;
        std::uint32_t width;
        std::uint32_t black_x, black_y;
    };
    // The black pixel starts at (0, 0) of a 4 × 2 image. 90 turns it clockwise into a 2 × 4 image
    // with the pixel at (1, 0); -90 puts it at (0, 3); 450 acts as 90; 180 gives (3, 1). 45 and
    // 9.5 are no multiples of 90 and leave the image unturned.
    const std::vector<Case> cases = {
        {" /Rotate 90", 2, 1, 0}, {" /Rotate -90", 2, 0, 3}, {" /Rotate 450", 2, 1, 0},
        {" /Rotate 45", 4, 0, 0}, {" /Rotate 180", 4, 3, 1}, {" /Rotate 9.5", 4, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotate);
        auto images = page_images(scan_pdf({{img}}, {c.rotate}));
        ASSERT_TRUE(images) << images.error().full();
        EXPECT_EQ(images->at(0).width, c.width);
        EXPECT_EQ(red(images->at(0), c.black_x, c.black_y), 0);
    }
}

TEST(PageImages, RawSamples) {
    struct Case {
        const char* name;
        Img img;
        std::vector<std::tuple<std::uint32_t, std::uint32_t, std::array<std::uint8_t, 3>>> expect;
    };
    // 64 bytes is room enough to deflate 12 bytes; compress updates n to the real length, and the
    // string is trimmed to it.
    std::string flate(64, '\0');
    {
        const std::string plain = std::string(6, '\x11') + std::string(6, '\x22');  // 2 × 2 RGB
        uLongf n = static_cast<uLongf>(flate.size());
        compress(reinterpret_cast<Bytef*>(flate.data()), &n, reinterpret_cast<const Bytef*>(plain.data()),
                 plain.size());
        flate.resize(n);
    }
    // The CMYK cases show black ink alone giving black, no ink giving white and full cyan giving
    // 0, 255, 255.
    const std::vector<Case> cases = {
        {"CMYK black",
         {"/Width 1 /Height 1 /ColorSpace /DeviceCMYK /BitsPerComponent 8", std::string("\0\0\0\xff", 4)},
         {{0, 0, {0, 0, 0}}}},
        {"CMYK white",
         {"/Width 1 /Height 1 /ColorSpace /DeviceCMYK /BitsPerComponent 8", std::string(4, '\0')},
         {{0, 0, {255, 255, 255}}}},
        {"CMYK cyan",
         {"/Width 1 /Height 1 /ColorSpace /DeviceCMYK /BitsPerComponent 8", std::string("\xff\0\0\0", 4)},
         {{0, 0, {0, 255, 255}}}},
        // 1-bit, width 10: two bytes per row; the second row is cut off and reads white.
        {"1-bit odd width, truncated",
         {"/Width 10 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 1", std::string("\x7f\x40", 2)},
         {{0, 0, {0, 0, 0}},
          {1, 0, {255, 255, 255}},
          {9, 0, {255, 255, 255}},
          {8, 0, {0, 0, 0}},
          {3, 1, {255, 255, 255}}}},
        {"RGB through Flate",
         {"/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode", flate},
         {{0, 0, {0x11, 0x11, 0x11}}, {1, 1, {0x22, 0x22, 0x22}}}},
        {"no colour space: channels from the size",
         {"/Width 2 /Height 1 /BitsPerComponent 8", "\x01\x02\x03\x04\x05\x06"},
         {{1, 0, {4, 5, 6}}}},
        {"grey, short data reads white",
         {"/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x07"},
         {{0, 0, {7, 7, 7}}, {1, 0, {255, 255, 255}}}},
    };
    // Each case checks only the listed pixels; expect holds x, y and the RGB triple.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto images = page_images(scan_pdf({{c.img}}));
        ASSERT_TRUE(images) << images.error().full();
        for (const auto& [x, y, rgb] : c.expect) {
            const std::uint8_t* p = images->at(0).at(x, y);
            EXPECT_EQ((std::array<std::uint8_t, 3>{p[0], p[1], p[2]}), rgb) << x << "," << y;
        }
    }
}

// Each case must fail on page 1 with a reason that starts with the given text; the JPEG case lists
// only the prefix because the decoder's own detail follows it.
TEST(PageImages, RefusalsNameTheirReason) {
    struct Case {
        const char* name;
        Img img;
        std::string message;
        Error::Code code = Error::Code::Generic;
    };
    // The 100000 × 100000 case supplies a single data byte, so it can only pass if the size is
    // checked against the 20000 × 20000 cap before any buffer of that size is made.
    const std::vector<Case> cases = {
        {"16 bits",
         {"/Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 16", std::string(8, '\0')},
         "扫描页的像素格式暂不支持（16 位）"},
        {"4 bits",
         {"/Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 4", std::string(2, '\0')},
         "扫描页的像素格式暂不支持（4 位）"},
        {"huge sizes are refused before allocation",
         {"/Width 100000 /Height 100000 /ColorSpace /DeviceGray /BitsPerComponent 8", "x"},
         "扫描页图片尺寸过大（100000 × 100000 像素），最大允许 20000 × 20000",
         Error::Code::TooLarge},
        {"a damaged JPEG", {"/Width 8 /Height 8 /Filter /DCTDecode", "not a jpeg"}, "扫描页 JPEG 解码失败："},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto images = page_images(scan_pdf({{c.img}}));
        ASSERT_FALSE(images);
        EXPECT_EQ(images.error().message(), "第 1 页");
        EXPECT_TRUE(images.error().chain().back().starts_with(c.message)) << images.error().full();
        // Generic is the default, so only cases that name a code have it checked.
        if (c.code != Error::Code::Generic) {
            EXPECT_EQ(images.error().code(), c.code);
        }
    }
    // Bytes that are not a PDF at all give the damaged-structure message as the whole error, with
    // no page named.
    auto damaged = page_images("garbage, not a PDF");
    ASSERT_FALSE(damaged);
    EXPECT_EQ(damaged.error().full(), "PDF 文件结构损坏，请用 PDF 阅读器「另存为」或「打印为 PDF」后再试");
    // Two pages without any image give the message that the file has neither text nor usable
    // images.
    auto empty = page_images(scan_pdf({{}, {}}));
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().full(), "这个 PDF 里既没有文字，也没有可识别的图片");
}

TEST(PageImages, JpegPagesDecode) {
    RgbImage src;
    src.width = 64;
    src.height = 48;
    src.pixels.assign(64 * 48 * 3, 255);
    // The top 24 rows are painted black and the bottom 24 stay white.
    for (std::uint32_t y = 0; y < 24; ++y)
        for (std::uint32_t x = 0; x < 64; ++x)
            src.pixels[(y * 64 + x) * 3] = src.pixels[(y * 64 + x) * 3 + 1] = src.pixels[(y * 64 + x) * 3 + 2] = 0;
    auto jpeg = image::encode_jpeg(src, 90);
    ASSERT_TRUE(jpeg);
    auto images = page_images(
        scan_pdf({{Img{"/Width 64 /Height 48 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode", *jpeg}}}));
    ASSERT_TRUE(images) << images.error().full();
    EXPECT_EQ(images->at(0).width, 64u);
    // JPEG is lossy, so the black half only has to stay below 30 and the white half above 225.
    EXPECT_LT(red(images->at(0), 10, 5), 30);
    EXPECT_GT(red(images->at(0), 10, 40), 225);
}

}  // namespace
}  // namespace quorl::pdf
