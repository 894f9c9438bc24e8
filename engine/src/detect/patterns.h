// Pattern slots: how the detectors declare their built-in patterns, each compiled on first use
// (thread-safe); a built-in pattern that does not compile is a programming error (a Panic
// "bad regex: …").
//
// A fixed pattern is one line at namespace scope, used as YEAR() (the compiled Regex):
//     constinit Pattern YEAR{R"re(\d{4}\s?年)re"};
// A pattern assembled from pieces, or one kept inside a function, has a `static LazyRegex` slot and is
// reached through re() or re_with().
#pragma once

#include <string_view>
#include <utility>

#include "quorl/regex.h"

namespace quorl {

class Pattern {
public:
    constexpr explicit Pattern(std::string_view text) : text_(text) {}
    const Regex& operator()() const { return slot_.get(text_); }

private:
    std::string_view text_;
    mutable LazyRegex slot_;
};

}  // namespace quorl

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
