// Writing documents: the privacy scrub, the link rewrite, applying edits to packages, text files and
// paged documents, masked and restored copies, the minimal OOXML packages, and saving a copy.
#include <zip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <optional>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "package/package_internal.h"
#include "quorl/char_text.h"
#include "quorl/engine.h"
#include "quorl/image.h"
#include "quorl/mapping.h"
#include "quorl/office.h"
#include "quorl/office_write.h"
#include "quorl/copy_edits.h"
#include "quorl/package_road.h"
#include "quorl/ooxml.h"
#include "soffice.h"
#include "well_formed.h"
#include "zip_builder.h"
#include "temp_dir.h"

namespace quorl {
namespace {

namespace fs = std::filesystem;
using Parts = std::vector<std::pair<std::string, std::string>>;

// The entries of an archive as a map from name to bytes (the archive must read).
std::map<std::string, std::string> unzip(const std::string& bytes) {
    // Reads the archive with the package reader. On failure it records a non-fatal test failure
    // carrying the reader's error text and returns an empty map, so a caller's lookup yields an
    // empty string and its comparison fails instead of crashing. Names and data are parallel
    // vectors indexed together, and a repeated name would keep the later bytes.
    auto entries = office::read_zip(bytes);
    EXPECT_TRUE(entries.has_value()) << (entries ? "" : entries.error().full());
    std::map<std::string, std::string> out;
    if (!entries) return out;
    for (std::size_t i = 0; i < entries->names.size(); ++i) out[entries->names[i]] = entries->data[i];
    return out;
}

// Gives the entry names in the order the archive stores them, which tests compare against the
// order of the parts they put in. An unreadable archive gives an empty list and records no failure
// of its own.
std::vector<std::string> entry_names(const std::string& bytes) {
    auto entries = office::read_zip(bytes);
    return entries ? entries->names : std::vector<std::string>{};
}

using test_xml::well_formed;

// Builds an archive from the name and bytes pairs and opens it as the given kind. On an error it
// records the failure and returns a default document, so the test body still runs and its own
// assertions on the text report the problem.
OfficeDoc open_package(FileKind kind, const Parts& parts) {
    auto doc = OfficeDoc::open_zip(kind, test_zip::package(parts));
    EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error().full());
    return doc ? std::move(*doc) : OfficeDoc{};
}

// A link callback that answers every value with itself. Tests about edits pass it to apply so that
// no link target changes.
std::string unchanged_link(std::string_view v) { return std::string(v); }

// Opening of a Word main part up to its body, in the WordprocessingML namespace. wdoc closes the
// body and the document around the given paragraph markup.
const std::string kW = R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)";
std::string wdoc(const std::string& inner) { return kW + inner + "</w:body></w:document>"; }
// Open tag only; callers append the Relationship elements and the closing tag.
const std::string kRels = R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";

// ---------------------------------------------------------------------------------------------
// Privacy scrub

TEST(Scrub, PartsByName) {
    // The fixed timestamp the scrub writes into dated properties. Expected outputs splice it in
    // instead of repeating a literal.
    const std::string D = std::string(office::kScrubDate);
    struct Case {
        const char* what;
        const char* name;
        std::string in, out;
    };
    // Each case names a part because the rules that apply depend on the exact part name: core, app
    // and custom properties, the Word body, people, workbook persons and comments, and
    // presentation comment authors. Emptying keeps the element and its other attributes and clears
    // only the content or the named attribute values. The last three cases show input that is left
    // alone.
    const Case cases[] = {
        {"creator with an attribute keeps it", "docProps/core.xml", R"(<dc:creator a="1">张三</dc:creator>)",
         R"(<dc:creator a="1"></dc:creator>)"},
        {"created keeps xsi:type, gets the fixed date", "docProps/core.xml",
         R"(<dcterms:created xsi:type="dcterms:W3CDTF">2024-05-01T08:00:00Z</dcterms:created>)",
         R"(<dcterms:created xsi:type="dcterms:W3CDTF">)" + D + "</dcterms:created>"},
        {"self-closing elements stay and do not swallow what follows", "docProps/core.xml",
         "<dc:title /><dc:title/><dc:subject>秘密</dc:subject><cp:lastPrinted/><cp:revision>2</cp:revision>",
         "<dc:title /><dc:title/><dc:subject></dc:subject><cp:lastPrinted/><cp:revision>2</cp:revision>"},
        {"core: every descriptive property, multi-line content", "docProps/core.xml",
         "<dc:title>合同\n草稿</dc:title><cp:keywords>张三</cp:keywords><cp:lastModifiedBy>李四</cp:lastModifiedBy>"
         "<cp:contentStatus>终稿</cp:contentStatus><dcterms:modified>2024</dcterms:modified>",
         "<dc:title></dc:title><cp:keywords></cp:keywords><cp:lastModifiedBy></cp:lastModifiedBy>"
         "<cp:contentStatus></cp:contentStatus><dcterms:modified>" +
             D + "</dcterms:modified>"},
        {"app: company and manager go, the application stays; no attribute rule", "docProps/app.xml",
         R"(<Application>Word</Application><Company>某公司</Company><Manager>王五</Manager><x w:author="甲"/>)",
         R"(<Application>Word</Application><Company></Company><Manager></Manager><x w:author="甲"/>)"},
        {"custom: text values emptied, an integer and the names stay", "docProps/custom.xml",
         R"(<property name="客户"><vt:lpwstr>张三</vt:lpwstr></property><property name="n"><vt:i4>5</vt:i4></property><vt:bstr>x</vt:bstr>)",
         R"(<property name="客户"><vt:lpwstr></vt:lpwstr></property><property name="n"><vt:i4>5</vt:i4></property><vt:bstr></vt:bstr>)"},
        {"word body: insertion loses author, gets the date, keeps its id", "word/document.xml",
         R"(<w:ins w:id="3" w:author="张三" w:date="2024-01-02T03:04:05Z"><w:r><w:t>张三</w:t></w:r></w:ins>)",
         R"(<w:ins w:id="3" w:author="" w:date=")" + D + R"("><w:r><w:t>张三</w:t></w:r></w:ins>)"},
        {"people: w15:author stays, ids go", "word/people.xml",
         R"(<w15:person w15:author="张三"><w15:presenceInfo w15:providerId="AD" w15:userId="S-1-5"/></w15:person>)",
         R"(<w15:person w15:author="张三"><w15:presenceInfo w15:providerId="" w15:userId=""/></w15:person>)"},
        {"workbook persons: both author rules", "xl/persons/person.xml",
         R"(<person displayName="张三" id="{1}" userId="z@x.cn" providerId="AD"/>)",
         R"(<person displayName="" id="{1}" userId="" providerId=""/>)"},
        {"workbook comments: authors emptied, texts stay", "xl/comments1.xml",
         "<authors><author>张三</author><author>李四</author></authors><t>请核对</t>",
         "<authors><author></author><author></author></authors><t>请核对</t>"},
        {"presentation comment authors", "ppt/commentAuthors.xml",
         R"(<p:cmAuthor id="0" name="张三" initials="ZS" lastIdx="1"/>)",
         R"(<p:cmAuthor id="0" name="" initials="" lastIdx="1"/>)"},
        {"names are case-sensitive", "DocProps/core.xml", "<dc:creator>张三</dc:creator>",
         "<dc:creator>张三</dc:creator>"},
        {"a comment author element outside workbook comments stays", "word/document.xml", "<author>张三</author>",
         "<author>张三</author>"},
        {"an unclosed property runs nowhere", "docProps/core.xml", "<dc:creator>张三<dc:creator>李四",
         "<dc:creator>张三<dc:creator>李四"},
    };
    // SCOPED_TRACE labels any failure with the case description, since the table offers no other
    // way to tell which row failed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(office::scrub_part(c.name, c.in), c.out);
    }
}

TEST(Scrub, UntouchedPartIsIdentical) {
    // An XML declaration ending in CRLF plus an entity reference. Neither part name finds anything
    // to scrub here, so the result must equal the input byte for byte and not be a reserialised
    // copy.
    const std::string xml =
        "<?xml version=\"1.0\"?>\r\n<w:document><w:p><w:r><w:t>张三 &amp; 李四</w:t></w:r></w:p></w:document>";
    EXPECT_EQ(office::scrub_part("word/document.xml", xml), xml);
    EXPECT_EQ(office::scrub_part("docProps/core.xml", xml), xml);
}

