// Blacked-out copies: the image-only PDF writer, the rasterising pass over PDFs, character runs and
// their snapping to white columns, and OfficeDoc::write_redacted_with on PDFs, scans and images.
// Outputs are also checked with the command-line tools a user's viewer stands for: `qpdf --check`
// must accept them and `pdftotext` must find no text in them.
#include <gtest/gtest.h>
#include <qrencode.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "pages/pages_internal.h"
#include "ort_test_support.h"
#include "pdf_objects.h"
#include "pdf_writer.h"
#include "quorl/engine.h"
#include "quorl/files.h"
#include "quorl/image.h"
#include "quorl/image_pdf.h"
#include "quorl/ocr.h"
#include "quorl/office.h"
#include "quorl/pdfium.h"
#include "quorl/seals.h"
#include "quorl/utf8.h"
#include "quorl/package_road.h"
#include "temp_dir.h"

namespace quorl {
namespace {

namespace fs = std::filesystem;
const fs::path kLibDir = QUORL_PDFIUM_DIR;
const fs::path kFixtures = QUORL_FIXTURES;

// ---- Helpers ------------------------------------------------------------------------------------

struct Rgb {
    std::uint8_t r, g, b;
};
constexpr Rgb kBlack{0, 0, 0}, kRed{220, 30, 30};

RgbImage blank(std::uint32_t w, std::uint32_t h) {
    RgbImage img;
    img.width = w;
    img.height = h;
    img.pixels.assign(std::size_t{w} * h * 3, 255);
    return img;
}

void fill(RgbImage& img, long x0, long y0, long x1, long y1, Rgb c) {
    for (long y = std::max(0L, y0); y < std::min<long>(y1, img.height); ++y)
        for (long x = std::max(0L, x0); x < std::min<long>(x1, img.width); ++x) {
            std::uint8_t* p = img.pixels.data() + (static_cast<std::size_t>(y) * img.width + x) * 3;
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
}

// A red seal as printed: a ring and a few strokes inside.
void seal(RgbImage& img, long cx, long cy, long r) {
    for (long y = cy - r; y <= cy + r; ++y)
        for (long x = cx - r; x <= cx + r; ++x) {
            const double d = std::hypot(x - cx, y - cy);
            if (d >= r - 10 && d <= r) fill(img, x, y, x + 1, y + 1, kRed);
        }
    fill(img, cx - r / 2, cy - 6, cx + r / 2, cy + 6, kRed);
    fill(img, cx - 6, cy - r / 2, cx + 6, cy + r / 3, kRed);
}

void qr_code(RgbImage& img, long x, long y, long module) {
    QRcode* code = QRcode_encodeString("https://example.invalid/q?id=13800138000", 1, QR_ECLEVEL_M, QR_MODE_8, 1);
    ASSERT_NE(code, nullptr);
    for (int r = 0; r < code->width; ++r)
        for (int c = 0; c < code->width; ++c)
            if (code->data[r * code->width + c] & 1)
                fill(img, x + c * module, y + r * module, x + (c + 1) * module, y + (r + 1) * module, kBlack);
    QRcode_free(code);
}

const std::uint8_t* px(const RgbImage& img, std::uint32_t x, std::uint32_t y) { return img.at(x, y); }

// Every pixel of [x0, x1) × [y0, y1) is black within `tolerance` per channel.
::testing::AssertionResult all_black(const RgbImage& img, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1,
                                     std::uint32_t y1, int tolerance = 0) {
    for (std::uint32_t y = y0; y < std::min(y1, img.height); ++y)
        for (std::uint32_t x = x0; x < std::min(x1, img.width); ++x) {
            const std::uint8_t* p = px(img, x, y);
            if (p[0] > tolerance || p[1] > tolerance || p[2] > tolerance)
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
        }
    return ::testing::AssertionSuccess();
}

// The JPEG pictures of an image-only PDF, in page order (the writer stores them as they are).
std::vector<RgbImage> pictures(const std::string& pdf) {
    std::vector<RgbImage> out;
    const std::string key = "/Filter /DCTDecode /Length ";
    for (std::size_t at = pdf.find(key); at != std::string::npos; at = pdf.find(key, at + 1)) {
        const std::size_t n = std::stoul(pdf.substr(at + key.size(), 20));
        const std::size_t data = pdf.find(">>\nstream\n", at) + 10;
        auto img = image::decode_jpeg(std::string_view(pdf).substr(data, n));
        EXPECT_TRUE(img) << img.error().full();
        if (img) out.push_back(std::move(*img));
    }
    return out;
}

struct Run {
    int status = -1;
    std::string out;
};

Run run(const std::string& command) {
    Run r;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return r;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) r.out.append(buf, n);
    r.status = ::pclose(pipe);
    return r;
}

// `qpdf --check` accepts the file and `pdftotext` finds nothing but white space in it.
void expect_clean_pdf(const std::string& pdf) {
    ASSERT_EQ(run("command -v qpdf >/dev/null && command -v pdftotext >/dev/null").status, 0)
        << "qpdf and pdftotext (poppler-utils) are needed: run scripts/setup";
    test_files::TempDir dir("quorl-redact");
    const fs::path file = dir.write("out.pdf", pdf);
    const Run check = run("qpdf --check '" + file.string() + "'");
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_NE(check.out.find("No syntax or stream encoding errors found"), std::string::npos) << check.out;
    const Run text = run("pdftotext -q '" + file.string() + "' -");
    EXPECT_EQ(text.status, 0) << text.out;
    EXPECT_EQ(text.out.find_first_not_of(" \t\r\n\f"), std::string::npos) << "text found: " << text.out;
}

// ---- The image-only PDF writer ------------------------------------------------------------------

TEST(ImagePdf, OnePageIsWrittenExactly) {
    const std::vector<office::JpegPage> pages = {{"JPEGDATA", 1190, 1684}};
    const std::vector<pdfium::PageSize> sizes = {{595, 842}};
    auto pdf = office::jpeg_pages_to_pdf(pages, sizes);
    ASSERT_TRUE(pdf) << pdf.error().full();
    const std::string expected =
        "%PDF-1.5\n%\xBB\xAD\xC0\xDE\n"
        "1 0 obj\n<< /Type /Pages /Kids [4 0 R] /Count 1 >>\nendobj\n"
        "2 0 obj\n<< /Type /XObject /Subtype /Image /Width 1190 /Height 1684 /ColorSpace /DeviceRGB "
        "/BitsPerComponent 8 /Filter /DCTDecode /Length 8 >>\nstream\nJPEGDATA\nendstream\nendobj\n"
        "3 0 obj\n<< /Length 36 >>\nstream\nq 595.00 0 0 842.00 0 0 cm /Im0 Do Q\nendstream\nendobj\n"
        "4 0 obj\n<< /Type /Page /Parent 1 0 R /MediaBox [0 0 595 842] /Contents 3 0 R /Resources << /XObject << "
        "/Im0 2 0 R >> >> >>\nendobj\n"
        "5 0 obj\n<< /Type /Catalog /Pages 1 0 R >>\nendobj\n"
        "xref\n0 6\n0000000000 65535 f \n0000000015 00000 n \n0000000072 00000 n \n0000000247 00000 n \n"
        "0000000333 00000 n \n0000000463 00000 n \n"
        "trailer\n<< /Root 5 0 R /Size 6 >>\nstartxref\n512\n%%EOF";
    EXPECT_EQ(*pdf, expected);
}

TEST(ImagePdf, PagesWithoutSizesAre595PointsWideAndReadable) {
    RgbImage scan = blank(2480, 3508);
    fill(scan, 200, 300, 900, 360, kBlack);
    const std::vector<RgbImage> images = {scan, blank(100, 50)};
    auto pdf = office::images_to_pdf_sized(images);
    ASSERT_TRUE(pdf) << pdf.error().full();
    for (const char* part :
         {"/Kids [4 0 R 7 0 R] /Count 2", "q 595.00 0 0 841.64 0 0 cm /Im0 Do Q", "/MediaBox [0 0 595 841.6371]",
          "q 595.00 0 0 297.50 0 0 cm /Im0 Do Q", "/Width 100 /Height 50", "8 0 obj\n<< /Type /Catalog /Pages 1 0 R >>",
          "<< /Root 8 0 R /Size 9 >>"})
        EXPECT_NE(pdf->find(part), std::string::npos) << part;
    EXPECT_EQ(pdf->find("9 0 obj"), std::string::npos);
    expect_clean_pdf(*pdf);
    // The pictures are the images, JPEG-encoded at quality 85.
    const auto back = pictures(*pdf);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].width, 2480u);
    EXPECT_TRUE(all_black(back[0], 210, 310, 890, 350, 24));
    EXPECT_GT(px(back[0], 100, 100)[0], 240);

