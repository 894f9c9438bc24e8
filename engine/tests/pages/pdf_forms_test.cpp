// What PDF annotations show: values typed into form fields, free text, stamps. They are read into
// the document text where they are shown (a field's value after its label), detection finds them,
// the masked copy hides them and the blacked-out copy paints them; a page draws nothing its text
// layer does not read, and an annotation whose text the layer cannot read sends its page to
// recognition. The fallback reader (without PDFium) reads the same texts.
//
// Every PDF is made here from object texts: text in Helvetica and in the non-embedded CJK font,
// fields and annotations with appearance streams drawing their text in those fonts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include <zip.h>

#include "ort_test_support.h"
#include "pdf_objects.h"
#include "pdfium_fixture.h"
#include "pdf_writer.h"
#include "quorl/char_text.h"
#include "quorl/engine.h"
#include "quorl/image.h"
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
using testpdf::ref;

// ---- Building forms ----------------------------------------------------------------------------------

// A rectangle in PDF points, origin at the bottom left as in the file.
struct Box {
    double x0, y0, x1, y1;
    std::string pdf() const {
        return "[" + testpdf::num(x0) + " " + testpdf::num(y0) + " " + testpdf::num(x1) + " " + testpdf::num(y1) + "]";
    }
};

// Pages of text with annotations on them: form fields (in the document's form), free text and any
// other annotation. Appearance streams draw their text 4 points above the bottom, at 10 points unless
// told.
class FormPdf {
public:
    FormPdf() {
        const int desc = o_.add(
            "<< /Type /FontDescriptor /FontName /STSong-Light /Flags 6 /FontBBox [-25 -254 1000 880] /ItalicAngle 0 "
            "/Ascent 880 /Descent -120 /CapHeight 880 /StemV 93 >>");
        const int cid = o_.add(
            "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light /CIDSystemInfo << "
            "/Registry (Adobe) /Ordering (GB1) /Supplement 2 >> /FontDescriptor " +
            ref(desc) + " /DW 1000 >>");
        cjk_ =
            o_.add("<< /Type /Font /Subtype /Type0 /BaseFont /STSong-Light /Encoding /UniGB-UCS2-H /DescendantFonts [" +
                   ref(cid) + "] >>");
        helvetica_ = o_.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
        const int cmap = o_.stream("",
                                   "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Unmapped "
                                   "def 1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfrange <20> <7E> "
                                   "<E020> endbfrange endcmap CMapName currentdict /CMap defineresource pop end end");
        unmapped_ =
            o_.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /ToUnicode " +
                   ref(cmap) + " >>");
    }

    // A page of lines (CJK or Helvetica, 12 points) from (72, top) down, 18 points apart.
    FormPdf& page(const std::vector<std::string>& lines, bool cjk = true, double top = 770, std::string extra = "") {
        std::string content;
        double y = top;
        for (const auto& line : lines) {
            content += text_op(cjk ? "F2" : "F1", 12, 72, y, line, cjk);
            y -= 18;
        }
        return raw_page(content, std::move(extra));
    }
    // A page of raw content, the fonts at hand as /F1 (Helvetica) and /F2 (CJK).
    FormPdf& raw_page(std::string content, std::string extra = "") {
        pages_.push_back({std::move(content), std::move(extra), {}});
        return *this;
    }
    // Text shown by the latest page's content at (x, y).
    FormPdf& label(double x, double y, const std::string& text, bool cjk = true) {
        pages_.back().content += text_op(cjk ? "F2" : "F1", 12, x, y, text, cjk);
        return *this;
    }
    // A text field on the latest page holding `value`, its appearance showing it.
    FormPdf& field(Box r, const std::string& value, bool cjk = true, const std::string& extra = "") {
        const int ap = appearance(r, value, cjk ? Font::Cjk : Font::Helvetica);
        const int id = o_.add("<< /Type /Annot /Subtype /Widget /FT /Tx /T (f" + std::to_string(fields_.size()) +
                              ") /V " + testpdf::ucs2_hex(value).insert(1, "FEFF") + " /F 4 /Rect " + r.pdf() +
                              " /DA (/F2 10 Tf 0 g) /AP << /N " + ref(ap) + " >>" + extra + " >>");
        fields_.push_back(id);
        pages_.back().annots.push_back(id);
        return *this;
    }
    // A text field on the latest page holding `value` and no appearance: the viewer is to make it.
    FormPdf& bare_field(Box r, const std::string& value, const std::string& font = "F1") {
        const int id =
            o_.add("<< /Type /Annot /Subtype /Widget /FT /Tx /T (f" + std::to_string(fields_.size()) + ") /V " +
                   testpdf::literal(value) + " /F 4 /Rect " + r.pdf() + " /DA (/" + font + " 10 Tf 0 g) >>");
        fields_.push_back(id);
        pages_.back().annots.push_back(id);
        return *this;
    }
    // A text field on the latest page whose appearance draws nothing, as office suites write them for
    // forms that ask viewers to draw fields from their values.
    FormPdf& empty_field(Box r, const std::string& value) {
        const int ap = o_.stream(" /Type /XObject /Subtype /Form /BBox [0 0 10 10]", "/Tx BMC EMC");
        const int id = o_.add("<< /Type /Annot /Subtype /Widget /FT /Tx /T (f" + std::to_string(fields_.size()) +
                              ") /V " + testpdf::ucs2_hex(value).insert(1, "FEFF") + " /F 4 /Rect " + r.pdf() +
                              " /DA (/F1 10 Tf 0 g) /AP << /N " + ref(ap) + " >> >>");
        fields_.push_back(id);
        pages_.back().annots.push_back(id);
        return *this;
    }
    // A free text annotation (or another `subtype`) on the latest page showing `text` in `font`.
    enum class Font { Helvetica, Cjk, Unmapped };
    FormPdf& free_text(Box r, const std::string& text, Font font = Font::Helvetica,
                       const std::string& subtype = "FreeText", int flags = 4, double size = 10) {
        const int ap = appearance(r, text, font, size);
        return annotation("<< /Type /Annot /Subtype /" + subtype + " /F " + std::to_string(flags) + " /Rect " +
                          r.pdf() + " /Contents " + testpdf::literal(text) + " /DA (/F1 10 Tf 0 g) /AP << /N " +
                          ref(ap) + " >> >>");
    }
    // An annotation of `subtype` whose appearance is `content` (its own coordinates from the
    // rectangle's lower left corner, the fonts at hand).
    FormPdf& drawn(const std::string& subtype, Box r, const std::string& content, const std::string& extra = "") {
        const int ap = o_.stream(" /Type /XObject /Subtype /Form /BBox [0 0 " + testpdf::num(r.x1 - r.x0) + " " +
                                     testpdf::num(r.y1 - r.y0) + "] /Resources " + fonts(),
                                 content);
        return annotation("<< /Type /Annot /Subtype /" + subtype + " /F 4 /Rect " + r.pdf() + " /AP << /N " + ref(ap) +
                          " >>" + extra + " >>");
    }
    // A check box on the latest page in state `state`, with one appearance per state showing its text.
    FormPdf& states(Box r, const std::string& state, const std::vector<std::pair<std::string, std::string>>& shown) {
        std::string n;
        for (const auto& [name, text] : shown) n += " /" + name + " " + ref(appearance(r, text, Font::Helvetica));
        return annotation("<< /Type /Annot /Subtype /Widget /FT /Btn /F 4 /Rect " + r.pdf() + " /AS /" + state +
                          " /AP << /N <<" + n + " >> >> >>");
    }
    // Any annotation on the latest page.
    FormPdf& annotation(const std::string& dict) {
        pages_.back().annots.push_back(o_.add(dict));
        return *this;
    }

    // Objects of the document's own, and what its catalogue and trailer carry besides pages and form.
    int add(std::string object) { return o_.add(std::move(object)); }
    int stream(const std::string& dict, const std::string& data) { return o_.stream(dict, data); }
    FormPdf& document(std::string catalog_extra, std::string trailer_extra) {
        catalog_extra_ = std::move(catalog_extra);
        trailer_extra_ = std::move(trailer_extra);
        return *this;
    }

    std::string bytes(const std::string& form_extra = "") {
        const int catalog = o_.reserve();
        const int tree = o_.reserve();
        std::string kids;
        for (const Page& p : pages_) {
            const int content = o_.stream("", p.content);
            std::string annots;
            for (int a : p.annots) annots += ref(a) + " ";
            const int page = o_.add("<< /Type /Page /Parent " + ref(tree) + " /MediaBox [0 0 595 842] /Resources " +
                                    fonts() + " /Contents " + ref(content) +
                                    (annots.empty() ? "" : " /Annots [" + annots + "]") + p.extra + " >>");
            kids += ref(page) + " ";
        }
        std::string fields;
        for (int f : fields_) fields += ref(f) + " ";
        o_.set(catalog, "<< /Type /Catalog /Pages " + ref(tree) +
                            (fields_.empty() ? std::string()
                                             : " /AcroForm << /Fields [" + fields + "] /DA (/F2 10 Tf 0 g) /DR " +
                                                   fonts() + form_extra + " >>") +
                            catalog_extra_ + " >>");
        o_.set(tree, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages_.size()) + " >>");
        return o_.bytes(catalog, trailer_extra_);
    }