// ---------------------------------------------------------------------------------------------
// Links, field codes and tooltips

struct Recorder {
    // Every value handed to the callback, in call order. Tests compare this with an expected
    // sequence, so the order matters as well as the contents.
    std::vector<std::string> seen;
    std::map<std::string, std::string> answers;  // value -> answer; others unchanged
    // The returned callback captures this Recorder by pointer, so the Recorder must outlive every
    // call. Lookup is by exact value, and a value with no answer comes back unchanged, which the
    // writer treats as nothing to rewrite.
    LinkCallback fn() {
        return [this](std::string_view v) {
            seen.emplace_back(v);
            auto it = answers.find(std::string(v));
            return it == answers.end() ? std::string(v) : it->second;
        };
    }
};

// Each case gives a part name and body, the answers the recorder returns, the exact sequence of
// values the callback must see, and the expected part. In relationships parts only external
// relationship targets are offered. In other parts, field instructions and tooltips are offered,
// with field instructions first.
TEST(Links, Rewrites) {
    struct Case {
        const char* what;
        const char* name;
        std::string in;
        std::map<std::string, std::string> answers;
        std::vector<std::string> seen;
        std::string out;
    };
    const Case cases[] = {
        {"only the external relationship reaches the callback",
         "word/_rels/document.xml.rels",
         R"(<Relationship Id="r1" Target="media/a.png"/><Relationship Id="r2" Target="mailto:a@b.cn" TargetMode="External"/>)",
         {{"mailto:a@b.cn", "mailto:[邮箱1]"}, {"media/a.png", "X"}},
         {"mailto:a@b.cn"},
         R"(<Relationship Id="r1" Target="media/a.png"/><Relationship Id="r2" Target="mailto:[邮箱1]" TargetMode="External"/>)"},
        {"another target mode is never changed; External in either quote, spaced or not, is",
         "x.rels",
         R"(<Relationship Target="a" TargetMode="external"/><Relationship Target='b' TargetMode='External'/><Relationship Target = "c" TargetMode = "External"/>)",
         {{"a", "X"}, {"b", "it's"}, {"c", "X"}},
         {"b", "c"},
         R"(<Relationship Target="a" TargetMode="external"/><Relationship Target='it&apos;s' TargetMode='External'/><Relationship Target = "X" TargetMode = "External"/>)"},
        {"simple fields and tooltips in single quotes",
         "word/document.xml",
         R"(<w:fldSimple w:instr=' HYPERLINK "mailto:a@b.cn" '/><w:hyperlink w:tooltip='甲'/>)",
         {{" HYPERLINK \"mailto:a@b.cn\" ", " HYPERLINK \"mailto:[邮箱1]\" "}, {"甲", "[人名1]"}},
         {" HYPERLINK \"mailto:a@b.cn\" ", "甲"},
         R"(<w:fldSimple w:instr=' HYPERLINK "mailto:[邮箱1]" '/><w:hyperlink w:tooltip='[人名1]'/>)"},
        {"percent escapes decoded; what changed is escaped as what it replaced, the rest keeps its bytes",
         "a.rels",
         R"(<Relationship TargetMode="External" Target="https://x.cn/u/%E5%BC%A0%E4%B8%89?q=a%20b"/>)",
         {{"https://x.cn/u/张三?q=a b", "https://x.cn/u/[人名1]?q=a b"}},
         {"https://x.cn/u/张三?q=a b"},
         R"(<Relationship TargetMode="External" Target="https://x.cn/u/[%E4%BA%BA%E5%90%8D1]?q=a%20b"/>)"},
        {"a lone % at the end, or with one digit, stays",
         "a.rels",
         R"(<Relationship TargetMode="External" Target="a%"/><Relationship TargetMode="External" Target="b%4"/><Relationship TargetMode="External" Target="c%zz%41"/>)",
         {},
         {"a%", "b%4", "c%zzA"},
         R"(<Relationship TargetMode="External" Target="a%"/><Relationship TargetMode="External" Target="b%4"/><Relationship TargetMode="External" Target="c%zz%41"/>)"},
        {"escapes that are not UTF-8 are not decoded",
         "a.rels",
         R"(<Relationship TargetMode="External" Target="x%FF%41"/>)",
         {},
         {"x%FF%41"},
         R"(<Relationship TargetMode="External" Target="x%FF%41"/>)"},
        {"entities decoded; an unchanged answer keeps them",
         "a.rels",
         R"(<Relationship TargetMode="External" Target="http://x.cn/?a=1&amp;b=2"/>)",
         {},
         {"http://x.cn/?a=1&b=2"},
         R"(<Relationship TargetMode="External" Target="http://x.cn/?a=1&amp;b=2"/>)"},
        {"field instructions first, then tooltips; quoting by kind",
         "word/document.xml",
         R"(<w:hyperlink w:tooltip="甲"/><w:instrText xml:space="preserve"> HYPERLINK "x" </w:instrText><w:instrText>乙</w:instrText><a:hlinkClick tooltip="丙" display="丁"/>)",
         {{"甲", "say \"hi\" <b>"}, {" HYPERLINK \"x\" ", " HYPERLINK \"y\" <z> "}},
         {" HYPERLINK \"x\" ", "乙", "甲", "丙", "丁"},
         R"(<w:hyperlink w:tooltip="say &quot;hi&quot; &lt;b&gt;"/><w:instrText xml:space="preserve"> HYPERLINK "y" &lt;z&gt; </w:instrText><w:instrText>乙</w:instrText><a:hlinkClick tooltip="丙" display="丁"/>)"},
        {"relationships parts look for no fields; other parts for no relationships",
         "a.rels",
         R"(<w:instrText>甲</w:instrText><x tooltip="乙"/>)",
         {{"甲", "X"}, {"乙", "X"}},
         {},
         R"(<w:instrText>甲</w:instrText><x tooltip="乙"/>)"},
        {"",
         "word/document.xml",
         R"(<Relationship TargetMode="External" Target="a"/>)",
         {{"a", "X"}},
         {},
         R"(<Relationship TargetMode="External" Target="a"/>)"},
    };
    for (const auto& c : cases) {
        // The input is added to the trace because one case has an empty description.
        SCOPED_TRACE(c.what + std::string(" / ") + c.in);
        // A fresh recorder per case, so seen starts empty and answers holds only this case's map.
        Recorder rec;
        rec.answers = c.answers;
        // A relationships part's relationships stand in its root element, in its namespace.
        const bool rels = std::string_view(c.name).ends_with(".rels");
        // Only relationships parts get the root element. The last case puts a bare Relationship
        // element into a Word body, where it must not reach the callback.
        const auto part = [&](const std::string& body) { return rels ? kRels + body + "</Relationships>" : body; };
        // Input and expected output are wrapped the same way, so the comparison also checks that
        // the root element stays untouched.
        EXPECT_EQ(office::rewrite_links(c.name, part(c.in), rec.fn()), part(c.out));
        EXPECT_EQ(rec.seen, c.seen);
    }
}

// ---------------------------------------------------------------------------------------------
// Applying edits

TEST(Apply, SplitRunsAndPartialEdits) {
    // Two runs: characters 0 to 2 are in the first and 3 to 5 in the second. Edit offsets count
    // characters, not bytes, over the document text, where each paragraph ends in a line feed and
    // the document adds one more.
    const OfficeDoc doc = open_package(
        FileKind::Word,
        {{"word/document.xml", wdoc("<w:p><w:r><w:t>甲方张</w:t></w:r><w:r><w:t>三丰说</w:t></w:r></w:p>")}});
    // Confirms the offset layout the cases rely on before any edit is tried.
    ASSERT_EQ(doc.text, "甲方张三丰说\n\n");
    struct Case {
        const char* what;
        std::vector<Edit> edits;
        std::string body;
    };
    // In {2,5}, characters 2, 3 and 4 are covered across both runs; the replacement goes into the
    // run where the edit starts, and the second run keeps only character 5. {1,4} takes characters
    // 1 to 3, so the second run keeps 4 and 5. {6,7} covers the first line feed, which no run
    // holds, so nothing is written. Quotes in text content stay literal; only & < > are escaped.
    const Case cases[] = {
        {"a name split over two runs",
         {{2, 5, "[人名1]"}},
         "<w:p><w:r><w:t>甲方[人名1]</w:t></w:r><w:r><w:t>说</w:t></w:r></w:p>"},
        {"whole second run covered: it becomes empty, the element stays",
         {{2, 6, "X"}},
         "<w:p><w:r><w:t>甲方X</w:t></w:r><w:r><w:t></w:t></w:r></w:p>"},
        {"last two of one run and first of the next",
         {{1, 4, "[R]"}},
         "<w:p><w:r><w:t>甲[R]</w:t></w:r><w:r><w:t>丰说</w:t></w:r></w:p>"},
        {"two edits in one run, escaped",
         {{0, 1, "<&>"}, {4, 5, "\"'"}},
         "<w:p><w:r><w:t>&lt;&amp;&gt;方张</w:t></w:r><w:r><w:t>三\"'说</w:t></w:r></w:p>"},
        {"an edit over separators only writes nothing",
         {{6, 7, "X"}},
         "<w:p><w:r><w:t>甲方张</w:t></w:r><w:r><w:t>三丰说</w:t></w:r></w:p>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // apply runs on the same const document for every case, so earlier cases leave no trace on
        // later ones.
        auto bytes = doc.apply(c.edits, unchanged_link);
        ASSERT_TRUE(bytes.has_value()) << bytes.error().full();
        // The whole main part is compared, so any change outside the edited runs also fails.
        EXPECT_EQ(unzip(*bytes)["word/document.xml"], wdoc(c.body));
    }
}

TEST(Apply, SpacePreservingAttribute) {
    struct Case {
        const char* what;
        FileKind kind;
        std::string part, run_xml, replacement, expected;
    };
    // A replacement that leaves a space at the edge of a Word text element needs
    // xml:space="preserve" so the space is kept. The attribute goes in as the first attribute and
    // is not added when one is already present. A tab at the edge does not trigger it, and slide
    // text does not get it.
    const Case cases[] = {
        {"no attributes: added before >", FileKind::Word, "word/document.xml", "<w:t>ab</w:t>", "x ",
         "<w:t xml:space=\"preserve\">ax </w:t>"},
        {"attributes: added before the first", FileKind::Word, "word/document.xml", "<w:t foo=\"1\">ab</w:t>", "x ",
         "<w:t xml:space=\"preserve\" foo=\"1\">ax </w:t>"},
        {"already has xml:space", FileKind::Word, "word/document.xml", "<w:t xml:space=\"default\">ab</w:t>", "x ",
         "<w:t xml:space=\"default\">ax </w:t>"},
        {"a tab at the edge does not count", FileKind::Word, "word/document.xml", "<w:t>ab</w:t>", "x\t",
         "<w:t>ax\t</w:t>"},
        {"delText gets it too", FileKind::Word, "word/document.xml", "<w:delText>ab</w:delText>", "x ",
         "<w:delText xml:space=\"preserve\">ax </w:delText>"},
        {"PowerPoint never", FileKind::PowerPoint, "ppt/slides/slide1.xml", "<a:t>ab</a:t>", "x ", "<a:t>ax </a:t>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool word = c.kind == FileKind::Word;
        const std::string xml = word ? wdoc("<w:p><w:r>" + c.run_xml + "</w:r></w:p>")
                                     : "<p:sld xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
                                       "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:p><a:r>" +
                                           c.run_xml + "</a:r></a:p></p:sld>";
        const OfficeDoc doc = open_package(c.kind, {{c.part, xml}});
        // The edit replaces the "b" of "ab", wherever the run's text stands in the document text.
        const std::size_t a = doc.text.find("ab");
        ASSERT_NE(a, std::string::npos);
        // Replaces character a+1, the "b", so the run's text becomes "a" followed by the
        // replacement, which puts the replacement's last character at the run's edge.
        auto bytes = doc.apply(std::vector<Edit>{{a + 1, a + 2, c.replacement}}, unchanged_link);
        ASSERT_TRUE(bytes.has_value()) << bytes.error().full();
        const std::string out = unzip(*bytes)[c.part];
        // A substring search, since only the rewritten text element is under test and the rest of
        // the part differs by kind.
        EXPECT_NE(out.find(c.expected), std::string::npos) << out;
    }
}

// Every element name of `xml` with `prefix` put before it ("<c" becomes "<x:c", "</c>" "</x:c>").
std::string prefixed(const std::string& xml, const std::string& prefix) {
    // Walks the bytes once. After each '<' it copies a following '/' and then inserts the prefix
    // if the next byte is a letter, so declarations, comments and processing instructions keep
    // their form and attribute names are untouched. With prefix "x:", "<c r=\"A1\"/>" becomes
    // "<x:c r=\"A1\"/>". An empty prefix returns the input unchanged.
    std::string out;
    for (std::size_t i = 0; i < xml.size(); ++i) {
        out += xml[i];
        if (xml[i] != '<') continue;
        if (i + 1 < xml.size() && xml[i + 1] == '/') out += xml[++i];
        if (i + 1 < xml.size() && std::isalpha(static_cast<unsigned char>(xml[i + 1]))) out += prefix;
    }
    return out;
}

TEST(Apply, ExcelCellsAndSharedStrings) {
    // Shared-string items 0, 1 and 2. The row below points A1 at item 0, B2 and C1 both at item 1,
    // and E1 at item 2, and D1 holds a plain number.
    const std::string sst = "<si><t>甲</t></si><si><t>乙</t></si><si><t>丙</t></si>";
    const std::string row =
        R"(<c r="A1" t="s"><v>0</v></c><c r="B2" s="3" t="s"><v>1</v></c><c r="C1" t="s"><v>1</v></c>)"
        R"(<c r="D1"><v>42</v></c><c r="E1" t="s"><v>2</v></c>)";
    struct Case {
        const char* what;
        std::vector<Edit> edits;
        std::string cells;  // the row's cells after the edits
        std::string items;  // the shared-string items after the edits
    };
    // Each cell as it is read, so expected rows can mix untouched cells with rewritten ones.
    const std::string a1 = R"(<c r="A1" t="s"><v>0</v></c>)", b2 = R"(<c r="B2" s="3" t="s"><v>1</v></c>)",
                      c1 = R"(<c r="C1" t="s"><v>1</v></c>)", d1 = R"(<c r="D1"><v>42</v></c>)",
                      e1 = R"(<c r="E1" t="s"><v>2</v></c>)";
    const std::string items = "<si><t>甲</t></si><si><t>乙</t></si><si><t>丙</t></si>";
    // The text is "甲\t乙\t乙\t42\t丙\n\n": A1 is character 0, B2 is 2, C1 is 4, D1 is 6 and 7, and E1
    // is 9, with tabs at 1, 3, 5 and 8. An edited shared-string cell becomes an inline-string cell
    // that keeps its other attributes. Once no unchanged cell still uses an item, the item is
    // emptied rather than removed, so the other indices stay valid. {8,10} starts on the tab
    // before E1 and empties item 2, whose only user was E1.
    const Case cases[] = {
        {"style kept, item shown elsewhere stays",
         {{2, 3, "[手机号1]"}},
         a1 + R"(<c r="B2" s="3" t="inlineStr"><is><t xml:space="preserve">[手机号1]</t></is></c>)" + c1 + d1 + e1,
         items},
        {"both cells of an item change: it is emptied in place",
         {{2, 3, "X"}, {4, 5, "Y"}},
         a1 + R"(<c r="B2" s="3" t="inlineStr"><is><t xml:space="preserve">X</t></is></c>)" +
             R"(<c r="C1" t="inlineStr"><is><t xml:space="preserve">Y</t></is></c>)" + d1 + e1,
         "<si><t>甲</t></si><si><t></t></si><si><t>丙</t></si>"},
        {"the same text still rewrites; a number stays a number",
         {{0, 1, "甲"}, {6, 8, "42"}},
         R"(<c r="A1" t="inlineStr"><is><t xml:space="preserve">甲</t></is></c>)" + b2 + c1 +
             R"(<c r="D1" t="n"><v>42</v></c>)" + e1,
         "<si><t></t></si><si><t>乙</t></si><si><t>丙</t></si>"},
        {"a number cell masked as text keeps the mark of a number: no xml:space",
         {{6, 8, "[手机号1]"}},
         a1 + b2 + c1 + R"(<c r="D1" t="inlineStr"><is><t>[手机号1]</t></is></c>)" + e1,
         items},
        {"an edit over a tab only writes nothing", {{1, 2, "X"}}, a1 + b2 + c1 + d1 + e1, items},
        {"an edit from one cell into the next",
         {{8, 10, "Z"}},
         a1 + b2 + c1 + d1 + R"(<c r="E1" t="inlineStr"><is><t xml:space="preserve">Z</t></is></c>)",
         "<si><t>甲</t></si><si><t>乙</t></si><si><t></t></si>"},
    };
    // The cells and items the writer puts in are named as the part names its own elements.
    const std::string ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    // Three namings of one namespace: a default namespace and two prefixes. The writer must reuse
    // whichever naming the part uses for the cells and items it inserts.
    for (const std::string prefix : {"", "x:", "ns0:"}) {
        SCOPED_TRACE("prefix " + prefix);
        // For "x:" the declaration becomes xmlns:x="..."; the trailing colon is cut off to form
        // the attribute name.
        const std::string decl = prefix.empty() ? " xmlns=\"" + ns + "\""
                                                : " xmlns:" + prefix.substr(0, prefix.size() - 1) + "=\"" + ns + "\"";
        // Both builders prefix every element name, including those in the expected markup, so the
        // expectations require the part's own prefix on new elements.
        const auto sst_part = [&](const std::string& inner) {
            return prefixed("<sst" + decl + ">" + inner + "</sst>", prefix);
        };
        const auto sheet_part = [&](const std::string& cells) {
            return prefixed(
                "<worksheet" + decl + R"(><sheetData><row r="1">)" + cells + "</row></sheetData></worksheet>", prefix);
        };
        const OfficeDoc doc = open_package(
            FileKind::Excel, {{"xl/sharedStrings.xml", sst_part(sst)}, {"xl/worksheets/sheet1.xml", sheet_part(row)}});
        ASSERT_EQ(doc.text, "甲\t乙\t乙\t42\t丙\n\n");
        // All cases run against one opened document per prefix, and apply leaves that document
        // unchanged.
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            auto bytes = doc.apply(c.edits, unchanged_link);
            ASSERT_TRUE(bytes.has_value()) << bytes.error().full();
            auto out = unzip(*bytes);
            EXPECT_EQ(out["xl/worksheets/sheet1.xml"], sheet_part(c.cells));
            EXPECT_EQ(out["xl/sharedStrings.xml"], sst_part(c.items));
        }
    }
}

// A formula's cached result is read and replaced whole, whatever form its value element takes: a
// CDATA section, references, a comment between its texts.
TEST(Apply, FormulaResultsInAnyForm) {
    struct Case {
        const char* what;
        std::string cell;     // as read
        std::string text;     // as the document shows it
        std::string written;  // after the whole text is replaced by "[X]"
    };
    // Each cached value reads back as one text. The third case is a number result: it gains
    // t="str" after its existing attributes, written in double quotes although the cell used
    // single quotes, because the replacement is text.
    const Case cases[] = {
        {"CDATA", R"(<c r="A1" t="str"><f>B1</f><v><![CDATA[王<五>]]></v></c>)", "王<五>",
         R"(<c r="A1" t="str"><f>B1</f><v>[X]</v></c>)"},
        {"a reference and a comment", R"(<c r="A1" t="str"><f>B1</f><v>王&#x4e94;<!-- - --></v></c>)", "王五",
         R"(<c r="A1" t="str"><f>B1</f><v>[X]</v></c>)"},
        {"a number result, its attributes in single quotes", R"(<c r='A1' s='2'><f>B1</f><v>138</v></c>)", "138",
         R"(<c r='A1' s='2' t="str"><f>B1</f><v>[X]</v></c>)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto sheet = [](const std::string& cell) {
            return R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row>)" +
                   cell + "</row></sheetData></worksheet>";
        };
        const OfficeDoc doc = open_package(FileKind::Excel, {{"xl/worksheets/sheet1.xml", sheet(c.cell)}});
        ASSERT_EQ(doc.text, c.text + "\n\n");
        // One edit spans the whole value. char_count measures it in characters as the reader shows
        // it, after CDATA and references are resolved.
        const std::vector<Edit> edits{{0, utf8::char_count(c.text), "[X]"}};
        auto bytes = doc.apply(edits, unchanged_link);
        ASSERT_TRUE(bytes.has_value()) << bytes.error().full();
        EXPECT_EQ(unzip(*bytes)["xl/worksheets/sheet1.xml"], sheet(c.written));
    }
}

TEST(Apply, EntriesKeptScrubbedOrCopied) {
    // Binary bytes with an embedded NUL, so the length is given explicitly; the entry must come
    // out unchanged.
    const std::string png = std::string("\x89PNG\r\n\x1a\n\0\xff", 10);
    // Declares a non-UTF-8 encoding and holds a byte that is not valid UTF-8.
    const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><x>caf\xe9</x>";
    // The quotes are character references in the source. The copy with no edits keeps them, and
    // the edited copy writes them as literal quotes.
    const std::string body = wdoc("<w:p><w:r><w:t>&#34;张三&#34; 说</w:t></w:r></w:p>");
    // The order here is the order the copy must keep. The upper-case extension keeps the item part
    // out of the text parts. app.xml carries an invalid byte, yet it must still be scrubbed.
    const Parts parts = {
        {"[Content_Types].xml", "<Types/>"},
        {"word/document.xml", body},
        {"word/media/image1.png", png},
        {"docProps/core.xml", "<dc:creator>张三</dc:creator>"},
        {"customXml/item1.XML", "<dc:creator>张三</dc:creator>"},
        {"word/legacy.xml", latin1},
        {"docProps/app.xml", "<Company>\xff张三</Company>"},
    };
    const OfficeDoc doc = open_package(FileKind::Word, parts);

    // No edits: same names and order; untouched parts identical; properties scrubbed.
    auto none = doc.apply({}, unchanged_link);
    ASSERT_TRUE(none.has_value()) << none.error().full();
    std::vector<std::string> names;
    for (const auto& [n, _] : parts) names.push_back(n);
    EXPECT_EQ(entry_names(*none), names);
    auto out = unzip(*none);
    EXPECT_EQ(out["word/document.xml"], body);
    EXPECT_EQ(out["word/media/image1.png"], png);
    EXPECT_EQ(out["docProps/core.xml"], "<dc:creator></dc:creator>");
    EXPECT_EQ(out["customXml/item1.XML"], "<dc:creator>张三</dc:creator>") << "upper-case .XML is not text";
    EXPECT_EQ(out["word/legacy.xml"], latin1) << "a part that is not UTF-8 and that nothing changes keeps its bytes";
    EXPECT_EQ(out["docProps/app.xml"], "<Company></Company>") << "one that must change is scrubbed all the same";

    // A changed run writes its unchanged characters escaped only for & < >.
    auto edited = doc.apply(std::vector<Edit>{{1, 3, "[人名1]"}}, unchanged_link);
    ASSERT_TRUE(edited.has_value());
    EXPECT_EQ(unzip(*edited)["word/document.xml"], wdoc("<w:p><w:r><w:t>\"[人名1]\" 说</w:t></w:r></w:p>"));

    // The same call twice gives the same bytes; every entry has the fixed options.
    EXPECT_EQ(*doc.apply({}, unchanged_link), *none);
    zip_error_t err;
    zip_error_init(&err);
    // libzip is opened directly to read metadata that read_zip does not expose. Passing 0 as freep
    // leaves the buffer owned by the test, so none must outlive za.
    zip_source_t* src = zip_source_buffer_create(none->data(), none->size(), 0, &err);
    zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &err);
    ASSERT_NE(za, nullptr);
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        ASSERT_EQ(zip_stat_index(za, i, 0, &st), 0);
        EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE) << st.name;
        zip_uint8_t opsys;
        zip_uint32_t attributes;
        // The external attributes hold the Unix mode in their upper 16 bits. Masking with 07777
        // keeps the permission and special bits, which must equal 0644.
        ASSERT_EQ(zip_file_get_external_attributes(za, i, 0, &opsys, &attributes), 0);
        EXPECT_EQ(opsys, ZIP_OPSYS_UNIX);
        EXPECT_EQ((attributes >> 16) & 07777, 0644u);
        const std::time_t t = st.mtime;
        std::tm local{};
        // tm_year counts from 1900 and tm_yday from 0. Both must match on every entry, so the
        // archive does not depend on when it was written.
        localtime_r(&t, &local);
        EXPECT_EQ(local.tm_year, 80) << st.name;
        EXPECT_EQ(local.tm_yday, 0);
    }
    zip_close(za);
    zip_error_fini(&err);
}

