// The failure of a QUORL_DCHECK (quorl/check.h), on the ground floor: the text basics' own inline
// functions check their preconditions with it.
#include "quorl/check.h"

#include <string>

#include "quorl/error.h"

namespace quorl::detail {

void dcheck_failed(const char* condition, std::source_location where) {
    panic(std::string("check failed: ") + condition, where);
}

}  // namespace quorl::detail
