// PDFium bound at run time: every declared function against the real library, the text layer of
// generated PDFs (Latin and non-embedded CJK fonts, page separators, line breaks, reflow and span
// rectangles), encrypted, damaged and truncated files, page rendering and its size cap, and the
// binding's folder rules and missing-library message (in child processes: the binding is
// process-wide and set once).
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "pdf_objects.h"
#include "pdf_writer.h"
#include "pdfium/binding.h"
#include "quorl/files.h"
#include "quorl/pdfium.h"

namespace quorl::pdfium {
namespace {

namespace fs = std::filesystem;
using testpdf::Page;
using testpdf::Text;

const fs::path kLibDir = QUORL_PDFIUM_DIR;
const fs::path kFixtures = fs::path(QUORL_FIXTURES) / "pdf";

bool library_present() { return fs::exists(kLibDir / "libpdfium.so"); }

class PdfiumTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!library_present()) GTEST_SKIP() << "libpdfium.so is not in " << kLibDir << " (run scripts/setup)";
        init(kLibDir);
    }
};

Page text_page(std::vector<Text> texts) {
    Page p;
    p.texts = std::move(texts);
    return p;
}
Page sized_page(double w, double h, std::vector<Text> texts = {}) {
    Page p = text_page(std::move(texts));
    p.width = w;
    p.height = h;
    return p;
}
Page form_page() {
    Page p;
    p.fields.push_back(testpdf::Field{});
    return p;
}

std::string fixture(const std::string& name) {
    auto bytes = files::read_bounded(kFixtures / name, 1 << 20);
    if (!bytes) ADD_FAILURE() << bytes.error().full();
    return bytes ? *bytes : std::string();
}

// "AB" on page 1 and "CD" on page 2, one line each.
std::string two_pages() {
    return testpdf::write({text_page({Text{72, 700, 24, "AB", false}}), text_page({Text{72, 700, 24, "CD", false}})});
}

// --- Every declaration, called the way only the right function answers ---