private:
    struct Page {
        std::string content, extra;
        std::vector<int> annots;
    };
    static std::string text_op(const std::string& font, double size, double x, double y, const std::string& text,
                               bool cjk) {
        return "BT /" + font + " " + testpdf::num(size) + " Tf " + testpdf::num(x) + " " + testpdf::num(y) + " Td " +
               (cjk ? testpdf::ucs2_hex(text) : testpdf::literal(text)) + " Tj ET\n";
    }
    std::string fonts() const {
        return "<< /Font << /F1 " + ref(helvetica_) + " /F2 " + ref(cjk_) + " /F3 " + ref(unmapped_) + " >> >>";
    }
    int appearance(Box r, const std::string& text, Font font, double size = 10) {
        const std::string w = testpdf::num(r.x1 - r.x0), h = testpdf::num(r.y1 - r.y0);
        const char* name = font == Font::Cjk ? "F2" : font == Font::Helvetica ? "F1" : "F3";
        return o_.stream(" /Type /XObject /Subtype /Form /BBox [0 0 " + w + " " + h + "] /Resources " + fonts(),
                         "/Tx BMC q " + text_op(name, size, 2, 4, text, font == Font::Cjk) + "Q EMC");
    }

    testpdf::Objects o_;
    int cjk_ = 0, helvetica_ = 0, unmapped_ = 0;
    std::vector<Page> pages_;
    std::vector<int> fields_;
    std::string catalog_extra_, trailer_extra_;
};

