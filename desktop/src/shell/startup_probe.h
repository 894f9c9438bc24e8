// The page's side of the start-up trace (app/startup_trace.h), switched on by QUORL_STARTUP_TRACE: a
// script in the page tells the shell when the page first painted its content, when it was ready for
// the user, when a detection first answered and when the status first said the recogniser is loaded;
// then the process ends. Without the variable nothing of this exists.
#pragma once

namespace quorl::desktop::shell {

class GtkShell;

void install_startup_probe(GtkShell& shell);

}  // namespace quorl::desktop::shell