TEST_F(PdfiumTest, EveryDeclaredFunctionAgainstTheLibrary) {
    const std::string pdf =
        testpdf::write({sized_page(300, 400, testpdf::lines({"Hi", "Yo"}, false, 50, 300, 20, 30)), form_page()});
    const std::string damaged = "%PDF-1.7\nthis is no PDF at all";
    const std::string locked = fixture("user-password.pdf");
    auto problem = with_pdfium([&](const Pdfium& p) -> Result<std::string> {
        const auto& f = p.f;
        // LoadMemDocument64 and GetLastError: a failed load reports format and password errors.
        EXPECT_EQ(f.LoadMemDocument64(damaged.data(), damaged.size(), nullptr), nullptr);
        EXPECT_EQ(f.GetLastError(), fpdf::FPDF_ERR_FORMAT);
        EXPECT_EQ(f.LoadMemDocument64(locked.data(), locked.size(), nullptr), nullptr);
        EXPECT_EQ(f.GetLastError(), fpdf::FPDF_ERR_PASSWORD);
        fpdf::FPDF_DOCUMENT doc = f.LoadMemDocument64(pdf.data(), pdf.size(), nullptr);
        if (!doc) return std::string("document did not load");
        EXPECT_EQ(f.GetPageCount(doc), 2);
        EXPECT_EQ(f.GetFormType(doc), 1);  // an AcroForm

        // Page sizes: width and height differ, so swapped declarations show.
        fpdf::FPDF_PAGE page = f.LoadPage(doc, 0);
        if (!page) return std::string("page 0 did not load");
        EXPECT_FLOAT_EQ(f.GetPageWidthF(page), 300.0f);
        EXPECT_FLOAT_EQ(f.GetPageHeightF(page), 400.0f);
        EXPECT_EQ(f.LoadPage(doc, 2), nullptr);

        // Text: "Hi", a generated line break, "Yo".
        fpdf::FPDF_TEXTPAGE text = f.TextLoadPage(page);
        if (!text) return std::string("text page did not load");
        const int n = f.TextCountChars(text);
        std::u32string got;
        for (int k = 0; k < n; ++k) got.push_back(static_cast<char32_t>(f.TextGetUnicode(text, k)));
        EXPECT_EQ(got, U"Hi\r\nYo");
        EXPECT_EQ(f.TextIsGenerated(text, 0), 0);
        EXPECT_EQ(f.TextIsGenerated(text, 2), 1);
        EXPECT_EQ(f.TextIsGenerated(text, 999), -1);
        fpdf::FS_RECTF r{};
        EXPECT_TRUE(f.TextGetLooseCharBox(text, 0, &r));
        // 'H' at x = 50, baseline 300, 20 points: left near 50, top above the baseline, bottom below it.
        EXPECT_NEAR(r.left, 50.0f, 1.0f);
        EXPECT_GT(r.right, r.left);
        EXPECT_GT(r.top, 300.0f);
        EXPECT_LT(r.bottom, 300.0f);
        EXPECT_LT(r.top - r.bottom, 40.0f);
        EXPECT_FALSE(f.TextGetLooseCharBox(text, 999, &r));
        f.TextClosePage(text);

        // A bitmap: its size, stride and buffer, and FillRect's ARGB colour as B, G, R, A bytes.
        fpdf::FPDF_BITMAP bitmap = f.BitmapCreateEx(30, 40, fpdf::FPDFBitmap_BGRA, nullptr, 0);
        if (!bitmap) return std::string("no bitmap");
        EXPECT_EQ(f.BitmapGetWidth(bitmap), 30);
        EXPECT_EQ(f.BitmapGetHeight(bitmap), 40);
        const int stride = f.BitmapGetStride(bitmap);
        EXPECT_GE(stride, 120);
        f.BitmapFillRect(bitmap, 0, 0, 30, 40, 0xFF112233ul);
        const auto* px = static_cast<const unsigned char*>(f.BitmapGetBuffer(bitmap));
        if (!px) return std::string("no buffer");
        EXPECT_EQ(px[0], 0x33);
        EXPECT_EQ(px[1], 0x22);
        EXPECT_EQ(px[2], 0x11);
        EXPECT_EQ(px[3], 0xFF);
        f.BitmapDestroy(bitmap);
        f.ClosePage(page);

        // The form page: the environment (FPDF_FORMFILLINFO's layout), the page hooks and FFLDraw draw
        // the field's black appearance.
        auto info = std::make_unique<fpdf::FPDF_FORMFILLINFO>();
        info->version = 1;
        fpdf::FPDF_FORMHANDLE form = f.InitFormFillEnvironment(doc, info.get());
        if (!form) return std::string("no form environment");
        fpdf::FPDF_PAGE form_page = f.LoadPage(doc, 1);
        if (!form_page) return std::string("page 1 did not load");
        f.OnAfterLoadPage(form_page, form);
        fpdf::FPDF_BITMAP canvas = f.BitmapCreateEx(595, 842, fpdf::FPDFBitmap_BGRA, nullptr, 0);
        f.BitmapFillRect(canvas, 0, 0, 595, 842, 0xFFFFFFFFul);
        f.FFLDraw(form, canvas, form_page, 0, 0, 595, 842, 0, fpdf::FPDF_ANNOT | fpdf::FPDF_REVERSE_BYTE_ORDER);
        const auto* cpx = static_cast<const unsigned char*>(f.BitmapGetBuffer(canvas));
        const int cstride = f.BitmapGetStride(canvas);
        // The field spans x 100..200 and y 100..130 from the bottom: pixel (150, 842 - 115).
        const unsigned char* mid = cpx + static_cast<std::size_t>(842 - 115) * cstride + 150 * 4;
        EXPECT_LT(mid[0] + mid[1] + mid[2], 100) << "the field's appearance was not drawn";
        // RenderPageBitmap with reversed byte order: R, G, B, A on white.
        f.BitmapFillRect(canvas, 0, 0, 595, 842, 0xFFFFFFFFul);
        f.RenderPageBitmap(canvas, form_page, 0, 0, 595, 842, 0, fpdf::FPDF_REVERSE_BYTE_ORDER);
        EXPECT_EQ(cpx[0] + cpx[1] + cpx[2], 3 * 255);
        f.BitmapDestroy(canvas);
        f.OnBeforeClosePage(form_page, form);
        f.ClosePage(form_page);
        f.ExitFormFillEnvironment(form);
        f.CloseDocument(doc);
        return std::string();
    });
    ASSERT_TRUE(problem) << problem.error().full();
    EXPECT_EQ(*problem, "");

    // The visible box (media box and crop box intersected) and the page's quarter turns.
    testpdf::Objects o;
    testpdf::SimplePage turned;
    turned.media = "[0 0 300 400]";
    turned.extra = " /CropBox [10 20 250 500] /Rotate 270";
    const std::string cropped = testpdf::simple_pdf(o, {turned});
    auto seen = with_pdfium([&](const Pdfium& p) -> Result<std::string> {
        fpdf::FPDF_DOCUMENT doc = p.f.LoadMemDocument64(cropped.data(), cropped.size(), nullptr);
        if (!doc) return std::string("document did not load");
        fpdf::FPDF_PAGE page = p.f.LoadPage(doc, 0);
        if (!page) return std::string("page did not load");
        fpdf::FS_RECTF box{};
        EXPECT_TRUE(p.f.GetPageBoundingBox(page, &box));
        EXPECT_EQ((std::array{box.left, box.bottom, box.right, box.top}), (std::array{10.0f, 20.0f, 250.0f, 400.0f}));
        EXPECT_EQ(p.f.PageGetRotation(page), 3);
        p.f.ClosePage(page);
        p.f.CloseDocument(doc);
        return std::string();
    });
    ASSERT_TRUE(seen) << seen.error().full();
    EXPECT_EQ(*seen, "");

    // Annotations: a link flagged hidden and not for the screen, and a stamp; the stamp merged into
    // the page's content, after which the page has none, and a page without any has nothing to merge.
    testpdf::Objects a;
    const int stamp_ap = a.stream(" /Type /XObject /Subtype /Form /BBox [0 0 100 30]", "0 g 0 0 100 30 re f");
    testpdf::SimplePage annotated;
    annotated.extra =
        " /Annots [<< /Type /Annot /Subtype /Link /F 34 /Rect [10 20 110 40] >> << /Type /Annot "
        "/Subtype /Stamp /F 4 /Rect [150 90 50 60] /AP << /N " +
        testpdf::ref(stamp_ap) + " >> >>]";
    const std::string with_annots = testpdf::simple_pdf(a, {annotated, testpdf::SimplePage{}});
    auto annots = with_pdfium([&](const Pdfium& p) -> Result<std::string> {
        fpdf::FPDF_DOCUMENT doc = p.f.LoadMemDocument64(with_annots.data(), with_annots.size(), nullptr);
        if (!doc) return std::string("document did not load");
        fpdf::FPDF_PAGE page = p.f.LoadPage(doc, 0);
        if (!page) return std::string("page did not load");
        EXPECT_EQ(p.f.PageGetAnnotCount(page), 2);
        EXPECT_EQ(p.f.PageGetAnnot(page, 2), nullptr);
        fpdf::FPDF_ANNOTATION link = p.f.PageGetAnnot(page, 0);
        fpdf::FPDF_ANNOTATION stamp = p.f.PageGetAnnot(page, 1);
        if (!link || !stamp) return std::string("annotations did not load");
        EXPECT_EQ(p.f.AnnotGetSubtype(link), fpdf::FPDF_ANNOT_LINK);
        EXPECT_EQ(p.f.AnnotGetSubtype(stamp), fpdf::FPDF_ANNOT_STAMP);
        EXPECT_EQ(p.f.AnnotGetFlags(link), fpdf::FPDF_ANNOT_FLAG_HIDDEN | fpdf::FPDF_ANNOT_FLAG_NOVIEW);
        EXPECT_EQ(p.f.AnnotGetFlags(stamp), 4);
        fpdf::FS_RECTF r{};
        EXPECT_TRUE(p.f.AnnotGetRect(stamp, &r));
        // As the file gives it, not normalised: left, bottom, right, top are its four numbers in order.
        EXPECT_EQ((std::array{r.left, r.bottom, r.right, r.top}), (std::array{150.0f, 90.0f, 50.0f, 60.0f}));
        p.f.PageCloseAnnot(link);
        p.f.PageCloseAnnot(stamp);
        EXPECT_EQ(p.f.PageFlatten(page, fpdf::FLAT_NORMALDISPLAY), fpdf::FLATTEN_SUCCESS);
        p.f.ClosePage(page);
        page = p.f.LoadPage(doc, 0);
        EXPECT_EQ(p.f.PageGetAnnotCount(page), 0);
        p.f.ClosePage(page);
        page = p.f.LoadPage(doc, 1);
        EXPECT_EQ(p.f.PageFlatten(page, fpdf::FLAT_NORMALDISPLAY), fpdf::FLATTEN_NOTHINGTODO);
        p.f.ClosePage(page);
        p.f.CloseDocument(doc);
        return std::string();
    });
    ASSERT_TRUE(annots) << annots.error().full();
    EXPECT_EQ(*annots, "");

    // Page objects: a text drawn invisible inside an ActualText span, a picture, and a form holding a
    // picture; their types, bounds (left, bottom, right, top), render mode, marks and the form's inside.
    testpdf::Objects d;
    const int font = d.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const int pic = d.stream(
        " /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
        "/BitsPerComponent 8",
        std::string(1, '\0'));
    const int form = d.stream(
        " /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /P " + testpdf::ref(pic) + " >> >>",
        "q 1 0 0 1 0 0 cm /P Do Q");
    testpdf::SimplePage objects;
    objects.resources = "<< /Font << /F " + testpdf::ref(font) + " >> /XObject << /P " + testpdf::ref(pic) + " /G " +
                        testpdf::ref(form) + " >> >>";
    objects.content =
        "/Span << /ActualText (x) >> BDC BT 3 Tr /F 10 Tf 50 60 Td (Hi) Tj ET EMC\n"
        "q 100 0 0 40 200 300 cm /P Do Q\nq 30 0 0 20 400 500 cm /G Do Q\n";
    const std::string drawn = testpdf::simple_pdf(d, {objects});
    auto seen_objects = with_pdfium([&](const Pdfium& p) -> Result<std::string> {
        const auto& f = p.f;
        fpdf::FPDF_DOCUMENT doc = f.LoadMemDocument64(drawn.data(), drawn.size(), nullptr);
        if (!doc) return std::string("document did not load");
        fpdf::FPDF_PAGE page = f.LoadPage(doc, 0);
        if (!page) return std::string("page did not load");
        EXPECT_EQ(f.PageCountObjects(page), 3);
        EXPECT_EQ(f.PageGetObject(page, 3), nullptr);
        fpdf::FPDF_PAGEOBJECT text = f.PageGetObject(page, 0), image = f.PageGetObject(page, 1),
                              outer = f.PageGetObject(page, 2);
        if (!text || !image || !outer) return std::string("objects missing");
        EXPECT_EQ(f.PageObjGetType(text), fpdf::FPDF_PAGEOBJ_TEXT);
        EXPECT_EQ(f.PageObjGetType(image), fpdf::FPDF_PAGEOBJ_IMAGE);
        EXPECT_EQ(f.PageObjGetType(outer), fpdf::FPDF_PAGEOBJ_FORM);
        EXPECT_EQ(f.TextObjGetTextRenderMode(text), fpdf::FPDF_TEXTRENDERMODE_INVISIBLE);
        float l = 0, b = 0, r = 0, t = 0;
        EXPECT_TRUE(f.PageObjGetBounds(image, &l, &b, &r, &t));
        EXPECT_EQ((std::array{l, b, r, t}), (std::array{200.0f, 300.0f, 300.0f, 340.0f}));
        EXPECT_EQ(f.FormObjCountObjects(outer), 1);
        fpdf::FPDF_PAGEOBJECT inner = f.FormObjGetObject(outer, 0);
        EXPECT_TRUE(inner && f.PageObjGetType(inner) == fpdf::FPDF_PAGEOBJ_IMAGE);
        EXPECT_EQ(f.FormObjGetObject(outer, 1), nullptr);
        EXPECT_EQ(f.PageObjCountMarks(text), 1);
        EXPECT_EQ(f.PageObjCountMarks(image), 0);
        fpdf::FPDF_PAGEOBJECTMARK mark = f.PageObjGetMark(text, 0);
        if (!mark) return std::string("no mark");
        EXPECT_NE(f.PageObjMarkGetParamValueType(mark, "ActualText"), fpdf::FPDF_OBJECT_UNKNOWN);
        EXPECT_EQ(f.PageObjMarkGetParamValueType(mark, "Alt"), fpdf::FPDF_OBJECT_UNKNOWN);
        f.ClosePage(page);
        f.CloseDocument(doc);
        return std::string();
    });
    ASSERT_TRUE(seen_objects) << seen_objects.error().full();
    EXPECT_EQ(*seen_objects, "");
}

