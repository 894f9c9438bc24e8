// The error-report queue, the scrubber, the fingerprint and the machine description.
#include "quorl/report.h"

#include <unicode/uchar.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <set>
#include <system_error>

#include <nlohmann/json.hpp>

#include "quorl/files.h"
#include "quorl/regex.h"
#include "quorl/utf8.h"

namespace quorl::report {

namespace fs = std::filesystem;

namespace {

// A queue file is a few tens of kilobytes at most; anything far larger is not ours.
constexpr std::uint64_t MAX_QUEUE_FILE = 4ull << 20;

// The six built-in patterns, each compiled once on first use.
enum class Pattern { Home, File, Mail, Num, Quoted, Nums, Blank };

const Regex& re(Pattern which) {
    static LazyRegex home, file, mail, num, quoted, nums, blank;
    switch (which) {
        case Pattern::Home: return home.get(R"((?i)(/Users/|/home/|[A-Z]:\\Users\\)[^/\\\s:：，,]+)");
        case Pattern::File:
            return file.get(
                R"((?i)[^\s/\\:：，,“”\x22'<>|]+\.(docx?|docm|xlsx?|xlsm|pptx?|pptm|pdf|txt|md|csv|png|jpe?g|tiff?|bmp|webp|qlmap|qlscheme)\b)");
        case Pattern::Mail: return mail.get(R"([\w.+-]+@[\w-]+(\.[\w-]+)+)");
        case Pattern::Num: return num.get(R"(\d{6,})");
        case Pattern::Quoted: return quoted.get(R"(["“'「（(][^"”'」）)]{0,80}["”'」）)])");
        case Pattern::Nums: return nums.get(R"(\d+)");
        case Pattern::Blank: return blank.get(R"(^\s*$)");
    }
    throw Panic("unknown pattern", std::source_location::current());
}

// Every match replaced, left to right without overlaps; "$1" in the replacement stands for the
// first capture group.
std::string replace_all(const Regex& regex, std::string_view text, std::string_view replacement) {
    std::string out;
    std::size_t copied = 0;
    regex.for_each_captures(text, [&](const Captures& caps) {
        const Match whole = caps.whole();
        out.append(text.substr(copied, whole.start - copied));
        for (std::size_t i = 0; i < replacement.size(); ++i) {
            if (replacement[i] == '$' && i + 1 < replacement.size() && replacement[i + 1] == '1') {
                if (auto group = caps.get(1)) out.append(text.substr(group->start, group->end - group->start));
                ++i;
            } else {
                out += replacement[i];
            }
        }
        copied = whole.end;
    });
    out.append(text.substr(copied));
    return out;
}

void replace_every(std::string& text, std::string_view what, std::string_view with) {
    if (what.empty()) return;
    std::string out;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(what, from)) != std::string::npos; from = at + what.size()) {
        out.append(text, from, at - from);
        out.append(with);
    }
    out.append(text, from);
    text = std::move(out);
}

bool blank(std::string_view text) { return re(Pattern::Blank).is_match(text); }

// ---- The queue file --------------------------------------------------------------------------------

// nlohmann lets a repeated key win silently; an entry with a member given twice must make the file
// unreadable, while a fingerprint given twice at the top level keeps the later entry.
struct RepeatedMember {};

std::optional<QueuedError> read_entry(const nlohmann::json& value) {
    if (!value.is_object()) return std::nullopt;
    auto text = [&](const char* key) -> const std::string* {
        auto it = value.find(key);
        return it != value.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
    };
    const std::string* fp = text("fingerprint");
    const std::string* kind = text("kind");
    const std::string* message = text("message");
    auto count = value.find("count");
    if (!fp || !kind || !message || count == value.end() || !count->is_number_integer()) return std::nullopt;
    if (count->is_number_unsigned() &&
        count->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    return QueuedError{*fp, *kind, *message, count->get<std::int64_t>()};
}

}  // namespace

std::string first_chars(std::string_view text, std::size_t n) {
    std::size_t at = 0;
    for (std::size_t k = 0; k < n && at < text.size(); ++k) at += std::max<std::size_t>(1, utf8::decode_at(text, at).width);
    return std::string(text.substr(0, std::min(at, text.size())));
}

std::string queue_json(const std::map<std::string, QueuedError>& entries) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const auto& [key, e] : entries)
        out[key] = {{"fingerprint", e.fingerprint}, {"kind", e.kind}, {"message", e.message}, {"count", e.count}};
    return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<std::map<std::string, QueuedError>> parse_queue(std::string_view text) {
    // Keys seen per open object, innermost last; the top level (depth 1) may repeat its keys.
    std::vector<std::set<std::string>> seen;
    auto callback = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        using E = nlohmann::json::parse_event_t;
        if (event == E::object_start) seen.emplace_back();
        if (event == E::object_end) seen.pop_back();
        if (event == E::key && depth >= 2 && !seen.empty() && !seen.back().insert(parsed.get<std::string>()).second)
            throw RepeatedMember{};
        return true;
    };
    nlohmann::json root;
    try {
        root = nlohmann::json::parse(text.begin(), text.end(), callback);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    } catch (const RepeatedMember&) {
        return std::nullopt;
    }
    if (!root.is_object()) return std::nullopt;
    // nlohmann keeps the later of two equal top-level keys, as wanted.
    std::map<std::string, QueuedError> entries;
    for (auto it = root.begin(); it != root.end(); ++it) {
        auto entry = read_entry(it.value());
        if (!entry) return std::nullopt;
        entries[it.key()] = std::move(*entry);
    }
    return entries;
}