    // Nothing to write is an error, never an empty document.
    auto none = office::images_to_pdf_sized({});
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().full(), "没有页面，无法生成 PDF");
    const std::vector<office::JpegPage> empty_picture = {{"JPEGDATA", 10, 10}, {"", 0, 0}};
    auto bad = office::jpeg_pages_to_pdf(empty_picture);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().full(), "第 2 页的图片是空的，无法生成 PDF");
}

// ---- Character runs and white columns -----------------------------------------------------------

TEST(CharRuns, FollowOneLineAndNeverJoinTwoSpans) {
    using ocr::ScanChar;
    ocr::ScanData scan;
    // "ab cd\nef": a, b, an inserted space, c, d on line 0 of page 0; a line feed; e, f on line 1.
    scan.map = {ScanChar{0, 0, 0}, ScanChar{0, 0, 1}, std::nullopt,      ScanChar{0, 0, 2},
                ScanChar{0, 0, 3}, std::nullopt,      ScanChar{0, 1, 0}, ScanChar{0, 1, 1}};
    using office::CharRun;
    struct Case {
        const char* name;
        std::size_t start, end;
        std::vector<CharRun> runs;
    };
    const std::vector<Case> cases = {
        {"two characters side by side: one run", 0, 2, {{0, 0, 0, 1}}},
        {"across a space that layout inserted: still one run", 0, 5, {{0, 0, 0, 3}}},
        {"on into the next line: two runs", 3, 8, {{0, 0, 2, 3}, {0, 1, 0, 1}}},
        {"past the end of the map: what lies inside", 6, 100, {{0, 1, 0, 1}}},
        {"only inserted characters: none", 2, 3, {}},
        {"empty or reversed: none", 4, 1, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(office::char_runs(scan, c.start, c.end), c.runs) << c.name;
    // Two spans next to each other give a run each, although their characters are consecutive.
    EXPECT_EQ(office::char_runs(scan, 0, 1), (std::vector<CharRun>{{0, 0, 0, 0}}));
    EXPECT_EQ(office::char_runs(scan, 1, 2), (std::vector<CharRun>{{0, 0, 1, 1}}));
}

TEST(SnapToGaps, EdgesMoveToTheNearestWhiteColumn) {
    // A 100 × 20 page; the box's rows are 5..15 (height 10: reach 6 columns, fallback step 5).
    struct Case {
        const char* name;
        std::vector<std::array<long, 2>> ink;  // inked column ranges [a, b) over rows 5..15
        ocr::Box box, snapped;
    };
    const std::vector<Case> cases = {
        {"white edges stay", {{20, 30}}, {15, 5, 35, 15}, {15, 5, 35, 15}},
        {"a left edge inside a character moves to the white column before it",
         {{10, 20}},
         {15, 5, 40, 15},
         {9, 5, 40, 15}},
        {"a right edge inside a character moves past it", {{10, 20}}, {2, 5, 15, 15}, {2, 5, 21, 15}},
        {"no white column within reach: half a line height", {{0, 60}}, {30, 5, 40, 15}, {25, 5, 45, 15}},
        {"ink up to the page's left edge: held at 0", {{0, 60}}, {3, 5, 40, 15}, {0, 5, 45, 15}},
        {"a box that ends at the right edge stays there", {{90, 100}}, {60, 5, 100, 15}, {60, 5, 100, 15}},
        {"ink just beyond reach on the right: half a line height", {{10, 27}}, {12, 5, 20, 15}, {9, 5, 25, 15}},
        {"a box below the page is left alone", {{0, 100}}, {30, 25, 40, 30}, {30, 25, 40, 30}},
        {"an empty box is left alone", {{0, 100}}, {40, 5, 40, 15}, {40, 5, 40, 15}},
    };
    for (const Case& c : cases) {
        RgbImage page = blank(100, 20);
        for (const auto& [a, b] : c.ink) fill(page, a, 5, b, 15, Rgb{160, 160, 160});  // 30R+59G+11B = 16000
        EXPECT_EQ(office::snap_to_gaps(page, c.box), c.snapped) << c.name;
    }
    // Ink only outside the box's rows does not count.
    RgbImage page = blank(100, 20);
    fill(page, 10, 0, 20, 4, kBlack);
    EXPECT_EQ(office::snap_to_gaps(page, {15, 5, 40, 15}), (ocr::Box{15, 5, 40, 15}));
    // A light grey is no ink (30R+59G+11B = 17100 exactly).
    fill(page, 10, 5, 20, 15, Rgb{171, 171, 171});
    EXPECT_EQ(office::snap_to_gaps(page, {15, 5, 40, 15}), (ocr::Box{15, 5, 40, 15}));
}

// ---- Scans and images (no rendering library needed) ------------------------------------------------

// A page of 600 × 400 pixels with two lines of "characters" (grey blocks 20 pixels wide, 10 apart),
// a red seal and a QR code; the text "张伟\n电话13800138000\n" mapped onto the lines.
OfficeDoc scanned(FileKind kind) {
    RgbImage img = blank(600, 400);
    ocr::TextLine a{"张伟", {}, 40, 40, 100, 70, 0.9f};
    ocr::TextLine b{"电话13800138000", {}, 40, 100, 430, 130, 0.9f};
    for (ocr::TextLine* line : {&a, &b}) {
        const std::size_t n = utf8::char_count(line->text);
        for (std::size_t i = 0; i < n; ++i) {
            const long x = line->x0 + 5 + 30 * static_cast<long>(i);
            fill(img, x, line->y0 + 5, x + 20, line->y1 - 5, Rgb{40, 40, 40});
            line->xs.push_back(static_cast<float>(x + 10));
        }
        line->x1 = line->x0 + 30 * static_cast<std::uint32_t>(n);
    }
    seal(img, 450, 280, 70);
    qr_code(img, 60, 220, 5);

    OfficeDoc doc;
    doc.kind = kind;
    doc.ocr = true;
    doc.text = "张伟\n电话13800138000\n";
    ocr::ScanData data;
    data.pages.push_back({img, {a, b}, {}});
    for (std::size_t c = 0; c < 2; ++c) data.map.push_back(ocr::ScanChar{0, 0, c});
    data.map.push_back(std::nullopt);
    for (std::size_t c = 0; c < 13; ++c) data.map.push_back(ocr::ScanChar{0, 1, c});
    data.map.push_back(std::nullopt);
    doc.set_road(ScanRoad{std::move(data)});
    return doc;
}

std::vector<Span> spans_of(std::initializer_list<std::pair<std::size_t, std::size_t>> ranges) {
    std::vector<Span> out;
    for (auto [s, e] : ranges) {
        Span span;
        span.start = s;
        span.end = e;
        out.push_back(span);
    }
    return out;
}

// The pixels a blacked-out scan page must have black: every run box, every seal and QR code. Painting
// may reach a little further: runs widen to the white columns beside them and by a margin, seals by
// an eighth of their height.
std::vector<office::PixelBox> must_be_black(const OfficeDoc& doc, std::span<const Span> spans) {
    std::vector<office::PixelBox> out;
    const auto& page = doc.scan()->pages[0];
    for (const Span& s : spans)
        for (const auto& run : office::char_runs(*doc.scan(), s.start, s.end)) {
            const ocr::Box b = ocr::run_box(page.lines[run.line], run.first, run.last);
            out.push_back({b.x0, b.y0, b.x1, b.y1});
        }
    for (const auto& b : office::find_seals(page.image)) out.push_back(b);
    for (const auto& b : office::find_qr_codes(page.image)) out.push_back(b);
    return out;
}

bool inside_any(const std::vector<office::PixelBox>& boxes, std::uint32_t x, std::uint32_t y, std::uint32_t grow) {
    for (const auto& b : boxes)
        if (x + grow >= b.x0 && x < b.x1 + grow && y + grow >= b.y0 && y < b.y1 + grow) return true;
    return false;
}

TEST(RedactedScans, AnImageComesBackAsPngWithSpansSealsAndCodesBlack) {
    const OfficeDoc doc = scanned(FileKind::Image);
    const OfficeDoc before = doc;
    const auto spans = spans_of({{0, 2}, {5, 16}});  // 张伟, and 13800138000
    auto copy = doc.write_redacted_with(spans, {});
    ASSERT_TRUE(copy) << copy.error().full();
    EXPECT_EQ(copy->ext, "png");
    auto out = image::decode(copy->bytes);
    ASSERT_TRUE(out) << out.error().full();
    const RgbImage& original = doc.scan()->pages[0].image;
    ASSERT_EQ(out->width, original.width);
    ASSERT_EQ(out->height, original.height);

    const auto black = must_be_black(doc, spans);
    ASSERT_GE(black.size(), 4u) << "two runs, a seal and a code";
    EXPECT_EQ(office::find_seals(original).size(), 1u);
    EXPECT_EQ(office::find_qr_codes(original).size(), 1u);
    for (const auto& b : black) EXPECT_TRUE(all_black(*out, b.x0, b.y0, b.x1, b.y1));
    // The characters of "电话" stay as they were; every pixel away from the painted boxes is unchanged
    // (PNG loses nothing).
    std::size_t changed = 0;
    for (std::uint32_t y = 0; y < out->height; ++y)
        for (std::uint32_t x = 0; x < out->width; ++x)
            if (!inside_any(black, x, y, 24) && std::memcmp(px(*out, x, y), px(original, x, y), 3) != 0) ++changed;
    EXPECT_EQ(changed, 0u);
    EXPECT_EQ(std::memcmp(px(*out, 80, 110), px(original, 80, 110), 3), 0) << "话 is not part of a span";
    EXPECT_EQ(px(*out, 94, 124)[0], 40) << "话 is not part of a span";
    // The first character of the phone number is covered whole, however the run box was estimated.
    EXPECT_TRUE(all_black(*out, 105, 105, 125, 125));
    // The opened document is not changed.
    EXPECT_EQ(doc.scan()->pages[0].image.pixels, before.scan()->pages[0].image.pixels);
}

// The copy's format is the one asked for (the file name the user chose), else the input's: a picture of
// one page may be either; a picture of several pages is a PDF and never a one-page PNG.
TEST(RedactedScans, TheFormatFollowsWhatIsAskedAndAPngHoldsOnePage) {
    OfficeDoc many = scanned(FileKind::Image);
    many.scan()->pages.push_back(many.scan()->pages[0]);
    const struct {
        const char* what;
        OfficeDoc doc;
        RedactedFormat format;
        const char* ext;  // null: refused with kPngOnePageMessage
        std::size_t pages;
    } cases[] = {
        {"a picture", scanned(FileKind::Image), RedactedFormat::Auto, "png", 1},
        {"a picture asked as a PDF", scanned(FileKind::Image), RedactedFormat::Pdf, "pdf", 1},
        {"a scanned PDF asked as a PNG", scanned(FileKind::Pdf), RedactedFormat::Png, "png", 1},
        {"a picture of two pages", many, RedactedFormat::Auto, "pdf", 2},
        {"a picture of two pages asked as a PNG", many, RedactedFormat::Png, nullptr, 0},
    };
    for (const auto& c : cases) {
        RedactOptions options;
        options.format = c.format;
        auto copy = c.doc.write_redacted_with({}, {}, options);
        if (!c.ext) {
            ASSERT_FALSE(copy) << c.what;
            EXPECT_EQ(copy.error().message(), kPngOnePageMessage) << c.what;
            continue;
        }
        ASSERT_TRUE(copy) << c.what << ": " << copy.error().full();
        EXPECT_EQ(copy->ext, c.ext) << c.what;
        if (copy->ext == "png") EXPECT_TRUE(image::decode(copy->bytes)) << c.what;
        else EXPECT_EQ(pictures(copy->bytes).size(), c.pages) << c.what;
    }
}

TEST(RedactedScans, AScannedPdfBecomesAnImageOnlyPdfAndExtraBoxesArePainted) {
    OfficeDoc doc = scanned(FileKind::Pdf);
    doc.scan()->pages.push_back(doc.scan()->pages[0]);
    using Extra = std::pair<std::size_t, PageRect>;
    const std::vector<Extra> extra = {{1, {0, 0, 1, 1}}, {7, {0, 0, 1, 1}}, {0, {0.5f, 0.0f, 0.75f, 0.1f}}};
    auto copy = doc.write_redacted_with(spans_of({{5, 16}, {100, 200}}), extra);
    ASSERT_TRUE(copy) << copy.error().full();
    EXPECT_EQ(copy->ext, "pdf");
    EXPECT_NE(copy->bytes.find("q 595.00 0 0 396.67 0 0 cm /Im0 Do Q"), std::string::npos);
    EXPECT_NE(copy->bytes.find("/Count 2"), std::string::npos);
    expect_clean_pdf(copy->bytes);
    const auto pages = pictures(copy->bytes);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_TRUE(all_black(pages[0], 302, 2, 448, 38, 24)) << "the extra box on page 1";
    EXPECT_GT(px(pages[0], 290, 20)[0], 230) << "left of the extra box";
    EXPECT_TRUE(all_black(pages[1], 0, 0, 600, 400, 24)) << "[0, 0, 1, 1] blacks out the whole page";
}

TEST(RedactedScans, UnreadBoxesArePaintedUnlessKept) {
    // Two pages, each with a box recognition could not read: a block of "characters" at the bottom.
    OfficeDoc doc = scanned(FileKind::Pdf);
    doc.scan()->pages.push_back(doc.scan()->pages[0]);
    for (auto& page : doc.scan()->pages) {
        fill(page.image, 40, 330, 300, 360, Rgb{40, 40, 40});
        page.unread.push_back({30, 320, 310, 370});
    }
    doc.scan()->pages[1].unread.push_back({300, 20, 360, 60});
    const auto listed = doc.unread_boxes();
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].first, 0u);
    EXPECT_EQ(listed[2].first, 1u);
    EXPECT_EQ(listed[1].second, (PageRect{0.05f, 0.8f, 310.0f / 600, 370.0f / 400}));
    EXPECT_TRUE(scanned(FileKind::Pdf).unread_boxes().empty());

    const struct {
        std::vector<std::size_t> keep;
        std::array<bool, 3> black;
    } cases[] = {{{}, {true, true, true}}, {{1}, {true, false, true}}, {{0, 2, 9}, {false, true, false}}};
    for (const auto& c : cases) {
        auto copy = doc.write_redacted_with({}, {}, {.keep_unread = c.keep});
        ASSERT_TRUE(copy) << copy.error().full();
        const auto pages = pictures(copy->bytes);
        ASSERT_EQ(pages.size(), 2u);
        EXPECT_EQ(all_black(pages[0], 30, 320, 310, 370, 40), c.black[0]);
        EXPECT_EQ(all_black(pages[1], 30, 320, 310, 370, 40), c.black[1]);
        EXPECT_EQ(all_black(pages[1], 300, 20, 360, 60, 40), c.black[2]);
        // Kept: the block is there as it was (within the codec's tolerance).
        if (!c.black[0]) {
            EXPECT_LT(px(pages[0], 100, 345)[0], 80);
        }
    }
}

