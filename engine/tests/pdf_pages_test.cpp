// PDFs read page by page: a page whose text layer does not hold what its ink shows is recognised
// (a scanned page in a text PDF, glyphs without Unicode values), a short text layer that maps to
// Unicode is kept, a value that wraps over two lines of a text layer is found whole, blacked-out
// copies keep every page's size on every road, and long documents are written page by page.
//
// Every PDF is made here: text pages with the standard Helvetica and the non-embedded CJK font,
// scanned pages as JPEG pictures of rendered pages, put together in any order. A blacked-out copy is
// checked for what a reader of it would see: it is recognised again, and no value may be read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <new>

#include "ort_test_support.h"
#include "pdf_objects.h"
#include "pdfium_fixture.h"
#include "pdf_writer.h"
#include "quorl/char_text.h"
#include "quorl/engine.h"
#include "quorl/image.h"
#include "quorl/image_pdf.h"
#include "quorl/mapping.h"
#include "quorl/ocr.h"
#include "quorl/office.h"
#include "quorl/pdf.h"
#include "quorl/pdfium.h"

namespace quorl {
namespace {

namespace fs = std::filesystem;
using pdf_testing::kLibDir;
const fs::path kFixtures = QUORL_FIXTURES;

std::string fixture(const std::string& name) {
    std::ifstream in(kFixtures / "pdf" / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// ---- Building PDFs ---------------------------------------------------------------------------------

// Pages of any kind in one PDF: text in Helvetica (/F1) or the CJK font (/F2), pictures filling the
// page, and raw content for whatever else a page needs.
class PdfBuilder {
public:
    PdfBuilder() {
        const int desc = o_.add(
            "<< /Type /FontDescriptor /FontName /STSong-Light /Flags 6 /FontBBox [-25 -254 1000 880] /ItalicAngle 0 "
            "/Ascent 880 /Descent -120 /CapHeight 880 /StemV 93 >>");
        const int cid = o_.add(
            "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light /CIDSystemInfo << /Registry "
            "(Adobe) /Ordering (GB1) /Supplement 2 >> /FontDescriptor " +
            testpdf::ref(desc) + " /DW 1000 >>");
        cjk_ =
            o_.add("<< /Type /Font /Subtype /Type0 /BaseFont /STSong-Light /Encoding /UniGB-UCS2-H /DescendantFonts [" +
                   testpdf::ref(cid) + "] >>");
        helvetica_ = o_.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    }

    // Lines of text from the top left down, one and a half sizes apart.
    PdfBuilder& text(const std::vector<std::string>& lines, bool cjk = true, double w = 595, double h = 842,
                     double size = 12, std::string extra = "") {
        std::string content;
        double y = h - std::min(72.0, 2 * size);
        for (const auto& line : lines) {
            content += "BT /" + std::string(cjk ? "F2 " : "F1 ") + testpdf::num(size) + " Tf 72 " + testpdf::num(y) +
                       " Td " + (cjk ? testpdf::ucs2_hex(line) : testpdf::literal(line)) + " Tj ET\n";
            y -= size * 1.5;
        }
        return page(content, w, h, "", std::move(extra));
    }
    // A picture (stored as JPEG) filling a page of w × h points, with `over` drawn on top.
    PdfBuilder& scan(const RgbImage& picture, double w, double h, const std::string& over = "") {
        auto jpeg = image::encode_jpeg(picture, 85);
        EXPECT_TRUE(jpeg);
        const int img = o_.stream(" /Type /XObject /Subtype /Image /Width " + std::to_string(picture.width) +
                                      " /Height " + std::to_string(picture.height) +
                                      " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode",
                                  jpeg ? *jpeg : std::string());
        return page("q " + testpdf::num(w) + " 0 0 " + testpdf::num(h) + " 0 0 cm /Im1 Do Q\n" + over, w, h,
                    " /XObject << /Im1 " + testpdf::ref(img) + " >>");
    }
    // A page of raw content with the two fonts and `resources` at hand.
    PdfBuilder& page(const std::string& content, double w, double h, const std::string& resources = "",
                     std::string extra = "") {
        testpdf::SimplePage p;
        p.resources =
            "<< /Font << /F1 " + testpdf::ref(helvetica_) + " /F2 " + testpdf::ref(cjk_) + " >>" + resources + " >>";
        p.content = content;
        p.media = "[0 0 " + testpdf::num(w) + " " + testpdf::num(h) + "]";
        p.extra = std::move(extra);
        pages_.push_back(std::move(p));
        return *this;
    }
    std::string bytes() { return testpdf::simple_pdf(o_, pages_); }
    int add(std::string object) { return o_.add(std::move(object)); }
    int stream(const std::string& dict, const std::string& data) { return o_.stream(dict, data); }

private:
    testpdf::Objects o_;
    int cjk_ = 0, helvetica_ = 0;
    std::vector<testpdf::SimplePage> pages_;
};

// A scanned page of a real contract: page 1 of the Chinese contract fixture (US Letter, its font
// embedded) rendered at `dpi`, as a scanner gives it.
RgbImage contract_scan(float dpi) {
    auto page = pdfium::render_page(fixture("contract.pdf"), 0, dpi / 72.0f);
    EXPECT_TRUE(page) << page.error().full();
    return page ? std::move(*page) : RgbImage{};
}
// The values on it.
const std::vector<std::string> kScanValues = {"13912345678", "110105199003071234", "6222020200112233445"};

class PdfPagesTest : public pdf_testing::PdfiumTest {
protected:
    PdfPagesTest() : PdfiumTest("quorl-pdf-pages") {}
};

using pdf_testing::models;

Result<OfficeDoc> open_with_models(const fs::path& path) {
    return OfficeDoc::open_full(path, &models(), [](std::size_t, std::size_t) {});
}

// What a reader of a blacked-out copy can read of it: the copy recognised page by page.
std::string read_back(const fs::path& copy) {
    auto doc = open_with_models(copy);
    if (!doc && doc.error().full() == ocr::kNoTextMessage) return "";
    EXPECT_TRUE(doc) << doc.error().full();
    return doc ? doc->text : "";
}

std::vector<pdfium::PageSize> sizes_of(const std::string& pdf) {
    auto file = pdfium::Pdf::open(pdf);
    EXPECT_TRUE(file) << file.error().full();
    if (!file) return {};
    auto sizes = (*file)->page_sizes();
    EXPECT_TRUE(sizes) << sizes.error().full();
    return sizes ? *sizes : std::vector<pdfium::PageSize>{};
}

std::vector<std::string> texts_of(const OfficeDoc& doc, const std::vector<Span>& spans) {
    std::vector<std::string> out;
    const CharText ct(doc.text);
    for (const Span& s : spans) out.push_back(ct.slice(s.start, s.end));
    return out;
}

bool covered(const std::vector<std::string>& found, const std::string& value) {
    for (const auto& t : found)
        if (t.find(value) != std::string::npos) return true;
    return false;
}

// Text in Helvetica whose font maps every glyph to the private use area: the page shows the text,
// its layer holds nothing a reader can use.
std::string unmapped_glyphs_pdf() {
    PdfBuilder b;
    const int cmap = b.stream("",
                              "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Unmapped def "
                              "1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfrange <20> <7E> <E020> "
                              "endbfrange endcmap CMapName currentdict /CMap defineresource pop end end");
    const int font =
        b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /ToUnicode " +
              testpdf::ref(cmap) + " >>");
    std::string content;
    for (int i = 0; i < 4; ++i)
        content +=
            "BT /U 14 Tf 72 " + std::to_string(760 - 20 * i) + " Td (ID 110105199003071234 Tel 13912345678) Tj ET\n";
    return b.page(content, 595, 842, " /Font << /U " + testpdf::ref(font) + " >>").bytes();
}

// ---- Text layer or recognition, page by page ---------------------------------------------------------

TEST_F(PdfPagesTest, EachPageIsReadFromItsTextLayerOrRecognisedByWhatItsInkShows) {
    const RgbImage scan = contract_scan(72);
    struct Case {
        const char* what;
        std::string pdf;
        bool recognised;   // the page needs recognition (opening without the models is refused)
        const char* kept;  // otherwise, text the document keeps from the layer
    };
    // A table: a header, rules around every cell, and a few words.
    std::string table = "BT /F2 12 Tf 80 760 Td " + testpdf::ucs2_hex("姓名") + " Tj ET\n";
    for (int r = 0; r <= 6; ++r)
        table += "72 " + std::to_string(740 - 24 * r) + " m 520 " + std::to_string(740 - 24 * r) + " l S\n";
    for (int c : {72, 200, 360, 520}) table += std::to_string(c) + " 740 m " + std::to_string(c) + " 596 l S\n";
    table += "BT /F2 12 Tf 80 724 Td " + testpdf::ucs2_hex("张三") + " Tj ET\n";
    const Case cases[] = {
        {"a page of text", PdfBuilder().text({"甲方：北京云雀科技有限公司", "联系人：张伟，手机 13800138000"}).bytes(),
         false, "北京云雀科技有限公司"},
        {"a one-letter title", PdfBuilder().text({"A"}, false, 595, 842, 48).bytes(), false, "A"},
        {"a line of kana", PdfBuilder().text({"ありがとうございます。"}).bytes(), false, "ありがとうございます"},
        {"a table with a few words", PdfBuilder().page(table, 595, 842).bytes(), false, "张三"},
        {"a scanned page", PdfBuilder().scan(scan, 612, 792).bytes(), true, nullptr},
        {"a scanned page under a one-line stamp",
         PdfBuilder().scan(scan, 612, 792, "BT /F1 9 Tf 20 780 Td (Scanned 2024-05-01) Tj ET").bytes(), true, nullptr},
        {"glyphs that map to no Unicode value", unmapped_glyphs_pdf(), true, nullptr},
    };
    for (const Case& c : cases) {
        auto doc = OfficeDoc::open(write("case.pdf", c.pdf));
        if (c.recognised) {
            ASSERT_FALSE(doc) << c.what;
            EXPECT_EQ(doc.error().code(), Error::Code::NeedsOcr) << c.what << ": " << doc.error().full();
            continue;
        }
        ASSERT_TRUE(doc) << c.what << ": " << doc.error().full();
        EXPECT_NE(doc->text.find(c.kept), std::string::npos) << c.what << ": " << doc->text;
        EXPECT_TRUE(doc->pdf() && !doc->pdf()->is_recognised(0)) << c.what;
    }
}

TEST_F(PdfPagesTest, AScannedPageInATextPdfIsRecognisedAndNothingOfItStaysReadable) {
    ASSERT_NO_FATAL_FAILURE(ort_testing::use_test_runtime());
    // A text page (A4) with more than enough text for the whole file to pass for a text PDF, the scan
    // of a contract (US Letter) and a small text page (200 × 50).
    const std::string mixed = PdfBuilder()
                                  .text({"甲方：北京云雀科技有限公司", "联系人：王建国，手机 18612345678",
                                         "乙方：上海浦东新区金桥路八十八号某某贸易有限责任公司",
                                         "双方经友好协商，就房屋租赁事宜达成如下协议，以资共同遵守。",
                                         "第一条 乙方应于每月五日前将租金汇入甲方指定账户，逾期按日计收滞纳金。",
                                         "第二条 租赁期间房屋的日常维修由乙方负责，主体结构的维修由甲方负责。",
                                         "第三条 如一方违约，应向守约方支付合同总价款百分之二十的违约金。"})
                                  .scan(contract_scan(150), 612, 792)
                                  .text({"Tel 13800138000"}, false, 200, 50, 10)
                                  .bytes();
    const fs::path path = write("mixed.pdf", mixed);
    auto without = OfficeDoc::open(path);
    ASSERT_FALSE(without);
    EXPECT_EQ(without.error().code(), Error::Code::NeedsOcr) << "the scanned page is never passed over";

    std::vector<std::pair<std::size_t, std::size_t>> progress;
    auto doc =
        OfficeDoc::open_full(path, &models(), [&](std::size_t d, std::size_t t) { progress.emplace_back(d, t); });
    ASSERT_TRUE(doc) << doc.error().full();
    ASSERT_TRUE(doc->pdf() && doc->scan());
    EXPECT_TRUE(doc->ocr);
    EXPECT_EQ(doc->pdf()->recognised, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(progress, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 1}}));
    EXPECT_EQ(doc->page_sizes(), (std::vector<pdfium::PageSize>{{595, 842}, {612, 792}, {200, 50}}));
    // The text layer's pages and the recognised page in page order.
    const std::size_t first = doc->text.find("18612345678"), second = doc->text.find(kScanValues[1]),
                      third = doc->text.find("13800138000");
    ASSERT_NE(second, std::string::npos) << doc->text;
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);

