// Opening documents: file kinds, XML text, Word/PowerPoint/Excel text extraction with the text map,
// and the refusals of damaged and hostile input.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "package/package_internal.h"
#include "quorl/char_text.h"
#include "quorl/engine.h"
#include "quorl/files.h"
#include "quorl/mapping.h"
#include "quorl/office.h"
#include "quorl/regex.h"
#include "quorl/xml_escape.h"
#include "zip_builder.h"
#include "temp_dir.h"

namespace quorl {
namespace {

namespace fs = std::filesystem;
using Parts = std::vector<std::pair<std::string, std::string>>;

// Looks up the archive entry name of a part index for trace labels; an index at or beyond the name
// list gives "?" instead of reading past its end.
std::string part_name(const OfficeDoc& doc, std::size_t part) {
    return part < doc.package()->names.size() ? doc.package()->names[part] : "?";
}

// The raw bytes a node covers, as "part:bytes".
std::string node_raw(const OfficeDoc& doc, const Node& n) {
    // The part is looked up in the stored parts map, not in the name list. A node whose part was
    // not kept reports "<bad range>", as does an end past the part's size or a start after the
    // end, so substr never throws while this string serves as a SCOPED_TRACE label.
    const auto it = doc.package()->parts.find(n.part);
    if (it == doc.package()->parts.end() || n.byte_end > it->second.size() || n.byte_start > n.byte_end)
        return "<bad range>";
    return part_name(doc, n.part) + ":" + it->second.substr(n.byte_start, n.byte_end - n.byte_start);
}

// What every opened Word or PowerPoint document promises of its text map: each node's bytes are the
// whole escaped content of one text element (or one quoted attribute value), its characters are
// their decoded form, no two nodes share bytes, and the nodes' texts with only line feeds and tabs
// between them give the document text.
void expect_run_map(const OfficeDoc& doc) {
    // names and data are parallel lists of archive entries, and every later use of a part index
    // into names assumes they have the same length.
    ASSERT_EQ(doc.package()->names.size(), doc.package()->data.size());
    // Node character offsets count decoded characters of doc.text as CharText holds them, not
    // UTF-8 bytes; "中" is one character here but three bytes in the part.
    const CharText chars(doc.text);
    std::size_t at = 0;                                                // characters of text accounted for
    std::map<std::size_t, std::map<std::size_t, std::size_t>> ranges;  // part -> start -> end
    // Nodes are checked in stored order. The character checks below require that order to be text
    // order, while the byte ranges may come from any part in any order.
    for (const auto& n : doc.package()->nodes) {
        SCOPED_TRACE(node_raw(doc, n));
        ASSERT_TRUE(n.tag == NodeTag::Text || n.tag == NodeTag::Attribute);
        ASSERT_TRUE(doc.package()->parts.count(n.part));
        const std::string& xml = doc.package()->parts.at(n.part);
        ASSERT_LE(n.byte_end, xml.size());
        // A start of at least 1 lets the byte before the range be read, to check the '>' or quote
        // that must precede it.
        ASSERT_GE(n.byte_start, 1u);
        if (n.tag == NodeTag::Text) {
            EXPECT_EQ(xml[n.byte_start - 1], '>') << "range starts right after the start tag";
            EXPECT_EQ(xml[n.byte_end], '<') << "range ends right before the next tag";
        } else {
            // An attribute value may sit between either quote kind. The end check compares with
            // the quote that opened it, so a value holding the other quote kind is still one
            // range.
            EXPECT_TRUE(xml[n.byte_start - 1] == '"' || xml[n.byte_start - 1] == '\'') << "range starts after a quote";
            EXPECT_EQ(xml[n.byte_end], xml[n.byte_start - 1]) << "range ends before the same quote";
        }
        // Ranges are kept per part in a map ordered by start, so overlap need only be checked
        // against two neighbours: the first stored range starting at or after this start, and the
        // one before it. With [10,15) stored, a node [12,20) finds no later range, and its
        // predecessor's end 15 exceeds its start 12, so the test fails.
        auto& part_ranges = ranges[n.part];
        const auto next = part_ranges.lower_bound(n.byte_start);
        if (next != part_ranges.end()) {
            EXPECT_LE(n.byte_end, next->first) << "no shared bytes";
        }
        if (next != part_ranges.begin()) {
            EXPECT_LE(std::prev(next)->second, n.byte_start) << "no shared bytes";
        }
        part_ranges.emplace(n.byte_start, n.byte_end);

        // at is the first character not yet covered by a node, so a node starting before it
        // overlaps the previous node or is out of text order.
        ASSERT_GE(n.char_start, at) << "nodes in text order, not overlapping";
        ASSERT_LE(n.char_start + n.char_count, chars.size());
        // Between the previous node's end and this node's start, only the line feeds and tabs that
        // paragraph, cell, break and part boundaries insert may appear.
        for (std::size_t i = at; i < n.char_start; ++i)
            EXPECT_TRUE(chars.chars[i] == U'\n' || chars.chars[i] == U'\t')
                << "only separators between nodes, at " << i;
        // The node's characters must equal its bytes decoded by unescape, e.g. bytes "A &amp; B"
        // against text "A & B". This ties each text range to exactly the bytes that a writer
        // replaces.
        EXPECT_EQ(chars.slice(n.char_start, n.char_start + n.char_count),
                  unescape(xml.substr(n.byte_start, n.byte_end - n.byte_start)));
        at = n.char_start + n.char_count;
    }
    // Text after the last node, such as the closing "\n\n" of a part, must be separators too. An
    // empty node list therefore allows a text made only of separators.
    for (std::size_t i = at; i < chars.size(); ++i)
        EXPECT_TRUE(chars.chars[i] == U'\n' || chars.chars[i] == U'\t') << "only separators after the last node";
}

// Renders every node as "part:bytes" in stored order, the form in which the expected node lists of
// PackageCase are written.
std::vector<std::string> run_nodes(const OfficeDoc& doc) {
    std::vector<std::string> out;
    for (const auto& n : doc.package()->nodes) out.push_back(node_raw(doc, n));
    return out;
}

// ---------------------------------------------------------------------------------------------
// File kinds

TEST(FileKind, ByExtensionAlone) {
    // A case either names the expected kind or, with kind empty, gives the full refusal message.
    struct Case {
        const char* path;
        std::optional<FileKind::Value> kind;
        const char* message;
    };
    const Case cases[] = {
        {"a.docx", FileKind::Word, ""},
        {"a.DOCX", FileKind::Word, ""},
        {"a.Docm", FileKind::Word, ""},
        {"/x/y/报告.doc", FileKind::Word, ""},
        {"a.xls", FileKind::Excel, ""},
        {"a.XLSM", FileKind::Excel, ""},
        {"a.pptx", FileKind::PowerPoint, ""},
        {"a.ppt", FileKind::PowerPoint, ""},
        {"a.txt", FileKind::Text, ""},
        {"a.csv", FileKind::Text, ""},
        {"a.md", FileKind::Text, ""},
        {"a.pdf", FileKind::Pdf, ""},
        {"a.JPG", FileKind::Image, ""},
        {"a.tiff", FileKind::Image, ""},
        {"a.webp", FileKind::Image, ""},
        {"a.bmp", FileKind::Image, ""},
        {"a.HTM", std::nullopt, "不支持的文件类型：.htm"},
        {"README", std::nullopt, "不支持的文件类型：."},
        {".docx", std::nullopt, "不支持的文件类型：."},
        {"a.", std::nullopt, "不支持的文件类型：."},
        {"archive.tar.gz", std::nullopt, "不支持的文件类型：.gz"},
        {"a.docx.bak", std::nullopt, "不支持的文件类型：.bak"},
        {"a.ＤＯＣＸ", std::nullopt, "不支持的文件类型：.ＤＯＣＸ"},
        {"a.d\xffx", std::nullopt, "不支持的文件类型：."},
    };
    // FileKind::of decides from the path's text alone, since none of these paths exist. The cases
    // show that only the last extension counts and that ASCII letters match in either case.
    // Full-width letters are not folded, and a name that is only an extension (".docx") or ends in
    // a dot counts as having none. An extension that is not valid UTF-8 is reported as ".";
    // otherwise the reported extension is lower-cased, so "a.HTM" gives ".htm".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto kind = FileKind::of(c.path);
        if (c.kind) {
            // On an unexpected failure the full error text is streamed, so the failing path shows
            // why it was refused.
            ASSERT_TRUE(kind.has_value()) << kind.error().full();
            EXPECT_EQ(*kind, *c.kind);
        } else {
            ASSERT_FALSE(kind.has_value());
            EXPECT_EQ(kind.error().full(), c.message);
        }
    }
}

TEST(FileKind, ValuesAndLabelsAreFixed) {
    // The command layer indexes its tables by these values.
    const std::pair<FileKind::Value, const char*> table[] = {
        {FileKind::Word, "Word"}, {FileKind::Excel, "Excel"}, {FileKind::PowerPoint, "PowerPoint"},
        {FileKind::Text, "文本"}, {FileKind::Pdf, "PDF"},     {FileKind::Image, "图片"},
    };
    // Checks that the six values are exactly 0 to 5 in this order and that label() gives each its
    // fixed label; reordering the enumeration would shift every table indexed by it.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(static_cast<int>(table[i].first), i);
        EXPECT_EQ(FileKind(table[i].first).label(), table[i].second);
    }
    // FileKind must stay a single byte.
    static_assert(sizeof(FileKind) == 1);
}

// ---------------------------------------------------------------------------------------------
// XML text

