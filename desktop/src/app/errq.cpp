// The process-wide queue slot and the recording panic hook.
#include "app/errq.h"

#include <atomic>
#include <mutex>
#include <string>

#include "app/app_handle.h"
#include "app/applog.h"

namespace quorl::desktop {

namespace {

std::once_flag queue_once;
std::atomic<ErrorQueue*> queue{nullptr};  // set once, never freed: panicking threads may still use it

}  // namespace

ErrorQueue* errq() { return queue.load(); }

void init_error_queue(AppHandle& app) {
    auto dir = app.app_log_dir();
    if (!dir) return;
    bool set = false;
    std::call_once(queue_once, [&] {
        queue.store(new ErrorQueue(*dir / "pending-errors.json"));
        set = true;
    });
    if (!set) return;
    PanicHook previous = take_panic_hook();
    set_panic_hook([previous](const PanicInfo& info) {
        record_crash(info);
        previous(info);
    });
}

void record_crash(const PanicInfo& info) {
    if (ErrorQueue* q = errq()) q->record("crash", applog::panic_line(info));
}

}  // namespace quorl::desktop