    Engine engine = Engine::create();
    auto spans = engine.detect_with(doc->text, doc->joins_wrapped_lines());
    ASSERT_TRUE(spans) << spans.error().full();
    const auto found = texts_of(*doc, *spans);
    for (const auto& v : kScanValues) EXPECT_TRUE(covered(found, v)) << v << " in " << doc->text;
    // Boxes of a recognised value lie on its own page, as fractions of it.
    const CharText ct(doc->text);
    const std::size_t id = ct.ch(second);
    const auto boxes = doc->span_boxes(id, id + 18);
    ASSERT_FALSE(boxes.empty());
    for (const auto& [page, r] : boxes) {
        EXPECT_EQ(page, 1u);
        EXPECT_GT(r[0], 0.0f);
        EXPECT_LT(r[2], 1.0f);
    }
    auto picture = doc->page_image(1, 600);
    ASSERT_TRUE(picture) << picture.error().full();
    EXPECT_EQ(image::decode(*picture)->width, 600u);
    // The masked copy (a Word document of the text) carries the scanned page's values masked.
    mask::Mapping mapping;
    auto masked = doc->write_masked(*spans, mapping);
    ASSERT_TRUE(masked) << masked.error().full();
    for (const auto& v : kScanValues) EXPECT_EQ(masked->text.find(v), std::string::npos) << v << " in " << masked->text;

