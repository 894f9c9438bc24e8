// Opening PDFs and images, and the page views of a PDF read through its text layer.
#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <variant>

#include "pages/pages_internal.h"
#include "pdf_objects.h"
#include "pdf_writer.h"
#include "quorl/image.h"
#include "quorl/ocr.h"
#include "quorl/office.h"
#include "quorl/pdfium.h"
#include "temp_dir.h"

namespace quorl {
namespace {

namespace fs = std::filesystem;
const fs::path kLibDir = QUORL_PDFIUM_DIR;
bool library_present() { return fs::exists(kLibDir / "libpdfium.so"); }

const OfficeDoc::Progress kNoProgress = [](std::size_t, std::size_t) {};

// Both pages carry the same four lines, so the text layer repeats each line once per page, and the
// test below expects exactly two page sizes.
std::string contract_pdf() {
    testpdf::Page page;
    page.texts = testpdf::lines({"甲方：北京云雀科技有限公司", "联系人：张伟，手机 13800138000",
                                 "地址：北京市海淀区中关村大街一号", "乙方：上海某某贸易有限公司，联系人李娜"},
                                true);
    return testpdf::write({page, page});
}

std::string gbk_pdf() {
    // ucnv_convert reports problems through status, which starts at U_ZERO_ERROR as ICU requires
    // of an input error code.
    UErrorCode status = U_ZERO_ERROR;
    const std::string text = "合同编号：二零二四年第十八号，甲方北京云雀科技有限公司，乙方上海贸易有限公司。";
    // Each of these CJK characters takes three bytes in UTF-8 and two in GBK, so twice the UTF-8
    // length is far more room than needed; ucnv_convert returns the bytes written, and the resize
    // trims the buffer to that.
    std::string gbk(text.size() * 2, '\0');
    gbk.resize(static_cast<std::size_t>(ucnv_convert("GBK", "UTF-8", gbk.data(), static_cast<int32_t>(gbk.size()),
                                                     text.data(), static_cast<int32_t>(text.size()), &status)));
    testpdf::Objects o;
    // The descendant CIDFont names the Adobe GB1 character collection; no ToUnicode map is given
    // anywhere, so text can be read back only through the GBK-EUC-H encoding.
    const int cid = o.add(
        "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light /CIDSystemInfo << /Registry "
        "(Adobe) /Ordering (GB1) /Supplement 2 >> >>");
    const int font =
        o.add("<< /Type /Font /Subtype /Type0 /BaseFont /STSong-Light /Encoding /GBK-EUC-H /DescendantFonts [" +
              testpdf::ref(cid) + "] >>");
    testpdf::SimplePage p;
    p.resources = "<< /Font << /F1 " + testpdf::ref(font) + " >> >>";
    // The GBK bytes go into the page as one hex string shown with F1, starting at 72, 770 in page
    // units.
    p.content = "BT /F1 12 Tf 72 770 Td " + testpdf::hex(gbk) + " Tj ET";
    return testpdf::simple_pdf(o, {p});
}

// A one-page scan: a grey image and no text.
std::string scan_pdf(const std::string& image_dict, const std::string& data) {
    testpdf::Objects o;
    const int img = o.stream(" /Type /XObject /Subtype /Image " + image_dict, data);
    testpdf::SimplePage p;
    p.resources = "<< /XObject << /Im1 " + testpdf::ref(img) + " >> >>";
    // The cm matrix stretches the unit image square to 595 by 842, so the picture covers the whole
    // page.
    p.content = "q 595 0 0 842 0 0 cm /Im1 Do Q";
    return testpdf::simple_pdf(o, {p});
}

// A scanned page as a grey picture: rows of small dark glyph outlines on white paper, as a page of
// print looks to a scanner.
constexpr const char* kTextLikeScan = "/Width 200 /Height 280 /ColorSpace /DeviceGray /BitsPerComponent 8";
std::string text_like_scan() {
    // The page starts as light grey 0xF0. The loops draw 17 rows of 21 glyph outlines, all in dark
    // 0x20. Rows begin at 20 and step 14 while row + 8 < 260. Columns begin at 16 and step 8 while
    // col + 6 < 184. Each glyph has two 7-pixel vertical strokes, at col and col + 5. It also has
    // two 6-pixel horizontal strokes, at row and row + 3.
    std::string px(200 * 280, '\xF0');
    for (int row = 20; row + 8 < 260; row += 14)
        for (int col = 16; col + 6 < 184; col += 8)
            for (int k = 0; k < 7; ++k) {
                px[std::size_t(row + k) * 200 + col] = px[std::size_t(row + k) * 200 + col + 5] = '\x20';
                if (k < 6) px[std::size_t(row + 3) * 200 + col + k] = px[std::size_t(row) * 200 + col + k] = '\x20';
            }
    return px;
}

class PagedOpen : public ::testing::Test {
protected:
    fs::path write(const std::string& name, const std::string& bytes) { return tmp_.write(name, bytes); }
    test_files::TempDir tmp_{"quorl-paged"};
    // dir_ is declared after tmp_, so member initialization order lets it read the path of an
    // existing temp directory.
    fs::path dir_ = tmp_.path();
};

TEST_F(PagedOpen, FallbackRoadReadsTextOrSendsScansToRecognition) {
    // GBK fonts without ToUnicode: text, no paged payload.
    auto opened = office::pdf_fallback_road(gbk_pdf(), nullptr, kNoProgress);
    // With a null OCR argument, the GBK page still yields text, and road stays monostate because
    // no page data is kept.
    ASSERT_TRUE(opened) << opened.error().full();
    EXPECT_NE(opened->text.find("甲方北京云雀科技有限公司"), std::string::npos) << opened->text;
    EXPECT_EQ(opened->converted_from, "pdf");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(opened->road));
    EXPECT_FALSE(opened->ocr);
    // Such a document has no pages to show.
    OfficeDoc doc;
    doc.kind = FileKind::Pdf;
    doc.text = opened->text;
    EXPECT_FALSE(doc.pdf());
    EXPECT_TRUE(doc.page_sizes().empty());
    // Without a stored road, page lookups fail with the no-pages message before the index is even
    // considered.
    EXPECT_EQ(doc.page_image(0, 800).error().full(), "这个文件没有页面");