// A contract page whose printed text far outweighs what its annotations show.
const std::vector<std::string> kClauses = {
    "房屋租赁合同",
    "甲方：北京云雀科技有限公司",
    "双方经友好协商，就房屋租赁事宜达成如下协议，以资共同遵守。",
    "第一条 乙方应于每月五日前将租金汇入甲方指定账户，逾期按日计收滞纳金。",
    "第二条 租赁期间房屋的日常维修由乙方负责，主体结构的维修由甲方负责。",
    "第三条 如一方违约，应向守约方支付合同总价款百分之二十的违约金。",
    "第四条 本合同一式两份，甲乙双方各执一份，自双方签字盖章之日起生效。",
};

// The contract with the tenant's name and identity number typed into one field after "乙方：", and
// the phone in a free text annotation after "联系电话：".
std::string filled_contract() {
    return FormPdf()
        .page(kClauses)
        .label(72, 620, "乙方：")
        .field({110, 614, 420, 634}, "王建国，身份证号 110105199003071234")
        .label(72, 590, "联系电话：")
        .free_text({134, 584, 300, 604}, "13912345678")
        .label(72, 560, "第五条 未尽事宜，双方另行协商。")
        .bytes();
}
const std::vector<std::string> kValues = {"王建国", "110105199003071234", "13912345678"};

class PdfForms : public pdf_testing::PdfiumTest {
protected:
    PdfForms() : PdfiumTest("quorl-pdf-forms") {}
};

using pdf_testing::models;

// What a reader of a blacked-out copy can read of it: the copy recognised page by page.
std::string read_back(const fs::path& copy) {
    auto doc = OfficeDoc::open_full(copy, &models(), [](std::size_t, std::size_t) {});
    if (!doc && doc.error().full() == ocr::kNoTextMessage) return "";
    EXPECT_TRUE(doc) << doc.error().full();
    return doc ? doc->text : "";
}

std::vector<std::string> found(const OfficeDoc& doc) {
    Engine engine = Engine::create();
    auto spans = engine.detect_with(doc.text, doc.joins_wrapped_lines());
    EXPECT_TRUE(spans) << spans.error().full();
    std::vector<std::string> out;
    const CharText ct(doc.text);
    if (spans)
        for (const Span& s : *spans) out.push_back(ct.slice(s.start, s.end));
    return out;
}

