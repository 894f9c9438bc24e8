// Every part of a workbook that can carry text is read and masked, whatever prefixes its XML uses:
// formula caches, numbers and dates of cells, notes and their shapes, threaded comments, charts,
// pivot caches and tables, headers, footers and validation messages, drawings, sheet names. One small
// package per part kind, each written with the usual prefixes, with "ns0:"-style prefixes and with a
// default namespace. For each: no planted value remains in any entry of the masked copy, restoring
// the copy gives the text back (less what masking had to remove), and the copy opens in LibreOffice.
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "office_package_builder.h"
#include "soffice.h"
#include "quorl/mapping.h"
#include "quorl/office.h"
#include "quorl/xls.h"
#include "temp_dir.h"

namespace quorl {
namespace {

using namespace office_test;

// A part's XML with the prefixes of its elements dropped, for checks that read the same whatever
// the style ("<ns0:c r=" reads "<c r=").
std::string plain(const std::string& xml) { return std::regex_replace(xml, std::regex("<(/?)[A-Za-z0-9_]+:"), "<$1"); }

// Returns the named part with its prefixes dropped. If the part is missing, it records a test
// failure and returns an empty string, so the caller's later has() checks fail as well instead of
// reading past the parts.
std::string part_of(const Parts& parts, std::string_view name) {
    for (const auto& [n, xml] : parts)
        if (n == name) return plain(xml);
    ADD_FAILURE() << "no part " << name;
    return {};
}

// Plain substring test; every check in this file is a search in serialized XML or in read text,
// never a parse.
bool has(const std::string& text, std::string_view what) { return text.find(what) != std::string::npos; }

// Builds a worksheet whose elements are written with the "x:" prefix and a {ns} slot in the root.
// The whole declaration-and-root text then goes through restyle with the wanted style and that
// prefix. `tail` goes after sheetData, where a worksheet keeps data validations, header/footer,
// drawings and table parts.
std::string sheet(const std::string& rows, const std::string& tail, Style s) {
    return restyle(kDecl + "<x:worksheet{ns}><x:sheetData>" + rows + "</x:sheetData>" + tail + "</x:worksheet>", s,
                   "x");
}

// An inline-string cell. `text` is pasted in unescaped, so callers must pass text that is already
// valid XML.
std::string inline_cell(const std::string& ref, const std::string& text) {
    return "<x:c r=\"" + ref + "\" t=\"inlineStr\"><x:is><x:t>" + text + "</x:t></x:is></x:c>";
}

// A workbook whose first sheet has `rows` and `tail`.
Package workbook(const std::string& rows, const std::string& tail, Style s) {
    // Starts from the base Excel package and replaces only its first sheet, so every other part
    // keeps whatever base() puts there.
    Package p = base(FileKind::Excel);
    p.set("xl/worksheets/sheet1.xml", sheet(rows, tail, s));
    return p;
}

// One part kind under test: how to build its package in a given style, what is planted in it, and
// what the masked and restored copies must look like.
struct XlKind {
    // Label used in SCOPED_TRACE, so a failure names the kind.
    const char* what;
    // Called once per style, so the same content is produced with usual prefixes, "ns0:"-style
    // prefixes and a default namespace.
    std::function<Package(Style)> build;
    // Values that must be absent from every entry of the masked copy. Only those with in_text set
    // must also appear in the text the document reads.
    std::vector<Planted> planted;
    std::vector<std::string> gone;  // raw texts of the input that no entry of the copy may hold
    std::vector<std::string> lost;  // lines of text that masking removes and restoring cannot bring back
    std::string shown;              // what LibreOffice shows of the copy's first sheet ("" : not checked)
    // Extra checks on the masked entries; may be left empty, and the test skips it then.
    std::function<void(const Parts& masked)> check_masked;
    // Extra checks on the restored entries; may be left empty.
    std::function<void(const Parts& restored)> check_restored;
};

// One custom number format (id 176, a date format with literal text) and three cell formats. A
// cell with s="1" uses format 176, s="2" uses built-in format 14 and s="0" uses General; the
// sheets below rely on these indexes.
const std::string kStyles =
    "<x:styleSheet{ns}><x:numFmts count=\"1\"><x:numFmt numFmtId=\"176\" formatCode=\"yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;\"/>"
    "</x:numFmts><x:cellXfs count=\"3\"><x:xf numFmtId=\"0\"/><x:xf numFmtId=\"176\"/><x:xf numFmtId=\"14\"/></x:cellXfs></x:styleSheet>";

const std::string kSheetRels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
// Common prefix of the content types; each use appends the part-specific suffix.
const std::string kTypes = "application/vnd.openxmlformats-officedocument.";

// Built once as a function-local static and shared by the test that walks it.
const std::vector<XlKind>& kinds() {
    static const std::vector<XlKind> all = {
        {"formula caches, numbers and dates",
         [](Style s) {
             // A1 holds a name and B1 a phone stored as a number. C1 holds serial 31118 under
             // format 176, read as "1985-03-12". D1 holds 32874.5 under format 14, read as
             // "1990-01-01 12:00". E1 holds a formula whose cached value joins A1 and B1. The raw
             // serials are listed in `gone`, so they must leave the copy along with their date
             // text.
             Package p =
                 workbook("<x:row r=\"1\">" + inline_cell("A1", "王建国") +
                              "<x:c r=\"B1\"><x:v>13812345678</x:v></x:c><x:c r=\"C1\" s=\"1\"><x:v>31118</x:v></x:c>"
                              "<x:c r=\"D1\" s=\"2\"><x:v>32874.5</x:v></x:c>"
                              "<x:c r=\"E1\" t=\"str\"><x:f>A1&amp;B1</x:f><x:v>王建国13812345678</x:v></x:c></x:row>",
                          "", s);
             // Without the styles part, the s="1" and s="2" indexes of C1 and D1 would point at no
             // number format.
             p.set("xl/styles.xml", restyle(kDecl + kStyles, s, "x"));
             // The styles part is reached from the workbook through this relationship, and it
             // needs its own content type as well.
             p.relate("xl/workbook.xml", "rIdSt", "styles", "styles.xml");
             p.content_type("xl/styles.xml", kTypes + "spreadsheetml.styles+xml");
             return p;
         },
         {{"王建国", Kind::Person},
          {"13812345678", Kind::Phone},
          {"1985-03-12", Kind::Date},
          {"1990-01-01 12:00", Kind::Date}},
         {"31118", "32874.5"},
         {},
         "[人名1]",
         [](const Parts& masked) {
             // The cached E1 value was masked, so the copy asks for recalculation when it is
             // opened instead of trusting the old cache.
             EXPECT_TRUE(has(part_of(masked, "xl/workbook.xml"), "fullCalcOnLoad=\"1\"")) << "recalculated on opening";
             const std::string sheet = part_of(masked, "xl/worksheets/sheet1.xml");
             // Only cached values change; the formula text itself holds no planted value and must
             // survive as written.
             EXPECT_TRUE(has(sheet, "<f>A1&amp;B1</f>")) << "the formula stays: " << sheet;
         },
         [](const Parts& restored) {
             // Masking turns the number cells into text, and restoring must turn them back. The
             // restored cells carry an explicit t="n", the original value and their original style
             // index.
             const std::string sheet = part_of(restored, "xl/worksheets/sheet1.xml");
             for (const char* cell :
                  {"<c r=\"B1\" t=\"n\"><v>13812345678</v></c>", "<c r=\"C1\" s=\"1\" t=\"n\"><v>31118</v></c>",
                   "<c r=\"D1\" s=\"2\" t=\"n\"><v>32874.5</v></c>"})
                 EXPECT_TRUE(has(sheet, cell)) << "a number comes back as a number: " << cell << "\n" << sheet;
         }},
        {"notes and their shapes",
         [](Style s) {
             // legacyDrawing with r:id rIdV is what ties the sheet to the VML part that draws the
             // note boxes.
             Package p = workbook("<x:row r=\"1\">" + inline_cell("A1", "名单") + "</x:row>",
                                  "<x:legacyDrawing r:id=\"rIdV\"/>", s);
             // The note's text is split over two runs, one with bold formatting. The author 赵敏之 is
             // planted with in_text false: it is not expected in the read text, but it must still
             // be absent from every masked entry.
             p.set("xl/comments1.xml",
                   restyle(kDecl + "<x:comments{ns}><x:authors><x:author>赵敏之</x:author></x:authors><x:commentList>"
                                   "<x:comment ref=\"A1\" authorId=\"0\"><x:text><x:r><x:rPr><x:b/></x:rPr>"
                                   "<x:t xml:space=\"preserve\">备用电话 </x:t></x:r><x:r><x:t>13700001111</x:t></x:r>"
                                   "</x:text></x:comment></x:commentList></x:comments>",
                           s, "x"));
             // The VML shape repeats the note as HTML-like markup inside a textbox and carries an
             // alt attribute holding a name. It is restyled with the "v" prefix because its
             // elements are VML, not spreadsheet ones.
             p.set("xl/drawings/vmlDrawing1.vml",
                   restyle(
                       "<xml{ns}><v:shape id=\"_x0000_s1025\" type=\"#_x0000_t202\" alt=\"李秀英的批注\" "
                       "style=\"position:absolute;width:100pt;height:50pt\"><v:textbox><div style=\"text-align:left\">"
                       "<font face=\"宋体\">李秀英</font><br/>13700001111</div></v:textbox></v:shape></xml>",
                       s, "v"));
             // Both relationships start from the sheet, with targets relative to xl/worksheets/.
             p.relate("xl/worksheets/sheet1.xml", "rIdC", "comments", "../comments1.xml");
             p.relate("xl/worksheets/sheet1.xml", "rIdV", "vmlDrawing", "../drawings/vmlDrawing1.vml");
             // The notes part has no content type of its own (only the Default of .xml): it is known
             // by its name.
             p.content_type("xl/drawings/vmlDrawing1.vml", kTypes + "vmlDrawing");
             return p;
         },
         {{"13700001111", Kind::Phone}, {"李秀英", Kind::Person}, {"赵敏之", Kind::Person, false}},
         {},
         {},
         "名单",
         {},
         {}},
        {"threaded comments",
         [](Style s) {
             // A threaded comment whose text starts with a mention of a person and also holds an
             // e-mail address.
             Package p = workbook("<x:row r=\"1\">" + inline_cell("A1", "名单") + "</x:row>", "", s);
             // The mention's startIndex 0 and length 4 count characters of the original text
             // ("@周志强"). Once the name is replaced by a placeholder of another length, these
             // offsets no longer fit.
             p.set("xl/threadedComments/threadedComment1.xml",
                   restyle(kDecl +
                               "<tc:ThreadedComments{ns}><tc:threadedComment ref=\"A1\" dT=\"2024-01-01T10:00:00.00\" "
                               "personId=\"{1}\" id=\"{2}\"><tc:text>@周志强 请联系 zhou.zq@example.com</tc:text>"
                               "<tc:mentions><tc:mention mentionpersonId=\"{1}\" mentionId=\"{3}\" startIndex=\"0\" "
                               "length=\"4\"/></tc:mentions></tc:threadedComment></tc:ThreadedComments>",
                           s, "tc"));
             // Threaded comments use a content type outside the shared prefix in kTypes, so it is
             // written out in full.
             p.content_type("xl/threadedComments/threadedComment1.xml",
                            "application/vnd.ms-excel.threadedcomments+xml");
             return p;
         },
         {{"周志强", Kind::Person}, {"zhou.zq@example.com", Kind::Email}},
         {},
         {},
         "名单",
         [](const Parts& masked) {
             // Instead of recomputing offsets, the masked copy drops the mentions element
             // altogether.
             EXPECT_FALSE(has(part_of(masked, "xl/threadedComments/threadedComment1.xml"), "<mentions>"))
                 << "mentions point into the old text";
         },
         {}},
        {"threaded comments whose mentions declare a namespace of their own",
         [](Style s) {
             // Same as the previous kind, but the mentions element declares an extra namespace of
             // its own. Removing it must take the declaration along without harming the rest of
             // the part.
             Package p = workbook("<x:row r=\"1\">" + inline_cell("A1", "名单") + "</x:row>", "", s);
             p.set("xl/threadedComments/threadedComment1.xml",
                   restyle(kDecl +
                               "<tc:ThreadedComments{ns}><tc:threadedComment ref=\"A1\" dT=\"2024-01-01T10:00:00.00\" "
                               "personId=\"{1}\" id=\"{2}\"><tc:text>@孙立平 请回电 13600004444</tc:text>"
                               "<tc:mentions xmlns:xq=\"urn:quorl:test\"><tc:mention mentionpersonId=\"{1}\" "
                               "mentionId=\"{3}\" startIndex=\"0\" length=\"4\"/></tc:mentions></tc:threadedComment>"
                               "</tc:ThreadedComments>",
                           s, "tc"));
             p.content_type("xl/threadedComments/threadedComment1.xml",
                            "application/vnd.ms-excel.threadedcomments+xml");
             return p;
         },
         {{"孙立平", Kind::Person}, {"13600004444", Kind::Phone}},
         {},
         {},
         "名单",
         [](const Parts& masked) {
             // The part is read back with prefixes stripped, so the same checks hold in every
             // style.
             const std::string part = part_of(masked, "xl/threadedComments/threadedComment1.xml");
             EXPECT_FALSE(has(part, "<mentions")) << part;
             // The text element must be followed directly by the end of the comment, which shows
             // the whole mentions element, with its declaration, is gone.
             EXPECT_TRUE(has(part, "</text></threadedComment>")) << part;
         },
         {}},
        {"chart title, category names and cached values",
         [](Style s) {
             // A chart with a name in its rich-text title, two names in the category string cache,
             // and a phone among the numeric cached values.
             Package p = workbook("<x:row r=\"1\">" + inline_cell("A1", "业绩") + "</x:row>", "", s);
             // The chart part is not related from any sheet here; it is found through its content
             // type and name, set below.
             p.set(
                 "xl/charts/chart1.xml",
                 restyle(
                     kDecl +
                         "<c:chartSpace{ns}><c:chart><c:title><c:tx><c:rich><a:bodyPr/><a:p><a:r><a:t>吴桂芬的业绩</a:t>"
                         "</a:r></a:p></c:rich></c:tx></c:title><c:plotArea><c:barChart><c:ser><c:cat><c:strRef>"
                         "<c:f>表一!$A$2:$A$3</c:f><c:strCache><c:ptCount val=\"2\"/><c:pt idx=\"0\"><c:v>吴桂芬</c:v>"
                         "</c:pt><c:pt idx=\"1\"><c:v>郑海涛</c:v></c:pt></c:strCache></c:strRef></c:cat><c:val>"
                         "<c:numRef><c:f>表一!$B$2:$B$3</c:f><c:numCache><c:formatCode>General</c:formatCode>"
                         "<c:ptCount val=\"2\"/><c:pt idx=\"0\"><c:v>13911112222</c:v></c:pt><c:pt idx=\"1\">"
                         "<c:v>5</c:v></c:pt></c:numCache></c:numRef></c:val></c:ser></c:barChart></c:plotArea>"
                         "</c:chart></c:chartSpace>",
                     s, "c"));
             // The chart's content type uses the drawingml prefix, not the spreadsheetml one.
             p.content_type("xl/charts/chart1.xml", kTypes + "drawingml.chart+xml");
             return p;
         },
         {{"吴桂芬", Kind::Person}, {"郑海涛", Kind::Person}, {"13911112222", Kind::Phone}},
         {},
         {"13911112222"},
         "业绩",
         [](const Parts& masked) {
             // ptCount stays 2 while the point at idx 0, which held the phone, is gone; the idx 1
             // point with 5 is kept as written. The phone's line is also in `lost`, since a
             // removed point cannot be brought back by restoring.
             const std::string chart = part_of(masked, "xl/charts/chart1.xml");
             EXPECT_TRUE(has(
                 chart, "<numCache><formatCode>General</formatCode><ptCount val=\"2\"/><pt idx=\"1\"><v>5</v></pt>"))
                 << "the point of the masked number goes, the others stay: " << chart;
         },
         {}},
        {"pivot cache, records and table",
         [](Style s) {
             // The cache definition holds names as shared string items and phones as numeric
             // shared items with min/max bounds. The records refer to those items by index, and
             // one record holds a free string with a name inside it.
             Package p = workbook("<x:row r=\"1\">" + inline_cell("A1", "透视") + "</x:row>", "", s);
             // The cache's source written in single quotes, as some writers do.
             p.set(
                 "xl/pivotCache/pivotCacheDefinition1.xml",
                 restyle(
                     kDecl +
                         "<x:pivotCacheDefinition{ns} r:id=\"rId1\" recordCount=\"2\"><x:cacheSource type='worksheet'>"
                         "<x:worksheetSource ref=\"A1:C3\" sheet=\"表一\"/></x:cacheSource><x:cacheFields count=\"3\">"
                         "<x:cacheField name=\"姓名\" numFmtId=\"0\"><x:sharedItems count=\"2\"><x:s v=\"钱伟\"/>"
                         "<x:s v=\"孙浩然\"/></x:sharedItems></x:cacheField><x:cacheField name=\"手机\" numFmtId=\"0\">"
                         "<x:sharedItems containsSemiMixedTypes=\"0\" containsString=\"0\" containsNumber=\"1\" "
                         "containsInteger=\"1\" minValue=\"13500001111\" maxValue=\"13600002222\" count=\"2\">"
                         "<x:n v=\"13500001111\"/><x:n v=\"13600002222\"/></x:sharedItems></x:cacheField>"
                         "<x:cacheField name=\"备注\" numFmtId=\"0\"><x:sharedItems/></x:cacheField></x:cacheFields>"
                         "</x:pivotCacheDefinition>",
                     s, "x"));
             // The first record's string contains a name, so the whole record must go. Its raw
             // text is listed in `lost` because restoring cannot bring it back.
             p.set(
                 "xl/pivotCache/pivotCacheRecords1.xml",
                 restyle(
                     kDecl +
                         "<x:pivotCacheRecords{ns} count=\"2\"><x:r><x:x v=\"0\"/><x:x v=\"0\"/><x:s v=\"组长：钱伟\"/></x:r>"
                         "<x:r><x:x v=\"1\"/><x:x v=\"1\"/><x:s v=\"无\"/></x:r></x:pivotCacheRecords>",
                     s, "x"));
             // The first row item carries its own display name through n, which also holds a
             // planted name.
             p.set(
                 "xl/pivotTables/pivotTable1.xml",
                 restyle(
                     kDecl +
                         "<x:pivotTableDefinition{ns} name=\"透视表1\" cacheId=\"1\" dataCaption=\"值\">"
                         "<x:location ref=\"E1:F3\" firstHeaderRow=\"1\" firstDataRow=\"1\" firstDataCol=\"1\"/>"
                         "<x:pivotFields count=\"3\"><x:pivotField axis=\"axisRow\" showAll=\"0\"><x:items count=\"3\">"
                         "<x:item n=\"孙浩然（组长）\" x=\"1\"/><x:item x=\"0\"/><x:item t=\"default\"/></x:items>"
                         "</x:pivotField><x:pivotField showAll=\"0\"/><x:pivotField showAll=\"0\"/></x:pivotFields>"
                         "</x:pivotTableDefinition>",
                     s, "x"));
             // The definition's r:id rId1 resolves to the records part only through this
             // relationship.
             p.relate("xl/pivotCache/pivotCacheDefinition1.xml", "rId1", "pivotCacheRecords", "pivotCacheRecords1.xml");
             p.content_type("xl/pivotCache/pivotCacheDefinition1.xml",
                            kTypes + "spreadsheetml.pivotCacheDefinition+xml");
             p.content_type("xl/pivotCache/pivotCacheRecords1.xml", kTypes + "spreadsheetml.pivotCacheRecords+xml");
             p.content_type("xl/pivotTables/pivotTable1.xml", kTypes + "spreadsheetml.pivotTable+xml");
             return p;
         },
         {{"钱伟", Kind::Person}, {"孙浩然", Kind::Person}, {"13500001111", Kind::Phone}, {"13600002222", Kind::Phone}},
         {},
         {"组长：钱伟"},
         "透视",
         [](const Parts& masked) {
             // After masking, the cache is flagged to refresh on load, and its record count drops
             // from 2 to 1 to match the single remaining record.
             const std::string definition = part_of(masked, "xl/pivotCache/pivotCacheDefinition1.xml");
             EXPECT_TRUE(has(definition, "refreshOnLoad=\"1\"")) << definition;
             EXPECT_TRUE(has(definition, "recordCount=\"1\"")) << definition;
             // minValue and maxValue held the phones themselves. Once the phones become
             // placeholder text, numeric bounds no longer apply, so no numeric items may remain.
             EXPECT_FALSE(has(definition, "minValue")) << "the bounds of masked numbers go: " << definition;
             EXPECT_FALSE(has(definition, "<n v=")) << "masked numbers become text items: " << definition;
             const std::string records = part_of(masked, "xl/pivotCache/pivotCacheRecords1.xml");
             // Record 2 is the only one left, unchanged, and the records' count is updated to 1.
             EXPECT_TRUE(has(records, "count=\"1\"><r><x v=\"1\"/><x v=\"1\"/><s v=\"无\"/></r></pivotCacheRecords>"))
                 << "the record with a hit is removed: " << records;
         },
         {}},
        {"headers, footers and validation messages",
         [](Style s) {
             // Places a name and a phone in a validation prompt, a name inside the formula1 list
             // literal, and both in header/footer strings. Those strings contain "&"-codes such as
             // &L, &"font", &12, &R and &P, so a masked value sits between formatting codes rather
             // than in plain text.
             return workbook(
                 "<x:row r=\"1\">" + inline_cell("A1", "考勤") + "</x:row>",
                 "<x:dataValidations count=\"1\"><x:dataValidation type=\"list\" sqref=\"C1\" "
                 "prompt=\"联系郑海涛 13322223333\" promptTitle=\"提示\"><x:formula1>\"郑海涛,其他\"</x:formula1>"
                 "</x:dataValidation></x:dataValidations><x:pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" "
                 "bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/><x:headerFooter><x:oddHeader>"
                 "&amp;L&amp;\"宋体,常规\"&amp;12制表：郑海涛&amp;R第&amp;P页</x:oddHeader>"
                 "<x:oddFooter>&amp;C电话 13322223333</x:oddFooter></x:headerFooter>",
                 s);
         },
         {{"郑海涛", Kind::Person}, {"13322223333", Kind::Phone}},
         {},
         {},
         "考勤",
         [](const Parts& masked) {
             // The list literal is masked in place; the other list item "其他" and the quoting stay
             // as they were.
             EXPECT_TRUE(has(part_of(masked, "xl/worksheets/sheet1.xml"), "<formula1>\"[人名1],其他\"</formula1>"));
         },
         {}},
        {"text box and alternative text of a drawing",
         [](Style s) {
             // The sheet points at its drawing through the drawing element with r:id rIdD.
             Package p =
                 workbook("<x:row r=\"1\">" + inline_cell("A1", "备注") + "</x:row>", "<x:drawing r:id=\"rIdD\"/>", s);
             // A text box anchored over cells, with a name in the shape's descr (alternative text)
             // and a name and an e-mail in two paragraphs of its text body.
             p.set(
                 "xl/drawings/drawing1.xml",
                 restyle(
                     kDecl +
                         "<xdr:wsDr{ns}><xdr:twoCellAnchor><xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff>"
                         "<xdr:row>1</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>4</xdr:col>"
                         "<xdr:colOff>0</xdr:colOff><xdr:row>5</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>"
                         "<xdr:sp macro=\"\" textlink=\"\"><xdr:nvSpPr><xdr:cNvPr id=\"2\" name=\"文本框 1\" "
                         "descr=\"冯晓东的照片说明\"/><xdr:cNvSpPr txBox=\"1\"/></xdr:nvSpPr><xdr:spPr><a:xfrm>"
                         "<a:off x=\"0\" y=\"0\"/><a:ext cx=\"2000000\" cy=\"800000\"/></a:xfrm><a:prstGeom prst=\"rect\">"
                         "<a:avLst/></a:prstGeom></xdr:spPr><xdr:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r>"
                         "<a:t>经办人：冯晓东</a:t></a:r></a:p><a:p><a:r><a:t>邮箱 fxd@example.com</a:t></a:r></a:p>"
                         "</xdr:txBody></xdr:sp><xdr:clientData/></xdr:twoCellAnchor></xdr:wsDr>",
                     s, "xdr"));
             p.relate("xl/worksheets/sheet1.xml", "rIdD", "drawing", "../drawings/drawing1.xml");
             p.content_type("xl/drawings/drawing1.xml", kTypes + "drawing+xml");
             return p;
         },
         {{"冯晓东", Kind::Person}, {"fxd@example.com", Kind::Email}},
         {},
         {},
         "备注",
         {},
         {}},
        {"a table's column names, masked with their header cells",
         [](Style s) {
             // A1 holds the same name as the table's first column, and B1 the same text as its
             // second. The column names and header cells are expected to be masked alike, which
             // check_masked and the shown "[人名1]" confirm.
             Package p = workbook("<x:row r=\"1\">" + inline_cell("A1", "蒋文斌") + inline_cell("B1", "电话") +
                                      "</x:row><x:row r=\"2\">" + inline_cell("A2", "是") +
                                      "<x:c r=\"B2\"><x:v>1</x:v></x:c></x:row>",
                                  "<x:tableParts count=\"1\"><x:tablePart r:id=\"rIdT\"/></x:tableParts>", s);
             p.set("xl/tables/table1.xml",
                   restyle(kDecl + "<x:table{ns} id=\"1\" name=\"表1\" displayName=\"表1\" ref=\"A1:B2\">"
                                   "<x:autoFilter ref=\"A1:B2\"/><x:tableColumns count=\"2\"><x:tableColumn id=\"1\" "
                                   "name=\"蒋文斌\"/><x:tableColumn id=\"2\" name=\"电话\"/></x:tableColumns>"
                                   "<x:tableStyleInfo name=\"TableStyleMedium2\" showRowStripes=\"1\"/></x:table>",
                           s, "x"));
             p.relate("xl/worksheets/sheet1.xml", "rIdT", "table", "../tables/table1.xml");
             p.content_type("xl/tables/table1.xml", kTypes + "spreadsheetml.table+xml");
             return p;
         },
         {{"蒋文斌", Kind::Person}},
         {},
         {},
         "[人名1]",
         [](const Parts& masked) {
             // The masked column name must equal the masked header cell text, "[人名1]".
             EXPECT_TRUE(has(part_of(masked, "xl/tables/table1.xml"), "<tableColumn id=\"1\" name=\"[人名1]\"/>"));
         },
         {}},
        {"cached cells of an external link",
         [](Style s) {
             // The external link keeps cached cells of another workbook: a string cell with a name
             // and a numeric cell with a phone.
             Package p = workbook("<x:row r=\"1\">" + inline_cell("A1", "引用") + "</x:row>", "", s);
             p.set(
                 "xl/externalLinks/externalLink1.xml",
                 restyle(
                     kDecl +
                         "<x:externalLink{ns}><x:externalBook r:id=\"rId1\"><x:sheetNames><x:sheetName "
                         "val=\"名单\"/></x:sheetNames><x:sheetDataSet><x:sheetData sheetId=\"0\"><x:row r=\"1\">"
                         "<x:cell r=\"A1\" t=\"str\"><x:v>蒋文斌</x:v></x:cell><x:cell r=\"B1\"><x:v>13566667777</x:v>"
                         "</x:cell></x:row></x:sheetData></x:sheetDataSet></x:externalBook></x:externalLink>",
                     s, "x"));
             p.content_type("xl/externalLinks/externalLink1.xml", kTypes + "spreadsheetml.externalLink+xml");
             return p;
         },
         {{"蒋文斌", Kind::Person}, {"13566667777", Kind::Phone}},
         {},
         {},
         "引用",
         [](const Parts& masked) {
             // The cached phone was a number; masking turns it into a string cell (t="str")
             // holding the phone placeholder.
             EXPECT_TRUE(has(part_of(masked, "xl/externalLinks/externalLink1.xml"),
                             "<cell r=\"B1\" t=\"str\"><v>[手机号1]</v></cell>"));
         },
         {}},
        {"a sheet name renamed wherever it is referred to",
         [](Style s) {
             // Sheet 2 is named after a person. B1 refers to it unquoted, quoted and inside an
             // INDIRECT string, and a hyperlink location refers to it quoted. Every one of these
             // must follow the rename.
             Package p = workbook("<x:row r=\"1\">" + inline_cell("A1", "目录") +
                                      "<x:c r=\"B1\" t=\"str\"><x:f>王秀兰!A1&amp;\"/\"&amp;'王秀兰'!A1&amp;"
                                      "INDIRECT(\"王秀兰!A1\")</x:f><x:v>?</x:v></x:c></x:row>",
                                  "<x:hyperlinks><x:hyperlink ref=\"A1\" location=\"'王秀兰'!A1\" display=\"目录\"/>"
                                  "</x:hyperlinks>",
                                  s);
             // The workbook is replaced with two sheets. A print area is scoped to sheet 2
             // (localSheetId 1) and refers to it by name, and a defined name holds the person's
             // name as a string literal, not as a sheet reference.
             p.set(
                 "xl/workbook.xml",
                 restyle(
                     kDecl +
                         "<x:workbook{ns}><x:sheets><x:sheet name=\"表一\" sheetId=\"1\" r:id=\"rId1\"/>"
                         "<x:sheet name=\"王秀兰\" sheetId=\"2\" r:id=\"rId2\"/></x:sheets><x:definedNames>"
                         "<x:definedName name=\"_xlnm.Print_Area\" localSheetId=\"1\">王秀兰!$A$1:$B$2</x:definedName>"
                         "<x:definedName name=\"联系人\">&quot;王秀兰&quot;</x:definedName>"
                         "</x:definedNames></x:workbook>",
                     s, "x"));
             // Sheet 2's A1 is "个人", and B1's formula reads it three times: "个人" & "/" & "个人" &
             // "个人" gives the shown "个人/个人个人".
             p.set("xl/worksheets/sheet2.xml",
                   sheet("<x:row r=\"1\">" + inline_cell("A1", "个人") + "</x:row>", "", s));
             // Sheet 2 needs both a relationship from the workbook and its own content type to be
             // opened as a sheet.
             p.relate("xl/workbook.xml", "rId2", "worksheet", "worksheets/sheet2.xml");
             p.content_type("xl/worksheets/sheet2.xml", kTypes + "spreadsheetml.worksheet+xml");
             // app.xml lists sheet names and the print-area name in TitlesOfParts, so the old
             // sheet name appears here too.
             p.set("docProps/app.xml",
                   restyle(
                       kDecl +
                           "<ep:Properties{ns}><ep:TitlesOfParts><vt:vector size=\"3\" baseType=\"lpstr\">"
                           "<vt:lpstr>表一</vt:lpstr><vt:lpstr>王秀兰</vt:lpstr><vt:lpstr>王秀兰!Print_Area</vt:lpstr>"
                           "</vt:vector></ep:TitlesOfParts></ep:Properties>",
                       s, "ep"));
             // An empty source relates from the package root rather than from a part.
             p.relate("", "rIdA", "extended-properties", "docProps/app.xml");
             p.content_type("docProps/app.xml", kTypes + "extended-properties+xml");
             return p;
         },
         {{"王秀兰", Kind::Person}},
         {},
         {},
         "个人/个人个人",  // the formula, recalculated through the renamed sheet
         [](const Parts& masked) {
             // A sheet name cannot hold "[" or "]", so the renamed sheet takes full-width
             // brackets. Every reference is then quoted. The defined name's string literal, by
             // contrast, is ordinary text and gets the usual "[人名1]".
             const std::string wb = part_of(masked, "xl/workbook.xml");
             EXPECT_TRUE(has(wb, "<sheet name=\"【人名1】\"")) << wb;
             EXPECT_TRUE(has(wb, ">'【人名1】'!$A$1:$B$2<")) << wb;
             EXPECT_TRUE(has(wb, "<definedName name=\"联系人\">&quot;[人名1]&quot;</definedName>")) << wb;
             const std::string sheet1 = part_of(masked, "xl/worksheets/sheet1.xml");
             EXPECT_TRUE(
                 has(sheet1, "<f>'【人名1】'!A1&amp;\"/\"&amp;'【人名1】'!A1&amp;INDIRECT(\"'【人名1】'!A1\")</f>"))
                 << sheet1;
             // Inside an attribute value the quotes around the sheet name are written as &apos;.
             EXPECT_TRUE(has(sheet1, "location=\"&apos;【人名1】&apos;!A1\"")) << sheet1;
             const std::string app = part_of(masked, "docProps/app.xml");
             // The vector's size attribute is not checked here, only the names: the renamed sheet
             // followed by its print area.
             EXPECT_TRUE(has(app, "<lpstr>【人名1】</lpstr><lpstr>'【人名1】'!Print_Area</lpstr>")) << app;
         },
         [](const Parts& restored) {
             // Restoring gives the sheet its original name again.
             EXPECT_TRUE(has(part_of(restored, "xl/workbook.xml"), "<sheet name=\"王秀兰\""));
         }},
    };
    return all;
}

// For every kind and style: read the package, mask it, check the masked entries, restore it from a
// reread of the copy, and compare the texts. The masked copies are saved so LibreOffice can open
// them all in one run at the end.
TEST(XlsxParts, EveryKindInEveryStyleIsMaskedAndRestored) {
    const test_files::TempDir tmp("quorl-xlsx-parts");
    const fs::path dir = tmp.path();
    // LibreOffice writes its CSV files into out, beside the saved copies.
    fs::create_directories(dir / "out");
    // Paired with each saved copy's path is the text its first sheet must show.
    std::vector<std::pair<fs::path, std::string>> copies;  // (file, what its first sheet shows)
    for (const XlKind& k : kinds()) {
        SCOPED_TRACE(k.what);
        // Holds the text read in the first style, so the other two styles of the same kind can be
        // compared against it.
        std::optional<std::string> first_text;
        for (Style style : {Style::Prefixed, Style::Ns0, Style::Default}) {
            SCOPED_TRACE(style_name(style));
            // The package is zipped and read from bytes, the same way any input reaches OfficeDoc.
            const std::string input = k.build(style).zip();
            auto doc = OfficeDoc::open_zip(FileKind::Excel, input);
            ASSERT_TRUE(doc.has_value()) << doc.error().full();
            if (!first_text) first_text = doc->text;
            EXPECT_EQ(doc->text, *first_text) << "every style reads the same text";
            // Only values marked in_text are required in the read text. The note author, for
            // example, is masked without being part of it.
            for (const Planted& p : k.planted)
                if (p.in_text) {
                    EXPECT_TRUE(has(doc->text, p.value)) << p.value << " is read:\n" << doc->text;
                }

            // The mapping is filled by masking and later lets restoring put the original values
            // back.
            mask::Mapping mapping;
            // The spans are found by locating the planted values in the read text, so masking here
            // gets exactly the planted hits and nothing else.
            auto masked = doc->write_masked(spans_of(doc->text, k.planted), mapping);
            ASSERT_TRUE(masked.has_value()) << masked.error().full();
            const Parts entries = entries_of(masked->bytes);
            for (const auto& [name, bytes] : entries) {
                for (const Planted& p : k.planted) {
                    EXPECT_FALSE(has(bytes, p.value)) << p.value << " left in " << name;
                    // Values can also appear percent-encoded, for example inside a target or
                    // location, so that form must be absent as well.
                    EXPECT_FALSE(has(bytes, percent_encoded(p.value))) << p.value << " left in " << name;
                }
                // `gone` covers raw forms that do not match a planted value, such as the date
                // serials behind a date text.
                for (const std::string& raw : k.gone) EXPECT_FALSE(has(bytes, raw)) << raw << " left in " << name;
                // Only XML and relationship entries are checked for well-formedness and
                // namespaces, since other entries, such as the .vml drawing, need not pass these
                // checks.
                if (name.ends_with(".xml") || name.ends_with(".rels")) {
                    EXPECT_TRUE(well_formed(bytes)) << name << ":\n" << bytes;
                    EXPECT_TRUE(every_element_namespaced(bytes)) << name << ":\n" << bytes;
                }
            }
            // Kind-specific checks run after the common ones, on the same unzipped entries.
            if (k.check_masked) k.check_masked(entries);

            // Restoring starts from the masked bytes read afresh, not from the in-memory document,
            // so it depends only on the copy and the mapping.
            auto reopened = OfficeDoc::open_zip(FileKind::Excel, masked->bytes);
            ASSERT_TRUE(reopened.has_value()) << reopened.error().full();
            auto restored = reopened->write_restored(mapping);
            ASSERT_TRUE(restored.has_value()) << restored.error().full();
            auto back = OfficeDoc::open_zip(FileKind::Excel, restored->bytes);
            ASSERT_TRUE(back.has_value()) << back.error().full();
            // Each lost line is removed from the original text together with its newline before
            // the comparison. In the chart kind, "13911112222\n" is cut out because the removed
            // chart point cannot come back. A lost line missing from the text stops the case.
            std::string expected = doc->text;
            for (const std::string& line : k.lost) {
                const std::size_t at = expected.find(line + "\n");
                ASSERT_NE(at, std::string::npos) << line;
                expected.erase(at, line.size() + 1);
            }
            EXPECT_EQ(back->text, expected) << "restoring gives the text back";
            if (k.check_restored) k.check_restored(entries_of(restored->bytes));

            // The running count of saved copies keeps the file names unique across kinds, and the
            // style name tells the three styles apart.
            const fs::path file = dir / (std::to_string(copies.size()) + "_" + style_name(style) + ".xlsx");
            std::ofstream(file, std::ios::binary) << masked->bytes;
            // Only the masked copy is saved; the restored one is not opened in LibreOffice.
            copies.emplace_back(file, k.shown);
        }
    }

    // LibreOffice opens every copy; its first sheet as CSV shows what it should.
    if (const auto soffice = test_soffice::find()) {
        // The check runs only when a LibreOffice binary is found. It converts the first sheet of
        // each copy to CSV using a profile kept inside the temporary directory. The filter name's
        // spaces and parentheses are escaped with backslashes because the command goes through the
        // shell by way of std::system.
        std::string command =
            soffice->string() + " -env:UserInstallation=file://" + (dir / "profile").string() +
            " --headless --convert-to csv:Text\\ -\\ txt\\ -\\ csv\\ \\(StarCalc\\):44,34,76 --outdir " +
            (dir / "out").string();
        // All copies go into a single conversion, which is much faster than starting LibreOffice
        // once per file.
        for (const auto& [file, shown] : copies) command += " " + file.string();
        // Output is discarded; success is judged by the exit status and by each expected CSV file
        // existing.
        command += " >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        for (const auto& [file, shown] : copies) {
            // LibreOffice names each CSV after its input with the extension replaced, so the
            // copy's stem finds its output.
            const fs::path out = dir / "out" / fs::path(file).filename().replace_extension("csv");
            ASSERT_TRUE(fs::exists(out)) << "LibreOffice opens " << file;
            std::ifstream in(out, std::ios::binary);
            const std::string csv((std::istreambuf_iterator<char>(in)), {});
            // The shown text is searched for in the CSV, not compared with it as a whole, because
            // the CSV also holds the sheet's other cells.
            EXPECT_TRUE(has(csv, shown)) << file << " shows " << shown << ":\n" << csv;
        }
    }
}

// Names that cannot be changed safely refuse the copy, naming the sheet or the name by its place
// (the name itself is what is to be hidden).
TEST(XlsxParts, NamesThatCannotBeRenamedRefuseTheCopy) {
    // Builds a prefixed one-sheet workbook and overwrites its workbook.xml with the given sheet
    // list and defined names. `tail` goes into sheet 1, and the result comes back already zipped.
    const auto book = [](const std::string& sheets, const std::string& names, const std::string& tail) {
        Package p = workbook("<x:row r=\"1\">" + inline_cell("A1", "目录") + "</x:row>", tail, Style::Prefixed);
        p.set("xl/workbook.xml",
              restyle(kDecl + "<x:workbook{ns}><x:sheets>" + sheets + "</x:sheets>" + names + "</x:workbook>",
                      Style::Prefixed, "x"));
        return p.zip();
    };
    // The first sheet entry, 表一, which every case below starts its sheet list with.
    const std::string two = "<x:sheet name=\"表一\" sheetId=\"1\" r:id=\"rId1\"/>";
    struct Case {
        const char* what;
        std::string zip;
        std::string value;
        std::string message;
    };
    // Each case plants the same name and expects masking to be refused with an exact message that
    // names the offending item by position.
    const Case cases[] = {
        {"a defined name holding a hit",
         book(two, "<x:definedNames><x:definedName name=\"王秀兰电话\">表一!$B$2</x:definedName></x:definedNames>", ""),
         "王秀兰", "第 1 个定义的名称含有要脱敏的内容，但名称无法安全改名；请在 Excel 的名称管理器里给它改名后再导出"},
        {"a sheet name too long once masked",
         book(two + "<x:sheet name=\"王秀兰" + std::string(27, 'a') + "\" sheetId=\"2\" r:id=\"rId1\"/>", "", ""),
         "王秀兰",
         "第 2 张工作表的名称含有要脱敏的内容，但改名后的名称超过 31 个字符或为空，无法安全改名；请在 Excel "
         "里给这张工作表改名后再导出"},
        {"a reference the renaming cannot reach",
         book(two + "<x:sheet name=\"王秀兰\" sheetId=\"2\" r:id=\"rId1\"/>", "",
              "<x:extLst><x:ext uri=\"{0}\"><x:note>见 王秀兰!A1</x:note></x:ext></x:extLst>"),
         "王秀兰",
         "第 2 张工作表的名称含有要脱敏的内容，但xl/worksheets/sheet1.xml 中还有无法改写的引用，无法安全改名；请在 "
         "Excel 里给这张工作表改名后再导出"},
    };
    // In each case masking, not opening, must fail.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = OfficeDoc::open_zip(FileKind::Excel, c.zip);
        ASSERT_TRUE(doc.has_value()) << doc.error().full();
        mask::Mapping mapping;
        // Only the name is planted, as a person, so the refusal must come from the one hit this
        // case is about.
        auto masked = doc->write_masked(spans_of(doc->text, {{c.value, Kind::Person}}), mapping);
        ASSERT_FALSE(masked.has_value());
        EXPECT_EQ(masked.error().full(), c.message);
        // The message points at the item by its number and part, so the value to be hidden never
        // appears in it.
        EXPECT_FALSE(has(masked.error().full(), c.value));
    }
}