    auto copy = doc->write_redacted_with(*spans, {});
    ASSERT_TRUE(copy) << copy.error().full();
    EXPECT_EQ(copy->ext, "pdf");
    EXPECT_EQ(sizes_of(copy->bytes), doc->page_sizes()) << "every page keeps its own size";
    const std::string read = read_back(write("mixed（涂黑）.pdf", copy->bytes));
    EXPECT_NE(read.find("联系人"), std::string::npos)
        << "the copy is still readable where nothing was hidden: " << read;
    for (const std::string v :
         {"18612345678", "13800138000", "110105199003071234", "13912345678", "6222020200112233445"})
        EXPECT_EQ(read.find(v), std::string::npos) << v << " is readable in the blacked-out copy: " << read;
}

// ---- A value wrapped over two lines of a text layer ----------------------------------------------------

TEST_F(PdfPagesTest, AnAddressWrappedOverTwoLinesIsFoundWholeAndHiddenWhole) {
    ASSERT_NO_FATAL_FAILURE(ort_testing::use_test_runtime());
    const std::string pdf = PdfBuilder()
                                .text({"出租方：深圳市海岸置业有限公司", "住址：深圳市南山区科技园",
                                       "南路 18 号海岸大厦 2501 室。", "联系电话 13912345678。"})
                                .bytes();
    auto doc = OfficeDoc::open(write("wrapped.pdf", pdf));
    ASSERT_TRUE(doc) << doc.error().full();
    ASSERT_NE(doc->text.find("科技园\n南路"), std::string::npos) << "the label line keeps its break: " << doc->text;

    // The document road finds what pasting the same text finds.
    Engine engine = Engine::create();
    auto pasted = engine.detect_with(doc->text, true);
    auto spans = engine.detect_with(doc->text, doc->joins_wrapped_lines());
    ASSERT_TRUE(pasted && spans);
    EXPECT_EQ(*spans, *pasted);
    EXPECT_TRUE(covered(texts_of(*doc, *spans), "南路 18 号")) << doc->text;

    mask::Mapping mapping;
    auto masked = doc->write_masked(*spans, mapping);
    ASSERT_TRUE(masked) << masked.error().full();
    EXPECT_EQ(masked->text.find("南路 18 号"), std::string::npos) << masked->text;

    auto copy = doc->write_redacted_with(*spans, {});
    ASSERT_TRUE(copy) << copy.error().full();
    const std::string read = read_back(write("wrapped（涂黑）.pdf", copy->bytes));
    EXPECT_NE(read.find("住址"), std::string::npos) << read;
    for (const char* v : {"科技园", "南路", "海岸大厦", "13912345678"})
        EXPECT_EQ(read.find(v), std::string::npos) << v << " is readable in the blacked-out copy: " << read;
}