// --- The text layer ---

TEST_F(PdfiumTest, TwoPagesAreSeparatedByOneBlankLine) {
    auto l = layout(two_pages());
    ASSERT_TRUE(l) << l.error().full();
    EXPECT_EQ(l->text, "AB\n\nCD");
    ASSERT_EQ(l->boxes.size(), 6u);
    EXPECT_FALSE(l->boxes[2]);
    EXPECT_FALSE(l->boxes[3]);
    for (std::size_t i : {0, 1}) {
        ASSERT_TRUE(l->boxes[i]);
        EXPECT_EQ(l->boxes[i]->page, 0u);
    }
    for (std::size_t i : {4, 5}) {
        ASSERT_TRUE(l->boxes[i]);
        EXPECT_EQ(l->boxes[i]->page, 1u);
    }
    ASSERT_EQ(l->pages.size(), 2u);
    EXPECT_EQ(l->pages[0], (PageSize{595, 842}));
    // Boxes are in points from the top-left corner: "A" at x 72, baseline 842 - 700 = 142 from the top.
    const Rect& a = l->boxes[0]->rect;
    EXPECT_NEAR(a.x0, 72.0f, 1.0f);
    EXPECT_LT(a.x0, a.x1);
    EXPECT_LT(a.y0, 142.0f);
    EXPECT_GT(a.y1, 142.0f);
    EXPECT_LE(l->boxes[1]->rect.x0 + 0.01f, l->boxes[1]->rect.x1);
    EXPECT_GE(l->boxes[1]->rect.x0, a.x0);
}