TEST(Apply, CharactersXmlCannotCarry) {
    // The run holds &#1;, a character reference to a control character. The relationships part has
    // one external target, so the link callback is reached.
    const OfficeDoc doc = open_package(
        FileKind::Word, {{"word/document.xml", wdoc("<w:p><w:r><w:t>a&#1;b</w:t></w:r></w:p>")},
                         {"word/_rels/document.xml.rels",
                          kRels + R"(<Relationship TargetMode="External" Target="x"/>)" + "</Relationships>"}});
    // The reader decodes the reference, so the text carries the raw control byte at character 1.
    ASSERT_EQ(doc.text,
              "a\x01"
              "b\n\n");
    // A replacement with a control character is refused, not written.
    auto bad = doc.apply(std::vector<Edit>{{0, 1, "x\x02"}}, unchanged_link);
    ASSERT_FALSE(bad.has_value());
    EXPECT_NE(bad.error().full().find("控制字符"), std::string::npos);
    // So is such a link answer.
    auto bad_link = doc.apply({}, [](std::string_view) { return std::string("\x0b"); });
    ASSERT_FALSE(bad_link.has_value());
    // A reference the part held itself is written back as a reference.
    auto ok = doc.apply(std::vector<Edit>{{2, 3, "c"}}, unchanged_link);
    ASSERT_TRUE(ok.has_value()) << ok.error().full();
    const std::string xml = unzip(*ok)["word/document.xml"];
    EXPECT_EQ(xml, wdoc("<w:p><w:r><w:t>a&#x1;c</w:t></w:r></w:p>"));
    // Broken edit lists are an error, not undefined behaviour.
    for (const auto& edits : std::vector<std::vector<Edit>>{{{2, 1, "x"}}, {{0, 2, "x"}, {1, 3, "y"}}, {{0, 99, "x"}}})
        EXPECT_FALSE(doc.apply(edits, unchanged_link).has_value());
}