TEST(XmlText, EscapeAndUnescape) {
    // escape replaces only &, < and >. Quotes and apostrophes pass unchanged, and an existing
    // reference is escaped again, so "&amp;" becomes "&amp;amp;".
    EXPECT_EQ(xml::escape("a & b < c > d"), "a &amp; b &lt; c &gt; d");
    EXPECT_EQ(xml::escape("&amp; \"q\" 'a'"), "&amp;amp; \"q\" 'a'");

    // unescape resolves one level of the five predefined entities and of numeric references. A
    // numeric reference that is no Unicode scalar value, or has digits outside ASCII, is removed.
    // An unknown name, a missing semicolon or empty digits leave the text as written. The
    // reference to zero decodes to a NUL byte, which is built with std::string(1, '\0') because a
    // literal would end at it.
    const std::pair<std::string, std::string> cases[] = {
        {"no references", "no references"},
        {"&#20013;&#x6587;", "中文"},
        {"&lt;&gt;&amp;&quot;&apos;", "<>&\"'"},
        {"&amp;lt;", "&lt;"},             // one level only
        {"&#x4e2D;", "中"},               // hex digits of either case
        {"&#X4E2D;", "&#X4E2D;"},         // the x itself lower-case only
        {"&#xD800;", ""},                 // a surrogate is dropped
        {"&#x110000;", ""},               // above the last scalar value
        {"&#4294967296;", ""},            // does not fit in 32 bits
        {"&#4294967295;", ""},            // fits, but is no scalar value
        {"&#99999999999999999999;", ""},  // far too large
        {"&#１２;", ""},                  // full-width digits are dropped, not decoded
        {std::string("&#0;"), std::string(1, '\0')},
        {"&nbsp;", "&nbsp;"},  // other entity names stay
        {"&amp", "&amp"},      // no semicolon
        {"a & b", "a & b"},
        {"&#;&#x;", "&#;&#x;"},
        {"x&lt;y&#x1F600;z", "x<y😀z"},
    };
    // Each case prints its input on failure.
    for (const auto& [in, out] : cases) EXPECT_EQ(unescape(in), out) << in;

    // Every way of writing text into XML reads back as the text; an attribute value holds no raw
    // quote or white space other than the space, which a reader would turn into spaces.
    for (const std::string s :
         {"", "&", "a&amp;b", "<w:t>", "&#20013;", "中&<>\"'文", "a\tb\nc\rd", "x\x01y\xEF\xBF\xBE"}) {
        // escape and escape_quoted are required to round-trip only strings that chars_ok accepts.
        // Samples it refuses skip these two checks but still go through the two escapers below.
        if (xml::chars_ok(s)) {
            EXPECT_EQ(unescape(xml::escape(s)), s);
            EXPECT_EQ(unescape(xml::escape_quoted(s)), s);
        }
        // escape_keep_refs must round-trip every sample, whatever chars_ok says, including inputs
        // that already hold "&amp;" or "&#20013;".
        EXPECT_EQ(unescape(xml::escape_keep_refs(s)), s);
        // escape_attribute also round-trips every sample. The check below makes sure its output
        // holds no quote of either kind, no angle bracket and no tab, line feed or carriage
        // return, so it can stand between either quote kind.
        const std::string attribute = xml::escape_attribute(s);
        EXPECT_EQ(unescape(attribute), s);
        // npos means none of the seven listed characters occurs; the escaped value is printed when
        // one does.
        EXPECT_EQ(attribute.find_first_of("\"'<>\t\n\r"), std::string::npos) << attribute;
    }
    // As the expected text shows, printable drops the control characters of the input, keeps tab
    // and line feed, and turns the byte that is not valid UTF-8 into U+FFFD.
    EXPECT_EQ(xml::printable("a\x01"
                             "b\x7F\xC2\x85"
                             "c\td\ne\xFF"),
              "abc\td\ne\xEF\xBF\xBD");
}

// ---------------------------------------------------------------------------------------------
// Word

const std::string kNsW = R"( xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")";
// Each declaration begins with a space so it can follow an element name directly; kNsX is a
// default namespace, so spreadsheet elements in these tests carry no prefix.
const std::string kNsP = R"( xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main")";
const std::string kNsA = R"( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")";
const std::string kNsX = R"( xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";

// body wraps its argument in a minimal Word document element; para and run build one paragraph and
// one run with a single text element, so run("x") is "<w:r><w:t>x</w:t></w:r>".
std::string body(const std::string& inner) {
    return "<w:document" + kNsW + "><w:body>" + inner + "</w:body></w:document>";
}
std::string para(const std::string& runs) { return "<w:p>" + runs + "</w:p>"; }
std::string run(const std::string& text) { return "<w:r><w:t>" + text + "</w:t></w:r>"; }

// parts are archive entries in archive order; text is the expected document text and nodes the
// expected node list.
struct PackageCase {
    const char* what;
    Parts parts;
    std::string text;
    std::vector<std::string> nodes;  // "part:raw bytes" of every node, in order
};

// Opens the package from memory and checks its text and nodes, that nothing was converted or
// recognised by OCR, and that the package keeps every archive entry in archive order with its
// exact bytes, whether or not it is a text part. The text-map invariants of expect_run_map come
// last.
void check_runs(FileKind kind, const PackageCase& c) {
    SCOPED_TRACE(c.what);
    // open_zip takes the kind as an argument; no file name is involved on this road.
    auto doc = OfficeDoc::open_zip(kind, test_zip::package(c.parts));
    ASSERT_TRUE(doc.has_value()) << doc.error().full();
    EXPECT_EQ(doc->kind, kind);
    EXPECT_EQ(doc->text, c.text);
    EXPECT_EQ(run_nodes(*doc), c.nodes);
    EXPECT_FALSE(doc->converted_from.has_value());
    EXPECT_FALSE(doc->ocr);
    ASSERT_EQ(doc->package()->names.size(), c.parts.size());
    for (std::size_t i = 0; i < c.parts.size(); ++i) {
        EXPECT_EQ(doc->package()->names[i], c.parts[i].first);
        EXPECT_EQ(doc->package()->data[i], c.parts[i].second);
    }
    expect_run_map(*doc);
}

TEST(ReadDocx, TextAndNodes) {
    // D prefixes the expected node strings of the body part.
    const std::string D = "word/document.xml:";
    // The expected texts show the separators. A paragraph ends with a line feed and each part with
    // one more. Cells of a row and a tab element give a tab, and each break element, of any type,
    // gives a line feed. The last case shows the body first, then the other text parts in byte
    // order of their names, so footer10 sorts between footer1 and footer2. word/Header2.xml, with
    // its capital letter, and the styles and image parts add no text.
    const std::vector<PackageCase> cases = {
        {"one paragraph", {{"word/document.xml", body(para(run("Hello")))}}, "Hello\n\n", {D + "Hello"}},
        {"runs split across elements",
         {{"word/document.xml", body(para("<w:r><w:t>张</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>三</w:t></w:r>"))}},
         "张三\n\n",
         {D + "张", D + "三"}},
        {"tab between runs",
         {{"word/document.xml", body(para("<w:r><w:t>a</w:t><w:tab/><w:t>b</w:t></w:r>"))}},
         "a\tb\n\n",
         {D + "a", D + "b"}},
        {"breaks of every kind",
         {{"word/document.xml",
           body(para(
               "<w:r><w:t>a</w:t><w:br/><w:t>b</w:t><w:br w:type=\"page\"/><w:t>c</w:t><w:cr/><w:t>d</w:t></w:r>"))}},
         "a\nb\nc\nd\n\n",
         {D + "a", D + "b", D + "c", D + "d"}},
        {"table row",
         {{"word/document.xml", body("<w:tbl><w:tr><w:tc>" + para(run("A")) + "</w:tc><w:tc>" + para(run("B")) +
                                     "</w:tc></w:tr></w:tbl>" + para(run("after")))}},
         "A\tB\nafter\n\n",
         {D + "A", D + "B", D + "after"}},
        {"cell of two paragraphs, empty cell",
         {{"word/document.xml", body("<w:tbl><w:tr><w:tc>" + para(run("x")) + para(run("y")) +
                                     "</w:tc><w:tc><w:p/></w:tc><w:tc>" + para(run("z")) + "</w:tc></w:tr></w:tbl>")}},
         "x\ny\t\tz\n\n",
         {D + "x", D + "y", D + "z"}},
        {"table with an empty cell first in the text",
         {{"word/document.xml", body("<w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl>")}},
         "\n\n",
         {}},
        {"deleted text on a line after its paragraph, runs of one deletion joined",
         {{"word/document.xml",
           body(
               para(
                   "<w:r><w:t>甲</w:t></w:r><w:del><w:r><w:delText>旧</w:delText></w:r><w:r><w:delText>文</w:delText></w:r></w:del>"
                   "<w:ins><w:r><w:t>新</w:t></w:r></w:ins><w:del><w:r><w:delText>删</w:delText></w:r></w:del>") +
               para(run("乙")))}},
         "甲新\n旧文\n删\n乙\n\n",
         {D + "甲", D + "新", D + "旧", D + "文", D + "删", D + "乙"}},
        {"entities",
         {{"word/document.xml", body(para(run("A &amp; B &lt;1&gt; &#20013;&#x6587; &nbsp;")))}},
         "A & B <1> 中文 &nbsp;\n\n",
         {D + "A &amp; B &lt;1&gt; &#20013;&#x6587; &nbsp;"}},
        {"xml:space and attributes on the text element",
         {{"word/document.xml", body(para("<w:r><w:t xml:space=\"preserve\"> 李 四 </w:t></w:r>"))}},
         " 李 四 \n\n",
         {D + " 李 四 "}},
        {"self-closing and empty text elements",
         {{"word/document.xml", body(para("<w:r><w:t/><w:t></w:t><w:t>x</w:t></w:r>"))}},
         "x\n\n",
         {D, D + "x"}},
        {"look-alike elements are no tokens",
         {{"word/document.xml",
           body(
               para("<w:r><w:tbl/><w:instrText>HYPERLINK \"mailto:a@b.cn\"</w:instrText><w:tabs><w:tab w:val=\"left\"/>"
                    "</w:tabs><w:tr/><w:tcPr/><w:t>y</w:t><w:text>z</w:text></w:r>"))}},
         "y\n\n",
         {D + "y"}},
        {"body first, other parts by name, letter case matters",
         {{"word/comments.xml", body(para(run("comment")))},
          {"word/header1.xml", body(para(run("header1")))},
          {"word/footer2.xml", body(para(run("footer2")))},
          {"word/Header2.xml", body(para(run("not a text part")))},
          {"word/document.xml", body(para(run("body")))},
          {"word/footer10.xml", body(para(run("footer10")))},
          {"word/footer1.xml", body(para(run("footer1")))},
          {"word/footnotes.xml", body(para(run("footnote")))},
          {"word/endnotes.xml", body(para(run("endnote")))},
          {"word/styles.xml", body(para(run("styles")))},
          {"word/media/image1.png", std::string("\x89PNG\r\n\x1a\n\0\0", 10)}},
         "body\n\ncomment\n\nendnote\n\nfooter1\n\nfooter10\n\nfooter2\n\nfootnote\n\nheader1\n\n",
         {D + "body", "word/comments.xml:comment", "word/endnotes.xml:endnote", "word/footer1.xml:footer1",
          "word/footer10.xml:footer10", "word/footer2.xml:footer2", "word/footnotes.xml:footnote",
          "word/header1.xml:header1"}},
    };
    // In the self-closing case, a text element with start and end tags yields a node with an empty
    // range (the bare D entry), while a self-closing one yields none. Deleted runs of one deletion
    // element are joined, and each deletion follows its paragraph on a line of its own.
    for (const auto& c : cases) check_runs(FileKind::Word, c);
}

