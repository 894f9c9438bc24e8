#include "app/startup_trace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

namespace quorl::desktop::startup_trace {

namespace {

struct Trace {
    std::mutex mutex;
    std::string path;
    std::optional<std::int64_t> t0;  // nanoseconds since the epoch
};

Trace* trace() {
    static Trace* t = [] {
        const char* path = std::getenv("QUORL_STARTUP_TRACE");
        if (!path || !*path) return static_cast<Trace*>(nullptr);
        auto* made = new Trace;  // lives until the process ends
        made->path = path;
        if (const char* t0 = std::getenv("QUORL_STARTUP_T0")) made->t0 = std::strtoll(t0, nullptr, 10);
        return made;
    }();
    return t;
}

}  // namespace

bool on() { return trace() != nullptr; }

namespace {

void write(std::string_view name, std::int64_t now) {
    Trace* t = trace();
    if (!t) return;
    std::lock_guard lock(t->mutex);
    if (!t->t0) t->t0 = now;
    if (std::FILE* f = std::fopen(t->path.c_str(), "a")) {
        std::fprintf(f, "%.*s %.1f\n", static_cast<int>(name.size()), name.data(),
                     static_cast<double>(now - *t->t0) / 1e6);
        std::fclose(f);
    }
}

}  // namespace

void mark(std::string_view name) {
    if (!on()) return;
    write(name,
          std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
              .count());
}

void mark_at(std::string_view name, double epoch_ms) { write(name, static_cast<std::int64_t>(epoch_ms * 1e6)); }

}  // namespace quorl::desktop::startup_trace
