// What the page shows, written to a file for the real-window tests, switched on by the environment
// variable QUORL_PAGE_WATCH (a file path). A script in the page describes it whenever it changed: the
// active tab, the notice, and for every element with an id whether it is shown and enabled, its text
// (the start of it) and where it lies in the window; the shell writes that description to the file
// (replacing it whole), so that a test waits for what the user would see and clicks where a button
// really is. Without the variable nothing of this exists.
#pragma once

namespace quorl::desktop::shell {

class GtkShell;

void install_page_watch(GtkShell& shell, const char* out_path);

}  // namespace quorl::desktop::shell
