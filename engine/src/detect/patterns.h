// Pattern slots: the compile-once accessor every detector uses for its built-in patterns.
//
// A pass keeps one function-local `static LazyRegex` per pattern and reaches it through re() or
// re_with(); the pattern is compiled on first use (thread-safe) and a built-in pattern that does not
// compile is a programming error (a Panic "bad regex: …").
#pragma once

#include <string_view>
#include <utility>

#include "quorl/regex.h"

namespace quorl::rules {

inline const Regex& re(LazyRegex& slot, std::string_view pattern) { return slot.get(pattern); }
template <class Build>
const Regex& re_with(LazyRegex& slot, Build&& build) {
    return slot.get_with(std::forward<Build>(build));
}

}  // namespace quorl::rules

// The detectors outside the rule hub reach the same accessor by their own name.
namespace quorl::ids {
using rules::re;
}
namespace quorl::en {
using rules::re;
}
namespace quorl::quantities {
using rules::re;
}
namespace quorl::orgs {
using rules::re;
}