// The share of dark pixels (luma below 128) within a box given in points (bottom-left origin) of
// a page rendered at `scale`.
double dark_share(const RgbImage& img, Box r, double page_height, float scale) {
    std::size_t dark = 0, all = 0;
    for (auto y = static_cast<std::uint32_t>((page_height - r.y1) * scale); y < (page_height - r.y0) * scale; ++y)
        for (auto x = static_cast<std::uint32_t>(r.x0 * scale); x < r.x1 * scale; ++x, ++all) {
            const std::uint8_t* p = img.at(x, y);
            dark += (299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000 < 128;
        }
    return all ? static_cast<double>(dark) / static_cast<double>(all) : 0;
}

// ---- Reading what annotations show ---------------------------------------------------------------

TEST_F(PdfForms, AFieldsValueAndAFreeTextAreReadAfterTheirLabelsAndHiddenInEveryCopy) {
    ASSERT_NO_FATAL_FAILURE(ort_testing::use_test_runtime());
    const fs::path path = write("contract.pdf", filled_contract());
    // Without recognition models: the page is read from its text layer, annotations included.
    auto doc = OfficeDoc::open(path);
    ASSERT_TRUE(doc) << doc.error().full();
    ASSERT_TRUE(doc->pdf());
    EXPECT_FALSE(doc->ocr);
    EXPECT_NE(doc->text.find("乙方： 王建国，身份证号 110105199003071234"), std::string::npos) << doc->text;
    ASSERT_NE(doc->text.find("联系电话： 13912345678"), std::string::npos) << doc->text;
    EXPECT_LT(doc->text.find("13912345678"), doc->text.find("第五条")) << doc->text;

    const auto hits = found(*doc);
    for (const auto& v : kValues)
        EXPECT_NE(std::find(hits.begin(), hits.end(), v), hits.end()) << v << " is not detected in " << doc->text;
    // The page view boxes a value where the annotation shows it (fractions of the A4 page).
    const CharText ct(doc->text);
    const std::size_t phone = ct.ch(doc->text.find("13912345678"));
    const auto boxes = doc->span_boxes(phone, phone + 11);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, 0u);
    EXPECT_NEAR(boxes[0].second[0] * 595, 136, 2);
    EXPECT_NEAR(boxes[0].second[3] * 842, 842 - 586, 3);

    Engine engine = Engine::create();
    auto spans = engine.detect_with(doc->text, doc->joins_wrapped_lines());
    ASSERT_TRUE(spans) << spans.error().full();
    mask::Mapping mapping;
    auto masked = doc->write_masked(*spans, mapping);
    ASSERT_TRUE(masked) << masked.error().full();
    for (const auto& v : kValues) EXPECT_EQ(masked->text.find(v), std::string::npos) << v << " in " << masked->text;
    EXPECT_NE(masked->text.find("联系电话："), std::string::npos) << masked->text;

    auto copy = doc->write_redacted_with(*spans, {});
    ASSERT_TRUE(copy) << copy.error().full();
    const std::string read = read_back(write("contract（涂黑）.pdf", copy->bytes));
    EXPECT_NE(read.find("联系电话"), std::string::npos) << "the copy still reads where nothing was hidden: " << read;
    for (const std::string v : {"王建国", "110105199003071234", "13912345678", "1391234", "1101051990"})
        EXPECT_EQ(read.find(v), std::string::npos) << v << " is readable in the blacked-out copy: " << read;
}

TEST_F(PdfForms, AnnotationTextIsReadWhereItIsShown) {
    struct Case {
        const char* what;
        std::string pdf;
        std::string text;  // the page's text
    };
    const Case cases[] = {
        {"after its label on the same line",
         FormPdf()
             .page({"Contract"}, false)
             .label(72, 700, "Name:", false)
             .field({110, 694, 300, 714}, "Zhang San", false)
             .bytes(),
         "Contract\nName: Zhang San"},
        {"all of a value running past its field",
         FormPdf()
             .page({"Contract"}, false)
             .label(72, 700, "Name:", false)
             .field({110, 694, 150, 714}, "Zhang San 13912345678", false)
             .label(300, 660, "End", false)
             .bytes(),
         "Contract\nName: Zhang San 13912345678\nEnd"},
        {"after the word an annotation lies over",
         FormPdf()
             .page({"Contract"}, false)
             .label(72, 700, "Signature", false)
             .free_text({80, 694, 200, 714}, "Zhang San")
             .bytes(),
         "Contract\nSignature Zhang San"},
        {"between two words of a line",
         FormPdf()
             .page({"Contract"}, false)
             .label(72, 700, "I,", false)
             .label(200, 700, "agree.", false)
             .field({90, 694, 190, 714}, "Zhang San", false)
             .bytes(),
         // The library breaks the line where the two words stand far apart.
         "Contract\nI, Zhang San\nagree."},
        {"before the first word of a line",
         FormPdf()
             .page({"Contract"}, false)
             .label(200, 700, "signs here.", false)
             .field({72, 694, 190, 714}, "Zhang San", false)
             .bytes(),
         "Contract\nZhang San signs here."},
        {"on a line of its own between two lines",
         FormPdf().page({"Contract", "", "", "", "End"}, false).field({72, 712, 300, 732}, "Zhang San", false).bytes(),
         "Contract\nZhang San\nEnd"},
        {"two fields on one line, each after its label",
         FormPdf()
             .page({"Contract"}, false)
             .label(72, 700, "Name:", false)
             .label(250, 700, "Tel:", false)
             .field({275, 694, 400, 714}, "13912345678", false)
             .field({110, 694, 240, 714}, "Zhang San", false)
             .bytes(),
         "Contract\nName: Zhang San\nTel: 13912345678"},
        {"below everything", FormPdf().page({"Contract"}, false).free_text({72, 100, 300, 120}, "Zhang San").bytes(),
         "Contract\nZhang San"},
        {"a stamp's text",
         FormPdf()
             .page({"Contract"}, false)
             .free_text({72, 700, 300, 720}, "Approved by Zhang San", FormPdf::Font::Helvetica, "Stamp")
             .bytes(),
         "Contract\nApproved by Zhang San"},
        {"a widget's appearance without a form",
         FormPdf()
             .page({"Contract"}, false)
             .label(72, 700, "Name:", false)
             .free_text({110, 694, 300, 714}, "Zhang San", FormPdf::Font::Helvetica, "Widget")
             .bytes(),
         "Contract\nName: Zhang San"},
        {"a field the viewer is to draw",
         FormPdf()
             .page({"Contract"}, false)
             .label(72, 700, "Name:", false)
             .bare_field({110, 694, 300, 714}, "Zhang San")
             .bytes(" /NeedAppearances true"),
         "Contract\nName: Zhang San"},
        {"the appearance of a check box's state",
         FormPdf()
             .page({"Contract"}, false)
             .label(72, 700, "Agreed:", false)
             .states({110, 694, 200, 714}, "Yes", {{"Yes", "yes"}, {"Off", "no"}})
             .bytes(),
         "Contract\nAgreed: yes"},
        {"a field whose value the viewer is to draw over its empty appearance",
         FormPdf()
             .page({"Contract"}, false)
             .label(72, 700, "Name:", false)
             .empty_field({110, 694, 300, 714}, "Zhang San")
             .bytes(" /NeedAppearances true"),
         "Contract\nName: Zhang San"},
        {"nothing of a hidden annotation",
         FormPdf()
             .page({"Contract"}, false)
             .free_text({72, 600, 300, 620}, "Zhang San", FormPdf::Font::Helvetica, "FreeText", 2)
             .bytes(),
         "Contract"},
        {"nothing of a note's contents, which no page shows",
         FormPdf()
             .page({"Contract"}, false)
             .annotation("<< /Type /Annot /Subtype /Text /F 4 /Rect [500 700 520 720] "
                         "/Contents (Zhang San 13912345678) /T (Li Si) /Open true >>")
             .bytes(),
         "Contract"},
    };
    for (const Case& c : cases) {
        auto layer = pdfium::layout(c.pdf);
        ASSERT_TRUE(layer) << c.what << ": " << layer.error().full();
        EXPECT_EQ(layer->text, c.text) << c.what;
        // Every character the page shows has its box; the separators placing put in have none.
        const CharText ct(layer->text);
        for (std::size_t i = 0; i < ct.size(); ++i) {
            const std::string ch = ct.slice(i, i + 1);
            EXPECT_EQ(layer->boxes[i].has_value(), ch != " " && ch != "\n") << c.what << ": '" << ch << "' at " << i;
        }
    }
}

