// The application log: quorl.log in the log directory, one line per message with its time stamp in
// China time, echoed to standard error, rotated to quorl.log.1 before it grows past 512 KiB.
//
// The log is a best-effort store: nothing here reports a failure. Before the path is set (or when
// the log directory cannot be named) messages reach standard error only. Every line costs a size
// check, an open, one write and a close under LOCK, so lines from different threads never
// interleave and the file never stays open.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/panic_hook.h"

namespace quorl::desktop {

class AppHandle;

namespace applog {

// A log file larger than this is moved aside before the next line is appended.
inline constexpr std::uintmax_t ROTATE_BYTES = 512 * 1024;

// The log file path (PATH), set once at start-up; a second setting is ignored.
void set_path(const std::filesystem::path& path);
std::optional<std::filesystem::path> path();

// Start-up's first step: when the log directory resolves, creates it and sets the path to
// quorl.log in it; then, in every case, installs log_panic_hook chained to the hook in place, and
// the handlers of the last resort (see install_crash_handlers).
void init(AppHandle& app);

// Writes the message to standard error, then appends its line to the log file when the path is set.
void log(std::string_view message);

// The last `n` lines of the log file joined with line feeds; empty when there is no file, it cannot
// be read or it is not UTF-8.
std::string tail(std::size_t n);

// "YYYY-MM-DD HH:MM:SS" of China time (UTC+8) for seconds since the Unix epoch (negative counts as 0).
std::string timestamp(std::int64_t unix_seconds);

// The pieces of log() and tail() on a given file, for the process-wide path and for tests: rotation
// when the file is larger than ROTATE_BYTES, then one line "{time stamp} {message}" with line feeds
// of the message turned into spaces.
void append_line(const std::filesystem::path& file, std::string_view message, std::int64_t unix_seconds);
std::string tail_of(const std::filesystem::path& file, std::size_t n);

// The line a panic is logged and queued with: "程序出错 {file}:{line}：{message}".
std::string panic_line(const PanicInfo& info);

// Logs a panic with panic_line (what log_panic_hook does before it calls its predecessor).
void log_panic(const PanicInfo& info);

// The last resort for what no boundary catches: std::set_terminate with a handler that hands the
// escaped exception to the panic hooks and then ends the process as the default handler would, and
// handlers of fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) that write one line "程序出错
// 信号 …" to standard error and the log file with async-signal-safe calls only and then let the
// signal take the process down. Installed once; later calls do nothing.
void install_crash_handlers();

// The line the fatal-signal handler writes for a signal at a time (for tests; no allocation).
// Returns the number of bytes written into `out` (at most `size`).
std::size_t format_signal_line(int signal, std::int64_t unix_seconds, char* out, std::size_t size);

}  // namespace applog
}  // namespace quorl::desktop
