// Excel 97-2003 workbooks (.xls): our own reader of the BIFF record format. Their conversion into
// sheets of cells for the minimal .xlsx builder is legacy::read_xls (quorl/legacy.h).
//
// An .xls file is a compound file whose "Workbook" stream (BIFF8, Excel 97 to 2003) or "Book" stream
// (BIFF5/BIFF7, Excel 5 and 95) holds a sequence of records: a globals part (sheet list, shared
// strings, cell formats, code page, date system) and one part per sheet holding its cells. The reader
// gives what the conversion needs and nothing more: the sheet names in workbook order and, per
// sheet, the cells that hold a value, each with its absolute row and column and a typed value.
// Formatting, formulas (only their cached results are read), charts, pictures and comments are
// not read.
//
// Untrusted input: every record length, string length, shared-string count, sheet position and
// row and column index is checked against the bytes at hand; a count read from the file never drives
// an allocation by itself. Damage that leaves the remaining records readable (a truncated shared
// string table, a sheet without its end record) shortens what is read; damage that makes a cell's
// value unknowable (a shared-string index past the table) is an error naming the cell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quorl/error.h"

namespace quorl::xls {

// A number whose cell format is a date or time format: days since 1899-12-30 with the time of day
// as the fraction. Serials of workbooks in the 1904 date system are moved to this base on reading.
struct DateTime {
    double serial = 0;
};
// An error value (#DIV/0!, #N/A, ...) by its BIFF code.
struct CellError {
    std::uint8_t code = 0;
};
// A cell's value: an integer (the integer form of a compact number record), a floating-point number,
// a string, a boolean, a date-time or an error value. A formula cell has the value of its cached
// result.
using Value = std::variant<std::int64_t, double, std::string, bool, DateTime, CellError>;

// The name of an error value as the conversion writes it: "Null" (#NULL!), "Div0" (#DIV/0!),
// "Value" (#VALUE!), "Ref" (#REF!), "Name" (#NAME?), "Num" (#NUM!), "NA" (#N/A),
// "GettingData" (#GETTING_DATA); empty for a code that is none of these.
std::string_view error_name(std::uint8_t code);

// Whether a number format code shows a date or time: a letter d, m, y, h or s (either case) outside
// double-quoted text, square brackets and escapes (a backslash, or the character after _ or *).
// The current workbook format (.xlsx) uses the same codes.
bool is_date_format(std::string_view code);
// Whether a built-in number format (one the file need not define) is a date or time format:
// 14 to 22 and 45 to 47, and the East Asian date formats 27 to 36 and 50 to 58.
bool is_builtin_date_format(std::uint16_t index);

// A date-time serial as text: "2023-03-15" for a whole day, "2023-03-15 08:05" with a time (seconds
// rounded, not shown; a time that rounds to midnight shows as 24:00 of the same date).
std::string date_text(double serial);

// The text of a date cell of a current workbook (.xlsx): date_text, with the seconds when the time
// has any ("2023-03-15 08:05:30"), and a time below one day shown alone ("08:05", "08:05:30").
std::string cell_date_text(double serial);
// The serial of a text in one of the forms cell_date_text gives ("2023-03-15", "2023-03-15 08:05",
// "2023-03-15 08:05:30", "08:05", "08:05:30"; four-digit years); none for any other text.
std::optional<double> date_serial(std::string_view text);

struct Cell {
    std::uint32_t row = 0;  // from 0
    std::uint32_t col = 0;  // from 0
    Value value;
};

// The cells of one sheet that hold a value (blank cells are left out). `cells` is in row-major order
// with at most one cell per position (when the file holds two records for one cell, the later one
// counts). The used range is the smallest rectangle around them; a sheet without values has no
// cells and a zero range.
// A formula whose cached result is the number 0: a workbook written without calculating (by a
// converter, say) stores 0 for every formula, text results included. Its parsed tokens (BIFF8 only)
// let Workbook::calculate work the result out; `shared` formulas take their cell's position as the
// base of their relative references.
struct Formula {
    std::uint32_t row = 0, col = 0;
    std::string tokens;
    bool shared = false;
};

struct UsedRange {
    std::uint32_t first_row = 0, first_col = 0, last_row = 0, last_col = 0;
    std::vector<Cell> cells;
    std::vector<Formula> formulas;
};

// Whether a sheet shows in the workbook: visible, hidden (the user can show it again), or very
// hidden (only a program can).
enum class SheetState : std::uint8_t { Visible, Hidden, VeryHidden };

// The highest column index (from 0) a cell may have: the limit of the .xlsx the workbook becomes.
inline constexpr std::uint32_t kMaxColumn = 16'383;

class Workbook {
public:
    // Opens an .xls file held in memory: the compound file, its workbook stream and the globals.
    // The stream is copied; `file` need not outlive the call. Messages: the compound-file reader's,
    // "文件里缺少 Workbook" (no workbook stream), and those of from_stream.
    static Result<Workbook> open(std::string_view file);
    // Reads the globals of a workbook stream (the records themselves). Messages:
    //   "不是 Excel 工作簿（没有找到工作簿的开始记录）"   the stream does not start with a globals BOF
    //   "不支持这个版本的 Excel 文件（BIFF 版本 0x…）"     neither BIFF8 nor BIFF5/BIFF7
    //   "文件设置了打开密码，请先在 Office 里取消密码"     the workbook is encrypted (code Password)
    //   "不支持的代码页 {n}"                               a BIFF5 code page we cannot convert
    static Result<Workbook> from_stream(std::string stream);