TEST_F(PdfForms, APageDrawsNothingItsTextLayerDoesNotRead) {
    // What a render shows in an annotation's rectangle, and whether the layer reads its text.
    struct Case {
        const char* what;
        std::string pdf;
        bool shown;
    };
    const Case cases[] = {
        {"a field", FormPdf().page({"Contract"}, false).field({110, 694, 300, 714}, "Zhang San", false).bytes(), true},
        {"a field the viewer is to draw",
         FormPdf()
             .page({"Contract"}, false)
             .bare_field({110, 694, 300, 714}, "Zhang San")
             .bytes(" /NeedAppearances true"),
         true},
        {"a hidden free text",
         FormPdf()
             .page({"Contract"}, false)
             .free_text({110, 694, 300, 714}, "Zhang San", FormPdf::Font::Helvetica, "FreeText", 2)
             .bytes(),
         false},
        {"a free text hidden from the screen and printed",
         FormPdf()
             .page({"Contract"}, false)
             .free_text({110, 694, 300, 714}, "Zhang San", FormPdf::Font::Helvetica, "FreeText", 36)
             .bytes(),
         true},
        {"an open note's pop-up",
         [] {
             FormPdf f;
             f.page({"Contract"}, false)
                 .annotation(
                     "<< /Type /Annot /Subtype /Text /F 4 /Rect [500 760 520 780] /Contents (Zhang San) /T (Li Si) "
                     "/Open true /Popup 1 0 R >>");
             return f.bytes();
         }(),
         false},
    };
    for (const Case& c : cases) {
        auto layer = pdfium::layout(c.pdf);
        ASSERT_TRUE(layer) << c.what << ": " << layer.error().full();
        const bool read = layer->text.find("Zhang San") != std::string::npos;
        EXPECT_EQ(read, c.shown) << c.what << ": " << layer->text;
        auto page = pdfium::render_page(c.pdf, 0, 1.0f);
        ASSERT_TRUE(page) << page.error().full();
        // Below the page's own line, only the annotation can leave ink.
        EXPECT_EQ(dark_share(*page, {60, 400, 595, 740}, 842, 1.0f) > 0, c.shown) << c.what;
    }
}

