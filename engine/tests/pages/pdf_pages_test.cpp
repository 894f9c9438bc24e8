// PDFs read page by page: a page whose text layer does not hold what its ink shows is recognised
// (a scanned page in a text PDF, glyphs without Unicode values), a short text layer that maps to
// Unicode is kept, a value that wraps over two lines of a text layer is found whole, blacked-out
// copies keep every page's size on every road, and long documents are written page by page.
//
// Every PDF is made here: text pages with the standard Helvetica and the non-embedded CJK font,
// scanned pages as JPEG pictures of rendered pages, put together in any order. A blacked-out copy is
// checked for what a reader of it would see: it is recognised again, and no value may be read back.
#include <gtest/gtest.h>

#include <jpeglib.h>

#include <chrono>
#include <cstdlib>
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
#include "quorl/paged.h"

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
    int cjk_font() const { return cjk_; }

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

// ---- Values as the page prints them ---------------------------------------------------------------------

// A value reads as the page prints it, and its masked copy leaves none of it: full-width digits and
// letters stay full width, a hyphen that ends a line (which the library reports apart) stays inside
// the value it belongs to, and the cells of a table row set apart by column gaps stay apart as tabs
// (a gap of one typed blank stays a blank).
TEST_F(PdfPagesTest, ValuesReadAsThePagePrintsThem) {
    ASSERT_NO_FATAL_FAILURE(ort_testing::use_test_runtime());
    // One row of cells, each drawn at its own column.
    const auto row = [](double y, const std::vector<std::pair<double, std::string>>& cells) {
        std::string content;
        for (const auto& [x, text] : cells)
            content += "BT /F2 12 Tf " + testpdf::num(x) + " " + testpdf::num(y) + " Td " + testpdf::ucs2_hex(text) +
                       " Tj ET\n";
        return content;
    };
    struct Case {
        const char* what;
        std::string pdf;
        std::string shown;                // in the document text
        std::vector<std::string> values;  // found whole, and gone from the masked copy
    };
    const Case cases[] = {
        {"full-width digits and letters",
         PdfBuilder()
             .text({"身份证号：３３０１０６１９９００３０７１２３４", "邮箱：ｚｈａｎｇｌｉ＠１６３．ｃｏｍ"})
             .bytes(),
         "身份证号：３３０１０６１９９００３０７１２３４",
         {"３３０１０６１９９００３０７１２３４", "ｚｈａｎｇｌｉ＠１６３．ｃｏｍ"}},
        {"a hyphen that ends a line",
         PdfBuilder().text({"乙方联系人邮箱为daxr@qiyun-", "tech.cn，如有疑问请来函。"}).bytes(),
         "daxr@qiyun-tech.cn",
         {"daxr@qiyun-tech.cn"}},
        {"a roster row set out in columns",
         PdfBuilder()
             .page(row(770, {{72, "序号"}, {130, "姓名"}, {210, "手机"}, {370, "住址"}}) +
                       row(750, {{72, "1"}, {130, "覃秀英"}, {210, "13912345678"}, {370, "南宁市青秀区民族大道88号"}}) +
                       row(730, {{72, "2"}, {130, "韦国强"}, {210, "13807712345"}, {370, "南宁市兴宁区朝阳路16号"}}),
                   595, 842)
             .bytes(),
         "1\t覃秀英\t13912345678\t南宁市青秀区民族大道88号\n",
         {"覃秀英", "13912345678", "韦国强", "13807712345"}},
        // A two-character name padded to three characters' width right after its label is a name,
        // not two cells; a single character after a label and a column gap stays a cell of its own.
        {"a padded name after its label",
         PdfBuilder()
             .page(row(770, {{72, "姓名：覃"}, {144, "珏"}, {220, "性别：女"}}) +
                       row(750, {{72, "护士：韦"}, {144, "岚"}, {220, "床号：7"}}) +
                       row(730, {{72, "等级：甲"}, {180, "乙方：韦国强"}}),
                   595, 842)
             .bytes(),
         "姓名：覃 珏\t性别：女\n护士：韦 岚\t床号：7\n等级：甲\t乙方",
         {"覃 珏", "韦 岚"}},
        // The same after the list mark before a field's second name, and with a bracket glued after
        // the given name.
        {"a padded name after a list mark or before a bracket",
         PdfBuilder()
             .page(row(770, {{72, "承办民警：骆国梁、覃"}, {216, "珏"}, {300, "电话：0771-5512 110"}}) +
                       row(750, {{72, "经办人：韦"}, {144, "岚（工号 17）"}, {300, "科室：内科"}}),
                   595, 842)
             .bytes(),
         "承办民警：骆国梁、覃 珏\t电话：0771-5512 110\n经办人：韦 岚（工号 17）\t科室：内科",
         {"骆国梁", "覃 珏", "韦 岚"}},
    };
    Engine engine = Engine::create();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = OfficeDoc::open(write("printed.pdf", c.pdf));
        ASSERT_TRUE(doc) << doc.error().full();
        EXPECT_NE(doc->text.find(c.shown), std::string::npos) << doc->text;
        auto spans = engine.detect_with(doc->text, doc->joins_wrapped_lines());
        ASSERT_TRUE(spans) << spans.error().full();
        mask::Mapping mapping;
        auto masked = doc->write_masked(*spans, mapping);
        ASSERT_TRUE(masked) << masked.error().full();
        for (const auto& v : c.values) {
            EXPECT_TRUE(covered(texts_of(*doc, *spans), v)) << v << " in " << doc->text;
            EXPECT_EQ(masked->text.find(v), std::string::npos) << v << " in " << masked->text;
        }
    }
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
    scan.set_road(ScanRoad{});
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

