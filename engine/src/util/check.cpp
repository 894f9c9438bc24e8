// The failure of a QUORL_DCHECK (quorl/check.h).
#include "quorl/check.h"

#include <string>

#include "quorl/error.h"

namespace quorl::detail {

void dcheck_failed(const char* condition, std::source_location where) {
    panic(std::string("check failed: ") + condition, where);
}

}  // namespace quorl::detail
