// Masked copies that hold nothing of what they mask, whatever part of the package holds it: values
// masked once masked everywhere, embedded packages masked with the document, objects that cannot be
// checked emptied, the thumbnail dropped, and the final sweep of every entry, which fails closed.

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "package/package_internal.h"
#include "package/package.h"
#include "package/sweep.h"
#include "quorl/char_text.h"
#include "quorl/engine.h"
#include "quorl/mapping.h"
#include "quorl/office.h"
#include "quorl/package_road.h"
#include "quorl/ole.h"
#include "quorl/utf8.h"
#include "quorl/xml_escape.h"
#include "well_formed.h"
#include "zip_builder.h"

namespace quorl {
namespace {

using Parts = std::vector<std::pair<std::string, std::string>>;

const std::string kWns = R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")";
std::string wdoc(const std::string& body) {
    return "<w:document " + kWns + "><w:body>" + body + "</w:body></w:document>";
}
std::string wpara(const std::string& text) { return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>"; }

const std::string kSheetNs = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";
std::string workbook_parts_sheet(const std::string& cells) {
    return "<worksheet " + kSheetNs + "><sheetData><row r=\"1\">" + cells + "</row></sheetData></worksheet>";
}
Parts workbook(const std::string& cells, Parts more = {}) {
    Parts p = {
        {"xl/workbook.xml",
         "<workbook " + kSheetNs +
             R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
        {"xl/_rels/workbook.xml.rels",
         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)"},
        {"xl/worksheets/sheet1.xml", workbook_parts_sheet(cells)}};
    p.insert(p.end(), more.begin(), more.end());
    return p;
}
std::string inline_cell(const std::string& ref, const std::string& text) {
    return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

std::string utf16le_bom(const std::string& utf8) {
    std::string out = "\xFF\xFE";
    for (std::size_t i = 0; i < utf8.size();) {
        const auto d = utf8::decode_at(utf8, i);
        i += d.width;
        out += static_cast<char>(d.c & 0xFF);
        out += static_cast<char>((d.c >> 8) & 0xFF);
    }
    return out;
}
std::string utf16le(const std::string& utf8) { return utf16le_bom(utf8).substr(2); }

// Every entry of a package, nested packages opened too ("outer!/inner" names).
void all_entries(const std::string& bytes, const std::string& prefix,
                 std::vector<std::pair<std::string, std::string>>& out) {
    auto entries = office::read_zip(bytes);
    ASSERT_TRUE(entries.has_value()) << prefix << (entries ? "" : entries.error().full());
    for (std::size_t i = 0; i < entries->names.size(); ++i) {
        out.emplace_back(prefix + entries->names[i], entries->data[i]);
        if (entries->data[i].starts_with("PK\x03\x04"))
            all_entries(entries->data[i], prefix + entries->names[i] + "!/", out);
    }
}
std::map<std::string, std::string> entry_map(const std::string& bytes) {
    std::vector<std::pair<std::string, std::string>> list;
    all_entries(bytes, "", list);
    return {list.begin(), list.end()};
}

std::string percent_encoded(const std::string& v) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : v) {
        if (c < 0x80 && std::isalnum(c)) out += static_cast<char>(c);
        else out += std::string("%") + hex[c >> 4] + hex[c & 15];
    }
    return out;
}

// Where an entry still holds `value`, as an attacker looks for it: its bytes in UTF-8, XML-escaped,
// percent-encoded or UTF-16LE, or its text once the markup is stripped and references decoded.
bool holds(const std::string& bytes, const std::string& value) {
    for (const std::string& form : {value, xml::escape_keep_refs(value), percent_encoded(value), utf16le(value)})
        if (bytes.find(form) != std::string::npos) return true;
    if (!utf8::is_valid(bytes)) return false;
    std::string text;
    bool in_tag = false;
    for (char c : bytes) {
        if (c == '<') in_tag = true;
        else if (c == '>') in_tag = false;
        else if (!in_tag) text += c;
    }
    return unescape(text).find(value) != std::string::npos;
}

using test_xml::well_formed;

// The span of the first place of each value in the text: the others must be found by the export.
std::vector<Span> first_places(const std::string& text, const std::vector<std::pair<std::string, Kind>>& values) {
    const CharText ct(text);
    std::vector<Span> spans;
    for (const auto& [value, kind] : values) {
        const std::size_t at = text.find(value);
        EXPECT_NE(at, std::string::npos) << value << " is not in the document text";
        if (at == std::string::npos) continue;
        spans.push_back(Span{ct.ch(at), ct.ch(at + value.size()), kind, Source::Rule});
    }
    return spans;
}

// Detection of embedded packages in the tests: every place of the values given.
DetectEmbedded finding(std::vector<std::pair<std::string, Kind>> values) {
    return [values](const std::string& text) -> Result<std::vector<Span>> {
        const CharText ct(text);
        std::vector<Span> spans;
        for (const auto& [value, kind] : values)
            for (std::size_t at = text.find(value); at != std::string::npos; at = text.find(value, at + 1))
                spans.push_back(Span{ct.ch(at), ct.ch(at + value.size()), kind, Source::Rule});
        return spans;
    };
}

struct ExportCase {
    const char* what;
    FileKind kind;
    Parts parts;
    std::vector<std::pair<std::string, Kind>> values;  // masked at their first place in the text
    std::vector<std::string> hidden;                   // what no entry may hold afterwards
    // Entries whose text must come back whole after restoring (besides the document text).
    std::vector<std::string> restored_entries;
    std::vector<std::pair<std::string, Kind>> embedded_values = {};  // what detection finds in embedded packages
    // Chart number points and pivot records that held a value are removed from the copy (the
    // spreadsheet rebuilds them from the cells): the reopened and the restored texts lack them.
    bool rebuilt_on_open = false;
    std::vector<std::pair<std::string, std::string>> copy_holds = {};  // (entry, text) the masked copy must hold
};

const std::string kName = "王建国";
const std::string kPhone = "13812345678";

std::vector<ExportCase> export_cases() {
    const std::vector<std::pair<std::string, Kind>> name_phone = {{kName, Kind::Person}, {kPhone, Kind::Phone}};
    const std::string body = wpara("甲方：" + kName + "，电话 " + kPhone);
    const std::string nested_xlsx = test_zip::package(
        workbook(inline_cell("A1", "赵立新") + inline_cell("B1", kName) + inline_cell("C1", "13911112222")));
    return {
        {"a value masked once is masked where it stands again in the body",
         FileKind::Word,
         {{"word/document.xml", wdoc(body + wpara("由" + kName + "签字，回电 " + kPhone + "。"))}},
         name_phone,
         {kName, kPhone},
         {}},
        {"bound custom XML and a part nothing points at",
         FileKind::Word,
         {{"word/document.xml", wdoc(body)},
          {"customXml/item1.xml", "<root><party>" + kName + "</party><tel>" + kPhone + "</tel></root>"},
          {"word/unreferenced.xml", "<x><y>&#29579;&#24314;&#22269;</y></x>"}},
         name_phone,
         {kName, kPhone},
         {"customXml/item1.xml"}},
        {"custom XML items in UTF-16 are read, and written back in UTF-16",
         FileKind::Word,
         {{"word/document.xml", wdoc(body)},
          {"customXml/item1.xml", utf16le_bom("<?xml version=\"1.0\" encoding=\"UTF-16\"?><root><party>" + kName +
                                              "</party><tel>" + kPhone + "</tel><agent>赵立新</agent></root>")}},
         {{kName, Kind::Person}, {kPhone, Kind::Phone}, {"赵立新", Kind::Person}},
         {kName, kPhone, "赵立新"},
         {"customXml/item1.xml"}},
        {"the ns0 prefix and the default namespace are all one to the sweep",
         FileKind::Word,
         {{"word/document.xml", wdoc(body)},
          {"word/footnotes.xml",
           R"(<ns0:footnotes xmlns:ns0="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><ns0:p><ns0:r><ns0:t>)" +
               kName + "</ns0:t></ns0:r></ns0:p></ns0:footnotes>"},
          {"word/glossary/document.xml",
           R"(<document xmlns="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><body><p><r><t>)" +
               kPhone + "</t></r></p></body></document>"}},
         name_phone,
         {kName, kPhone},
         {"word/glossary/document.xml"}},
        {"a value split over runs, in alt text and in a simple field",
         FileKind::Word,
         {{"word/document.xml",
           wdoc(
               body +
               R"(<w:p><w:r><w:drawing><wp:docPr xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" id="1" name="图片 1" descr=")" +
               kName + R"(的照片" title="电话)" + kPhone +
               R"("/></w:drawing></w:r><w:fldSimple w:instr=" MERGEFIELD )" + kName +
               R"( "><w:r><w:t>x</w:t></w:r></w:fldSimple></w:p>)")},
          {"word/diagrams/data1.xml",
           R"(<dgm:dataModel xmlns:dgm="http://schemas.openxmlformats.org/drawingml/2006/diagram" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><dgm:ptLst><dgm:pt><dgm:t><a:p><a:r><a:rPr lang="zh-CN"/><a:t>王</a:t></a:r><a:r><a:t>建国，</a:t></a:r></a:p></dgm:t></dgm:pt></dgm:ptLst></dgm:dataModel>)"}},
         name_phone,
         {kName, kPhone},
         {}},
        {"comments, CDATA, percent escapes and a UTF-16 part",
         FileKind::Word,
         {{"word/document.xml", wdoc(body)},
          {"customXml/props16.xml",
           utf16le_bom("<?xml version=\"1.0\" encoding=\"UTF-16\"?><r><n>" + kName + "</n></r>")},
          {"word/extra.xml", "<x><!-- 作者 " + kName + " --><![CDATA[" + kPhone + "]]><a href=\"file:///" +
                                 percent_encoded(kName) + ".docx\"/></x>"},
          {"word/notes.txt", "联系人 " + kName + "\n"}},
         name_phone,
         {kName, kPhone},
         {"customXml/props16.xml"}},
        {"workbook: chart caches, pivot records, drawings and VML",
         FileKind::Excel,
         workbook(
             inline_cell("A1", kName) + inline_cell("B1", kPhone),
             {{"xl/charts/chart1.xml",
               R"(<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart"><c:strCache><c:pt idx="0"><c:v>)" +
                   kName + "</c:v></c:pt></c:strCache><c:numCache><c:pt idx=\"0\"><c:v>" + kPhone +
                   "</c:v></c:pt></c:numCache></c:chartSpace>"},
              {"xl/pivotCache/pivotCacheRecords1.xml", "<pivotCacheRecords " + kSheetNs + "><r><s v=\"" + kName +
                                                           "\"/><n v=\"" + kPhone + "\"/></r></pivotCacheRecords>"},
              {"xl/drawings/vmlDrawing1.vml",
               "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\"><v:shape><v:textbox><div><font>王</font><font>建国</font></div></v:textbox></v:shape></xml>"}}),
         name_phone,
         {kName, kPhone},
         {},
         {},
         true},
        {"a formula result of a type the cell reader does not know as text (a date as text) is read and masked",
         FileKind::Excel,
         {{"xl/workbook.xml",
           "<workbook " + kSheetNs +
               R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="S" sheetId="1" r:id="rId1"/><sheet name="T" sheetId="2" r:id="rId2"/></sheets><calcPr calcId="191029"/></workbook>)"},
          {"xl/_rels/workbook.xml.rels",
           R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/contacts.xml"/></Relationships>)"},
          // The phone number stands in a header, so no cell of the read sheets changes.
          {"xl/worksheets/sheet1.xml", "<worksheet " + kSheetNs + "><sheetData/><headerFooter><oddHeader>" + kName +
                                           " " + kPhone + "</oddHeader></headerFooter></worksheet>"},
          // The formula's result is of the date type, written as text: read like a text result.
          {"xl/worksheets/contacts.xml",
           workbook_parts_sheet(R"(<c r="A1" t="d"><f>S!B1</f><v>)" + kPhone + "</v></c>")}},
         name_phone,
         {kName, kPhone},
         {},
         {},
         false,
         {{"xl/worksheets/contacts.xml", R"(<c r="A1" t="str"><f>S!B1</f><v>[手机号1]</v></c>)"}}},
        {"presentation: SmartArt and a picture's name",
         FileKind::PowerPoint,
         {{"ppt/slides/slide1.xml",
           R"(<p:sld xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><p:cSld><p:spTree><p:sp><p:nvSpPr><p:cNvPr id="2" name=")" +
               kName + R"("/></p:nvSpPr><p:txBody><a:p><a:r><a:t>)" + kName + " " + kPhone +
               "</a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:sld>"},
          {"ppt/diagrams/data1.xml",
           R"(<dgm:dataModel xmlns:dgm="http://schemas.openxmlformats.org/drawingml/2006/diagram" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><a:t>)" +
               kName + "</a:t><a:t>" + kPhone + "</a:t></dgm:dataModel>"}},
         name_phone,
         {kName, kPhone},
         {"ppt/diagrams/data1.xml"}},
        {"an embedded workbook is masked with the document, its own values too",
         FileKind::Word,
         {{"word/document.xml", wdoc(body)}, {"word/embeddings/Microsoft_Excel_Worksheet.xlsx", nested_xlsx}},
         name_phone,
         {kName, kPhone, "赵立新", "13911112222"},
         {},
         {{"赵立新", Kind::Person}, {"13911112222", Kind::Phone}}},
    };
}

TEST(Sweep, MaskedCopiesHoldNoValueAnywhereAndRestore) {
    for (const ExportCase& c : export_cases()) {
        SCOPED_TRACE(c.what);
        auto doc = OfficeDoc::open_zip(c.kind, test_zip::package(c.parts));
        ASSERT_TRUE(doc.has_value()) << doc.error().full();
        mask::Mapping mapping;
        auto copy = doc->write_masked(first_places(doc->text, c.values), mapping, finding(c.embedded_values));
        ASSERT_TRUE(copy.has_value()) << copy.error().full();

        const auto entries = entry_map(copy->bytes);
        for (const auto& [name, bytes] : entries) {
            for (const auto& value : c.hidden) EXPECT_FALSE(holds(bytes, value)) << value << " in " << name;
            if ((name.ends_with(".xml") || name.ends_with(".rels") || name.ends_with(".vml")) &&
                !bytes.starts_with("\xFF\xFE")) {
                EXPECT_TRUE(well_formed(bytes)) << name << ": " << bytes;
            }
        }
        for (const auto& [name, text] : c.copy_holds)
            EXPECT_NE(entries.at(name).find(text), std::string::npos)
                << name << " holds " << text << ": " << entries.at(name);
        // The masked text shows every place of a value masked, not only the first.
        for (const auto& [value, kind] : c.values) EXPECT_EQ(copy->text.find(value), std::string::npos) << value;

        auto masked = OfficeDoc::open_zip(c.kind, copy->bytes);
        ASSERT_TRUE(masked.has_value()) << masked.error().full();
        if (!c.rebuilt_on_open) {
            EXPECT_EQ(masked->text, copy->text);
        }
        auto restored = masked->write_restored(mapping);
        ASSERT_TRUE(restored.has_value()) << restored.error().full();
        auto back = OfficeDoc::open_zip(c.kind, restored->bytes);
        ASSERT_TRUE(back.has_value());
        if (c.rebuilt_on_open) EXPECT_TRUE(back->text.starts_with(kName + "\t" + kPhone)) << back->text;
        else EXPECT_EQ(back->text, doc->text);
        const auto back_entries = entry_map(restored->bytes);
        for (const auto& name : c.restored_entries) {
            const auto original =
                std::find_if(c.parts.begin(), c.parts.end(), [&](const auto& p) { return p.first == name; });
            ASSERT_NE(original, c.parts.end());
            EXPECT_EQ(back_entries.at(name), original->second) << name;
        }
        // A restored copy keeps no placeholder the mapping knows, nested packages included.
        for (const auto& [name, bytes] : back_entries)
            for (const auto& [placeholder, value] : mapping.entries)
                EXPECT_FALSE(holds(bytes, placeholder)) << placeholder << " in " << name;
    }
}

TEST(Sweep, EmbeddedPackagesWithoutDetectionGetTheRuleDetectors) {
    const std::string nested =
        test_zip::package(workbook(inline_cell("A1", "联系电话 13911112222") + inline_cell("B1", kName)));
    auto doc =
        OfficeDoc::open_zip(FileKind::Word, test_zip::package({{"word/document.xml", wdoc(wpara("甲方：" + kName))},
                                                               {"word/embeddings/sheet.xlsx", nested}}));
    ASSERT_TRUE(doc.has_value());
    mask::Mapping mapping;
    auto copy = doc->write_masked(first_places(doc->text, {{kName, Kind::Person}}), mapping);
    ASSERT_TRUE(copy.has_value()) << copy.error().full();
    const auto entries = entry_map(copy->bytes);
    for (const auto& [name, bytes] : entries)
        for (const std::string& value : {kName, std::string("13911112222")})
            EXPECT_FALSE(holds(bytes, value)) << value << " in " << name;
    EXPECT_TRUE(copy->notices.empty());
}

TEST(Sweep, ObjectsThatCannotBeCheckedAreEmptiedAndNamed) {
    // An OLE object (a compound file) and its preview picture, a metafile that draws the object's text.
    std::string emf(88, '\0');
    emf[0] = 1;
    emf[4] = 88;
    emf[40] = ' ', emf[41] = 'E', emf[42] = 'M', emf[43] = 'F';
    emf += utf16le("赵立新 " + kPhone);
    const std::string ole =
        std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0') + utf16le("赵立新");
    const std::string document = wdoc(
        wpara("甲方：" + kName + "，电话 " + kPhone) +
        R"(<w:p><w:r><w:object xmlns:v="urn:schemas-microsoft-com:vml" xmlns:o="urn:schemas-microsoft-com:office:office" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><v:shape><v:imagedata r:id="rId3"/></v:shape><o:OLEObject ProgID="Word.Document.8" r:id="rId2"/></w:object></w:r></w:p>)");
    const Parts parts = {
        {"[Content_Types].xml",
         R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="jpeg" ContentType="image/jpeg"/><Override PartName="/docProps/thumbnail.jpeg" ContentType="image/jpeg"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>)"},
        {"_rels/.rels",
         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/thumbnail" Target="docProps/thumbnail.jpeg"/></Relationships>)"},
        {"docProps/thumbnail.jpeg", "\xFF\xD8\xFF\xE0 a picture of the first page"},
        {"word/document.xml", document},
        {"word/_rels/document.xml.rels",
         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/oleObject" Target="embeddings/oleObject1.bin"/><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="media/image1.emf"/></Relationships>)"},
        {"word/embeddings/oleObject1.bin", ole},
        {"word/media/image1.emf", emf},
    };
    auto doc = OfficeDoc::open_zip(FileKind::Word, test_zip::package(parts));
    ASSERT_TRUE(doc.has_value());
    mask::Mapping mapping;
    auto copy = doc->write_masked(first_places(doc->text, {{kName, Kind::Person}, {kPhone, Kind::Phone}}), mapping);
    ASSERT_TRUE(copy.has_value()) << copy.error().full();
    const auto entries = entry_map(copy->bytes);

    EXPECT_FALSE(entries.contains("docProps/thumbnail.jpeg"));
    EXPECT_EQ(entries.at("_rels/.rels").find("thumbnail"), std::string::npos) << entries.at("_rels/.rels");
    EXPECT_EQ(entries.at("[Content_Types].xml").find("thumbnail"), std::string::npos);
    EXPECT_NE(entries.at("[Content_Types].xml").find(R"(Extension="jpeg")"), std::string::npos) << "the Default stays";

    // The OLE object is an empty storage now, and its preview a blank metafile of the same frame.
    const std::string& object = entries.at("word/embeddings/oleObject1.bin");
    EXPECT_FALSE(holds(object, "赵立新"));
    auto storage = Ole::open(object);
    EXPECT_TRUE(storage.has_value()) << (storage ? "" : storage.error().full());
    const std::string& preview = entries.at("word/media/image1.emf");
    EXPECT_FALSE(holds(preview, "赵立新"));
    EXPECT_EQ(preview.substr(8, 32), emf.substr(8, 32));
    ASSERT_EQ(copy->notices.size(), 2u);
    EXPECT_NE(copy->notices[0].find("word/embeddings/oleObject1.bin"), std::string::npos) << copy->notices[0];
    EXPECT_NE(copy->notices[1].find("word/media/image1.emf"), std::string::npos) << copy->notices[1];
}

TEST(Sweep, RefusesWhatItCannotRewrite) {
    struct Case {
        const char* what;
        std::pair<std::string, std::string> part;
    };
    const Case cases[] = {
        {"a processing instruction", {"customXml/item1.xml", "<?mso-contentType 联系人" + kName + "?><r/>"}},
        {"a document type declaration", {"word/x.xml", "<!DOCTYPE r [<!ENTITY n \"" + kName + "\">]><r/>"}},
        {"a part too damaged to read as markup", {"word/x.xml", "<r><n a=\"" + kName + "</r>"}},
        {"a comment that cannot hold the replacement", {"word/x.xml", "<r><!-- " + kName + " --></r>"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = OfficeDoc::open_zip(
            FileKind::Word, test_zip::package({{"word/document.xml", wdoc(wpara("甲方：" + kName))}, c.part}));
        ASSERT_TRUE(doc.has_value()) << doc.error().full();
        mask::Mapping mapping;
        // A replacement of the user's own that a comment cannot hold.
        if (c.part.second.find("<!--") != std::string::npos) mapping.set_custom(Kind::Person, kName, "某--某");
        auto copy = doc->write_masked(first_places(doc->text, {{kName, Kind::Person}}), mapping);
        ASSERT_FALSE(copy.has_value());
        EXPECT_NE(copy.error().full().find(c.part.first), std::string::npos) << copy.error().full();
    }
}

// A cell typed as a shared string, a boolean or an error holds only an index, 0 or 1, or an error code;
// a value of another form there, a date written as text and a type the reader does not know are read
// as text (detected and masked), never carried through the copy unread. The harmless forms stay.
TEST(Sweep, CellsWhoseValueTheirTypeDoesNotAllowAreReadAndMasked) {
    struct Case {
        const char* what;
        std::string cell;
        std::string value;  // read and masked; empty: nothing read, the cell stays as it was
    };
    const Case cases[] = {
        {"an error cell holding a phone", R"(<c r="A1" t="e"><v>)" + kPhone + "</v></c>", kPhone},
        {"a formula whose error result holds a phone", R"(<c r="A1" t="e"><f>A2</f><v>)" + kPhone + "</v></c>", kPhone},
        {"a boolean cell holding a name", R"(<c r="A1" t="b"><v>)" + kName + "</v></c>", kName},
        {"a shared-string cell holding a name, not an index", R"(<c r="A1" t="s"><v>)" + kName + "</v></c>", kName},
        {"a date written as text", R"(<c r="A1" t="d"><v>1990-05-12</v></c>)", "1990-05-12"},
        {"a type the reader does not know", R"(<c r="A1" t="x"><v>)" + kPhone + "</v></c>", kPhone},
        {"an error code", R"(<c r="A1" t="e"><v>#N/A</v></c>)", ""},
        {"a formula's error code", R"(<c r="A1" t="e"><f>1/0</f><v>#DIV/0!</v></c>)", ""},
        {"a boolean", R"(<c r="A1" t="b"><v>1</v></c>)", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto doc =
            OfficeDoc::open_zip(FileKind::Excel, test_zip::package(workbook(c.cell + inline_cell("B1", "备注"))));
        ASSERT_TRUE(doc.has_value()) << doc.error().full();
        mask::Mapping mapping;
        std::vector<std::pair<std::string, Kind>> values;
        if (!c.value.empty()) values.emplace_back(c.value, Kind::Phone);
        auto copy = doc->write_masked(first_places(doc->text, values), mapping);
        ASSERT_TRUE(copy.has_value()) << copy.error().full();
        const std::string sheet = entry_map(copy->bytes).at("xl/worksheets/sheet1.xml");
        EXPECT_TRUE(well_formed(sheet)) << sheet;
        if (c.value.empty()) {
            EXPECT_NE(sheet.find(c.cell), std::string::npos) << sheet;
        } else {
            EXPECT_FALSE(holds(sheet, c.value)) << sheet;
            EXPECT_NE(copy->text.find("[手机号1]"), std::string::npos) << copy->text;
        }
    }
}

// The sweep on its own: what counts as a place of a value, and what it leaves alone.
TEST(Sweep, PlacesOfValues) {
    struct Case {
        const char* what;
        const char* part;
        std::string in, out;
    };
    const std::vector<std::pair<std::string, std::string>> pairs = {{"Tom", "[人名1]"},    {"12345", "[数值1]"},
                                                                    {"张", "[人名2]"},     {"Microsoft", "[机构1]"},
                                                                    {kPhone, "[手机号1]"}, {"王五", "[人名3]"}};
    const office::ValueSeeker seeker(pairs);
    const Case cases[] = {
        {"a short ASCII value counts as a word only", "word/x.xml", "<a>Tom Li, Tomato, atom</a>",
         "<a>[人名1] Li, Tomato, atom</a>"},
        {"numbers under six digits and single characters are never looked for", "word/x.xml", "<a>12345 张</a>", ""},
        {"names and namespaces are markup", "word/x.xml",
         R"(<Tom xmlns:Tom="http://schemas.microsoft.com/office/Tom" Tom="Tom">x</Tom>)",
         R"(<Tom xmlns:Tom="http://schemas.microsoft.com/office/Tom" Tom="[人名1]">x</Tom>)"},
        {"split over runs: the replacement goes where the value begins", "word/x.xml",
         "<w:p><w:r><w:t>甲王</w:t></w:r><w:r><w:t>五乙</w:t></w:r></w:p>",
         "<w:p><w:r><w:t>甲[人名3]</w:t></w:r><w:r><w:t>乙</w:t></w:r></w:p>"},
        {"but not over a paragraph or a cell", "word/x.xml", "<w:p><w:t>王</w:t></w:p><w:p><w:t>五</w:t></w:p>", ""},
        {"a run left with a space at its edge keeps it", "word/x.xml", "<w:t>王五 </w:t><w:t>五</w:t>",
         "<w:t xml:space=\"preserve\">[人名3] </w:t><w:t>五</w:t>"},
        {"attribute values decoded and written back escaped", "word/x.xml", "<a b='&#x738B;五&apos;s'/>",
         "<a b='[人名3]&apos;s'/>"},
        {"a number cell takes text only as an inline string; so does a shared-string cell holding no index",
         "xl/worksheets/sheet1.xml",
         R"(<c r="B2" s="3"><v>13812345678</v></c><c r="C2"><f>B2</f><v>13812345678</v></c><c r="D2" t="s"><v>13812345678</v></c><c r="E2" t="s"><v>12</v></c>)",
         R"(<c r="B2" s="3" t="inlineStr"><is><t xml:space="preserve">[手机号1]</t></is></c><c r="C2"><f>B2</f></c><c r="D2" t="inlineStr"><is><t xml:space="preserve">[手机号1]</t></is></c><c r="E2" t="s"><v>12</v></c>)"},
        {"a formula's string result is text", "xl/worksheets/sheet1.xml",
         R"(<c r="A1" t="str"><f>X</f><v>王五</v></c>)", R"(<c r="A1" t="str"><f>X</f><v>[人名3]</v></c>)"},
        {"a short value glued to a masked one stands alone after it", "word/x.xml", "<a>Tom13812345678</a>",
         "<a>[人名1][手机号1]</a>"},
        {"plain and percent-escaped in one text", "word/x.xml", "<a>王五 x.cn/%E7%8E%8B%E4%BA%94</a>",
         "<a>[人名3] x.cn/[人名3]</a>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto swept = office::sweep_xml(c.part, c.in, seeker);
        ASSERT_TRUE(swept.has_value()) << swept.error().full();
        EXPECT_EQ(swept->value_or(""), c.out);
    }
}

// Files made by LibreOffice with a workbook embedded as an object (sources/make_embedded.sh).
TEST(Sweep, RealFilesWithAnEmbeddedWorkbook) {
    for (const char* name : {"embedded.docx", "embedded.pptx"}) {
        SCOPED_TRACE(name);
        auto doc = OfficeDoc::open(std::filesystem::path(QUORL_FIXTURES) / "office" / name);
        ASSERT_TRUE(doc.has_value()) << doc.error().full();
        Engine engine = Engine::create();
        const DetectEmbedded detect = [&](const std::string& embedded) { return engine.detect_with(embedded, false); };
        mask::Mapping mapping;
        auto copy = doc->write_masked(*engine.detect_with(doc->text, false), mapping, detect);
        ASSERT_TRUE(copy.has_value()) << copy.error().full();
        // The workbook's own phone number, found only there, is masked too; nothing masked is left.
        EXPECT_TRUE(std::any_of(mapping.entries.begin(), mapping.entries.end(),
                                [](const auto& e) { return e.second == "13911112222"; }));
        for (const auto& [entry, bytes] : entry_map(copy->bytes))
            for (const auto& [placeholder, value] : mapping.entries)
                if (utf8::char_count(value) >= 2) {
                    EXPECT_FALSE(holds(bytes, value)) << value << " in " << entry;
                }
        ASSERT_EQ(copy->notices.size(), 1u);
        EXPECT_NE(copy->notices[0].find("预览图"), std::string::npos) << copy->notices[0];

        // Restoring gives back the text of the document and of its workbook.
        auto restored = OfficeDoc::open_zip(doc->kind, copy->bytes)->write_restored(mapping);
        ASSERT_TRUE(restored.has_value()) << restored.error().full();
        auto back = OfficeDoc::open_zip(doc->kind, restored->bytes);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->text, doc->text);
        for (std::size_t i = 0; i < doc->package()->names.size(); ++i) {
            if (!doc->package()->names[i].ends_with(".xlsx")) continue;
            const auto at =
                std::find(back->package()->names.begin(), back->package()->names.end(), doc->package()->names[i]);
            ASSERT_NE(at, back->package()->names.end());
            EXPECT_EQ(
                OfficeDoc::open_zip(FileKind::Excel, back->package()->data[at - back->package()->names.begin()])->text,
                OfficeDoc::open_zip(FileKind::Excel, doc->package()->data[i])->text);
        }
    }
}

TEST(Scrub, ConnectionPasswordsAndUserNamesInPaths) {
    struct Case {
        const char* what;
        const char* name;
        std::string in, out;
    };
    const Case cases[] = {
        {"a workbook's connection loses its password, not its user", "xl/connections.xml",
         R"(<dbPr connection="Provider=SQLOLEDB;Password=s3cr;et;User ID=sa;Jet OLEDB:Database Password=&quot;a;b&quot;;PWD = x"/>)",
         R"(<dbPr connection="Provider=SQLOLEDB;Password=;et;User ID=sa;Jet OLEDB:Database Password=;PWD = "/>)"},
        {"a mail merge's data source", "word/settings.xml", R"(<w:connectString w:val="DSN=x;Pwd='p;w'"/>)",
         R"(<w:connectString w:val="DSN=x;Pwd="/>)"},
        {"a connection in single quotes, its password in double quotes", "xl/connections.xml",
         R"(<dbPr connection='Provider=x;Password="a;b";User ID=sa' command='Password=&apos;c&apos;'/>)",
         R"(<dbPr connection='Provider=x;Password=;User ID=sa' command='Password='/>)"},
        {"an empty password leaves the attributes after it alone", "xl/connections.xml",
         R"(<dbPr connection='Password=' command='SELECT 1' x="Pwd=" y="z"/>)",
         R"(<dbPr connection='Password=' command='SELECT 1' x="Pwd=" y="z"/>)"},
        {"a password in other parts is the document's text", "word/document.xml", "<w:t>Password=abc</w:t>",
         "<w:t>Password=abc</w:t>"},
        {"user names in paths", "xl/workbook.xml",
         R"(<x15ac:absPath url="C:\Users\zhangsan\Desktop\"/><a t='/Users/李雪梅/Documents/a.xlsx' u="file:///home/wang/x" v="D:/Documents and Settings/Li Lei/x"/>)",
         R"(<x15ac:absPath url="C:\Users\user\Desktop\"/><a t='/Users/user/Documents/a.xlsx' u="file:///home/user/x" v="D:/Documents and Settings/user/x"/>)"},
        {"a relative path to another drive", "word/_rels/document.xml.rels",
         R"(<Relationship Target="../../C:/Users/zhangsan/Desktop/a.xlsx" TargetMode="External"/>)",
         R"(<Relationship Target="../../C:/Users/user/Desktop/a.xlsx" TargetMode="External"/>)"},
        {"a web address with /home/ is no path", "word/_rels/document.xml.rels",
         R"(<Relationship Target="https://x.cn/home/page" TargetMode="External"/>)",
         R"(<Relationship Target="https://x.cn/home/page" TargetMode="External"/>)"},
        {"field instructions, the text of the document stays", "word/document.xml",
         R"(<w:instrText> INCLUDEPICTURE "C:\\Users\\zhang\\a.png" </w:instrText><w:t>C:\Users\zhang</w:t>)",
         R"(<w:instrText> INCLUDEPICTURE "C:\\Users\\user\\a.png" </w:instrText><w:t>C:\Users\zhang</w:t>)"},
        {"an external workbook link all through", "xl/externalLinks/externalLink1.xml",
         "<x><y>/Users/zhang/Book.xlsx</y></x>", "<x><y>/Users/user/Book.xlsx</y></x>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(office::scrub_part(c.name, c.in), c.out);
    }
}

TEST(Sweep, PlaceholdersOfRestoredCopies) {
    mask::Mapping mapping;
    mapping.entries["[人名1]"] = "王五";
    mapping.entries["[手机号1]"] = "13812345678";
    const office::PlaceholderSeeker seeker(mapping);
    struct Case {
        const char* what;
        std::string in, out;
    };
    const Case cases[] = {
        {"every bracket form, split over runs",
         "<w:p><w:r><w:t>【人名</w:t></w:r><w:r><w:t> 1】与［手机号1］</w:t></w:r></w:p>",
         "<w:p><w:r><w:t>王五</w:t></w:r><w:r><w:t>与13812345678</w:t></w:r></w:p>"},
        {"placeholders the mapping lacks stay", R"(<a b="[人名2]">[机构1]</a>)", ""},
        {"plain and percent-escaped in one text", "<a>[人名1] x.cn/%5B%E4%BA%BA%E5%90%8D1%5D</a>",
         "<a>王五 x.cn/王五</a>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto swept = office::sweep_xml("word/x.xml", c.in, seeker);
        ASSERT_TRUE(swept.has_value()) << swept.error().full();
        EXPECT_EQ(swept->value_or(""), c.out);
    }
}

// Random documents made of the part kinds: whatever the parts, no masked value survives anywhere.
TEST(Sweep, RandomDocumentsHoldNoMaskedValue) {
    const std::vector<std::string> names = {"王建国", "李雪梅", "赵立新", "欧阳明月"};
    const std::vector<std::string> phones = {"13812345678", "13911112222", "15000000001"};
    // Places a value can stand in, each a part of its own.
    const std::vector<std::function<std::pair<std::string, std::string>(int, const std::string&)>> kinds = {
        [](int i, const std::string& v) {
            return std::make_pair("customXml/item" + std::to_string(i) + ".xml", "<r><v>" + v + "</v></r>");
        },
        [](int i, const std::string& v) {
            const std::size_t cut = utf8::decode_at(v, 0).width;
            return std::make_pair(
                "word/diagrams/layout" + std::to_string(i) + ".xml",
                "<d xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:p><a:r><a:t>" +
                    v.substr(0, cut) + "</a:t></a:r><a:r><a:t>" + v.substr(cut) + "</a:t></a:r></a:p></d>");
        },
        [](int i, const std::string& v) {
            return std::make_pair("word/x" + std::to_string(i) + ".xml", "<r a=\"" + xml::escape_keep_refs(v) + "\"/>");
        },
        [](int i, const std::string& v) {
            return std::make_pair("word/c" + std::to_string(i) + ".xml",
                                  "<r><![CDATA[" + v + "]]><!-- " + v + " --></r>");
        },
        [](int i, const std::string& v) {
            return std::make_pair("word/_rels/p" + std::to_string(i) + ".xml.rels",
                                  "<Relationships><Relationship Id=\"a\" Target=\"https://x.cn/" + percent_encoded(v) +
                                      "\"/></Relationships>");
        },
        [](int i, const std::string& v) {
            return std::make_pair("customXml/u" + std::to_string(i) + ".xml", utf16le_bom("<r>" + v + "</r>"));
        },
        [](int i, const std::string& v) {
            std::string ref;
            for (std::size_t k = 0; k < v.size();) {
                const auto d = utf8::decode_at(v, k);
                k += d.width;
                ref += "&#" + std::to_string(static_cast<unsigned>(d.c)) + ";";
            }
            return std::make_pair("word/n" + std::to_string(i) + ".xml", "<r><t>" + ref + "</t></r>");
        },
    };
    std::mt19937 rng(46);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::string body;
        std::vector<std::pair<std::string, Kind>> values;
        Parts parts;
        const int n = 1 + static_cast<int>(rng() % 3);
        for (int k = 0; k < n; ++k) {
            const bool person = rng() % 2;
            const std::string& v = person ? names[rng() % names.size()] : phones[rng() % phones.size()];
            body += wpara("第" + std::to_string(k) + "项：" + v);
            if (std::none_of(values.begin(), values.end(), [&](const auto& p) { return p.first == v; }))
                values.emplace_back(v, person ? Kind::Person : Kind::Phone);
        }
        for (int p = 0; p < 4; ++p) {
            const auto& value = values[rng() % values.size()].first;
            parts.push_back(kinds[rng() % kinds.size()](round * 10 + p, value));
        }
        parts.insert(parts.begin(), {"word/document.xml", wdoc(body)});
        auto doc = OfficeDoc::open_zip(FileKind::Word, test_zip::package(parts));
        ASSERT_TRUE(doc.has_value()) << doc.error().full();
        mask::Mapping mapping;
        mapping.style = round % 3 == 0 ? mask::Style::Partial : mask::Style::Placeholder;
        auto copy = doc->write_masked(first_places(doc->text, values), mapping);
        ASSERT_TRUE(copy.has_value()) << copy.error().full();
        for (const auto& [name, bytes] : entry_map(copy->bytes))
            for (const auto& [value, kind] : values) EXPECT_FALSE(holds(bytes, value)) << value << " in " << name;
    }
}

}  // namespace
}  // namespace quorl