// ---- Text layers that may not say what the ink shows ------------------------------------------------

// The content that draws `lines` as PdfBuilder::text places them, in font /F{font} with `prefix` inside
// each text object (a render mode, say).
std::string lines_content(const std::vector<std::string>& lines, double h, const std::string& font = "F2",
                          const std::string& prefix = "", double size = 12) {
    std::string content;
    double y = h - std::min(72.0, 2 * size);
    for (const auto& line : lines) {
        content += "BT " + prefix + " /" + font + " " + testpdf::num(size) + " Tf 72 " + testpdf::num(y) + " Td " +
                   (font == "F1" ? testpdf::literal(line) : testpdf::ucs2_hex(line)) + " Tj ET\n";
        y -= size * 1.5;
    }
    return content;
}

// `lines` as a scanner sees them: the text page rendered at 150 dots per inch.
RgbImage picture_of(const std::vector<std::string>& lines, double w, double h, double size = 12) {
    auto page = pdfium::render_page(PdfBuilder().text(lines, true, w, h, size).bytes(), 0, 150.0f / 72.0f);
    EXPECT_TRUE(page) << page.error().full();
    return page ? std::move(*page) : RgbImage{};
}

// The text without its white space (recognition may read a space into a long number).
std::string flat(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n') out += c;
    return out;
}

// A picture object for `b`, drawn by content naming it /Im1.
std::string picture_resource(PdfBuilder& b, const RgbImage& picture) {
    auto jpeg = image::encode_jpeg(picture, 85);
    EXPECT_TRUE(jpeg);
    const int img =
        b.stream(" /Type /XObject /Subtype /Image /Width " + std::to_string(picture.width) + " /Height " +
                     std::to_string(picture.height) + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode",
                 jpeg ? *jpeg : std::string());
    return " /XObject << /Im1 " + testpdf::ref(img) + " >>";
}

