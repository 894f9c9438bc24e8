// The desktop's opener command, xdg-open, started without waiting: a folder in the file manager, an
// address in the browser.
#pragma once

#include <string>

#include "quorl/error.h"

namespace quorl::desktop {

// Starts `xdg-open` (looked up on PATH) with `target` as its one argument, never through a shell, and
// does not wait for it; a watcher thread collects its exit. The error is the system's text for why
// the program could not be started.
Result<void> start_opener(const std::string& target);

}  // namespace quorl::desktop