    // A scan: its image is decoded first, then recognition is asked for.
    auto scan = office::pdf_fallback_road(
        scan_pdf("/Width 40 /Height 60 /ColorSpace /DeviceGray /BitsPerComponent 8", std::string(2400, '\x80')),
        nullptr, kNoProgress);
    ASSERT_FALSE(scan);
    EXPECT_EQ(scan.error().code(), Error::Code::NeedsOcr);
    EXPECT_EQ(scan.error().full(), ocr::kNeedsOcrMessage);
    // A scan whose image cannot be taken reports that, not NeedsOcr.
    auto jbig =
        office::pdf_fallback_road(scan_pdf("/Width 40 /Height 60 /Filter /JBIG2Decode", "xx"), nullptr, kNoProgress);
    ASSERT_FALSE(jbig);
    EXPECT_NE(jbig.error().full().find("JBIG2"), std::string::npos);
    // A damaged file gets the reader's message and goes nowhere else.
    auto damaged = office::pdf_fallback_road("%PDF-1.4\n", nullptr, kNoProgress);
    ASSERT_FALSE(damaged);
    EXPECT_EQ(damaged.error().full(), "PDF 文件结构损坏，请用 PDF 阅读器「另存为」或「打印为 PDF」后再试");
}

TEST_F(PagedOpen, ImagesAreFoundByContentAndNeedRecognition) {
    RgbImage img;
    img.width = 30;
    img.height = 20;
    // 30 × 20 pixels × 3 channels gives 1800 bytes, all set to 200.
    img.pixels.assign(30 * 20 * 3, 200);
    auto png = image::encode_png(img);
    ASSERT_TRUE(png);
    bool called = false;
    auto doc =
        OfficeDoc::open_full(write("photo.jpg", *png), nullptr, [&](std::size_t, std::size_t) { called = true; });
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().code(), Error::Code::NeedsOcr) << doc.error().full();
    EXPECT_FALSE(called);
    // The file has a valid PNG signature followed by junk. The error chain holds one message, with
    // no underlying cause attached.
    auto broken = OfficeDoc::open(write("broken.png", "\x89PNG\r\n\x1a\n garbage"));
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().full(), "图片无法打开，可能已损坏或格式不支持");
    EXPECT_EQ(broken.error().chain().size(), 1u);
}