TEST(Apply, TextAndPagedDocuments) {
    // A plain text document built by hand with no package. Its text is the file's bytes, including
    // the leading byte order mark.
    OfficeDoc text;
    text.kind = FileKind::Text;
    text.text = "\xEF\xBB\xBF张三\r\n电话 138\r\n";
    // The byte order mark counts as character 0, so {1,3} covers the two characters of the name;
    // the CRLF endings stay as they are.
    auto t = text.apply(std::vector<Edit>{{1, 3, "[人名1]"}}, unchanged_link);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(*t, "\xEF\xBB\xBF[人名1]\r\n电话 138\r\n");
    // With no edits, the bytes are the text itself.
    EXPECT_EQ(*text.apply({}, unchanged_link), text.text);

    OfficeDoc pdf;
    // A paged document is written as a new Word package of its lines, not in its own format.
    pdf.kind = FileKind::Pdf;
    pdf.text = "a\r\n\nb 张三\n";
    // In "a\r\n\nb 张三\n" the CRLF is one line break, the empty line becomes an empty paragraph,
    // and the name sits at characters 6 and 7.
    auto docx = pdf.apply(std::vector<Edit>{{6, 8, "[人名1]"}}, unchanged_link);
    ASSERT_TRUE(docx.has_value()) << docx.error().full();
    const std::string xml = unzip(*docx)["word/document.xml"];
    const std::string run = R"(<w:r><w:t xml:space="preserve">)";
    EXPECT_NE(xml.find("<w:body><w:p>" + run + "a</w:t></w:r></w:p><w:p>" + run + "</w:t></w:r></w:p><w:p>" + run +
                       "b [人名1]</w:t></w:r></w:p><w:sectPr>"),
              std::string::npos)
        << xml;
    // Reopening shows the CR gone and the extra final line feed that the Word reader adds.
    auto reopened = OfficeDoc::open_zip(FileKind::Word, *docx);
    ASSERT_TRUE(reopened.has_value());
    EXPECT_EQ(reopened->text, "a\n\nb [人名1]\n\n");
}

