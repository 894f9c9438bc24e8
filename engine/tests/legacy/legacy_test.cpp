// The Word and PowerPoint 97-2003 readers on streams built byte by byte (legacy_builders.h), and the
// legacy road of opening: conversion into current packages, passwords, and files made by an office
// suite (engine/tests/fixtures/legacy/make_legacy.sh).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "legacy/ppt_walk.h"
#include "legacy_builders.h"
#include "quorl/files.h"
#include "quorl/legacy.h"
#include "quorl/mapping.h"
#include "quorl/office.h"
#include "quorl/ole.h"
#include "quorl/utf8.h"
#include "quorl/package_road.h"

namespace {

namespace fs = std::filesystem;
namespace cfb = quorl::test_cfb;
using namespace quorl::test_legacy;
using quorl::Error;
using quorl::FileKind;
using quorl::OfficeDoc;
using quorl::legacy::Block;
using quorl::legacy::Para;
using quorl::legacy::Slide;
using quorl::legacy::Table;

// Blocks as one line each: "P:text" or "T:[a|b][c]" (line feeds shown as "/").
std::string show(const std::vector<Block>& blocks) {
    // Line feeds become "/" so that each block, even a cell of two paragraphs, fits on one line of
    // the output. For example, "b1\nb2" prints as "b1/b2".
    auto flat = [](std::string s) {
        for (char& c : s)
            if (c == '\n') c = '/';
        return s;
    };
    std::string out;
    for (const auto& b : blocks) {
        // Blocks are separated by single spaces, so three paragraphs 甲, empty and 乙 print as "P:甲
        // P: P:乙".
        if (!out.empty()) out += " ";
        // Any block that is not a Para is read as a Table through std::get.
        if (const auto* p = std::get_if<Para>(&b)) {
            out += "P:" + flat(p->text);
        } else {
            out += "T:";
            // Each row is bracketed and its cells are joined by "|". Rows {"a","b"} then {"c"}
            // print as "T:[a|b][c]".
            for (const auto& row : std::get<Table>(b).rows) {
                out += "[";
                for (std::size_t i = 0; i < row.size(); ++i) out += (i ? "|" : "") + flat(row[i]);
                out += "]";
            }
        }
    }
    return out;
}

// Each slide prints in braces with its texts joined by "|". Line feeds are not flattened here,
// which is why an expectation below reads "{1\n2\n3\n4}".
std::string show(const std::vector<Slide>& slides) {
    std::string out;
    for (const auto& s : slides) {
        out += "{";
        for (std::size_t i = 0; i < s.size(); ++i) out += (i ? "|" : "") + s[i];
        out += "}";
    }
    return out;
}

// ------------------------------------------------------------------------------------------------
// Word

TEST(ReadDoc, FieldsSpecialCharactersParagraphsAndTables) {
    struct Case {
        const char* what;
        std::u16string text;
        std::string blocks;
    };
    // In these texts \r ends a paragraph and \x07 ends a cell; a second \x07 straight after ends
    // the row. \x13, \x14 and \x15 open, separate and close a field, which the expectations show:
    // only text after the separator and before the end survives.
    const Case cases[] = {
        {"plain paragraphs, empty one in the middle kept, blank last one dropped", u"甲\r\r乙\r   ", "P:甲 P: P:乙"},
        {"hyperlink keeps its result", u"见\x13 HYPERLINK \"http://a.cn/?id=1\" \x14网页\x15。\r", "P:见网页。"},
        {"field without separator leaves nothing", u"第\x13 PAGE \x15页\r", "P:第页"},
        {"nested field inside an instruction keeps its own result", u"\x13 IF \x13 REF 名 \x14内\x15 = 1 \x14外\x15\r",
         "P:内外"},
        {"separator and end without a field are ignored",
         u"a\x14"
         u"b\x15"
         u"c\r",
         "P:abc"},
        {"line, page and column breaks split paragraphs", u"一\x0B二\x0C三\x0E四\r", "P:一 P:二 P:三 P:四"},
        {"anchors, optional hyphen dropped; hyphen, no-break space mapped; tab kept",
         u"a\x01\x02\x03\x04\x05\x08\x1F"
         u"b\x1E"
         u"c\xA0"
         u"d\te\r",
         "P:ab-c d\te"},
        {"two-cell row then a paragraph",
         u"a\x07"
         u"b\x07\x07后\r",
         "T:[a|b] P:后"},
        {"a cell of two paragraphs after the first cell",
         u"a\x07"
         u"b1\rb2\x07\x07\r",
         "T:[a|b1/b2] P:"},
        {"paragraph mark in a first cell closes the table so far",
         u"a\x07"
         u"b\x07\x07"
         u"c1\rc2\x07"
         u"d\x07\x07\r",
         "T:[a|b] P:c1 T:[c2|d] P:"},
        {"an empty cell after a cell reads as the row end",
         u"a\x07\x07"
         u"b\x07\x07\r",
         "T:[a][b] P:"},
        {"cell text loses trailing white space only", u" a \t\x07\x07", "T:[ a]"},
        {"text ending inside a table keeps the table",
         u"前\ra\x07"
         u"b\x07\x07",
         "P:前 T:[a|b]"},
        {"an open row at the end becomes the last row",
         u"a\x07"
         u"b\x07",
         "T:[a|b]"},
        {"no paragraph mark at the end", u"尾", "P:尾"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // doc_of wraps the UTF-16 text in a whole compound file, so each case goes through the
        // full reader and not just the text splitter.
        auto blocks = quorl::legacy::read_doc(doc_of(c.text));
        ASSERT_TRUE(blocks) << blocks.error().full();
        EXPECT_EQ(show(*blocks), c.blocks);
    }
}

TEST(ReadDoc, PiecesDecodeByKindAndJoinInOrder) {
    struct Case {
        const char* what;
        std::vector<Piece> pieces;
        std::string blocks;
    };
    // Compressed pieces without a mark decode as windows-1252. Byte 0x80 becomes the euro sign (E2
    // 82 AC), and the undefined 0x81 comes out as U+0081 (C2 81). An unpaired low surrogate in a
    // unicode piece becomes U+FFFD while a proper pair still decodes.
    const Case cases[] = {
        {"windows-1252 with its punctuation and undefined bytes",
         {compressed("\x93"
                     "caf\xE9\x94 \x80 \x81\r")},
         "P:\xE2\x80\x9C"
         "caf\xC3\xA9\xE2\x80\x9D \xE2\x82\xAC \xC2\x81"},
        {"UTF-8 mark", {compressed("\xEF\xBB\xBF中文\r")}, "P:中文"},
        {"UTF-16LE mark", {compressed(std::string("\xFF\xFE", 2) + cfb::utf16le(u"中\r"))}, "P:中"},
        {"UTF-16BE mark", {compressed(std::string("\xFE\xFF\x4E\x2D\x00\x0D", 6))}, "P:中"},
        {"unpaired surrogate",
         {unicode(u"a\xDC00"
                  u"b\xD83D\xDE00\r")},
         "P:a\xEF\xBF\xBD"
         "b\xF0\x9F\x98\x80"},
        {"mixed pieces in descriptor order", {unicode(u"前"), compressed("mid"), unicode(u"后\r")}, "P:前mid后"},
        {"no pieces", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto blocks = quorl::legacy::read_doc(doc_file({.pieces = c.pieces}));
        ASSERT_TRUE(blocks) << blocks.error().full();
        EXPECT_EQ(show(*blocks), c.blocks);
    }

    // The table stream named by the flags.
    auto zero = quorl::legacy::read_doc(
        doc_file({.pieces = {unicode(u"零\r")}, .flags = 0, .table_names = {u"1Table", u"0Table"}}));
    // The flags are 0, so 0Table is read even though 1Table is listed first. The piece text
    // therefore comes from the stream the flags name, not from the first one present.
    ASSERT_TRUE(zero);
    EXPECT_EQ(show(*zero), "P:零");
    // A Prc before the piece table is stepped over.
    auto prc = quorl::legacy::read_doc(
        doc_file({.pieces = {unicode(u"x\r")}, .clx_prefix = std::string("\x01\x02\x00zz", 5)}));
    // The Prc is type 1 followed by a 16-bit length (2 here) and that many bytes, which the reader
    // must skip to reach the piece table.
    ASSERT_TRUE(prc) << prc.error().full();
    EXPECT_EQ(show(*prc), "P:x");
    // A character position that goes backwards gives an empty piece; a PlcPcd of 12 bytes no text.
    std::string plc;
    for (std::uint32_t v : {5u, 2u}) cfb::put32(plc, v);
    plc += std::string("\0\0\x00\x04\x00\x00\0\0", 8);
    auto backwards = quorl::legacy::read_doc(doc_file({.raw_plc = true, .plc = plc.substr(0, 16)}));
    ASSERT_TRUE(backwards) << backwards.error().full();
    EXPECT_EQ(show(*backwards), "");
    // Positions take 4 bytes and descriptors 8, so n pieces need 12n + 4 bytes. Twelve bytes hold
    // no whole piece, and the reader returns no blocks rather than failing.
    auto twelve = quorl::legacy::read_doc(doc_file({.raw_plc = true, .plc = std::string(12, '\x7F')}));
    ASSERT_TRUE(twelve);
    EXPECT_TRUE(twelve->empty());
}

TEST(ReadDoc, ErrorsInTheirOrder) {
    // The built table stream is 16 filler bytes, then one type byte and a 4-byte length, then the
    // PlcPcd. Skipping 16 + 5 bytes leaves the piece table alone for reuse after a bad type byte.
    const std::string good_plc = [] {
        auto [w, t] = doc_streams({.pieces = {unicode(u"x\r")}});
        return t.substr(16 + 5);
    }();
    // The length written at offset 152 + 270 of the Word stream is set to raw_clx's size. Without
    // that, the reader would look for a complex part of the old length.
    auto clx_of = [](std::string raw_clx) {
        // A file whose complex part is exactly `raw_clx`.
        auto [word, table] = doc_streams({.pieces = {unicode(u"x\r")}});
        table = std::string(16, 'T') + raw_clx;
        cfb::set32(word, 152 + 270, static_cast<std::uint32_t>(raw_clx.size()));
        return cfb::build({{u"WordDocument", word}, {u"1Table", table}}).bytes;
    };
    // The table stream holds only "t", so any case that gets as far as the piece table fails
    // there, not earlier.
    auto word_only = [](std::string word, std::u16string table = u"1Table") {
        return cfb::build({{u"WordDocument", word}, {table, "t"}}).bytes;
    };
    // The smallest FIB the cases need: ident 0xA5EC at offset 0, flags left at 0, which names
    // 0Table.
    std::string fib(12, '\0');
    cfb::set16(fib, 0, 0xA5EC);
    std::string encrypted = fib;
    // Flags 0x0300 include the 0x0200 bit that names 1Table, and this file has no table stream.
    // Its case therefore shows the password check comes before the table stream is looked up.
    cfb::set16(encrypted, 10, 0x0300);
    // Flags set to 0x0200 below make this prefix ask for 1Table, but the first 100 bytes end
    // inside the fc/lcb pairs.
    std::string short_csw = doc_streams({}).first.substr(0, 100);
    std::string beyond_table = doc_streams({}).first;
    // The complex part's position, at 152 + 266, is set to 1000, past the end of the table stream
    // built beside it.
    cfb::set32(beyond_table, 152 + 266, 1000);

    struct Case {
        const char* what;
        std::string bytes;
        std::string message;
        // Most failures are Generic; only missing streams and passwords carry their own codes.
        Error::Code code = Error::Code::Generic;
    };
    // Each case breaks one check and passes every earlier one. The order of the list is therefore
    // the order the reader checks in, and moving a check would change which message a case gets.
    const Case cases[] = {
        {"not a compound file", "just text", "不是 Office 97-2003 文件"},
        {"no WordDocument", cfb::build({{u"PowerPoint Document", "x"}}).bytes, "文件里缺少 WordDocument",
         Error::Code::NotFound},
        {"one byte", word_only("\xEC"), "文件结构不完整"},
        {"wrong ident", doc_file({.pieces = {unicode(u"x")}, .ident = 0x1234}), "不是有效的 Word 97-2003 文件"},
        {"ident but no flags", word_only(std::string("\xEC\xA5\0\0", 4)), "文件结构不完整"},
        {"password before the missing table stream", cfb::build({{u"WordDocument", encrypted}}).bytes,
         "文件设置了打开密码，请先在 Word 里取消密码", Error::Code::Password},
        {"flags ask for 1Table, only 0Table there",
         word_only(fib.substr(0, 12).replace(10, 2, "\x00\x02", 2), u"0Table"), "文件里缺少 1Table",
         Error::Code::NotFound},
        {"flags ask for 0Table", word_only(fib, u"1Table"), "文件里缺少 0Table", Error::Code::NotFound},
        {"stream shorter than the FIB", word_only(fib.substr(0, 12) + std::string(20, '\0'), u"0Table"),
         "文件结构不完整"},
        {"stream cut inside the fc/lcb pairs", word_only(short_csw.replace(10, 2, "\x00\x02", 2)), "文件结构不完整"},
        {"complex part beyond the table stream",
         cfb::build({{u"WordDocument", beyond_table}, {u"1Table", doc_streams({}).second}}).bytes, "文件结构不完整"},
        {"empty complex part", clx_of(""), "Word 文件的片段表无法识别"},
        {"unknown entry type", clx_of("\x03" + good_plc), "Word 文件的片段表无法识别"},
        {"only a Prc", clx_of(std::string("\x01\x00\x00", 3)), "Word 文件的片段表无法识别"},
        {"Prc cut off", clx_of(std::string("\x01\x00", 2)), "文件结构不完整"},
        {"Pcdt cut off", clx_of(std::string("\x02\x10\x00", 3)), "文件结构不完整"},
        {"PlcPcd shorter than one position", clx_of(std::string("\x02\x03\x00\x00\x00xyz", 8)), "文件结构不完整"},
        {"piece beyond the stream", doc_file({.pieces = {unicode(u"长长的一段文字\r")}, .cut_word = kTextAt + 4}),
         "文件结构不完整"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto blocks = quorl::legacy::read_doc(c.bytes);
        ASSERT_FALSE(blocks);
        // Both the full message and the code are compared, so a change to the wording breaks these
        // cases as much as a change to the check.
        EXPECT_EQ(blocks.error().full(), c.message);
        EXPECT_EQ(blocks.error().code(), c.code);
    }
}

TEST(ReadDoc, PiecesThatReuseTheSameBytesCannotBlowAFileUp) {
    // 20,000 descriptors all pointing at one 40 KiB stretch would make 800 MB of text from a
    // 300 KB file. The pieces may read no more than twice the stream holds.
    auto [word, table] = doc_streams({.pieces = {compressed(std::string(40000, 'a'))}});
    // There are 20,001 positions, 40,000 characters apart, and 20,000 descriptors of 8 bytes.
    // Every descriptor carries the same stored offset, so all pieces reread one 40,000-byte
    // stretch: 800,000,000 characters from a stream about 40 KB long.
    std::string plc, pcds;
    const std::uint32_t n = 20000;
    for (std::uint32_t k = 0; k <= n; ++k) cfb::put32(plc, k * 40000);
    for (std::uint32_t k = 0; k < n; ++k) {
        cfb::put16(pcds, 0);
        cfb::put32(pcds, (static_cast<std::uint32_t>(kTextAt) * 2) | 0x40000000u);
        cfb::put16(pcds, 0);
    }
    // The complex part is type 2, a 4-byte length covering positions and descriptors, then both
    // tables. The same total goes into the Word stream's length field.
    std::string clx = "\x02";
    cfb::put32(clx, static_cast<std::uint32_t>(plc.size() + pcds.size()));
    table = std::string(16, 'T') + clx + plc + pcds;
    cfb::set32(word, 152 + 270, static_cast<std::uint32_t>(clx.size() + plc.size() + pcds.size()));
    auto blocks = quorl::legacy::read_doc(cfb::build({{u"WordDocument", word}, {u"1Table", table}}).bytes);
    // The reader must refuse with the structure error rather than build the text, since the pieces
    // ask for far more than twice the stream.
    ASSERT_FALSE(blocks);
    EXPECT_EQ(blocks.error().full(), "文件结构不完整");
}

// ------------------------------------------------------------------------------------------------
// PowerPoint

TEST(ReadPpt, SlidesNotesAndContexts) {
    // The third argument is the list's instance. The expectations show instance 0 gives slides, 1
    // (masters) gives nothing and 2 gives a notes slide headed 【演讲者备注】.
    const std::string master_list = container(kSlideList, chars_atom(u"母版标题"), 1);
    // Inside the slide list, each slide-persist atom starts a new slide, so the two texts land on
    // two slides.
    const std::string slide_list = container(kSlideList,
                                             record(kSlidePersist, std::string(20, '\0')) + chars_atom(u"第一页") +
                                                 record(kSlidePersist, std::string(20, '\0')) + chars_atom(u"第二页"),
                                             0);
    const std::string notes_list = container(kSlideList, chars_atom(u"列表备注"), 2);
    struct Case {
        const char* what;
        std::string stream;
        std::string slides;
    };
    const Case cases[] = {
        {"nothing known", record(1234, "abc") + container(kDocument, record(5, "x")), ""},
        {"slide list, master list and notes list", container(kDocument, master_list + slide_list + notes_list),
         "{第一页}{第二页}{【演讲者备注】|列表备注}"},
        {"slide records with drawings; blanks, stars and repeats on one slide dropped",
         container(kSlide, container(kPPDrawing, chars_atom(u"标题") + chars_atom(u"*") + chars_atom(u"  ") +
                                                     chars_atom(u"标题") + chars_atom(u" 标题"))) +
             container(kSlide, chars_atom(u"标题")) + container(kSlide, chars_atom(u" * ")),
         "{标题| 标题}{标题}"},
        {"notes records; repeats kept, stars dropped",
         container(kNotes, chars_atom(u"备注") + chars_atom(u"*")) + container(kNotes, chars_atom(u"备注")),
         "{【演讲者备注】|备注|备注}"},
        {"only blank notes give no notes slide", container(kNotes, chars_atom(u" ") + bytes_atom("*")), ""},
        {"masters and handouts never give text",
         container(kMainMaster, chars_atom(u"母版")) + container(kHandout, chars_atom(u"讲义")) +
             container(kSlide, chars_atom(u"正文")),
         "{正文}"},
        {"text before any slide opens a slide of its own", chars_atom(u"开头") + container(kSlide, chars_atom(u"页")),
         "{开头}{页}"},
        {"a slide-persist atom outside the slide list starts nothing",
         container(kSlide, chars_atom(u"a")) + record(kSlidePersist, "") + chars_atom(u"b"), "{a|b}"},
        {"odd-length characters atom keeps whole code units", record(4000, std::string("a\0b\0c", 5)), "{ab}"},
        {"carriage return, vertical tab and line feed become line feeds",
         chars_atom(u"1\r2\x0B"
                    u"3\n4"),
         "{1\n2\n3\n4}"},
        {"bytes atoms: windows-1252 and marks",
         bytes_atom("caf\xE9") + bytes_atom("\xEF\xBB\xBF中") +
             bytes_atom(std::string("\xFF\xFE", 2) + cfb::utf16le(u"文")),
         "{caf\xC3\xA9|中|文}"},
        {"a length past the end is cut to the end",
         chars_atom(u"a") + std::string("\x00\x00\xA0\x0F\xFF\xFF\xFF\xFF", 8) + cfb::utf16le(u"尾"), "{a|尾}"},
        {"a record cut inside its header ends the walk", chars_atom(u"a") + std::string("\x0F\x00", 2), "{a}"},
        {"empty records advance by their header", record(7, "") + record(8, "") + chars_atom(u"z"), "{z}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // ppt_file wraps the record stream as the PowerPoint Document stream of a compound file.
        auto slides = quorl::legacy::read_ppt(ppt_file(c.stream));
        ASSERT_TRUE(slides) << slides.error().full();
        EXPECT_EQ(show(*slides), c.slides);
    }
}

TEST(ReadPpt, NestingBeyondSixtyFourLevelsIsIgnored) {
    // A text atom inside `levels` nested containers sits at level `levels` (the top is 0).
    auto nested = [](int levels, const std::u16string& text) {
        // Each level copies the first 4 bytes of an empty PPDrawing header and writes a length
        // covering every deeper header plus the atom. With 2 levels and a 10-byte atom, the outer
        // length is 8 + 10 = 18 and the inner one 10.
        const std::string atom = chars_atom(text);
        std::string s;
        for (int i = 0; i < levels; ++i) {
            const std::string header = container(kPPDrawing, "");
            s += header.substr(0, 4);
            cfb::put32(s, static_cast<std::uint32_t>(8 * (levels - i - 1) + atom.size()));
        }
        return s + atom;
    };
    // Level 64 is still read and level 65 is not, so the limit is exactly 64 levels below the top.
    auto at64 = quorl::legacy::read_ppt(ppt_file(nested(64, u"深")));
    ASSERT_TRUE(at64);
    EXPECT_EQ(show(*at64), "{深}");
    auto at65 = quorl::legacy::read_ppt(ppt_file(nested(65, u"更深")));
    ASSERT_TRUE(at65);
    EXPECT_EQ(show(*at65), "");
    // A deeply nested stream (100,000 levels) returns promptly without exhausting the stack.
    auto deep = quorl::legacy::read_ppt(ppt_file(nested(100000, u"x")));
    ASSERT_TRUE(deep);
    EXPECT_EQ(show(*deep), "");
}

TEST(ReadPpt, ErrorsAndEncryptedPresentations) {
    const std::string plain = container(kSlide, chars_atom(u"机密"));
    struct Case {
        const char* what;
        std::string bytes;
        std::string message;
        Error::Code code;
    };
    const Case cases[] = {
        {"not a compound file", std::string(600, 'x'), "不是 Office 97-2003 文件", Error::Code::Generic},
        {"bad sector shift",
         [] {
             // The sector shift at offset 0x1E of the compound file header is set to 20, a value
             // the reader rejects as a damaged header.
             auto b = ppt_file("");
             cfb::set16(b, 0x1E, 20);
             return b;
         }(),
         "文件头已损坏", Error::Code::Generic},
        {"no stream", cfb::build({{u"WordDocument", "x"}}).bytes, "文件里缺少 PowerPoint Document",
         Error::Code::NotFound},
        {"current user says encrypted", ppt_file(plain, true), "文件设置了打开密码，请先在 PowerPoint 里取消密码",
         Error::Code::Password},
        {"encryption session record", ppt_file(container(0x2F14, record(0x2F15, "xx")) + plain),
         "文件设置了打开密码，请先在 PowerPoint 里取消密码", Error::Code::Password},
        {"encrypted summary stream", ppt_file(plain, false, {{u"EncryptedSummary", "x"}}),
         "文件设置了打开密码，请先在 PowerPoint 里取消密码", Error::Code::Password},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto slides = quorl::legacy::read_ppt(c.bytes);
        ASSERT_FALSE(slides);
        EXPECT_EQ(slides.error().full(), c.message);
        EXPECT_EQ(slides.error().code(), c.code);
    }
}

// ------------------------------------------------------------------------------------------------
// The legacy road of opening

TEST(LegacyRoad, ConvertsIntoCurrentPackagesAndRemembersTheExtension) {
    // One paragraph and a two-row table. In the opened text, cells are joined by tabs and rows end
    // with line feeds.
    const std::string doc = doc_of(
        u"甲方：王建国\r姓名\x07电话\x07\x07张三\x07"
        u"13800138000\x07\x07\r");
    // The same .doc bytes open under each extension, and converted_from records the extension
    // given.
    for (const char* ext : {"doc", "docx", "docm"}) {
        SCOPED_TRACE(ext);
        auto opened = OfficeDoc::open_office(FileKind::Word, ext, doc);
        ASSERT_TRUE(opened) << opened.error().full();
        EXPECT_EQ(opened->converted_from, std::string(ext));
        EXPECT_EQ(opened->text, "甲方：王建国\n姓名\t电话\n张三\t13800138000\n\n\n");
        // The converted package starts with [Content_Types].xml, the first entry a current package
        // holds.
        EXPECT_EQ(opened->package()->names.front(), "[Content_Types].xml");
    }
    const std::string ppt =
        ppt_file(container(kSlide, chars_atom(u"汇报\r李四")) + container(kNotes, chars_atom(u"备注")));
    auto deck = OfficeDoc::open_office(FileKind::PowerPoint, "ppt", ppt);
    ASSERT_TRUE(deck) << deck.error().full();
    EXPECT_EQ(deck->converted_from, "ppt");
    EXPECT_NE(deck->text.find("汇报\n李四"), std::string::npos);
    EXPECT_NE(deck->text.find("【演讲者备注】\n备注"), std::string::npos);
    // No known record: the one empty slide of a built deck.
    auto empty = OfficeDoc::open_office(FileKind::PowerPoint, "ppt", ppt_file(record(99, "")));
    // A deck with no known record still opens; only success is required.
    ASSERT_TRUE(empty) << empty.error().full();
}

TEST(LegacyRoad, MaskedCopyIsACurrentPackageThatReopensAsOne) {
    const std::string doc = doc_of(u"联系人张三，电话13800138000。\r");
    auto opened = OfficeDoc::open_office(FileKind::Word, "doc", doc);
    ASSERT_TRUE(opened) << opened.error().full();
    const std::size_t at = opened->text.find("13800138000");
    ASSERT_NE(at, std::string::npos);
    // Spans count characters, not bytes. The phone's byte offset is turned into a character count:
    // "联系人张三，电话" is 24 bytes but 8 characters.
    const std::size_t start = quorl::utf8::char_count(std::string_view(opened->text).substr(0, at));
    quorl::mask::Mapping mapping;
    const quorl::Span span{start, start + 11, quorl::Kind::Phone, quorl::Source::Rule};
    auto masked = opened->write_masked(std::span(&span, 1), mapping);
    ASSERT_TRUE(masked) << masked.error().full();
    // "PK" opens a zip archive, so the masked copy of a .doc is a current package.
    EXPECT_EQ(masked->bytes.substr(0, 2), "PK");
    auto again = OfficeDoc::open_office(FileKind::Word, "docx", masked->bytes);
    ASSERT_TRUE(again) << again.error().full();
    // Reopened as docx, the copy needs no conversion, and the number is replaced by the Phone
    // label with a counter.
    EXPECT_FALSE(again->converted_from.has_value());
    EXPECT_EQ(again->text.find("13800138000"), std::string::npos);
    EXPECT_NE(again->text.find("[手机号1]"), std::string::npos);
}

TEST(LegacyRoad, PasswordsAndDamageGiveTheirMessages) {
    // A compound file with EncryptionInfo and EncryptedPackage streams stands for a
    // password-protected current package under every current extension.
    const std::string package = cfb::build({{u"EncryptionInfo", "info"}, {u"EncryptedPackage", "secret"}}).bytes;
    struct Case {
        FileKind::Value kind;
        const char* ext;
        std::string bytes;
        std::string message;
    };
    const Case cases[] = {
        {FileKind::Word, "docx", package, "文件设置了打开密码，请先在 Office 里取消密码"},
        {FileKind::Excel, "xlsx", package, "文件设置了打开密码，请先在 Office 里取消密码"},
        {FileKind::PowerPoint, "pptx", package, "文件设置了打开密码，请先在 Office 里取消密码"},
        {FileKind::Word, "doc",
         [] {
             // Flags 0x0300 on the Word stream give the Word password message, not the generic
             // Office one.
             auto [w, t] = doc_streams({.pieces = {unicode(u"x")}});
             cfb::set16(w, 10, 0x0300);
             return cfb::build({{u"WordDocument", w}, {u"1Table", t}}).bytes;
         }(),
         "文件设置了打开密码，请先在 Word 里取消密码"},
        {FileKind::PowerPoint, "ppt", ppt_file(container(kSlide, chars_atom(u"x")), true),
         "文件设置了打开密码，请先在 PowerPoint 里取消密码"},
        {FileKind::Word, "doc", std::string("\xD0\xCF\x11\xE0", 4) + std::string(100, '\0'),
         "不是 Office 97-2003 文件"},
        {FileKind::PowerPoint, "ppt", cfb::build({{u"WordDocument", "x"}}).bytes, "文件里缺少 PowerPoint Document"},
    };
    for (const auto& c : cases) {
        // The message serves as the trace since the cases have no names.
        SCOPED_TRACE(c.message);
        auto opened = OfficeDoc::open_office(c.kind, c.ext, c.bytes);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().full(), c.message);
    }
}

// Files written by an office suite from the OOXML fixtures (fixtures/legacy/make_legacy.sh).
TEST(LegacyFixtures, RealFilesOpenWithTheirText) {
    struct Case {
        const char* file;
        std::vector<std::string> present;
    };
    const Case cases[] = {
        {"contract.doc",
         {"房屋租赁合同\n", "出租方（甲方）：王建国，身份证号 110101198507166514。\n", "李晓梅", "13912345678",
          "项目\t金额\t备注\n", "押金\t13,000 元\t退房时退还\n", "合同网页", "租金按 2024 年标准",
          "甲方联系电话：010-66668888"}},
        {"briefing.ppt",
         {"项目进展汇报\n", "孙浩然", "13512349876", "上海申通贸易有限公司", "钱伟", "021-61234567", "【演讲者备注】\n",
          "讲稿：先介绍孙浩然的团队。"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The fixtures are opened from disk by path alone, without giving a kind or an extension.
        auto doc = OfficeDoc::open(fs::path(QUORL_FIXTURES) / "legacy" / c.file);
        ASSERT_TRUE(doc) << doc.error().full();
        EXPECT_TRUE(doc->converted_from.has_value());
        // Each expected piece is checked by substring, so text around or between them may change
        // without breaking the test.
        for (const auto& p : c.present) EXPECT_NE(doc->text.find(p), std::string::npos) << p << "\n" << doc->text;
        // No field instruction survives.
        EXPECT_EQ(doc->text.find("HYPERLINK"), std::string::npos);
    }
}

}  // namespace
