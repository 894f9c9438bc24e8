// quorl::report — the local queue of error reports, the scrubber that runs over everything before it
// is queued or sent, the grouping fingerprint and the one-line description of the machine.
//
// The queue exists so that errors the user did not report themselves (a crash, a library or model
// that does not load, a script error of the page) can be sent later, and only when the user allows
// automatic reports. What enters it is scrubbed first (every value the engine's own detection finds,
// home-directory paths and user names, file names, e-mail addresses, runs of six or more digits), cut
// to 300 characters and grouped with its repeats under a fingerprint, so the file holds one entry per
// distinct error, at most 50.
//
// The queue keeps nothing in memory: its state is its file, read and rewritten whole under the
// queue's own mutex by every operation. It is a best-effort store: no operation reports a failure;
// an unreadable or malformed file counts as an empty queue, and a write that fails is passed over.
// The file is written atomically (temporary file and rename) and readable by its owner only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorl {
class Engine;
}

namespace quorl::report {

// One queued error; the fields in this order are also the order of the queue file's members.
struct QueuedError {
    std::string fingerprint;  // the grouping key, equal to the key the entry is stored under
    std::string kind;         // "crash" (a panic) or "auto" (found by the application itself)
    std::string message;      // scrubbed, at most 300 characters
    std::int64_t count = 1;   // recordings since the queue was last emptied

    bool operator==(const QueuedError&) const = default;
};

inline constexpr std::size_t MAX_ENTRIES = 50;
inline constexpr std::size_t MAX_MESSAGE_CHARS = 300;
// The fingerprint's normalisation looks at no more characters than this.
inline constexpr std::size_t FINGERPRINT_CHARS = 120;

class ErrorQueue {
public:
    explicit ErrorQueue(std::filesystem::path file) : file_(std::move(file)) {}
    ErrorQueue(const ErrorQueue&) = delete;
    ErrorQueue& operator=(const ErrorQueue&) = delete;

    const std::filesystem::path& path() const { return file_; }

    // The entries of the file by fingerprint; empty when the file is missing or unreadable.
    std::map<std::string, QueuedError> load() const;
    // Scrubs the message, cuts it to 300 characters and adds it: a repeat raises the count of its
    // entry, a new error becomes an entry while fewer than 50 are queued. A message that scrubs to
    // white space only is not recorded and the file is not touched. Never fails.
    void record(std::string_view kind, std::string_view message);
    // The queued errors in ascending fingerprint order.
    std::vector<QueuedError> pending() const;
    // Deletes the file. Never fails.
    void clear();
    // Takes back what an upload delivered: each entry's count goes down by the count that was sent
    // and entries that reach zero go, so errors recorded while the upload was under way stay queued.
    // The file is deleted when nothing is left. Never fails.
    void forget(const std::vector<QueuedError>& sent);

private:
    void store(const std::map<std::string, QueuedError>& entries);

    std::filesystem::path file_;
    mutable std::mutex mutex_;
};

// The queue file's text for these entries: one compact JSON object, members in ascending order of
// their names, characters beyond ASCII written as UTF-8.
std::string queue_json(const std::map<std::string, QueuedError>& entries);
// Reads a queue file's text: strict in content (every entry with its four members of the right
// types, none given twice), lenient in layout; a fingerprint given twice keeps the later entry.
// Nothing when the text is not a readable queue.
std::optional<std::map<std::string, QueuedError>> parse_queue(std::string_view text);

// The text with personal data replaced; when in doubt, a word goes. In this order:
//   * the home directory (HOME, else USERPROFILE, when at least 4 bytes long) by "~";
//   * web addresses keep their scheme and host: a user and password go, path segments that are not
//     plain words become "[…]", the query and the fragment "[参数]";
//   * secrets named before their values ("password=", "token:", "Bearer", "密码：") and the values of
//     JSON members and name=value parameters whose names say they are personal or secret ("name",
//     "phone", "token", "姓名"…) by "[已隐去]";
//   * every value the scrub's detection finds (every kind, uncertain hits too, with what
//     change_scrub_engine gave it: the user's dictionary, the recogniser once loaded) by its kind's
//     label in brackets ("[人名]", "[手机号]"); the whole text by a note when the detection cannot
//     finish (when the recogniser is busy elsewhere, the rules alone decide);
//   * user folders (/home/, /Users/, /media/, /run/media/, Windows profiles, ~user) by "~";
//   * file names with any extension by "[文件]" with the extension kept (a name that fills a path
//     segment or follows an opening quotation mark taken whole, blanks included; a bare name with
//     the words before it that may belong to it); the program's own source files keep theirs;
//   * every other folder name of a path that is not a common one (tmp, usr, 桌面…) by "[文件夹]";
//   * e-mail addresses, also with "＠" or "(at)", by "[邮箱]";
//   * six or more digits (full-width or Chinese numerals too), in groups parted by blanks, tabs,
//     dots, dashes, slashes or underscores, by "#".
// Invalid UTF-8 becomes U+FFFD first.
std::string scrub(std::string_view text);

// Changes the engine scrub() detects with (under its lock): the application gives it the user's
// dictionary and a view of the loaded recogniser. It starts with every kind switched on, the
// uncertain pass on and no recogniser.
void change_scrub_engine(std::move_only_function<void(Engine&)> change);

// The grouping key "{kind}:{16 hex digits}": the 64-bit FNV-1a hash of the kind and the message
// with quoted stretches removed, digit runs as "0" and white space dropped (first 120 characters).
std::string fingerprint(std::string_view kind, std::string_view message);

// "{pretty name} {version}｜内核 {kernel}｜桌面 {desktop}｜{extra}" from /etc/os-release,
// /proc/sys/kernel/osrelease and XDG_CURRENT_DESKTOP; missing values leave their places empty.
std::string system_info(std::string_view extra);
// The same line from given texts (the os-release file's text, the kernel release, the desktop).
std::string system_info_from(std::string_view os_release, std::string_view kernel, std::string_view desktop,
                             std::string_view extra);

// The first `n` characters (code points) of a UTF-8 text.
std::string first_chars(std::string_view text, std::size_t n);

}  // namespace quorl::report