TEST_F(PdfForms, PagesDrawWhatTheirTextLayerReadsAndBoxesLandOnTheGlyphs) {
    // A field, a free text and a stamp on an upright, a cropped and a turned page: once each value's
    // boxes are painted, nothing of the value is left in its rectangle.
    for (const std::string& extra :
         {std::string(), std::string(" /CropBox [40 300 560 800]"), std::string(" /Rotate 90")}) {
        const std::string pdf = FormPdf()
                                    .page(kClauses, true, 770, extra)
                                    .label(72, 620, "乙方：")
                                    .field({110, 614, 420, 634}, "王建国 110105199003071234")
                                    .free_text({110, 580, 300, 600}, "Tel 13912345678")
                                    .free_text({110, 540, 300, 560}, "Approved 2024", FormPdf::Font::Helvetica, "Stamp")
                                    .bytes();
        auto file = pdfium::Pdf::open(pdf);
        ASSERT_TRUE(file) << file.error().full();
        auto layer = (*file)->layout();
        ASSERT_TRUE(layer) << layer.error().full();
        const CharText ct(layer->text);
        for (const std::string value : {"王建国 110105199003071234", "Tel 13912345678", "Approved 2024"}) {
            const std::size_t at = layer->text.find(value);
            ASSERT_NE(at, std::string::npos) << value << " in " << layer->text << extra;
            const std::size_t start = ct.ch(at);
            auto rects = pdfium::spans_to_rects(*layer, {{start, start + utf8::char_count(value)}});
            ASSERT_FALSE(rects.empty());
            auto page = (*file)->render(0, 2.0f);
            ASSERT_TRUE(page) << page.error().full();
            const pdfium::PageSize size = layer->pages[0];
            // The value's own ink: dark pixels inside its boxes grown by a third of a line.
            auto dark_in = [&](const RgbImage& img) {
                std::size_t n = 0;
                for (const pdfium::PageBox& b : rects)
                    for (auto y = static_cast<std::uint32_t>(std::max(0.0f, (b.rect.y0 - 4) * 2));
                         y < std::min<float>(img.height, (b.rect.y1 + 4) * 2); ++y)
                        for (auto x = static_cast<std::uint32_t>(std::max(0.0f, (b.rect.x0 - 4) * 2));
                             x < std::min<float>(img.width, (b.rect.x1 + 4) * 2); ++x) {
                            const std::uint8_t* p = img.at(x, y);
                            n += p[0] < 128 && p[0] + p[1] + p[2] > 0;
                        }
                return n;
            };
            EXPECT_GT(dark_in(*page), 50u) << value << extra;
            for (const pdfium::PageBox& b : rects)
                pdfium::paint_rect(*page, b.rect, page->width / size.width, page->height / size.height);
            EXPECT_LT(dark_in(*page), 5u) << value << " is left beside its boxes" << extra;
        }
    }
}

// ---- Annotations whose text the layer cannot read ---------------------------------------------------

TEST_F(PdfForms, AnAnnotationInAFontWithoutUnicodeValuesSendsItsPageToRecognition) {
    ASSERT_NO_FATAL_FAILURE(ort_testing::use_test_runtime());
    // The page's own text far outweighs the annotation's, whose glyphs map to the private use area.
    const std::string pdf = FormPdf()
                                .page(kClauses)
                                .label(72, 620, "联系方式：")
                                .free_text({134, 612, 500, 636}, "ID: 110105199003071234, Tel: 13912345678",
                                           FormPdf::Font::Unmapped, "FreeText", 4, 14)
                                .bytes();
    const fs::path path = write("unmapped.pdf", pdf);
    auto without = OfficeDoc::open(path);
    ASSERT_FALSE(without);
    EXPECT_EQ(without.error().code(), Error::Code::NeedsOcr) << without.error().full();
    // The same when the library draws a field's value in a font whose codes it cannot read back.
    const std::string drawn = FormPdf()
                                  .page(kClauses)
                                  .bare_field({134, 612, 500, 636}, "ID: 110105199003071234, Tel: 13912345678", "F2")
                                  .bytes(" /NeedAppearances true");
    auto field = OfficeDoc::open(write("drawn.pdf", drawn));
    ASSERT_FALSE(field) << field->text;
    EXPECT_EQ(field.error().code(), Error::Code::NeedsOcr) << field.error().full();

    auto doc = OfficeDoc::open_full(path, &models(), [](std::size_t, std::size_t) {});
    ASSERT_TRUE(doc) << doc.error().full();
    ASSERT_TRUE(doc->pdf());
    EXPECT_EQ(doc->pdf()->recognised, std::vector<bool>{true});
    const auto hits = found(*doc);
    for (const std::string v : {"110105199003071234", "13912345678"})
        EXPECT_NE(std::find(hits.begin(), hits.end(), v), hits.end())
            << v << " is not detected in " << doc->text << "\n"
            << ::testing::PrintToString(hits);
    Engine engine = Engine::create();
    auto spans = engine.detect_with(doc->text, doc->joins_wrapped_lines());
    ASSERT_TRUE(spans);
    auto copy = doc->write_redacted_with(*spans, {});
    ASSERT_TRUE(copy) << copy.error().full();
    const std::string read = read_back(write("unmapped（涂黑）.pdf", copy->bytes));
    for (const std::string v : {"110105199003071234", "13912345678", "1391234"})
        EXPECT_EQ(read.find(v), std::string::npos) << v << " is readable in the blacked-out copy: " << read;
}

