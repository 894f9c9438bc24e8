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

#include "package/package_internal.h"
#include "quorl/char_text.h"
#include "quorl/kinds.h"
#include "quorl/mapping.h"
#include "quorl/office.h"
#include "quorl/package_road.h"
#include "quorl/ooxml.h"
#include "util/text_codec.h"
#include "office_package_builder.h"
#include "soffice.h"
#include "temp_dir.h"

namespace quorl {
namespace {

using namespace office_test;

// ---------------------------------------------------------------------------------------------
// The part kinds

struct PartKind {
    // Label passed to SCOPED_TRACE and matched by exact string in TrackedChangesKeepTheirOwnTexts,
    // whose find_if dereferences its result without a check, so renaming the "Word tracked
    // changes" entry breaks that test.
    const char* what;
    // Passed to OfficeDoc::open_zip for every open of this kind's packages, and later used to send
    // each written copy to the LibreOffice conversion for its kind.
    FileKind kind;
    // Extension of the copy written to the temporary folder; LibreOffice is handed the file by
    // this name, and the converted file takes the same stem.
    const char* ext;
    // Called once per Style, so each style gets a freshly built package. All three packages must
    // read as the same text, because the test compares each style's text with the first style's.
    std::function<Package(Style)> build;
    // Values planted in the package. Each must be absent from every masked entry. Entries whose
    // in_text is set must also be found in the read text. The first entry's kind and value give
    // the placeholder looked for in LibreOffice's export.
    std::vector<Planted> planted;
    // Whether the first planted value stands where LibreOffice's text export shows it (the body of
    // a document, the first sheet).
    bool shown_in_body = true;
};

// Section properties with the page size, closed last into every body wdoc builds, so the sectPr
// stays the body's final child.
const std::string kSect = R"(<w:sectPr><w:pgSz w:w="11906" w:h="16838"/></w:sectPr>)";

// Wraps body paragraphs in a document and body, appends kSect after them, and hands the whole part
// to restyle with "w" as its main prefix; the "{ns}" mark stays on the root element for restyle.
std::string wdoc(const std::string& body, Style style) {
    return restyle(kDecl + "<w:document{ns}><w:body>" + body + kSect + "</w:body></w:document>", style, "w");
}

// Builds a slide around the given shapes, which land inside the shape tree after its group shape
// properties. Nothing is restyled here, so each caller passes the result to restyle with "p".
std::string slide_xml(const std::string& shapes) {
    return kDecl +
           "<p:sld{ns}><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
           "<p:grpSpPr/>" +
           shapes + "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>";
}

// One text box shape. `id` goes into its cNvPr; callers pass 2 because slide_xml's group already
// takes id 1. `paras` is inserted as it stands, so it must already be DrawingML paragraphs.
std::string text_box(int id, const std::string& paras) {
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) +
           "\" name=\"文本\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"457200\" y=\"457200\"/>"
           "<a:ext cx=\"8229600\" cy=\"1000000\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr>"
           "<p:txBody><a:bodyPr/><a:lstStyle/>" +
           paras + "</p:txBody></p:sp>";
}

// A single paragraph of a single run. `text` is not escaped, so callers must not pass characters
// XML treats as markup.
std::string apara(const std::string& text) {
    return "<a:p><a:r><a:rPr lang=\"zh-CN\"/><a:t>" + text + "</a:t></a:r></a:p>";
}

// Bytes of the image stored as media/image1.png. The length is given because the literal holds
// zero bytes, where a constructor from a plain C string would stop.
const std::string kPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08\x02"
    "\x00\x00\x00\x90\x77\x53\xde\x00\x00\x00\x0c\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x00\x00\x03\x01"
    "\x01\x00\xc9\xfe\x92\xef\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    69);

// A picture in a Word paragraph: its drawing properties and its picture properties both describe it.
std::string word_picture(const std::string& descr, const std::string& title, const std::string& file = "image1.png") {
    // The description goes into both docPr and the picture's cNvPr, the title only into docPr, and
    // `file` becomes the picture's name. Values are inserted without escaping, so a caller writes
    // "&quot;" itself. The blip embeds rIdImg, which add_image must relate from the same part.
    return "<w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent cx=\"952500\" cy=\"952500\"/>"
           "<wp:docPr id=\"1\" name=\"图片 1\" descr=\"" +
           descr + "\" title=\"" + title +
           "\"/>"
           "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic>"
           "<pic:nvPicPr><pic:cNvPr id=\"0\" name=\"" +
           file + "\" descr=\"" + descr +
           "\"/><pic:cNvPicPr/></pic:nvPicPr>"
           "<pic:blipFill><a:blip r:embed=\"rIdImg\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>"
           "<pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"952500\" cy=\"952500\"/></a:xfrm>"
           "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic>"
           "</wp:inline></w:drawing></w:r>";
}

// A column chart: its title, the name of its one series, two categories and their values, all as the
// chart's caches hold them; with a user shape (a text box drawn on the chart) when `shapes` is set.
std::string chart_xml(const std::string& title, const std::string& series, const std::string& cat1,
                      const std::string& cat2, bool shapes) {
    // Builds a string reference with its cache: ptCount is the number of points and idx counts
    // from 0. For example, {cat1, cat2} gives ptCount "2" with points idx 0 and 1.
    const auto str_cache = [](const std::string& ref, const std::vector<std::string>& points) {
        std::string out =
            "<c:strRef><c:f>" + ref + "</c:f><c:strCache><c:ptCount val=\"" + std::to_string(points.size()) + "\"/>";
        for (std::size_t i = 0; i < points.size(); ++i)
            out += "<c:pt idx=\"" + std::to_string(i) + "\"><c:v>" + points[i] + "</c:v></c:pt>";
        return out + "</c:strCache></c:strRef>";
    };
    // Title, series name and categories are inserted raw into the rich title and the two string
    // caches. The number cache always holds 12 and 30, which WordChartsKeepTheirForm edits by
    // exact text. The userShapes element names rIdU, which the caller must relate from the chart.
    return kDecl + "<c:chartSpace{ns}><c:chart><c:title><c:tx><c:rich><a:bodyPr/><a:p><a:r><a:t>" + title +
           "</a:t></a:r></a:p></c:rich></c:tx><c:overlay val=\"0\"/></c:title><c:autoTitleDeleted val=\"0\"/><c:plotArea>"
           "<c:layout/><c:barChart><c:barDir val=\"col\"/><c:grouping val=\"clustered\"/><c:varyColors val=\"0\"/><c:ser>"
           "<c:idx val=\"0\"/><c:order val=\"0\"/><c:tx>" +
           str_cache("Sheet1!$B$1", {series}) + "</c:tx><c:cat>" + str_cache("Sheet1!$A$2:$A$3", {cat1, cat2}) +
           "</c:cat><c:val><c:numRef><c:f>Sheet1!$B$2:$B$3</c:f><c:numCache><c:formatCode>General</c:formatCode>"
           "<c:ptCount val=\"2\"/><c:pt idx=\"0\"><c:v>12</c:v></c:pt><c:pt idx=\"1\"><c:v>30</c:v></c:pt></c:numCache>"
           "</c:numRef></c:val></c:ser><c:axId val=\"1\"/><c:axId val=\"2\"/></c:barChart><c:catAx><c:axId val=\"1\"/>"
           "<c:scaling><c:orientation val=\"minMax\"/></c:scaling><c:delete val=\"0\"/><c:axPos val=\"b\"/><c:crossAx val=\"2\"/>"
           "</c:catAx><c:valAx><c:axId val=\"2\"/><c:scaling><c:orientation val=\"minMax\"/></c:scaling><c:delete val=\"0\"/>"
           "<c:axPos val=\"l\"/><c:crossAx val=\"1\"/></c:valAx></c:plotArea></c:chart>" +
           (shapes ? "<c:userShapes r:id=\"rIdU\"/>" : "") + "</c:chartSpace>";
}

// The shapes drawn on a chart: one text box.
std::string chart_shapes_xml(const std::string& text) {
    // Root is c:userShapes, so callers restyle with "c" as the main prefix. The one anchor spans
    // from 0.1,0.1 to 0.5,0.3 of the chart's size, and `text` goes into its single run unescaped.
    return kDecl +
           "<c:userShapes{ns}><cdr:relSizeAnchor><cdr:from><cdr:x>0.1</cdr:x><cdr:y>0.1</cdr:y></cdr:from><cdr:to>"
           "<cdr:x>0.5</cdr:x><cdr:y>0.3</cdr:y></cdr:to><cdr:sp macro=\"\" textlink=\"\"><cdr:nvSpPr>"
           "<cdr:cNvPr id=\"2\" name=\"文本框 1\"/><cdr:cNvSpPr txBox=\"1\"/></cdr:nvSpPr><cdr:spPr/><cdr:txBody>"
           "<a:bodyPr/><a:p><a:r><a:t>" +
           text + "</a:t></a:r></a:p></cdr:txBody></cdr:sp></cdr:relSizeAnchor></c:userShapes>";
}

// URI that marks a graphicData as holding a chart; the Word and PowerPoint chart builders and
// WordChartsKeepTheirForm all write it.
const std::string kChartUri = "http://schemas.openxmlformats.org/drawingml/2006/chart";
// Content type given to every chart part built here.
const std::string kChartType = "application/vnd.openxmlformats-officedocument.drawingml.chart+xml";

// Adds kPng as `folder`media/image1.png and relates it from `source` as rIdImg with a relative
// target. That target resolves against the source's folder, so `folder` must be that folder, e.g.
// "word/" for word/document.xml.
void add_image(Package& p, const std::string& source, const std::string& folder) {
    // The image entry itself.
    p.set(folder + "media/image1.png", kPng);
    // Relationship type "image", Id rIdImg, target relative to the source part.
    p.relate(source, "rIdImg", "image", "media/image1.png");
    // [Content_Types].xml must already exist: its pointer is dereferenced here.
    std::string& types = *p.find("[Content_Types].xml");
    // The png Default goes before the first existing Default, so the content types part must
    // already hold a "<Default" entry.
    types.insert(types.find("<Default"), R"(<Default Extension="png" ContentType="image/png"/>)");
}

// `p` with its part `from` renamed `to`, as a program that names its parts otherwise writes it: the
// relationships that point at it, its content type and its own relationships part follow (the
// targets of the latter written from the package root, so that they hold wherever the part stands).
void rename_part(Package& p, const std::string& from, const std::string& to) {
    // Relationships part of a part: "word/document.xml" gives "word/_rels/document.xml.rels", and
    // a name with no slash, such as "a.xml", gives "_rels/a.xml.rels".
    const auto rels_of = [](const std::string& part) {
        const std::size_t slash = part.rfind('/');
        const std::string folder = slash == std::string::npos ? "" : part.substr(0, slash + 1);
        return folder + "_rels/" + part.substr(folder.size()) + ".rels";
    };
    // First pass: rewrite the content types and every relationships part in place, while every
    // part still has its old name.
    for (auto& [name, xml] : p.parts) {
        // Content type overrides name parts as "/name" in double quotes, so the search includes
        // the quote and slash.
        if (name == "[Content_Types].xml") {
            const std::string old_name = "\"/" + from + "\"";
            // The search resumes at the same offset. After replacement, that offset holds the new
            // quoted name, which no longer matches unless `to` equals `from`. So `to` must differ
            // from `from`, or the loop never ends.
            for (std::size_t at = xml.find(old_name); at != std::string::npos; at = xml.find(old_name, at))
                xml.replace(at + 2, from.size(), to);
            continue;
        }
        // Apart from the content types, only relationships parts name other parts.
        if (!name.ends_with(".rels")) continue;
        // Folder the targets of this relationships part are relative to:
        // "word/_rels/document.xml.rels" gives "word/", and the package's "_rels/.rels" gives the
        // root, "".
        const std::string folder = name.substr(0, name.rfind("_rels/"));
        // The renamed part's own relationships move with it. Its relative targets would then point
        // from the new folder, so they are rewritten from the package root.
        const bool own = name == rels_of(from);
        std::string out;
        std::size_t at = 0;
        // Walks each double-quoted Target attribute. Single-quoted targets are not matched, which
        // the builder's own relationships do not use.
        for (std::size_t t = xml.find(" Target=\""); t != std::string::npos; t = xml.find(" Target=\"", at)) {
            // The 9 is the length of ` Target="`, so `open` is the first byte of the value and
            // `close` its closing quote.
            const std::size_t open = t + 9, close = xml.find('"', open);
            const std::string target = xml.substr(open, close - open);
            // From the start of this Relationship tag to its end: if that stretch contains
            // "External" (its TargetMode), the target is not a part name and stays as written.
            const std::size_t tag = xml.rfind('<', t);
            const bool external = xml.substr(tag, xml.find('>', close) - tag).find("External") != std::string::npos;
            // Part the target names, resolved against this relationships part's folder; an empty
            // result means it could not be resolved, and the target stays untouched.
            const auto part = office::resolve_part(folder, target);
            // Copies everything from the last position up to the start of this target value.
            out += xml.substr(at, open - at);
            // A target reaching `from` becomes "/"`to`. Any other resolved target in the moved
            // part's own relationships becomes absolute. For example, renaming word/document.xml
            // moves its "header1.xml" target to "/word/header1.xml", which a later rename of the
            // header then finds and rewrites.
            out += external || !part ? target : *part == from ? "/" + to : own ? "/" + *part : target;
            // Resuming at the closing quote lets the next copied stretch carry it over.
            at = close;
        }
        // The rest after the last target, tags and closing quote included.
        xml = out + xml.substr(at);
    }
    // Second pass: only now do the part and its relationships part take their new names. The first
    // pass recognised the relationships part by its old name.
    for (auto& [name, xml] : p.parts) {
        if (name == from) name = to;
        else if (name == rels_of(from)) name = rels_of(to);
    }
}

// Built once, on the first call, and shared by both tests that use it. Its order decides the
// numbering of the copies written for LibreOffice.
const std::vector<PartKind>& part_kinds() {
    static const std::vector<PartKind> kinds = {
        {"Word body, table, field instruction, header, document properties",
         FileKind::Word,
         "docx",
         [](Style s) {
             // A bold run, a table cell, and an email only inside a HYPERLINK field instruction.
             // Also a header reached from a paragraph's section properties, and core properties
             // holding the creator. The email and creator are not expected in the text, but they
             // must still be masked away.
             Package p = base(FileKind::Word);
             p.set(
                 "word/document.xml",
                 wdoc(
                     "<w:p><w:r><w:t xml:space=\"preserve\">甲方：</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>王建国</w:t></w:r></w:p>"
                     "<w:tbl><w:tblGrid><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"2000\"/></w:tblGrid><w:tr><w:tc><w:p><w:r><w:t>电话</w:t></w:r></w:p></w:tc>"
                     "<w:tc><w:p><w:r><w:t>13812345678</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
                     "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> HYPERLINK "
                     "\"mailto:wjg1975@example.com\" </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>"
                     "<w:r><w:t>写信</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>"
                     "<w:p><w:pPr><w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdH\"/></w:sectPr></w:pPr></w:p>",
                     s));
             // The header is reached only through rIdH in the paragraph's sectPr, and its
             // relationship target is relative to word/.
             p.set("word/header1.xml",
                   restyle(kDecl + "<w:hdr{ns}><w:p><w:r><w:t>联系人：李秀英</w:t></w:r></w:p></w:hdr>", s, "w"));
             p.relate("word/document.xml", "rIdH", "header", "header1.xml");
             p.content_type("word/header1.xml",
                            "application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml");
             p.set(
                 "docProps/core.xml",
                 restyle(
                     kDecl +
                         "<cp:coreProperties{ns}><dc:creator>赵敏之</dc:creator><cp:lastModifiedBy>赵敏之</cp:lastModifiedBy>"
                         "<dcterms:created>2024-03-01T08:00:00Z</dcterms:created></cp:coreProperties>",
                     s, "cp"));
             // The empty source is the package's own relationships, so the core properties are
             // reached from the package root.
             p.relate("", "rIdC", "metadata/core-properties", "docProps/core.xml");
             p.content_type("docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml");
             return p;
         },
         {{"王建国", Kind::Person},
          {"13812345678", Kind::Phone},
          {"李秀英", Kind::Person},
          {"wjg1975@example.com", Kind::Email, false},
          {"赵敏之", Kind::Person, false}}},
        {"Word content control bound to custom XML",
         FileKind::Word,
         "docx",
         [](Style s) {
             // A content control bound by xpath to a custom XML item. The storeItemID equals the
             // itemID of the item's properties part. The item holds the same name as the control,
             // an identity number, a comment containing ">" and an empty element with an
             // attribute, all of which the masked copy must still hold as well-formed XML.
             Package p = base(FileKind::Word);
             p.set(
                 "word/document.xml",
                 wdoc(
                     "<w:p><w:r><w:t xml:space=\"preserve\">承租人 </w:t></w:r><w:sdt><w:sdtPr><w:alias w:val=\"姓名\"/>"
                     "<w:dataBinding w:xpath=\"/d:contract[1]/d:tenant[1]\" "
                     "w:storeItemID=\"{5F0B2B8A-7E57-4C3B-9A11-000000000002}\"/></w:sdtPr><w:sdtContent><w:r>"
                     "<w:t>钱学森</w:t></w:r></w:sdtContent></w:sdt></w:p>",
                     s));
             // The item sits outside word/, so the document relates it by
             // "../customXml/item1.xml"; its properties part is related from the item itself.
             p.set("customXml/item1.xml",
                   restyle(kDecl + "<d:contract{ns}><d:tenant>钱学森</d:tenant><!-- 保留 > 原样 -->"
                                   "<d:idcard>110101196001012345</d:idcard><d:note kind=\"empty\"/></d:contract>",
                           s, "d"));
             p.set("customXml/itemProps1.xml",
                   restyle(kDecl + "<ds:datastoreItem{ns} ds:itemID=\"{5F0B2B8A-7E57-4C3B-9A11-000000000002}\">"
                                   "<ds:schemaRefs/></ds:datastoreItem>",
                           s, "ds"));
             p.relate("word/document.xml", "rIdX", "customXml", "../customXml/item1.xml");
             p.relate("customXml/item1.xml", "rId1", "customXmlProps", "itemProps1.xml");
             p.content_type("customXml/itemProps1.xml",
                            "application/vnd.openxmlformats-officedocument.customXmlProperties+xml");
             return p;
         },
         {{"钱学森", Kind::Person}, {"110101196001012345", Kind::IdNumber}}},
        {"Word custom XML items in UTF-16, as Word writes some",
         FileKind::Word,
         "docx",
         [](Style s) {
             // Two custom XML items in UTF-16. Both declare UTF-16. One is little-endian after an
             // FF FE byte-order mark, the other is big-endian with no mark, so its encoding must
             // be told from the declaration's bytes.
             Package p = base(FileKind::Word);
             p.set("word/document.xml", wdoc("<w:p><w:r><w:t>出租人 林志玲</w:t></w:r></w:p>", s));
             const std::string decl = R"(<?xml version="1.0" encoding="UTF-16" standalone="no"?>)";
             // The mark is prepended to the little-endian bytes of the restyled item.
             p.set("customXml/item1.xml",
                   "\xFF\xFE" + codec::to_utf16le(restyle(decl + "<d:lessor{ns}><d:name>林志玲</d:name>"
                                                                 "<d:mobile>13599998888</d:mobile></d:lessor>",
                                                          s, "d")));
             // Big-endian, and without a byte-order mark: its declaration tells the encoding.
             std::string be = codec::to_utf16le(restyle(decl + "<d:agent{ns}>邓丽君</d:agent>", s, "d"));
             // Swapping each byte pair turns the little-endian text into big-endian; the i + 1
             // bound skips a lone last byte.
             for (std::size_t i = 0; i + 1 < be.size(); i += 2) std::swap(be[i], be[i + 1]);
             p.set("customXml/item2.xml", be);
             // Both items are related from the body, so neither counts as unreached.
             p.relate("word/document.xml", "rIdX1", "customXml", "../customXml/item1.xml");
             p.relate("word/document.xml", "rIdX2", "customXml", "../customXml/item2.xml");
             return p;
         },
         {{"林志玲", Kind::Person}, {"13599998888", Kind::Phone}, {"邓丽君", Kind::Person}}},
        {"Word custom XML item in UTF-8 with a byte-order mark, references and an instruction",
         FileKind::Word,
         "docx",
         [](Style s) {
             // A UTF-8 item with a byte-order mark and a processing instruction before the root.
             // The name in the item holds a character reference and the note an &amp;. The planted
             // name is written plainly, so it is only found if references are read as characters.
             Package p = base(FileKind::Word);
             p.set("word/document.xml", wdoc("<w:p><w:r><w:t>承租人 温庭筠</w:t></w:r></w:p>", s));
             p.set("customXml/item1.xml",
                   "\xEF\xBB\xBF" + restyle(kDecl + "<?mso-contentType ?><d:lessee{ns}><d:name>温&#24237;筠</d:name>"
                                                    "<d:note>电话&amp;微信 13588886666</d:note></d:lessee>",
                                            s, "d"));
             p.relate("word/document.xml", "rIdX", "customXml", "../customXml/item1.xml");
             return p;
         },
         {{"温庭筠", Kind::Person}, {"13588886666", Kind::Phone}}},
        {"Word parts no relationship points at",
         FileKind::Word,
         "docx",
         [](Style s) {
             // Three entries no relationship reaches. An extra Word body is expected to be read.
             // An XML note with a content type but no relationship, and a plain text file, are not
             // expected in the text, so they must be left out of the copy. The first value is not
             // in the body, so shown_in_body is false.
             Package p = base(FileKind::Word);
             p.set("word/document.xml", wdoc("<w:p><w:r><w:t>正文</w:t></w:r></w:p>", s));
             p.set("word/unreferenced.xml", wdoc("<w:p><w:r><w:t>冯巩的电话 13311112222</w:t></w:r></w:p>", s));
             p.set("notes/secret.xml", restyle(kDecl + "<d:note{ns}>罗大佑 13322223333</d:note>", s, "d"));
             p.set("notes/secret.txt", "罗大佑 13322223333");
             p.content_type("notes/secret.xml", "application/xml");
             return p;
         },
         {{"冯巩", Kind::Person},
          {"13311112222", Kind::Phone},
          {"罗大佑", Kind::Person, false},
          {"13322223333", Kind::Phone, false}},
         false},
        {"Word picture descriptions and titles, simple field",
         FileKind::Word,
         "docx",
         [](Style s) {
             // A picture whose description holds quotes written as &quot;, and a simple field
             // whose instr attribute holds an escaped mailto link. The email is not expected in
             // the text, but its literal, percent-encoded and UTF-16 forms must still vanish.
             Package p = base(FileKind::Word);
             p.set(
                 "word/document.xml",
                 wdoc("<w:p><w:r><w:t>附件：</w:t></w:r>" + word_picture("蔡文姬的身份证 &quot;正面&quot;", "蔡文姬") +
                          "<w:r><w:t>见上图</w:t></w:r></w:p>"
                          "<w:p><w:fldSimple w:instr=\" HYPERLINK &quot;mailto:caiwj@example.com&quot; \"><w:r>"
                          "<w:t>发邮件</w:t></w:r></w:fldSimple></w:p>",
                      s));
             // Uses the body's own folder, so the image and its rIdImg target resolve.
             add_image(p, "word/document.xml", "word/");
             return p;
         },
         {{"蔡文姬", Kind::Person}, {"caiwj@example.com", Kind::Email, false}},
         false},
        {"Word document variables, a first-page header under its own name, picture names, VML alternative texts",
         FileKind::Word,
         "docx",
         [](Style s) {
             // A picture with empty description and title but a telling file name, a VML shape
             // with alt and an imagedata title, and a first-page header under a non-default name.
             // The settings carry document variables, one with an empty value. Every planted name
             // must go from whichever of these holds it.
             Package p = base(FileKind::Word);
             p.set(
                 "word/document.xml",
                 wdoc(
                     "<w:p><w:r><w:t>附件：</w:t></w:r>" + word_picture("", "", "虚竹的身份证.jpg") +
                         "<w:r><w:pict><v:shape id=\"_x0000_s1026\" type=\"#_x0000_t75\" alt=\"王语嫣的签名\" "
                         "style=\"width:100pt;height:50pt\"><v:imagedata r:id=\"rIdImg\" o:title=\"慕容复\"/></v:shape></w:pict></w:r></w:p>"
                         "<w:p><w:pPr><w:sectPr><w:headerReference w:type=\"first\" r:id=\"rIdH\"/><w:titlePg/></w:sectPr></w:pPr></w:p>",
                     s));
             // The VML imagedata also names rIdImg, so the one image relationship serves both
             // pictures.
             add_image(p, "word/document.xml", "word/");
             p.set("word/firstPageHeader.xml",
                   restyle(kDecl + "<w:hdr{ns}><w:p><w:r><w:t>首页：乔峰</w:t></w:r></w:p></w:hdr>", s, "w"));
             // The first-page header is reached only by rIdH from the headerReference with type
             // "first".
             p.relate("word/document.xml", "rIdH", "header", "firstPageHeader.xml");
             p.content_type("word/firstPageHeader.xml",
                            "application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml");
             p.set("word/settings.xml",
                   restyle(kDecl + "<w:settings{ns}><w:docVars><w:docVar w:name=\"客户\" w:val=\"段誉 13712345678\"/>"
                                   "<w:docVar w:name=\"空\" w:val=\"\"/></w:docVars></w:settings>",
                           s, "w"));
             // The settings part holding the document variables is reached from the body.
             p.relate("word/document.xml", "rIdS", "settings", "settings.xml");
             p.content_type("word/settings.xml",
                            "application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml");
             return p;
         },
         {{"段誉", Kind::Person},
          {"13712345678", Kind::Phone},
          {"乔峰", Kind::Person},
          {"虚竹", Kind::Person},
          {"王语嫣", Kind::Person},
          {"慕容复", Kind::Person}},
         false},
        {"Word tracked changes",
         FileKind::Word,
         "docx",
         [](Style s) {
             // Tracked changes. A deleted name is split over two delText runs and a deleted phone
             // stands alone. The kept text "王" runs into an insertion, so the planted "王小明"
             // crosses a revision boundary. The author attribute holds a name not expected in the
             // text that must still be masked.
             Package p = base(FileKind::Word);
             p.set(
                 "word/document.xml",
                 wdoc(
                     "<w:p><w:r><w:t>联系人：</w:t></w:r><w:del w:id=\"1\" w:author=\"赵敏之\" w:date=\"2024-03-01T08:00:00Z\">"
                     "<w:r><w:delText>韩梅</w:delText></w:r><w:r><w:delText>梅</w:delText></w:r></w:del>"
                     "<w:ins w:id=\"2\" w:author=\"赵敏之\" w:date=\"2024-03-01T08:00:00Z\"><w:r><w:t>李雷</w:t></w:r></w:ins>"
                     "<w:r><w:t>，电话</w:t></w:r><w:del w:id=\"3\" w:author=\"赵敏之\"><w:r><w:delText>13511112222</w:delText>"
                     "</w:r></w:del></w:p>"
                     "<w:p><w:r><w:t>经办人王</w:t></w:r><w:ins w:id=\"4\" w:author=\"赵敏之\"><w:r><w:t>小明</w:t></w:r></w:ins>"
                     "<w:r><w:t>签字</w:t></w:r></w:p>",
                     s));
             return p;
         },
         {{"韩梅梅", Kind::Person},
          {"李雷", Kind::Person},
          {"13511112222", Kind::Phone},
          {"王小明", Kind::Person},
          {"赵敏之", Kind::Person, false}}},
        {"PowerPoint slide text, table and link",
         FileKind::PowerPoint,
         "pptx",
         [](Style s) {
             // A slide with a run whose hyperlink tooltip holds a phone, and a mailto link
             // relationship. The tooltip and link values are not expected in the text, but their
             // forms must be absent from the copy.
             Package p = base(FileKind::PowerPoint);
             p.set(
                 "ppt/slides/slide1.xml",
                 restyle(
                     slide_xml(text_box(
                         2,
                         apara("汇报人：孙丽华") +
                             "<a:p><a:r><a:rPr lang=\"zh-CN\"><a:hlinkClick r:id=\"rIdL\" tooltip=\"致电 13987654321\"/>"
                             "</a:rPr><a:t>身份证 110101199003074258</a:t></a:r></a:p>")),
                     s, "p"));
             // The link target is a mailto URL, the case handled by the external-target rules.
             p.relate("ppt/slides/slide1.xml", "rIdL", "hyperlink", "mailto:slh@example.com", true);
             return p;
         },
         {{"孙丽华", Kind::Person},
          {"110101199003074258", Kind::IdNumber},
          {"13987654321", Kind::Phone, false},
          {"slh@example.com", Kind::Email, false}}},
        {"PowerPoint picture description and SmartArt",
         FileKind::PowerPoint,
         "pptx",
         [](Style s) {
             // A picture with a description and title, and a SmartArt frame whose relIds name the
             // data, layout, quick style and colors parts; its drawing is reached through rIdDr
             // instead.
             Package p = base(FileKind::PowerPoint);
             // The planted name appears here only as the title, while the description holds a
             // longer phrase containing it.
             const std::string pic =
                 "<p:pic><p:nvPicPr><p:cNvPr id=\"3\" name=\"图片 2\" descr=\"金庸先生的合影\" title=\"金庸\"/><p:cNvPicPr/>"
                 "<p:nvPr/></p:nvPicPr><p:blipFill><a:blip r:embed=\"rIdImg\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill>"
                 "<p:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"952500\" cy=\"952500\"/></a:xfrm>"
                 "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr></p:pic>";
             const std::string frame =
                 "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"4\" name=\"图示 3\"/><p:cNvGraphicFramePr/><p:nvPr/>"
                 "</p:nvGraphicFramePr><p:xfrm><a:off x=\"1000000\" y=\"2000000\"/><a:ext cx=\"6000000\" cy=\"3000000\"/></p:xfrm>"
                 "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\">"
                 "<dgm:relIds r:dm=\"rIdDm\" r:lo=\"rIdLo\" r:qs=\"rIdQs\" r:cs=\"rIdCs\"/></a:graphicData></a:graphic></p:graphicFrame>";
             p.set("ppt/slides/slide1.xml", restyle(slide_xml(text_box(2, apara("团队")) + pic + frame), s, "p"));
             add_image(p, "ppt/slides/slide1.xml", "ppt/");
             // Five names and an identity number as the SmartArt's data model and its drawing hold them.
             const char* names[] = {"马云飞", "马化腾", "李彦宏", "雷军", "丁磊"};
             // The data model starts with its document point, which holds the identity number,
             // ahead of the five named points.
             std::string points =
                 "<dgm:pt modelId=\"{0}\" type=\"doc\"><dgm:prSet/><dgm:spPr/><dgm:t><a:bodyPr/><a:p>"
                 "<a:r><a:t>证件 440301199001011234</a:t></a:r></a:p></dgm:t></dgm:pt>";
             std::string shapes;
             // Point and shape i share modelId {i+1}, and shape i sits at x = i * 1100000. For
             // example, i = 2 gives 2200000, so 1000000-wide boxes leave 100000 between them.
             for (int i = 0; i < 5; ++i) {
                 const std::string n = std::to_string(i + 1);
                 points += "<dgm:pt modelId=\"{" + n +
                           "}\"><dgm:prSet phldrT=\"[文本]\"/><dgm:spPr/><dgm:t><a:bodyPr/><a:lstStyle/>"
                           "<a:p><a:r><a:rPr lang=\"zh-CN\"/><a:t>" +
                           names[i] + "</a:t></a:r></a:p></dgm:t></dgm:pt>";
                 shapes +=
                     "<dsp:sp modelId=\"{" + n +
                     "}\"><dsp:nvSpPr><dsp:cNvPr id=\"0\" name=\"\"/><dsp:cNvSpPr/></dsp:nvSpPr>"
                     "<dsp:spPr><a:xfrm><a:off x=\"" +
                     std::to_string(i * 1100000) +
                     "\" y=\"0\"/><a:ext cx=\"1000000\" cy=\"1000000\"/>"
                     "</a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></dsp:spPr><dsp:txBody><a:bodyPr/><a:lstStyle/>"
                     "<a:p><a:r><a:rPr lang=\"zh-CN\"/><a:t>" +
                     names[i] + "</a:t></a:r></a:p></dsp:txBody></dsp:sp>";
             }
             // The data model's extension list names the drawing by relId rIdDr, matching the
             // slide's rIdDr relationship below.
             p.set(
                 "ppt/diagrams/data1.xml",
                 restyle(
                     kDecl + "<dgm:dataModel{ns}><dgm:ptLst>" + points +
                         "</dgm:ptLst><dgm:cxnLst/><dgm:bg/><dgm:whole/>"
                         "<dgm:extLst><a:ext uri=\"http://schemas.microsoft.com/office/drawing/2008/diagram\">"
                         "<dsp:dataModelExt relId=\"rIdDr\" minVer=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\"/>"
                         "</a:ext></dgm:extLst></dgm:dataModel>",
                     s, "dgm"));
             // The drawing repeats every name the data model holds, so masking must reach both
             // parts.
             p.set(
                 "ppt/diagrams/drawing1.xml",
                 restyle(
                     kDecl +
                         "<dsp:drawing{ns}><dsp:spTree><dsp:nvGrpSpPr><dsp:cNvPr id=\"0\" name=\"\"/><dsp:cNvGrpSpPr/>"
                         "</dsp:nvGrpSpPr><dsp:grpSpPr/>" +
                         shapes + "</dsp:spTree></dsp:drawing>",
                     s, "dsp"));
             // Layout, quick style and colors hold no text, only a uniqueId, but they complete
             // what the four relIds name.
             p.set("ppt/diagrams/layout1.xml",
                   restyle(
                       kDecl +
                           "<dgm:layoutDef{ns} uniqueId=\"urn:microsoft.com/office/officeart/2005/8/layout/default\"/>",
                       s, "dgm"));
             p.set(
                 "ppt/diagrams/quickStyle1.xml",
                 restyle(
                     kDecl +
                         "<dgm:styleDef{ns} uniqueId=\"urn:microsoft.com/office/officeart/2005/8/quickstyle/simple1\"/>",
                     s, "dgm"));
             p.set(
                 "ppt/diagrams/colors1.xml",
                 restyle(
                     kDecl +
                         "<dgm:colorsDef{ns} uniqueId=\"urn:microsoft.com/office/officeart/2005/8/colors/accent1_2\"/>",
                     s, "dgm"));
             // Prefix shared by four of the diagram content types; each gets a suffix, e.g.
             // diagram + "Data+xml".
             const std::string diagram = "application/vnd.openxmlformats-officedocument.drawingml.diagram";
             p.relate("ppt/slides/slide1.xml", "rIdDm", "diagramData", "../diagrams/data1.xml");
             p.relate("ppt/slides/slide1.xml", "rIdLo", "diagramLayout", "../diagrams/layout1.xml");
             p.relate("ppt/slides/slide1.xml", "rIdQs", "diagramQuickStyle", "../diagrams/quickStyle1.xml");
             p.relate("ppt/slides/slide1.xml", "rIdCs", "diagramColors", "../diagrams/colors1.xml");
             // The slide relates the drawing too, although it is named only by the data model's
             // extension.
             p.relate("ppt/slides/slide1.xml", "rIdDr", "diagramDrawing", "../diagrams/drawing1.xml");
             p.content_type("ppt/diagrams/data1.xml", diagram + "Data+xml");
             p.content_type("ppt/diagrams/layout1.xml", diagram + "Layout+xml");
             p.content_type("ppt/diagrams/quickStyle1.xml", diagram + "Style+xml");
             p.content_type("ppt/diagrams/colors1.xml", diagram + "Colors+xml");
             p.content_type("ppt/diagrams/drawing1.xml", "application/vnd.ms-office.drawingml.diagramDrawing+xml");
             return p;
         },
         {{"金庸", Kind::Person},
          {"马云飞", Kind::Person},
          {"马化腾", Kind::Person},
          {"李彦宏", Kind::Person},
          {"雷军", Kind::Person},
          {"丁磊", Kind::Person},
          {"440301199001011234", Kind::IdNumber}}},
        {"PowerPoint masters, layouts, notes and handout masters",
         FileKind::PowerPoint,
         "pptx",
         [](Style s) {
             // Slide master, slide layout, notes master and handout master, each with one text
             // box. `tree` opens the shape tree and each caller closes it. The first value stands
             // in a master, which LibreOffice's export does not show, so shown_in_body is false.
             Package p = base(FileKind::PowerPoint);
             const std::string tree =
                 "<p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>";
             // Colour map shared by the three masters; the layout uses clrMapOvr instead.
             const std::string clr_map =
                 "<p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\" accent2=\"accent2\" "
                 "accent3=\"accent3\" accent4=\"accent4\" accent5=\"accent5\" accent6=\"accent6\" hlink=\"hlink\" folHlink=\"folHlink\"/>";
             // The master's one text box holds a company name and a person's name together,
             // planted as separate values of two kinds.
             p.set(
                 "ppt/slideMasters/slideMaster1.xml",
                 restyle(
                     kDecl + "<p:sldMaster{ns}>" + tree + text_box(2, apara("星辰科技有限公司 张无忌")) +
                         "</p:spTree></p:cSld>" + clr_map +
                         "<p:sldLayoutIdLst><p:sldLayoutId id=\"2147483649\" r:id=\"rId1\"/></p:sldLayoutIdLst></p:sldMaster>",
                     s, "p"));
             p.set("ppt/slideLayouts/slideLayout1.xml",
                   restyle(kDecl + "<p:sldLayout{ns} type=\"blank\" preserve=\"1\">" + tree +
                               text_box(2, apara("制作人：周芷若")) +
                               "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>",
                           s, "p"));
             p.set("ppt/notesMasters/notesMaster1.xml",
                   restyle(kDecl + "<p:notesMaster{ns}>" + tree + text_box(2, apara("讲者 赵敏")) +
                               "</p:spTree></p:cSld>" + clr_map + "</p:notesMaster>",
                           s, "p"));
             p.set("ppt/handoutMasters/handoutMaster1.xml",
                   restyle(kDecl + "<p:handoutMaster{ns}>" + tree + text_box(2, apara("讲义 殷离")) +
                               "</p:spTree></p:cSld>" + clr_map + "</p:handoutMaster>",
                           s, "p"));
             // The notes and handout masters are related from the presentation, with targets
             // relative to ppt/.
             p.relate("ppt/presentation.xml", "rIdNm", "notesMaster", "notesMasters/notesMaster1.xml");
             p.relate("ppt/presentation.xml", "rIdHm", "handoutMaster", "handoutMasters/handoutMaster1.xml");
             const std::string pml = "application/vnd.openxmlformats-officedocument.presentationml.";
             p.content_type("ppt/notesMasters/notesMaster1.xml", pml + "notesMaster+xml");
             p.content_type("ppt/handoutMasters/handoutMaster1.xml", pml + "handoutMaster+xml");
             return p;
         },
         {{"张无忌", Kind::Person},
          {"星辰科技有限公司", Kind::Org},
          {"周芷若", Kind::Person},
          {"赵敏", Kind::Person},
          {"殷离", Kind::Person}},
         false},
        {"Word chart: title, series, categories and a shape drawn on it",
         FileKind::Word,
         "docx",
         [](Style s) {
             // A chart in a Word body. Its title, series, categories and a user shape drawn on it
             // all hold planted names. The title holds the name within longer text.
             Package p = base(FileKind::Word);
             p.set(
                 "word/document.xml",
                 wdoc(
                     "<w:p><w:r><w:t>业绩图</w:t></w:r></w:p><w:p><w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" "
                     "distR=\"0\"><wp:extent cx=\"5486400\" cy=\"3200400\"/><wp:docPr id=\"2\" name=\"图表 1\"/><a:graphic>"
                     "<a:graphicData uri=\"" +
                         kChartUri +
                         "\"><c:chart r:id=\"rIdCh\"/></a:graphicData></a:graphic></wp:inline>"
                         "</w:drawing></w:r></w:p>",
                     s));
             // Passing true adds the userShapes element naming rIdU.
             p.set("word/charts/chart1.xml",
                   restyle(chart_xml("杜甫的销售额", "销售员 白居易", "孟浩然", "王昌龄", true), s, "c"));
             // Restyled with "c" because the part's root is c:userShapes.
             p.set("word/drawings/drawing1.xml", restyle(chart_shapes_xml("审核：苏东坡"), s, "c"));
             p.relate("word/document.xml", "rIdCh", "chart", "charts/chart1.xml");
             // The user shapes part is related from the chart, one folder up from word/charts/.
             p.relate("word/charts/chart1.xml", "rIdU", "chartUserShapes", "../drawings/drawing1.xml");
             p.content_type("word/charts/chart1.xml", kChartType);
             p.content_type("word/drawings/drawing1.xml",
                            "application/vnd.openxmlformats-officedocument.drawingml.chartshapes+xml");
             return p;
         },
         {{"杜甫", Kind::Person},
          {"白居易", Kind::Person},
          {"孟浩然", Kind::Person},
          {"王昌龄", Kind::Person},
          {"苏东坡", Kind::Person}},
         false},
        {"PowerPoint chart and a newer chart kind",
         FileKind::PowerPoint,
         "pptx",
         [](Style s) {
             // A chart and a newer chartEx treemap in a slide. Only the first is named by the
             // frame. The chartEx is reached solely through the rIdCx relationship, and its
             // categories, title and series name hold planted values.
             Package p = base(FileKind::PowerPoint);
             const std::string frame =
                 "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"4\" name=\"图表 3\"/><p:cNvGraphicFramePr/><p:nvPr/>"
                 "</p:nvGraphicFramePr><p:xfrm><a:off x=\"1000000\" y=\"1000000\"/><a:ext cx=\"6000000\" cy=\"4000000\"/></p:xfrm>"
                 "<a:graphic><a:graphicData uri=\"" +
                 kChartUri +
                 "\"><c:chart r:id=\"rIdCh\"/></a:graphicData></a:graphic>"
                 "</p:graphicFrame>";
             p.set("ppt/slides/slide1.xml", restyle(slide_xml(text_box(2, apara("季度")) + frame), s, "p"));
             // No user shapes here, so chart_xml writes no userShapes element.
             p.set("ppt/charts/chart1.xml", restyle(chart_xml("陆游团队", "辛弃疾", "李清照", "柳永", false), s, "c"));
             // The chartEx keeps its category text directly in cx:pt and its title and series name
             // in cx:v.
             p.set(
                 "ppt/charts/chartEx1.xml",
                 restyle(
                     kDecl +
                         "<cx:chartSpace{ns}><cx:chartData><cx:data id=\"0\"><cx:strDim type=\"cat\"><cx:f>Sheet1!$A$2:$A$3</cx:f>"
                         "<cx:lvl ptCount=\"2\"><cx:pt idx=\"0\">岳飞</cx:pt><cx:pt idx=\"1\">韩世忠</cx:pt></cx:lvl></cx:strDim>"
                         "<cx:numDim type=\"size\"><cx:f>Sheet1!$B$2:$B$3</cx:f><cx:lvl ptCount=\"2\" formatCode=\"General\">"
                         "<cx:pt idx=\"0\">5</cx:pt><cx:pt idx=\"1\">7</cx:pt></cx:lvl></cx:numDim></cx:data></cx:chartData>"
                         "<cx:chart><cx:title><cx:tx><cx:txData><cx:v>梁红玉的树状图</cx:v></cx:txData></cx:tx></cx:title>"
                         "<cx:plotArea><cx:plotAreaRegion><cx:series layoutId=\"treemap\"><cx:tx><cx:txData><cx:f>Sheet1!$B$1</cx:f>"
                         "<cx:v>人数</cx:v></cx:txData></cx:tx><cx:dataId val=\"0\"/></cx:series></cx:plotAreaRegion>"
                         "</cx:plotArea></cx:chart></cx:chartSpace>",
                     s, "cx"));
             p.relate("ppt/slides/slide1.xml", "rIdCh", "chart", "../charts/chart1.xml");
             p.relate("ppt/slides/slide1.xml", "rIdCx", "chartEx", "../charts/chartEx1.xml");
             p.content_type("ppt/charts/chart1.xml", kChartType);
             p.content_type("ppt/charts/chartEx1.xml", "application/vnd.ms-office.chartex+xml");
             return p;
         },
         {{"陆游", Kind::Person},
          {"辛弃疾", Kind::Person},
          {"李清照", Kind::Person},
          {"柳永", Kind::Person},
          {"岳飞", Kind::Person},
          {"韩世忠", Kind::Person},
          {"梁红玉", Kind::Person}},
         false},
        {"Excel shared strings, inline strings and numbers",
         FileKind::Excel,
         "xlsx",
         [](Style s) {
             // Shared strings whose second item is split over two runs, so the planted name must
             // be joined across them. Cells A1 and A2 refer to items 0 and 1. B2 holds a phone as
             // a plain number, and B1 and C2 are inline strings.
             Package p = base(FileKind::Excel);
             p.set(
                 "xl/sharedStrings.xml",
                 restyle(
                     kDecl +
                         "<x:sst{ns} count=\"2\" uniqueCount=\"2\"><x:si><x:t>姓名</x:t></x:si><x:si><x:r><x:t>周</x:t></x:r>"
                         "<x:r><x:rPr><x:b/></x:rPr><x:t>志强</x:t></x:r></x:si></x:sst>",
                     s, "x"));
             // The shared strings are related from the workbook, with a target relative to xl/.
             p.relate("xl/workbook.xml", "rIdS", "sharedStrings", "sharedStrings.xml");
             p.content_type("xl/sharedStrings.xml",
                            "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml");
             // B2 has no t attribute, so its value is a number, not an index into the shared
             // strings.
             p.set(
                 "xl/worksheets/sheet1.xml",
                 restyle(
                     kDecl +
                         "<x:worksheet{ns}><x:sheetData><x:row r=\"1\"><x:c r=\"A1\" t=\"s\"><x:v>0</x:v></x:c>"
                         "<x:c r=\"B1\" t=\"inlineStr\"><x:is><x:t>手机</x:t></x:is></x:c></x:row>"
                         "<x:row r=\"2\"><x:c r=\"A2\" t=\"s\"><x:v>1</x:v></x:c><x:c r=\"B2\"><x:v>13600001111</x:v></x:c>"
                         "<x:c r=\"C2\" t=\"inlineStr\"><x:is><x:t>吴桂芬</x:t></x:is></x:c></x:row></x:sheetData></x:worksheet>",
                     s, "x"));
             // Left over from an earlier version: no relationship points at it.
             p.set("xl/worksheets/sheet9.xml.bak", "罗大佑 13322223333");
             // The .bak entry has no relationship and no content type; its values are not expected
             // in the text, so they must be left out of the copy.
             return p;
         },
         {{"周志强", Kind::Person},
          {"13600001111", Kind::Phone},
          {"吴桂芬", Kind::Person},
          {"罗大佑", Kind::Person, false}}},
        {"Excel cells with attributes in single quotes",
         FileKind::Excel,
         "xlsx",
         [](Style s) {
             // Attributes in single quotes throughout, and a cell whose attributes have spaces
             // around "=" (r = 'C1'); the number in D1 carries a style attribute.
             Package p = base(FileKind::Excel);
             p.set("xl/sharedStrings.xml",
                   restyle(kDecl + "<x:sst{ns} count='1' uniqueCount='1'><x:si><x:t>冯宝宝</x:t></x:si></x:sst>", s,
                           "x"));
             p.relate("xl/workbook.xml", "rIdS", "sharedStrings", "sharedStrings.xml");
             p.content_type("xl/sharedStrings.xml",
                            "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml");
             p.set(
                 "xl/worksheets/sheet1.xml",
                 restyle(
                     kDecl +
                         "<x:worksheet{ns}><x:sheetData><x:row r='1'><x:c r='A1' t='s'><x:v>0</x:v></x:c>"
                         "<x:c r = 'C1' t = 'inlineStr'><x:is><x:t>张楚岚</x:t></x:is></x:c><x:c r='D1' s='0'><x:v>13500002222</x:v>"
                         "</x:c></x:row></x:sheetData></x:worksheet>",
                     s, "x"));
             return p;
         },
         {{"冯宝宝", Kind::Person}, {"张楚岚", Kind::Person}, {"13500002222", Kind::Phone}}},
        // Programs other than the office suites name their parts as they like: the relationships and
        // content types say which part is what.
        {"Excel sheet and shared strings under other names",
         FileKind::Excel,
         "xlsx",
         [](Style s) {
             // Both parts are first written under their usual names and then renamed, so only the
             // relationships and content types tell what they are.
             Package p = base(FileKind::Excel);
             p.set("xl/sharedStrings.xml",
                   restyle(kDecl + "<x:sst{ns} count=\"1\" uniqueCount=\"1\"><x:si><x:t>宋佳怡</x:t></x:si></x:sst>", s,
                           "x"));
             p.relate("xl/workbook.xml", "rIdS", "sharedStrings", "sharedStrings.xml");
             p.content_type("xl/sharedStrings.xml",
                            "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml");
             p.set(
                 "xl/worksheets/sheet1.xml",
                 restyle(
                     kDecl +
                         "<x:worksheet{ns}><x:sheetData><x:row r=\"1\"><x:c r=\"A1\" t=\"s\"><x:v>0</x:v></x:c>"
                         "<x:c r=\"B1\"><x:v>13700003333</x:v></x:c><x:c r=\"C1\" t=\"inlineStr\"><x:is><x:t>韩梅梅</x:t>"
                         "</x:is></x:c></x:row></x:sheetData></x:worksheet>",
                     s, "x"));
             // The sheet goes first, then the shared strings; both are related from the workbook,
             // whose relationships get both new targets.
             rename_part(p, "xl/worksheets/sheet1.xml", "xl/worksheets/data.xml");
             rename_part(p, "xl/sharedStrings.xml", "xl/strings.xml");
             return p;
         },
         {{"宋佳怡", Kind::Person}, {"13700003333", Kind::Phone}, {"韩梅梅", Kind::Person}}},
        {"Word body and header under other names, in another folder",
         FileKind::Word,
         "docx",
         [](Style s) {
             // The body is written out here rather than through wdoc, because its only sectPr, the
             // body's last child, must carry the headerReference.
             Package p = base(FileKind::Word);
             p.set(
                 "word/document.xml",
                 restyle(kDecl +
                             "<w:document{ns}><w:body><w:p><w:r><w:t>委托人 蒋文静，电话 13900004444</w:t></w:r></w:p>"
                             "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdH\"/><w:pgSz w:w=\"11906\" "
                             "w:h=\"16838\"/></w:sectPr></w:body></w:document>",
                         s, "w"));
             p.set("word/header1.xml",
                   restyle(kDecl + "<w:hdr{ns}><w:p><w:r><w:t>经办 邓超群</w:t></w:r></w:p></w:hdr>", s, "w"));
             p.relate("word/document.xml", "rIdH", "header", "header1.xml");
             p.content_type("word/header1.xml",
                            "application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml");
             // After this rename, the body's own relationships name the header by the absolute
             // "/word/header1.xml", which the next rename recognises and replaces with
             // "/content/top.xml".
             rename_part(p, "word/document.xml", "content/main.xml");
             rename_part(p, "word/header1.xml", "content/top.xml");
             return p;
         },
         {{"蒋文静", Kind::Person}, {"13900004444", Kind::Phone}, {"邓超群", Kind::Person}}},
        {"PowerPoint slide under another name, in another folder",
         FileKind::PowerPoint,
         "pptx",
         [](Style s) {
             // One slide moved to ppt/pages/opening.xml. Its first value is not checked in
             // LibreOffice's PDF, so shown_in_body is false.
             Package p = base(FileKind::PowerPoint);
             p.set("ppt/slides/slide1.xml", restyle(slide_xml(text_box(2, apara("主讲 彭雪莹 13600005555"))), s, "p"));
             rename_part(p, "ppt/slides/slide1.xml", "ppt/pages/opening.xml");
             return p;
         },
         {{"彭雪莹", Kind::Person}, {"13600005555", Kind::Phone}},
         false},
    };
    // The same vector each call, so references to its elements stay valid.
    return kinds;
}

// For every part kind and every style: read the text, mask the planted values, check every entry
// of the copy, reopen and restore it, and keep the copy. Afterwards, where LibreOffice is found,
// every copy is converted and checked.
TEST(OfficeParts, EveryKindInEveryStyleIsMaskedAndRestored) {
    // Everything written goes under one temporary folder, copies at its top level and conversions
    // in "out".
    const test_files::TempDir tmp("quorl-parts-test");
    const fs::path dir = tmp.path();
    fs::create_directories(dir / "out");
    // One masked file to hand to LibreOffice: `kind` picks the conversion, and `shown` is the
    // placeholder expected in its export.
    struct Copy {
        fs::path file;
        FileKind kind;
        std::string shown;
    };
    std::vector<Copy> copies;
    for (const PartKind& pk : part_kinds()) {
        SCOPED_TRACE(pk.what);
        // Text of the first style tried (Prefixed), against which the other two styles are
        // compared.
        std::optional<std::string> first_text;
        for (Style style : {Style::Prefixed, Style::Ns0, Style::Default}) {
            SCOPED_TRACE(style_name(style));
            // A fresh package per style, zipped and opened as the kind's document.
            auto doc = OfficeDoc::open_zip(pk.kind, pk.build(style).zip());
            ASSERT_TRUE(doc.has_value()) << doc.error().full();
            if (!first_text) first_text = doc->text;
            EXPECT_EQ(doc->text, *first_text) << "every style reads the same text";
            // Only values whose in_text is set must appear in the text; the rest must merely be
            // gone from the copy.
            for (const Planted& p : pk.planted)
                if (p.in_text) {
                    EXPECT_NE(doc->text.find(p.value), std::string::npos) << p.value << " is read";
                }

            // write_masked fills the mapping, which later restores the copy and gives the
            // placeholder expected in LibreOffice's export.
            mask::Mapping mapping;
            // spans_of turns the planted values into spans of the text.
            auto masked = doc->write_masked(spans_of(doc->text, pk.planted), mapping);
            ASSERT_TRUE(masked.has_value()) << masked.error().full();
            // Every entry of the masked zip is checked, including ones that were never read.
            for (const auto& [name, bytes] : entries_of(masked->bytes)) {
                for (const Planted& p : pk.planted)
                    for (const std::string& form : {p.value, percent_encoded(p.value), codec::to_utf16le(p.value)})
                        EXPECT_EQ(bytes.find(form), std::string::npos) << p.value << " left in " << name;
                // Masking must not drop or lose namespace declarations in any XML or relationships
                // entry.
                if (name.ends_with(".xml") || name.ends_with(".rels")) {
                    EXPECT_TRUE(every_element_namespaced(bytes)) << name << ":\n" << bytes;
                }
            }

            // The copy must open as a document of its kind, and restoring it through the same
            // mapping must give back the original text.
            auto reopened = OfficeDoc::open_zip(pk.kind, masked->bytes);
            ASSERT_TRUE(reopened.has_value()) << reopened.error().full();
            auto restored = reopened->write_restored(mapping);
            ASSERT_TRUE(restored.has_value()) << restored.error().full();
            auto back = OfficeDoc::open_zip(pk.kind, restored->bytes);
            ASSERT_TRUE(back.has_value()) << back.error().full();
            EXPECT_EQ(back->text, doc->text) << "restoring gives the text back";

            // What LibreOffice should show of the copy: a placeholder of the body.
            const std::string shown = pk.shown_in_body
                                          ? mapping.placeholder(pk.planted.front().kind, pk.planted.front().value)
                                          : std::string();
            // Names start with the copy's index, so they never collide across kinds and styles,
            // and the converted outputs don't either.
            const fs::path file = dir / (std::to_string(copies.size()) + "_" + style_name(style) + "." + pk.ext);
            // Binary, so the zip bytes are written unchanged.
            std::ofstream(file, std::ios::binary) << masked->bytes;
            copies.push_back(Copy{file, pk.kind, shown});
        }
    }

    // LibreOffice opens every copy and, where it can give the text (Word as text, Excel as CSV), shows
    // the placeholders where the values were.
    if (const auto soffice = test_soffice::find()) {
        struct Target {
            FileKind kind;
            const char* filter;
            const char* ext;
        };
        // Word goes to UTF-8 text and Excel to CSV, both of which can be searched for the
        // placeholder. PowerPoint goes to PDF, where only the output's size is checked. The
        // backslashes escape spaces and parentheses for the shell.
        for (const Target& t :
             {Target{FileKind::Word, "txt:Text\\ \\(encoded\\):UTF8", "txt"},
              Target{FileKind::Excel, "csv:Text\\ -\\ txt\\ -\\ csv\\ \\(StarCalc\\):44,34,76", "csv"},
              Target{FileKind::PowerPoint, "pdf", "pdf"}}) {
            // A profile folder of its own under the temporary folder, and headless mode, so the
            // conversion needs no existing profile and no display.
            std::string command = soffice->string() + " -env:UserInstallation=file://" + (dir / "profile").string() +
                                  " --headless --convert-to " + t.filter + " --outdir " + (dir / "out").string();
            // All copies of one kind go to a single run.
            for (const auto& c : copies)
                if (c.kind == t.kind) command += " " + c.file.string();
            // Output is discarded; only the exit status is checked, and then each expected output
            // file.
            command += " >/dev/null 2>&1";
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
            for (const auto& c : copies) {
                if (c.kind != t.kind) continue;
                // LibreOffice writes each output under the input's stem with the target extension.
                const fs::path out = dir / "out" / fs::path(c.file).filename().replace_extension(t.ext);
                ASSERT_TRUE(fs::exists(out)) << "LibreOffice opens " << c.file;
                std::ifstream in(out, std::ios::binary);
                const std::string bytes((std::istreambuf_iterator<char>(in)), {});
                // A PDF's text is not searched, so a size above 1000 bytes stands for its having
                // been rendered.
                if (t.kind == FileKind::PowerPoint) EXPECT_GT(bytes.size(), 1000u) << out;
                else
                    EXPECT_NE(bytes.find(c.shown), std::string::npos) << c.file << " shows " << c.shown << ":\n"
                                                                      << bytes;
            }
        }
    }
}

// What masking a chart of a Word document changes besides its texts: a cached number that held a
// value loses its data point (a number cannot hold a placeholder), and a title keeps the spaces at
// its edges without the Word attribute for them, which DrawingML text does not have.
TEST(OfficeParts, WordChartsKeepTheirForm) {
    // A Word body whose only content is one chart, reached by rIdCh.
    Package p = base(FileKind::Word);
    p.set(
        "word/document.xml",
        wdoc(
            "<w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"5486400\" cy=\"3200400\"/><wp:docPr id=\"2\" name=\"图表 1\"/>"
            "<a:graphic><a:graphicData uri=\"" +
                kChartUri +
                "\"><c:chart r:id=\"rIdCh\"/></a:graphicData></a:graphic>"
                "</wp:inline></w:drawing></w:r></w:p>",
            Style::Prefixed));
    // The title ends with a space, and the masked title must keep it.
    std::string chart = restyle(chart_xml("杜甫 ", "销售", "一月", "二月", false), Style::Prefixed, "c");
    // The 13 is the length of "<c:v>12</c:v>". Replacing it puts the phone into the first cached
    // number, a point that cannot take a placeholder.
    chart.replace(chart.find("<c:v>12</c:v>"), 13, "<c:v>13812345678</c:v>");
    p.set("word/charts/chart1.xml", chart);
    p.relate("word/document.xml", "rIdCh", "chart", "charts/chart1.xml");
    p.content_type("word/charts/chart1.xml", kChartType);
    auto doc = OfficeDoc::open_zip(FileKind::Word, p.zip());
    ASSERT_TRUE(doc.has_value()) << doc.error().full();
    mask::Mapping mapping;
    // Only the name in the title and the phone in the number cache are masked; the series and
    // categories stay.
    auto masked =
        doc->write_masked(spans_of(doc->text, {{"杜甫", Kind::Person}, {"13812345678", Kind::Phone}}), mapping);
    ASSERT_TRUE(masked.has_value()) << masked.error().full();
    std::string written;
    // Only the chart part is examined.
    for (const auto& [name, bytes] : entries_of(masked->bytes))
        if (name == "word/charts/chart1.xml") written = bytes;
    EXPECT_TRUE(well_formed(written));
    // The placeholder keeps the title's trailing space inside a:t, with no xml:space attribute
    // added.
    EXPECT_NE(written.find("<a:t>[人名1] </a:t>"), std::string::npos) << written;
    // Counts "<c:pt " openings: one series point, two categories and two numbers make five before
    // masking.
    std::size_t points = 0;
    for (std::size_t at = written.find("<c:pt "); at != std::string::npos; at = written.find("<c:pt ", at + 1))
        ++points;
    // Four remain, because only the number that held the phone loses its point.
    EXPECT_EQ(points, 4u) << "of five points only the number goes: " << written;
    // The other number's point keeps its index and value exactly.
    EXPECT_NE(written.find("<c:pt idx=\"1\"><c:v>30</c:v></c:pt>"), std::string::npos) << written;
    EXPECT_EQ(written.find("13812345678"), std::string::npos);
}

// A shape's name is read as text only when it says more than the name an office program gives
// of its own accord.
TEST(OfficeParts, InformativeShapeNames) {
    // Empty and blank names, bare numbers, and the default names office programs give shapes,
    // placeholders and pictures, with or without a number. Plain file names like "image1.png" and
    // "IMG_12.JPG" are also not informative.
    for (const char* name :
         {"", " ", "7", "图片 3", "图片3", "Picture 12", "文本框 2", "Content Placeholder 2", "TextBox 5", "Image1",
          "PlaceHolder 1", "image1.png", "IMG_12.JPG", "标题 1", "Straight Arrow Connector 4"})
        EXPECT_FALSE(office::informative_name(name)) << name;
    // Names that hold people's names or other wording, a name with separators and numbers, and a
    // camera-style file name with a long timestamp all count as informative.
    for (const char* name :
         {"虚竹的身份证.jpg", "王五 2", "张三", "Google Shape;55;p13", "IMG_20240101_123000.jpg", "合同扫描件"})
        EXPECT_TRUE(office::informative_name(name)) << name;
}

// A custom XML item that cannot be read does not make its document unopenable: the item is left out
// of every copy, together with its properties part, its relationships and the relationship and
// content type that name it, and the export says so. Items that can be read stay.
TEST(OfficeParts, UnreadableCustomXmlItemsAreLeftOut) {
    // The name and phone put into each unreadable item.
    const std::string secret = "欧阳锋 13700002222";
    struct Case {
        const char* what;
        std::string item;
    };
    // Four items that cannot be read: one declaring a charset no codec knows, one in UTF-16 cut
    // after 21 bytes (the mark plus 19 bytes, an odd count that splits a character), one with a
    // CDATA section, and one with a document type declaring an entity.
    const Case cases[] = {
        {"a charset nobody knows", std::string(R"(<?xml version="1.0" encoding="x-private-7"?><r>)") +
                                       "\xC5\xB7\xD1\xF4\xB7\xE6" + " 13700002222</r>"},
        {"UTF-16 cut in the middle of a character",
         ("\xFF\xFE" + codec::to_utf16le("<r>" + secret + "</r>")).substr(0, 21)},
        {"a character data section", "<r><![CDATA[" + secret + "]]></r>"},
        {"a document type", "<!DOCTYPE r [<!ENTITY n \"" + secret + "\">]><r>&n;</r>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Package p = base(FileKind::Word);
        // Besides the unreadable item1 with its properties and own relationships, a readable item2
        // is related from the body.
        p.set("word/document.xml", wdoc("<w:p><w:r><w:t>租户 郭靖</w:t></w:r></w:p>", Style::Prefixed));
        p.set("customXml/item1.xml", c.item);
        p.set("customXml/itemProps1.xml",
              restyle(kDecl + "<ds:datastoreItem{ns} ds:itemID=\"{1}\"/>", Style::Prefixed, "ds"));
        p.set("customXml/item2.xml", restyle(kDecl + "<d:r{ns}>郭靖</d:r>", Style::Prefixed, "d"));
        p.relate("word/document.xml", "rIdX1", "customXml", "../customXml/item1.xml");
        p.relate("word/document.xml", "rIdX2", "customXml", "../customXml/item2.xml");
        p.relate("customXml/item1.xml", "rId1", "customXmlProps", "itemProps1.xml");
        p.content_type("customXml/itemProps1.xml",
                       "application/vnd.openxmlformats-officedocument.customXmlProperties+xml");
        auto doc = OfficeDoc::open_zip(FileKind::Word, p.zip());
        ASSERT_TRUE(doc.has_value()) << doc.error().full();
        // The body's text, then item2's, each followed by a blank line; item1 contributes nothing.
        EXPECT_EQ(doc->text, "租户 郭靖\n\n郭靖\n\n");

        mask::Mapping mapping;
        auto masked = doc->write_masked(spans_of(doc->text, {{"郭靖", Kind::Person}}), mapping);
        ASSERT_TRUE(masked.has_value()) << masked.error().full();
        // Entries gathered by name so each can be looked up.
        std::map<std::string, std::string> entries;
        for (auto& [name, bytes] : entries_of(masked->bytes)) entries.emplace(name, bytes);
        // The unreadable item, its properties part and its relationships part must all be gone.
        for (const char* gone : {"customXml/item1.xml", "customXml/itemProps1.xml", "customXml/_rels/item1.xml.rels"})
            EXPECT_FALSE(entries.count(gone)) << gone;
        // The readable item stays.
        EXPECT_TRUE(entries.count("customXml/item2.xml"));
        // The body's relationships must still exist; at() throws if they do not.
        const std::string& rels = entries.at("word/_rels/document.xml.rels");
        // The relationship to item1 is removed while the one to item2 stays.
        EXPECT_EQ(rels.find("item1.xml"), std::string::npos) << rels;
        EXPECT_NE(rels.find("item2.xml"), std::string::npos) << rels;
        // The content type override for the removed properties part goes too.
        EXPECT_EQ(entries.at("[Content_Types].xml").find("itemProps1"), std::string::npos);
        for (const auto& [name, bytes] : entries)
            if (name.ends_with(".xml") || name.ends_with(".rels")) {
                // Every XML and relationships entry left must still be well formed after the
                // removals.
                EXPECT_TRUE(well_formed(bytes)) << name;
            }
        // Exactly one notice, naming the item that was left out.
        ASSERT_EQ(masked->notices.size(), 1u);
        EXPECT_NE(masked->notices[0].find("customXml/item1.xml"), std::string::npos) << masked->notices[0];
    }
}

TEST(OfficeParts, PartWithoutItsNamespaceIsRefusedByName) {
    // Declares the w prefix for a URI that is not Word's.
    const std::string wrong = R"( xmlns:w="urn:not-word")";
    struct Case {
        const char* what;
        FileKind kind;
        std::string part, xml;
    };
    // Parts whose elements are in no namespace or a wrong one: no declaration, a wrong URI, a
    // declaration only below the root, and unprefixed elements with no default namespace. Others
    // have prefixes that are never declared, or the x URI bound to another prefix. The last part
    // has no element at all.
    const Case cases[] = {
        {"Word body without a declaration", FileKind::Word, "word/document.xml",
         "<w:document><w:body><w:p><w:r><w:t>王建国</w:t></w:r></w:p></w:body></w:document>"},
        {"Word body in another namespace", FileKind::Word, "word/document.xml",
         "<w:document" + wrong + "><w:body><w:p><w:r><w:t>王建国</w:t></w:r></w:p></w:body></w:document>"},
        {"a prefix declared only below the root", FileKind::Word, "word/document.xml",
         "<w:document><w:body xmlns:w=\"" + kUris.at("w") +
             "\"><w:p><w:r><w:t>王建国</w:t></w:r></w:p></w:body></w:document>"},
        {"Word header", FileKind::Word, "word/header1.xml", "<hdr><p><r><t>王建国</t></r></p></hdr>"},
        {"slide", FileKind::PowerPoint, "ppt/slides/slide1.xml",
         "<p:sld><a:p><a:r><a:t>王建国</a:t></a:r></a:p></p:sld>"},
        {"worksheet", FileKind::Excel, "xl/worksheets/sheet1.xml",
         "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>王建国</t></is></c></row></sheetData></worksheet>"},
        {"shared strings", FileKind::Excel, "xl/sharedStrings.xml",
         "<x:sst xmlns:y=\"" + kUris.at("x") + "\"><x:si><x:t>王建国</x:t></x:si></x:sst>"},
        {"no element at all", FileKind::Excel, "xl/worksheets/sheet1.xml", "<?xml version=\"1.0\"?><!-- nothing -->"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The case's XML is set as the part of that name in an otherwise ordinary package.
        Package p = base(c.kind);
        p.set(c.part, c.xml);
        auto doc = OfficeDoc::open_zip(c.kind, p.zip());
        // Such a part makes the whole document fail to open.
        ASSERT_FALSE(doc.has_value());
        // The error must begin with the part's name followed by the fixed message, so the user
        // learns which part was refused.
        EXPECT_TRUE(doc.error().full().starts_with(c.part + " 的 XML 命名空间无法识别")) << doc.error().full();
    }
}

// A part that holds a document's own text (its root says so) but that no reader takes for one, as
// when only a relationship of a type no office program knows reaches it, never goes into a copy
// unread: the copy is refused, naming the part. Parts no relationship reaches are left out as before.
TEST(OfficeParts, MainTextPartNoReaderTakesRefusesTheCopy) {
    // A part whose root marks it as a main text part (a worksheet, shared strings, a Word body, a
    // slide), reached only by a relationship of an unknown type. The copy must be refused rather
    // than written with that part unread.
    struct Case {
        const char* what;
        FileKind kind;
        std::string source, part, xml;
    };
    const Case cases[] = {
        {"a worksheet", FileKind::Excel, "xl/workbook.xml", "xl/backup/data.xml",
         restyle(
             kDecl +
                 "<x:worksheet{ns}><x:sheetData><x:row r=\"1\"><x:c r=\"A1\" t=\"inlineStr\"><x:is><x:t>王建国</x:t></x:is>"
                 "</x:c></x:row></x:sheetData></x:worksheet>",
             Style::Default, "x")},
        {"shared strings", FileKind::Excel, "xl/workbook.xml", "xl/old/strings.xml",
         restyle(kDecl + "<x:sst{ns}><x:si><x:t>王建国</x:t></x:si></x:sst>", Style::Prefixed, "x")},
        {"a Word body", FileKind::Word, "", "word/earlier.xml",
         restyle(kDecl + "<w:document{ns}><w:body><w:p><w:r><w:t>王建国</w:t></w:r></w:p></w:body></w:document>",
                 Style::Ns0, "w")},
        {"a slide", FileKind::PowerPoint, "ppt/presentation.xml", "ppt/draft/slide.xml",
         restyle(slide_xml(text_box(2, apara("王建国"))), Style::Prefixed, "p")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Package p = base(c.kind);
        p.set(c.part, c.xml);
        // The relationship type "backup" is unknown to the readers. The absolute target reaches
        // the part from any source, and the empty source used for Word is the package's own
        // relationships.
        p.relate(c.source, "rIdX", "backup", "/" + c.part);
        auto doc = OfficeDoc::open_zip(c.kind, p.zip());
        ASSERT_TRUE(doc.has_value()) << doc.error().full();
        // The part is not read as text.
        EXPECT_EQ(doc->text.find("王建国"), std::string::npos) << "not read";
        mask::Mapping mapping;
        // Even with nothing to mask, the copy is refused, and the error names the part.
        auto masked = doc->write_masked({}, mapping);
        ASSERT_FALSE(masked.has_value());
        EXPECT_EQ(masked.error().full(), "无法读取 " + c.part + "，没有生成副本");

        // Without the relationship nothing reaches it: it is read as text (Word and PowerPoint read
        // such parts) or left out of the copy.
        Package loose = base(c.kind);
        loose.set(c.part, c.xml);
        auto unreached = OfficeDoc::open_zip(c.kind, loose.zip());
        ASSERT_TRUE(unreached.has_value()) << unreached.error().full();
        // Whether this kind read the part decides which of the two outcomes is checked.
        const bool read = unreached->text.find("王建国") != std::string::npos;
        // The mapping from the refused attempt is reused; its contents do not matter here.
        auto copy = unreached->write_masked(spans_of(unreached->text, {{"王建国", Kind::Person}}), mapping);
        ASSERT_TRUE(copy.has_value()) << copy.error().full();
        for (const auto& [name, bytes] : entries_of(copy->bytes)) {
            // Either way, the name appears in no entry of the copy.
            EXPECT_EQ(bytes.find("王建国"), std::string::npos) << name;
            if (!read) {
                EXPECT_NE(name, c.part);
            }
        }
    }
}

// The deleted and the inserted text of each tracked change of a Word body, in order: "-" and the
// text of a deletion, "+" and the text of an insertion.
std::vector<std::string> revisions(const std::string& docx) {
    // Parses only word/document.xml; the result is empty if the zip has no such entry.
    std::string xml;
    for (const auto& [name, bytes] : entries_of(docx))
        if (name == "word/document.xml") xml = bytes;
    std::vector<std::string> out;
    // No network access and no error output; a parse failure returns the marker below, so a
    // comparison shows it.
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "part.xml", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) return {"<ill-formed>"};
    // libxml2 keeps an element's local name without its prefix in `name`, so this matches in all
    // three styles.
    const auto local = [](xmlNodePtr n) { return std::string(reinterpret_cast<const char*>(n->name)); };
    // Appends the content of every t and delText below `n`, in document order, into `into`; other
    // elements are only descended into.
    std::function<void(xmlNodePtr, std::string&)> texts = [&](xmlNodePtr n, std::string& into) {
        for (; n; n = n->next) {
            if (n->type != XML_ELEMENT_NODE) continue;
            if (local(n) == "t" || local(n) == "delText") {
                xmlChar* content = xmlNodeGetContent(n);
                into += reinterpret_cast<const char*>(content);
                xmlFree(content);
            }
            texts(n->children, into);
        }
    };
    // Each del or ins element yields one entry, all its text joined. Its children are not searched
    // for further revisions. For example, the first deletion's two delText runs give one "-"
    // entry.
    std::function<void(xmlNodePtr)> walk = [&](xmlNodePtr n) {
        for (; n; n = n->next) {
            if (n->type != XML_ELEMENT_NODE) continue;
            if (local(n) == "del" || local(n) == "ins") {
                std::string text = local(n) == "del" ? "-" : "+";
                texts(n->children, text);
                out.push_back(text);
            } else {
                walk(n->children);
            }
        }
    };
    // Starts at the root; revisions appear in document order.
    walk(xmlDocGetRootElement(doc));
    xmlFreeDoc(doc);
    return out;
}

// A masked value never spreads over deleted and kept text, nor over inserted and earlier text:
// restoring gives every tracked change back its own text, and the masked copy's deleted text holds
// only placeholders of deleted values.
TEST(OfficeParts, TrackedChangesKeepTheirOwnTexts) {
    // Reuses the tracked-changes kind from part_kinds, found by its label.
    const PartKind& pk = *std::find_if(part_kinds().begin(), part_kinds().end(),
                                       [](const PartKind& k) { return std::string(k.what) == "Word tracked changes"; });
    for (Style style : {Style::Prefixed, Style::Ns0, Style::Default}) {
        SCOPED_TRACE(style_name(style));
        // A fresh package per style, since revisions() reads the zip bytes.
        const std::string original = pk.build(style).zip();
        auto doc = OfficeDoc::open_zip(FileKind::Word, original);
        ASSERT_TRUE(doc.has_value()) << doc.error().full();
        // A name running from kept text into inserted text ...
        std::vector<Span> spans = spans_of(doc->text, pk.planted);
        // ... and a span from kept text over inserted text into kept text again.
        const CharText ct(doc->text);
        const std::size_t kept = ct.ch(doc->text.find("联系人："));
        spans.push_back(Span{kept, kept + 7, Kind::Person});
        mask::Mapping mapping;
        auto masked = doc->write_masked(spans, mapping);
        ASSERT_TRUE(masked.has_value()) << masked.error().full();
        // Each revision holds only placeholders of its own values. The insertion holds the
        // placeholder of its part of the name that began in kept text, not of the whole name.
        EXPECT_EQ(revisions(masked->bytes),
                  (std::vector<std::string>{"-" + mapping.placeholder(Kind::Person, "韩梅梅"),
                                            "+" + mapping.placeholder(Kind::Person, "李雷"),
                                            "-" + mapping.placeholder(Kind::Phone, "13511112222"),
                                            "+" + mapping.placeholder(Kind::Person, "小明")}));
        // The masked copy must reopen, and restoring it must give each revision its original text.
        auto reopened = OfficeDoc::open_zip(FileKind::Word, masked->bytes);
        ASSERT_TRUE(reopened.has_value());
        auto restored = reopened->write_restored(mapping);
        ASSERT_TRUE(restored.has_value());
        EXPECT_EQ(revisions(restored->bytes), (std::vector<std::string>{"-韩梅梅", "+李雷", "-13511112222", "+小明"}));
    }
}

// Which entries count as reached by no relationship (and so are left out of copies unless read):
// targets are resolved the way office programs resolve them, and anything unsure counts as reached.
TEST(OfficeParts, EntriesNoRelationshipReaches) {
    // The namespace of relationships parts, declared as the default namespace by the helper below.
    const std::string pr = kUris.at("pr");
    // Wraps relationship elements in a Relationships root with that default namespace.
    const auto rels = [&](const std::string& body) {
        return "<Relationships xmlns=\"" + pr + "\">" + body + "</Relationships>";
    };
    // One relationship with a double-quoted Target; `more` adds attributes such as TargetMode.
    const auto rel = [](const std::string& target, const std::string& more = "") {
        return "<Relationship Id=\"r\" Type=\"t\" Target=\"" + target + "\"" + more + "/>";
    };
    struct Case {
        const char* what;
        Parts entries;
        std::vector<std::string> unreached;
    };
    // Each case gives the entries in order and which of them should count as unreached, in the
    // same order.
    const Case cases[] = {
        {"relative, parent and absolute targets; case and escapes as part names allow",
         {{"[Content_Types].xml", ""},
          {"_rels/.rels", rels(rel("word/document.xml") + rel("/docProps/Core.XML"))},
          {"word/_rels/document.xml.rels",
           rels(rel("./media/image%201.png") + rel("../customXml/item1.xml") + rel("theme/theme1.xml#part") +
                rel("mailto:a@b.cn", " TargetMode=\"External\"") +
                rel("http://x/word/secret.xml", " TargetMode='External'"))},
          {"word/document.xml", ""},
          {"docProps/core.xml", ""},
          {"word/media/image 1.png", ""},
          {"customXml/item1.xml", ""},
          {"customXml/_rels/item1.xml.rels", rels(rel("itemProps1.xml"))},
          {"customXml/itemProps1.xml", ""},
          {"word/theme/theme1.xml", ""},
          {"word/secret.xml", ""},
          {"word/media/", ""},
          {"mailto:a@b.cn", ""}},
         {"word/secret.xml", "mailto:a@b.cn"}},
        {"a relationship under another prefix, single quotes, a target above the package",
         {{"_rels/.rels", "<ns0:Relationships xmlns:ns0=\"" + pr + "\"><ns0:Relationship Id='r' Target='a.xml'/>" +
                              rel("../b.xml") + "</ns0:Relationships>"},
          {"a.xml", ""},
          {"b.xml", ""}},
         {"b.xml"}},
        {"without the package's own relationships nothing can be told", {{"word/document.xml", ""}, {"x.xml", ""}}, {}},
        {"a relationships part that cannot be read leaves everything reached",
         {{"_rels/.rels", rels(rel("a.xml")) + std::string(100, '<')}, {"a.xml", ""}, {"b.xml", ""}},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> names, data;
        for (const auto& [n, d] : c.entries) {
            names.push_back(n);
            data.push_back(d);
        }
        // Names and data are passed as parallel vectors, and the result marks each entry by its
        // index.
        const std::vector<bool> loose = office::unreferenced_entries(names, data);
        std::vector<std::string> unreached;
        for (std::size_t i = 0; i < names.size(); ++i)
            if (loose[i]) unreached.push_back(names[i]);
        EXPECT_EQ(unreached, c.unreached);
    }
}

// A link value keeps the bytes of everything that did not change, entities and percent escapes
// included, and a changed stretch is escaped as the stretch it replaced was; so restoring a masked
// link gives back its exact bytes.
TEST(OfficeParts, LinksKeepTheBytesOfWhatStays) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // Builds a callback that replaces each original with its placeholder, or back again when
    // `reverse` is set. The search resumes after the inserted text, so a replacement is never
    // searched again.
    const auto replacing = [](const Pairs& pairs, bool reverse) {
        return LinkCallback([pairs, reverse](std::string_view value) {
            std::string out(value);
            for (const auto& [original, placeholder] : pairs) {
                const std::string& from = reverse ? placeholder : original;
                const std::string& to = reverse ? original : placeholder;
                for (std::size_t at = out.find(from); at != std::string::npos; at = out.find(from, at + to.size()))
                    out.replace(at, from.size(), to);
            }
            return out;
        });
    };
    struct Case {
        const char* what;
        std::string raw;
        Pairs masked;
        std::string written;
    };
    // Each case gives a raw value, the replacements and the exact bytes expected. Restoring the
    // written value must give back the raw bytes.
    const Case cases[] = {
        {"no hit: every byte stays",
         "https://x.cn/%E5%BC%A0?q=a%20b&amp;c=%2F",
         {},
         "https://x.cn/%E5%BC%A0?q=a%20b&amp;c=%2F"},
        {"a hit written in escapes",
         "https://x.cn/u/%E5%BC%A0%E4%B8%89?q=a%26b",
         {{"张三", "[人名1]"}},
         "https://x.cn/u/[%E4%BA%BA%E5%90%8D1]?q=a%26b"},
        {"two hits around escaped text",
         "mailto:wang.jg@example.com?body=%E8%BA%AB%E4%BB%BD%E8%AF%81%20110101198507166514",
         {{"wang.jg@example.com", "[邮箱1]"}, {"110101198507166514", "[身份证1]"}},
         "mailto:[邮箱1]?body=%E8%BA%AB%E4%BB%BD%E8%AF%81%20[身份证1]"},
        {"entities around a hit",
         "a=1&amp;name=张三&amp;b=&#20013;",
         {{"张三", "[人名1]"}},
         "a=1&amp;name=[人名1]&amp;b=&#20013;"},
        {"a placeholder sharing digits with the value",
         "tel:13800138000",
         {{"13800138000", "[手机号1]"}},
         "tel:[手机号1]"},
        {"an escaped space beside an escaped hit",
         "q=%E5%BC%A0%20%E4%B8%89",
         {{"张 三", "[人名 1]"}},
         "q=[%E4%BA%BA%E5%90%8D%201]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Element text and attribute values must give the same bytes.
        for (const bool attribute : {false, true}) {
            const std::string written = office::rewrite_value(c.raw, attribute, replacing(c.masked, false));
            EXPECT_EQ(written, c.written);
            // Swapping the pairs restores the masked value to its exact original bytes.
            EXPECT_EQ(office::rewrite_value(written, attribute, replacing(c.masked, true)), c.raw) << "restoring";
        }
    }
}

// The privacy scrub and the link rewrite name elements and attributes through the part's own
// prefixes: each case is written with prefixes office programs never use.
TEST(OfficeParts, ScrubAndLinksFollowThePrefixes) {
    // Declares `prefix`, or the default namespace when it is empty, for the URI kUris holds under
    // `key`.
    const auto decl = [](const std::string& prefix, const std::string& key) {
        return " xmlns" + (prefix.empty() ? "" : ":" + prefix) + "=\"" + kUris.at(key) + "\"";
    };
    struct Case {
        const char* what;
        std::string name, xml, expected;
    };
    // The fixed date every revision date and creation date is set to.
    const std::string date = "2000-01-01T00:00:00Z";
    // Each case names a part, its XML written with unusual prefixes or quoting, and the exact
    // output after scrubbing and link rewriting.
    const Case cases[] = {
        {"external relationship under a prefix", "word/_rels/document.xml.rels",
         "<ns0:Relationships" + decl("ns0", "pr") +
             "><ns0:Relationship Id=\"r1\" Type=\"t\" Target=\"mailto:zm@example.com\" TargetMode=\"External\"/>"
             "<ns0:Relationship Id=\"r2\" Type=\"t\" Target=\"media/a.png\"/></ns0:Relationships>",
         "<ns0:Relationships" + decl("ns0", "pr") +
             "><ns0:Relationship Id=\"r1\" Type=\"t\" Target=\"[link]\" TargetMode=\"External\"/>"
             "<ns0:Relationship Id=\"r2\" Type=\"t\" Target=\"media/a.png\"/></ns0:Relationships>"},
        {"revision identities and field instruction under ns0", "word/document.xml",
         "<ns0:document" + decl("ns0", "w") +
             "><ns0:ins ns0:id=\"1\" ns0:author=\"赵敏之\" ns0:date=\"2024-03-01T08:00:00Z\">"
             "<ns0:r><ns0:instrText>HYPERLINK \"mailto:zm@example.com\"</ns0:instrText></ns0:r></ns0:ins>"
             "<ns0:hyperlink ns0:tooltip=\"赵敏之\"/></ns0:document>",
         "<ns0:document" + decl("ns0", "w") + "><ns0:ins ns0:id=\"1\" ns0:author=\"\" ns0:date=\"" + date +
             "\">"
             "<ns0:r><ns0:instrText>[link]</ns0:instrText></ns0:r></ns0:ins><ns0:hyperlink ns0:tooltip=\"[link]\"/></ns0:document>"},
        {"core properties through ns0, ns1, ns2", "docProps/core.xml",
         "<ns0:coreProperties" + decl("ns0", "cp") + decl("ns1", "dc") + decl("ns2", "dcterms") +
             "><ns1:creator>赵敏之</ns1:creator><ns0:lastModifiedBy>赵敏之</ns0:lastModifiedBy>"
             "<ns2:created>2024-03-01T08:00:00Z</ns2:created></ns0:coreProperties>",
         "<ns0:coreProperties" + decl("ns0", "cp") + decl("ns1", "dc") + decl("ns2", "dcterms") +
             "><ns1:creator></ns1:creator><ns0:lastModifiedBy></ns0:lastModifiedBy><ns2:created>" + date +
             "</ns2:created></ns0:coreProperties>"},
        {"identities and links in single quotes", "word/document.xml",
         "<w:document" + decl("w", "w") +
             "><w:ins w:id='1' w:author='赵敏之' w:date = '2024-03-01T08:00:00Z'/>"
             "<w:fldSimple w:instr=' HYPERLINK \"mailto:zm@example.com\" '/><w:hyperlink w:tooltip='赵敏之'/></w:document>",
         "<w:document" + decl("w", "w") + "><w:ins w:id='1' w:author='' w:date='" + date +
             "'/>"
             "<w:fldSimple w:instr='[link]'/><w:hyperlink w:tooltip='[link]'/></w:document>"},
        {"an external relationship in single quotes", "ppt/slides/_rels/slide1.xml.rels",
         "<Relationships" + decl("", "pr") +
             "><Relationship Id='r1' Type='t' Target='mailto:zm@example.com' TargetMode='External'/>"
             "</Relationships>",
         "<Relationships" + decl("", "pr") +
             "><Relationship Id='r1' Type='t' Target='[link]' TargetMode='External'/></Relationships>"},
        {"presentation comment authors in single quotes", "ppt/commentAuthors.xml",
         "<p:cmAuthorLst" + decl("p", "p") +
             "><p:cmAuthor id='1' name='赵敏之' initials='赵' lastIdx='1' clrIdx='0'/></p:cmAuthorLst>",
         "<p:cmAuthorLst" + decl("p", "p") +
             "><p:cmAuthor id='1' name='' initials='' lastIdx='1' clrIdx='0'/></p:cmAuthorLst>"},
        {"workbook comment author under x:", "xl/comments1.xml",
         "<x:comments" + decl("x", "x") + "><x:authors><x:author>赵敏之</x:author></x:authors></x:comments>",
         "<x:comments" + decl("x", "x") + "><x:authors><x:author></x:author></x:authors></x:comments>"},
    };
    // Returns "[link]" whatever the value, so the expected output shows each place the link
    // rewrite reached.
    const LinkCallback link = [](std::string_view) { return std::string("[link]"); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Scrubbing runs first, and its output is what the link rewrite sees.
        EXPECT_EQ(office::rewrite_links(c.name, office::scrub_part(c.name, c.xml), link), c.expected);
    }
}

}  // namespace
}  // namespace quorl