// A PDF's page picture that recognition read turned a quarter (a page scanned on its side) is written
// on a page of the source's size with its sides swapped, so that the upright picture is not squeezed.
TEST(RedactedScans, APictureReadTurnedAQuarterKeepsItsPageSizeTurned) {
    OfficeDoc doc = scanned(FileKind::Pdf);  // its picture: 600 × 400, lying
    for (const auto& [points, stream] : {std::pair{std::pair{600.0f, 400.0f}, "q 600.00 0 0 400.00 0 0 cm"},
                                         std::pair{std::pair{400.0f, 600.0f}, "q 600.00 0 0 400.00 0 0 cm"}}) {
        doc.scan()->points = {points};
        auto copy = doc.write_redacted_with({}, {});
        ASSERT_TRUE(copy) << copy.error().full();
        EXPECT_NE(copy->bytes.find(stream), std::string::npos) << points.first << " × " << points.second;
    }
}

TEST(RedactedScans, DocumentsWithoutPagesAreRefused) {
    OfficeDoc word;
    word.kind = FileKind::Word;
    word.set_road(PackageRoad{});
    word.text = "张伟 13800138000";
    OfficeDoc fallback;  // a PDF read by the fallback reader: text, no pages
    fallback.kind = FileKind::Pdf;
    fallback.text = word.text;
    fallback.converted_from = "pdf";
    for (const OfficeDoc* doc : {&word, &fallback}) {
        auto copy = doc->write_redacted_with(spans_of({{0, 2}}), {});
        ASSERT_FALSE(copy);
        EXPECT_EQ(copy.error().full(), "只有 PDF、扫描件和图片可以导出涂黑版");
    }
}