TEST(ReadDocx, ByteRangesAreExactOffsets) {
    // Offsets counted by hand: the writer splices edits into exactly these bytes.
    const std::string xml =
        "<w:p" + kNsW + "><w:r><w:t>a&amp;b</w:t></w:r><w:r><w:t xml:space=\"preserve\">中 </w:t></w:r></w:p>";
    // d is added to every expected byte offset, because the offsets were counted on the markup
    // without the namespace declaration.
    const std::size_t d = kNsW.size();  // the offsets below were counted without the declaration
    auto doc = OfficeDoc::open_zip(FileKind::Word, test_zip::package({{"x", "y"}, {"word/document.xml", xml}}));
    ASSERT_TRUE(doc.has_value()) << doc.error().full();
    ASSERT_EQ(doc->package()->nodes.size(), 2u);
    // Builds the expected node with part and the four offsets set; every other field keeps the
    // value a default-constructed Node has.
    auto run_node = [](std::size_t byte_start, std::size_t byte_end, std::size_t char_start, std::size_t char_count) {
        Node n;
        n.part = 1;
        n.byte_start = byte_start;
        n.byte_end = byte_end;
        n.char_start = char_start;
        n.char_count = char_count;
        return n;
    };
    // Without the declaration, "<w:p>", "<w:r>" and "<w:t>" take 15 bytes, so "a&amp;b" spans
    // bytes 15 to 22 and decodes to 3 characters at 0. The closing tags and the next run's start
    // tag bring the count to 39, and the text element with its xml:space attribute brings it to
    // 65. "中 " then takes 3 + 1 bytes, ending at 69, and is 2 characters starting at character 3.
    EXPECT_EQ(doc->package()->nodes[0], run_node(15 + d, 22 + d, 0, 3));
    EXPECT_EQ(doc->package()->nodes[1], run_node(65 + d, 69 + d, 3, 2));
    EXPECT_EQ(doc->text, "a&b中 \n\n");
    // Only the part that holds nodes is stored in parts. The entry "x" is index 0 in names, so the
    // document part is index 1.
    EXPECT_EQ(doc->package()->parts.size(), 1u);
    EXPECT_EQ(doc->package()->parts.at(1), xml);
}

// ---------------------------------------------------------------------------------------------
// PowerPoint

std::string slide(const std::string& paras) {
    // slide builds a minimal slide with one shape's text body. apara builds a DrawingML paragraph
    // of one run whose run-properties element precedes the text.
    return "<p:sld" + kNsP + kNsA + "><p:cSld><p:spTree><p:sp><p:txBody>" + paras +
           "</p:txBody></p:sp></p:spTree></p:cSld></p:sld>";
}
std::string apara(const std::string& text) {
    return "<a:p><a:r><a:rPr lang=\"zh-CN\"/><a:t>" + text + "</a:t></a:r></a:p>";
}

TEST(ReadPptx, TextAndNodes) {
    // The first case shows the reading order. Slides go by the number in their name (2, 9, then
    // 10), then notes, then both forms of comment part, then layouts. ppt/slides/Slide3.xml, with
    // its capital letter, and the relationship part add nothing. The two comment parts are parted
    // by a single line feed where the other parts end with two.
    const std::vector<PackageCase> cases = {
        {"slides by number, then notes, then comments, then layouts",
         {{"ppt/comments/comment1.xml", "<p:cmLst" + kNsP + "><p:cm><p:text>评论一</p:text></p:cm></p:cmLst>"},
          {"ppt/notesSlides/notesSlide2.xml", slide(apara("notes2"))},
          {"ppt/slides/slide10.xml", slide(apara("s10"))},
          {"ppt/slides/slide9.xml", slide(apara("s9"))},
          {"ppt/notesSlides/notesSlide1.xml", slide(apara("notes1"))},
          {"ppt/comments/modernComment_256_1.xml",
           "<p188:cmLst xmlns:p188=\"http://schemas.microsoft.com/office/powerpoint/2018/8/main\"" + kNsA +
               "><p188:cm><p188:txBody>" + apara("现代") + "</p188:txBody></p188:cm></p188:cmLst>"},
          {"ppt/slides/slide2.xml", slide(apara("s2"))},
          {"ppt/slides/_rels/slide2.xml.rels", "<Relationships/>"},
          {"ppt/slideLayouts/slideLayout1.xml", slide(apara("layout"))},
          {"ppt/slides/Slide3.xml", slide(apara("letter case"))}},
         "s2\n\ns9\n\ns10\n\nnotes1\n\nnotes2\n\n评论一\n现代\n\nlayout\n\n",
         {"ppt/slides/slide2.xml:s2", "ppt/slides/slide9.xml:s9", "ppt/slides/slide10.xml:s10",
          "ppt/notesSlides/notesSlide1.xml:notes1", "ppt/notesSlides/notesSlide2.xml:notes2",
          "ppt/comments/comment1.xml:评论一", "ppt/comments/modernComment_256_1.xml:现代",
          "ppt/slideLayouts/slideLayout1.xml:layout"}},
        {"breaks, a table, entities, a comment text with markup",
         {{"ppt/slides/slide1.xml",
           slide("<a:p><a:r><a:t>a</a:t></a:r><a:br><a:rPr/></a:br><a:br/><a:r><a:t>b&amp;c</a:t></a:r></a:p>"
                 "<a:tbl><a:tr><a:tc><a:txBody>" +
                 apara("A") + "</a:txBody></a:tc><a:tc><a:txBody>" + apara("B") + "</a:txBody></a:tc></a:tr></a:tbl>")},
          {"ppt/comments/comment2.xml", "<p:cm" + kNsP + "><p:text>x<y/>z</p:text></p:cm>"}},
         "a\n\nb&c\nA\tB\n\n\n",  // two breaks, one holding its run properties: two line feeds
         {"ppt/slides/slide1.xml:a", "ppt/slides/slide1.xml:b&amp;c", "ppt/slides/slide1.xml:A",
          "ppt/slides/slide1.xml:B"}},
    };
    // In the second case, the comment whose text element holds a child element yields no node.
    for (const auto& c : cases) check_runs(FileKind::PowerPoint, c);
}

// ---------------------------------------------------------------------------------------------
// Excel

std::string sheet(const std::string& rows) {
    // sheet and sst wrap rows and shared-string items in their root elements, using the default
    // namespace.
    return "<worksheet" + kNsX + "><sheetData>" + rows + "</sheetData></worksheet>";
}
std::string sst(const std::string& items) { return "<sst" + kNsX + ">" + items + "</sst>"; }

// Each node is given as raw bytes, then its tag number, its shared-string index, its cell
// reference, its style or "-", and the text it shows.
struct CellCase {
    const char* what;
    Parts parts;
    std::string text;
    // Every node as "part:element|tag|sst index|r|s|=text".
    std::vector<std::string> nodes;
};

// For a cell node the raw bytes are the whole c element. A character range that runs past the text
// prints "<out of text>" instead of slicing out of bounds.
std::string cell_node(const OfficeDoc& doc, const Node& n) {
    const CharText chars(doc.text);
    const std::string shown = n.char_start + n.char_count <= chars.size()
                                  ? chars.slice(n.char_start, n.char_start + n.char_count)
                                  : std::string("<out of text>");
    return node_raw(doc, n) + "|" + std::to_string(static_cast<int>(n.tag)) + "|" + std::to_string(n.sst_index) + "|" +
           n.cell_ref + "|" + n.style.value_or("-") + "|=" + shown;
}

