// Errors on the desktop side: the engine's quorl::Error, with its chain and its code, all the way to
// the page. Commands answer Result<T>; the bridge turns a failure into the text the page shows
// (page_text) only when it writes the answer, so everything before it can still tell NeedsOcr,
// Cancelled, Password and TooLarge refusals apart by code.
#pragma once

#include <string>

#include "quorl/error.h"

namespace quorl::desktop {

// The text the page receives for a failed call: the whole chain, outermost first, joined with ": ".
inline std::string page_text(const Error& e) { return e.full(); }

// A failure that says what was being done in front of the cause's last (innermost) message, as one
// message ("读取失败：文件不存在"); the cause's code is kept.
inline Error with_prefix(std::string prefix, const Error& cause) {
    return Error(std::move(prefix) + cause.chain().back(), cause.code());
}

}  // namespace quorl::desktop