// ---- PDFs through the rendering library -----------------------------------------------------------

class RedactPdf : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kLibDir / "libpdfium.so"))
            GTEST_SKIP() << "libpdfium.so is not in " << kLibDir << " (run scripts/setup)";
        pdfium::init(kLibDir);
    }
};

std::string a4_pdf(int pages) {
    testpdf::Page page;
    page.texts = testpdf::lines({"甲方：北京云雀科技有限公司", "联系人：张伟，手机 13800138000"}, true);
    page.texts.push_back({72, 700, 14, "Contact: Zhang Wei, phone 13800138000", false});
    return testpdf::write(std::vector<testpdf::Page>(static_cast<std::size_t>(pages), page));
}

TEST_F(RedactPdf, AnA4PageWithoutRectanglesIsItsPictureAndNothingElse) {
    const std::string source = a4_pdf(1);
    auto pdf = pdfium::redact(source, {}, 2.0f, [](RgbImage&) {});
    ASSERT_TRUE(pdf) << pdf.error().full();
    // Byte for byte: the writer's file of the page rendered at two pixels per point.
    auto rendered = pdfium::render_page(source, 0, 2.0f);
    ASSERT_TRUE(rendered) << rendered.error().full();
    auto jpeg = image::encode_jpeg(*rendered, 85);
    ASSERT_TRUE(jpeg);
    const std::vector<office::JpegPage> pages = {{*jpeg, 1190, 1684}};
    const std::vector<pdfium::PageSize> sizes = {{595, 842}};
    EXPECT_EQ(*pdf, *office::jpeg_pages_to_pdf(pages, sizes));
    for (const char* part :
         {"/Width 1190 /Height 1684", "q 595.00 0 0 842.00 0 0 cm /Im0 Do Q", "/Count 1", "<< /Root 5 0 R /Size 6 >>"})
        EXPECT_NE(pdf->find(part), std::string::npos) << part;
    expect_clean_pdf(*pdf);
    auto layer = pdfium::layout(*pdf);
    ASSERT_TRUE(layer) << layer.error().full();
    EXPECT_EQ(layer->text.find_first_not_of(" \r\n"), std::string::npos) << layer->text;
    ASSERT_EQ(layer->pages.size(), 1u);
    EXPECT_EQ(layer->pages[0], (pdfium::PageSize{595, 842}));
}

