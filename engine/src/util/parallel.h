// Spreading independent pieces of work (model runs) over the cores the process may use.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <sched.h>

#include "quorl/error.h"

namespace quorl::parallel {

// The cores this process may run on (its affinity mask), or 0 when that cannot be read.
inline unsigned available_cores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<unsigned>(n);
    }
    return std::thread::hardware_concurrency();
}

// How many model runs go at once: one per available core, at most 8, and 4 when the count is unknown.
inline unsigned workers_for(unsigned available) { return available == 0 ? 4u : std::min(available, 8u); }
inline unsigned workers() { return workers_for(available_cores()); }

// Calls work(k) for every k below `count`, taken in order by up to `threads` threads (the calling one
// included; fewer when the system has no more to give). work returns Result<void>. After a failure no
// further piece starts, and the failure of the earliest piece that failed is the result, so an error
// does not depend on which thread got there first. A piece that throws fails with `what` and the
// exception's text.
template <class Work>
Result<void> run_spread(std::size_t count, unsigned threads, const std::string& what, Work&& work) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::optional<Error>> errors(count);
    auto take = [&]() noexcept {
        for (std::size_t k; !failed.load() && (k = next.fetch_add(1)) < count;) {
            Result<void> done;
            try {
                done = work(k);
            } catch (const std::exception& e) {
                done = fail(what + e.what());
            }
            if (!done) errors[k] = std::move(done.error()), failed.store(true);
        }
    };
    std::vector<std::thread> helpers;
    const std::size_t want = std::min<std::size_t>(threads, count);
    for (std::size_t i = 1; i < want; ++i) {
        try {
            helpers.emplace_back(take);
        } catch (const std::system_error&) {
            break;  // no more threads to be had: the ones started share the pieces
        }
    }
    take();
    for (std::thread& t : helpers) t.join();
    for (auto& e : errors)
        if (e) return std::unexpected(std::move(*e));
    return {};
}

}  // namespace quorl::parallel
