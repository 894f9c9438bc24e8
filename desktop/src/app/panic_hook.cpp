// The current panic hook, behind a mutex; hooks run outside it.
#include "app/panic_hook.h"

#include <cstdio>
#include <mutex>

#include "quorl/error.h"

namespace quorl::desktop {

namespace {

void default_hook(const PanicInfo& info) {
    if (info.file.empty()) std::fprintf(stderr, "程序出错：%s\n", info.message.c_str());
    else std::fprintf(stderr, "程序出错 %s:%u：%s\n", info.file.c_str(), info.line, info.message.c_str());
}

std::mutex hook_mutex;
PanicHook& current_hook() {
    static PanicHook hook = default_hook;
    return hook;
}

}  // namespace

PanicHook take_panic_hook() {
    std::lock_guard lock(hook_mutex);
    return current_hook();
}

void set_panic_hook(PanicHook hook) {
    std::lock_guard lock(hook_mutex);
    current_hook() = hook ? std::move(hook) : PanicHook(default_hook);
}

void report_panic(const PanicInfo& info) {
    PanicHook hook = take_panic_hook();
    hook(info);
}

PanicInfo panic_info(const std::exception& e) {
    if (const auto* p = dynamic_cast<const Panic*>(&e))
        return {p->what(), p->where().file_name(), static_cast<unsigned>(p->where().line())};
    return {e.what(), {}, 0};
}

PanicInfo panic_info(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return panic_info(ex);
    } catch (...) {
        return {{}, {}, 0};  // a payload that is not text gives an empty message
    }
}

}  // namespace quorl::desktop