TEST_F(RedactPdf, RectanglesAreGrownClippedAndKeptToTheirPage) {
    const std::string source = a4_pdf(3);
    const std::vector<pdfium::PageBox> rects = {
        {0, {100, 100, 200, 100}},  // height 0: the 0.6-point margin on every side
        {0, {500, 800, 700, 900}},  // beyond the page: clipped
        {1, {300, 300, 290, 310}},  // x0 ≥ x1 after the margin: nothing
        {1, {50, 50, 60, 100}},     // margin 8 % of 50 = 4 points
        {5, {0, 0, 595, 842}},      // no such page
    };
    std::vector<RgbImage> seen;
    auto pdf = pdfium::redact(source, rects, 2.0f, [&](RgbImage& img) { seen.push_back(img); });
    ASSERT_TRUE(pdf) << pdf.error().full();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(pictures(*pdf).size(), 3u);
    const RgbImage& p0 = seen[0];
    // (100 − 0.6)·2 = 198.8 → 198; ⌈(200 + 0.6)·2⌉ = 402; rows 198 … 201.
    EXPECT_TRUE(all_black(p0, 198, 198, 402, 202));
    EXPECT_GT(px(p0, 300, 197)[0], 200);
    EXPECT_GT(px(p0, 300, 202)[0], 200);
    EXPECT_GT(px(p0, 197, 200)[0], 200);
    EXPECT_GT(px(p0, 402, 200)[0], 200);
    EXPECT_TRUE(all_black(p0, 998, 1598, 1190, 1684));
    const RgbImage& p1 = seen[1];
    EXPECT_GT(px(p1, 590, 610)[0], 200);
    EXPECT_TRUE(all_black(p1, 92, 92, 128, 208));
    EXPECT_GT(px(p1, 91, 150)[0], 200);
    EXPECT_GT(px(p1, 128, 150)[0], 200);
    // The third page has text and no rectangle.
    std::size_t dark = 0;
    for (std::size_t i = 0; i < seen[2].pixels.size(); i += 3) dark += seen[2].pixels[i] < 100;
    EXPECT_GT(dark, 100u);
    EXPECT_LT(dark, seen[2].pixels.size() / 30);
}