TEST_F(PdfiumTest, LineBreaksAndSpacesHaveNoBox) {
    auto l = layout(testpdf::write({text_page(testpdf::lines({"Hello world", "again"}, false))}));
    ASSERT_TRUE(l) << l.error().full();
    EXPECT_EQ(l->text, "Hello world\nagain");  // the generated CR LF became one line feed
    ASSERT_EQ(l->boxes.size(), 17u);
    EXPECT_FALSE(l->boxes[5]);   // the space
    EXPECT_FALSE(l->boxes[11]);  // the line feed
    EXPECT_TRUE(l->boxes[12]);
}

TEST_F(PdfiumTest, ChineseTextInANonEmbeddedFont) {
    auto l = layout(testpdf::write({text_page(testpdf::lines({"甲方：张三", "电话 13800138000"}, true))}));
    ASSERT_TRUE(l) << l.error().full();
    EXPECT_EQ(l->text, "甲方：张三\n电话 13800138000");
    ASSERT_TRUE(l->boxes[0]);
    EXPECT_NEAR(l->boxes[0]->rect.x0, 72.0f, 1.0f);
}

// A layout of `n` characters `c` spread over `pages` pages, each with a box or none.
Layout counted(std::size_t n, std::size_t pages, const std::string& c = "x", bool boxed = true) {
    Layout l;
    for (std::size_t i = 0; i < n; ++i) {
        l.text += c;
        if (boxed) l.boxes.push_back(PageBox{i % std::max<std::size_t>(pages, 1), Rect{0, 0, 1, 1}});
        else l.boxes.push_back(std::nullopt);
    }
    l.pages.assign(pages, PageSize{595, 842});
    return l;
}

TEST(PdfiumText, HasTextCountsBoxedLettersDigitsAndIdeographs) {
    struct Case {
        const char* why;
        Layout layout;
        bool usable;
    } cases[] = {
        {"19 on one page", counted(19, 1), false},
        {"20 on one page", counted(20, 1), true},
        {"45 on three pages", counted(45, 3), false},
        {"60 on three pages", counted(60, 3), true},
        {"199 on twenty pages", counted(199, 20), false},
        {"200 on twenty pages", counted(200, 20), true},
        {"ideographs count", counted(20, 1, "中"), true},
        {"digits count", counted(20, 1, "7"), true},
        {"punctuation does not", counted(300, 1, "。"), false},
        {"full-width letters do not", counted(300, 1, "Ａ"), false},
        {"characters without boxes never count", counted(300, 1, "x", false), false},
        {"no pages counts as one", counted(20, 0), true},
        {"nothing", Layout{}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(has_text(c.layout), c.usable) << c.why;
}

TEST_F(PdfiumTest, HasTextOnRealPages) {
    auto one = layout(testpdf::write({text_page(testpdf::lines({std::string(19, 'x')}, false))}));
    auto two = layout(testpdf::write({text_page(testpdf::lines({std::string(20, 'x')}, false))}));
    ASSERT_TRUE(one && two);
    EXPECT_FALSE(has_text(*one));
    EXPECT_TRUE(has_text(*two));
    auto blank = layout(testpdf::write({Page(), Page()}));
    ASSERT_TRUE(blank) << blank.error().full();
    EXPECT_EQ(blank->text, "\n\n");
    EXPECT_FALSE(has_text(*blank));
}

TEST_F(PdfiumTest, ReflowOfAChineseDocument) {
    // A letter-spaced heading, a paragraph broken over two lines, a page-number line, a label line and
    // a table row.
    const std::vector<std::string> rows = {
        "合 同 条 款",
        "本合同由甲方与乙方在平等自愿的基础上签订双方应",
        "当遵守合同约定的全部条款。",
        "- 1 -",
        "联系人：张三",
        "姓名 电话 地址 备注",
    };
    const std::string pdf = testpdf::write({text_page(testpdf::lines(rows, true))});
    auto l = layout(pdf);
    ASSERT_TRUE(l) << l.error().full();
    const Layout flowed = reflow(*l);
    EXPECT_EQ(flowed.text,
              "合同条款\n本合同由甲方与乙方在平等自愿的基础上签订双方应当遵守合同约定的全部条款。\n联系人：张三\n"
              "姓名 电话 地址 备注\n");
    ASSERT_EQ(flowed.boxes.size(), 4 + 1 + 36 + 1 + 6 + 1 + 11 + 1);
    // Every boxed character kept the box it had in the layout, on its own line.
    ASSERT_TRUE(flowed.boxes[0] && flowed.boxes[1]);
    EXPECT_LT(flowed.boxes[0]->rect.x1, flowed.boxes[1]->rect.x0 + 1.0f);
    EXPECT_FALSE(flowed.boxes[4]);  // the line feed after the heading

    // The joined paragraph covers two printed lines: one span, two rectangles; one word on one line,
    // one rectangle.
    const auto rects = spans_to_rects(flowed, {{5, 41}, {0, 4}});
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_LT(rects[0].rect.y1, rects[1].rect.y1);
    EXPECT_NEAR(rects[2].rect.x0, 72.0f, 1.0f);
    EXPECT_EQ(flowed.pages, l->pages);
}

TEST_F(PdfiumTest, EncryptedFiles) {
    auto locked = layout(fixture("user-password.pdf"));
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.error().full(), "这个 PDF 加了密：请在 PDF 阅读器里取消密码，或「打印为 PDF」后再试");
    EXPECT_EQ(locked.error().code(), Error::Code::Password);
    // An empty user password opens, whatever the cipher.
    for (const char* name : {"empty-rc4.pdf", "empty-aes128.pdf", "empty-aes256.pdf"}) {
        auto l = layout(fixture(name));
        ASSERT_TRUE(l) << name << ": " << l.error().full();
        EXPECT_EQ(l->text, "Encrypted text 42") << name;
    }
}

TEST_F(PdfiumTest, DamagedAndTruncatedFiles) {
    const std::string damaged = "PDF 文件打不开，可能已损坏：请用 PDF 阅读器「另存为」或「打印为 PDF」后再试";
    std::string noise(4096, '\0');
    unsigned state = 12345;
    for (char& c : noise) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
    for (const std::string& bytes : {noise, std::string(), std::string("%PDF-1.7\n")}) {
        auto l = layout(bytes);
        ASSERT_FALSE(l);
        EXPECT_EQ(l.error().full(), damaged);
        auto r = render_page(bytes, 0, 1.0f);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().full(), damaged);
    }
    // Cut anywhere, a file either opens (the library repairs what it can) or gives the damaged message.
    const std::string whole = two_pages();
    for (std::size_t cut = 0; cut < whole.size(); cut += 37) {
        auto l = layout(whole.substr(0, cut));
        if (!l) {
            EXPECT_EQ(l.error().full(), damaged) << "cut at " << cut;
        }
    }
}