class PdfPages : public PagedOpen {
protected:
    void SetUp() override {
        // GTEST_SKIP inside SetUp skips the test body. pdfium::init runs only after the library
        // file has been found.
        if (!library_present()) GTEST_SKIP() << "libpdfium.so is not in " << kLibDir << " (run scripts/setup)";
        pdfium::init(kLibDir);
        PagedOpen::SetUp();
    }
};

TEST_F(PdfPages, TextLayerPdfHasPagesPicturesAndSpanBoxes) {
    auto doc = OfficeDoc::open(write("contract.pdf", contract_pdf()));
    ASSERT_TRUE(doc) << doc.error().full();
    ASSERT_TRUE(doc->pdf());
    // For a PDF with a text layer, the document text is exactly the text of the stored layout.
    EXPECT_EQ(doc->text, doc->pdf()->layout.text);
    const auto sizes = doc->page_sizes();
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[0], (pdfium::PageSize{595, 842}));

    auto jpeg = doc->page_image(1, 800);
    ASSERT_TRUE(jpeg) << jpeg.error().full();
    auto shown = image::decode(*jpeg);
    ASSERT_TRUE(shown);
    // Rendering to a width of 800 may round by a pixel, hence the tolerance.
    EXPECT_NEAR(static_cast<int>(shown->width), 800, 1);
    // Page indexes are zero-based, but the message counts from one, so index 2 is reported as page
    // 3.
    EXPECT_EQ(doc->page_image(2, 800).error().full(), "没有第 3 页");

    auto boxes = doc->auto_boxes(0);
    ASSERT_TRUE(boxes) << boxes.error().full();
    EXPECT_TRUE(boxes->empty()) << "a page of plain text has no seal and no code";

    // The phone number: one box on page 0, inside the page, left of centre.
    const std::string phone = "13800138000";
    const std::size_t byte = doc->text.find(phone);
    ASSERT_NE(byte, std::string::npos);
    std::size_t start = 0;
    // span_boxes counts characters, not bytes. Counting only bytes that are not UTF-8 continuation
    // bytes (10xxxxxx) turns the byte offset into a code-point offset. For example, a three-byte
    // CJK character counts once.
    for (std::size_t i = 0; i < byte; ++i) start += (static_cast<unsigned char>(doc->text[i]) & 0xC0) != 0x80;
    // The digits are ASCII, so 11 bytes are also 11 code points, and the half-open range covers
    // just the number.
    const auto spans = doc->span_boxes(start, start + phone.size());
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].first, 0u);
    const PageRect r = spans[0].second;
    // Boxes are fractions of the page as [x0, y0, x1, y1], with y growing downward.
    EXPECT_GT(r[0], 0.1f);
    EXPECT_LT(r[2], 0.9f);
    EXPECT_LT(r[0], r[2]);
    EXPECT_LT(r[1], r[3]);
    EXPECT_LT(r[3], 0.2f) << "the second line is near the top of the page";
    EXPECT_TRUE(doc->span_boxes(1'000'000, 1'000'010).empty());
}

TEST_F(PdfPages, NoTextLayerWithoutModelsIsNeedsOcr) {
    // No recognition engine is available, and the page looks like print, so opening asks for OCR.
    auto doc = OfficeDoc::open(write("scan.pdf", scan_pdf(kTextLikeScan, text_like_scan())));
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().code(), Error::Code::NeedsOcr);
    // An even grey picture shows nothing to read: no recognition, a document without text.
    auto grey =
        OfficeDoc::open(write("grey.pdf", scan_pdf("/Width 40 /Height 60 /ColorSpace /DeviceGray /BitsPerComponent 8",
                                                   std::string(2400, '\x80'))));
    ASSERT_TRUE(grey) << grey.error().full();
    EXPECT_EQ(grey->text, "");
    EXPECT_FALSE(grey->ocr);
}

