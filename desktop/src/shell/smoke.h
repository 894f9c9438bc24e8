// A check of the running window for the automated smoke test, switched on by the environment
// variable QUORL_SMOKE_OUT (a file path). A probe script then calls commands through the bridge,
// listens to an event, tries sources from another origin, has files dragged onto the window by a
// helper program (QUORL_SMOKE_DRAG), asks the window to shrink below its minimum and to navigate away, and the shell
// writes what it saw to that file as JSON and closes the window. Without the variable nothing of this exists.
#pragma once

namespace quorl::desktop::shell {

class GtkShell;

void install_smoke_probe(GtkShell& shell, const char* out_path);

}  // namespace quorl::desktop::shell