// ---- Page sizes on every road --------------------------------------------------------------------------

TEST_F(PdfPagesTest, BlackedOutCopiesKeepEveryPagesSizeAndCropBox) {
    // The text layer's road: US Letter, a 200 × 50 label, an A4 sheet cropped to 300 × 400, and one
    // turned a quarter. Opening reads every page from its layer: the characters' boxes lie where the
    // cropped and the turned page show their ink.
    const std::string pdf = PdfBuilder()
                                .text({"Letter page, phone 13800138000"}, false, 612, 792)
                                .text({"13800138000"}, false, 200, 50, 10)
                                .text({"Cropped 13800138000"}, false, 595, 842, 12, " /CropBox [0 442 300 842]")
                                .text({"Turned 13800138000"}, false, 595, 842, 12, " /Rotate 90")
                                .bytes();
    auto doc = OfficeDoc::open(write("sizes.pdf", pdf));
    ASSERT_TRUE(doc) << doc.error().full();
    const std::vector<pdfium::PageSize> expected = {{612, 792}, {200, 50}, {300, 400}, {842, 595}};
    EXPECT_EQ(doc->page_sizes(), expected);
    auto copy = doc->write_redacted_with({}, {});
    ASSERT_TRUE(copy) << copy.error().full();
    EXPECT_EQ(sizes_of(copy->bytes), expected);

    // A scan of a PDF's own pictures (the road without the rendering library) keeps the points of the
    // pages they came from; an image file's picture comes back as a picture of its own size.
    OfficeDoc scan;
    scan.kind = FileKind::Pdf;
    scan.ocr = true;
    scan.road = ScanRoad{};
    for (auto [w, h] : {std::pair{1700u, 2200u}, std::pair{556u, 139u}}) {
        ocr::ScanPage page;
        page.image.width = w;
        page.image.height = h;
        page.image.pixels.assign(std::size_t{w} * h * 3, 255);
        scan.scan()->pages.push_back(std::move(page));
    }
    scan.scan()->points = {{612, 792}, {200, 50}};
    auto scan_copy = scan.write_redacted_with({}, {});
    ASSERT_TRUE(scan_copy) << scan_copy.error().full();
    EXPECT_EQ(sizes_of(scan_copy->bytes), (std::vector<pdfium::PageSize>{{612, 792}, {200, 50}}));
}