// Text files and paged documents take the same copies as packages: a value masked at one place is
// masked wherever it stands, the bytes are the masked text (a Word document of its lines for a
// paged document), restoring gives the text back, and a broken edit list is refused.
TEST(Copies, TextAndPagedDocumentsMaskRestoreAndRefuseBrokenEdits) {
    const std::string original = "张三来电 13812345678。\r\n再找张三";
    // Image documents follow the same path as paged ones.
    for (const FileKind kind : {FileKind::Text, FileKind::Pdf, FileKind::Image}) {
        SCOPED_TRACE(std::string(FileKind(kind).label()));
        OfficeDoc doc;
        doc.kind = kind;
        doc.text = original;
        mask::Mapping mapping;
        // The spans cover characters 0 to 1, a name, and 5 to 15, the phone number. The name's
        // second occurrence at the end of the text is masked too, with the same placeholder.
        auto masked = doc.write_masked(std::vector<Span>{{0, 2, Kind::Person}, {5, 16, Kind::Phone}}, mapping);
        ASSERT_TRUE(masked.has_value()) << masked.error().full();
        EXPECT_EQ(masked->text, "[人名1]来电 [手机号1]。\r\n再找[人名1]");
        EXPECT_TRUE(masked->notices.empty());
        // For a text file the bytes are the text. For the other kinds the bytes are reopened as
        // Word, and a failure returns the error in brackets so the mismatch shows why.
        const auto text_of = [&](const std::string& bytes) {
            if (kind == FileKind::Text) return bytes;
            auto docx = OfficeDoc::open_zip(FileKind::Word, bytes);
            return docx ? docx->text : "（" + docx.error().full() + "）";
        };
        EXPECT_EQ(text_of(masked->bytes),
                  kind == FileKind::Text ? masked->text : "[人名1]来电 [手机号1]。\n再找[人名1]\n\n");

        // A copy of the document carrying the masked text is restored through the mapping that the
        // masking filled.
        OfficeDoc copy = doc;
        copy.text = masked->text;
        auto restored = copy.write_restored(mapping);
        ASSERT_TRUE(restored.has_value()) << restored.error().full();
        // The masked text holds three placeholders: two for the name and one for the phone number.
        EXPECT_EQ(restored->count, 3u);
        // Paged kinds lose the CR and end with the line feeds the Word reader adds.
        EXPECT_EQ(text_of(restored->bytes), kind == FileKind::Text ? original : "张三来电 13812345678。\n再找张三\n\n");

        for (const auto& edits :
             std::vector<std::vector<Edit>>{{{2, 1, "x"}}, {{0, 2, "x"}, {1, 3, "y"}}, {{0, 99, "x"}}})
            EXPECT_FALSE(doc.apply(edits, unchanged_link).has_value());
    }
}

// ---------------------------------------------------------------------------------------------
// Edits of masked and restored copies