std::map<std::string, QueuedError> ErrorQueue::load() const {
    auto bytes = files::read_bounded(file_, MAX_QUEUE_FILE);
    if (!bytes || !utf8::is_valid(*bytes)) return {};
    auto entries = parse_queue(*bytes);
    return entries ? std::move(*entries) : std::map<std::string, QueuedError>{};
}

void ErrorQueue::store(const std::map<std::string, QueuedError>& entries) {
    std::error_code ec;
    if (file_.has_parent_path()) fs::create_directories(file_.parent_path(), ec);
    (void)files::write_atomic(file_, queue_json(entries), 0600);
}

void ErrorQueue::record(std::string_view kind, std::string_view message) {
    const std::string cut = first_chars(scrub(message), MAX_MESSAGE_CHARS);
    if (blank(cut)) return;
    const std::string key = fingerprint(kind, cut);
    std::lock_guard lock(mutex_);
    auto entries = load();
    if (auto it = entries.find(key); it != entries.end()) {
        if (it->second.count < std::numeric_limits<std::int64_t>::max()) ++it->second.count;
    } else if (entries.size() < MAX_ENTRIES) {
        entries.emplace(key, QueuedError{key, std::string(kind), cut, 1});
    }
    store(entries);
}

std::vector<QueuedError> ErrorQueue::pending() const {
    std::map<std::string, QueuedError> entries;
    {
        std::lock_guard lock(mutex_);
        entries = load();
    }
    std::vector<QueuedError> out;
    out.reserve(entries.size());
    for (auto& [key, e] : entries) out.push_back(std::move(e));
    return out;
}

void ErrorQueue::clear() {
    std::lock_guard lock(mutex_);
    std::error_code ec;
    fs::remove(file_, ec);
}

void ErrorQueue::forget(const std::vector<QueuedError>& sent) {
    std::lock_guard lock(mutex_);
    auto entries = load();
    for (const QueuedError& s : sent) {
        auto it = entries.find(s.fingerprint);
        if (it == entries.end()) continue;
        if (it->second.count <= s.count)
            entries.erase(it);
        else
            it->second.count -= s.count;
    }
    if (entries.empty()) {
        std::error_code ec;
        fs::remove(file_, ec);
    } else {
        store(entries);
    }
}

// ---- Scrub and fingerprint -------------------------------------------------------------------------

std::string scrub(std::string_view raw) {
    std::string text = utf8::sanitize(raw);
    // 1. The home directory itself, as the environment names it.
    const char* home = std::getenv("HOME");
    if (!home) home = std::getenv("USERPROFILE");
    if (home) {
        const std::string dir = utf8::sanitize(home);
        if (dir.size() >= 4) replace_every(text, dir, "~");
    }
    // 2-5. Home-directory prefixes with their user names, file names, e-mail addresses, digit runs.
    text = replace_all(re(Pattern::Home), text, "~");
    text = replace_all(re(Pattern::File), text, "[文件].$1");
    text = replace_all(re(Pattern::Mail), text, "[邮箱]");
    text = replace_all(re(Pattern::Num), text, "#");
    return text;
}

std::string fingerprint(std::string_view kind, std::string_view message) {
    std::string text = replace_all(re(Pattern::Quoted), utf8::sanitize(message), "");
    text = replace_all(re(Pattern::Nums), text, "0");
    // The first 120 characters that are not white space.
    std::string normal;
    std::size_t kept = 0;
    for (std::size_t at = 0; at < text.size() && kept < FINGERPRINT_CHARS;) {
        const auto d = utf8::decode_at(text, at);
        if (!u_isUWhiteSpace(static_cast<UChar32>(d.c))) {
            normal.append(text, at, d.width);
            ++kept;
        }
        at += d.width;
    }
    std::uint64_t hash = 14695981039346656037ull;
    auto mix = [&](std::string_view bytes) {
        for (unsigned char b : bytes) {
            hash ^= b;
            hash *= 1099511628211ull;
        }
    };
    mix(kind);
    mix(normal);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return std::string(kind) + ":" + hex;
}

// ---- The machine ----------------------------------------------------------------------------------

namespace {

std::string trim(std::string_view s) {
    const char* ws = " \t\r\n\v\f";
    const auto b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(ws);
    return std::string(s.substr(b, e - b + 1));
}

// The value of the first line "KEY=value", with double quotation marks at both ends removed.
std::string os_release_value(std::string_view text, std::string_view key) {
    std::size_t from = 0;
    while (from <= text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(from, end - from);
        if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=') {
            std::string_view value = line.substr(key.size() + 1);
            while (!value.empty() && value.front() == '"') value.remove_prefix(1);
            while (!value.empty() && value.back() == '"') value.remove_suffix(1);
            return std::string(value);
        }
        if (end == text.size()) break;
        from = end + 1;
    }
    return {};
}

std::string read_small(const char* path) {
    auto bytes = files::read_bounded(path, 64 * 1024);
    return bytes ? utf8::sanitize(*bytes) : std::string();
}

}  // namespace

std::string system_info_from(std::string_view os_release, std::string_view kernel, std::string_view desktop,
                             std::string_view extra) {
    return os_release_value(os_release, "PRETTY_NAME") + " " + os_release_value(os_release, "VERSION_ID") +
           "｜内核 " + trim(kernel) + "｜桌面 " + std::string(desktop) + "｜" + std::string(extra);
}

std::string system_info(std::string_view extra) {
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    std::string desk = desktop && utf8::is_valid(desktop) ? desktop : "";
    return system_info_from(read_small("/etc/os-release"), read_small("/proc/sys/kernel/osrelease"), desk, extra);
}

}  // namespace quorl::report