// The text of a date cell and its way back to the serial number.
TEST(XlsxParts, DateTextsAndSerials) {
    // A serial's integer part counts days and its fraction is the time of day, as a share of 86400
    // seconds.
    struct Case {
        double serial;
        const char* text;
    };
    // 45000 + 29250/86400 is day 45000 plus 29250 s, which is 8 h 7 min 30 s. Seconds appear only
    // when nonzero, so 0.5 gives "12:00". An integer part of 0 leaves just the time, and a zero
    // fraction leaves just the date. Serial 1 is 1899-12-31, and 2958465 is 9999-12-31.
    const Case cases[] = {
        {31118, "1985-03-12"},   {45000.5, "2023-03-15 12:00"}, {45000 + 29250.0 / 86400, "2023-03-15 08:07:30"},
        {0.5, "12:00"},          {29250.0 / 86400, "08:07:30"}, {1, "1899-12-31"},
        {2958465, "9999-12-31"},
    };
    // Each serial must come back exactly, not just approximately, since EXPECT_EQ compares the
    // doubles bit for bit.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(xls::cell_date_text(c.serial), c.text);
        const auto back = xls::date_serial(c.text);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, c.serial);
    }
    // Rejected texts include an impossible day or month, unpadded fields, a "T" separator, an
    // out-of-range time, a bare "00:00", a placeholder, a two-digit year and a leading space.
    // date_serial accepts only the exact shapes cell_date_text writes.
    for (const char* text : {"1985-02-30", "1985-3-12", "1985-03-12 8:05", "1985-03-12T08:05", "25:61", "00:00",
                             "[日期1]", "85-03-12", "1985-13-01", " 1985-03-12"})
        EXPECT_FALSE(xls::date_serial(text).has_value()) << text;
}