TEST(Copies, MaskEdits) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<Span> spans;
        std::vector<Edit> edits;
    };
    // Each case gets a fresh mapping, so placeholder numbers start at 1. In "0123456789", spans
    // 3–8 and 0–5 overlap and only 0–5 stays, the span that starts first although it is listed
    // second; spans 5–8 and 0–5 only touch, so both stay, in text order. In "张三  李四" the span 0–3
    // is trimmed to 0–2, and 3–6, which starts in the spaces, becomes 4–6. In the last case the
    // text already shows numbers 1 and 2 for that label, so the new placeholder gets 3.
    const Case cases[] = {
        {"a name per line, the line feed stays",
         "张三\n李四",
         {{0, 5, Kind::Person}},
         {{0, 2, "[人名1]"}, {3, 5, "[人名2]"}}},
        {"white space at the edges stays", "电 13812345678 。", {{1, 14, Kind::Phone}}, {{2, 13, "[手机号1]"}}},
        {"white space only: nothing", "a   b", {{1, 4, Kind::Person}}, {}},
        {"overlap: the first wins", "0123456789", {{3, 8, Kind::Number}, {0, 5, Kind::Person}}, {{0, 5, "[人名1]"}}},
        {"touching spans both",
         "0123456789",
         {{5, 8, Kind::Number}, {0, 5, Kind::Person}},
         {{0, 5, "[人名1]"}, {5, 8, "[数值1]"}}},
        {"outside the text and reversed are skipped", "abc", {{2, 9, Kind::Person}, {2, 1, Kind::Person}}, {}},
        {"a span inside white space an earlier span lost by trimming",
         "张三  李四",
         {{0, 3, Kind::Person}, {3, 6, Kind::Person}},
         {{0, 2, "[人名1]"}, {4, 6, "[人名2]"}}},
        {"the same value twice gets one placeholder, cut at tab and CR",
         "王五\t王五\r\n",
         {{0, 6, Kind::Person}},
         {{0, 2, "[人名1]"}, {3, 5, "[人名1]"}}},
        {"numbers the document already shows as placeholders are skipped",
         "【人名1】和［人名 2］见张三",
         {{13, 15, Kind::Person}},
         {{13, 15, "[人名3]"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mask::Mapping mapping;
        // mask_edits returns edits in text order and fills the mapping as it names values.
        EXPECT_EQ(office::mask_edits(c.spans, c.text, mapping), c.edits);
    }
}

TEST(Copies, RestoreEdits) {
    // Two entries; restore_edits looks placeholders up here.
    mask::Mapping mapping;
    mapping.entries["[人名1]"] = "张三";
    mapping.entries["[手机号2]"] = "13812345678";
    const std::string text = "【人名1】与[ 人名1 ]及［人名1］、[人名1】，[人名9]，电话[手机号2]";
    // Four spellings of the first placeholder are recognised: full-width brackets, spaces inside
    // ASCII brackets, full-width brackets of the other form, and mixed brackets. The placeholder
    // at 26 to 31 has no entry and yields no edit. Offsets count characters, so the spaced form at
    // 6 runs seven characters, to 13.
    const std::vector<Edit> expected = {
        {0, 5, "张三"}, {6, 13, "张三"}, {14, 19, "张三"}, {20, 25, "张三"}, {34, 40, "13812345678"}};
    EXPECT_EQ(office::restore_edits(text, mapping), expected);
    // Text without any placeholder gives no edits.
    EXPECT_TRUE(office::restore_edits("没有占位符", mapping).empty());
}

TEST(Copies, LinksGetTheBodysReplacements) {
    // Four external targets: a phone number that also stands in the body, a mail address found
    // only here, a percent-escaped path, and a query ending in one character that is also the
    // body's one-character name.
    const std::string rels = R"(<Relationship Id="a" TargetMode="External" Target="tel:13812345678"/>)"
                             R"(<Relationship Id="b" TargetMode="External" Target="mailto:only.here@example.com"/>)"
                             R"(<Relationship Id="c" TargetMode="External" Target="https://x.cn/%E8%B5%B5%E5%85%AD"/>)"
                             R"(<Relationship Id="d" TargetMode="External" Target="https://x.cn/?u=张"/>)";
    const OfficeDoc doc =
        open_package(FileKind::Word, {{"word/document.xml", wdoc("<w:p><w:r><w:t>张 13812345678</w:t></w:r></w:p>")},
                                      {"word/_rels/document.xml.rels", rels}});
    mask::Mapping mapping;
    // Characters 2 to 12 are the phone number and character 0 is the one-character name; the spans
    // need not be in order.
    const std::vector<Span> spans = {{2, 13, Kind::Phone}, {0, 1, Kind::Person}};
    auto copy = doc.write_masked(spans, mapping);
    ASSERT_TRUE(copy.has_value()) << copy.error().full();
    EXPECT_EQ(copy->text, "[人名1] [手机号1]\n\n");
    // The relationships part, where the link pass wrote its placeholders.
    const std::string out = unzip(copy->bytes)["word/_rels/document.xml.rels"];
    EXPECT_NE(out.find(R"(Target="tel:[手机号1]")"), std::string::npos) << out;
    EXPECT_NE(out.find(R"(Target="mailto:[邮箱1]")"), std::string::npos) << "a mail address only in a link";
    // A value found only in a link still gets a mapping entry, so restoring can put it back.
    EXPECT_EQ(mapping.entries.at("[邮箱1]"), "only.here@example.com");
    EXPECT_NE(out.find("%E8%B5%B5%E5%85%AD"), std::string::npos) << "a name only in a link stays";
    // The web address itself is masked by the final sweep, which detects in every link target.
    EXPECT_NE(out.find(R"(Target="[网址1]%E8)"), std::string::npos) << out;
    EXPECT_NE(out.find(R"(Target="[网址2]张")"), std::string::npos)
        << "one-character values are not replaced in links" << out;

    auto restored = OfficeDoc::open_zip(FileKind::Word, copy->bytes)->write_restored(mapping);
    ASSERT_TRUE(restored.has_value());
    EXPECT_EQ(restored->count, 2u);
    const auto back = unzip(restored->bytes);
    // Restoring gives the relationships part back byte for byte, percent escapes included, and the
    // body text equals the original's.
    EXPECT_EQ(back.at("word/_rels/document.xml.rels"), rels);
    EXPECT_EQ(OfficeDoc::open_zip(FileKind::Word, restored->bytes)->text, doc.text);
}

// ---------------------------------------------------------------------------------------------
// Realistic files: mask, check every entry, restore

class Fixture : public ::testing::TestWithParam<const char*> {};

TEST_P(Fixture, MaskedCopyLeaksNothingAndRestores) {
    // QUORL_FIXTURES is a directory given at build time, and each parameter names one file under
    // its office folder.
    const fs::path path = fs::path(QUORL_FIXTURES) / "office" / GetParam();
    auto doc = OfficeDoc::open(path);
    ASSERT_TRUE(doc.has_value()) << doc.error().full();
    Engine engine = Engine::create();
    // Requiring more than five spans makes sure the fixture exercises masking over many values.
    auto spans = engine.detect_with(doc->text, false);
    ASSERT_TRUE(spans.has_value());
    ASSERT_GT(spans->size(), 5u);

    mask::Mapping mapping;
    auto copy = doc->write_masked(*spans, mapping);
    ASSERT_TRUE(copy.has_value()) << copy.error().full();

    // Every entry but the thumbnail (a picture of the unmasked first page) comes through; every XML
    // part well formed; the masked text is what reopening shows.
    const auto entries = unzip(copy->bytes);
    std::size_t thumbnails = 0;
    // Thumbnails are counted so that the expected number of entries can leave them out.
    for (const auto& name : doc->package()->names) thumbnails += name.starts_with("docProps/thumbnail.");
    EXPECT_EQ(entries.size(), doc->package()->names.size() - thumbnails);
    for (const auto& [name, bytes] : entries) EXPECT_FALSE(name.starts_with("docProps/thumbnail.")) << name;
    for (const auto& [name, bytes] : entries)
        if (name.ends_with(".xml") || name.ends_with(".rels")) {
            EXPECT_TRUE(well_formed(bytes)) << name;
        }
    // Reopened as the same kind, the masked copy must show exactly the text that write_masked
    // reported.
    auto reopened = OfficeDoc::open_zip(doc->kind, copy->bytes);
    ASSERT_TRUE(reopened.has_value()) << reopened.error().full();
    EXPECT_EQ(reopened->text, copy->text);
    // Placeholders in reading order: the first of each kind's numbers appear rising.
    std::map<std::string, int> last;
    // Captures a run of Han characters as the label and the digits after it as the number.
    const auto re = Regex::compile(R"(\[(\p{Han}+)(\d+)\])");
    re->for_each_captures(copy->text, [&](const Captures& caps) {
        const std::string label = std::string(office::group_text(copy->text, caps, 1));
        const int n = std::stoi(std::string(office::group_text(copy->text, caps, 2)));
        // For each label, the first placeholder must be number 1 and each later one at most one
        // above the highest seen so far; last defaults to 0 for a new label.
        EXPECT_LE(n, last[label] + 1) << label << n;
        last[label] = std::max(last[label], n);
    });

    // No masked value in any entry; nor the identities and link values the properties held.
    std::vector<std::string> originals;
    // (One-character values are left out: they occur in sheet names and markup by chance.)
    for (const auto& [key, value] : mapping.entries)
        if (utf8::char_count(value) >= 2) originals.push_back(value);
    // The private fixtures also plant identities and link values in document properties. Those
    // must be gone as well, although the detector never saw them in the text.
    for (const char* planted :
         {"张律师", "赵立新", "zhang.lawyer", "wang.jg@example.com", "13811112222", "zhouting@example.com",
          "chen.zq@example.com", "北京安居房产经纪有限公司", "深圳某某科技有限公司", "2024-06-12T10:30:00Z"})
        if (path.string().find("private") != std::string::npos) originals.push_back(planted);
    for (const auto& [name, bytes] : entries)
        for (const auto& value : originals) {
            if (name == "word/people.xml" && value == "张律师") continue;  // the person's display name stays
            EXPECT_EQ(bytes.find(value), std::string::npos) << value << " in " << name;
            // rewrite_links serves here only as a reader. Its callback receives each link value
            // after percent escapes and entities are decoded, so a value hidden in an encoded link
            // is caught too, and the answer leaves the value unchanged.
            const std::string decoded = office::rewrite_links(name, bytes, [&](std::string_view v) {
                EXPECT_EQ(v.find(value), std::string_view::npos) << value << " in a link of " << name;
                return std::string(v);
            });
        }

    // The restored copy of the masked file gives the original text back.
    auto restored = reopened->write_restored(mapping);
    ASSERT_TRUE(restored.has_value()) << restored.error().full();
    EXPECT_GT(restored->count, 0u);
    auto back = OfficeDoc::open_zip(doc->kind, restored->bytes);
    ASSERT_TRUE(back.has_value());
    // The restored file reads back to the original text.
    EXPECT_EQ(back->text, doc->text);

    // Masking again with a fresh mapping gives the same bytes.
    mask::Mapping again;
    // Placeholder numbering depends only on the text and the spans, so a fresh mapping gives
    // identical bytes.
    EXPECT_EQ(doc->write_masked(*spans, again)->bytes, copy->bytes);
}

// Each document kind runs in a plain version and a private one; the private ones also carry the
// planted property values checked above.
INSTANTIATE_TEST_SUITE_P(Office, Fixture,
                         ::testing::Values("contract.docx", "roster.xlsx", "briefing.pptx", "contract_private.docx",
                                           "roster_private.xlsx", "briefing_private.pptx"));

// ---------------------------------------------------------------------------------------------
// Minimal packages

TEST(Ooxml, Esc) {
    // Escapes & < > and the double quote. Drops CR, the two-byte sequence \xC2\x85, DEL and \x01.
    // Keeps tab, line feed and the apostrophe as they are.
    EXPECT_EQ(legacy::esc("a&b<c>d\"e\rf\xC2\x85g'h\ti\nj\x7F\x01"), "a&amp;b&lt;c&gt;d&quot;efg'h\ti\nj");
}

TEST(Ooxml, WordBody) {
    // A line feed inside a paragraph becomes a break run between text runs, and a trailing one
    // leaves an empty text run after the break. Rows of unequal length are padded to the widest,
    // here three cells, with each grid column 3000 wide. A table with no rows still gets one
    // column of 9000.
    auto bytes = legacy::build_docx({legacy::Para{"a\nb"}, legacy::Para{"c\n"},
                                     legacy::Table{{{"1", "2"}, {}, {"x", "y\nz", "w"}}}, legacy::Table{}});
    ASSERT_TRUE(bytes.has_value());
    // The package holds only the three entries a Word body needs.
    EXPECT_EQ(entry_names(*bytes),
              (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "word/document.xml"}));
    const std::string xml = unzip(*bytes)["word/document.xml"];
    const std::string r = R"(<w:r><w:t xml:space="preserve">)", e = "</w:t></w:r>", br = "<w:r><w:br/></w:r>";
    const std::string cell = "<w:tc><w:p>" + r;
    const std::string grid3 = R"(<w:gridCol w:w="3000"/>)";
    EXPECT_NE(xml.find("<w:body><w:p>" + r + "a" + e + br + r + "b" + e + "</w:p><w:p>" + r + "c" + e + br + r + e +
                       "</w:p><w:tbl>"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<w:tblGrid>" + grid3 + grid3 + grid3 + "</w:tblGrid><w:tr>" + cell + "1" + e + "</w:p></w:tc>" +
                       cell + "2" + e + "</w:p></w:tc>" + cell + e + "</w:p></w:tc></w:tr><w:tr>" + cell + e),
              std::string::npos);
    // An empty paragraph follows the last table, before the section properties.
    EXPECT_NE(xml.find(R"(<w:tblGrid><w:gridCol w:w="9000"/></w:tblGrid></w:tbl><w:p/><w:sectPr>)"), std::string::npos);
    EXPECT_TRUE(well_formed(xml));
    auto doc = OfficeDoc::open_zip(FileKind::Word, *bytes);
    ASSERT_TRUE(doc.has_value());
    // Reading back, a break reads as a line feed, cells are joined by tabs, each row ends in a
    // line feed, and padded cells read as empty.
    EXPECT_EQ(doc->text, "a\nb\nc\n\n1\t2\t\n\t\t\nx\ty\nz\tw\n\n");
    // Two builds of the same content give identical bytes.
    EXPECT_EQ(*legacy::build_docx({legacy::Para{"a"}}), *legacy::build_docx({legacy::Para{"a"}}));
}

TEST(Ooxml, Workbook) {
    using legacy::CellVal;
    // The rows are an empty row, a row holding one missing cell, a row of two values, and an empty
    // row that is widened to 28 cells below; a fifth row is pushed after them.
    legacy::Sheet s1{"a:b/c", {{}, {std::nullopt}, {CellVal{2.0}, CellVal{std::string("x&y")}}, {}}};
    s1.rows[3].resize(28);
    // Index 27 is column AB: A to Z are indices 0 to 25, and AA is 26.
    s1.rows[3][27] = CellVal{0.000001};
    s1.rows.push_back({CellVal{1e21}, CellVal{-0.0}, CellVal{0.1}});
    // A name of spaces only and a 40-character name test the sheet-name rules.
    legacy::Sheet s2{"   ", {{CellVal{std::string("表")}}}};
    legacy::Sheet s3{std::string(40, 'n'), {}};
    auto bytes = legacy::build_xlsx({s1, s2, s3});
    ASSERT_TRUE(bytes.has_value());
    const auto names = entry_names(*bytes);
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names[0], "xl/worksheets/sheet1.xml");
    auto parts = unzip(*bytes);
    // Rows without values are left out, and the rest keep their 1-based numbers. Numbers are
    // written without a trailing ".0" and without exponents, even 1e21 and 0.000001, and negative
    // zero keeps its sign. Text goes in an inline string with & escaped.
    EXPECT_EQ(
        parts["xl/worksheets/sheet1.xml"],
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
        R"(<row r="3"><c r="A3"><v>2</v></c><c r="B3" t="inlineStr"><is><t xml:space="preserve">x&amp;y</t></is></c></row>)"
        R"(<row r="4"><c r="AB4"><v>0.000001</v></c></row>)"
        R"(<row r="5"><c r="A5"><v>1000000000000000000000</v></c><c r="B5"><v>-0</v></c><c r="C5"><v>0.1</v></c></row>)"
        "</sheetData></worksheet>");
    const std::string wb = parts["xl/workbook.xml"];
    // ':' and '/' are removed from the first name, the blank name becomes Sheet followed by its
    // position, and the long name is cut to 31 characters.
    EXPECT_NE(
        wb.find(
            R"(<sheet name="abc" sheetId="1" r:id="rId1"/><sheet name="Sheet2" sheetId="2" r:id="rId2"/><sheet name=")" +
            std::string(31, 'n') + R"(" sheetId="3" r:id="rId3"/>)"),
        std::string::npos)
        << wb;
    for (const auto& [name, xml] : parts) EXPECT_TRUE(well_formed(xml)) << name;
    auto doc = OfficeDoc::open_zip(FileKind::Excel, *bytes);
    ASSERT_TRUE(doc.has_value());
    // Each sheet's rows come first, with 27 tabs for the empty columns before AB, followed by the
    // sheet names.
    EXPECT_EQ(doc->text, "2\tx&y\n" + std::string(27, '\t') + "0.000001\n1000000000000000000000\t-0\t0.1\n\n表\n\n\n" +
                             "abc\nSheet2\n" + std::string(31, 'n') + "\n\n");
    // An empty list of sheets is an error, not an empty workbook.
    auto none = legacy::build_xlsx({});
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().full(), "Excel 文件里没有工作表");
}