TEST(PdfPageImages, EachPictureComesWithItsPagesSizeInPoints) {
    // A picture on a page with a crop box, and one on a page turned a quarter.
    testpdf::Objects o;
    const int img =
        o.stream(" /Type /XObject /Subtype /Image /Width 20 /Height 10 /ColorSpace /DeviceGray /BitsPerComponent 8",
                 std::string(200, '\x80'));
    testpdf::SimplePage cropped, turned;
    cropped.resources = turned.resources = "<< /XObject << /Im1 " + testpdf::ref(img) + " >> >>";
    cropped.content = turned.content = "q 100 0 0 50 0 0 cm /Im1 Do Q";
    cropped.media = "[0 0 595 842]";
    cropped.extra = " /CropBox [10 20 210 120]";
    turned.media = "[0 0 612 792]";
    turned.extra = " /Rotate 90";
    auto pages = pdf::page_images_sized(testpdf::simple_pdf(o, {cropped, turned}));
    ASSERT_TRUE(pages) << pages.error().full();
    ASSERT_EQ(pages->size(), 2u);
    EXPECT_EQ(std::pair((*pages)[0].width, (*pages)[0].height), std::pair(200.0f, 100.0f));
    EXPECT_EQ(std::pair((*pages)[1].width, (*pages)[1].height), std::pair(792.0f, 612.0f));
    EXPECT_EQ((*pages)[1].image.width, 10u) << "the picture is turned with its page";
}

