// Opening an .xls file: its workbook stream out of the compound file.
#include "quorl/ole.h"
#include "quorl/xls.h"

namespace quorl::xls {

Result<Workbook> Workbook::open(std::string_view file) {
    auto ole = Ole::open(file);
    if (!ole) return std::unexpected(std::move(ole.error()));
    // Excel 97 to 2003 name the stream "Workbook", Excel 5 and 95 "Book"; compound files compare
    // names without regard to case.
    const Ole::Entry* entry = ole->find("Workbook", true);
    if (!entry) entry = ole->find("Book", true);
    if (!entry) return fail(Ole::missing_message("Workbook"));
    return from_stream(ole->read(*entry));
}

}  // namespace quorl::xls
