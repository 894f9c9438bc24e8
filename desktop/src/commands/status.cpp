// "status", and the answer of commands that are not built yet.
#include "app/app_handle.h"
#include "app/state.h"
#include "commands/bodies.h"

namespace quorl::desktop::commands {

Answer status(AppHandle& app, const Args&) { return desktop::status(app.state()); }

Answer quit(AppHandle& app, const Args&) {
    app.close_window();
    return nullptr;
}

Answer not_built(AppHandle&, const Args& args) {
    return fail(not_built_message(args.command()), Error::Code::Unsupported);
}

}  // namespace quorl::desktop::commands