const std::vector<std::string> kContractLines = {
    "甲方：北京云雀科技有限公司", "联系人：王建国，手机 18612345678", "乙方：上海浦东新区金桥路某某贸易有限公司",
    "双方经友好协商，就房屋租赁事宜达成如下协议，以资共同遵守。",
    "第一条 乙方应于每月五日前将租金汇入甲方指定账户，逾期按日计收滞纳金。"};

// A page whose layer a reader cannot see, or that lies under a picture, or whose ActualText replaces
// what its glyphs show, goes to recognition even though the layer's boxes lie over the page's ink.
TEST_F(PdfPagesTest, TextLayersThatMayLieAreReadByRecognition) {
    ASSERT_NO_FATAL_FAILURE(ort_testing::use_test_runtime());
    const RgbImage scanned = picture_of(kContractLines, 595, 842);
    // A scanner's sandwich: the page picture, and over it the recognised text drawn invisible, one word
    // missing (the phone number the scanner's recognition did not read).
    std::vector<std::string> layer = kContractLines;
    layer[1] = "联系人：王建国，手机";
    PdfBuilder sandwich;
    const std::string picture = picture_resource(sandwich, scanned);
    sandwich.page("q 595 0 0 842 0 0 cm /Im1 Do Q\n" + lines_content(layer, 842, "F2", "3 Tr"), 595, 842, picture);
    // The same layer printed, then the picture laid over it.
    PdfBuilder under;
    const std::string over = picture_resource(under, scanned);
    under.page(lines_content(layer, 842) + "q 595 0 0 842 0 0 cm /Im1 Do Q\n", 595, 842, over);
    // Glyphs that print the contract, with an ActualText that says something else for the phone line.
    std::string shown = lines_content(kContractLines, 842);
    const auto second = shown.find("BT", 1);
    shown.insert(second, "/Span << /ActualText <FEFF8054> >> BDC\n");
    shown.insert(shown.find("ET", second) + 2, "\nEMC");
    const struct {
        const char* what;
        std::string pdf;
    } cases[] = {
        {"a sandwich of a page picture and an invisible layer", sandwich.bytes()},
        {"a layer under a picture drawn after it", under.bytes()},
        {"an ActualText over printed glyphs", PdfBuilder().page(shown, 595, 842).bytes()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = write("layer.pdf", c.pdf);
        auto without = OfficeDoc::open(path);
        ASSERT_FALSE(without) << "the layer alone decides nothing";
        EXPECT_EQ(without.error().code(), Error::Code::NeedsOcr) << without.error().full();
        auto doc = open_with_models(path);
        ASSERT_TRUE(doc) << doc.error().full();
        EXPECT_TRUE(doc->pdf()->is_recognised(0));
        EXPECT_NE(flat(doc->text).find("18612345678"), std::string::npos) << "the ink is read: " << doc->text;
    }
}

// A Type3 font whose glyphs draw the digits in Helvetica while its encoding names them a to j: the page
// prints numbers where its layer reads letters.
int digits_named_as_letters(PdfBuilder& b) {
    const int helvetica = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    std::string procs;
    for (int d = 0; d < 10; ++d)
        procs += "/" + std::string(1, static_cast<char>('a' + d)) + " " +
                 testpdf::ref(b.stream("", "600 0 d0 BT /H 1000 Tf 0 0 Td (" + std::to_string(d) + ") Tj ET")) + " ";
    return b.add(
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << " +
        procs +
        ">> /Encoding << /Type /Encoding /Differences [97 /a /b /c /d /e /f /g /h /i /j] >> /FirstChar 97 "
        "/LastChar 106 /Widths [600 600 600 600 600 600 600 600 600 600] /Resources << /Font << /H " +
        testpdf::ref(helvetica) + " >> >> >>");
}

// Numbers set in such a font are caught by the recognition sample, a line of them alone or inside a
// long line of ideographs the layer reads right; a page whose layer holds its numbers in full-width
// digits keeps its layer.
TEST_F(PdfPagesTest, NumbersAType3FontPrintsUnderLettersAreReadByRecognition) {
    ASSERT_NO_FATAL_FAILURE(ort_testing::use_test_runtime());
    auto letters = [](std::string v) {
        for (char& c : v) c = static_cast<char>(c - '0' + 'a');
        return v;
    };
    auto line = [](double y, const std::string& cjk, const std::string& type3) {
        return "BT /F2 14 Tf 72 " + testpdf::num(y) + " Td " + testpdf::ucs2_hex(cjk) + " Tj /F3 14 Tf " +
               testpdf::literal(type3) + " Tj ET\n";
    };
    const std::string prose = lines_content({kContractLines[3], kContractLines[4]}, 700, "F2", "", 14);
    const struct {
        const char* what;
        std::string content;
        bool recognised;
        std::string number = "18612345678";  // as the document text reads it
    } cases[] = {
        {"a line of the font's digits", line(770, "手机：", letters("18612345678")) + prose, true},
        {"a number inside a long line of ideographs",
         line(770, "经双方确认，乙方联系人王建国的手机号码为", letters("18612345678")) + prose, true},
        {"full-width digits in the layer",
         line(770, "经双方确认，乙方联系人王建国的手机号码为１８６１２３４５６７８", "") + prose, false,
         "１８６１２３４５６７８"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PdfBuilder b;
        const int font = digits_named_as_letters(b);
        b.page(c.content, 595, 842,
               " /Font << /F2 " + testpdf::ref(b.cjk_font()) + " /F3 " + testpdf::ref(font) + " >>");
        auto doc = open_with_models(write("type3.pdf", b.bytes()));
        ASSERT_TRUE(doc) << doc.error().full();
        EXPECT_EQ(doc->pdf()->is_recognised(0), c.recognised) << doc->text;
        // Full-width digits of a layer are read as the page has them, the font's digits from the ink.
        EXPECT_NE(flat(doc->text).find(c.number), std::string::npos) << doc->text;
    }
}

// A picture pasted into a text page (a photographed identity card) is read: its lines join the page's
// text with boxes where the picture shows them, and its values are blacked out.
TEST_F(PdfPagesTest, APictureOnATextPageIsReadAndItsValuesAreBlackedOut) {
    ASSERT_NO_FATAL_FAILURE(ort_testing::use_test_runtime());
    const std::vector<std::string> card = {"姓名：李秀英", "公民身份号码：110105199003071234", "电话：13912345678"};
    PdfBuilder b;
    const std::string picture = picture_resource(b, picture_of(card, 440, 110, 12));
    // The card at x 150..480, y 300..382.5 (from the bottom) under four lines of text.
    b.page(lines_content(kContractLines, 842) + "q 330 0 0 82.5 150 300 cm /Im1 Do Q\n", 595, 842, picture);
    const fs::path path = write("card.pdf", b.bytes());
    auto without = OfficeDoc::open(path);
    ASSERT_FALSE(without) << "a picture is never passed over";
    EXPECT_EQ(without.error().code(), Error::Code::NeedsOcr);

    auto doc = open_with_models(path);
    ASSERT_TRUE(doc) << doc.error().full();
    EXPECT_FALSE(doc->pdf()->is_recognised(0)) << "the page keeps its text layer";
    for (const char* v : {"18612345678", "110105199003071234", "13912345678"})
        ASSERT_NE(flat(doc->text).find(v), std::string::npos) << v << " in " << doc->text;
    const CharText ct(doc->text);
    const std::size_t id = ct.ch(doc->text.find("1101051990"));
    const auto boxes = doc->span_boxes(id, id + 10);
    ASSERT_FALSE(boxes.empty());
    for (const auto& [page, r] : boxes) {
        EXPECT_GE(r[0], 150.0f / 595 - 0.01f);
        EXPECT_LE(r[2], 480.0f / 595 + 0.01f);
        EXPECT_GE(r[1], (842.0f - 382.5f) / 842 - 0.01f);
        EXPECT_LE(r[3], (842.0f - 300) / 842 + 0.01f);
    }
    Engine engine = Engine::create();
    auto spans = engine.detect_with(doc->text, doc->joins_wrapped_lines());
    ASSERT_TRUE(spans) << spans.error().full();
    auto copy = doc->write_redacted_with(*spans, {});
    ASSERT_TRUE(copy) << copy.error().full();
    const std::string read = read_back(write("card（涂黑）.pdf", copy->bytes));
    EXPECT_NE(read.find("双方经友好协商"), std::string::npos) << read;
    for (const char* v : {"18612345678", "110105199003071234", "13912345678"})
        EXPECT_EQ(read.find(v), std::string::npos) << v << " is readable in the copy: " << read;
}

// Helvetica whose ToUnicode map shifts every digit to a capital letter: the page prints digits, its
// layer reads letters; detection over the layer finds no number.
int shifted_digits_font(PdfBuilder& b) {
    const int cmap = b.stream("",
                              "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Shifted def "
                              "1 begincodespacerange <00> <FF> endcodespacerange 3 beginbfrange <20> <2F> <0020> "
                              "<30> <39> <0041> <3A> <7E> <003A> endbfrange endcmap CMapName currentdict /CMap "
                              "defineresource pop end end");
    return b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /ToUnicode " +
                 testpdf::ref(cmap) + " >>");
}

// Every page of a blacked-out copy is read back before it is written: what still reads (here a number
// whose layer lies) is painted; what reads after painting refuses the copy and names the page; without
// the models nothing is written.
TEST_F(PdfPagesTest, ABlackedOutCopyIsReadBackBeforeItIsWritten) {
    ASSERT_NO_FATAL_FAILURE(ort_testing::use_test_runtime());
    PdfBuilder b;
    const int font = shifted_digits_font(b);
    const std::vector<std::string> lines = {"Tel 13912345678", "Fax 02164501234", "Card 6222020200112233445",
                                            "Mobile 18612345678"};
    b.page(lines_content(lines, 842, "F3", "", 14), 595, 842, " /Font << /F3 " + testpdf::ref(font) + " >>");
    auto doc = OfficeDoc::open(write("shifted.pdf", b.bytes()));
    ASSERT_TRUE(doc) << doc.error().full();
    ASSERT_EQ(doc->text.find("13912345678"), std::string::npos) << "the layer lies: " << doc->text;
    // With the models at hand, opening finds the lie on a sample of the page's lines and reads the page
    // from its picture.
    auto sampled = open_with_models(write("shifted.pdf", b.bytes()));
    ASSERT_TRUE(sampled) << sampled.error().full();
    EXPECT_TRUE(sampled->pdf()->is_recognised(0));
    EXPECT_NE(sampled->text.find("13912345678"), std::string::npos) << sampled->text;
    Engine engine = Engine::create();
    auto spans = engine.detect_with(doc->text, true);
    ASSERT_TRUE(spans) << spans.error().full();

    const ReadBack check{&models(), [&](std::string_view text) { return engine.detect_with(text, true); }};
    // Detection that flags the first line of whatever it reads: a read page always holds something more.
    const ReadBack never_clean{&models(), [](std::string_view text) -> Result<std::vector<Span>> {
                                   const CharText ct(text);
                                   const std::size_t end = ct.ch(std::min(text.find('\n'), text.size()));
                                   if (end == 0) return std::vector<Span>{};
                                   return std::vector<Span>{{0, end, Kind::Phone, Source::Rule}};
                               }};
    const ReadBack no_models{nullptr, check.detect};
    const struct {
        const char* what;
        const ReadBack* read_back;
        bool readable;        // the phone number still reads in the copy
        const char* refused;  // else the start of the refusal
    } cases[] = {
        {"painting alone", nullptr, true, nullptr},
        {"read back", &check, false, nullptr},
        {"still readable after painting", &never_clean, false, "第 1 页涂黑后读回时仍能认出手机号"},
        {"without the models", &no_models, false, kReadBackNeedsOcrMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RedactOptions options;
        options.read_back = c.read_back;
        auto copy = doc->write_redacted_with(*spans, {}, options);
        if (c.refused) {
            ASSERT_FALSE(copy);
            EXPECT_TRUE(copy.error().full().starts_with(c.refused)) << copy.error().full();
            continue;
        }
        ASSERT_TRUE(copy) << copy.error().full();
        const std::string read = read_back(write("shifted（涂黑）.pdf", copy->bytes));
        EXPECT_EQ(read.find("13912345678") != std::string::npos, c.readable) << read;
        if (c.readable) continue;
        for (const char* v : {"18612345678", "6222020200112233445"})
            EXPECT_EQ(read.find(v), std::string::npos) << v << " in " << read;
    }
}

// ---- Work bounds --------------------------------------------------------------------------------------

// A grey progressive JPEG of `scans` scans (the DC scan, then AC bands, refined when more are wanted).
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

// A page with forms nested `depth` deep, each drawing the next `fan` times, the last a filled square;
// and a picture of `scans` JPEG scans, drawn inside the innermost form.
std::string nested_forms_pdf(int depth, int fan, int scans) {
    PdfBuilder b;
    const std::string jpeg = progressive_jpeg(scans);
    const int img = b.stream(
        " /Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceGray "
        "/BitsPerComponent 8 /Filter /DCTDecode",
        jpeg);
    int next = b.stream(" /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /Im1 " +
                            testpdf::ref(img) + " >> >>",
                        "0 0 10 10 re f q 10 0 0 10 20 20 cm /Im1 Do Q");
    for (int d = 0; d < depth; ++d) {
        std::string draws;
        for (int i = 0; i < fan; ++i) draws += "q 0.5 0 0 0.5 " + std::to_string(i * 5) + " 0 cm /X Do Q\n";
        next = b.stream(" /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /X " +
                            testpdf::ref(next) + " >> >>",
                        draws);
    }
    b.text(kContractLines);
    b.page(lines_content(kContractLines, 842) + "q 4 0 0 4 100 100 cm /X Do Q\n", 595, 842,
           " /XObject << /X " + testpdf::ref(next) + " >>");
    return b.bytes();
}

// What a page would make the rendering library parse or decode is counted before the library sees the
// file: a few kilobytes of forms drawing each other twice, twenty deep, and a JPEG of thousands of
// scans are refused at once with a message naming the page; ordinary nesting and JPEGs open.
TEST_F(PdfPagesTest, PagesThatWouldTakeTheLibraryWithoutBoundAreRefusedFirst) {
    ASSERT_NO_FATAL_FAILURE(ort_testing::use_test_runtime());
    const struct {
        const char* what;
        std::string pdf;
        const char* refused;  // the start of the message, or null
    } cases[] = {
        {"forms nested 20 deep, each drawing the next twice", nested_forms_pdf(20, 2, 10), "第 2 页的内容过于庞杂"},
        {"a JPEG of 127 scans inside a form", nested_forms_pdf(1, 1, 127), "第 2 页的图片是有 127 个扫描段的 JPEG"},
        {"forms nested 4 deep drawing the next three times, a JPEG of 10 scans", nested_forms_pdf(4, 3, 10), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LT(c.pdf.size(), 16'000u) << "a small file";
        auto doc = open_with_models(write("work.pdf", c.pdf));
        if (!c.refused) {
            EXPECT_TRUE(doc) << doc.error().full();
            continue;
        }
        ASSERT_FALSE(doc);
        EXPECT_EQ(doc.error().code(), Error::Code::TooLarge);
        EXPECT_TRUE(doc.error().full().starts_with(c.refused)) << doc.error().full();
    }
}

}  // namespace
}  // namespace quorl