// A scan of two lines on one 2480 × 3508 page: "张伟" then "电话13800138000", and the text map.
OfficeDoc two_line_scan() {
    OfficeDoc doc;
    doc.kind = FileKind::Image;
    doc.ocr = true;
    ocr::ScanPage page;
    page.image.width = 2480;
    page.image.height = 3508;
    // White RGB page: 2480 × 3508 × 3 bytes set to 255.
    page.image.pixels.assign(std::size_t{2480} * 3508 * 3, 255);
    // The fields are the text, per-character x positions, the box 200, 100 to 280, 140, and a
    // confidence of 0.9.
    ocr::TextLine a{"张伟", {220, 260}, 200, 100, 280, 140, 0.9f};
    ocr::TextLine b{"电话13800138000", {}, 200, 200, 1000, 240, 0.9f};
    // There are 13 x positions, from 230 to 950 in steps of 60, one for each character of the
    // second line.
    for (int i = 0; i < 13; ++i) b.xs.push_back(230.0f + 60.0f * static_cast<float>(i));
    page.lines = {a, b};
    doc.text = "张伟\n电话13800138000\n";
    ocr::ScanData scan;
    scan.pages.push_back(std::move(page));
    for (std::size_t c = 0; c < 2; ++c) scan.map.push_back(ocr::ScanChar{0, 0, c});
    scan.map.push_back(std::nullopt);
    for (std::size_t c = 0; c < 13; ++c) scan.map.push_back(ocr::ScanChar{0, 1, c});
    scan.map.push_back(std::nullopt);
    doc.set_road(ScanRoad{std::move(scan)});
    return doc;
}

TEST(PageViews, ScansShowTheirStoredPagesAndLineRuns) {
    const OfficeDoc doc = two_line_scan();
    ASSERT_EQ(doc.page_sizes().size(), 1u);
    EXPECT_EQ(doc.page_sizes()[0], (pdfium::PageSize{2480, 3508}));

    auto small = doc.page_image(0, 800);
    ASSERT_TRUE(small) << small.error().full();
    auto shown = image::decode(*small);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->width, 800u);
    // 3508 × 800 / 2480 ≈ 1131.6, and the expected 1131 shows that the fraction is dropped.
    EXPECT_EQ(shown->height, 1131u);
    // 4000 is wider than the stored 2480, so the stored size is kept.
    auto whole = doc.page_image(0, 4000);  // never enlarged
    ASSERT_TRUE(whole);
    EXPECT_EQ(image::decode(*whole)->width, 2480u);
    EXPECT_EQ(doc.page_image(1, 800).error().full(), "没有第 2 页");
    EXPECT_EQ(doc.auto_boxes(1).error().full(), "没有第 2 页");
    auto marks = doc.auto_boxes(0);
    ASSERT_TRUE(marks);
    EXPECT_TRUE(marks->empty());

    // Across both lines: two boxes; the line break between them has no place.
    const auto across = doc.span_boxes(1, 5);
    ASSERT_EQ(across.size(), 2u);
    EXPECT_EQ(across[0].first, 0u);
    EXPECT_NEAR(across[0].second[1], 100.0f / 3508, 1e-6);
    EXPECT_NEAR(across[1].second[1], 200.0f / 3508, 1e-6);
    // Consecutive characters of one line: one box, inside that line.
    const auto phone = doc.span_boxes(6, 17);
    ASSERT_EQ(phone.size(), 1u);
    EXPECT_GE(phone[0].second[0], 200.0f / 2480);
    EXPECT_LE(phone[0].second[2], 1000.0f / 2480);
    // A range past the end gives only what lies inside the text.
    EXPECT_EQ(doc.span_boxes(15, 1000).size(), 1u);
    EXPECT_TRUE(doc.span_boxes(500, 1000).empty());
}

TEST(PageViews, DocumentsWithoutPagesAnswerAsSuch) {
    OfficeDoc doc;
    // A plain-text document has no road, so every page view reports that it has no pages.
    doc.kind = FileKind::Text;
    doc.text = "纯文本";
    EXPECT_TRUE(doc.page_sizes().empty());
    EXPECT_TRUE(doc.span_boxes(0, 3).empty());
    EXPECT_EQ(doc.page_image(0, 800).error().full(), "这个文件没有页面");
    EXPECT_EQ(doc.auto_boxes(0).error().full(), "这个文件没有页面");
}

}  // namespace
}  // namespace quorl