    // The names of the workbook's worksheets and macro sheets, in workbook order, hidden ones
    // included. Chart sheets and module sheets hold no cells and are not listed.
    const std::vector<std::string>& sheet_names() const { return names_; }
    // The state of each sheet of sheet_names(), in the same order.
    const std::vector<SheetState>& sheet_states() const { return states_; }

    // The cells of sheet `index` (below sheet_names().size()). Messages: "工作表的位置超出了文件范围",
    // "工作表的位置与另一张工作表相同", "工作表的数据已损坏（没有找到开始记录）", "单元格 {ref} 的列超出了
    // 16384 列的上限", "单元格 {ref} 指向不存在的共享字符串 {i}".
    Result<UsedRange> used_range(std::size_t index) const;

    // Works out the results of the formulas of `sheets` (the used ranges of every sheet, in
    // sheet_names() order) that are made only of what a cell shows without functions: references
    // to cells of this workbook (on any sheet), texts, numbers and booleans, joined by & or by
    // arithmetic. Each result replaces its cell's value; formulas of anything else keep their cached
    // value. The formulas are used up.
    void calculate(std::vector<UsedRange>& sheets) const;

    // True for a BIFF5/BIFF7 workbook (8-bit strings in the workbook's code page).
    bool biff5() const { return biff5_; }

private:
    struct SheetPos {
        std::uint32_t offset = 0;  // of the sheet's BOF record in the stream
        bool duplicate = false;    // an earlier sheet starts at the same offset
    };
    std::string stream_;
    bool biff5_ = false;
    bool date1904_ = false;
    std::uint16_t codepage_ = 1252;
    std::vector<std::string> names_;
    std::vector<SheetState> states_;
    // For each entry of the external-sheet table: the listed sheet it names when it is one sheet of
    // this workbook.
    std::vector<std::optional<std::size_t>> xti_;
    std::vector<SheetPos> sheets_;
    // The start of every sheet the globals name (listed or not), sorted: a sheet's records end where
    // the next sheet begins.
    std::vector<std::uint32_t> offsets_;
    std::vector<std::string> sst_;
    // Per cell format (XF index): whether its number format shows a date or time.
    std::vector<bool> xf_date_;
};

}  // namespace quorl::xls
