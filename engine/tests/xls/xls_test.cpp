// Excel 97-2003 workbooks: the BIFF record reader on record streams built here (every field under
// the test's control, damaged ones included), the conversion into sheets for build_xlsx, and the
// .xls fixtures written by fixtures/xls/make_xls.py.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "util/text_codec.h"
#include "cfb_builder.h"
#include "quorl/mapping.h"
#include "quorl/office.h"
#include "quorl/ooxml.h"
#include "quorl/utf8.h"
#include "quorl/legacy.h"
#include "quorl/xls.h"
#include "quorl/package_road.h"
#include "xls/biff.h"

namespace quorl {
namespace {

// --- Building record streams ---

std::string le16(std::uint32_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
// Four bytes, low half first: 0x12345678 comes out as 78 56 34 12, the byte order every BIFF field
// in these helpers uses.
std::string le32(std::uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }
// The eight bytes of the double as they lie in memory, which is the form the number and formula
// records below carry their value in.
std::string le64f(double d) {
    std::string b(8, '\0');
    std::memcpy(b.data(), &d, 8);
    return b;
}
// Each record is a 2-byte type, a 2-byte body length and the body; the length is the low 16 bits
// of the body size, and every body built in this file stays well under that.
std::string rec(std::uint16_t type, const std::string& body) { return le16(type) + le16(body.size()) + body; }

// Characters as a BIFF8 string stores them: UTF-16LE, or one byte each when `compressed`.
std::string chars16(const std::u16string& s, bool compressed = false) {
    std::string out;
    for (char16_t c : s) out += compressed ? std::string(1, static_cast<char>(c)) : le16(c);
    return out;
}
// A BIFF8 string with a 2-byte count: count, option byte, characters.
std::string ustr(const std::u16string& s, bool compressed = false) {
    // The count is in characters, not bytes; the option byte is 0 for the one-byte form and 1 for
    // UTF-16, and no rich-text runs or phonetic block follow.
    return le16(s.size()) + std::string(1, compressed ? '\0' : '\1') + chars16(s, compressed);
}
// The six bytes that open each cell record: zero-based row, zero-based column, then the XF index
// that picks the cell's number format.
std::string cell(std::uint16_t row, std::uint16_t col, std::uint16_t xf = 0) {
    return le16(row) + le16(col) + le16(xf);
}

// The XF index is what turns a plain number into a date: the same 45000 reads as a float under XF
// 0 and as a date under an XF whose format is a date format.
std::string number(std::uint16_t row, std::uint16_t col, double v, std::uint16_t xf = 0) {
    return rec(0x0203, cell(row, col, xf) + le64f(v));
}
// The shared-string index is four bytes and counts from 0 in the SST of the globals; the XF here
// is always 0.
std::string label_sst(std::uint16_t row, std::uint16_t col, std::uint32_t index) {
    return rec(0x00FD, cell(row, col) + le32(index));
}
// The value is passed raw, so callers set the two low flag bits themselves: (3 << 2) | 2 is the
// integer 3, (1234 << 2) | 3 is 1234 divided by 100, and 0x3FF80000 with both flags clear is the
// top 32 bits of the double 1.5.
std::string rk(std::uint16_t row, std::uint16_t col, std::uint32_t value, std::uint16_t xf = 0) {
    return rec(0x027E, cell(row, col, xf) + le32(value));
}
// For -7: the cast gives 0xFFFFFFF9, the shift 0xFFFFFFE4 and the flag 0xFFFFFFE6, which the
// reader has to shift back with the sign kept to get -7 again.
std::string rk_int(std::int32_t n) { return le32((static_cast<std::uint32_t>(n) << 2) | 2); }
// The second field is the number-format index; XF records take their index from their order in the
// globals, so the first xf() written is XF 0.
std::string xf(std::uint16_t format) { return rec(0x00E0, le16(0) + le16(format) + std::string(16, '\0')); }
// The code goes in as a UTF-16 BIFF8 string under an index that xf() can then name; the tests give
// custom codes 164 and up.
std::string format(std::uint16_t index, const std::u16string& code) { return rec(0x041E, le16(index) + ustr(code)); }
// Total and unique counts both equal the number of strings, and all strings sit in this one record
// with no CONTINUE after it.
std::string sst(const std::vector<std::u16string>& strings) {
    std::string body = le32(strings.size()) + le32(strings.size());
    for (const auto& s : strings) body += ustr(s);
    return rec(0x00FC, body);
}
// Cell prefix, 8-byte result, 2-byte flags, 4 zero bytes and a token length of 0: the reader has
// no formula to work out and only the stored result to show.
std::string formula(std::uint16_t row, std::uint16_t col, const std::string& result8, std::uint16_t xf = 0) {
    return rec(0x0006, cell(row, col, xf) + result8 + le16(0) + le32(0) + le16(0));
}
// A result that is not a number: kind in byte 0, value in byte 2 and 0xFFFF in the last two bytes;
// per the cases, kind 0 means a STRING record follows, 1 a boolean, 2 an error code and 3 an empty
// string.
std::string tagged(std::uint8_t kind, std::uint8_t value) {
    return std::string{static_cast<char>(kind), '\0', static_cast<char>(value), '\0', '\0', '\0'} + le16(0xFFFF);
}

// The defaults give an ordinary visible worksheet; the tests pair type 2 with BOF 0x0020 for a
// chart, and hidden values 1 and 2 come out as hidden and very hidden.
struct SheetSpec {
    std::u16string name;
    std::string records;
    std::uint8_t type = 0;       // BOUNDSHEET sheet type
    std::uint16_t bof = 0x0010;  // BOF substream type
    std::uint8_t hidden = 0;
};

// A BIFF8 workbook stream: globals (BOF, the given records, one BOUNDSHEET per sheet, EOF), then
// each sheet's BOF, records and EOF; the sheet offsets are filled in.
std::string book(const std::string& globals, const std::vector<SheetSpec>& sheets, std::uint16_t version = 0x0600) {
    // A BIFF8 BOF body is 16 bytes (version, substream type and 12 more); for any other version
    // this writes 8.
    const std::string bof_tail = version == 0x0600 ? std::string(12, '\0') : std::string(4, '\0');
    // The first BOF names substream type 5; a stream that opens with a sheet's 0x0010 instead is
    // refused as no workbook.
    std::string out = rec(0x0809, le16(version) + le16(0x0005) + bof_tail) + globals;
    std::vector<std::size_t> offset_at;
    for (const auto& s : sheets) {
        // The sheet offset is the first body field of BOUNDSHEET, four bytes past the record
        // header; it is written as 0 here and patched in the second loop.
        offset_at.push_back(out.size() + 4);
        // BIFF8 names carry a 1-byte character count, option byte 1 and UTF-16; other versions
        // carry the count and one byte per character.
        std::string name = version == 0x0600 ? std::string(1, static_cast<char>(s.name.size())) + "\1" + chars16(s.name)
                                             : std::string(1, static_cast<char>(s.name.size())) + chars16(s.name, true);
        out += rec(0x0085, le32(0) + std::string(1, static_cast<char>(s.hidden)) +
                               std::string(1, static_cast<char>(s.type)) + name);
    }
    // The offsets are only known once every BOUNDSHEET and the globals' EOF have been written,
    // hence the second loop.
    out += rec(0x000A, "");
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        // The current length is where this sheet's BOF is about to go; replacing four bytes with
        // four keeps every earlier position valid.
        const std::string off = le32(out.size());
        out.replace(offset_at[i], 4, off);
        out += rec(0x0809, le16(version) + le16(sheets[i].bof) + bof_tail) + sheets[i].records + rec(0x000A, "");
    }
    return out;
}

// A stream that fails to open adds a test failure and yields an empty workbook instead, so the
// caller's later checks still run and fail on their own terms.
xls::Workbook open_stream(std::string stream) {
    auto wb = xls::Workbook::from_stream(std::move(stream));
    if (!wb) ADD_FAILURE() << wb.error().full();
    return wb ? std::move(*wb) : *xls::Workbook::from_stream(book("", {}));
}

// One label per alternative of xls::Value, since std::visit needs every alternative handled; dates
// print their serial day number, not a date text.
std::string describe(const xls::Value& v) {
    struct Visit {
        std::string operator()(std::int64_t n) const { return "int:" + std::to_string(n); }
        std::string operator()(double d) const {
            std::ostringstream s;
            s << "float:" << d;
            return s.str();
        }
        std::string operator()(const std::string& s) const { return "str:" + s; }
        std::string operator()(bool b) const { return b ? "bool:1" : "bool:0"; }
        std::string operator()(xls::DateTime t) const {
            std::ostringstream s;
            s << "date:" << t.serial;
            return s.str();
        }
        std::string operator()(xls::CellError e) const { return "err:" + std::to_string(e.code); }
    };
    return std::visit(Visit{}, v);
}

// The cells of a sheet as "A1=kind:value" lines.
std::vector<std::string> cells_of(const xls::Workbook& wb, std::size_t sheet = 0) {
    // When the range cannot be built its error becomes the only line, so the damage tests compare
    // the message as if it were a cell.
    auto range = wb.used_range(sheet);
    if (!range) return {"error: " + range.error().full()};
    std::vector<std::string> out;
    for (const auto& c : range->cells) {
        std::string col;
        // Column letters count in base 26 with no zero digit: for column index 16383, n = 16384
        // gives D, then n = 630 gives F, then n = 24 gives X, then n = 0 stops, so the cell is
        // XFD.
        for (std::uint32_t n = c.col + 1; n > 0; n = (n - 1) / 26)
            col.insert(col.begin(), static_cast<char>('A' + (n - 1) % 26));
        out.push_back(col + std::to_string(c.row + 1) + "=" + describe(c.value));
    }
    return out;
}

// --- Values ---

TEST(XlsReader, CellRecordsGiveTypedValuesAtTheirPositions) {
    // XF 0 general, 1 built-in date 14, 2 East Asian built-in date 31, 3 custom date, 4 custom money
    // format with quoted text, 5 built-in time 20, 6 custom format with a bracketed locale only.
    const std::string globals = format(164, u"yyyy\"年\"m\"月\"d\"日\"") + format(165, u"#,##0.00\"元整\"") +
                                format(166, u"[$-804]General") + xf(0) + xf(14) + xf(31) + xf(164) + xf(165) + xf(20) +
                                xf(166) + sst({u"张伟", u"", u"13812345678"});
    struct Case {
        const char* what;
        std::string record;
        const char* expected;
    };
    // Every case shares the globals above, so an XF index in a record means the XF list in the
    // comment; a case expecting "" has records that make no cell at all, and the multiple-RK case
    // holds row 5, first column 2, two XF-and-RK pairs and last column 3.
    const std::vector<Case> cases = {
        {"float", number(0, 0, 12500.5), "A1=float:12500.5"},
        {"integer RK", rk(0, 1, (3u << 2) | 2), "B1=int:3"},
        {"negative integer RK", rec(0x027E, cell(0, 2) + rk_int(-7)), "C1=int:-7"},
        {"RK divided by 100", rk(0, 3, (1234u << 2) | 3), "D1=float:12.34"},
        {"RK double", rk(0, 4, 0x3FF80000), "E1=float:1.5"},
        {"shared string", label_sst(1, 0, 0), "A2=str:张伟"},
        {"empty shared string", label_sst(1, 1, 1), "B2=str:"},
        {"LABEL, UTF-16", rec(0x0204, cell(1, 2) + ustr(u"北京市朝阳区")), "C2=str:北京市朝阳区"},
        {"LABEL, one byte per character", rec(0x0204, cell(1, 3) + ustr(u"Caf\u00e9", true)), "D2=str:Café"},
        {"boolean true", rec(0x0205, cell(2, 0) + std::string("\1\0", 2)), "A3=bool:1"},
        {"boolean false", rec(0x0205, cell(2, 1) + std::string("\0\0", 2)), "B3=bool:0"},
        {"error", rec(0x0205, cell(2, 2) + std::string("\x07\x01", 2)), "C3=err:7"},
        {"built-in date", number(3, 0, 45000.5, 1), "A4=date:45000.5"},
        {"East Asian built-in date", rk(3, 1, (45000u << 2) | 2, 2), "B4=date:45000"},
        {"custom Chinese date", number(3, 2, 45000, 3), "C4=date:45000"},
        {"money format with quoted text", number(3, 3, 45000, 4), "D4=float:45000"},
        {"built-in time", number(3, 4, 0.25, 5), "E4=date:0.25"},
        {"locale in brackets only", number(3, 5, 7, 6), "F4=float:7"},
        {"unknown format index", number(3, 6, 8, 99), "G4=float:8"},
        {"formula number", formula(4, 0, le64f(6)), "A5=float:6"},
        {"formula date", formula(4, 1, le64f(45000), 1), "B5=date:45000"},
        {"formula boolean", formula(4, 2, tagged(1, 1)), "C5=bool:1"},
        {"formula error", formula(4, 3, tagged(2, 0x2A)), "D5=err:42"},
        {"formula empty string", formula(4, 4, tagged(3, 0)), "E5=str:"},
        {"formula string", formula(4, 5, tagged(0, 0)) + rec(0x0207, ustr(u"编号2")), "F5=str:编号2"},
        {"formula string after a shared formula",
         formula(4, 6, tagged(0, 0)) + rec(0x04BC, std::string(10, '\0')) + rec(0x0207, ustr(u"x", true)), "G5=str:x"},
        {"multiple RK",
         rec(0x00BD, le16(5) + le16(2) + le16(0) + rk_int(10) + le16(1) + le32((45001u << 2) | 2) + le16(3)),
         "C6=int:10 D6=date:45001"},
        {"blank cells", rec(0x0201, cell(6, 0)) + rec(0x00BE, le16(6) + le16(1) + le16(0) + le16(0) + le16(2)), ""},
    };
    // Each case gets a workbook of its own, so cells of one case cannot show in another; its lines
    // are joined with spaces to compare as one string.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto wb = open_stream(book(globals, {{u"表", c.record}}));
        std::string got;
        for (const auto& line : cells_of(wb)) got += (got.empty() ? "" : " ") + line;
        EXPECT_EQ(got, c.expected);
    }
}

TEST(XlsReader, DateFormatsAreToldByTheirLettersOutsideTextAndBrackets) {
    struct Case {
        const char* code;
        bool date;
    };
    // Per these cases, a letter inside quotes, inside brackets such as [Red], after a backslash,
    // an underscore or an asterisk, or after an unclosed quote makes no date, and neither General
    // nor the exponent E counts.
    const Case cases[] = {
        {"yyyy-mm-dd", true},
        {"h:mm AM/PM", true},
        {"[h]:mm:ss", true},
        {"[$-804]yyyy年m月d日", true},
        {"yyyy\"年\"m\"月\"", true},
        {"General", false},
        {"0.00_);[Red](0.00)", false},
        {"#,##0\"日元\"", false},
        {"\\d0", false},
        {"0_m", false},
        {"*d0", false},
        {"@", false},
        {"\"unclosed d", false},
        {"0.00E+00", false},
    };
    for (const auto& c : cases) EXPECT_EQ(xls::is_date_format(c.code), c.date) << c.code;
}

TEST(XlsReader, Workbooks1904MoveSerialsToThe1900Base) {
    // The globals' 1904 record is set to 1: the date cell's 43538 moves up by 1462 days to 45000,
    // while B1 under XF 0 is a plain number and keeps 43538.
    const std::string globals = rec(0x0022, le16(1)) + xf(0) + xf(14);
    const auto wb = open_stream(book(globals, {{u"s", number(0, 0, 43538, 1) + number(0, 1, 43538, 0)}}));
    EXPECT_EQ(cells_of(wb), (std::vector<std::string>{"A1=date:45000", "B1=float:43538"}));
}

TEST(XlsReader, LaterRecordForOneCellWinsAndCellsComeInRowMajorOrder) {
    const auto wb =
        open_stream(book("", {{u"s", number(2, 0, 1) + number(0, 3, 2) + number(0, 1, 3) + number(0, 3, 4)}}));
    // D1 is written twice, with 2 and then 4, and 4 stands; cells come out sorted by row, then
    // column, whatever order the records had.
    EXPECT_EQ(cells_of(wb), (std::vector<std::string>{"B1=float:3", "D1=float:4", "A3=float:1"}));
    const auto range = wb.used_range(0);
    ASSERT_TRUE(range);
    EXPECT_EQ(range->first_row, 0u);
    EXPECT_EQ(range->last_row, 2u);
    // The used range spans all cells, so first_col 0 comes from A3 and last_col 3 from D1.
    EXPECT_EQ(range->first_col, 0u);
    EXPECT_EQ(range->last_col, 3u);
}

TEST(XlsReader, SheetListKeepsWorkbookOrderAndHiddenSheetsAndLeavesOutCharts) {
    const auto wb = open_stream(book("", {
                                             {u"一", number(0, 0, 1)},
                                             {u"图表", "", 2, 0x0020},
                                             {u"隐藏", number(0, 0, 2), 0, 0x0010, 1},
                                             {u"宏", number(0, 0, 3), 1, 0x0040},
                                         }));
    // The chart sheet is left out of both lists, so sheet indices count only the others: index 1
    // is the hidden sheet and index 2 the sheet of type 1, which is listed as visible.
    EXPECT_EQ(wb.sheet_names(), (std::vector<std::string>{"一", "隐藏", "宏"}));
    EXPECT_EQ(wb.sheet_states(), (std::vector<xls::SheetState>{xls::SheetState::Visible, xls::SheetState::Hidden,
                                                               xls::SheetState::Visible}));
    EXPECT_EQ(cells_of(wb, 1), (std::vector<std::string>{"A1=float:2"}));
    EXPECT_EQ(cells_of(wb, 2), (std::vector<std::string>{"A1=float:3"}));
}

TEST(XlsReader, ChartsEmbeddedInASheetDoNotAddCells) {
    const std::string chart =
        rec(0x0809, le16(0x0600) + le16(0x0020) + std::string(12, '\0')) + number(9, 9, 99) + rec(0x000A, "");
    // A BOF/EOF pair inside the sheet is passed over together with its cell at J10, and the inner
    // EOF does not end the sheet: A2 after it is still read.
    const auto wb = open_stream(book("", {{u"s", number(0, 0, 1) + chart + number(1, 0, 2)}}));
    EXPECT_EQ(cells_of(wb), (std::vector<std::string>{"A1=float:1", "A2=float:2"}));
}

// --- Shared strings across CONTINUE records ---

TEST(XlsReader, SharedStringsRunOnAcrossContinueRecords) {
    // One SST record and its continuations, cut by hand at the places that matter.
    const std::u16string han = u"上海市徐汇区漕溪北路";
    struct Case {
        const char* what;
        std::vector<std::string> pieces;  // SST body, then CONTINUE bodies
        std::vector<std::string> expected;
    };
    // Both SST counts are 2, matching the two cells each case reads.
    const std::string head2 = le32(2) + le32(2);
    // A CONTINUE that starts inside a string's characters opens with its own option byte, which
    // may change the width; one that starts between strings has none. In the rich-text case the
    // eight bytes of two runs are split five and three, and the empty CONTINUE of the last case
    // carries no bytes, so its option byte is read from the next one.
    const std::vector<Case> cases = {
        {"characters split, width changes from one byte to two",
         {head2 + le16(5) + std::string("\0", 1) + "ab", std::string("\1", 1) + chars16(u"张伟王") + ustr(u"x")},
         {"ab张伟王", "x"}},
        {"characters split, width changes from two bytes to one",
         {head2 + le16(4) + "\1" + chars16(u"李娜"), std::string("\0", 1) + "cd" + ustr(u"y")},
         {"李娜cd", "y"}},
        {"boundary right after the string header",
         {head2 + le16(2) + "\1", std::string("\1", 1) + chars16(u"赵敏") + ustr(u"z")},
         {"赵敏", "z"}},
        {"boundary between two strings: no option byte",
         {head2 + ustr(han), ustr(u"end")},
         {"上海市徐汇区漕溪北路", "end"}},
        {"rich-text runs split across the boundary",
         {head2 + le16(2) + "\x08" + le16(2) + "ok" + std::string("\1\0\2\0\0", 5),
          std::string("\0\3\0", 3) + ustr(u"after")},
         {"ok", "after"}},
        {"phonetic block read past",
         {head2 + le16(2) + "\x04" + le32(6) + "ab" + std::string(6, '\x55') + ustr(u"next")},
         {"ab", "next"}},
        {"rich runs and phonetic block together",
         {head2 + le16(1) + "\x0D" + le16(1) + le32(3) + chars16(u"甲") + std::string(4, '\0') + "xyz", ustr(u"乙")},
         {"甲", "乙"}},
        {"empty continuation records skipped inside characters",
         {head2 + le16(3) + std::string("\0", 1) + "a", "", std::string("\0", 1) + "bc" + ustr(u"d")},
         {"abc", "d"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string globals = rec(0x00FC, c.pieces[0]);
        for (std::size_t i = 1; i < c.pieces.size(); ++i) globals += rec(0x003C, c.pieces[i]);
        // B1 names the second string, so it only matches if the reader resumed at the right byte
        // after the first one.
        const auto wb = open_stream(book(globals, {{u"s", label_sst(0, 0, 0) + label_sst(0, 1, 1)}}));
        EXPECT_EQ(cells_of(wb), (std::vector<std::string>{"A1=str:" + c.expected[0], "B1=str:" + c.expected[1]}));
    }
}

TEST(XlsReader, LongStringsInStringRecordsRunOnAcrossContinueRecords) {
    const std::string formula_rec = formula(0, 0, tagged(0, 0));
    // The STRING record announces 4 characters but holds 2 one-byte ones; its CONTINUE opens with
    // option byte 1 and carries the last 2 as UTF-16.
    const std::string string_rec =
        rec(0x0207, le16(4) + std::string(1, '\0') + "ab") + rec(0x003C, std::string("\1", 1) + chars16(u"号码"));
    const auto wb = open_stream(book("", {{u"s", formula_rec + string_rec}}));
    EXPECT_EQ(cells_of(wb), (std::vector<std::string>{"A1=str:ab号码"}));
}

// --- Damage and hostile input ---

TEST(XlsReader, StreamsThatAreNoWorkbookAreRefused) {
    struct Case {
        const char* what;
        std::string stream;
        const char* message;
        Error::Code code;
    };
    // An empty stream, a cell first and a sheet BOF first share one message; a BIFF4 BOF, a 0x002F
    // record in the globals and a BIFF5 code page of 1 each give their own message and code.
    const std::vector<Case> cases = {
        {"empty", "", "不是 Excel 工作簿（没有找到工作簿的开始记录）", Error::Code::Generic},
        {"no BOF first", number(0, 0, 1), "不是 Excel 工作簿（没有找到工作簿的开始记录）", Error::Code::Generic},
        {"a sheet BOF first", rec(0x0809, le16(0x0600) + le16(0x0010) + std::string(12, '\0')),
         "不是 Excel 工作簿（没有找到工作簿的开始记录）", Error::Code::Generic},
        {"BIFF4", rec(0x0809, le16(0x0400) + le16(0x0005) + std::string(4, '\0')),
         "不支持这个版本的 Excel 文件（BIFF 版本 0x0400）", Error::Code::Unsupported},
        {"encrypted", book(rec(0x002F, le16(1) + std::string(52, '\0')), {{u"s", number(0, 0, 1)}}),
         "文件设置了打开密码，请先在 Office 里取消密码", Error::Code::Password},
        {"BIFF5 in a code page we cannot convert", book(rec(0x0042, le16(1)), {}, 0x0500), "不支持的代码页 1",
         Error::Code::Unsupported},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // from_stream is called directly, not through open_stream, since every case here must
        // fail.
        auto wb = xls::Workbook::from_stream(c.stream);
        ASSERT_FALSE(wb);
        EXPECT_EQ(wb.error().full(), c.message);
        EXPECT_EQ(wb.error().code(), c.code);
    }
}

TEST(XlsReader, DamagedSheetsGiveAClearErrorOrShorterData) {
    struct Case {
        const char* what;
        std::string records;
        std::vector<std::string> expected;
    };
    // Per these cases, damage inside one record either skips that record or ends the sheet early,
    // while an index past the shared strings or a column past 16383 turns the whole sheet into an
    // error; the multiple RK with one byte too many keeps its one whole entry.
    const std::vector<Case> cases = {
        {"shared-string index past the table", label_sst(2, 1, 5), {"error: 单元格 B3 指向不存在的共享字符串 5"}},
        {"column past the xlsx limit", number(0, 16384, 1), {"error: 单元格 XFE1 的列超出了 16384 列的上限"}},
        {"last column of the xlsx limit", number(0, 16383, 1), {"XFD1=float:1"}},
        {"records too short to name a cell are passed over", rec(0x0203, "\1\0") + number(0, 0, 1), {"A1=float:1"}},
        {"a number record too short for its value is passed over",
         rec(0x0203, cell(0, 1)) + number(0, 0, 1),
         {"A1=float:1"}},
        {"a record running past the end ends the sheet",
         number(0, 0, 1) + le16(0x0203) + le16(200) + "short",
         {"A1=float:1"}},
        {"multiple RK with a broken length keeps whole entries",
         rec(0x00BD, le16(0) + le16(0) + le16(0) + rk_int(5) + "\1"),
         {"A1=int:5"}},
        {"unknown error code", rec(0x0205, cell(0, 0) + std::string("\x63\x01", 2)), {"A1=err:99"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The one-string SST makes index 5 lie past the table.
        std::string stream = book(sst({u"一"}), {{u"s", c.records}});
        const auto wb = open_stream(stream);
        EXPECT_EQ(cells_of(wb), c.expected);
    }
}

TEST(XlsReader, SharedStringCountIsNotTrusted) {
    // Four billion strings announced, one present: the table holds the one, and nothing is reserved
    // for the rest.
    const std::string globals = rec(0x00FC, le32(0xFFFFFFFF) + le32(0xFFFFFFFF) + ustr(u"唯一"));
    // The announced count is 0xFFFFFFFF but only index 0 exists, so B1's index 1 fails while a
    // sheet naming only index 0 reads.
    const auto wb = open_stream(book(globals, {{u"s", label_sst(0, 0, 0) + label_sst(0, 1, 1)}}));
    EXPECT_EQ(cells_of(wb), (std::vector<std::string>{"error: 单元格 B1 指向不存在的共享字符串 1"}));
    const auto first_only = open_stream(book(globals, {{u"s", label_sst(0, 0, 0)}}));
    EXPECT_EQ(cells_of(first_only), (std::vector<std::string>{"A1=str:唯一"}));
}

TEST(XlsReader, SheetPositionsAreChecked) {
    std::string stream = book("", {{u"a", number(0, 0, 1)}, {u"b", number(0, 0, 2)}});
    // Point sheet b at sheet a's BOF, then past the end, then at a record that is no BOF.
    const std::size_t first = stream.find(std::string("\x85\x00", 2));
    const std::size_t second = stream.find(std::string("\x85\x00", 2), first + 1);
    const std::string a_offset = stream.substr(first + 4, 4);
    std::string dup = stream;
    dup.replace(second + 4, 4, a_offset);
    // Opening still succeeds: a bad offset only shows when that sheet's cells are asked for, and
    // sheet a stays readable.
    auto wb = open_stream(dup);
    EXPECT_EQ(cells_of(wb, 0), (std::vector<std::string>{"A1=float:1"}));
    EXPECT_EQ(cells_of(wb, 1), (std::vector<std::string>{"error: 工作表的位置与另一张工作表相同"}));

    std::string past = stream;
    past.replace(second + 4, 4, le32(0x7FFFFFFF));
    EXPECT_EQ(cells_of(open_stream(past), 1), (std::vector<std::string>{"error: 工作表的位置超出了文件范围"}));

    std::string not_bof = stream;
    // The first BOUNDSHEET's own record start lies inside the stream but is no BOF.
    not_bof.replace(second + 4, 4, le32(static_cast<std::uint32_t>(first)));
    EXPECT_EQ(cells_of(open_stream(not_bof), 1),
              (std::vector<std::string>{"error: 工作表的数据已损坏（没有找到开始记录）"}));
}

TEST(XlsReader, ASheetWithoutItsEndStopsWhereTheNextSheetBegins) {
    std::string stream = book("", {{u"a", number(0, 0, 1)}, {u"b", number(0, 0, 2)}});
    // Remove sheet a's EOF: its records must not run on into sheet b's cells.
    const std::string eof = rec(0x000A, "");
    // The search starts at sheet a's cell, so it finds a's EOF and not the globals' one.
    const std::size_t a_eof = stream.find(eof, stream.find(number(0, 0, 1)));
    stream.erase(a_eof, eof.size());
    // Sheet b moved up by the four bytes.
    const std::size_t first = stream.find(std::string("\x85\x00", 2));
    const std::size_t second = stream.find(std::string("\x85\x00", 2), first + 1);
    const std::uint32_t b = xls::biff::u32(stream, second + 4);
    // Every byte after the erased EOF moved up four, so b's offset must too, or it would miss b's
    // BOF.
    stream.replace(second + 4, 4, le32(b - 4));
    const auto wb = open_stream(stream);
    EXPECT_EQ(cells_of(wb, 0), (std::vector<std::string>{"A1=float:1"}));
    EXPECT_EQ(cells_of(wb, 1), (std::vector<std::string>{"A1=float:2"}));
}

// --- BIFF5 (Excel 5 and 95) ---

// An Excel 95 workbook stream (BIFF5) in code page 936 (GBK): sheet "员工" holding "张伟", a date and
// a formula's string result.
std::string biff5_book() {
    const std::string zhang_wei = "\xD5\xC5\xCE\xB0";
    const std::string staff = "\xD4\xB1\xB9\xA4";
    // BIFF5 differs from the BIFF8 helpers: the BOF body is 8 bytes, a 0x0042 record gives code
    // page 936, FORMAT has a one-byte length with 8-bit text, and the XF body is 16 bytes; this XF
    // is the only one, so XF 0 is a date format here and B1's 45000 reads as a date.
    std::string stream = rec(0x0809, le16(0x0500) + le16(0x0005) + std::string(4, '\0')) + rec(0x0042, le16(936)) +
                         rec(0x041E, le16(164) + std::string(1, 5) + "yyyy\"") +
                         rec(0x00E0, le16(0) + le16(164) + std::string(12, '\0'));
    // bs marks where BOUNDSHEET starts, so its offset field at bs + 4 can be patched once the
    // globals' EOF is written.
    const std::size_t bs = stream.size();
    // A BIFF5 BOUNDSHEET: offset, zero hidden and type bytes, then a 1-byte length counting the
    // name's bytes in the code page (4 here) and no option byte.
    stream += rec(0x0085, le32(0) + std::string(2, '\0') + std::string(1, 4) + staff) + rec(0x000A, "");
    stream.replace(bs + 4, 4, le32(stream.size()));
    // In BIFF5, LABEL and STRING carry a 2-byte length and code-page bytes with no option byte.
    stream += rec(0x0809, le16(0x0500) + le16(0x0010) + std::string(4, '\0')) +
              rec(0x0204, cell(0, 0) + le16(4) + zhang_wei) + number(0, 1, 45000, 0) + formula(0, 2, tagged(0, 0)) +
              rec(0x0207, le16(2) + "ab") + rec(0x000A, "");
    return stream;
}

TEST(XlsReader, Biff5TextIsReadInTheWorkbookCodePage) {
    const auto wb = open_stream(biff5_book());
    EXPECT_TRUE(wb.biff5());
    EXPECT_EQ(wb.sheet_names(), (std::vector<std::string>{"员工"}));
    EXPECT_EQ(cells_of(wb), (std::vector<std::string>{"A1=str:张伟", "B1=date:45000", "C1=str:ab"}));

    // In a compound file Excel 95 names the stream "Book".
    auto sheets = legacy::read_xls(test_cfb::build({{u"Book", biff5_book()}}).bytes);
    ASSERT_TRUE(sheets) << sheets.error().full();
    EXPECT_EQ((*sheets)[0].name, "员工");
    // A compound file holding the same stream only under WordDocument has nothing read_xls accepts
    // as the workbook.
    auto none = legacy::read_xls(test_cfb::build({{u"WordDocument", biff5_book()}}).bytes);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().full(), "Excel 97-2003 文件读取失败：文件里缺少 Workbook");
}

// --- Conversion into sheets ---

TEST(ReadXls, DateTextFollowsTheSerialDayNumber) {
    struct Case {
        double serial;
        const char* text;
    };
    const Case cases[] = {
        {45000.5, "2023-03-15 12:00"},
        {45000.0, "2023-03-15"},
        {0.25, "1899-12-30 06:00"},
        {1, "1899-12-31"},
        {45000 + (86400 - 0.4) / 86400, "2023-03-15 24:00"},
        {45000 + 485.0 / 86400, "2023-03-15 00:08"},
        {45000 + 29.4 / 86400, "2023-03-15 00:00"},  // seconds are not shown
        {-1, "1899-12-29"},
        {2958465, "9999-12-31"},
        {std::numeric_limits<double>::quiet_NaN(), "1899-12-30"},
    };
    for (const auto& c : cases) EXPECT_EQ(xls::date_text(c.serial), c.text) << c.serial;
    // Saturated day counts stay printable.
    EXPECT_FALSE(xls::date_text(1e300).empty());
    EXPECT_FALSE(xls::date_text(-1e300).empty());
}

std::string slot_text(const std::optional<legacy::CellVal>& slot) {
    if (!slot) return "_";
    // Only a double is told apart; any other slot is read as a string, so a slot holding neither
    // would make std::get throw std::bad_variant_access.
    if (const double* d = std::get_if<double>(&*slot)) {
        std::ostringstream s;
        s << "n" << *d;
        return s.str();
    }
    return "t" + std::get<std::string>(*slot);
}
// A sheet's rows as "|"-separated rows of space-separated slots ("_" empty, "n3", "tText").
std::string rows_text(const legacy::Sheet& sheet) {
    std::string out;
    // Each row prints all its slots, so a row with none leaves nothing between its bars, and a
    // trailing empty row ends the text with "|".
    for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
        if (r) out += "|";
        for (std::size_t c = 0; c < sheet.rows[r].size(); ++c) out += (c ? " " : "") + slot_text(sheet.rows[r][c]);
    }
    return out;
}

TEST(ReadXls, ValuesLandAtTheirAbsolutePositions) {
    const std::string globals = xf(0) + xf(14) + sst({u"备注"});
    const auto wb = open_stream(book(
        globals,
        {
            {u"孤值", label_sst(4, 2, 0)},
            {u"种类", rk(0, 0, (3u << 2) | 2) + number(0, 1, 3.0) + rec(0x0205, cell(0, 2) + std::string("\1\0", 2)) +
                          rec(0x0205, cell(0, 3) + std::string("\x07\x01", 2)) + number(1, 1, 45000.5, 1) +
                          formula(1, 3, tagged(2, 0x2B)) + rec(0x0205, cell(1, 0) + std::string("\x63\x01", 2)) +
                          rec(0x0205, cell(2, 5) + std::string("\x63\x01", 2))},
            {u"空", ""},
        }));
    auto sheets = legacy::read_workbook(wb);
    ASSERT_TRUE(sheets) << sheets.error().full();
    ASSERT_EQ(sheets->size(), 3u);
    EXPECT_EQ((*sheets)[0].name, "孤值");
    // The lone value at C5 gives four empty rows, then two empty slots before it.
    EXPECT_EQ(rows_text((*sheets)[0]), "||||_ _ t备注");
    // Booleans become TRUE, error 7 becomes Div0 and 0x2B GettingData, and the date cell becomes
    // text; the unknown error 99 leaves an empty slot at A2 and makes row 3, whose only cell it
    // is, a row with no slots.
    EXPECT_EQ(rows_text((*sheets)[1]), "n3 n3 tTRUE tDiv0|_ t2023-03-15 12:00 _ tGettingData|");
    EXPECT_TRUE((*sheets)[2].rows.empty());

    // The built workbook shows the lone value at C5 and keeps the empty sheet.
    auto xlsx = legacy::build_xlsx(*sheets);
    ASSERT_TRUE(xlsx);
    // build_xlsx writes a part for each sheet, the empty one included, as the third sheet's part
    // shows.
    EXPECT_NE(xlsx->find("worksheets/sheet3.xml"), std::string::npos);
}

// Formulas saved without calculating hold 0 as their result, text results included: those made of
// references, texts, numbers and & or arithmetic are worked out from the cells they name.
std::string ref(std::uint16_t row, std::uint16_t col) { return "\x24" + le16(row) + le16(col | 0xC000); }
std::string ref3d(std::uint16_t ixti, std::uint16_t row, std::uint16_t col) {
    // The first field indexes the EXTERNSHEET entries of the globals; entry 0 here is the
    // workbook's second sheet.
    return "\x3A" + le16(ixti) + le16(row) + le16(col | 0xC000);
}
std::string text_token(const std::u16string& t) {
    // A one-byte length, so at most 255 characters, then option byte 1 and UTF-16.
    return "\x17" + std::string(1, static_cast<char>(t.size())) + "\1" + chars16(t);
}
const std::string kConcat = "\x08";
std::string formula_of(std::uint16_t row, std::uint16_t col, const std::string& tokens, double cached = 0,
                       std::uint16_t flags = 0) {
    // Unlike formula(), this carries the token bytes with their length and can store a cached
    // result other than 0; flags 0x0008 go with the exp token in the two cells of the shared
    // formula.
    return rec(0x0006, cell(row, col) + le64f(cached) + le16(flags) + le32(0) + le16(tokens.size()) + tokens);
}

TEST(ReadXls, FormulasSavedWithoutResultsAreWorkedOut) {
    // Globals: this workbook as its own supporting workbook, one external-sheet entry for sheet 2.
    const std::string globals =
        sst({u"王建国"}) + rec(0x01AE, le16(2) + le16(0x0401)) + rec(0x0017, le16(1) + le16(0) + le16(1) + le16(1));
    // A shared formula over C2:C3: A{row} & "(" & B{row} & ")", relative references.
    const std::string shared_tokens = "\x2C" + le16(0) + le16(0xC000 | 0xFE) + text_token(u"(") + kConcat + "\x2C" +
                                      le16(0) + le16(0xC000 | 0xFF) + kConcat + text_token(u")") + kConcat;
    // The exp token names the shared formula's first cell, row 1 column 2, which is C2.
    const std::string exp = "\x01" + le16(1) + le16(2);
    // The shared formula record after C2 covers rows 1 to 2 in column 2, so C2 and C3 both work it
    // out against their own A and B.
    const std::string sheet1 =
        label_sst(0, 0, 0) + number(0, 1, 13812345678.0) +
        formula_of(0, 2, ref(0, 0) + text_token(u"(") + kConcat + ref(0, 1) + kConcat + text_token(u")") + kConcat) +
        label_sst(1, 0, 0) + number(1, 1, 5) + formula_of(1, 2, exp, 0, 0x0008) +
        rec(0x04BC, le16(1) + le16(2) + std::string("\2\2\0\2", 4) + le16(shared_tokens.size()) + shared_tokens) +
        label_sst(2, 0, 0) + number(2, 1, 6) + formula_of(2, 2, exp, 0, 0x0008) +
        formula_of(3, 0, ref3d(0, 0, 0)) +                                // a cell of the other sheet
        formula_of(3, 1, ref(0, 2) + "\x1E" + le16(1) + kConcat) +        // a formula of a formula
        formula_of(3, 2, ref(3, 3)) + formula_of(3, 3, ref(3, 2)) +       // a circle: stays 0
        formula_of(3, 4, "\x1E" + le16(2) + "\x1E" + le16(3) + "\x05") +  // 2*3
        formula_of(3, 5, ref(0, 1) + "\x21" + le16(0x0019)) +             // a function: stays 0
        formula_of(3, 6, ref(0, 0), 7.0);                                 // a result: kept
    const auto wb = open_stream(book(globals, {{u"名单", sheet1}, {u"另一张", label_sst(0, 0, 0)}}));
    auto sheets = legacy::read_workbook(wb);
    ASSERT_TRUE(sheets) << sheets.error().full();
    // B1 prints with six significant digits while the joined text carries all eleven; A4 is the
    // other sheet's A1, B4 is C1 joined with 1, the two cells that name each other stay 0, 2*3
    // gives 6, the function stays 0, and G4 keeps its stored 7 though its token names a text cell.
    EXPECT_EQ(rows_text((*sheets)[0]),
              "t王建国 n1.38123e+10 t王建国(13812345678)|t王建国 n5 t王建国(5)|t王建国 n6 t王建国(6)"
              "|t王建国 t王建国(13812345678)1 n0 n0 n6 n0 n7");
}

TEST(ReadXls, HiddenSheetsStayHiddenInTheConvertedWorkbook) {
    const auto wb = open_stream(book("", {{u"隐藏", number(0, 0, 1), 0, 0x0010, 1},
                                          {u"可见", number(0, 0, 2)},
                                          {u"深藏", number(0, 0, 3), 0, 0x0010, 2}}));
    auto sheets = legacy::read_workbook(wb);
    ASSERT_TRUE(sheets) << sheets.error().full();
    auto xlsx = legacy::build_xlsx(*sheets);
    ASSERT_TRUE(xlsx);
    auto doc = OfficeDoc::open_zip(FileKind::Excel, *xlsx);
    ASSERT_TRUE(doc) << doc.error().full();
    std::string workbook;
    for (std::size_t i = 0; i < doc->package()->names.size(); ++i)
        if (doc->package()->names[i] == "xl/workbook.xml") workbook = doc->package()->data[i];
    // The active tab is 1, the one visible sheet, and each hidden state is written on its own
    // sheet.
    EXPECT_NE(workbook.find(R"(<bookViews><workbookView activeTab="1"/></bookViews>)"), std::string::npos) << workbook;
    EXPECT_NE(
        workbook.find(
            R"(<sheet name="隐藏" sheetId="1" state="hidden" r:id="rId1"/><sheet name="可见" sheetId="2" r:id="rId2"/>)"
            R"(<sheet name="深藏" sheetId="3" state="veryHidden" r:id="rId3"/>)"),
        std::string::npos)
        << workbook;

    // A workbook whose sheets are all hidden shows its first one.
    legacy::Sheet only{"唯一", {}, legacy::Sheet::State::Hidden};
    // With every sheet hidden, the first loses its hidden state so that something is shown, and
    // the second keeps it.
    auto alone = legacy::build_xlsx({only, only});
    ASSERT_TRUE(alone);
    auto entries = OfficeDoc::open_zip(FileKind::Excel, *alone);
    ASSERT_TRUE(entries);
    for (std::size_t i = 0; i < entries->package()->names.size(); ++i)
        if (entries->package()->names[i] == "xl/workbook.xml") {
            EXPECT_NE(
                entries->package()->data[i].find(
                    R"(<sheet name="唯一" sheetId="1" r:id="rId1"/><sheet name="唯一" sheetId="2" state="hidden")"),
                std::string::npos)
                << entries->package()->data[i];
        }
}

TEST(ReadXls, ASheetThatCannotBeReadNamesItself) {
    const auto wb = open_stream(book("", {{u"好", number(0, 0, 1)}, {u"坏", label_sst(0, 0, 0)}}));
    auto sheets = legacy::read_workbook(wb);
    ASSERT_FALSE(sheets);
    // The first sheet reads fine; the error comes from the second, prefixed with its name.
    EXPECT_EQ(sheets.error().full(), "工作表 坏 读取失败：单元格 A1 指向不存在的共享字符串 0");
}

TEST(ReadXls, WorkbookWithoutSheetsGivesNoSheetsAndTheBuilderRefusesIt) {
    // A workbook with no BOUNDSHEET reads as zero sheets without error; it is build_xlsx that
    // refuses it.
    const auto wb = open_stream(book("", {}));
    auto sheets = legacy::read_workbook(wb);
    ASSERT_TRUE(sheets);
    EXPECT_TRUE(sheets->empty());
    auto xlsx = legacy::build_xlsx(*sheets);
    ASSERT_FALSE(xlsx);
    EXPECT_EQ(xlsx.error().full(), "Excel 文件里没有工作表");
}

TEST(ReadXls, SparseCellsCannotDemandMoreSlotsThanTheBudget) {
    // One cell far right in each of many rows: 14 bytes per record, 256 slots per row.
    std::string records;
    for (std::uint32_t r = 0; r < 10000; ++r) records += rk(static_cast<std::uint16_t>(r), 255, (1u << 2) | 2);
    const SheetSpec first{u"甲", records}, second{u"乙", records};
    // One sheet's 10000 × 257 fits the budget but twice that does not, so a refused second sheet
    // shows the budget is counted over the whole workbook, not per sheet.
    static_assert(10000 * 257 <= legacy::kMaxXlsSlots && 2 * 10000 * 257 > legacy::kMaxXlsSlots);
    // One such sheet fits ...
    auto one = legacy::read_workbook(open_stream(book("", {first})));
    ASSERT_TRUE(one) << one.error().full();
    EXPECT_EQ((*one)[0].rows.size(), 10000u);
    // ... but the budget covers the whole workbook: the second sheet is refused with a size message.
    auto both = legacy::read_workbook(open_stream(book("", {first, second})));
    ASSERT_FALSE(both);
    EXPECT_EQ(both.error().code(), Error::Code::TooLarge);
    // The size error keeps TooLarge and is prefixed with the second sheet's name, since the first
    // one has already used most of the budget.
    EXPECT_EQ(both.error().full(), "工作表 乙 读取失败：表格太大：超过了 4194304 个单元格的上限");
}

// --- The .xls fixtures (fixtures/xls/make_xls.py, written with xlwt) ---

std::string fixture(const char* name) {
    // QUORL_FIXTURES is a path fixed at build time; a missing file fails the EXPECT and returns an
    // empty string.
    std::ifstream in(std::filesystem::path(QUORL_FIXTURES) / "xls" / name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ReadXls, FixtureWorkbookReadsEverySheetWithItsValuesInPlace) {
    auto sheets = legacy::read_xls(fixture("cells.xls"));
    ASSERT_TRUE(sheets) << sheets.error().full();
    ASSERT_EQ(sheets->size(), 3u);
    EXPECT_EQ((*sheets)[0].name, "员工名单");
    EXPECT_EQ((*sheets)[1].name, "备注");  // hidden, read all the same
    EXPECT_EQ((*sheets)[2].name, "公式");
    // Phone and ID numbers come back as text and dates as date text, while numbers print with six
    // significant digits, which is why 1234567.125 is checked exactly below.
    EXPECT_EQ(
        rows_text((*sheets)[0]),
        "t姓名 t手机号 t身份证号 t地址 t入职日期 t生日 t工资 t在职 t工龄"
        "|t张伟 t13812345678 t110101199003074514 t北京市朝阳区建国路88号 t2023-03-15 t1990-03-07 08:05 n12500.5 tTRUE n3"
        "|t李娜 t13998765432 t31010419850612002X t上海市徐汇区漕溪北路1200号 t2019-07-01 t1985-06-12 n9800 tFALSE n-7"
        "|t打卡时间 t1899-12-30 12:00 n0.1 n1.23457e+06 tDiv0 tNA");
    EXPECT_EQ(std::get<double>(*(*sheets)[0].rows[3][3]), 1234567.125);
    EXPECT_EQ(rows_text((*sheets)[1]), "||||_ _ t联系人：王芳 电话 021-63281234");
    EXPECT_EQ(rows_text((*sheets)[2]), "n2 n3|n6 t编号2 tFALSE tDiv0 t");
}

TEST(ReadXls, FixtureLongSharedStringsSplitAcrossContinueRecordsComeBackWhole) {
    auto sheets = legacy::read_xls(fixture("long_text.xls"));
    ASSERT_TRUE(sheets) << sheets.error().full();
    ASSERT_EQ(sheets->size(), 1u);
    const auto& rows = (*sheets)[0].rows;
    // The two long texts, 400 numbered rows and the rich-text row.
    ASSERT_EQ(rows.size(), 403u);
    std::u16string han;
    // The expected texts are built by formula: 6000 Han characters from U+4E00 in steps of 37
    // modulo 20000, and 9000 letters cycling a to z, each far longer than one record holds.
    for (int i = 0; i < 6000; ++i) han += static_cast<char16_t>(0x4E00 + (i * 37) % 20000);
    std::string letters;
    for (int i = 0; i < 9000; ++i) letters += static_cast<char>('a' + i % 26);
    EXPECT_EQ(std::get<std::string>(*rows[0][0]), quorl::codec::utf16(han));
    EXPECT_EQ(std::get<std::string>(*rows[1][0]), letters);
    for (int i = 0; i < 400; ++i) {
        ASSERT_EQ(rows[2 + i].size(), 2u);
        EXPECT_EQ(std::get<std::string>(*rows[2 + i][0]), "第" + std::to_string(i) + "行：客户赵敏的订单");
        EXPECT_EQ(std::get<std::string>(*rows[2 + i][1]), "row " + std::to_string(i));
    }
    EXPECT_EQ(std::get<std::string>(*rows[402][0]), "加粗普通文字");  // rich text: the runs are formatting only
}

TEST(ReadXls, FixtureSmallWorkbooks) {
    auto date1904 = legacy::read_xls(fixture("date1904.xls"));
    ASSERT_TRUE(date1904) << date1904.error().full();
    // The date comes back with the 1900-based text after the 1904 shift.
    EXPECT_EQ(rows_text((*date1904)[0]), "t2023-03-15 08:05");

    auto empty = legacy::read_xls(fixture("empty.xls"));
    ASSERT_TRUE(empty) << empty.error().full();
    ASSERT_EQ(empty->size(), 1u);
    EXPECT_EQ((*empty)[0].name, "Sheet1");
    // The empty workbook still has its one sheet, with no rows.
    EXPECT_TRUE((*empty)[0].rows.empty());

    auto locked = legacy::read_xls(fixture("password.xls"));
    ASSERT_FALSE(locked);
    // The password message is prefixed with the reader's own text and keeps the Password code.
    EXPECT_EQ(locked.error().full(), "Excel 97-2003 文件读取失败：文件设置了打开密码，请先在 Office 里取消密码");
    EXPECT_EQ(locked.error().code(), Error::Code::Password);
}

TEST(ReadXls, FilesThatAreNoWorkbookFailWithTheReadersText) {
    const std::string cells = fixture("cells.xls");
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    // A zip signature and a cut at 300 bytes, inside the first 512, are both refused as no
    // compound file.
    const std::vector<Case> cases = {
        {"not a compound file", "PK\3\4 not an xls at all", "Excel 97-2003 文件读取失败：不是 Office 97-2003 文件"},
        {"cut short inside the header", cells.substr(0, 300), "Excel 97-2003 文件读取失败：不是 Office 97-2003 文件"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto sheets = legacy::read_xls(c.bytes);
        ASSERT_FALSE(sheets);
        EXPECT_EQ(sheets.error().full(), c.message);
    }
    // Cut anywhere after the header: an error or fewer cells, never a crash (the sanitizer build
    // watches the reads).
    for (std::size_t cut = 512; cut < cells.size(); cut += 97) (void)legacy::read_xls(cells.substr(0, cut));
}

TEST(ReadXls, OfficeSuiteWorkbookOpensByConversionAndItsMaskedCopyIsAnXlsx) {
    // roster.xls: written by LibreOffice Calc from the roster.xlsx fixture.
    auto opened = OfficeDoc::open_office(FileKind::Excel, "xls", fixture("roster.xls"));
    ASSERT_TRUE(opened) << opened.error().full();
    EXPECT_EQ(opened->converted_from, "xls");
    EXPECT_EQ(opened->package()->names.front(), "xl/worksheets/sheet1.xml");
    const std::string& text = opened->text;
    // The text holds each row's cells separated by tabs and ended by a newline, with empty cells
    // left as empty fields.
    for (const char* expected :
         {"姓名\t部门\t手机\t身份证号\t\t月薪\n", "陈志强\t财务部\t13800138000\t440301199001011234\t\t12500.5\n",
          "\t\t\t\t\t22300.8\n",  // a formula's cached result
          "\t\t\t2024-06-30\n",   // a date cell
          "联系人：人事部 周婷 010-82345678\n", "刘芳\t建设银行成都分行\t6217 0038 1000 2233 445\n"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;

    const std::size_t at = text.find("13800138000");
    // Span positions count characters, not bytes, so the start is the number of UTF-8 characters
    // before the phone's byte offset; the phone is 11 characters long.
    const std::size_t start = utf8::char_count(std::string_view(text).substr(0, at));
    mask::Mapping mapping;
    const Span span{start, start + 11, Kind::Phone, Source::Rule};
    // write_masked writes an xlsx, so reopening the bytes as xlsx gives no converted_from and
    // shows the placeholder where the phone was.
    auto masked = opened->write_masked(std::span(&span, 1), mapping);
    ASSERT_TRUE(masked) << masked.error().full();
    auto again = OfficeDoc::open_office(FileKind::Excel, "xlsx", masked->bytes);
    ASSERT_TRUE(again) << again.error().full();
    EXPECT_FALSE(again->converted_from.has_value());
    EXPECT_EQ(again->text.find("13800138000"), std::string::npos);
    EXPECT_NE(again->text.find("陈志强\t财务部\t[手机号1]\t"), std::string::npos);
}

TEST(ReadXls, ConvertedWithoutResultsShowsItsTextFormulasAndKeepsItsHiddenSheet) {
    // converted.xls: LibreOffice's command-line conversion, which writes 0 as every formula's result.
    auto opened = OfficeDoc::open_office(FileKind::Excel, "xls", fixture("converted.xls"));
    ASSERT_TRUE(opened) << opened.error().full();
    // The text results of the formulas appear worked out from their cells, though the file stores
    // 0 as each result.
    EXPECT_NE(opened->text.find("王建国\t13812345678\t王建国(13812345678)\t联系人：王芳\n"
                                "李秀英\t13912345678\t李秀英(13912345678)\n"),
              std::string::npos)
        << opened->text;
    for (std::size_t i = 0; i < opened->package()->names.size(); ++i)
        if (opened->package()->names[i] == "xl/workbook.xml") {
            // The hidden sheet is the second one, and its state survives the conversion.
            EXPECT_NE(opened->package()->data[i].find(R"(<sheet name="备注" sheetId="2" state="hidden")"),
                      std::string::npos)
                << opened->package()->data[i];
        }
}

}  // namespace
}  // namespace quorl