TEST(Ooxml, Presentation) {
    // Two slides: the first has two texts, the first of which contains a line feed, and the second
    // slide is empty.
    auto bytes = legacy::build_pptx({{"标题\n第一行", "下一段"}, {}});
    ASSERT_TRUE(bytes.has_value());
    const auto names = entry_names(*bytes);
    ASSERT_GE(names.size(), 5u);
    // Slides and their relationships parts come first, before the content types.
    EXPECT_EQ(
        (std::vector<std::string>(names.begin(), names.begin() + 5)),
        (std::vector<std::string>{"ppt/slides/slide1.xml", "ppt/slides/_rels/slide1.xml.rels", "ppt/slides/slide2.xml",
                                  "ppt/slides/_rels/slide2.xml.rels", "[Content_Types].xml"}));
    auto parts = unzip(*bytes);
    const std::string s1 = parts["ppt/slides/slide1.xml"];
    // The first line of the first slide is the title, bold at size 2800. Each further line or text
    // is its own paragraph at size 1800.
    EXPECT_NE(
        s1.find(
            R"(<a:p><a:r><a:rPr lang="zh-CN" sz="2800" b="1"/><a:t>标题</a:t></a:r></a:p><a:p><a:r><a:rPr lang="zh-CN" sz="1800"/><a:t>第一行</a:t></a:r></a:p><a:p><a:r><a:rPr lang="zh-CN" sz="1800"/><a:t>下一段</a:t></a:r></a:p></p:txBody>)"),
        std::string::npos);
    // An empty slide keeps a text body with one empty paragraph.
    EXPECT_NE(parts["ppt/slides/slide2.xml"].find("<a:lstStyle/><a:p/></p:txBody>"), std::string::npos);
    // Slide ids start at 256 and rise by one per slide.
    EXPECT_NE(parts["ppt/presentation.xml"].find(R"(<p:sldId id="256" r:id="rId3"/><p:sldId id="257" r:id="rId4"/>)"),
              std::string::npos);
    // The theme part is exactly the built-in theme.
    EXPECT_EQ(parts["ppt/theme/theme1.xml"], legacy::theme_xml());
    for (const auto& [name, xml] : parts) EXPECT_TRUE(well_formed(xml)) << name;
    auto doc = OfficeDoc::open_zip(FileKind::PowerPoint, *bytes);
    ASSERT_TRUE(doc.has_value());
    // Reading back gives one line feed per paragraph and blank lines after the slides.
    EXPECT_EQ(doc->text, "标题\n第一行\n下一段\n\n\n");
    auto empty = legacy::build_pptx({});
    ASSERT_TRUE(empty.has_value());
    // A presentation with no slides still builds, and two such builds give identical bytes.
    EXPECT_EQ(OfficeDoc::open_zip(FileKind::PowerPoint, *empty)->text, "\n\n");
    EXPECT_EQ(*legacy::build_pptx({}), *empty);
}

