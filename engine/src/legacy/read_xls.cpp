// Excel 97-2003 workbooks into sheets of cells for build_xlsx: each value at its absolute position,
// converted to a number or a text.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "quorl/legacy.h"

namespace quorl::legacy {

namespace {

// The slot of a value; an error code that names no error value (only in damaged files) leaves the
// slot empty.
std::optional<CellVal> convert(const xls::Value& v) {
    struct Visit {
        std::optional<CellVal> operator()(std::int64_t n) const { return static_cast<double>(n); }
        std::optional<CellVal> operator()(double d) const { return d; }
        std::optional<CellVal> operator()(const std::string& s) const { return s; }
        std::optional<CellVal> operator()(bool b) const { return std::string(b ? "TRUE" : "FALSE"); }
        std::optional<CellVal> operator()(xls::DateTime t) const { return xls::date_text(t.serial); }
        std::optional<CellVal> operator()(xls::CellError e) const {
            const std::string_view name = xls::error_name(e.code);
            if (name.empty()) return std::nullopt;
            return std::string(name);
        }
    };
    return std::visit(Visit{}, v);
}

Sheet::State sheet_state(xls::SheetState state) {
    switch (state) {
        case xls::SheetState::Visible: return Sheet::State::Visible;
        case xls::SheetState::Hidden: return Sheet::State::Hidden;
        case xls::SheetState::VeryHidden: return Sheet::State::VeryHidden;
    }
    return Sheet::State::Visible;
}

}  // namespace

Result<std::vector<Sheet>> read_xls(std::string_view bytes) {
    auto workbook = xls::Workbook::open(bytes);
    if (!workbook) {
        const Error& e = workbook.error();
        return std::unexpected(Error("Excel 97-2003 文件读取失败：" + e.full(), e.code()));
    }
    return read_workbook(*workbook);
}

Result<std::vector<Sheet>> read_workbook(const xls::Workbook& workbook) {
    std::vector<Sheet> sheets;
    std::size_t budget = kMaxXlsSlots;
    const auto& names = workbook.sheet_names();
    const auto sheet_failed = [&](std::size_t i, const Error& e) {
        return std::unexpected(Error("工作表 " + names[i] + " 读取失败：" + e.full(), e.code()));
    };
    // Every sheet's cells first: a formula may refer to a cell of another sheet.
    std::vector<xls::UsedRange> ranges;
    for (std::size_t i = 0; i < names.size(); ++i) {
        auto range = workbook.used_range(i);
        if (!range) return sheet_failed(i, range.error());
        ranges.push_back(std::move(*range));
    }
    workbook.calculate(ranges);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const xls::UsedRange* range = &ranges[i];
        Sheet sheet;
        sheet.name = names[i];
        if (i < workbook.sheet_states().size()) sheet.state = sheet_state(workbook.sheet_states()[i]);
        if (!range->cells.empty()) {
            // Rows up to the last one that holds a value, each with slots up to its last value: the
            // slots past a row's last value would be empty and write nothing.
            const std::size_t rows = std::size_t{range->last_row} + 1;
            std::size_t need = rows;
            for (std::size_t k = 0; k < range->cells.size(); ++k) {
                const auto& c = range->cells[k];
                if (k + 1 == range->cells.size() || range->cells[k + 1].row != c.row) need += std::size_t{c.col} + 1;
            }
            if (need > budget)
                return sheet_failed(i, Error("表格太大：超过了 " + std::to_string(kMaxXlsSlots) + " 个单元格的上限",
                                             Error::Code::TooLarge));
            budget -= need;
            sheet.rows.resize(rows);
            for (const auto& c : range->cells) {
                auto value = convert(c.value);
                if (!value) continue;
                auto& row = sheet.rows[c.row];
                row.resize(std::size_t{c.col} + 1);
                row[c.col] = std::move(value);
            }
        }
        sheets.push_back(std::move(sheet));
    }
    return sheets;
}

}  // namespace quorl::legacy