TEST_F(PdfiumTest, APageThatCannotBeLoadedFailsNamingIt) {
    // The page tree claims two pages but holds one: the second cannot be loaded. Reading the layer
    // fails as a whole instead of leaving the rest of the document out unseen.
    std::string pdf = testpdf::write({text_page(testpdf::lines({"Only page"}, false))});
    const auto at = pdf.find("/Count 1");
    ASSERT_NE(at, std::string::npos);
    pdf.replace(at, 8, "/Count 2");
    auto l = layout(pdf);
    ASSERT_FALSE(l);
    EXPECT_EQ(l.error().full(), "第 2 页的文字读不出来：页面无法载入");
    auto r = render_page(pdf, 1, 1.0f);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().full(), "没有第 2 页：页面无法载入");
}

// --- Rendering ---

TEST_F(PdfiumTest, RenderPage) {
    const std::string pdf = two_pages();
    auto image = render_page(pdf, 0, 2.0f);
    ASSERT_TRUE(image) << image.error().full();
    EXPECT_EQ(image->width, 1190u);
    EXPECT_EQ(image->height, 1684u);
    ASSERT_EQ(image->pixels.size(), 1190u * 1684u * 3u);
    const std::uint8_t* corner = image->at(5, 5);
    EXPECT_EQ(corner[0] + corner[1] + corner[2], 3 * 255);
    // Somewhere in "AB" (24 points at x 72, baseline 142 from the top) a pixel is dark.
    int darkest = 3 * 255;
    for (std::uint32_t y = 2 * 120; y < 2 * 142; ++y)
        for (std::uint32_t x = 2 * 72; x < 2 * 100; ++x)
            darkest = std::min(darkest, image->at(x, y)[0] + image->at(x, y)[1] + image->at(x, y)[2]);
    EXPECT_LT(darkest, 100);

    auto missing = render_page(pdf, 2, 1.0f);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().full().rfind("没有第 3 页：", 0), 0u) << missing.error().full();
}

TEST_F(PdfiumTest, RenderPageRefusesHugePagesBeforeAllocating) {
    const std::string pdf = testpdf::write({sized_page(14400, 14400)});
    auto image = render_page(pdf, 0, 200.0f / 72.0f);
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error().code(), Error::Code::TooLarge);
    EXPECT_NE(image.error().full().find("第 1 页太大"), std::string::npos) << image.error().full();
}

TEST_F(PdfiumTest, FormFieldsAreDrawn) {
    auto image = render_page(testpdf::write({form_page()}), 0, 1.0f);
    ASSERT_TRUE(image) << image.error().full();
    const std::uint8_t* mid = image->at(150, 842 - 115);
    EXPECT_LT(mid[0] + mid[1] + mid[2], 100);
}

// --- Binding rules, each in a fresh process (the folder and the bound library are process-wide) ---

// Runs `body` in a new run of this test program (the "threadsafe" death-test style re-executes it, so
// nothing is bound and no folder is set yet); body answers what went wrong, or nothing.
void in_fresh_process(const std::function<std::string()>& body) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string problem = body();
            if (!problem.empty()) std::fprintf(stderr, "%s\n", problem.c_str());
            std::exit(problem.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(PdfiumBindingDeathTest, MissingLibraryThenPutInPlace) {
    if (!library_present()) GTEST_SKIP() << "libpdfium.so is not in " << kLibDir;
    in_fresh_process([]() -> std::string {
        char tmpl[] = "/tmp/quorl-pdfium-XXXXXX";
        if (!::mkdtemp(tmpl)) return "no temporary folder";
        const fs::path dir = tmpl;
        init(dir);
        auto first = check();
        if (first) return "check succeeded without a library";
        const std::string msg = first.error().full();
        const std::string head = "PDF 组件没有加载成功（";
        const std::string tail = "），请重新安装岚雀书卫（目录 " + dir.string() + "）";
        if (msg.rfind(head, 0) != 0 || msg.size() < tail.size() || msg.substr(msg.size() - tail.size()) != tail)
            return "check message: " + msg;
        auto l = layout(two_pages());
        if (l || l.error().full().rfind(head, 0) != 0)
            return "layout without a library did not give the binding message";
        if (auto r = render_page(two_pages(), 0, 1.0f); r || r.error().full().rfind(head, 0) != 0)
            return "render_page without a library did not give the binding message";
        // The file put in place later is found without a restart; a second check loads nothing.
        fs::copy_file(kLibDir / "libpdfium.so", dir / "libpdfium.so");
        if (auto again = check(); !again) return "check after the file was put in place: " + again.error().full();
        fs::remove(dir / "libpdfium.so");
        if (auto third = check(); !third) return "a bound library was bound again: " + third.error().full();
        auto text = layout(two_pages());
        fs::remove_all(dir);
        if (!text || text->text != "AB\n\nCD") return "layout after binding failed";
        return {};
    });
}

TEST(PdfiumBindingDeathTest, LibraryFolderRules) {
    in_fresh_process([]() -> std::string {
        ::unsetenv("QUORL_PDFIUM");
        if (default_dir() != kLibDir) return "build-tree default: " + default_dir().string();
        ::setenv("QUORL_PDFIUM", "/opt/pdfium", 1);
        if (default_dir() != "/opt/pdfium" || library_dir() != "/opt/pdfium") return "environment folder not used";
        ::setenv("QUORL_PDFIUM", "", 1);
        if (default_dir() != "") return "an empty value is used as it is";
        ::setenv("QUORL_PDFIUM", "/opt/\xff", 1);
        if (default_dir() != kLibDir) return "a value that is not UTF-8 is ignored";
        init("/first");
        init("/second");
        if (library_dir() != "/first") return "the first init wins, got " + library_dir().string();
        return {};
    });
}

}  // namespace
}  // namespace quorl::pdfium