TEST(ReadXlsx, TextAndNodes) {
    const std::string S1 = "xl/worksheets/sheet1.xml:";
    // The expected nodes use tag 0 for a cell whose value is in the sheet, 1 for a shared-string
    // cell with its item index, and 3 for a sheet name taken from the workbook. Columns follow
    // references, so A1 then C1 gives a\t\tc, and a cell without r takes the next column. A
    // reference lower than the current one, like b3 after D3, adds a single tab. Cells that show
    // nothing (booleans, errors, an index past the table, an empty item) get no node but keep
    // their column.
    const std::vector<CellCase> cases = {
        {"one empty column between A1 and C1",
         {{"xl/sharedStrings.xml", sst("<si><t>a</t></si><si><t>c</t></si>")},
          {"xl/worksheets/sheet1.xml",
           sheet(R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="C1" s="3" t="s"><v>1</v></c></row>)")}},
         "a\t\tc\n\n",
         {S1 + R"(<c r="A1" t="s"><v>0</v></c>|1|0|A1|-|=a)",
          S1 + R"(<c r="C1" s="3" t="s"><v>1</v></c>|1|1|C1|3|=c)"}},
        {"first cell in C, cells without r, references going backwards",
         {{"xl/worksheets/sheet1.xml",
           sheet(R"(<row><c r="C1" t="str"><v>c</v></c></row>)"
                 R"(<row><c t="str"><v>x</v></c><c t="str"><v>y</v></c></row>)"
                 R"(<row><c r="D3" t="str"><v>d</v></c><c r="b3" t="str"><v>b</v></c></row>)")}},
         "\t\tc\nx\ty\n\t\t\td\tb\n\n",
         {S1 + R"(<c r="C1" t="str"><v>c</v></c>|0|0|C1|-|=c)", S1 + R"(<c t="str"><v>x</v></c>|0|0||-|=x)",
          S1 + R"(<c t="str"><v>y</v></c>|0|0||-|=y)", S1 + R"(<c r="D3" t="str"><v>d</v></c>|0|0|D3|-|=d)",
          S1 + R"(<c r="b3" t="str"><v>b</v></c>|0|0|b3|-|=b)"}},
        {"sheets by number, not archive order; full-width digits count as sheet 0; sheet names follow the cells",
         {{"xl/worksheets/sheet10.xml", sheet(R"(<row><c t="str"><v>ten</v></c></row>)")},
          {"xl/worksheets/sheet2.xml", sheet(R"(<row><c t="str"><v>two</v></c></row>)")},
          {"xl/worksheets/sheet１.xml", sheet(R"(<row><c t="str"><v>wide</v></c></row>)")},
          {"xl/worksheets/_rels/sheet1.xml.rels", "<Relationships/>"},
          {"xl/workbook.xml", "<workbook" + kNsX + "><sheets><sheet name=\"名单\"/></sheets></workbook>"}},
         "wide\n\ntwo\n\nten\n\n名单\n\n",
         {"xl/worksheets/sheet１.xml:<c t=\"str\"><v>wide</v></c>|0|0||-|=wide",
          "xl/worksheets/sheet2.xml:<c t=\"str\"><v>two</v></c>|0|0||-|=two",
          "xl/worksheets/sheet10.xml:<c t=\"str\"><v>ten</v></c>|0|0||-|=ten", "xl/workbook.xml:名单|3|0||-|=名单"}},
        {"empty and self-closing rows: a line each, as for a row with an end tag",
         {{"xl/worksheets/sheet1.xml",
           sheet(R"(<row r="1"></row><row r="2"/><row r="3"><c t="str"><v>a</v></c></row><row r="9"/>)")}},
         "\n\na\n\n\n",
         {S1 + R"(<c t="str"><v>a</v></c>|0|0||-|=a)"}},
        {"shared-string index against the table; a value that is no index is read as text",
         {{"xl/sharedStrings.xml", sst("<si><t>s0</t></si><si><t>s1</t></si><si/><si><t>s3</t></si>")},
          {"xl/worksheets/sheet1.xml",
           sheet(R"(<row><c r="A1" t="s"><v> +3 </v></c><c r="B1" t="s"><v>4</v></c><c r="C1" t="s"><v>x</v></c>)"
                 R"(<c r="D1" t="s"><v>2</v></c><c r="E1" t="s"/></row>)")}},
         "s3\t\tx\t\t\n\n",
         {S1 + R"(<c r="A1" t="s"><v> +3 </v></c>|1|3|A1|-|=s3)", S1 + R"(<c r="C1" t="s"><v>x</v></c>|0|0|C1|-|=x)"}},
        {"shared strings: phonetic runs, rich runs; an item with attributes, spaces in its tags, CDATA and "
         "references is an item like any other",
         {{"xl/sharedStrings.xml",
           sst(R"(<si><t>東京</t><rPh sb="0" eb="2"><t>トウキョウ</t></rPh></si>)"
               R"(<si><r><rPr><b/></rPr><t>王</t></r><r><t xml:space="preserve"> 五&amp;</t></r></si>)"
               R"(<si count="1"><t>counted</t></si><si ><t ><![CDATA[李<四>]]>&#x5f20;</t ></si >)")},
          {"xl/worksheets/sheet1.xml",
           sheet(R"(<row><c t="s"><v>0</v></c><c t="s"><v>1</v></c><c t="s"><v>2</v></c><c t="s"><v>3</v></c>)"
                 R"(</row>)")}},
         "東京\t王 五&\tcounted\t李<四>张\n\n",
         {S1 + R"(<c t="s"><v>0</v></c>|1|0||-|=東京)", S1 + R"(<c t="s"><v>1</v></c>|1|1||-|=王 五&)",
          S1 + R"(<c t="s"><v>2</v></c>|1|2||-|=counted)", S1 + R"(<c t="s"><v>3</v></c>|1|3||-|=李<四>张)"}},
        {"formula cells show their cached result, with a node when it is a number or a text; booleans and "
         "errors show nothing; an element whose name begins with f is no formula",
         {{"xl/worksheets/sheet1.xml",
           sheet(
               R"(<row><c r="A1"><f>1+3.5</f><v>4.5</v></c><c r="B1" t="inlineStr"><is><t>x</t></is><fx/></c>)"
               R"(<c r="C1" t="b"><v>1</v></c><c r="D1" t="e"><v>#N/A</v></c><c r="E1" t="str"><f>A1</f><v>y</v></c></row>)")}},
         "4.5\tx\t\t\ty\n\n",
         {S1 + R"(<c r="A1"><f>1+3.5</f><v>4.5</v></c>|0|0|A1|-|=4.5)",
          S1 + R"(<c r="B1" t="inlineStr"><is><t>x</t></is><fx/></c>|0|0|B1|-|=x)",
          S1 + R"(<c r="E1" t="str"><f>A1</f><v>y</v></c>|0|0|E1|-|=y)"}},
        {"line breaks and tabs inside a cell become spaces",
         {{"xl/worksheets/sheet1.xml",
           sheet("<row><c r=\"A1\" t=\"inlineStr\"><is><t>a&#10;b\tc&#13;</t></is></c></row>")}},
         "a b c \n\n",
         {S1 + "<c r=\"A1\" t=\"inlineStr\"><is><t>a&#10;b\tc&#13;</t></is></c>|0|0|A1|-|=a b c "}},
        {"numbers",
         {{"xl/worksheets/sheet1.xml",
           sheet(R"(<row><c><v>0.30000000000000004</v></c><c t="n"><v>1.10</v></c><c><v>7</v></c><c><v>1.5E-3</v></c>)"
                 R"(<c s="2"><v>-0.0</v></c><c><v>&#49;.50</v></c></row>)")}},
         "0.3\t1.1\t7\t1.5E-3\t-0\t1.5\n\n",
         {S1 + R"(<c><v>0.30000000000000004</v></c>|0|0||-|=0.3)", S1 + R"(<c t="n"><v>1.10</v></c>|0|0||-|=1.1)",
          S1 + R"(<c><v>7</v></c>|0|0||-|=7)", S1 + R"(<c><v>1.5E-3</v></c>|0|0||-|=1.5E-3)",
          S1 + R"(<c s="2"><v>-0.0</v></c>|0|0||2|=-0)", S1 + R"(<c><v>&#49;.50</v></c>|0|0||-|=1.5)"}},
        {"a repeated attribute: the later value counts",
         {{"xl/worksheets/sheet1.xml", sheet(R"(<row><c r="A1" t="n" r="C1" t="str"><v>z</v></c></row>)")}},
         "\t\tz\n\n",
         {S1 + R"(<c r="A1" t="n" r="C1" t="str"><v>z</v></c>|0|0|C1|-|=z)"}},
        {"two sheets",
         {{"xl/worksheets/sheet1.xml", sheet(R"(<row><c t="str"><v>x</v></c></row>)")},
          {"xl/worksheets/sheet2.xml", sheet(R"(<row><c t="str"><v>y</v></c></row>)")}},
         "x\n\ny\n\n",
         {S1 + R"(<c t="str"><v>x</v></c>|0|0||-|=x)", "xl/worksheets/sheet2.xml:<c t=\"str\"><v>y</v></c>|0|0||-|=y"}},
    };
    // Excel nodes cover whole cell elements rather than text runs, so expect_run_map is not
    // applied to these cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = OfficeDoc::open_zip(FileKind::Excel, test_zip::package(c.parts));
        ASSERT_TRUE(doc.has_value()) << doc.error().full();
        EXPECT_EQ(doc->text, c.text);
        std::vector<std::string> nodes;
        for (const auto& n : doc->package()->nodes) nodes.push_back(cell_node(*doc, n));
        EXPECT_EQ(nodes, c.nodes);
        // Every node's part is stored, and so is the shared-string part.
        for (const auto& n : doc->package()->nodes) EXPECT_TRUE(doc->package()->parts.count(n.part));
        // sst_part is set only when the package has a shared-string part.
        if (doc->package()->sst_part) {
            EXPECT_TRUE(doc->package()->parts.count(*doc->package()->sst_part));
        }
    }
}

TEST(ReadXlsx, SharedStringRanges) {
    // The whole item, whatever it holds: a comment that looks like an end tag does not end it.
    const std::string items =
        "<si><t>a</t></si><si/><si x='1' ><t>b</t><!-- </si> --></si ><si><t>c</t><?pi </si>?></si>";
    auto doc = OfficeDoc::open_zip(FileKind::Excel, test_zip::package({{"xl/worksheets/sheet1.xml", sheet("")},
                                                                       {"xl/sharedStrings.xml", sst(items)}}));
    ASSERT_TRUE(doc.has_value()) << doc.error().full();
    // The shared-string entry is second in the archive, so its part index is 1.
    ASSERT_EQ(doc->package()->sst_part, 1u);
    const std::string& xml = doc->package()->parts.at(1);
    std::vector<std::string> ranges;
    // sst_ranges holds one byte range [start, end) per item, in order, into the shared-string
    // part, so a cell's item index is its position in this list. Each range runs from the item's
    // opening '<' to the end of its end tag or of its self-closing "/>".
    for (const auto& [s, e] : doc->package()->sst_ranges) ranges.push_back(xml.substr(s, e - s));
    EXPECT_EQ(ranges, (std::vector<std::string>{"<si><t>a</t></si>", "<si/>", "<si x='1' ><t>b</t><!-- </si> --></si >",
                                                "<si><t>c</t><?pi </si>?></si>"}));
    // With an empty sheetData the text is the single line feed that ends the only sheet.
    EXPECT_EQ(doc->text, "\n");

    auto none = OfficeDoc::open_zip(FileKind::Excel, test_zip::package({{"xl/worksheets/sheet1.xml", sheet("")}}));
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->package()->sst_part.has_value());
    EXPECT_TRUE(none->package()->sst_ranges.empty());
}

// col_index reads the leading ASCII letters, in either case, as a column number counted from 0;
// anything after the letters is ignored. Anything else in front, such as '$', a digit or a
// full-width letter, or no letters at all, gives nullopt. XFD works out as 24·676 + 6·26 + 4 − 1 =
// 16383, and AA as 26 + 1 − 1 = 26.
TEST(ExcelCells, ColumnIndex) {
    const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
        {"A1", 0},
        {"Z9", 25},
        {"AA3", 26},
        {"ab7", 27},
        {"XFD1", 16383},
        {"A", 0},
        {"1A", std::nullopt},
        {"", std::nullopt},
        {"$A$1", std::nullopt},
        {"Ａ1", std::nullopt},
        {"ZZZZZZZZZZZZZZZZZZZZ1", UINT64_MAX - 1},  // saturates instead of wrapping around
    };
    for (const auto& [ref, col] : cases) EXPECT_EQ(office::col_index(ref), col) << ref;
}

