// QUORL_DCHECK(condition): a precondition or invariant that the sanitizer build (QUORL_SANITIZE,
// which the fuzz targets and scripts/check use) checks and every other build compiles out, so the
// hot paths it guards (CharText::ch, the UTF-8 walk, regex searches) cost nothing in the product.
// A failed check is a programming error: it throws quorl::Panic naming the condition and the place.
// The condition must have no side effects, since it is not evaluated when checks are off; input from
// outside is never checked this way (it gets an error message instead).
#pragma once

#include <source_location>

namespace quorl::detail {

[[noreturn]] void dcheck_failed(const char* condition, std::source_location where = std::source_location::current());

}  // namespace quorl::detail

#ifdef QUORL_DCHECKS
#define QUORL_DCHECK(condition) ((condition) ? static_cast<void>(0) : ::quorl::detail::dcheck_failed(#condition))
#else
// Not evaluated; it still has to compile, and the names it uses count as used.
#define QUORL_DCHECK(condition) static_cast<void>(sizeof(static_cast<bool>(condition)))
#endif