TEST_F(PdfForms, FormChromeAndNoteIconsKeepATextPageOnItsTextLayer) {
    // Check boxes and radio buttons (frames and marks drawn as paths), a push button with its frame and
    // caption, a note's icon, a stamp's frame around its text, and a drawing's frame: none shows text
    // the layer cannot read, and the page is read from its layer without recognition.
    const std::string box = "0 G 1 w 1 1 14 14 re S ";
    const std::string check = "0 g 3 8 m 6 3 l 13 13 l 12 14 l 6 6 l 4 9 l f";
    const std::string circle =
        "0 G 1 w 15 8 m 15 12 12 15 8 15 c 4 15 1 12 1 8 c 1 4 4 1 8 1 c 12 1 15 4 15 8 c S "
        "0 g 8 8 m 10 8 l 10 10 l 8 10 l f";
    FormPdf f;
    f.page(kClauses);
    for (int i = 0; i < 3; ++i) {
        const double x = 72 + 30 * i;
        f.drawn("Widget", {x, 600, x + 16, 616}, box + check, " /FT /Btn /AS /Yes");
        f.drawn("Widget", {x, 570, x + 16, 586}, circle, " /FT /Btn /Ff 49152 /AS /Yes");
    }
    f.drawn("Widget", {200, 560, 280, 584},
            "0.8 g 0 0 80 24 re f 0 G 1 w 1 1 78 22 re S 0 g BT /F1 10 Tf 24 8 Td (Send) Tj ET", " /FT /Btn /Ff 65536");
    f.drawn("Text", {500, 700, 520, 720}, "0 G 1 w 2 4 16 14 re S 5 14 m 15 14 l S 5 10 m 15 10 l S 5 7 m 12 7 l S");
    f.drawn("Stamp", {300, 520, 420, 560},
            "1 0 0 RG 2 w 2 2 116 36 re S 1 0 0 rg BT /F1 12 Tf 20 15 Td (APPROVED) Tj ET");
    f.drawn("Square", {300, 460, 420, 500}, "0 G 1 w 1 1 118 38 re S");
    const fs::path path = write("chrome.pdf", f.bytes());
    auto doc = OfficeDoc::open(path);
    ASSERT_TRUE(doc) << doc.error().full();
    ASSERT_TRUE(doc->pdf());
    EXPECT_EQ(doc->pdf()->recognised, std::vector<bool>{false});
    EXPECT_NE(doc->text.find("APPROVED"), std::string::npos) << doc->text;
    EXPECT_NE(doc->text.find("Send"), std::string::npos) << doc->text;
}

// ---- What no copy carries ------------------------------------------------------------------------------

// Every entry of a ZIP archive, inflated.
std::map<std::string, std::string> unzip(const std::string& bytes) {
    std::map<std::string, std::string> out;
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
    zip_t* za = src ? zip_open_from_source(src, ZIP_RDONLY, &err) : nullptr;
    EXPECT_NE(za, nullptr) << "not a ZIP archive";
    for (zip_int64_t i = 0; za && i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
        if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !f) continue;
        std::string data(st.size, '\0');
        zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        out[st.name] = std::move(data);
    }
    if (za) zip_close(za);
    zip_error_fini(&err);
    return out;
}

