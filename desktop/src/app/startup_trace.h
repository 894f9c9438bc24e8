// Timings of start-up for the start-up benchmark (bench/startup_bench.sh): with QUORL_STARTUP_TRACE
// naming a file, each mark appends a line "<name> <milliseconds>" to it, the milliseconds counted from
// QUORL_STARTUP_T0 (the wall-clock time in nanoseconds since the epoch at which the benchmark started
// the program) or, without it, from the first mark. Without the variable a mark does nothing.
#pragma once

#include <string_view>

namespace quorl::desktop::startup_trace {

bool on();
void mark(std::string_view name);
// A mark for something that happened at `epoch_ms` (wall-clock milliseconds since the epoch), as the
// page tells its own times.
void mark_at(std::string_view name, double epoch_ms);

}  // namespace quorl::desktop::startup_trace
