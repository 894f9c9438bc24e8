// Opening an .xls file: its workbook stream out of the compound file.
#include "quorl/xls.h"

namespace quorl::xls {

Result<Workbook> Workbook::open(std::string_view file) {
    (void)file;
    return fail("不是 Office 97-2003 文件");
}

}  // namespace quorl::xls