// ---- Long documents --------------------------------------------------------------------------------------

// A page picture that tells its page by its size.
RgbImage numbered(std::size_t k) {
    RgbImage img;
    img.width = static_cast<std::uint32_t>(20 + k);
    img.height = 30;
    img.pixels.assign(std::size_t{img.width} * img.height * 3, static_cast<std::uint8_t>(10 * k));
    return img;
}

TEST(PagesPdf, PagesMadeOnManyThreadsAreWrittenInOrderAndFailuresNameTheirPage) {
    const std::size_t n = 23;
    std::vector<RgbImage> images;
    for (std::size_t k = 0; k < n; ++k) images.push_back(numbered(k));
    const std::vector<pdfium::PageSize> sizes(n, pdfium::PageSize{100, 150});
    auto whole = office::images_to_pdf_sized(images, sizes);
    ASSERT_TRUE(whole) << whole.error().full();
    for (unsigned threads : {1u, 4u, 8u}) {
        std::string out;
        auto made = office::write_pages_pdf(
            n, sizes, [](std::size_t k) -> Result<RgbImage> { return numbered(k); }, office::string_sink(out), threads);
        ASSERT_TRUE(made) << made.error().full();
        EXPECT_EQ(out, *whole) << threads << " threads";
    }

    struct Case {
        const char* what;
        office::PageMaker make;
        const char* message;
    };
    const Case failing[] = {
        {"a page that fails",
         [](std::size_t k) -> Result<RgbImage> {
             return k == 7 ? fail("第 8 页渲染失败") : Result<RgbImage>(numbered(k));
         },
         "第 8 页渲染失败"},
        {"a page without memory",
         [](std::size_t k) -> Result<RgbImage> {
             if (k == 5) throw std::bad_alloc();
             return numbered(k);
         },
         "内存不足，第 6 页无法完成：请关闭其他程序后再试，或把文件拆小"},
    };
    for (const Case& c : failing)
        for (unsigned threads : {1u, 8u}) {
            std::string out;
            auto made = office::write_pages_pdf(n, sizes, c.make, office::string_sink(out), threads);
            ASSERT_FALSE(made) << c.what;
            EXPECT_EQ(made.error().full(), c.message) << c.what << ", " << threads << " threads";
        }
    // A sink that fails stops the writing with its error.
    auto full = office::write_pages_pdf(
        n, sizes, [](std::size_t k) -> Result<RgbImage> { return numbered(k); },
        [](std::string_view) -> Result<void> { return fail("磁盘已满"); }, 8);
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().full(), "磁盘已满");
}

TEST_F(PdfPagesTest, PdfsOverThePageLimitsAreRefusedAndSaySo) {
    testpdf::Objects o;
    const std::vector<testpdf::SimplePage> pages(kMaxPdfPages + 1);
    auto doc = OfficeDoc::open(write("long.pdf", testpdf::simple_pdf(o, pages)));
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().code(), Error::Code::TooLarge);
    EXPECT_EQ(doc.error().full(), "这个 PDF 有 5001 页，超过了能打开的 5000 页：请先拆成几个小一些的文件再打开");

    // Recognised pages keep their pictures in memory: a scan of more pages than recognition reads at
    // once is refused before any page is read, models or not.
    PdfBuilder scans;
    const RgbImage page = contract_scan(36);
    for (std::size_t k = 0; k <= kMaxRecognisedPages; ++k) scans.scan(page, 612, 792);
    auto scan = OfficeDoc::open(write("scans.pdf", scans.bytes()));
    ASSERT_FALSE(scan);
    EXPECT_EQ(scan.error().code(), Error::Code::TooLarge);
    EXPECT_EQ(scan.error().full(),
              "这个 PDF 有 201 页需要文字识别，超过了一次能识别的 200 页：请先拆成几个小一些的文件再打开");
}

}  // namespace
}  // namespace quorl