namespace quorl::pdfium {
namespace {

// Characters of 10 × 10 points laid out from (x, y) to the right, one box each (spaces: none).
void add_line(Layout& l, std::size_t page, float x, float y, const std::string& ascii) {
    for (char c : ascii) {
        l.text += c;
        if (c == ' ') l.boxes.push_back(std::nullopt);
        else l.boxes.push_back(PageBox{page, Rect{x, y, x + 10, y + 10}});
        x += 10;
    }
}

TEST(PdfiumText, SpansToRects) {
    Layout l;
    add_line(l, 0, 0, 0, "ab cd");  // 0..5
    l.text += '\n';
    l.boxes.push_back(std::nullopt);  // 5
    add_line(l, 0, 0, 20, "ef");      // 6..8: the next line
    add_line(l, 0, 100, 20, "gh");    // 8..10: same line, far to the right
    l.text += "\n\n";
    l.boxes.insert(l.boxes.end(), 2, std::nullopt);  // 10, 11
    add_line(l, 1, 0, 0, "ij");                      // 12..14 on the next page
    l.pages.assign(2, PageSize{100, 100});

    struct Case {
        const char* why;
        std::vector<std::pair<std::size_t, std::size_t>> spans;
        std::vector<PageBox> rects;
    } cases[] = {
        {"two words and the space between: one rectangle", {{0, 5}}, {{0, {0, 0, 50, 10}}}},
        {"two lines: two rectangles", {{3, 8}}, {{0, {30, 0, 50, 10}}, {0, {0, 20, 20, 30}}}},
        {"a gap of twice the height splits a line", {{6, 10}}, {{0, {0, 20, 20, 30}}, {0, {100, 20, 120, 30}}}},
        {"across a page break: one per page", {{8, 14}}, {{0, {100, 20, 120, 30}}, {1, {0, 0, 20, 10}}}},
        {"only characters without boxes", {{2, 3}, {10, 12}}, {}},
        {"start at or past the end", {{14, 20}, {99, 100}}, {}},
        {"end past the text is cut", {{13, 1000}}, {{1, {10, 0, 20, 10}}}},
        {"empty and reversed spans", {{3, 3}, {5, 2}}, {}},
        {"spans in their order", {{12, 13}, {0, 1}}, {{1, {0, 0, 10, 10}}, {0, {0, 0, 10, 10}}}},
    };
    for (const auto& c : cases) EXPECT_EQ(spans_to_rects(l, c.spans), c.rects) << c.why;
}

TEST(PdfiumText, ReflowCarriesBoxes) {
    // "公 司 名 称" letter-spaced, then a page-number line: the ideographs keep their boxes, the
    // separators have none, the page sizes are copied.
    Layout l;
    l.text = "公 司 名 称\n- 1 -";
    for (std::size_t i = 0; i < 7; ++i) {
        if (i % 2 == 0) l.boxes.push_back(PageBox{0, Rect{float(i), 0, float(i) + 1, 1}});
        else l.boxes.push_back(std::nullopt);
    }
    for (std::size_t i = 0; i < 6; ++i) l.boxes.push_back(std::nullopt);
    l.pages = {PageSize{595, 842}};
    const Layout r = reflow(l);
    EXPECT_EQ(r.text, "公司名称\n");
    ASSERT_EQ(r.boxes.size(), 5u);
    for (std::size_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(r.boxes[i]);
        EXPECT_EQ(r.boxes[i]->rect.x0, float(2 * i));
    }
    EXPECT_FALSE(r.boxes[4]);
    EXPECT_EQ(r.pages, l.pages);

    // A layout whose boxes list is shorter than its text (not one `layout` makes) loses the boxes it
    // does not have instead of reading past them.
    Layout short_boxes = l;
    short_boxes.boxes.resize(3);
    const Layout s = reflow(short_boxes);
    ASSERT_EQ(s.boxes.size(), 5u);
    EXPECT_TRUE(s.boxes[1]);
    EXPECT_FALSE(s.boxes[2]);
}

// The narrow gap a writer lays between Chinese and Latin letters or digits is read as no blank (路
// 12 号 → 路12号), each char keeping its box; a gap as wide as a typed blank, a blank between two
// Latin chars, and a blank the page prints keep their blank.
TEST(PdfiumText, NarrowGapsBetweenChineseAndLatinAreNoBlanks) {
    struct G {
        char32_t c;
        std::optional<float> x0;  // none: a separator the library generated
        bool printed_blank = false;
    };
    struct Case {
        const char* why;
        std::vector<G> glyphs;
        std::string expected;
    };
    const Case cases[] = {
        {"digits between ideographs",
         {{U'路', 0}, {U' ', {}}, {U'1', 12}, {U'2', 18}, {U' ', {}}, {U'号', 26}},
         "路12号"},
        {"a letter after an ideograph", {{U'座', 0}, {U' ', {}}, {U'B', 12}}, "座B"},
        {"a gap as wide as a typed blank", {{U'号', 0}, {U' ', {}}, {U'I', 15}, {U'D', 21}}, "号 ID"},
        {"two Latin chars", {{U'A', 0}, {U' ', {}}, {U'B', 7}}, "A B"},
        {"a blank the page prints", {{U'路', 0}, {U' ', 10, true}, {U'1', 12}}, "路 1"},
    };
    for (const Case& c : cases) {
        Layout l;
        for (const G& g : c.glyphs) {
            utf8::append(l.text, g.c);
            if (!g.x0) {
                l.boxes.push_back(std::nullopt);
                continue;
            }
            const float w = g.printed_blank ? 2.0f : (g.c < 0x80 ? 6.0f : 10.0f);
            l.boxes.push_back(PageBox{0, Rect{*g.x0, 0, *g.x0 + w, 10}});
        }
        l.pages = {PageSize{595, 842}};
        const Layout r = reflow(l);
        EXPECT_EQ(r.text, c.expected + "\n") << c.why;  // reflow ends the last line
        EXPECT_EQ(r.boxes.size(), utf8::decode(r.text).size()) << c.why;
        // Every char that is no blank keeps its own box.
        const auto chars = utf8::decode(r.text);
        for (std::size_t i = 0; i < chars.size() && i < r.boxes.size(); ++i)
            if (chars[i] != U' ' && chars[i] != U'\n') {
                EXPECT_TRUE(r.boxes[i]) << c.why << " at " << i;
            }
    }
}

}  // namespace
}  // namespace quorl::pdfium

