// The log file, its rotation and tail, the panic line, and the handlers of the last resort.
#include "app/applog.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "app/app_handle.h"
#include "quorl/files.h"
#include "quorl/utf8.h"

namespace quorl::desktop::applog {

namespace fs = std::filesystem;

namespace {

std::mutex path_mutex;
std::optional<fs::path> log_path;
// LOCK: held across the size check, the rotation and the append of one line. C++ mutexes are not
// poisoned by a thread that unwound while holding one, so a panic never stops logging.
std::mutex log_lock;

// The log path as bytes for the fatal-signal handler, which may not allocate or lock: written once,
// before `signal_path_ready` is set, and only read after it.
char signal_path[4096];
std::atomic<bool> signal_path_ready{false};
// Set once the terminate handler has logged its panic, so that the abort it ends with is not logged
// a second time as a signal.
volatile std::sig_atomic_t terminate_logged = 0;

std::int64_t now_seconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// Calendar date of a day count since 1970-01-01 (proleptic Gregorian), integer arithmetic only, so
// that the signal handler can use it too.
struct Civil {
    std::int64_t year;
    unsigned month, day;
};
Civil civil_from_days(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {y + (m <= 2), m, d};
}

// A small writer into a fixed buffer that never allocates (signal-safe).
struct Buf {
    char* out;
    std::size_t size;
    std::size_t len = 0;
    void put(char c) {
        if (len < size) out[len++] = c;
    }
    void put(const char* s) {
        while (*s) put(*s++);
    }
    void number(std::int64_t v, int width) {
        char digits[24];
        int n = 0;
        std::uint64_t u = v < 0 ? 0 : static_cast<std::uint64_t>(v);
        do {
            digits[n++] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u);
        while (n < width) digits[n++] = '0';
        while (n) put(digits[--n]);
    }
};

void put_timestamp(Buf& b, std::int64_t unix_seconds) {
    const std::int64_t t = (unix_seconds < 0 ? 0 : unix_seconds) + 8 * 3600;
    const Civil c = civil_from_days(t / 86400);
    const std::int64_t s = t % 86400;
    b.number(c.year, 4);
    b.put('-');
    b.number(c.month, 2);
    b.put('-');
    b.number(c.day, 2);
    b.put(' ');
    b.number(s / 3600, 2);
    b.put(':');
    b.number(s / 60 % 60, 2);
    b.put(':');
    b.number(s % 60, 2);
}

const char* signal_name(int signal) {
    switch (signal) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGILL: return "SIGILL";
        case SIGABRT: return "SIGABRT";
        default: return "";
    }
}

void write_all(int fd, const char* data, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data += w;
        n -= static_cast<std::size_t>(w);
    }
}

void on_fatal_signal(int signal) {
    const int saved_errno = errno;
    if (!(signal == SIGABRT && terminate_logged)) {
        struct timespec ts {};
        ::clock_gettime(CLOCK_REALTIME, &ts);
        char line[256];
        const std::size_t n = format_signal_line(signal, ts.tv_sec, line, sizeof line);
        // Standard error gets the message without the time stamp, like every log line.
        const std::size_t stamp = 20;  // "YYYY-MM-DD HH:MM:SS "
        if (n > stamp) write_all(STDERR_FILENO, line + stamp, n - stamp);
        if (signal_path_ready.load(std::memory_order_acquire)) {
            const int fd = ::open(signal_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
            if (fd >= 0) {
                write_all(fd, line, n);
                ::close(fd);
            }
        }
    }
    errno = saved_errno;
    // The handler was installed with SA_RESETHAND: the signal now does what it does by default.
    ::raise(signal);
}

void on_terminate() {
    static std::atomic<bool> reported{false};
    if (!reported.exchange(true)) {
        try {
            std::exception_ptr escaped = std::current_exception();
            report_panic(escaped ? panic_info(escaped) : PanicInfo{"程序异常终止", {}, 0});
        } catch (...) {
            // Nothing more can be done here.
        }
        terminate_logged = 1;
    }
    std::abort();
}

}  // namespace

void set_path(const fs::path& p) {
    std::lock_guard lock(path_mutex);
    if (log_path) return;
    log_path = p;
    const std::string bytes = p.string();
    if (bytes.size() < sizeof signal_path) {
        std::memcpy(signal_path, bytes.c_str(), bytes.size() + 1);
        signal_path_ready.store(true, std::memory_order_release);
    }
}

std::optional<fs::path> path() {
    std::lock_guard lock(path_mutex);
    return log_path;
}

void init(AppHandle& app) {
    if (auto dir = app.app_log_dir()) {
        std::error_code ec;
        fs::create_directories(*dir, ec);
        set_path(*dir / "quorl.log");
    }
    PanicHook previous = take_panic_hook();
    set_panic_hook([previous](const PanicInfo& info) {
        log_panic(info);
        previous(info);
    });
    install_crash_handlers();
}

std::string timestamp(std::int64_t unix_seconds) {
    char out[32];
    Buf b{out, sizeof out};
    put_timestamp(b, unix_seconds);
    return std::string(out, b.len);
}

void append_line(const fs::path& file, std::string_view message, std::int64_t unix_seconds) {
    std::string line = timestamp(unix_seconds);
    line += ' ';
    for (char c : message) line += c == '\n' ? ' ' : c;
    line += '\n';

    std::lock_guard lock(log_lock);
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (!ec && size > ROTATE_BYTES) {
        fs::path rotated = file;
        rotated.replace_extension("log.1");
        fs::rename(file, rotated, ec);
    }
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return;
    write_all(fd, line.data(), line.size());
    ::close(fd);
}

void log(std::string_view message) {
    std::string echo(message);
    echo += '\n';
    write_all(STDERR_FILENO, echo.data(), echo.size());
    if (auto file = path()) append_line(*file, message, now_seconds());
}

std::string tail_of(const fs::path& file, std::size_t n) {
    auto bytes = files::read_bounded(file, files::kMaxTextFile);
    if (!bytes || !utf8::is_valid(*bytes)) return {};
    // Lines end at a line feed or a carriage return and line feed; a final line end starts no line.
    std::vector<std::string_view> lines;
    std::string_view text = *bytes;
    while (!text.empty()) {
        const std::size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    }
    std::string out;
    for (std::size_t i = lines.size() > n ? lines.size() - n : 0; i < lines.size(); ++i) {
        out += lines[i];
        if (i + 1 < lines.size()) out += '\n';
    }
    return out;
}

std::string tail(std::size_t n) {
    auto file = path();
    if (!file || n == 0) return {};
    return tail_of(*file, n);
}

std::string panic_line(const PanicInfo& info) {
    std::string line = "程序出错 ";
    if (!info.file.empty()) line += info.file + ":" + std::to_string(info.line);
    line += "：" + info.message;
    return line;
}

void log_panic(const PanicInfo& info) { log(panic_line(info)); }

std::size_t format_signal_line(int signal, std::int64_t unix_seconds, char* out, std::size_t size) {
    Buf b{out, size};
    put_timestamp(b, unix_seconds);
    b.put(" 程序出错 信号 ");
    b.number(signal, 1);
    const char* name = signal_name(signal);
    if (*name) {
        b.put("（");
        b.put(name);
        b.put("）");
    }
    b.put('\n');
    return b.len;
}

void install_crash_handlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::set_terminate(on_terminate);
        struct sigaction action {};
        action.sa_handler = on_fatal_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND | SA_NODEFER;
        for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::sigaction(signal, &action, nullptr);
    });
}

}  // namespace quorl::desktop::applog