TEST_F(RedactPdf, FailuresWriteNothing) {
    // An open password: refused before any page is rendered.
    auto bytes = files::read_bounded(kFixtures / "pdf" / "user-password.pdf", 1 << 20);
    ASSERT_TRUE(bytes) << bytes.error().full();
    int hooked = 0;
    auto locked = pdfium::redact(*bytes, {}, 2.0f, [&](RgbImage&) { ++hooked; });
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.error().code(), Error::Code::Password);
    EXPECT_EQ(hooked, 0);

    // A third page that cannot be loaded (the page tree counts three pages and holds two) or not
    // rendered (a page too large to render) fails the whole copy with its number: a two-page file would pass
    // for the whole document.
    const std::string content = "0 g 100 100 50 50 re f";
    std::string missing_page;
    {
        testpdf::Objects o;
        const int catalog = o.reserve();
        const int tree = o.reserve();
        const int stream = o.stream("", content);
        const std::string page = "<< /Type /Page /Parent " + testpdf::ref(tree) +
                                 " /MediaBox [0 0 595 842] /Contents " + testpdf::ref(stream) + " >>";
        const int p1 = o.add(page), p2 = o.add(page);
        o.set(catalog, "<< /Type /Catalog /Pages " + testpdf::ref(tree) + " >>");
        o.set(tree, "<< /Type /Pages /Kids [" + testpdf::ref(p1) + " " + testpdf::ref(p2) + "] /Count 3 >>");
        missing_page = o.bytes(catalog);
    }
    std::string too_large;
    {
        testpdf::Objects o;
        testpdf::SimplePage good;
        good.content = content;
        testpdf::SimplePage broken = good;
        broken.media = "[0 0 14400 14400]";
        too_large = testpdf::simple_pdf(o, {good, good, broken});
    }
    for (const std::string* damaged : {&missing_page, &too_large}) {
        auto copy = pdfium::redact(*damaged, {}, 2.0f, {});
        ASSERT_FALSE(copy);
        EXPECT_NE(copy.error().full().find("第 3 页"), std::string::npos) << copy.error().full();
    }

    auto garbage = pdfium::redact("%PDF-1.4\nnothing", {}, 2.0f, {});
    ASSERT_FALSE(garbage);
}