#include "quorl/office.h"
#include "quorl/paged.h"

namespace quorl::pdfium {
namespace {

// contract.pdf: contract.html printed to PDF by Chromium (embedded subset font with a ToUnicode map, a
// letter-spaced heading, paragraphs wrapped by the browser, a table).
TEST_F(PdfiumTest, OpenARealChinesePdfThroughTheTextLayer) {
    auto doc = OfficeDoc::open(kFixtures / "contract.pdf");
    ASSERT_TRUE(doc) << doc.error().full();
    EXPECT_EQ(doc->kind, FileKind::Pdf);
    EXPECT_EQ(doc->converted_from, "pdf");
    EXPECT_FALSE(doc->ocr);
    ASSERT_TRUE(doc->pdf());
    EXPECT_EQ(doc->pdf()->layout.text, doc->text);
    EXPECT_EQ(doc->pdf()->bytes(), fixture("contract.pdf"));
    // The heading closed up, a wrapped sentence joined across its line end, table rows kept apart and
    // their cells parted by tabs.
    EXPECT_EQ(doc->text.rfind("房屋租赁合同\n出租方（甲方）：北京市朝阳区", 0), 0u) << doc->text;
    EXPECT_NE(doc->text.find("世纪大道100号。双方经友好协商，就房屋租赁事宜达成如下协议，以资共同遵守。\n"),
              std::string::npos)
        << doc->text;
    EXPECT_NE(doc->text.find("\n姓名\t电话\t地址\n王芳\t13800138000\t广州市天河区\n"), std::string::npos) << doc->text;
    // Every boxed character of the phone number lies on page 0, in one rectangle.
    const std::size_t at = doc->text.find("13912345678");
    ASSERT_NE(at, std::string::npos);
    const std::size_t start = utf8::char_count(std::string_view(doc->text).substr(0, at));
    const auto rects = spans_to_rects(doc->pdf()->layout, {{start, start + 11}});
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].page, 0u);
}

TEST_F(PdfiumTest, OpenPdfsWithoutUsableTextOrDamaged) {
    char tmpl[] = "/tmp/quorl-pdf-open-XXXXXX";
    ASSERT_TRUE(::mkdtemp(tmpl));
    const fs::path dir = tmpl;
    ASSERT_TRUE(files::write_atomic(dir / "blank.pdf", testpdf::write({Page(), Page()})));
    ASSERT_TRUE(files::write_atomic(dir / "damaged.pdf", std::string("%PDF-1.4\n1 0 obj\n<<")));
    ASSERT_TRUE(files::write_atomic(dir / "locked.pdf", fixture("user-password.pdf")));

    // Pages that show nothing have nothing to read, by their text layer or by recognition.
    auto blank = OfficeDoc::open(dir / "blank.pdf");
    ASSERT_TRUE(blank) << blank.error().full();
    EXPECT_EQ(blank->text, "");
    EXPECT_EQ(blank->page_sizes().size(), 2u);
    EXPECT_FALSE(blank->scan());
    auto damaged = OfficeDoc::open(dir / "damaged.pdf");
    ASSERT_FALSE(damaged);
    EXPECT_EQ(damaged.error().full(), "PDF 文件打不开，可能已损坏：请用 PDF 阅读器「另存为」或「打印为 PDF」后再试");
    auto locked = OfficeDoc::open(dir / "locked.pdf");
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.error().code(), Error::Code::Password);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace quorl::pdfium