// number_text rewrites a text that parses as one decimal number, dropping trailing fractional
// zeros, surrounding spaces and a leading plus. The results match rounding to fifteen significant
// digits, so 123456789012345678 becomes 123456789012346000 and 0.30000000000000004 becomes 0.3. An
// exponent or a leading '.' stays as written, and text that is not one number (1.2.3, 1e5.0, -.)
// comes back unchanged.
TEST(ExcelCells, NumberText) {
    const std::pair<const char*, const char*> cases[] = {
        {"0.30000000000000004", "0.3"},
        {"123.450", "123.45"},
        {"5.0", "5"},
        {"1.10", "1.1"},
        {"0.1", "0.1"},
        {".5", ".5"},
        {"1.5E-3", "1.5E-3"},
        {"42", "42"},
        {"-0.0", "-0"},
        {" 2.50 ", "2.5"},
        {"+3.0", "3"},
        {"1.2.3", "1.2.3"},
        {"abc.d", "abc.d"},
        {"-.", "-."},
        {"1e5.0", "1e5.0"},
        {"123456789012345678.0", "123456789012346000"},
        {"0.1000000000000000055511151231257827", "0.1"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(office::number_text(in), out) << in;
}

// si_text joins the text elements of an item and of its rich runs, skipping phonetic runs and
// resolving references. An item without text elements gives "", and a self-closing text element
// adds nothing.
TEST(ExcelCells, SiText) {
    EXPECT_EQ(office::si_text("<t>a</t><rPh sb=\"0\"><t>ア</t></rPh><r><t>b&lt;</t></r>"), "ab<");
    EXPECT_EQ(office::si_text("<r><rPr/></r>"), "");
    EXPECT_EQ(office::si_text("<t/><t xml:space=\"preserve\"> x </t>"), " x ");
}

// ---------------------------------------------------------------------------------------------
// Hostile markup: the walks stay linear and give the same matches

TEST(HostileMarkup, CutSearchFindsWhatTheWholeSearchFinds) {
    // cell matches a self-closing or a closed c element lazily, and cell_rest matches self-closing
    // ones only; si and si_rest are the same pair for shared-string items.
    const Regex cell = *Regex::compile(R"re((?s)<c\b([^>]*?)(?:/>|>(.*?)</c>))re");
    const Regex cell_rest = *Regex::compile(R"re(<c\b([^>]*?)/>)re");
    const Regex si = *Regex::compile(R"re((?s)<si>(.*?)</si>|<si/>)re");
    const Regex si_rest = *Regex::compile(R"re(<si/>)re");
    // all runs one walk over the whole text and records each match as "start-end" for every group
    // 0 to 2 that took part.
    auto all = [](const Regex& re, std::string_view text) {
        std::vector<std::string> out;
        re.for_each_captures(text, [&](const Captures& caps) {
            std::string m;
            for (std::size_t g = 0; g < 3; ++g)
                if (auto x = caps.get(g)) m += std::to_string(x->start) + "-" + std::to_string(x->end) + " ";
            out.push_back(m);
        });
        return out;
    };
    // cut runs the same pattern through office::for_each_closed with the close string and the
    // self-closing-only pattern. Adding base turns each capture into an offset in the whole text,
    // so its strings compare directly with those of all. Returning true keeps the walk going.
    auto cut = [](const Regex& re, std::string_view close, const Regex& rest, std::string_view text) {
        std::vector<std::string> out;
        office::for_each_closed(text, re, close, &rest, [&](const Captures& caps, std::size_t base) {
            std::string m;
            for (std::size_t g = 0; g < 3; ++g)
                if (auto x = caps.get(g))
                    m += std::to_string(x->start + base) + "-" + std::to_string(x->end + base) + " ";
            out.push_back(m);
            return true;
        });
        return out;
    };
    const char* cells[] = {
        R"(<c r="A1"><v>1</v></c><c r="B1"/>)",                      // self-closing after the last close
        R"(<c r="A1"/><c r="B1"><v>1</v><c r="C1"/></c><c/>)",       // an opening swallowed by a lazy match
        R"(<c r="A1"><v>1</v><c r="B1"><v>2</v>)",                   // no close at all
        R"(<c r="A1"><v>1</v></c><c r="B1"><v>2</v><c r="C1" />x)",  // unclosed then self-closing
        R"(<cols/><c:x/><c r="A1">)",
        "",
    };
    // Equal lists mean the cut walk finds the same matches, at the same offsets, with the same
    // groups set, as the whole-text walk.
    for (const char* t : cells) EXPECT_EQ(cut(cell, "</c>", cell_rest, t), all(cell, t)) << t;
    const char* items[] = {
        "<si><t>a</t></si><si/><si><t>b</t>",
        "<si/><si><t>a</t><si/></si><si/>",
        "<si x=\"1\"><t>a</t></si><si/>",
        "<si>",
    };
    for (const char* t : items) EXPECT_EQ(cut(si, "</si>", si_rest, t), all(si, t)) << t;
}

TEST(HostileMarkup, UnclosedElementsAndFloodsOfOpenings) {
    // Each of these would keep a plain pattern walk busy for hours, or a recursive one deep in its
    // stack; they are read, or refused for their markup (a workbook part that is not well-formed XML,
    // or declares a document type whose entities could stand for text, is refused; no entity is
    // ever expanded).
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    // Each hostile fragment below is repeated n times.
    const int n = 100'000;
    // An empty message means the case must open with the given text; otherwise the full refusal is
    // expected and text is unused.
    struct Case {
        const char* what;
        FileKind::Value kind;
        Parts parts;
        std::string text;     // when opening succeeds
        std::string message;  // when it is refused
    };
    // Three refusals appear. One is for markup that is not well-formed, and one is for a document
    // type declaration, refused without its entities being expanded. The third is for markup with
    // too many '<' openings. Nesting a hundred thousand unrelated elements deep, a 100000-byte
    // attribute, and a comment with a few stray '<' are all read, while 65 bare '<' in the
    // shared-string part are already refused.
    const Case cases[] = {
        {"rows without an end",
         FileKind::Excel,
         {{"xl/worksheets/sheet1.xml", sheet(repeat("<row><c t=\"str\"><v>x</v></c>", n))}},
         "",
         "xl/worksheets/sheet1.xml 的 XML 格式有误，无法读取"},
        {"cells without an end",
         FileKind::Excel,
         {{"xl/worksheets/sheet1.xml", sheet("<row>" + repeat("<c t=\"str\"><v>x</v>", n) + "<c r=\"B1\"/></row>")}},
         "",
         "xl/worksheets/sheet1.xml 的 XML 格式有误，无法读取"},
        {"string items without an end",
         FileKind::Excel,
         {{"xl/sharedStrings.xml", sst(repeat("<si><t>x</t>", n) + "<si/>")},
          {"xl/worksheets/sheet1.xml", sheet(R"(<row><c t="s"><v>0</v></c></row>)")}},
         "",
         "xl/sharedStrings.xml 的 XML 格式有误，无法读取"},
        {"elements nested a hundred thousand deep in a row, a huge attribute",
         FileKind::Excel,
         {{"xl/worksheets/sheet1.xml", sheet("<row>" + repeat("<x>", n) + repeat("</x>", n) + "<c t=\"str\" x=\"" +
                                             repeat("a", n) + "\"><v>v</v></c></row>")}},
         "v\n\n",
         ""},
        {"entities that expand a thousand-fold at each level",
         FileKind::Excel,
         {{"xl/worksheets/sheet1.xml",
           R"(<?xml version="1.0"?><!DOCTYPE worksheet [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">)"
           R"(<!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">]>)" +
               sheet(R"(<row><c t="str"><v>&c;</v></c></row>)")}},
         "",
         "xl/worksheets/sheet1.xml 中有文档类型声明，无法安全读取"},
        {"phonetic runs without an end",
         FileKind::Excel,
         {{"xl/sharedStrings.xml", sst("<si><t>a</t>" + repeat("<rPh><t>b</t>", n) + "</si>")},
          {"xl/worksheets/sheet1.xml", sheet(R"(<row><c t="s"><v>0</v></c></row>)")}},
         "",
         "xl/sharedStrings.xml 的 XML 格式有误，无法读取"},
        {"openings of text elements without a >",
         FileKind::Word,
         {{"word/document.xml", body(para(run("a")) + repeat("<w:t x", n) + ">")}},
         "",
         "word/document.xml 的 XML 结构异常（标记中有过多的“<”），文件可能已损坏或是恶意构造的"},
        {"openings of cells without a >",
         FileKind::Excel,
         {{"xl/worksheets/sheet1.xml", sheet("<row>" + repeat("<c r=\"A1\"", n) + "></row>")}},
         "",
         "xl/worksheets/sheet1.xml 的 XML 结构异常（标记中有过多的“<”），文件可能已损坏或是恶意构造的"},
        {"line breaks without a >",
         FileKind::PowerPoint,
         {{"ppt/slides/slide1.xml", repeat("<a:br ", n) + "/>"}},
         "",
         "ppt/slides/slide1.xml 的 XML 结构异常（标记中有过多的“<”），文件可能已损坏或是恶意构造的"},
        {"shared strings flooded",
         FileKind::Excel,
         {{"xl/sharedStrings.xml", repeat("<", 65)}, {"xl/worksheets/sheet1.xml", sheet("")}},
         "",
         "xl/sharedStrings.xml 的 XML 结构异常（标记中有过多的“<”），文件可能已损坏或是恶意构造的"},
        {"a few openings in a comment are fine",
         FileKind::Word,
         {{"word/document.xml", body("<!-- <<<< a<b -->" + para(run("x")))}},
         "x\n\n",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Stored, not deflated: repeated markup compresses beyond the ratio cap.
        std::vector<test_zip::Entry> entries;
        for (const auto& [name, content] : c.parts)
            entries.push_back({.name = name, .content = content, .deflate = false});
        // build is used instead of package so that the per-entry deflate flag can be set.
        auto doc = OfficeDoc::open_zip(c.kind, test_zip::build(entries));
        if (c.message.empty()) {
            ASSERT_TRUE(doc.has_value()) << doc.error().full();
            EXPECT_EQ(doc->text, c.text);
        } else {
            ASSERT_FALSE(doc.has_value());
            EXPECT_EQ(doc.error().full(), c.message);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Package errors

TEST(OpenZip, Refusals) {
    struct Case {
        const char* what;
        FileKind::Value kind;
        std::string bytes;
        std::string message;
    };
    // good is a valid one-part package, and halving its bytes gives the truncated case.
    const std::string doc_xml = body(para(run("x")));
    const std::string good = test_zip::package({{"word/document.xml", doc_xml}});
    // The refusals come in groups. Some archive bytes cannot be read at all. Some packages lack
    // their required part: a body, a slide or a worksheet; other parts alone do not count, and the
    // names match only in exact letter case. A text part that is not UTF-8 is named in the
    // message. Archive features that cannot be read give the messages shown. Two column limits
    // apply: a reference past XFD, and cells without r counting past column 16384.
    const Case cases[] = {
        {"empty", FileKind::Word, "", "文件已损坏，或者不是 Office 文件"},
        {"not an archive", FileKind::Word, "PK\x03\x04 but not really a zip at all",
         "文件已损坏，或者不是 Office 文件"},
        {"truncated package", FileKind::Word, good.substr(0, good.size() / 2), "文件已损坏，或者不是 Office 文件"},
        {"empty archive", FileKind::Word, test_zip::build({}), "没有找到 Word 正文（word/document.xml）"},
        {"headers only", FileKind::Word, test_zip::package({{"word/header1.xml", doc_xml}}),
         "没有找到 Word 正文（word/document.xml）"},
        {"body in other letter case", FileKind::Word, test_zip::package({{"word/Document.xml", doc_xml}}),
         "没有找到 Word 正文（word/document.xml）"},
        {"notes but no slides", FileKind::PowerPoint,
         test_zip::package({{"ppt/notesSlides/notesSlide1.xml", slide(apara("n"))}}), "没有找到幻灯片"},
        {"no worksheet", FileKind::Excel,
         test_zip::package({{"xl/workbook.xml", "<workbook/>"}, {"xl/sharedStrings.xml", sst("")}}),
         "没有找到 Excel 工作表"},
        {"body not UTF-8", FileKind::Word,
         test_zip::package({{"word/document.xml", body(para(run("\xb2\xe2\xca\xd4")))}}),
         "word/document.xml 不是 UTF-8"},
        {"comments not UTF-8", FileKind::Word,
         test_zip::package({{"word/document.xml", doc_xml}, {"word/comments.xml", "\xff"}}),
         "word/comments.xml 不是 UTF-8"},
        {"slide not UTF-8", FileKind::PowerPoint, test_zip::package({{"ppt/slides/slide1.xml", "\xc0\xaf"}}),
         "ppt/slides/slide1.xml 不是 UTF-8"},
        {"shared strings not UTF-8", FileKind::Excel,
         test_zip::package({{"xl/sharedStrings.xml", "\xed\xa0\x80"}, {"xl/worksheets/sheet1.xml", sheet("")}}),
         "xl/sharedStrings.xml 不是 UTF-8"},
        {"sheet not UTF-8", FileKind::Excel, test_zip::package({{"xl/worksheets/sheet1.xml", "\xe4\xb8"}}),
         "xl/worksheets/sheet1.xml 不是 UTF-8"},
        {"unknown compression method", FileKind::Word,
         test_zip::build({{.name = "word/document.xml", .content = doc_xml, .method = 18}}),
         "Compression method not supported"},
        {"encrypted entry", FileKind::Word,
         test_zip::build({{.name = "word/document.xml", .content = doc_xml, .deflate = false, .encrypted = true}}),
         "No password provided"},
        {"column beyond XFD", FileKind::Excel,
         test_zip::package({{"xl/worksheets/sheet1.xml", sheet(R"(<row><c r="XFE1" t="str"><v>x</v></c></row>)")}}),
         "xl/worksheets/sheet1.xml 中的单元格 XFE1 超出了 16384 列的上限"},
        {"letters overflowing a column number", FileKind::Excel,
         test_zip::package({{"xl/worksheets/sheet1.xml", sheet(R"(<row><c r="ZZZZZZZZZZZZZZZZ1"/></row>)")}}),
         "xl/worksheets/sheet1.xml 中的单元格 ZZZZZZZZZZZZZZZZ1 超出了 16384 列的上限"},
        {"cells without r running past XFD", FileKind::Excel,
         test_zip::package({{"xl/worksheets/sheet1.xml", sheet(R"(<row><c r="XFD1"/><c/></row>)")}}),
         "xl/worksheets/sheet1.xml 中第 16385 列的单元格超出了 16384 列的上限"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = OfficeDoc::open_zip(c.kind, c.bytes);
        ASSERT_FALSE(doc.has_value());
        EXPECT_EQ(doc.error().full(), c.message);
    }
}

// ---------------------------------------------------------------------------------------------
// Inflation caps

TEST(ZipCaps, EachCapRefusesWithItsLimit) {
    // kib is exactly one entry cap of 1024 bytes.
    const std::string kib(1024, 'x');
    // mixed joins 4096 numbers i·7919 mod 10007 with commas: i = 1 gives 7919, i = 2 gives 15838 −
    // 10007 = 5831. The text varies enough to stay under a ratio of 20.
    const std::string mixed = [] {
        std::string s;
        for (int i = 0; i < 4096; ++i) s += std::to_string(i * 7919 % 10007) + ",";
        return s;
    }();
    // limits set only the fields a case names, and the others keep ZipLimits' defaults. An empty
    // message means the read must succeed.
    struct Case {
        const char* what;
        std::vector<test_zip::Entry> entries;
        office::ZipLimits limits;
        std::string message;  // empty: read succeeds
    };
    // The caps are inclusive: two 1024-byte entries with a total of exactly 2048 pass, while one
    // byte more in an entry, or a third entry bringing the total to 2049, is refused. The ratio is
    // checked only above ratio_grace. 64 KiB of zeros is refused at a ratio of 20, while 4096
    // zeros, equal to the grace, are not checked.
    const Case cases[] = {
        {"within every cap",
         {{.name = "a", .content = kib}, {.name = "b", .content = kib}},
         {.entry_bytes = 1024, .total_bytes = 2048},
         ""},
        {"one entry too large",
         {{.name = "a", .content = kib + "y"}},
         {.entry_bytes = 1024},
         "a 解压后超过 1 KiB 的上限"},
        {"all entries too large together",
         {{.name = "a", .content = kib}, {.name = "b", .content = kib}, {.name = "c", .content = "z"}},
         {.entry_bytes = 1024, .total_bytes = 2048},
         "文件解压后的总大小超过 2 KiB 的上限"},
        {"compression ratio",
         {{.name = "zeros", .content = std::string(64 * 1024, '\0')}},
         {.ratio = 20, .ratio_grace = 4096},
         "zeros 的压缩比超过 20 倍的上限，文件可能是恶意构造的"},
        {"ratio below the grace size is not checked",
         {{.name = "zeros", .content = std::string(4096, '\0')}},
         {.ratio = 20, .ratio_grace = 4096},
         ""},
        {"ordinary text passes the ratio",
         {{.name = "mixed", .content = mixed}},
         {.ratio = 20, .ratio_grace = 1024},
         ""},
        {"too many entries",
         {{.name = "a", .content = ""}, {.name = "b", .content = ""}, {.name = "c", .content = ""}},
         {.entries = 2},
         "压缩包中的条目超过 2 个的上限"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // On success, names and data must hold every entry in archive order with its exact
        // content.
        auto read = office::read_zip(test_zip::build(c.entries), c.limits);
        if (c.message.empty()) {
            ASSERT_TRUE(read.has_value()) << read.error().full();
            ASSERT_EQ(read->names.size(), c.entries.size());
            for (std::size_t i = 0; i < c.entries.size(); ++i) EXPECT_EQ(read->data[i], c.entries[i].content);
        } else {
            ASSERT_FALSE(read.has_value());
            EXPECT_EQ(read.error().full(), c.message);
            // Every cap refusal carries the TooLarge code as well as its message.
            EXPECT_EQ(read.error().code(), Error::Code::TooLarge);
        }
    }
}

// Entries that share bytes are refused before anything is inflated: many directory entries naming one
// local header (one part read once per entry), and an entry whose data runs over the next entry's
// header. Ordinary packages share nothing and read.
TEST(ZipCaps, EntriesThatShareBytesAreRefused) {
    // part is 64 KiB of letters drawn from a linear congruential sequence. From x = 1 the next x
    // is 1103527590, and (x >> 16) % 4 = 16838 % 4 = 2 gives 'c'.
    std::string part;  // deflates well, but not beyond the ratio cap
    for (std::uint32_t x = 1; part.size() < (64u << 10);) {
        x = x * 1103515245u + 12345u;
        part += static_cast<char>('a' + (x >> 16) % 4);
    }
    std::vector<test_zip::Entry> entries = {{.name = "word/document.xml", .content = part}};
    // Twenty small entries follow the document, so there are 21 central directory entries to
    // rewrite.
    for (int i = 0; i < 20; ++i) entries.push_back({.name = "copy" + std::to_string(i), .content = "x"});
    const std::string honest = test_zip::build(entries);
    // The directory entries, found by their signature, and a 32-bit field of each rewritten.
    auto rewritten = [&](std::size_t field, auto value_of) {
        std::string bytes = honest;
        std::size_t n = 0;
        for (std::size_t at = bytes.find("PK\x01\x02"); at != std::string::npos;
             at = bytes.find("PK\x01\x02", at + 4)) {
            std::string v;
            test_zip::put32(v, value_of(n++, test_zip::le32(bytes, at + field)));
            bytes.replace(at + field, 4, v);
        }
        return bytes;
    };
    // Offset 42 of a central directory entry holds its local header offset; setting every one to 0
    // makes all 21 entries name the first local header.
    const std::string one_header = rewritten(42, [](std::size_t, std::uint32_t) { return 0u; });
    // The first directory entry is taken as its 46 fixed bytes plus the 17-byte name
    // "word/document.xml". Skipping both lands on the second entry, whose field at 42 gives where
    // the second local header starts.
    const std::uint32_t second_header = test_zip::le32(honest, honest.find("PK\x01\x02") + 46 + 17 + 42);
    // Offset 20 holds the compressed size. Only the first entry's size is enlarged, to reach 40
    // bytes past the second local header, so its data overlaps that header.
    const std::string running_over =
        rewritten(20, [&](std::size_t i, std::uint32_t size) { return i == 0 ? second_header + 40 : size; });

    // The unmodified archive reads, so each refusal below comes from its rewrite alone.
    EXPECT_TRUE(office::read_zip(honest).has_value());
    for (const std::string* bytes : {&one_header, &running_over}) {
        auto read = office::read_zip(*bytes);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error().full(), "压缩包里有几个条目共用同一段数据，文件可能是恶意构造的");
    }
}

TEST(ZipCaps, BombOfGigabytesIsRefusedEarly) {
    // 4 GiB of zeros in a package of a few megabytes. Claimed honestly it is refused before inflating;
    // claimed small it is refused after its first megabytes.
    const std::string stream = test_zip::deflate_zeros_mib(4096);
    // A declared size just under 4 GiB is refused by the 256 MiB entry cap. A declared size of
    // 1000 or 0 is refused by the ratio cap of 500 instead. Both caps are the ones open_zip
    // applies on its own.
    const std::pair<std::uint64_t, std::string> cases[] = {
        {0xFFFFFFFE, "word/document.xml 解压后超过 256 MiB 的上限"},
        {1000, "word/document.xml 的压缩比超过 500 倍的上限，文件可能是恶意构造的"},
        {0, "word/document.xml 的压缩比超过 500 倍的上限，文件可能是恶意构造的"},
    };
    for (const auto& [claimed, message] : cases) {
        const std::string bytes =
            test_zip::build({{.name = "word/document.xml", .content = stream, .raw = true, .declared_size = claimed}});
        auto doc = OfficeDoc::open_zip(FileKind::Word, bytes);
        ASSERT_FALSE(doc.has_value());
        EXPECT_EQ(doc.error().full(), message);
        EXPECT_EQ(doc.error().code(), Error::Code::TooLarge);
    }
}

TEST(ZipCaps, SheetTextCap) {
    // Cells of a few bytes that make text out of proportion: a large shared string shown again and
    // again, and column gaps out to XFD and back.
    std::string noise;  // does not compress far, so no ratio cap trips first
    // This is the generator used for part above, taken over 26 letters. From x = 1, 16838 % 26 =
    // 16 gives 'q'.
    for (std::uint32_t x = 1; noise.size() < (64u << 10);) {
        x = x * 1103515245u + 12345u;
        noise += static_cast<char>('a' + (x >> 16) % 26);
    }
    std::string shared, gaps;
    // Twenty cells showing item 0 make about 20 × 64 KiB = 1.25 MiB of text, over the cap of 1 <<
    // 20 passed below. The half-length row has ten cells, about 640 KiB, and passes.
    for (int i = 0; i < 20; ++i) shared += "<c t=\"s\"><v>0</v></c>";
    // Each pair goes from column A out to XFD and back, costing about 16384 tabs. Eighty pairs
    // give about 1.31 million tabs, more than 1048576.
    for (int i = 0; i < 80; ++i) gaps += "<c r=\"XFD1\"/><c r=\"A1\"/>";
    const std::pair<std::string, std::string> sheets[] = {
        {"<row>" + shared + "</row>", "表格的文字超过 1 MiB 的上限"},
        {"<row>" + gaps + "</row>", "表格的文字超过 1 MiB 的上限"},
        {"<row>" + shared.substr(0, shared.size() / 2) + "</row>", ""},
    };
    for (const auto& [rows, message] : sheets) {
        auto entries =
            office::read_zip(test_zip::package({{"xl/sharedStrings.xml", sst("<si><t>" + noise + "</t></si>")},
                                                {"xl/worksheets/sheet1.xml", sheet(rows)}}));
        ASSERT_TRUE(entries.has_value()) << entries.error().full();
        // read_sheets is driven directly. Its road holds only the names and data of the read
        // archive, it writes into text, and its cap of 1 << 20 is reported as 1 MiB.
        PackageRoad road;
        road.names = entries->names;
        road.data = entries->data;
        std::string text;
        auto read = office::read_sheets(road, text, 1u << 20);
        if (message.empty()) {
            ASSERT_TRUE(read.has_value()) << read.error().full();
            // Each of the ten shared-string cells yields one node.
            EXPECT_EQ(road.nodes.size(), 10u);
        } else {
            ASSERT_FALSE(read.has_value());
            EXPECT_EQ(read.error().full(), message);
            EXPECT_EQ(read.error().code(), Error::Code::TooLarge);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Opening files

class OpenFile : public ::testing::Test {
protected:
    // Writes bytes to name inside the temporary directory and returns the file's path.
    fs::path write(const std::string& name, const std::string& bytes) { return tmp_.write(name, bytes); }
    // Members are initialised in declaration order, so dir_, read from tmp_, must stay after it.
    test_files::TempDir tmp_{"quorl-office-test"};
    fs::path dir_ = tmp_.path();
};

TEST_F(OpenFile, Roads) {
    const std::string docx = test_zip::package({{"word/document.xml", body(para(run("正文")))}});
    // An eight-byte signature padded with zeros to 512 bytes, the input of the two compound-file
    // cases.
    const std::string compound = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0');
    // When bytes is empty no file is written, so the path names a file that does not exist; an
    // empty message means the file must open with the given text.
    struct Case {
        const char* what;
        std::string name;
        std::optional<std::string> bytes;  // none: the file does not exist
        std::string message;               // empty: opens
        std::string text;
    };
    // The extension chooses the road before anything is read, so a missing .htm still reports its
    // unsupported type. Text files come back byte for byte, byte-order mark and CRLF included, but
    // must be UTF-8. A valid package under .doc is refused by the legacy reader. A compound file
    // under .xls is refused with the Excel prefix, while under .docx it gets the bare header
    // message.
    const Case cases[] = {
        {"unsupported even when missing", "nothing.htm", std::nullopt, "不支持的文件类型：.htm", ""},
        {"text keeps a byte-order mark and line ends", "a.txt", "\xEF\xBB\xBF第一行\r\n第二行", "",
         "\xEF\xBB\xBF第一行\r\n第二行"},
        {"csv", "a.CSV", "姓名,电话\n张三,13800000000\n", "", "姓名,电话\n张三,13800000000\n"},
        {"text in a legacy Chinese encoding", "gbk.txt", "\xd5\xc5\xc8\xfd",
         "文件不是 UTF-8 文本: 文件的字节不是有效的 UTF-8", ""},
        {"word package", "a.docx", docx, "", "正文\n\n"},
        {"word package with a macro extension", "a.DOCM", docx, "", "正文\n\n"},
        {"package saved as .doc", "a.doc", docx, "文件已损坏，或者不是 Office 97-2003 文件", ""},
        {"empty .doc", "empty.doc", "", "文件已损坏，或者不是 Office 97-2003 文件", ""},
        {"empty .docx", "empty.docx", "", "文件已损坏，或者不是 Office 文件", ""},
        {"truncated .xlsx", "t.xlsx", docx.substr(0, 40), "文件已损坏，或者不是 Office 文件", ""},
        {"compound file under a legacy name", "old.xls", compound, "Excel 97-2003 文件读取失败：文件头已损坏", ""},
        {"compound file under a current name", "old.docx", compound, "文件头已损坏", ""},
        // With PDFium bound a header alone is a damaged PDF; without it the fallback reader says so.
        {"pdf", "a.pdf", "%PDF-1.4\n",
         fs::exists(fs::path(QUORL_PDFIUM_DIR) / "libpdfium.so")
             ? "PDF 文件打不开，可能已损坏：请用 PDF 阅读器「另存为」或「打印为 PDF」后再试"
             : "PDF 文件结构损坏，请用 PDF 阅读器「另存为」或「打印为 PDF」后再试",
         ""},
        {"image", "a.png", "\x89PNG", "图片无法打开，可能已损坏或格式不支持", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path p = c.bytes ? write(c.name, *c.bytes) : dir_ / c.name;
        bool called = false;
        // open_full takes a second argument, nullptr here, and a progress callback of two sizes;
        // called records whether the callback ever ran.
        auto doc = OfficeDoc::open_full(p, nullptr, [&](std::size_t, std::size_t) { called = true; });
        EXPECT_FALSE(called) << "only the PDF and image roads report progress";
        if (c.message.empty()) {
            ASSERT_TRUE(doc.has_value()) << doc.error().full();
            EXPECT_EQ(doc->text, c.text);
            EXPECT_FALSE(doc->converted_from.has_value());
            // A text file takes the text road, a package the package road.
            EXPECT_EQ(!doc->has_road(), doc->kind == FileKind::Text);
            EXPECT_EQ(doc->package() != nullptr, doc->kind == FileKind::Word);
        } else {
            ASSERT_FALSE(doc.has_value());
            EXPECT_EQ(doc.error().full(), c.message);
        }
    }
}

// The same text finds the same values pasted and as a Word document whose lines are paragraphs and
// whose words are parted into runs where an editor parts them (at a change of font, a spell mark): the
// document's text is the pasted text, so no address, name or number is found cut or not at all.
TEST_F(OpenFile, ADocumentFindsWhatItsTextPastedFinds) {
    struct Case {
        const char* what;
        std::vector<std::vector<std::string>> paragraphs;  // the runs of each paragraph
    };
    const Case cases[] = {
        {"an address in three runs",
         {{"乙方住址：", "浙江省湖州市", "吴兴区", "凤凰路88号2幢1502室"}, {"电话：", "13905720138"}}},
        {"a name and a card split inside", {{"借款人：邬", "晓岚"}, {"收款账号：6222 0240 ", "1380 3654"}}},
        {"a table row of a roster", {{"姓名\t手机\t住址"}, {"谌立群\t1381", "7026645\t南京市玄武区珠江路", "88号"}}},
    };
    Engine engine = Engine::create();
    // values lists each span as its kind name and covered text, so the two sides compare by what
    // was found.
    auto values = [&](const std::string& text) {
        // Span start and end are CharText character indices, which utf8::encode turns back into
        // UTF-8 text.
        auto spans = engine.detect_with(text, true);
        EXPECT_TRUE(spans.has_value());
        std::vector<std::string> out;
        const CharText ct(text);
        for (const Span& s : spans.value_or(std::vector<Span>{}))
            out.push_back(std::string(kind_name(s.kind)) + ":" +
                          utf8::encode(ct.chars.data() + s.start, ct.chars.data() + s.end));
        return out;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string pasted, xml;
        // pasted joins a paragraph's runs with nothing between them and ends each paragraph with a
        // line feed, while the document puts every run in an element of its own.
        for (const auto& runs : c.paragraphs) {
            std::string inner;
            for (const auto& r : runs) {
                pasted += r;
                inner += run(r);
            }
            pasted += "\n";
            xml += para(inner);
        }
        auto doc = OfficeDoc::open(write("same.docx", test_zip::package({{"word/document.xml", body(xml)}})));
        ASSERT_TRUE(doc.has_value()) << doc.error().full();
        // The two texts differ only by the line feed the part adds at its end: run text "x" opens
        // as "x\n\n", while pasting it gives "x\n".
        EXPECT_EQ(values(doc->text), values(pasted)) << doc->text;
        // This keeps the comparison above from passing with nothing found on either side.
        EXPECT_FALSE(values(pasted).empty());
    }
}

// A wrapped text pasted into a Word document keeps its line ends as paragraph ends, and pasted into a
// sheet as rows. A value cut by one of them is found whole, as in the pasted text, and the masked copy
// leaves no piece of it; a line that ends in a whole number stays apart from a next line that begins
// with a label.
TEST_F(OpenFile, AValueWrappedOverParagraphsOrRowsIsFoundWholeAsPasted) {
    struct Case {
        const char* what;
        std::string first, second;  // the two lines
        std::string head, tail;     // the value's pieces: the end of the first line, the start of the second
        bool joined;                // one span runs over the break
    };
    const Case cases[] = {
        {"a name", "紧急联系人：覃", "雨桐（表姐），联系地址同上。", "覃", "雨桐", true},
        {"a mobile number", "乙方如需变更付款方式，请提前致电财务专员1391234", "5678确认后办理。", "1391234", "5678",
         true},
        {"an identity number", "借款人的居民身份证号码为33010619900", "3071234，已核验原件。", "33010619900", "3071234",
         true},
        {"an address", "乙方现居住于浙江省杭州市西湖区文三", "路477号华星大厦1203室，租期一年。", "文三",
         "路477号华星大厦1203室", true},
        {"a number before a label", "联系电话：13905720138", "住址：杭州市西湖区文三路477号", "13905720138", "住址",
         false},
    };
    Engine engine = Engine::create();
    // The document's own joins_wrapped_lines() is passed to detect_with, while the pasted text
    // below is always detected with true.
    const auto spans_in = [&](const OfficeDoc& doc) {
        auto spans = engine.detect_with(doc.text, doc.joins_wrapped_lines());
        EXPECT_TRUE(spans.has_value()) << (spans ? "" : spans.error().full());
        return spans.value_or(std::vector<Span>{});
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // pasted is the two lines, each ending in a line feed. The Word package holds them as two
        // paragraphs, and the workbook as two rows of one inline-string cell each.
        const std::string pasted = c.first + "\n" + c.second + "\n";
        auto text_spans = engine.detect_with(pasted, true);
        ASSERT_TRUE(text_spans.has_value());
        const std::string docx =
            test_zip::package({{"word/document.xml", body(para(run(c.first)) + para(run(c.second)))}});
        const std::string xlsx =
            test_zip::package({{"xl/worksheets/sheet1.xml", sheet("<row><c t=\"inlineStr\"><is><t>" + c.first +
                                                                  "</t></is></c></row><row><c t=\"inlineStr\"><is><t>" +
                                                                  c.second + "</t></is></c></row>")}});
        for (const auto& [name, bytes] : {std::pair{"wrapped.docx", docx}, {"wrapped.xlsx", xlsx}}) {
            SCOPED_TRACE(name);
            auto doc = OfficeDoc::open(write(name, bytes));
            ASSERT_TRUE(doc.has_value()) << doc.error().full();
            const CharText ct(doc->text);
            // find gives the byte offset of the first line, and adding its byte length reaches the
            // line feed; ct.ch turns that byte offset into the character index that spans use.
            const std::size_t line_feed = ct.ch(doc->text.find(c.first + "\n") + c.first.size());
            const std::vector<Span> spans = spans_in(*doc);
            // joined holds when a span starts before the line feed and ends past the character
            // after it, so that it covers text on both lines.
            const bool joined =
                std::ranges::any_of(spans, [&](const Span& s) { return s.start < line_feed && s.end > line_feed + 1; });
            EXPECT_EQ(joined, c.joined) << doc->text;
            // The document finds what its text pasted finds, at the same places.
            ASSERT_EQ(doc->text.substr(0, pasted.size()), pasted);
            // Because the text prefixes match, spans found in the document can equal those of the
            // pasted text offset for offset.
            EXPECT_EQ(spans, *text_spans) << doc->text;

            mask::Mapping mapping;
            // write_masked builds a masked copy from the spans, with mapping passed in empty.
            auto copy = doc->write_masked(spans, mapping);
            ASSERT_TRUE(copy.has_value()) << copy.error().full();
            // When the value runs over the break, the first line must no longer appear whole and
            // the tail piece must be gone. Otherwise the label that begins the second line must
            // survive.
            if (c.joined) {
                EXPECT_EQ(copy->text.find(c.first), std::string::npos) << copy->text;
                EXPECT_EQ(copy->text.find(c.tail), std::string::npos) << copy->text;
            } else {
                EXPECT_NE(copy->text.find(c.tail), std::string::npos) << copy->text;
            }
        }
    }
}

// A small workbook that shows one long shared string in many cells makes far more text than any
// document holds; it is refused when opened, before anything detects it.
TEST_F(OpenFile, AWorkbookOverTheDocumentTextCapIsRefused) {
    // This is the same generator again, taken over 26 letters, here out to one MiB.
    std::string noise;  // a mebibyte that does not compress far, so no ratio cap trips first
    for (std::uint32_t x = 1; noise.size() < (1u << 20);) {
        x = x * 1103515245u + 12345u;
        noise += static_cast<char>('a' + (x >> 16) % 26);
    }
    std::string cells;
    // Seventy cells each showing the one-MiB item make about 70 MiB of text, over the 64 MiB cap
    // that open applies.
    for (int i = 0; i < 70; ++i) cells += "<c t=\"s\"><v>0</v></c>";
    const std::string book = test_zip::package({{"xl/sharedStrings.xml", sst("<si><t>" + noise + "</t></si>")},
                                                {"xl/worksheets/sheet1.xml", sheet("<row>" + cells + "</row>")}});
    auto doc = OfficeDoc::open(write("many.xlsx", book));
    ASSERT_FALSE(doc.has_value());
    EXPECT_EQ(doc.error().full(), "表格的文字超过 64 MiB 的上限");
    EXPECT_EQ(doc.error().code(), Error::Code::TooLarge);
}

TEST_F(OpenFile, UnreadableFilesNameTheirPathOrKind) {
    // A missing file: the message of this layer first, the reader's cause after it.
    auto txt = OfficeDoc::open(dir_ / "missing.txt");
    ASSERT_FALSE(txt.has_value());
    EXPECT_EQ(txt.error().message(), "打不开 " + (dir_ / "missing.txt").string());
    EXPECT_GE(txt.error().chain().size(), 2u);
    // The last link of the chain is the system's text for ENOENT, as files::system_error_text
    // gives it.
    EXPECT_EQ(txt.error().chain().back(), files::system_error_text(ENOENT));

    // One byte over the text cap is too large, not "not UTF-8".
    const fs::path big = dir_ / "big.txt";
    { std::ofstream(big, std::ios::binary).seekp(files::kMaxTextFile) << 'x'; }
    auto large = OfficeDoc::open(big);
    ASSERT_FALSE(large.has_value());
    EXPECT_EQ(large.error().code(), Error::Code::TooLarge);
    // starts_with is used because more text may follow the cap message.
    EXPECT_TRUE(large.error().message().starts_with("文本文件超过 64 MiB 的上限")) << large.error().full();

    const fs::path docx = dir_ / "缺少.docx";
    // A missing package also fails at opening, with the path in the message and at least one cause
    // after it.
    auto missing = OfficeDoc::open(docx);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message(), "打不开 " + docx.string());
    EXPECT_GE(missing.error().chain().size(), 2u);

    // A folder is no file; a path that is not UTF-8 is shown with U+FFFD.
    fs::create_directories(dir_ / "folder.xlsx");
    // A directory with a package extension passes the extension check and then fails to open as a
    // file.
    auto folder = OfficeDoc::open(dir_ / "folder.xlsx");
    ASSERT_FALSE(folder.has_value());
    EXPECT_EQ(folder.error().message(), "打不开 " + (dir_ / "folder.xlsx").string());

    auto odd = OfficeDoc::open(dir_ / "a\xff.pptx");
    ASSERT_FALSE(odd.has_value());
    // The expected message joins dir_ and the name with '/', so this check assumes that separator.
    EXPECT_EQ(odd.error().message(), "打不开 " + dir_.string() + "/a\xEF\xBF\xBD.pptx");
}

// Files made by other programs (engine/tests/fixtures/office/make_fixtures.py). The expected texts were
// checked by hand against what the files hold: reading order, tables, notes, comments, headers and
// footers where they belong.
TEST(Fixtures, RealisticFilesOpen) {
    struct Case {
        const char* file;
        FileKind::Value kind;
        std::string text;
    };
    const Case cases[] = {
        {"contract.docx", FileKind::Word,
         "房屋租赁合同\n"
         "出租方（甲方）：王建国，身份证号 110101198507166514。\n"
         "承租方（乙方）：李晓梅，手机 13912345678，邮箱 xiaomei.li@example.cn。\n"
         "房屋地址：北京市海淀区中关村大街 27 号 3 单元 502 室。租金每月人民币 6,500 元。\n"
         "合同说明见 合同网页\n（旧条款：押金 3 个月）\n"  // deleted text on a line of its own
         "项目\t金额\t备注\n"
         "押金\t13,000 元\t退房时退还\n"
         "开户行：中国工商银行北京海淀支行\n账号 6222 0202 0001 2345 678\t\n"
         "签订日期：2024 年 6 月 11 日\n甲方签字：\t王建国\n\n"
         "请核对乙方身份证：320106199203041234\n\n"    // comments
         "甲方联系电话：010-66668888\n\n"              // footer1
         "\n 租金按 2024 年标准，经办人 赵立新。\n\n"  // footnotes: the separator, then the note
         "保密合同 第 1 页\n\n"},                      // header1
        {"roster.xlsx", FileKind::Excel,
         "姓名\t部门\t手机\t身份证号\t\t月薪\n"
         "陈志强\t财务部\t13800138000\t440301199001011234\t\t12500.5\n"
         "刘芳\t人事部\t15912345678\t510104198812125678\t\t9800\n"
         "欧阳明\t技术部\t18688889999\t330106199507073456\t\t0.3\n"
         "\t\t\t\t\t\n"  // the formula cell F5 has no cached value
         "备注：工资按月发放 次月 10 日前\n"
         "联系人：人事部 周婷 010-82345678\n"
         "\t\t\t2024-06-30\n\n"  // a date cell shows its date
         "户名\t开户行\t账号\n"
         "陈志强\t招商银行深圳分行\t6225 8812 3456 7890\n"
         "刘芳\t建设银行成都分行\t6217 0038 1000 2233 445\n\n"
         "员工名单\n银行账户\n\n"},  // the sheet names
        {"briefing.pptx", FileKind::PowerPoint,
         "项目进展汇报\n"
         "汇报人：孙浩然\n电话 13512349876\n"  // a line break holding its run properties
         "日期：2024 年 6 月 11 日\n\n"
         "客户名单\n"
         "客户\t联系人\t电话\n"
         "上海申通贸易有限公司\t钱伟\t021-61234567\n"
         "杭州云栖科技有限公司\t\t0571-88776655\n\n"
         "讲稿：先介绍孙浩然的团队。\n\n"
         "客户钱伟的邮箱 qianwei@example.com\n\n"
         "请删掉钱伟的手机号 13700001111\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Fixtures are read from QUORL_FIXTURES/office by file name.
        auto doc = OfficeDoc::open(fs::path(QUORL_FIXTURES) / "office" / c.file);
        ASSERT_TRUE(doc.has_value()) << doc.error().full();
        EXPECT_EQ(doc->kind, c.kind);
        EXPECT_EQ(doc->text, c.text);
        // Each fixture must give at least one node.
        EXPECT_FALSE(doc->package()->nodes.empty());
        // The text-map invariants are checked for Word and PowerPoint only, since Excel nodes
        // cover cell elements.
        if (c.kind != FileKind::Excel) expect_run_map(*doc);
    }
}

TEST(Fixtures, WorkbookCellsMapToTheirElements) {
    auto doc = OfficeDoc::open(fs::path(QUORL_FIXTURES) / "office" / "roster.xlsx");
    ASSERT_TRUE(doc.has_value()) << doc.error().full();
    ASSERT_TRUE(doc->package()->sst_part.has_value());
    const CharText chars(doc->text);
    std::size_t shared = 0, inline_strings = 0;
    for (const auto& n : doc->package()->nodes) {
        SCOPED_TRACE(cell_node(*doc, n));
        // Only cell nodes are checked; the others hold sheet names.
        if (!is_cell(n.tag)) continue;  // the sheet names
        const std::string& xml = doc->package()->parts.at(n.part);
        // A cell node's byte range is its whole c element, which must begin with the node's own
        // reference.
        const std::string element = xml.substr(n.byte_start, n.byte_end - n.byte_start);
        EXPECT_TRUE(element.starts_with("<c r=\"" + n.cell_ref + "\"")) << "the element of the node's own cell";
        EXPECT_TRUE(element.ends_with("</c>") || element.ends_with("/>"));
        if (n.tag == NodeTag::SharedStringCell) {
            ++shared;
            ASSERT_LT(n.sst_index, doc->package()->sst_ranges.size());
            // sst_index picks the item's byte range in the shared-string part.
            const auto [s, e] = doc->package()->sst_ranges[n.sst_index];
            const std::string item = doc->package()->parts.at(*doc->package()->sst_part).substr(s, e - s);
            // substr(4, size − 9) strips the four bytes of "<si>" and the five of "</si>", so it
            // assumes items written with plain tags.
            EXPECT_EQ(office::si_text(item.substr(4, item.size() - 9)),
                      chars.slice(n.char_start, n.char_start + n.char_count));
        } else if (element.find("inlineStr") != std::string::npos) {
            ++inline_strings;
        }
    }
    EXPECT_EQ(shared, 9u);  // the second sheet
    EXPECT_GT(inline_strings, 10u);
    // The formula cell F5 gets no node; the merged cell A7 is one node.
    for (const auto& n : doc->package()->nodes) EXPECT_NE(n.cell_ref, "F5");
}

TEST_F(OpenFile, OpenOfficeDecidesByContent) {
    const std::string docx = test_zip::package({{"word/document.xml", body(para(run("x")))}});
    // open_office takes the kind, the extension and the bytes in memory. A package opens here
    // under its current extension.
    auto ok = OfficeDoc::open_office(FileKind::Word, "docx", docx);
    ASSERT_TRUE(ok.has_value()) << ok.error().full();
    EXPECT_EQ(ok->text, "x\n\n");
    // Only the first four bytes of the signature are compared.
    auto legacy = OfficeDoc::open_office(FileKind::Excel, "xlsx", std::string("\xD0\xCF\x11\xE0", 4));
    ASSERT_FALSE(legacy.has_value());
    EXPECT_EQ(legacy.error().full(), "Excel 97-2003 文件读取失败：不是 Office 97-2003 文件");
    // With only three of the signature's bytes the input is refused with the same message as the
    // empty .doc in Roads.
    auto short_doc = OfficeDoc::open_office(FileKind::Word, "doc", std::string("\xD0\xCF\x11", 3));
    ASSERT_FALSE(short_doc.has_value());
    EXPECT_EQ(short_doc.error().full(), "文件已损坏，或者不是 Office 97-2003 文件");
}

}  // namespace
}  // namespace quorl