// The contract fixture (a real Chinese PDF with a text layer), detected as the window does.
struct Detected {
    OfficeDoc doc;
    std::vector<Span> spans;
};

Detected open_and_detect(const fs::path& path, const ocr::Ocr* models = nullptr) {
    auto doc = OfficeDoc::open_full(path, models, [](std::size_t, std::size_t) {});
    EXPECT_TRUE(doc) << doc.error().full();
    if (!doc) return {};
    Engine engine = Engine::create();
    auto spans = engine.detect_with(doc->text, false);
    EXPECT_TRUE(spans) << spans.error().full();
    return {std::move(*doc), spans ? std::move(*spans) : std::vector<Span>{}};
}

std::vector<std::string> span_texts(const Detected& d) {
    std::vector<std::string> out;
    const CharText ct(d.doc.text);
    for (const Span& s : d.spans) out.push_back(ct.slice(s.start, s.end));
    return out;
}

bool has(const std::vector<std::string>& texts, const std::string& value) {
    for (const auto& t : texts)
        if (t.find(value) != std::string::npos) return true;
    return false;
}

TEST_F(RedactPdf, AChineseContractHasEveryDetectedValuePaintedAndNoTextLeft) {
    const Detected d = open_and_detect(kFixtures / "pdf" / "contract.pdf");
    ASSERT_TRUE(d.doc.pdf());
    const auto texts = span_texts(d);
    for (const char* value :
         {"13912345678", "110105199003071234", "zhangwei@example.com", "6222020200112233445", "张伟"})
        EXPECT_TRUE(has(texts, value)) << value;

    auto copy = d.doc.write_redacted_with(d.spans, {});
    ASSERT_TRUE(copy) << copy.error().full();
    EXPECT_EQ(copy->ext, "pdf");
    expect_clean_pdf(copy->bytes);
    auto layer = pdfium::layout(copy->bytes);
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->text.find_first_not_of(" \r\n"), std::string::npos);
    EXPECT_EQ(layer->pages, d.doc.pdf()->layout.pages) << "the page sizes survive";

    const auto pages = pictures(copy->bytes);
    ASSERT_EQ(pages.size(), d.doc.pdf()->layout.pages.size());
    auto original = pdfium::render_page(d.doc.pdf()->bytes(), 0, 2.0f);
    ASSERT_TRUE(original);
    ASSERT_EQ(pages[0].width, original->width);
    const float sx = static_cast<float>(original->width) / d.doc.pdf()->layout.pages[0].width;
    const float sy = static_cast<float>(original->height) / d.doc.pdf()->layout.pages[0].height;

    // Every rectangle of every span is black (inside its own box; JPEG keeps black within a few levels).
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    for (const Span& s : d.spans) ranges.emplace_back(s.start, s.end);
    std::vector<office::PixelBox> painted;
    for (const auto& [page, r] : pdfium::spans_to_rects(d.doc.pdf()->layout, ranges)) {
        ASSERT_EQ(page, 0u);
        const office::PixelBox b{static_cast<std::uint32_t>(std::ceil(r.x0 * sx)),
                                 static_cast<std::uint32_t>(std::ceil(r.y0 * sy)),
                                 static_cast<std::uint32_t>(r.x1 * sx), static_cast<std::uint32_t>(r.y1 * sy)};
        EXPECT_TRUE(all_black(pages[0], b.x0 + 1, b.y0 + 1, b.x1 - 1, b.y1 - 1, 40));
        painted.push_back(b);
    }
    ASSERT_GE(painted.size(), d.spans.size());
    // Everywhere else the page is the original within the codec's tolerance.
    std::size_t compared = 0, off = 0;
    double sum = 0;
    for (std::uint32_t y = 0; y < original->height; ++y)
        for (std::uint32_t x = 0; x < original->width; ++x) {
            if (inside_any(painted, x, y, 12)) continue;
            int worst = 0;
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(px(pages[0], x, y)[c] - px(*original, x, y)[c]));
            ++compared;
            sum += worst;
            off += worst > 48;
        }
    EXPECT_GT(compared, original->width * original->height / 2);
    EXPECT_LT(sum / static_cast<double>(compared), 2.0);
    EXPECT_LT(off, compared / 1000);
}