// The styles of a workbook and the settings of a Word file are read as XML: a CDATA section
// elsewhere in the part no longer refuses the document, and a part that is not well-formed is
// refused by name.
TEST(XlsxParts, StylesAndSettingsAreReadAsXml) {
    // The CDATA section holds text that looks like markup. A part read as real XML must see it as
    // character data, not as another cell format.
    const std::string cdata = "<x:extLst><x:ext><![CDATA[<x:xf numFmtId=\"0\"/>]]></x:ext></x:extLst>";
    struct Case {
        const char* what;
        FileKind kind;
        std::string part, xml;
        std::string shown;    // a line the text holds when the document opens
        std::string refused;  // the message when it is refused
    };
    // kStyles with its closing tag cut off, the CDATA extension inserted, and the tag put back.
    // Format 176 must still apply, so A1's serial 31118 reads as "1985-03-12".
    const Case cases[] = {
        {"styles with a CDATA section", FileKind::Excel, "xl/styles.xml",
         restyle(kDecl + kStyles.substr(0, kStyles.size() - std::string("</x:styleSheet>").size()) + cdata +
                     "</x:styleSheet>",
                 Style::Prefixed, "x"),
         "1985-03-12", ""},
        {"styles that are not well-formed", FileKind::Excel, "xl/styles.xml",
         restyle(kDecl + "<x:styleSheet{ns}><x:cellXfs><x:xf numFmtId=\"14\"></x:cellXfs></x:styleSheet>",
                 Style::Prefixed, "x"),
         "", "xl/styles.xml 的 XML 格式有误，无法读取"},
        {"settings with a CDATA section", FileKind::Word, "word/settings.xml",
         restyle(kDecl + "<w:settings{ns}><w:docVars><w:docVar w:name=\"客户\" w:val=\"段誉 13712345678\"/>"
                         "</w:docVars><w:rsids><![CDATA[x]]></w:rsids></w:settings>",
                 Style::Prefixed, "w"),
         "段誉 13712345678", ""},
        {"settings that are not well-formed", FileKind::Word, "word/settings.xml",
         restyle(kDecl + "<w:settings{ns}><w:docVars><w:docVar w:val=\"段誉\"></w:docVars></w:settings>",
                 Style::Prefixed, "w"),
         "", "word/settings.xml 的 XML 格式有误，无法读取"},
    };
    // Cases with a `refused` message must fail to open with exactly that message. The others must
    // open and show their line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Package p = base(c.kind);
        // For Excel, a one-cell sheet uses style index 1, so the date text only appears if the
        // styles part was read correctly.
        if (c.kind == FileKind::Excel) {
            p.set("xl/worksheets/sheet1.xml",
                  sheet("<x:row r=\"1\"><x:c r=\"A1\" s=\"1\"><x:v>31118</x:v></x:c></x:row>", "", Style::Prefixed));
            p.relate("xl/workbook.xml", "rIdSt", "styles", "styles.xml");
            p.content_type(c.part, kTypes + "spreadsheetml.styles+xml");
        } else {
            // For Word, the settings part is reached from the main document through this
            // relationship.
            p.relate("word/document.xml", "rIdS", "settings", "settings.xml");
            p.content_type(c.part, kTypes + "wordprocessingml.settings+xml");
        }
        // The part is written last, after the relationship and content type that make it
        // reachable.
        p.set(c.part, c.xml);
        auto doc = OfficeDoc::open_zip(c.kind, p.zip());
        // Refusals name the part by its path, and the case ends there.
        if (!c.refused.empty()) {
            ASSERT_FALSE(doc.has_value());
            EXPECT_EQ(doc.error().full(), c.refused);
            continue;
        }
        ASSERT_TRUE(doc.has_value()) << doc.error().full();
        // The shown line only needs to occur somewhere in the read text.
        EXPECT_TRUE(doc->text.find(c.shown) != std::string::npos) << doc->text;
    }
}

}  // namespace
}  // namespace quorl
