// The package road reads part markup with one XML parser: the shapes of markup that a guess over
// the text reads differently from how Office reads it (references, either quote, blanks around "=",
// a ">" inside an attribute value, comments, prefixes other than the usual ones) are read as XML
// reads them, and a part the parser cannot read safely is refused by name, never passed on unread.
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "office_package_builder.h"
#include "package/package_internal.h"
#include "quorl/char_text.h"
#include "quorl/office.h"
#include "quorl/package_road.h"
#include "zip_builder.h"

namespace quorl {
namespace {

const std::string kRelsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
const std::string kRelsRoot = "<Relationships xmlns=\"" + kRelsNs + "\">";

std::string rels_part(const std::string& body) { return kRelsRoot + body + "</Relationships>"; }

// Every element-text and attribute node's bytes read as the node's characters of the text.
void expect_text_map(const OfficeDoc& doc) {
    const PackageRoad& road = *doc.package();
    const CharText chars(doc.text);
    for (const Node& n : road.nodes) {
        if (is_cell(n.tag)) continue;
        const std::string_view bytes =
            std::string_view(road.parts.at(n.part)).substr(n.byte_start, n.byte_end - n.byte_start);
        EXPECT_EQ(n.tag == NodeTag::Attribute ? unescape(bytes) : content_text(bytes),
                  chars.slice(n.char_start, n.char_start + n.char_count))
            << bytes;
    }
}

// Relationships parts: which external targets the link rewrite hands on, and which internal ones
// keep their entries.
TEST(OfficeMarkup, RelationshipsAsXmlReadsThem) {
    struct Case {
        const char* what;
        std::string xml, written;
        std::vector<std::string> unreached;  // of a.xml, b.xml
    };
    const Case cases[] = {
        {"a \">\" inside a value does not end the tag",
         rels_part("<Relationship Id='r1' Target='mailto:a@b.cn?subject=>' TargetMode='External'/>"
                   "<Relationship Id='r2' Type='t>' Target='a.xml'/>"),
         rels_part("<Relationship Id='r1' Target='[link]' TargetMode='External'/>"
                   "<Relationship Id='r2' Type='t>' Target='a.xml'/>"),
         {"b.xml"}},
        {"references in names of modes and targets",
         rels_part("<Relationship Id=\"r1\" Target=\"mailto:&#97;@b.cn\" TargetMode=\"&#x45;xternal\"/>"
                   "<Relationship Id=\"r2\" Target=\"&#x62;.xml\"/>"),
         rels_part("<Relationship Id=\"r1\" Target=\"[link]\" TargetMode=\"&#x45;xternal\"/>"
                   "<Relationship Id=\"r2\" Target=\"&#x62;.xml\"/>"),
         {"a.xml"}},
        {"blanks around \"=\", a prefix declared on the element, an end tag",
         "<Relationships xmlns=\"" + kRelsNs + "\"><q:Relationship xmlns:q=\"" + kRelsNs +
             "\" Id = \"r1\" TargetMode\n=\n'External' Target\t=\t\"mailto:a@b.cn\"></q:Relationship>"
             "<Relationship Id=\"r2\" Target=\"a.xml\" ></Relationship></Relationships>",
         "<Relationships xmlns=\"" + kRelsNs + "\"><q:Relationship xmlns:q=\"" + kRelsNs +
             "\" Id = \"r1\" TargetMode\n=\n'External' Target\t=\t\"[link]\"></q:Relationship>"
             "<Relationship Id=\"r2\" Target=\"a.xml\" ></Relationship></Relationships>",
         {"b.xml"}},
        {"a relationship inside a comment is no relationship",
         rels_part("<!-- <Relationship Id=\"r0\" Target=\"b.xml\"/> --><Relationship Id=\"r1\" Target=\"a.xml\"/>"),
         rels_part("<!-- <Relationship Id=\"r0\" Target=\"b.xml\"/> --><Relationship Id=\"r1\" Target=\"a.xml\"/>"),
         {"b.xml"}},
        {"an element named Relationship in another namespace is none",
         rels_part("<Relationship Id=\"r1\" Target=\"a.xml\"/><x:Relationship xmlns:x=\"urn:x\" Target=\"b.xml\"/>"),
         rels_part("<Relationship Id=\"r1\" Target=\"a.xml\"/><x:Relationship xmlns:x=\"urn:x\" Target=\"b.xml\"/>"),
         {"b.xml"}},
    };
    const LinkCallback link = [](std::string_view) { return std::string("[link]"); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(office::rewrite_links("_rels/.rels", c.xml, link), c.written);
        const std::vector<std::string> names = {"_rels/.rels", "a.xml", "b.xml"};
        const std::vector<bool> loose = office::unreferenced_entries(names, {c.xml, "", ""});
        std::vector<std::string> unreached;
        for (std::size_t i = 0; i < names.size(); ++i)
            if (loose[i]) unreached.push_back(names[i]);
        EXPECT_EQ(unreached, c.unreached);
    }
}

// Field instructions and tooltips of a Word part: each value reaches the link callback decoded as
// XML reads it, whatever markup it is written in.
TEST(OfficeMarkup, FieldInstructionsAsXmlReadsThem) {
    const std::string w = "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">";
    struct Case {
        const char* what;
        std::string body, written;
        std::vector<std::string> seen;
    };
    const Case cases[] = {
        {"an instruction in a CDATA section",
         "<w:instrText><![CDATA[ HYPERLINK \"mailto:a@b.cn\" ]]></w:instrText>",
         "<w:instrText>[link]</w:instrText>",
         {" HYPERLINK \"mailto:a@b.cn\" "}},
        {"an instruction with a comment inside",
         "<w:instrText>mailto:a@<!-- x -->b.cn</w:instrText>",
         "<w:instrText>[link]</w:instrText>",
         {"mailto:a@b.cn"}},
        {"an unchanged instruction in CDATA keeps its bytes",
         "<w:instrText><![CDATA[PAGE]]></w:instrText>",
         "<w:instrText><![CDATA[PAGE]]></w:instrText>",
         {"PAGE"}},
        {"another prefix, references, blanks around \"=\"",
         "<ns0:r xmlns:ns0=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
         "<ns0:delInstrText>&#x48;YPERLINK</ns0:delInstrText><ns0:fldSimple ns0:instr = 'a&amp;b'/></ns0:r>",
         "<ns0:r xmlns:ns0=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
         "<ns0:delInstrText>[link]</ns0:delInstrText><ns0:fldSimple ns0:instr = '[link]'/></ns0:r>",
         {"HYPERLINK", "a&b"}},
        {"a tooltip after a \">\" inside another value",
         "<w:hyperlink w:anchor=\"a>b\" w:tooltip=\"mailto:a@b.cn\"/>",
         "<w:hyperlink w:anchor=\"a>b\" w:tooltip=\"[link]\"/>",
         {"mailto:a@b.cn"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> seen;
        const LinkCallback link = [&](std::string_view v) {
            seen.emplace_back(v);
            return v == "PAGE" ? std::string(v) : std::string("[link]");
        };
        EXPECT_EQ(office::rewrite_links("word/document.xml", w + c.body + "</w:document>", link),
                  w + c.written + "</w:document>");
        EXPECT_EQ(seen, c.seen);
    }
}

// The privacy scrub empties whole elements and values as XML reads them: an end tag in a comment
// does not end a property, start tags with attributes are properties too, and an instruction in a
// CDATA section has its user name removed.
TEST(OfficeMarkup, ScrubAsXmlReadsIt) {
    const std::string D(office::kScrubDate);
    struct Case {
        const char* what;
        const char* name;
        std::string in, out;
    };
    const std::string core =
        "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">";
    const std::string x = "<comments xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    const std::string w = "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">";
    const std::string vt =
        "<Properties xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">";
    const Case cases[] = {
        {"an end tag inside a comment", "docProps/core.xml",
         core + "<dc:creator>张<!-- </dc:creator> -->三</dc:creator></cp:coreProperties>",
         core + "<dc:creator></dc:creator></cp:coreProperties>"},
        {"a property in CDATA, a date with an attribute", "docProps/core.xml",
         core +
             "<dc:title><![CDATA[张三的合同]]></dc:title><cp:lastPrinted a='1'>2024</cp:lastPrinted></cp:coreProperties>",
         core + "<dc:title></dc:title><cp:lastPrinted a='1'>" + D + "</cp:lastPrinted></cp:coreProperties>"},
        {"a comment author with an attribute", "xl/comments1.xml",
         x + "<authors><author xml:space=\"preserve\">张三</author></authors></comments>",
         x + "<authors><author xml:space=\"preserve\"></author></authors></comments>"},
        {"a custom text value with an attribute", "docProps/custom.xml",
         vt + "<property><vt:lpwstr xml:space='preserve'>张三</vt:lpwstr></property></Properties>",
         vt + "<property><vt:lpwstr xml:space='preserve'></vt:lpwstr></property></Properties>"},
        {"a user name in an instruction's CDATA, an author in a value with \">\"", "word/document.xml",
         w + "<w:instrText><![CDATA[INCLUDETEXT \"C:\\Users\\zhangsan\\a.docx\"]]></w:instrText>"
             "<w:ins w:id=\"1\" w:author=\"a>张三\"/></w:document>",
         w + "<w:instrText>INCLUDETEXT \"C:\\Users\\user\\a.docx\"</w:instrText><w:ins w:id=\"1\" w:author=\"\"/></w:document>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(office::scrub_part(c.name, c.in), c.out);
    }
}

// Pictures' and shapes' descriptions are read from their attributes as XML reads them: a ">" in an
// earlier value does not end the start tag, references are decoded, and a document type declaration
// in the body is refused by name.
TEST(OfficeMarkup, DescriptionsAsXmlReadsThem) {
    const std::string head =
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
        "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
        "xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\"><w:body>";
    const std::string body =
        "<w:p><w:r><w:t>正文</w:t></w:r><w:r><w:drawing><wp:inline><wp:docPr id=\"1\" name=\"a>b\" "
        "descr = '&#x5F20;三的照片'/></wp:inline></w:drawing></w:r></w:p>"
        "<w:p><w:r><w:pict><v:shape style=\"x>y\" alt=\"李四的签名\" o:title=\"王五\"/></w:pict></w:r></w:p>"
        "</w:body></w:document>";
    auto doc = OfficeDoc::open_zip(FileKind::Word, test_zip::package({{"word/document.xml", head + body}}));
    ASSERT_TRUE(doc.has_value()) << doc.error().full();
    for (const char* shown : {"正文", "张三的照片", "李四的签名", "王五", "a>b"})
        EXPECT_NE(doc->text.find(shown), std::string::npos) << shown << " in " << doc->text;

    auto refused = OfficeDoc::open_zip(
        FileKind::Word,
        test_zip::package({{"word/document.xml", "<!DOCTYPE d [<!ENTITY e \"张三\">]>" + head + body}}));
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().full().find("word/document.xml 中有文档类型声明"), std::string::npos)
        << refused.error().full();
}

// Dropping a part's relationship takes its whole element, whatever its shape, and keeps every
// other byte.
TEST(OfficeMarkup, DroppedRelationshipsGoWhole) {
    const std::string xml = rels_part(
        "<Relationship Id=\"r1\" Target=\"a.xml\" Type=\"a>b\"/>\n"
        "<Relationship Id='r2' Target='b.xml'>\n</Relationship><!-- kept -->"
        "<Relationship Target=\"c.xml\"/>");
    EXPECT_EQ(office::drop_relationships("_rels/.rels", xml, {"a.xml", "B.xml"}),
              rels_part("\n<!-- kept --><Relationship Target=\"c.xml\"/>"));
}

// Dropping a part's content type takes its whole Override element, whatever its shape.
TEST(OfficeMarkup, DroppedContentTypesGoWhole) {
    const std::string head =
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"xml\" "
        "ContentType=\"application/xml\"/>";
    const std::string xml =
        head +
        "<Override PartName='/A.xml' ContentType='a>b'/>"
        "<Override PartName = \"/b.xml\" ContentType=\"b\"></Override>"
        "<!-- <Override PartName=\"/c.xml\"/> -->"
        "<Override PartName=\"/&#x63;.xml\" ContentType=\"c\"/><Override PartName=\"/d.xml\"/></Types>";
    EXPECT_EQ(office::drop_content_types(xml, {"a.xml", "b.xml", "c.xml"}),
              head + "<!-- <Override PartName=\"/c.xml\"/> --><Override PartName=\"/d.xml\"/></Types>");
}

// A part the copy would write without reading it is refused by name: not well-formed, or with a
// document type declaration (whose entities could stand for text another reader shows).
TEST(OfficeMarkup, PartsTheParserCannotReadAreRefusedByName) {
    const std::string doc =
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body><w:p><w:r>"
        "<w:t>甲</w:t></w:r></w:p></w:body></w:document>";
    struct Case {
        const char* what;
        std::string part, message;
    };
    const Case cases[] = {
        {"a document type declaration",
         "<!DOCTYPE r [<!ENTITY e \"mailto:a@b.cn\">]>" +
             rels_part("<Relationship Target=\"&e;\" TargetMode=\"External\"/>"),
         "word/_rels/document.xml.rels 中有文档类型声明"},
        {"an unclosed element", kRelsRoot + "<Relationship Target=\"mailto:a@b.cn\" TargetMode=\"External\">",
         "word/_rels/document.xml.rels 的 XML 格式有误"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto opened = OfficeDoc::open_zip(
            FileKind::Word, test_zip::package({{"word/document.xml", doc}, {"word/_rels/document.xml.rels", c.part}}));
        ASSERT_TRUE(opened.has_value()) << opened.error().full();
        auto copy = opened->apply(std::vector<Edit>{}, [](std::string_view v) { return std::string(v); });
        ASSERT_FALSE(copy.has_value());
        EXPECT_NE(copy.error().full().find(c.message), std::string::npos) << copy.error().full();
    }
}

// The texts of a workbook beyond its cells are read from its parts as XML reads them, and a masked
// value is written back where it stands: headers in CDATA, with references or with a comment inside,
// attributes in single quotes with blanks around "=", parts under an unusual prefix, and a formula
// in CDATA that refers to a renamed sheet. A text constant in CDATA, which has no bytes of its own
// to write at, refuses the document by name.
TEST(OfficeMarkup, WorkbookTextsAsXmlReadsThem) {
    const std::string ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const auto sheet = [&](const std::string& prefix, const std::string& tail) {
        const std::string decl = prefix.empty() ? "xmlns" : "xmlns:" + prefix.substr(0, prefix.size() - 1);
        return "<" + prefix + "worksheet " + decl + "=\"" + ns + "\"><" + prefix + "sheetData><" + prefix +
               "row r=\"1\"><" + prefix + "c r=\"A1\" t=\"inlineStr\"><" + prefix + "is><" + prefix + "t>表头</" +
               prefix + "t></" + prefix + "is></" + prefix + "c></" + prefix + "row></" + prefix + "sheetData>" + tail +
               "</" + prefix + "worksheet>";
    };
    struct Case {
        const char* what;
        std::string sheet, workbook;  // workbook: "" keeps the package's own
        std::string written;          // in the masked copy's part `part`
        std::string part = "xl/worksheets/sheet1.xml";
        std::string refused = {};  // the message when the document is refused
    };
    const Case cases[] = {
        {"a header in a CDATA section keeps its codes",
         sheet("", "<headerFooter><oddHeader><![CDATA[&L王建国&R第&P页]]></oddHeader></headerFooter>"), "",
         "<oddHeader>&amp;L[人名1]&amp;R第&amp;P页</oddHeader>"},
        {"character references in a header",
         sheet("", "<headerFooter><oddHeader>&amp;L&#x738B;建国&amp;R&#31532;&amp;P页</oddHeader></headerFooter>"), "",
         "<oddHeader>&amp;L[人名1]&amp;R&#31532;&amp;P页</oddHeader>"},
        {"a comment inside a footer is no text",
         sheet("", "<headerFooter><oddFooter>&amp;C王<!-- x -->建国</oddFooter></headerFooter>"), "",
         "<oddFooter>&amp;C[人名1]</oddFooter>"},
        {"a prompt in single quotes with blanks around \"=\"",
         sheet("",
               "<dataValidations count=\"1\"><dataValidation type=\"list\" sqref=\"A1\" prompt = '请找王建国' >"
               "<formula1>\"是,否\"</formula1></dataValidation></dataValidations>"),
         "", "prompt = '请找[人名1]' >"},
        {"a list of choices under an unusual prefix",
         sheet("q:",
               "<q:dataValidations count=\"1\"><q:dataValidation type=\"list\" sqref=\"A1\">"
               "<q:formula1>&quot;王建国,李秀英&quot;</q:formula1></q:dataValidation></q:dataValidations>"),
         "", "<q:formula1>&quot;[人名1],李秀英&quot;</q:formula1>"},
        {"a formula in CDATA follows its renamed sheet",
         sheet("",
               "<conditionalFormatting sqref=\"A1\"><cfRule type=\"expression\" priority=\"1\">"
               "<formula><![CDATA['王建国'!A1<>\"\"]]></formula></cfRule></conditionalFormatting>"),
         office_test::kDecl + "<workbook xmlns=\"" + ns +
             "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
             "<sheet name='王建国' sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>",
         "<formula>'【人名1】'!A1&lt;&gt;\"\"</formula>"},
        {"a text constant in CDATA",
         sheet("",
               "<dataValidations count=\"1\"><dataValidation type=\"list\" sqref=\"A1\">"
               "<formula1><![CDATA[\"王建国,李秀英\"]]></formula1></dataValidation></dataValidations>"),
         "", "", "", "xl/worksheets/sheet1.xml 中有写成 CDATA 段的文字常量"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        office_test::Package package = office_test::base(FileKind::Excel);
        package.set("xl/worksheets/sheet1.xml", office_test::kDecl + c.sheet);
        if (!c.workbook.empty()) package.set("xl/workbook.xml", c.workbook);
        auto doc = OfficeDoc::open_zip(FileKind::Excel, package.zip());
        if (!c.refused.empty()) {
            ASSERT_FALSE(doc.has_value());
            EXPECT_NE(doc.error().full().find(c.refused), std::string::npos) << doc.error().full();
            continue;
        }
        ASSERT_TRUE(doc.has_value()) << doc.error().full();
        expect_text_map(*doc);
        const std::vector<Span> spans = office_test::spans_of(doc->text, {{"王建国", Kind::Person}});
        ASSERT_FALSE(spans.empty()) << doc->text;
        std::vector<Edit> edits;
        for (const Span& s : spans) edits.push_back(Edit{s.start, s.end, "[人名1]"});
        auto copy = doc->apply(edits, [](std::string_view v) { return std::string(v); });
        ASSERT_TRUE(copy.has_value()) << copy.error().full();
        for (const auto& [name, xml] : office_test::entries_of(*copy)) {
            EXPECT_EQ(xml.find("王建国"), std::string::npos) << name << ": " << xml;
            if (name == c.part) EXPECT_NE(xml.find(c.written), std::string::npos) << xml;
        }
    }
}

// The runs of Word and PowerPoint parts are read where they stand, as XML reads them: text in a CDATA
// section (markup inside it is text, not a paragraph's end), with a comment or references inside,
// deleted text in CDATA, a DrawingML line break that holds its run properties. The masked value is
// written back in its run.
TEST(OfficeMarkup, RunsAsXmlReadsThem) {
    const std::string w = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
    const std::string word_head = "<w:document " + w + "><w:body>", word_tail = "</w:body></w:document>";
    const std::string slide_head =
        "<p:sld xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
        "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"><p:cSld><p:spTree><p:sp><p:txBody>"
        "<a:bodyPr/>";
    const std::string slide_tail = "</p:txBody></p:sp></p:spTree></p:cSld></p:sld>";
    struct Case {
        const char* what;
        FileKind kind;
        std::string body;
        std::string line;     // a line of the document text
        std::string written;  // in the masked copy's part
    };
    const Case cases[] = {
        {"a run in a CDATA section", FileKind::Word, "<w:p><w:r><w:t><![CDATA[王建国 & 李秀英]]></w:t></w:r></w:p>",
         "\n王建国 & 李秀英\n", "<w:t>[人名1] &amp; 李秀英</w:t>"},
        {"markup inside CDATA is text", FileKind::Word,
         "<w:p><w:r><w:t><![CDATA[</w:p>王建国]]></w:t></w:r><w:r><w:t>先生</w:t></w:r></w:p>", "\n</w:p>王建国先生\n",
         "<w:t>&lt;/w:p&gt;[人名1]</w:t>"},
        {"a comment inside a run", FileKind::Word, "<w:p><w:r><w:t>王<!-- x -->建国</w:t></w:r></w:p>", "\n王建国\n",
         "<w:t>[人名1]</w:t>"},
        {"character references in a run", FileKind::Word,
         "<w:p><w:r><w:t xml:space = 'preserve'>&#x738B;建国</w:t></w:r></w:p>", "\n王建国\n",
         "<w:t xml:space = 'preserve'>[人名1]</w:t>"},
        {"deleted text in CDATA, set apart", FileKind::Word,
         "<w:p><w:r><w:t>合同</w:t></w:r><w:del w:id=\"1\"><w:r><w:delText><![CDATA[王建国]]></w:delText></w:r>"
         "</w:del></w:p>",
         "合同\n王建国\n", "<w:delText>[人名1]</w:delText>"},
        {"a slide's run in CDATA", FileKind::PowerPoint, "<a:p><a:r><a:t><![CDATA[联系人 王建国]]></a:t></a:r></a:p>",
         "\n联系人 王建国\n", "<a:t>联系人 [人名1]</a:t>"},
        {"a line break that holds its run properties", FileKind::PowerPoint,
         "<a:p><a:r><a:t>汇报人：王建国</a:t></a:r><a:br><a:rPr lang=\"zh-CN\"/></a:br><a:r><a:t>电话</a:t></a:r></a:p>",
         "汇报人：王建国\n电话\n", "<a:t>汇报人：[人名1]</a:t>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        office_test::Package package = office_test::base(c.kind);
        const bool word = c.kind == FileKind::Word;
        const std::string part = word ? "word/document.xml" : "ppt/slides/slide1.xml";
        package.set(part,
                    office_test::kDecl + (word ? word_head + c.body + word_tail : slide_head + c.body + slide_tail));
        auto doc = OfficeDoc::open_zip(c.kind, package.zip());
        ASSERT_TRUE(doc.has_value()) << doc.error().full();
        EXPECT_NE(("\n" + doc->text).find(c.line), std::string::npos) << doc->text;
        expect_text_map(*doc);
        std::vector<Edit> edits;
        for (const Span& s : office_test::spans_of(doc->text, {{"王建国", Kind::Person}}))
            edits.push_back(Edit{s.start, s.end, "[人名1]"});
        ASSERT_FALSE(edits.empty()) << doc->text;
        auto copy = doc->apply(edits, [](std::string_view v) { return std::string(v); });
        ASSERT_TRUE(copy.has_value()) << copy.error().full();
        for (const auto& [name, xml] : office_test::entries_of(*copy)) {
            EXPECT_EQ(xml.find("王建国"), std::string::npos) << name << ": " << xml;
            if (name == part) EXPECT_NE(xml.find(c.written), std::string::npos) << xml;
        }
    }
}

}  // namespace
}  // namespace quorl
