// The error-report queue, the scrubber, the fingerprint and the machine description.
#include "quorl/report.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <set>
#include <system_error>

#include <nlohmann/json.hpp>

#include "quorl/char_text.h"
#include "quorl/engine.h"
#include "quorl/files.h"
#include "quorl/regex.h"
#include "quorl/utf8.h"

namespace quorl::report {

namespace fs = std::filesystem;

namespace {

// A queue file is a few tens of kilobytes at most; anything far larger is not ours.
constexpr std::uint64_t MAX_QUEUE_FILE = 4ull << 20;

// The built-in patterns, each compiled once on first use.
enum class Pattern { Home, SegmentFile, File, Mail, Num, Quoted, Nums, Blank };

// File extensions whose names the scrub removes: documents, sheets, slides, images, mail, archives and
// data files, as error messages name them.
constexpr std::string_view FILE_EXTENSIONS =
    "(docx?|docm|dotx?|rtf|wps|xlsx?|xlsm|et|ods|pptx?|pptm|dps|odt|odp|pdf|ofd|txt|md|csv|json|xml|html?|"
    "png|jpe?g|tiff?|bmp|webp|gif|heic|eml|msg|zip|rar|7z|qlmap|qlscheme)";

const Regex& re(Pattern which) {
    static LazyRegex home, segment_file, file, mail, num, quoted, nums, blank;
    switch (which) {
        // A user's folder: the name after /home/, /Users/, /media/ or /run/media/ up to the next
        // separator, and after a Windows profile folder up to the next backslash, blanks included
        // ("C:\Users\Zhao Liu\").
        case Pattern::Home:
            return home.get(
                R"((?i)(?:/run/media/|/media/|/Users/|/home/)[^/\\\s:：，,“”\x22'<>|]+|[A-Z]:\\Users\\[^/\\\r\n:：，,“”\x22'<>|]+)");
        // A file name that fills a path segment, or what follows an opening quotation mark, blanks
        // included ("/tmp/张三 合同.docx", "“张三 合同.docx”"); group 1 is the separator or mark.
        case Pattern::SegmentFile:
            return segment_file.get_with([] {
                return R"((?i)([/\\“\x22'「『《])[^/\\\r\n\t“”\x22'<>|:：，,」』》]+?\.)" +
                       std::string(FILE_EXTENSIONS);
            });
        // Any other file name: the run of non-blank characters before the extension.
        case Pattern::File:
            return file.get_with(
                [] { return R"((?i)[^\s/\\:：，,“”\x22'<>|「」『』《》]+\.)" + std::string(FILE_EXTENSIONS); });
        case Pattern::Mail: return mail.get(R"([\w.+-]+@[\w-]+(\.[\w-]+)+)");
        // Digits, in groups parted by single blanks or hyphens (138 1234 5678, +86 138-1234-5678).
        case Pattern::Num: return num.get(R"(\+?\d+(?:[ -]\d+)*)");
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

// Every match replaced by what `with` makes of it, left to right without overlaps; a match for which
// it gives nothing stays as it is.
template <class With>
std::string replace_matches(const Regex& regex, std::string_view text, With&& with) {
    std::string out;
    std::size_t copied = 0;
    regex.for_each_captures(text, [&](const Captures& caps) {
        const Match whole = caps.whole();
        std::optional<std::string> replacement = with(caps);
        if (!replacement) return;
        out.append(text.substr(copied, whole.start - copied));
        out += *replacement;
        copied = whole.end;
    });
    out.append(text.substr(copied));
    return out;
}

// The text of a group of a match (empty when it did not take part).
std::string_view group_text(std::string_view text, const Captures& caps, std::size_t group) {
    const auto g = caps.get(group);
    return g ? text.substr(g->start, g->end - g->start) : std::string_view();
}

// Whether the extension of a file-name match ends its word: "a.docx" and "合同.docx失败", but not
// "a.docxyz".
bool extension_ends(std::string_view text, const Match& whole) {
    if (whole.end >= text.size()) return true;
    const char c = text[whole.end];
    return !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_');
}

// Every value the engine's own detection (its rules, no recogniser) finds, replaced by its kind's
// label ("[人名]", "[手机号]"). Nothing is passed on that the detection could not look at: a text it
// cannot finish is dropped whole.
std::string replace_detected(const std::string& text) {
    static std::mutex mutex;
    static Engine engine = Engine::create();
    constexpr std::string_view UNCHECKED = "（无法检查的内容已略去）";
    std::vector<Span> spans;
    try {
        std::lock_guard lock(mutex);
        auto found = engine.detect_with(text, true);
        if (!found) return std::string(UNCHECKED);
        spans = std::move(*found);
    } catch (...) {
        return std::string(UNCHECKED);
    }
    const CharText ct(text);
    std::ranges::sort(spans, {}, &Span::start);
    std::string out;
    std::size_t copied = 0;  // bytes
    for (const Span& s : spans) {
        if (s.start >= s.end || s.end > ct.size()) continue;
        const std::size_t to = ct.byte_of(s.end);
        if (to <= copied) continue;  // inside the span before it
        const std::size_t from = std::max(ct.byte_of(s.start), copied);
        out.append(text, copied, from - copied);
        out += '[';
        out += label(s.kind);
        out += ']';
        copied = to;
    }
    out.append(text, copied);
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
    for (std::size_t k = 0; k < n && at < text.size(); ++k)
        at += std::max<std::size_t>(1, utf8::decode_at(text, at).width);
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
        if (it->second.count <= s.count) entries.erase(it);
        else it->second.count -= s.count;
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
    // 2. What the product exists to hide: names, numbers, addresses, organisations… by their label.
    text = replace_detected(text);
    // 3-6. User folders, file names (whole path segments), e-mail addresses, digit runs of six or more
    // digits, blanks and hyphens between groups allowed.
    text = replace_all(re(Pattern::Home), text, "~");
    auto file_name = [&](std::size_t mark_group) {
        return [&text, mark_group](const Captures& caps) -> std::optional<std::string> {
            if (!extension_ends(text, caps.whole())) return std::nullopt;
            const std::size_t ext_group = caps.size() - 1;
            return std::string(mark_group ? group_text(text, caps, mark_group) : "") + "[文件]." +
                   std::string(group_text(text, caps, ext_group));
        };
    };
    text = replace_matches(re(Pattern::SegmentFile), text, file_name(1));
    text = replace_matches(re(Pattern::File), text, file_name(0));
    text = replace_all(re(Pattern::Mail), text, "[邮箱]");
    text = replace_matches(re(Pattern::Num), text, [&](const Captures& caps) -> std::optional<std::string> {
        std::size_t digits = 0;
        for (char32_t c : utf8::decode(group_text(text, caps, 0)))
            if (c != U' ' && c != U'-' && c != U'+') ++digits;
        if (digits < 6) return std::nullopt;
        return "#";
    });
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
    return os_release_value(os_release, "PRETTY_NAME") + " " + os_release_value(os_release, "VERSION_ID") + "｜内核 " +
           trim(kernel) + "｜桌面 " + std::string(desktop) + "｜" + std::string(extra);
}

std::string system_info(std::string_view extra) {
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    std::string desk = desktop && utf8::is_valid(desktop) ? desktop : "";
    return system_info_from(read_small("/etc/os-release"), read_small("/proc/sys/kernel/osrelease"), desk, extra);
}

}  // namespace quorl::report
