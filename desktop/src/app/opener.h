// The desktop's opener command, xdg-open, started without waiting: a folder in the file manager, an
// address in the browser.
#pragma once

#include <cstddef>
#include <string>

#include "quorl/error.h"

namespace quorl::desktop {

// Starts `xdg-open` (looked up on PATH) with `target` as its one argument, never through a shell, and
// does not wait for it; a watcher thread collects its exit. The error is the system's text for why
// the program could not be started.
Result<void> start_opener(const std::string& target);

// How many openers this process has started so far: a caller that must start none (an address it
// refuses) can be held to it at once, without waiting to see whether a program turns up.
std::size_t openers_started();

}  // namespace quorl::desktop
