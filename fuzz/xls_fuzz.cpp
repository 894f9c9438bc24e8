// Excel 97-2003 workbooks: a whole .xls file through read_xls (compound file, workbook stream,
// records, conversion into sheets) and xls_pictures (the drawing group's pictures), and any other
// input as a bare workbook stream through the record reader. What is read must keep the reader's promises; a broken one
// stops the run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "quorl/legacy.h"
#include "quorl/xls.h"

namespace {

// Cells in row-major order, one per position, inside the used range and the column limit.
void check(const quorl::xls::UsedRange& range) {
    for (std::size_t i = 0; i < range.cells.size(); ++i) {
        const auto& c = range.cells[i];
        if (c.col > quorl::xls::kMaxColumn || c.row < range.first_row || c.row > range.last_row ||
            c.col < range.first_col || c.col > range.last_col)
            std::abort();
        if (i > 0) {
            const auto& p = range.cells[i - 1];
            if (p.row > c.row || (p.row == c.row && p.col >= c.col)) std::abort();
        }
    }
}

void check(const std::vector<quorl::legacy::Sheet>& sheets) {
    std::size_t slots = 0;
    for (const auto& s : sheets) {
        slots += s.rows.size();
        for (const auto& row : s.rows) slots += row.size();
    }
    if (slots > quorl::legacy::kMaxXlsSlots) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (bytes.starts_with("\xD0\xCF\x11\xE0")) {
        auto sheets = quorl::legacy::read_xls(bytes);
        if (sheets) check(*sheets);
        // The pictures of the drawing group: within the cap, and whatever they hold converts.
        auto pictures = quorl::legacy::xls_pictures(bytes);
        if (pictures && pictures->size() > quorl::legacy::kMaxLegacyPictures) std::abort();
        if (sheets && pictures && !sheets->empty() && !quorl::legacy::build_xlsx(*sheets, *pictures)) std::abort();
        return 0;
    }
    auto workbook = quorl::xls::Workbook::from_stream(std::string(bytes));
    if (!workbook) return 0;
    for (std::size_t i = 0; i < workbook->sheet_names().size(); ++i) {
        auto range = workbook->used_range(i);
        if (range) check(*range);
    }
    auto sheets = quorl::legacy::read_workbook(*workbook);
    if (sheets) check(*sheets);
    return 0;
}
