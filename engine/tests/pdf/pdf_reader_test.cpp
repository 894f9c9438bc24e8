// The fallback PDF text reader: GB font repair, the extractor's lines and spaces, the has-text rule and
// the messages for damaged, encrypted and unreadable files.
// qpdf's shared pointers as std::shared_ptr (as the reader itself is built).
#define POINTERHOLDER_TRANSITION 4
#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDFWriter.hh>

#include "pdf/pdf_internal.h"
#include "pdf_objects.h"
#include "quorl/pdf.h"

namespace quorl::pdf {
namespace {

using testpdf::hex;
using testpdf::Objects;
using testpdf::ref;
using testpdf::simple_pdf;
using testpdf::SimplePage;

// Tests read_pdf, the text reader that falls back on its own extraction, and its helpers:
// fix_gb_fonts, which gives GB-encoded Type0 fonts an encoding CMap and a ToUnicode map, the
// generated CMap texts, the rule deciding whether a file has enough text or counts as scanned,
// glyph placement turning into lines and spaces, and the messages for damaged, encrypted and
// undecodable files. The helpers build fonts and content with the testpdf Objects builder; to_gbk
// turns UTF-8 into GBK bytes through ICU for content strings. Font repair is checked on the qpdf
// object graph after load, by counting objects and following /Encoding, /ToUnicode and
// /DescendantFonts.
std::string to_gbk(const std::string& utf8) {
    UErrorCode status = U_ZERO_ERROR;
    // GBK is never longer than UTF-8 for these inputs: ASCII stays one byte and a Chinese
    // character goes from three bytes to two, so twice the size plus 8 is room enough.
    std::string out(utf8.size() * 2 + 8, '\0');
    // ucnv_convert returns the number of bytes written, which trims the buffer below.
    const int32_t n = ucnv_convert("GBK", "UTF-8", out.data(), static_cast<int32_t>(out.size()), utf8.data(),
                                   static_cast<int32_t>(utf8.size()), &status);
    EXPECT_TRUE(U_SUCCESS(status));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// A Type0 font with a predefined encoding CMap and an indirect descendant; returns the font's number.
int cjk_font(Objects& o, const std::string& encoding, const std::string& extra = "") {
    // The descendant CIDFontType0 names the GB1 ordering and /DW 1000; the repair test later
    // checks that /DW survives.
    const int descendant = o.add(
        "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light /CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (GB1) /Supplement 2 >> /DW 1000 >>");
    // extra is placed inside the Type0 dictionary, for example an own /ToUnicode reference.
    return o.add("<< /Type /Font /Subtype /Type0 /BaseFont /STSong-Light /Encoding " + encoding +
                 " /DescendantFonts [" + ref(descendant) + "]" + extra + " >>");
}

std::string helvetica(Objects& o) {
    return ref(o.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
}

// Lines of ASCII text in Helvetica, one Tj per line.
std::string ascii_lines(const std::vector<std::string>& lines) {
    std::string c;
    // Lines start at y = 770 and move 18 points down each, so a third line sits at 734.
    double y = 770;
    for (const auto& l : lines) {
        c += "BT /F1 12 Tf 72 " + std::to_string(y) + " Td (" + l + ") Tj ET\n";
        y -= 18;
    }
    return c;
}

const std::string kChinese = "甲方：北京云雀科技有限公司，联系人张伟，电话一三八零零一三八零零零。";

// The font has no /ToUnicode, so the Chinese text can only come back through the GBK repair; the
// second string checks that one-byte ASCII codes also decode in the same font.
TEST(PdfReader, GbkFontWithoutToUnicodeGivesItsChinese) {
    Objects o;
    const int f = cjk_font(o, "/GBK-EUC-H");
    SimplePage page;
    page.resources = "<< /Font << /F1 " + ref(f) + " >> >>";
    page.content =
        "BT /F1 12 Tf 72 770 Td " + hex(to_gbk(kChinese)) + " Tj 0 -18 Td " + hex(to_gbk("ID 110101")) + " Tj ET";
    // The test checks that both strings are present in the result without checking where.
    auto text = read_pdf(simple_pdf(o, {page}));
    ASSERT_TRUE(text) << text.error().full();
    EXPECT_NE(text->find(kChinese), std::string::npos) << *text;
    EXPECT_NE(text->find("ID 110101"), std::string::npos) << *text;
}

TEST(PdfReader, FontRepairAddsOneCMapAndSharesOneToUnicode) {
    struct Case {
        const char* name;
        std::vector<std::string> fonts;  // extra entries per font ("" or an own /ToUnicode)
        std::size_t added;
        std::size_t repaired;
    };
    // added counts new objects: one encoding CMap is shared by all repaired fonts, and one
    // generated ToUnicode is added only when at least one font lacks its own.
    const std::vector<Case> cases = {
        {"two fonts without ToUnicode share one map", {"", ""}, 2, 2},
        {"a font with its own ToUnicode only gets the encoding", {"own"}, 1, 1},
        {"own and missing: the missing one gets the generated map", {"own", ""}, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Objects o;
        // This hand-made ToUnicode maps a single code, and the test expects it to be kept rather
        // than replaced.
        const int own = o.stream("",
                                 "/CIDInit /ProcSet findresource begin\nbegincmap\n1 begincodespacerange\n<0000> "
                                 "<FFFF>\nendcodespacerange\n1 beginbfchar\n<B0A1> <4E00>\nendbfchar\nendcmap\n");
        std::vector<int> fonts;
        std::string names;
        for (std::size_t i = 0; i < c.fonts.size(); ++i) {
            fonts.push_back(cjk_font(o, "/GBK-EUC-H", c.fonts[i] == "own" ? " /ToUnicode " + ref(own) : ""));
            names += "/F" + std::to_string(i + 1) + " " + ref(fonts.back()) + " ";
        }
        SimplePage page;
        page.resources = "<< /Font << " + names + ">> >>";
        const std::string bytes = simple_pdf(o, {page});
        auto pdf = load(bytes);
        // The object count before repair is the baseline for the number of objects fix_gb_fonts
        // adds.
        const std::size_t before = pdf->getAllObjects().size();
        const auto fixes = fix_gb_fonts(*pdf);
        EXPECT_EQ(fixes.size(), c.repaired);
        EXPECT_EQ(pdf->getAllObjects().size(), before + c.added);
        std::optional<QPDFObjGen> shared;
        for (std::size_t i = 0; i < fonts.size(); ++i) {
            QPDFObjectHandle font = pdf->getObjectByID(fonts[i], 0);
            ASSERT_TRUE(font.getKey("/Encoding").isStream());
            EXPECT_EQ(font.getKey("/Encoding").getDict().getKey("/CMapName").getName(), "/QuorlGBK");
            const QPDFObjGen tu = font.getKey("/ToUnicode").getObjGen();
            if (c.fonts[i] == "own") {
                EXPECT_EQ(tu.getObj(), own);
            } else {
                // Every font without its own map must point at the same generated ToUnicode object
                // as the first such font.
                if (shared) {
                    EXPECT_EQ(tu, *shared);
                }
                shared = tu;
            }
            QPDFObjectHandle cid = font.getKey("/DescendantFonts").getArrayItem(0);
            EXPECT_EQ(cid.getKey("/DW").getIntValue(), 1000);
            // /W starts at CID 32 with 95 widths, covering CIDs 32 through 126.
            EXPECT_EQ(cid.getKey("/W").getArrayItem(0).getIntValue(), 32);
            EXPECT_EQ(cid.getKey("/W").getArrayItem(1).getArrayNItems(), 95);
        }
    }
}

TEST(PdfReader, FontsOutsideTheTenGbCMapsAreLeftAlone) {
    Objects o;
    const int embedded = o.stream(" /Type /CMap /CMapName /Custom", "begincmap endcmap");
    const int a = cjk_font(o, "/UniGB-UTF16-H");
    // The CMap name is matched exactly, so a lower-case h is not recognised.
    const int b = cjk_font(o, "/GBK-EUC-h");  // case matters
    // An embedded CMap stream as /Encoding is left as it is, and so is a non-Type0 font that names
    // a GB CMap.
    const int c = cjk_font(o, ref(embedded));
    const int d = o.add("<< /Type /Font /Subtype /Type1 /BaseFont /X /Encoding /GBK-EUC-H >>");
    SimplePage page;
    page.resources = "<< /Font << /A " + ref(a) + " /B " + ref(b) + " /C " + ref(c) + " /D " + ref(d) + " >> >>";
    const std::string bytes = simple_pdf(o, {page});
    auto pdf = load(bytes);
    const std::size_t before = pdf->getAllObjects().size();
    // No font is repaired and no object is added.
    EXPECT_TRUE(fix_gb_fonts(*pdf).empty());
    EXPECT_EQ(pdf->getAllObjects().size(), before);
}

TEST(PdfReader, GeneratedCMapsAreExactlyAsFixed) {
    // The encoding CMap's length is pinned to 261 bytes so that any change to its text shows.
    EXPECT_EQ(gbk_encoding_cmap().size(), 261u);
    const std::string& tu = gbk_to_unicode_cmap();
    const std::string head =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n1 begincodespacerange\n<0000> <FFFF>\n"
        "endcodespacerange\n";
    // 115 is the byte length of the fixed header, including its newlines.
    EXPECT_EQ(head.size(), 115u);
    ASSERT_TRUE(tu.starts_with(head));
    // The first bfchar block holds 100 entries and starts with the space, code 0x20.
    EXPECT_TRUE(tu.substr(head.size()).starts_with("100 beginbfchar\n<20> <0020>\n"));
    EXPECT_NE(tu.find("<B0A1> <554A>\n"), std::string::npos);
    // 0x7F gets no entry in the generated map.
    EXPECT_EQ(tu.find("<7F>"), std::string::npos);
    EXPECT_TRUE(tu.ends_with("endbfchar\nendcmap\nend\nend\n"));
    // The generated map reads back: one-byte ASCII and two-byte GBK.
    const CMap parsed = parse_cmap(tu);
    EXPECT_EQ(parsed.unicode.at({1, 0x41}), "A");
    EXPECT_EQ(parsed.unicode.at({2, 0xB0A1}), "啊");
    const CMap enc = parse_cmap(gbk_encoding_cmap());
    ASSERT_EQ(enc.codespace.size(), 2u);
    EXPECT_EQ(enc.codespace[0].bytes, 1u);
    EXPECT_EQ(enc.codespace[1].bytes, 2u);
    // The encoding CMap has a one-byte range and then a two-byte range starting at 0x8140.
    EXPECT_EQ(enc.codespace[1].low, 0x8140u);
}

TEST(PdfReader, HasTextRuleCountsIdeographsAndAsciiAlnumAgainstThePageCount) {
    auto letters = [](std::size_t n) { return std::string(n, 'A'); };
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> pages;
        bool text;
    };
    // Fourteen pages of 13 letters give 182; a last page of 17 brings 199 and of 18 brings 200.
    std::vector<std::vector<std::string>> fifteen_199(15, {letters(13)}), fifteen_200(15, {letters(13)});
    fifteen_199[14] = {letters(17)};
    fifteen_200[14] = {letters(18)};
    // One page needs 20 letters, while fifteen pages pass at 200 and fail at 199, so the threshold
    // is not 20 for every page.
    const std::vector<Case> cases = {
        {"one page, 20", {{letters(20)}}, true},
        {"one page, 19", {{letters(19)}}, false},
        {"fifteen pages, 199", fifteen_199, false},
        {"fifteen pages, 200", fifteen_200, true},
        {"punctuation does not count", {{"!!!!!!!!!!......,,,,,,,,,;;;;;;;;"}}, false},
        {"empty page tree", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Objects o;
        const std::string f = helvetica(o);
        std::vector<SimplePage> pages;
        for (const auto& lines : c.pages) {
            SimplePage p;
            p.resources = "<< /Font << /F1 " + f + " >> >>";
            p.content = ascii_lines(lines);
            pages.push_back(p);
        }
        auto text = read_pdf(simple_pdf(o, pages));
        if (c.text) {
            EXPECT_TRUE(text) << text.error().full();
        } else {
            // Failing the rule gives the Scanned code with kScannedMessage as the whole error,
            // including for an empty page tree.
            ASSERT_FALSE(text);
            EXPECT_EQ(text.error().code(), Error::Code::Scanned);
            EXPECT_EQ(text.error().full(), kScannedMessage);
        }
    }
}

TEST(PdfReader, CyrillicAndFullWidthLettersAreNoText) {
    Objects o;
    const int f = cjk_font(o, "/UniGB-UTF16-H");
    SimplePage p;
    p.resources = "<< /Font << /F1 " + ref(f) + " >> >>";
    std::string utf16;
    // 24 Cyrillic and 23 full-width letters make 47 glyphs, above the one-page threshold of 20,
    // yet none of them counts.
    for (char16_t c : std::u16string(u"ДДДДДДДДДДДДДДДДДДДДДДДДＡＡＡＡＡＡＡＡＡＡＡＡＡＡＡＡＡＡＡＡＡＡＡ")) {
        // The bytes are written big-endian to match the UTF-16BE codes of UniGB-UTF16-H.
        utf16 += static_cast<char>(c >> 8);
        utf16 += static_cast<char>(c & 0xFF);
    }
    p.content = "BT /F1 12 Tf 72 770 Td " + hex(utf16) + " Tj ET";
    auto text = read_pdf(simple_pdf(o, {p}));
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().code(), Error::Code::Scanned);
}

TEST(PdfReader, LinesAndSpacesFollowThePlacesOfTheGlyphs) {
    Objects o;
    const std::string f = helvetica(o);
    const int cjk = cjk_font(o, "/UniGB-UCS2-H");
    SimplePage p;
    p.resources = "<< /Font << /F1 " + f + " /F2 " + ref(cjk) + " >> >>";
    std::string ucs2;
    for (char16_t c : std::u16string(u"联系电话")) {
        ucs2 += static_cast<char>(c >> 8);
        ucs2 += static_cast<char>(c & 0xFF);
    }
    // TJ numbers are thousandths of the font size moved leftward: -600 at 12 points opens 7.2
    // points, a word gap, while -20 opens only 0.24 points and adds no space. The scaled line uses
    // a 6-point font and Td 36 340 under a factor of 2, so it lands at 72, 680 with an effective
    // size of 12, below the other lines.
    p.content =
        // one line made of two strings with a clear gap: one space between them
        "BT /F1 12 Tf 72 770 Td (Contract) Tj 60 0 Td (Number) Tj ET\n"
        // a TJ whose kerning opens a word gap, and one whose small kerning does not
        "BT /F1 12 Tf 72 740 Td [(Alpha) -600 (Beta) -20 (Gamma)] TJ ET\n"
        // CJK glyphs side by side: no spaces between them
        "BT /F2 12 Tf 72 710 Td " +
        hex(ucs2) +
        " Tj ET\n"
        // the next line, placed by a matrix inside a saved state with a scaling cm
        "q 2 0 0 2 0 0 cm BT /F1 6 Tf 36 340 Td (Scaled line with enough letters) Tj ET Q\n";
    auto text = read_pdf(simple_pdf(o, {p}));
    ASSERT_TRUE(text) << text.error().full();
    EXPECT_NE(text->find("Contract Number"), std::string::npos) << *text;
    EXPECT_NE(text->find("Alpha BetaGamma"), std::string::npos) << *text;
    EXPECT_NE(text->find("联系电话"), std::string::npos) << *text;
    EXPECT_NE(text->find("Scaled line with enough letters"), std::string::npos) << *text;
    // Text lines are joined by a line break, never by a space.
    EXPECT_EQ(text->find("Number Alpha"), std::string::npos) << "a new line is not a space: " << *text;
}

TEST(PdfReader, DamagedAndEncryptedFilesGetTheirMessages) {
    auto damaged = read_pdf("%PDF-1.4\nthis is not a pdf at all");
    ASSERT_FALSE(damaged);
    EXPECT_EQ(damaged.error().full(), "PDF 文件结构损坏，请用 PDF 阅读器「另存为」或「打印为 PDF」后再试");
    // The damaged-structure error holds one link and no extra detail.
    EXPECT_EQ(damaged.error().chain().size(), 1u);

    // Encrypt a real text PDF with qpdf's writer: a user password blocks it, an empty one does not.
    Objects o;
    const std::string f = helvetica(o);
    SimplePage p;
    p.resources = "<< /Font << /F1 " + f + " >> >>";
    p.content = ascii_lines({"An encrypted document with enough text in it"});
    const std::string plain = simple_pdf(o, {p});
    // QPDF re-reads the plain file from memory and writes it out encrypted with R6 parameters,
    // using user as the open password and "owner" as the owner password.
    auto encrypt = [&](const char* user) {
        QPDF q;
        q.processMemoryFile("plain", plain.data(), plain.size());
        QPDFWriter w(q);
        w.setOutputMemory();
        w.setR6EncryptionParameters(user, "owner", true, true, true, true, true, true, qpdf_r3p_full, true);
        w.write();
        auto buf = w.getBufferSharedPointer();
        return std::string(reinterpret_cast<const char*>(buf->getBuffer()), buf->getSize());
    };
    auto locked = read_pdf(encrypt("secret"));
    ASSERT_FALSE(locked);
    EXPECT_EQ(
        locked.error().full(),
        "这个 PDF 加了密：可能设有打开密码，或用了暂不支持的加密方式。请在 PDF 阅读器里取消密码，或「打印为 PDF」后再试");
    // An empty user password lets the file open without a prompt, so the reader decrypts it and
    // finds the text.
    auto open = read_pdf(encrypt(""));
    ASSERT_TRUE(open) << open.error().full();
    EXPECT_NE(open->find("An encrypted document"), std::string::npos);
}

TEST(PdfReader, AnUndecodableContentStreamLeadsToOcrOnlyWhenThePdfHasImages) {
    for (bool with_image : {true, false}) {
        SCOPED_TRACE(with_image ? "with an image" : "without images");
        Objects o;
        const int catalog = o.reserve(), tree = o.reserve();
        // The stream claims FlateDecode but holds plain text, so its content cannot be decoded.
        const int broken = o.stream(" /Filter /FlateDecode", "this is not deflate data at all, not at all");
        const int image = o.stream(
            " /Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray "
            "/BitsPerComponent 8",
            "\x10\x20");
        const int page = o.add("<< /Type /Page /Parent " + ref(tree) + " /MediaBox [0 0 595 842] /Resources << " +
                               (with_image ? "/XObject << /Im1 " + ref(image) + " >>" : std::string()) +
                               " >> /Contents " + ref(broken) + " >>");
        o.set(catalog, "<< /Type /Catalog /Pages " + ref(tree) + " >>");
        o.set(tree, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
        auto text = read_pdf(o.bytes(catalog));
        ASSERT_FALSE(text);
        // With an image on the page the failure is reported as Scanned, so the caller can move on
        // to the page images; without one the reader gives the font message instead.
        if (with_image) {
            EXPECT_EQ(text.error().code(), Error::Code::Scanned);
        } else {
            EXPECT_EQ(text.error().full(), "PDF 里的字体无法解析，请用 PDF 阅读器「打印为 PDF」后再试");
        }
    }
}

}  // namespace
}  // namespace quorl::pdf
