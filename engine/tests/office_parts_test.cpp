// Every text-bearing part of a Word, PowerPoint or Excel package is read and masked, whatever
// prefixes its XML gives its namespaces: one small package per part kind, each written with the
// usual prefixes, with "ns0:"-style prefixes (what common XML libraries write) and with the main
// namespace as the default namespace. For each: the text reads the same in all three, no planted
// value remains in any entry of the masked copy, restoring the copy gives the text back, and the
// copy opens in LibreOffice where it is installed.
#include <libxml/parser.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "office/office_internal.h"
#include "quorl/char_text.h"
#include "quorl/kinds.h"
#include "quorl/mapping.h"
#include "quorl/office.h"
#include "quorl/office_write.h"
#include "quorl/ooxml.h"
#include "office_package_builder.h"

namespace quorl {
namespace {

using namespace office_test;

// ---------------------------------------------------------------------------------------------
// The part kinds

struct PartKind {
    // Label passed to SCOPED_TRACE, so a failure names the part kind it came from.
    const char* what;
    // Passed to OfficeDoc::open_zip for every read of this kind's package, and matched against the
    // LibreOffice targets to pick the conversion filter.
    FileKind kind;
    // Becomes the extension of each masked copy written to disk, and so of the file handed to
    // LibreOffice.
    const char* ext;
    // Called once per Style; each call builds a fresh package whose XML is written in that style.
    std::function<Package(Style)> build;
    // Values that must vanish from every entry of the masked copy; those with in_text false, such
    // as the mailto address in a field instruction or the core-properties author, are not expected
    // in the read text.
    std::vector<Planted> planted;
};

// Section properties closing every Word body, written with w: names so that restyle treats them
// like the rest of the body.
const std::string kSect = R"(<w:sectPr><w:pgSz w:w="11906" w:h="16838"/></w:sectPr>)";

// The root tag carries an {ns} marker, and the whole text goes through restyle with w as the main
// prefix, so the body's w: names follow the chosen Style.
std::string wdoc(const std::string& body, Style style) {
    return restyle(kDecl + "<w:document{ns}><w:body>" + body + kSect + "</w:body></w:document>", style, "w");
}

// Does no restyling itself: the caller passes the finished slide to restyle with p as the main
// prefix. The group shape's required non-visual and shape properties surround the given shapes.
std::string slide_xml(const std::string& shapes) {
    return kDecl + "<p:sld{ns}><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
                   "<p:grpSpPr/>" + shapes + "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>";
}

// The slide's group shape takes id 1, so callers start text boxes at 2.
std::string text_box(int id, const std::string& paras) {
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) +
           "\" name=\"文本\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"457200\" y=\"457200\"/>"
           "<a:ext cx=\"8229600\" cy=\"1000000\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr>"
           "<p:txBody><a:bodyPr/><a:lstStyle/>" + paras + "</p:txBody></p:sp>";
}

// One paragraph holding one zh-CN run with the given text.
std::string apara(const std::string& text) { return "<a:p><a:r><a:rPr lang=\"zh-CN\"/><a:t>" + text + "</a:t></a:r></a:p>"; }

// Built once on first call and returned by reference, so the tests walk the same three kinds, one
// per FileKind.
const std::vector<PartKind>& part_kinds() {
    static const std::vector<PartKind> kinds = {
        {"Word body, table, field instruction, header, document properties",
         FileKind::Word,
         "docx",
         [](Style s) {
             Package p = base(FileKind::Word);
             // The body spreads values over the places text hides: a label and a bold name in
             // separate runs, a table cell, a HYPERLINK field whose instruction holds a mailto
             // address, and a paragraph-level sectPr pointing at the header through rIdH.
             p.set("word/document.xml",
                   wdoc("<w:p><w:r><w:t xml:space=\"preserve\">甲方：</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>王建国</w:t></w:r></w:p>"
                        "<w:tbl><w:tblGrid><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"2000\"/></w:tblGrid><w:tr><w:tc><w:p><w:r><w:t>电话</w:t></w:r></w:p></w:tc>"
                        "<w:tc><w:p><w:r><w:t>13812345678</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
                        "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> HYPERLINK "
                        "\"mailto:wjg1975@example.com\" </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>"
                        "<w:r><w:t>写信</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>"
                        "<w:p><w:pPr><w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdH\"/></w:sectPr></w:pPr></w:p>",
                        s));
             // The name sits inside a longer run after a label, so masking must replace only part
             // of that run's text.
             p.set("word/header1.xml", restyle(kDecl + "<w:hdr{ns}><w:p><w:r><w:t>联系人：李秀英</w:t></w:r></w:p></w:hdr>", s, "w"));
             // rIdH must match the r:id of the headerReference in the body, or the header is not
             // reached from the document.
             p.relate("word/document.xml", "rIdH", "header", "header1.xml");
             p.content_type("word/header1.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml");
             // Restyled with cp as the main prefix; the dc and dcterms elements carry the author
             // and a creation date.
             p.set("docProps/core.xml",
                   restyle(kDecl + "<cp:coreProperties{ns}><dc:creator>赵敏之</dc:creator><cp:lastModifiedBy>赵敏之</cp:lastModifiedBy>"
                                   "<dcterms:created>2024-03-01T08:00:00Z</dcterms:created></cp:coreProperties>",
                           s, "cp"));
             // An empty source names the package's own relationships rather than a part's.
             p.relate("", "rIdC", "metadata/core-properties", "docProps/core.xml");
             p.content_type("docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml");
             return p;
         },
         {{"王建国", Kind::Person},
          {"13812345678", Kind::Phone},
          {"李秀英", Kind::Person},
          {"wjg1975@example.com", Kind::Email, false},
          {"赵敏之", Kind::Person, false}}},
        {"PowerPoint slide text, table and link",
         FileKind::PowerPoint,
         "pptx",
         [](Style s) {
             Package p = base(FileKind::PowerPoint);
             // The second run carries an ID number in its text and a phone number only in its
             // hyperlink tooltip, which is why the phone is planted with in_text false.
             p.set("ppt/slides/slide1.xml",
                   restyle(slide_xml(text_box(2, apara("汇报人：孙丽华") +
                                                     "<a:p><a:r><a:rPr lang=\"zh-CN\"><a:hlinkClick r:id=\"rIdL\" tooltip=\"致电 13987654321\"/>"
                                                     "</a:rPr><a:t>身份证 110101199003074258</a:t></a:r></a:p>")),
                           s, "p"));
             // The final true makes this relationship's target the mailto address itself; that
             // address appears only in the relationships, never in the read text.
             p.relate("ppt/slides/slide1.xml", "rIdL", "hyperlink", "mailto:slh@example.com", true);
             return p;
         },
         {{"孙丽华", Kind::Person},
          {"110101199003074258", Kind::IdNumber},
          {"13987654321", Kind::Phone, false},
          {"slh@example.com", Kind::Email, false}}},
        {"Excel shared strings, inline strings and numbers",
         FileKind::Excel,
         "xlsx",
         [](Style s) {
             Package p = base(FileKind::Excel);
             // The second string item splits the name into two runs, so the planted value exists
             // only once the runs' text is joined.
             p.set("xl/sharedStrings.xml",
                   restyle(kDecl + "<x:sst{ns} count=\"2\" uniqueCount=\"2\"><x:si><x:t>姓名</x:t></x:si><x:si><x:r><x:t>周</x:t></x:r>"
                                   "<x:r><x:rPr><x:b/></x:rPr><x:t>志强</x:t></x:r></x:si></x:sst>",
                           s, "x"));
             // Without this relationship from the workbook, the cells of type s would have no
             // table to index.
             p.relate("xl/workbook.xml", "rIdS", "sharedStrings", "sharedStrings.xml");
             p.content_type("xl/sharedStrings.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml");
             // A1 and A2 point at shared strings 0 and 1, B1 and C2 hold inline strings, and B2 is
             // a bare number that still has to be read and masked as a phone.
             p.set("xl/worksheets/sheet1.xml",
                   restyle(kDecl + "<x:worksheet{ns}><x:sheetData><x:row r=\"1\"><x:c r=\"A1\" t=\"s\"><x:v>0</x:v></x:c>"
                                   "<x:c r=\"B1\" t=\"inlineStr\"><x:is><x:t>手机</x:t></x:is></x:c></x:row>"
                                   "<x:row r=\"2\"><x:c r=\"A2\" t=\"s\"><x:v>1</x:v></x:c><x:c r=\"B2\"><x:v>13600001111</x:v></x:c>"
                                   "<x:c r=\"C2\" t=\"inlineStr\"><x:is><x:t>吴桂芬</x:t></x:is></x:c></x:row></x:sheetData></x:worksheet>",
                           s, "x"));
             return p;
         },
         {{"周志强", Kind::Person}, {"13600001111", Kind::Phone}, {"吴桂芬", Kind::Person}}},
    };
    return kinds;
}

TEST(OfficeParts, EveryKindInEveryStyleIsMaskedAndRestored) {
    // The process id keeps concurrent runs from sharing a directory.
    const fs::path dir = fs::temp_directory_path() / ("quorl-parts-test-" + std::to_string(::getpid()));
    // The out subdirectory receives LibreOffice's converted files.
    fs::create_directories(dir / "out");
    // One masked file on disk, with the placeholder LibreOffice should show for it.
    struct Copy {
        fs::path file;
        FileKind kind;
        std::string shown;
    };
    // Collected across all kinds and styles, then converted in one LibreOffice run per kind.
    std::vector<Copy> copies;
    for (const PartKind& pk : part_kinds()) {
        SCOPED_TRACE(pk.what);
        // Holds the text read in the first style, Prefixed, which the other two styles must match.
        std::optional<std::string> first_text;
        for (Style style : {Style::Prefixed, Style::Ns0, Style::Default}) {
            SCOPED_TRACE(style_name(style));
            auto doc = OfficeDoc::open_zip(pk.kind, pk.build(style).zip());
            ASSERT_TRUE(doc.has_value()) << doc.error().full();
            if (!first_text) first_text = doc->text;
            EXPECT_EQ(doc->text, *first_text) << "every style reads the same text";
            for (const Planted& p : pk.planted)
                if (p.in_text) {
                    EXPECT_NE(doc->text.find(p.value), std::string::npos) << p.value << " is read";
                }

            // write_masked fills the mapping, which later drives write_restored and supplies the
            // placeholder to look for.
            mask::Mapping mapping;
            // spans_of gives write_masked the positions of the planted values in the read text.
            auto masked = doc->write_masked(spans_of(doc->text, pk.planted), mapping);
            ASSERT_TRUE(masked.has_value()) << masked.error().full();
            // Each value is checked both raw and percent-encoded, since a value may survive in a
            // link target in encoded form.
            for (const auto& [name, bytes] : entries_of(masked->bytes)) {
                for (const Planted& p : pk.planted) {
                    EXPECT_EQ(bytes.find(p.value), std::string::npos) << p.value << " left in " << name;
                    EXPECT_EQ(bytes.find(percent_encoded(p.value)), std::string::npos) << p.value << " left in " << name;
                }
                if (name.ends_with(".xml") || name.ends_with(".rels")) {
                    EXPECT_TRUE(every_element_namespaced(bytes)) << name << ":\n" << bytes;
                }
            }

            // Restoring works from the masked bytes alone plus the mapping, not from the original
            // document.
            auto reopened = OfficeDoc::open_zip(pk.kind, masked->bytes);
            ASSERT_TRUE(reopened.has_value()) << reopened.error().full();
            auto restored = reopened->write_restored(mapping);
            ASSERT_TRUE(restored.has_value()) << restored.error().full();
            auto back = OfficeDoc::open_zip(pk.kind, restored->bytes);
            ASSERT_TRUE(back.has_value()) << back.error().full();
            EXPECT_EQ(back->text, doc->text) << "restoring gives the text back";

            // What LibreOffice should show of the copy: a placeholder of the body.
            std::string shown;
            // Takes the placeholder of the first planted value that appears in the text: for Word
            // that is the first name in the body, for Excel the name joined from two runs.
            for (const Planted& p : pk.planted)
                if (p.in_text && shown.empty()) shown = mapping.placeholder(p.kind, p.value);
            // The running count keeps names unique: the three Word copies take 0 to 2, PowerPoint
            // 3 to 5, Excel 6 to 8.
            const fs::path file = dir / (std::to_string(copies.size()) + "_" + style_name(style) + "." + pk.ext);
            // The temporary stream is destroyed at the end of this statement, so the file is
            // complete before LibreOffice reads it.
            std::ofstream(file, std::ios::binary) << masked->bytes;
            copies.push_back(Copy{file, pk.kind, shown});
        }
    }

    // LibreOffice opens every copy and, where it can give the text (Word as text, Excel as CSV), shows
    // the placeholders where the values were.
    if (const auto soffice = find_soffice()) {
        // The filter strings escape spaces and parentheses with backslashes because the command
        // goes through the shell.
        struct Target {
            FileKind kind;
            const char* filter;
            const char* ext;
        };
        for (const Target& t : {Target{FileKind::Word, "txt:Text\\ \\(encoded\\):UTF8", "txt"},
                                Target{FileKind::Excel, "csv:Text\\ -\\ txt\\ -\\ csv\\ \\(StarCalc\\):44,34,76", "csv"},
                                Target{FileKind::PowerPoint, "pdf", "pdf"}}) {
            // A profile under the test directory keeps the conversion away from any existing
            // LibreOffice profile.
            std::string command = soffice->string() + " -env:UserInstallation=file://" + (dir / "profile").string() +
                                  " --headless --convert-to " + t.filter + " --outdir " + (dir / "out").string();
            for (const auto& c : copies)
                if (c.kind == t.kind) command += " " + c.file.string();
            // Output is discarded; only the exit status decides.
            command += " >/dev/null 2>&1";
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
            for (const auto& c : copies) {
                if (c.kind != t.kind) continue;
                // LibreOffice names each result after its input, with the target's extension.
                const fs::path out = dir / "out" / fs::path(c.file).filename().replace_extension(t.ext);
                ASSERT_TRUE(fs::exists(out)) << "LibreOffice opens " << c.file;
                std::ifstream in(out, std::ios::binary);
                const std::string bytes((std::istreambuf_iterator<char>(in)), {});
                // A PDF's text cannot be searched as bytes, so a size above 1000 bytes is taken as
                // a sign that a document was rendered.
                if (t.kind == FileKind::PowerPoint) EXPECT_GT(bytes.size(), 1000u) << out;
                else EXPECT_NE(bytes.find(c.shown), std::string::npos) << c.file << " shows " << c.shown << ":\n" << bytes;
            }
        }
    }
    fs::remove_all(dir);
}

// Each case puts a part whose namespace does not match its kind into an otherwise base package;
// opening must fail with a message that begins with the part's name and states that its XML
// namespace cannot be recognized.
TEST(OfficeParts, PartWithoutItsNamespaceIsRefusedByName) {
    // Declares the w prefix, but bound to a URI that is not Word's.
    const std::string wrong = R"( xmlns:w="urn:not-word")";
    struct Case {
        const char* what;
        FileKind kind;
        std::string part, xml;
    };
    // The cases cover an undeclared prefix, a wrong URI, a declaration found only below the root,
    // unprefixed names with no default namespace, a declared prefix other than the one used, and a
    // part with no element at all.
    const Case cases[] = {
        {"Word body without a declaration", FileKind::Word, "word/document.xml",
         "<w:document><w:body><w:p><w:r><w:t>王建国</w:t></w:r></w:p></w:body></w:document>"},
        {"Word body in another namespace", FileKind::Word, "word/document.xml",
         "<w:document" + wrong + "><w:body><w:p><w:r><w:t>王建国</w:t></w:r></w:p></w:body></w:document>"},
        {"a prefix declared only below the root", FileKind::Word, "word/document.xml",
         "<w:document><w:body xmlns:w=\"" + kUris.at("w") + "\"><w:p><w:r><w:t>王建国</w:t></w:r></w:p></w:body></w:document>"},
        {"Word header", FileKind::Word, "word/header1.xml", "<hdr><p><r><t>王建国</t></r></p></hdr>"},
        {"slide", FileKind::PowerPoint, "ppt/slides/slide1.xml", "<p:sld><a:p><a:r><a:t>王建国</a:t></a:r></a:p></p:sld>"},
        {"worksheet", FileKind::Excel, "xl/worksheets/sheet1.xml",
         "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>王建国</t></is></c></row></sheetData></worksheet>"},
        {"shared strings", FileKind::Excel, "xl/sharedStrings.xml", "<x:sst xmlns:y=\"" + kUris.at("x") + "\"><x:si><x:t>王建国</x:t></x:si></x:sst>"},
        {"no element at all", FileKind::Excel, "xl/worksheets/sheet1.xml", "<?xml version=\"1.0\"?><!-- nothing -->"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Package p = base(c.kind);
        p.set(c.part, c.xml);
        auto doc = OfficeDoc::open_zip(c.kind, p.zip());
        ASSERT_FALSE(doc.has_value());
        // starts_with checks the opening, so the part name must come first in the full message.
        EXPECT_TRUE(doc.error().full().starts_with(c.part + " 的 XML 命名空间无法识别")) << doc.error().full();
    }
}

// The privacy scrub and the link rewrite name elements and attributes through the part's own
// prefixes: each case is written with prefixes office programs never use.
TEST(OfficeParts, ScrubAndLinksFollowThePrefixes) {
    // An empty prefix gives a default declaration; decl("ns0", "pr") gives ` xmlns:ns0="…"` with
    // the URI kUris holds for pr.
    const auto decl = [](const std::string& prefix, const std::string& key) {
        return " xmlns" + (prefix.empty() ? "" : ":" + prefix) + "=\"" + kUris.at(key) + "\"";
    };
    struct Case {
        const char* what;
        std::string name, xml, expected;
    };
    // The scrub sets every revision and creation date to this one value.
    const std::string date = "2000-01-01T00:00:00Z";
    // In these expectations an external target is replaced by the link callback's result while an
    // internal one stays; revision authors and core-properties names are emptied; a field
    // instruction and a tooltip are replaced whole; and a comment author is emptied.
    const Case cases[] = {
        {"external relationship under a prefix", "word/_rels/document.xml.rels",
         "<ns0:Relationships" + decl("ns0", "pr") +
             "><ns0:Relationship Id=\"r1\" Type=\"t\" Target=\"mailto:zm@example.com\" TargetMode=\"External\"/>"
             "<ns0:Relationship Id=\"r2\" Type=\"t\" Target=\"media/a.png\"/></ns0:Relationships>",
         "<ns0:Relationships" + decl("ns0", "pr") +
             "><ns0:Relationship Id=\"r1\" Type=\"t\" Target=\"[link]\" TargetMode=\"External\"/>"
             "<ns0:Relationship Id=\"r2\" Type=\"t\" Target=\"media/a.png\"/></ns0:Relationships>"},
        {"revision identities and field instruction under ns0", "word/document.xml",
         "<ns0:document" + decl("ns0", "w") + "><ns0:ins ns0:id=\"1\" ns0:author=\"赵敏之\" ns0:date=\"2024-03-01T08:00:00Z\">"
             "<ns0:r><ns0:instrText>HYPERLINK \"mailto:zm@example.com\"</ns0:instrText></ns0:r></ns0:ins>"
             "<ns0:hyperlink ns0:tooltip=\"赵敏之\"/></ns0:document>",
         "<ns0:document" + decl("ns0", "w") + "><ns0:ins ns0:id=\"1\" ns0:author=\"\" ns0:date=\"" + date + "\">"
             "<ns0:r><ns0:instrText>[link]</ns0:instrText></ns0:r></ns0:ins><ns0:hyperlink ns0:tooltip=\"[link]\"/></ns0:document>"},
        {"core properties through ns0, ns1, ns2", "docProps/core.xml",
         "<ns0:coreProperties" + decl("ns0", "cp") + decl("ns1", "dc") + decl("ns2", "dcterms") +
             "><ns1:creator>赵敏之</ns1:creator><ns0:lastModifiedBy>赵敏之</ns0:lastModifiedBy>"
             "<ns2:created>2024-03-01T08:00:00Z</ns2:created></ns0:coreProperties>",
         "<ns0:coreProperties" + decl("ns0", "cp") + decl("ns1", "dc") + decl("ns2", "dcterms") +
             "><ns1:creator></ns1:creator><ns0:lastModifiedBy></ns0:lastModifiedBy><ns2:created>" + date +
             "</ns2:created></ns0:coreProperties>"},
        {"workbook comment author under x:", "xl/comments1.xml",
         "<x:comments" + decl("x", "x") + "><x:authors><x:author>赵敏之</x:author></x:authors></x:comments>",
         "<x:comments" + decl("x", "x") + "><x:authors><x:author></x:author></x:authors></x:comments>"},
    };
    // A constant result shows in the expected XML exactly where rewrite_links called the callback.
    const LinkCallback link = [](std::string_view) { return std::string("[link]"); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The scrub runs first and the link rewrite works on its output, both keyed by the same
        // part name.
        EXPECT_EQ(office::rewrite_links(c.name, office::scrub_part(c.name, c.xml), link), c.expected);
    }
}

}  // namespace
}  // namespace quorl