TEST_F(RedactPdf, SealsCodesAndExtraBoxesOnATextPdfAreBlack) {
    // A page with a line of text and a picture holding a red seal and a QR code.
    RgbImage art = blank(400, 200);
    seal(art, 300, 100, 70);
    qr_code(art, 20, 40, 4);
    std::string raw(art.pixels.begin(), art.pixels.end());
    testpdf::Objects o;
    const int img = o.stream(
        " /Type /XObject /Subtype /Image /Width 400 /Height 200 /ColorSpace /DeviceRGB /BitsPerComponent 8", raw);
    testpdf::SimplePage page;
    page.resources = "<< /XObject << /Im1 " + testpdf::ref(img) + " >> >>";
    page.content = "q 200 0 0 100 100 500 cm /Im1 Do Q";
    OfficeDoc doc;
    doc.kind = FileKind::Pdf;
    auto file = pdfium::Pdf::open(testpdf::simple_pdf(o, {page}));
    ASSERT_TRUE(file) << file.error().full();
    doc.set_road(PdfRoad{PdfData{*file, {}, {}, {}, {}}, std::nullopt});
    doc.pdf()->layout.pages = {{595, 842}};

    auto rendered = pdfium::render_page(doc.pdf()->bytes(), 0, 2.0f);
    ASSERT_TRUE(rendered);
    auto seals = office::find_seals(*rendered);
    auto codes = office::find_qr_codes(*rendered);
    ASSERT_EQ(seals.size(), 1u);
    ASSERT_EQ(codes.size(), 1u);

    using Extra = std::pair<std::size_t, PageRect>;
    const std::vector<Extra> extra = {{0, {0.1f, 0.9f, 0.3f, 0.95f}}, {3, {0, 0, 1, 1}}};
    auto copy = doc.write_redacted_with({}, extra);
    ASSERT_TRUE(copy) << copy.error().full();
    expect_clean_pdf(copy->bytes);
    const auto pages = pictures(copy->bytes);
    ASSERT_EQ(pages.size(), 1u);
    for (const auto& b : {seals[0], codes[0]})
        EXPECT_TRUE(all_black(pages[0], b.x0 + 1, b.y0 + 1, b.x1 - 1, b.y1 - 1, 40));
    // The extra box: x 0.1·595 … 0.3·595 points, y 0.9·842 … 0.95·842, at two pixels per point.
    EXPECT_TRUE(all_black(pages[0], 121, 1518, 355, 1598, 40));
    EXPECT_GT(px(pages[0], 600, 1550)[0], 200);
}

// ---- A scanned PDF through OCR (the real models) ---------------------------------------------------

TEST_F(RedactPdf, AScannedContractHasEveryDetectedValuePaintedOnItsPageImage) {
    ASSERT_NO_FATAL_FAILURE(ort_testing::use_test_runtime());
    auto models = ocr::Ocr::load(QUORL_OCR_MODELS);
    ASSERT_TRUE(models) << models.error().full();
    // The scan: the contract's image-only copy, which has no text layer.
    const Detected text_pdf = open_and_detect(kFixtures / "pdf" / "contract.pdf");
    auto scan_bytes = text_pdf.doc.write_redacted_with({}, {});
    ASSERT_TRUE(scan_bytes) << scan_bytes.error().full();
    test_files::TempDir dir("quorl-redact");
    const fs::path scan_path = dir.write("scan.pdf", scan_bytes->bytes);

    const Detected d = open_and_detect(scan_path, &*models);
    ASSERT_TRUE(d.doc.scan()) << "opened through recognition";
    const auto texts = span_texts(d);
    for (const char* value : {"13912345678", "110105199003071234", "6222020200112233445"})
        EXPECT_TRUE(has(texts, value)) << value << " in " << d.doc.text;

    auto copy = d.doc.write_redacted_with(d.spans, {});
    ASSERT_TRUE(copy) << copy.error().full();
    EXPECT_EQ(copy->ext, "pdf");
    expect_clean_pdf(copy->bytes);
    const auto pages = pictures(copy->bytes);
    ASSERT_EQ(pages.size(), d.doc.scan()->pages.size());
    const RgbImage& stored = d.doc.scan()->pages[0].image;
    ASSERT_EQ(pages[0].width, stored.width);
    ASSERT_EQ(pages[0].height, stored.height);

    const auto black = must_be_black(d.doc, d.spans);
    ASSERT_GE(black.size(), d.spans.size());
    for (const auto& b : black) EXPECT_TRUE(all_black(pages[0], b.x0 + 1, b.y0 + 1, b.x1 - 1, b.y1 - 1, 40));
    std::size_t compared = 0, off = 0;
    double sum = 0;
    for (std::uint32_t y = 0; y < stored.height; ++y)
        for (std::uint32_t x = 0; x < stored.width; ++x) {
            if (inside_any(black, x, y, 40)) continue;
            int worst = 0;
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(px(pages[0], x, y)[c] - px(stored, x, y)[c]));
            ++compared;
            sum += worst;
            off += worst > 48;
        }
    EXPECT_GT(compared, stored.width * stored.height / 2);
    EXPECT_LT(sum / static_cast<double>(compared), 2.0);
    EXPECT_LT(off, compared / 1000);
}

}  // namespace
}  // namespace quorl
