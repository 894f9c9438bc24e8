// "status", and the answer of commands that are not built yet.
#include "app/app_handle.h"
#include "app/state.h"
#include "commands/bodies.h"

namespace quorl::desktop::commands {

Answer status(AppHandle& app, const Args&) { return desktop::status(app.state()); }

Answer not_built(AppHandle&, const Args& args) {
    return fail(not_built_message(args.command()), Error::Code::Unsupported);
}

}  // namespace quorl::desktop::commands