TEST(Ooxml, ZipPartsRefusesWhatTheWriterRefuses) {
    // Two entries with the same name are refused.
    EXPECT_FALSE(zip::zip_parts({{"a.xml", "x"}, {"a.xml", "y"}}).has_value());
    // A non-ASCII path and an empty entry are accepted and read back unchanged.
    auto ok = zip::zip_parts({{"中文/名.xml", "x"}, {"b", ""}});
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(unzip(*ok), (std::map<std::string, std::string>{{"中文/名.xml", "x"}, {"b", ""}}));
}

// ---------------------------------------------------------------------------------------------
// Another office program opens what we write (only where LibreOffice is installed)

TEST(LibreOffice, OpensMaskedCopiesAndMinimalPackages) {
    // The test is skipped, not failed, when the program cannot be found.
    const auto soffice = test_soffice::find();
    if (!soffice) GTEST_SKIP() << "LibreOffice is not installed";
    const test_files::TempDir tmp("quorl-lo-test");
    const fs::path dir = tmp.path();
    fs::create_directories(dir / "out");
    std::vector<std::string> files;
    // Writes the bytes to a file in the temporary directory and records its path for the
    // conversion.
    const auto keep = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        files.push_back((dir / name).string());
    };
    Engine engine = Engine::create();
    for (const char* name :
         {"contract_private.docx", "roster_private.xlsx", "briefing_private.pptx", "embedded.docx", "embedded.pptx"}) {
        auto doc = OfficeDoc::open(fs::path(QUORL_FIXTURES) / "office" / name);
        ASSERT_TRUE(doc.has_value());
        mask::Mapping mapping;
        // Masked copies of the private fixtures and of the files with embedded objects are written
        // alongside the minimal packages.
        auto copy = doc->write_masked(*engine.detect_with(doc->text, false), mapping);
        ASSERT_TRUE(copy.has_value());
        keep(std::string("masked_") + name, copy->bytes);
    }
    keep("minimal.docx", *legacy::build_docx({legacy::Para{"甲\n乙"}, legacy::Table{{{"1", "2"}, {"3"}}}}));
    keep("minimal.xlsx",
         *legacy::build_xlsx({{"表一", {{legacy::CellVal{1.5}, legacy::CellVal{std::string("文字")}}}}}));
    keep("minimal.pptx", *legacy::build_pptx({{"标题", "正文"}}));
    // With a picture, as a converted 97-2003 file carries it: at the end of the body, on a slide of
    // its own, below the cells.
    RgbImage grey{64, 32, std::vector<std::uint8_t>(64 * 32 * 3, 128)};
    // The extent is given in EMUs, 9525 per pixel at 96 pixels per inch.
    const std::vector<legacy::Picture> picture{{*image::encode_png(grey), "png", 64 * 9525, 32 * 9525}};
    keep("pictures.docx", *legacy::build_docx({legacy::Para{"甲"}}, picture));
    keep("pictures.xlsx", *legacy::build_xlsx({{"表一", {{legacy::CellVal{1.5}}}}}, picture));
    keep("pictures.pptx", *legacy::build_pptx({{"标题"}}, picture));

    // A profile directory inside the temporary directory keeps the conversion off the user's own
    // settings. All files are converted in one run, and the program's output is discarded.
    std::string command = soffice->string() + " -env:UserInstallation=file://" + (dir / "profile").string() +
                          " --headless --convert-to pdf --outdir " + (dir / "out").string();
    for (const auto& f : files) command += " " + f;
    command += " >/dev/null 2>&1";
    // The whole conversion must exit with status 0.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (const auto& f : files) {
        const fs::path pdf = dir / "out" / fs::path(f).filename().replace_extension(".pdf");
        // Each input must yield a PDF larger than 1000 bytes, and the PDFs from the picture files
        // must also contain an image object.
        EXPECT_TRUE(fs::exists(pdf) && fs::file_size(pdf) > 1000) << pdf;
        if (fs::path(f).filename().string().starts_with("pictures.")) {
            std::ifstream in(pdf, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_NE(bytes.find("/Subtype/Image"), std::string::npos) << pdf << " shows no picture";
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Saving

TEST(SaveCopy, NeverOverTheInput) {
    const test_files::TempDir tmp("quorl-save-test");
    const fs::path dir = tmp.path();
    fs::create_directories(dir);
    // in and link are one file through a hard link, and the third target reaches in through a "."
    // path component.
    const fs::path in = dir / "in.docx", link = dir / "link.docx", out = dir / "out.docx";
    std::ofstream(in) << "original";
    fs::create_hard_link(in, link);
    // Each of the three paths names the input file itself, so each must be refused with the same
    // message whatever the spelling.
    for (const fs::path& target : {in, link, dir / "." / "in.docx"}) {
        auto saved = office::save_copy(in, target, "new");
        ASSERT_FALSE(saved.has_value()) << target;
        EXPECT_EQ(saved.error().full(), "不能覆盖原文件，请换一个文件名");
    }
    // A new name is accepted.
    ASSERT_TRUE(office::save_copy(in, out, "new").has_value());
    std::ifstream a(in), b(out);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}), "original");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(b), {}), "new");
    struct stat st {};
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    // The copy is created readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir)) files += e.is_regular_file();
    // in, link and out must be the only regular files, so no temporary file is left in the
    // directory.
    EXPECT_EQ(files, 3u) << "no temporary file left behind";
}

}  // namespace
}  // namespace quorl