namespace quorl::pdfium {
namespace {

// --- A document kept open ---

TEST_F(PdfiumTest, AnOpenDocumentAnswersAsTheOneShotOperationsDo) {
    const std::string pdf = two_pages();
    auto open_pdf = Pdf::open(pdf);
    ASSERT_TRUE(open_pdf) << open_pdf.error().full();
    const Pdf& doc = **open_pdf;
    EXPECT_EQ(doc.page_count(), 2u);
    EXPECT_EQ(doc.bytes(), pdf);
    // Pages in any order and again: the same pixels as a render that opens the file itself.
    for (std::size_t page : {1u, 0u, 1u}) {
        auto kept = doc.render(page, 1.5f);
        auto once = render_page(pdf, page, 1.5f);
        ASSERT_TRUE(kept && once);
        EXPECT_EQ(kept->pixels, once->pixels) << "page " << page;
    }
    EXPECT_EQ(doc.render(2, 1.0f).error().full(), "没有第 3 页：文件只有 2 页");
    auto pages = doc.page_layouts();
    auto whole = layout(pdf);
    ASSERT_TRUE(pages && whole);
    ASSERT_EQ(pages->size(), 2u);
    EXPECT_EQ((*pages)[1].text, "CD");
    const Layout joined = join_pages(*pages);
    EXPECT_EQ(joined.text, whole->text);
    EXPECT_EQ(joined.boxes, whole->boxes);
    EXPECT_EQ(joined.pages, whole->pages);
    // Opening fails as opening a file does.
    EXPECT_EQ(Pdf::open("%PDF-1.7\nno PDF").error().full(),
              "PDF 文件打不开，可能已损坏：请用 PDF 阅读器「另存为」或「打印为 PDF」后再试");
    EXPECT_EQ(Pdf::open(fixture("user-password.pdf")).error().code(), Error::Code::Password);
}

// --- Ink ---

TEST(PageInk, StrokesCountInsideOrOutsideTheTextLayerAndRulesAndAreasNowhere) {
    // A 200 × 100 page at one pixel per point; the text layer has one box, (20, 20)–(60, 40).
    auto page = [](auto draw) {
        RgbImage img;
        img.width = 200;
        img.height = 100;
        img.pixels.assign(200 * 100 * 3, 235);  // paper a little grey, as scans are
        auto fill = [&](std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1, std::uint8_t v) {
            for (std::uint32_t y = y0; y < y1; ++y)
                for (std::uint32_t x = x0; x < x1; ++x)
                    for (int c = 0; c < 3; ++c)
                        img.pixels[(std::size_t{y} * 200 + x) * 3 + static_cast<std::size_t>(c)] = v;
        };
        draw(fill);
        return img;
    };
    // Two glyph-like marks: a box outline of 1-pixel strokes, 8 × 10.
    auto glyphs = [](auto& fill, std::uint32_t x, std::uint32_t y) {
        for (std::uint32_t g = 0; g < 2; ++g) {
            const std::uint32_t left = x + 12 * g;
            fill(left, y, left + 8, y + 1, 20);
            fill(left, y + 9, left + 8, y + 10, 20);
            fill(left, y, left + 1, y + 10, 20);
            fill(left + 7, y, left + 8, y + 10, 20);
        }
    };
    const CharBoxes layer = {{{20, 20, 60, 40}}, {}};
    struct Case {
        const char* what;
        RgbImage image;
        bool text, other;
    };
    const Case cases[] = {
        {"glyphs in the layer's box", page([&](auto& fill) { glyphs(fill, 25, 25); }), true, false},
        {"glyphs elsewhere", page([&](auto& fill) { glyphs(fill, 120, 60); }), false, true},
        {"a rule across the page", page([](auto& fill) { fill(10, 80, 190, 82, 0); }), false, false},
        {"an even grey area", page([](auto& fill) { fill(100, 10, 190, 90, 128); }), false, false},
        {"blank paper", page([](auto&) {}), false, false},
    };
    for (const Case& c : cases) {
        const PageInk ink = measure_ink(c.image, layer, 1.0f);
        EXPECT_EQ(ink.text > 0, c.text) << c.what << ": " << ink.text;
        EXPECT_EQ(ink.other > 0, c.other) << c.what << ": " << ink.other;
    }
    // What the counts decide: ink the layer does not account for, once there is enough of it.
    auto counts = [](std::uint64_t text, std::uint64_t other) {
        PageInk ink;
        ink.text = text;
        ink.other = other;
        return ink;
    };
    EXPECT_TRUE(needs_recognition(counts(10, 200)));
    EXPECT_FALSE(needs_recognition(counts(500, 200)));
    EXPECT_FALSE(needs_recognition(counts(0, kMinUnreadInk - 1)));
    EXPECT_TRUE(needs_recognition(counts(0, kMinUnreadInk)));

    // Within an annotation's rectangle alone: its unread text counts even where the page's own text
    // outweighs it, and a page whose annotations are drawn apart is always recognised.
    PageInk mixed = counts(5000, 200);
    mixed.annotations = {counts(300, 10), counts(0, 150)};
    EXPECT_TRUE(needs_recognition(mixed));
    mixed.annotations = {counts(300, 10), counts(100, 40)};
    EXPECT_FALSE(needs_recognition(mixed));
    PageInk apart = counts(5000, 0);
    apart.apart = true;
    EXPECT_TRUE(needs_recognition(apart));
    // Within annotations: usable glyphs, glyphs without any character (a picture of text), glyphs of
    // characters the layer cannot use, and a frame of short strokes (a field's border, a button).
    const RgbImage marks = page([&](auto& fill) {
        glyphs(fill, 25, 25);
        glyphs(fill, 120, 60);
        glyphs(fill, 120, 10);
        fill(70, 50, 100, 51, 20);
        fill(70, 74, 100, 75, 20);
        fill(70, 50, 71, 75, 20);
        fill(99, 50, 100, 75, 20);
    });
    const CharBoxes chars = {{{20, 20, 60, 40}}, {{115, 5, 150, 25}}};
    const Rect usable{15, 15, 65, 45}, picture{110, 50, 160, 80}, unusable{110, 2, 160, 28}, frame{70, 50, 100, 75};
    struct Within {
        const char* what;
        Annotation annotation;
        bool text, other;
    };
    const Within within[] = {
        {"usable text in a field", {usable, false}, true, false},
        {"a picture of text in a stamp", {picture, true}, false, true},
        {"a picture in a field", {picture, false}, false, false},
        {"characters the layer cannot use in a field", {unusable, false}, false, true},
        {"a stamp's frame", {frame, true}, false, false},
        {"a field's frame", {frame, false}, false, false},
        {"nothing", {{0, 0, 10, 10}, true}, false, false},
    };
    std::vector<Annotation> annotations;
    for (const Within& c : within) annotations.push_back(c.annotation);
    for (const float scale : {1.0f, 2.0f}) {
        // At two pixels per point every mark is twice as large and the rectangles are the same points.
        RgbImage image = marks;
        if (scale == 2.0f) {
            image.width = 400;
            image.height = 200;
            image.pixels.resize(400 * 200 * 3);
            for (std::uint32_t y = 0; y < 200; ++y)
                for (std::uint32_t x = 0; x < 400; ++x)
                    for (std::size_t c = 0; c < 3; ++c)
                        image.pixels[(std::size_t{y} * 400 + x) * 3 + c] =
                            marks.pixels[(std::size_t{y / 2} * 200 + x / 2) * 3 + c];
        }
        const PageInk measured = measure_ink(image, chars, scale, annotations);
        ASSERT_EQ(measured.annotations.size(), std::size(within));
        for (std::size_t k = 0; k < std::size(within); ++k) {
            EXPECT_EQ(measured.annotations[k].text > 0, within[k].text) << within[k].what << " at " << scale;
            EXPECT_EQ(measured.annotations[k].other > 0, within[k].other) << within[k].what << " at " << scale;
        }
        EXPECT_EQ(measured.annotations[0].text, measured.text) << "all usable text lies in the first";
    }
}

TEST_F(PdfiumTest, AFailureInsideAnOperationLeavesTheLockFree) {
    EXPECT_THROW(with_pdfium([](const Pdfium&) -> Result<int> { panic("an operation broke"); }), Panic);
    auto after = layout(two_pages());
    ASSERT_TRUE(after) << after.error().full();
    EXPECT_EQ(after->text, "AB\n\nCD");
}

}  // namespace
}  // namespace quorl::pdfium