TEST_F(PdfForms, CopiesCarryNoMetadataOutlinesAttachmentsOrScripts) {
    // A contract whose document information, metadata, bookmarks, attachment, script and link hold
    // values that no page shows.
    FormPdf f;
    f.page(kClauses);
    f.annotation(
        "<< /Type /Annot /Subtype /Link /Rect [72 600 300 620] /A << /S /URI /URI (mailto:lisi@example.com) >> >>");
    const int info = f.add("<< /Title " + testpdf::ucs2_hex("李四的租赁合同").insert(1, "FEFF") +
                           " /Author (Li Si 13800138000) /Subject (110105199003071234) >>");
    const int xmp =
        f.stream(" /Type /Metadata /Subtype /XML",
                 "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><dc:creator>Li Si 13800138000</dc:creator></x:xmpmeta>");
    const int outline = f.add("<< /Title (Li Si 13800138000) /Parent 0 0 R >>");
    const int outlines = f.add("<< /Type /Outlines /First " + ref(outline) + " /Last " + ref(outline) + " /Count 1 >>");
    const int file = f.stream(" /Type /EmbeddedFile", "ID 110105199003071234");
    const int spec = f.add("<< /Type /Filespec /F (ids.txt) /EF << /F " + ref(file) + " >> >>");
    const std::string pdf = f.document(" /Metadata " + ref(xmp) + " /Outlines " + ref(outlines) +
                                           " /Names << /EmbeddedFiles << /Names [(ids.txt) " + ref(spec) +
                                           "] >> >> /OpenAction << /S /JavaScript /JS (app.alert('13800138000')) >>",
                                       " /Info " + ref(info))
                                .bytes();
    const fs::path path = write("contract.pdf", pdf);
    auto doc = OfficeDoc::open(path);
    ASSERT_TRUE(doc) << doc.error().full();
    const std::vector<std::string> hidden = {"13800138000", "110105199003071234", "lisi@example.com", "Li Si", "李四"};
    for (const auto& v : hidden) EXPECT_EQ(doc->text.find(v), std::string::npos) << v << " in the text: " << doc->text;

    // The blacked-out copy is pictures and the page tree: no object carries anything else.
    auto copy = doc->write_redacted_with({}, {});
    ASSERT_TRUE(copy) << copy.error().full();
    for (const auto& v : hidden) EXPECT_EQ(copy->bytes.find(v), std::string::npos) << v << " in the blacked-out copy";
    for (const std::string key : {"/Info", "/Metadata", "/Outlines", "/Names", "/EmbeddedFile", "/JavaScript",
                                  "/Annots", "/URI", "/Font", "/AcroForm"})
        EXPECT_EQ(copy->bytes.find(key), std::string::npos) << key << " in the blacked-out copy";
    // The masked copy is a Word document of the text alone.
    mask::Mapping mapping;
    auto masked = doc->write_masked({}, mapping);
    ASSERT_TRUE(masked) << masked.error().full();
    for (const auto& [name, data] : unzip(masked->bytes))
        for (const auto& v : hidden)
            EXPECT_EQ(data.find(v), std::string::npos) << v << " in " << name << " of the masked copy";
}

// ---- The fallback reader (PDFium not bound) ----------------------------------------------------------

TEST(PdfFormsFallback, TheFallbackReaderReadsWhatAnnotationsShow) {
    struct Case {
        const char* what;
        std::string pdf;
        std::vector<std::string> read, not_read;
    };
    const Case cases[] = {
        {"a field's value and a free text",
         filled_contract(),
         {"王建国，身份证号 110105199003071234", "13912345678", "第五条"},
         {}},
        {"a check box's state, not a hidden annotation's text nor a note's contents",
         FormPdf()
             .page(kClauses)
             .states({110, 694, 200, 714}, "Yes", {{"Yes", "yes"}, {"Off", "no"}})
             .free_text({72, 600, 300, 620}, "Zhang San", FormPdf::Font::Helvetica, "FreeText", 2)
             .annotation("<< /Type /Annot /Subtype /Text /F 4 /Rect [500 700 520 720] /Contents (Li Si) >>")
             .bytes(),
         {"yes"},
         {"no", "Zhang San", "Li Si"}},
        {"values that viewers draw: over an empty appearance, without any, chosen in a list, free text",
         FormPdf()
             .page(kClauses)
             .empty_field({110, 694, 300, 714}, "王建国")
             .bare_field({110, 664, 300, 684}, "Zhang San")
             .annotation("<< /Type /Annot /Subtype /Widget /F 4 /Rect [110 634 300 654] /Parent << /FT /Ch /T (c) "
                         "/V [(Li Si) (Wang Wu)] >> >>")
             .annotation("<< /Type /Annot /Subtype /FreeText /F 4 /Rect [110 604 300 624] /Contents (13912345678) "
                         "/DA (/F1 10 Tf 0 g) >>")
             .bytes(" /NeedAppearances true"),
         {"王建国", "Zhang San", "Li Si", "Wang Wu", "13912345678"},
         {}},
    };
    for (const Case& c : cases) {
        auto text = pdf::read_pdf(c.pdf);
        ASSERT_TRUE(text) << c.what << ": " << text.error().full();
        for (const auto& v : c.read)
            EXPECT_NE(text->find(v), std::string::npos) << c.what << ": " << v << " in " << *text;
        for (const auto& v : c.not_read)
            EXPECT_EQ(text->find(v), std::string::npos) << c.what << ": " << v << " in " << *text;
    }
    // Whether a PDF has text is decided on its pages' own: fields filled in over a page without text
    // leave it a scan for recognition.
    const std::string filled_scan =
        FormPdf()
            .raw_page("")
            .field({72, 700, 500, 720}, "王建国，身份证号 110105199003071234，住址北京市海淀区")
            .bytes();
    auto scan = pdf::read_pdf(filled_scan);
    ASSERT_FALSE(scan);
    EXPECT_EQ(scan.error().code(), Error::Code::Scanned);
}

}  // namespace
}  // namespace quorl
