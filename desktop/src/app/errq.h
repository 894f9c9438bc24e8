// The application's one error-report queue (ERRQ) and the panic hook that records into it.
//
// The queue itself (scrubbing, grouping, the file) is quorl::report::ErrorQueue. ERRQ is set once, at
// start-up, to a queue on pending-errors.json in the log directory; when that directory cannot be
// named there is no queue for the whole run, and nothing is queued or uploaded.
#pragma once

#include <filesystem>
#include <string_view>

#include "app/panic_hook.h"
#include "quorl/report.h"

namespace quorl::desktop {

class AppHandle;

using report::ErrorQueue;
using report::QueuedError;

// The application's one queue, or null when the log directory did not resolve.
ErrorQueue* errq();

// Start-up's second step: when the log directory resolves, sets ERRQ to a queue on
// pending-errors.json in it and installs crash_record_hook chained to the hook in place. A second
// call changes nothing.
void init_error_queue(AppHandle& app);

// What crash_record_hook does before it calls its predecessor: records the panic's log line
// ("程序出错 {file}:{line}：{message}") under the kind "crash" when the queue exists.
void record_crash(const PanicInfo& info);

}  // namespace quorl::desktop
