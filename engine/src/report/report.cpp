// The error-report queue, the scrubber, the fingerprint and the machine description.
#include "quorl/report.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <set>
#include <system_error>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "quorl/char_text.h"
#include "quorl/engine.h"
#include "quorl/file_kind.h"
#include "quorl/files.h"
#include "quorl/regex.h"
#include "quorl/utf8.h"

namespace quorl::report {

namespace fs = std::filesystem;

namespace {

// A queue file is a few tens of kilobytes at most; anything far larger is not ours.
constexpr std::uint64_t MAX_QUEUE_FILE = 4ull << 20;

// The built-in patterns, each compiled once on first use.
enum class Pattern {
    Home,
    SegmentFile,
    File,
    Mail,
    Num,
    ChineseNum,
    Url,
    Secret,
    ChineseSecret,
    JsonMember,
    KeyValue,
    Quoted,
    Nums,
    Blank
};

// File extensions whose names the scrub removes: any word of up to ten letters and digits after a dot
// ("报告.pages", "备份.tar.gz", "日志.log"): an extension the list does not know is no reason to keep a
// name. Source files of the program itself (panic locations, script errors) keep theirs.
constexpr std::string_view FILE_EXTENSION = "([A-Za-z][A-Za-z0-9]{0,9})";
constexpr std::string_view CODE_EXTENSIONS[] = {"c", "cc", "cpp", "h", "hpp", "js", "mjs", "cjs", "so", "py"};

// Member names and parameter names that say their value is personal or secret (lower case; a name
// that contains one counts).
constexpr std::string_view SENSITIVE_KEYS[] = {
    "name", "user",   "login", "phone",  "mobile", "tel",    "mail", "addr",    "token", "pass",
    "pwd",  "secret", "key",   "auth",   "sess",   "cookie", "card", "account", "acct",  "ssn",
    "sig",  "ticket", "姓名",  "名字",   "联系人", "电话",   "手机", "地址",    "邮箱",  "账号",
    "帐号", "账户",   "密码",  "身份证", "证件",   "银行卡", "卡号", "客户",    "用户"};

const Regex& re(Pattern which) {
    static LazyRegex home, segment_file, file, mail, num, chinese_num, url, secret, chinese_secret, json_member,
        key_value, quoted, nums, blank;
    switch (which) {
        // A user's folder: the name after /home/, /Users/, /media/ or /run/media/ up to the next
        // separator, after a Windows profile folder up to the next backslash, blanks included
        // ("C:\Users\Zhao Liu\", "C:\Documents and Settings\Zhao Liu\"), and "~user/".
        case Pattern::Home:
            return home.get(
                R"((?i)(?:/run/media/|/media/|/Users/|/home/)[^/\\\s:：，,“”\x22'<>|]+|[A-Z]:\\(?:Users|Documents and Settings)\\[^/\\\r\n:：，,“”\x22'<>|]+|~[A-Za-z0-9._-]+)");
        // A file name that fills a path segment, or what follows an opening quotation mark, blanks
        // included ("/tmp/张三 合同.docx", "“张三 合同.docx”"); group 1 is the separator or mark.
        case Pattern::SegmentFile:
            return segment_file.get_with([] {
                return R"((?i)([/\\“\x22'「『《])[^/\\\r\n\t“”\x22'<>|:：，,」』》]+\.)" + std::string(FILE_EXTENSION);
            });
        // Any other file name: the run of non-blank characters before the extension.
        case Pattern::File:
            return file.get_with([] {
                return R"((?i)[^\s/\\:：，,“”\x22'<>|「」『』《》()（）\[\]]+\.)" + std::string(FILE_EXTENSION);
            });
        // E-mail addresses, also with a full-width at sign or the at and dot spelled out.
        case Pattern::Mail:
            return mail.get(
                R"((?i)[\w.+-]+(?:[@＠]|\s*(?:\(at\)|\[at\]|（at）|\{at\})\s*)[\w-]+(?:(?:\.|\s*(?:\(dot\)|\[dot\]|（dot）)\s*)[\w-]+)+)");
        // Digits (full-width ones too), in groups parted by up to three blanks, tabs, dots, hyphens,
        // dashes, slashes or underscores (138.1234.5678, 138_1234_5678, 138 - 1234 - 5678).
        case Pattern::Num: return num.get(R"([+＋]?\d+(?:[\s._/\-–—－]{1,3}\d+)*)");
        // Digits written as Chinese numerals (一三八一二三四五六七八), parted the same way.
        case Pattern::ChineseNum:
            return chinese_num.get(
                R"([〇零一二三四五六七八九幺两壹贰叁肆伍陆柒捌玖](?:[\s\-－]{0,3}[〇零一二三四五六七八九幺两壹贰叁肆伍陆柒捌玖])*)");
        // A web address: group 1 the scheme, 2 the authority (user and password, host, port), 3 the
        // path, 4 the query, 5 the fragment.
        case Pattern::Url:
            return url.get(
                R"((?i)\b((?:https?|ftp|file|wss?)://)([^\s/?#\x22'<>“”，。、]*)([^\s?#\x22'<>“”，。]*)(\?[^\s#\x22'<>“”，。]*)?(#[^\s\x22'<>“”，。]*)?)");
        // A secret named before its value: "password=…", "token: …", "Bearer …"; group 1 and 2 stay.
        case Pattern::Secret:
            return secret.get(
                R"((?i)\b((?:password|passwd|passcode|pwd|token|secret|api[_-]?key|access[_-]?key|access[_-]?token|refresh[_-]?token|auth(?:orization)?|cookie|session(?:[_-]?id)?|sid|ticket|sign(?:ature)?)\s*[:=：]\s*|bearer\s+|basic\s+)(\x22[^\x22]*\x22|'[^']*'|[^\s,，;；&\x22'<>]+))");
        case Pattern::ChineseSecret:
            return chinese_secret.get(
                R"(((?:密码|口令|令牌|验证码|授权码|密钥|校验码)\s*[:=：]\s*)([^\s,，;；、。]+))");
        // A JSON member with a string or number value: group 1 the name, 2 the value.
        case Pattern::JsonMember:
            return json_member.get(
                R"(\x22([^\x22\\\n]{1,40})\x22\s*:\s*(\x22(?:[^\x22\\\n]|\\.)*\x22|[0-9+][^,}\]\s]*))");
        // "name=value" outside a web address: group 1 the name, 2 the value.
        case Pattern::KeyValue: return key_value.get(R"(\b([A-Za-z_][\w.-]{0,30})=([^&\s\x22'<>,，;；]+))");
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
// it gives nothing stays as it is. `with` may move the start of the replaced stretch back (never
// before the end of the stretch replaced before it) through its second argument.
template <class With>
std::string replace_matches(const Regex& regex, std::string_view text, With&& with) {
    std::string out;
    std::size_t copied = 0;
    regex.for_each_captures(text, [&](const Captures& caps) {
        const Match whole = caps.whole();
        std::size_t from = whole.start;
        std::optional<std::string> replacement;
        if constexpr (std::is_invocable_v<With, const Captures&, std::size_t&>) replacement = with(caps, from);
        else replacement = with(caps);
        if (!replacement) return;
        from = std::clamp(from, copied, whole.start);
        out.append(text.substr(copied, from - copied));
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

bool ascii_word_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// Whether the extension of a file-name match ends its word: "a.docx" and "合同.docx失败", but not
// "a.docxyz".
bool extension_ends(std::string_view text, const Match& whole) {
    return whole.end >= text.size() || !(ascii_word_char(text[whole.end]) || text[whole.end] == '.');
}

bool is_ascii(std::string_view s) {
    return std::ranges::all_of(s, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool sensitive_key(std::string_view key) {
    const std::string lower = ascii_lower(key);
    return std::ranges::any_of(SENSITIVE_KEYS, [&](std::string_view k) { return lower.find(k) != std::string::npos; });
}

// A label the scrub or the detection put in ("[人名]", "[文件夹]", "[邮箱]"): Han characters in
// ASCII brackets.
bool is_label(std::string_view s) {
    if (s.size() < 5 || s.front() != '[' || s.back() != ']') return false;
    for (char32_t c : utf8::decode(s.substr(1, s.size() - 2)))
        if (!chars::is_cjk(c)) return false;
    return true;
}

// Where a web address was set aside: "\x01" its number "\x02".
constexpr std::string_view URL_MARK_OPEN = "\x01";
constexpr std::string_view URL_MARK_CLOSE = "\x02";

// ---- Detection -------------------------------------------------------------------------------------

// The engine the scrub detects with: every kind (none switched off), the uncertain hits too, and what
// the application gives it (the user's dictionary, the recogniser once loaded).
struct ScrubEngine {
    std::mutex mutex;
    Engine engine = [] {
        Engine e = Engine::create();
        e.disabled.clear();
        e.unsure_threshold = 0.1f;
        return e;
    }();
};

ScrubEngine& scrub_engine() {
    static ScrubEngine* one = new ScrubEngine();  // never freed: reports may be made while the process ends
    return *one;
}

// Every value the engine's detection finds, uncertain ones included, replaced by its kind's label
// ("[人名]", "[手机号]"). When the recogniser cannot take the text (another detection holds it for
// too long), the rules alone decide. Nothing is passed on that the detection could not look at: a
// text it cannot finish is dropped whole.
std::string replace_detected(const std::string& text) {
    constexpr std::string_view UNCHECKED = "（无法检查的内容已略去）";
    std::vector<Span> spans;
    try {
        ScrubEngine& scrub = scrub_engine();
        std::lock_guard lock(scrub.mutex);
        auto found = scrub.engine.detect_with(text, true);
        if (!found && scrub.engine.ner) {
            std::unique_ptr<ner::Ner> recogniser = std::move(scrub.engine.ner);
            found = scrub.engine.detect_with(text, true);
            scrub.engine.ner = std::move(recogniser);
        }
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

// ---- Shapes ----------------------------------------------------------------------------------------

// A web address with nothing personal left: the scheme and the host stay; a user and password go;
// path segments that are not plain words become "[…]"; the query and the fragment become "[参数]".
std::string scrub_url(std::string_view text, const Captures& caps) {
    std::string out(group_text(text, caps, 1));
    std::string_view authority = group_text(text, caps, 2);
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    out += authority;
    std::string_view path = group_text(text, caps, 3);
    while (!path.empty()) {
        const std::size_t slash = path.find('/', 1);
        std::string_view segment = path.substr(0, slash);
        path.remove_prefix(segment.size());
        out += '/';
        segment.remove_prefix(1);
        if (segment.empty()) continue;
        const bool word = segment.size() <= 24 && std::ranges::all_of(segment, [](char c) {
                              return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_';
                          });
        out += word ? std::string(segment) : std::string("[…]");
    }
    if (caps.get(4)) out += "?[参数]";
    if (caps.get(5)) out += "#[参数]";
    return out;
}

// Folder names that say nothing about anyone: the system's, the desktop's usual ones, the program's.
bool common_folder(std::string_view segment) {
    static constexpr std::string_view COMMON[] = {"tmp",
                                                  "var",
                                                  "usr",
                                                  "lib",
                                                  "lib32",
                                                  "lib64",
                                                  "libexec",
                                                  "share",
                                                  "local",
                                                  "opt",
                                                  "etc",
                                                  "run",
                                                  "mnt",
                                                  "srv",
                                                  "proc",
                                                  "sys",
                                                  "dev",
                                                  "bin",
                                                  "sbin",
                                                  "boot",
                                                  "snap",
                                                  "flatpak",
                                                  "app",
                                                  ".local",
                                                  ".config",
                                                  ".cache",
                                                  ".var",
                                                  "app.quorl.desensitize",
                                                  "quorl",
                                                  "logs",
                                                  "log",
                                                  "resources",
                                                  "models",
                                                  "ner",
                                                  "ocr",
                                                  "ppocr",
                                                  "x86_64-linux-gnu",
                                                  "desktop",
                                                  "documents",
                                                  "downloads",
                                                  "pictures",
                                                  "music",
                                                  "videos",
                                                  "public",
                                                  "templates",
                                                  "桌面",
                                                  "文档",
                                                  "下载",
                                                  "图片",
                                                  "音乐",
                                                  "视频",
                                                  "公共",
                                                  "模板",
                                                  "windows",
                                                  "system32",
                                                  "program files",
                                                  "program files (x86)",
                                                  "programdata",
                                                  "appdata",
                                                  "roaming",
                                                  "temp"};
    if (segment.empty() || segment == "." || segment == ".." || segment == "~" || is_label(segment)) return true;
    if (std::ranges::all_of(segment, [](char c) { return c >= '0' && c <= '9'; })) return true;  // numbers go later
    const std::string lower = ascii_lower(segment);
    return std::ranges::any_of(COMMON, [&](std::string_view c) { return lower == c; });
}

// Whether a path segment ends in an extension the file-name step takes ("[文件].docx" stays too).
bool has_extension(std::string_view segment) {
    const auto dot = segment.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 >= segment.size()) return false;
    const std::string_view ext = segment.substr(dot + 1);
    return ext.size() <= 10 && ((ext[0] >= 'A' && ext[0] <= 'Z') || (ext[0] >= 'a' && ext[0] <= 'z')) &&
           std::ranges::all_of(ext, ascii_word_char);
}

// Characters that end a path written in a sentence (besides white space and the separators).
bool ends_path(char32_t c) {
    static constexpr std::u32string_view ENDS = U"\"'“”「」『』《》<>|,，;；:：()（）[]";
    return ENDS.find(c) != std::u32string_view::npos;
}

// Every folder name of a path that is not a common one becomes "[文件夹]": the names of the folders
// a path passes through, and a last segment without an extension (a folder or a file, which cannot
// be told). A path starts at "/" or "~/" at the start of a word, at a drive ("D:\") or at a network
// share ("\\server\"); Windows folder names may hold blanks.
std::string scrub_folders(std::string_view text) {
    const std::vector<char32_t> chars = utf8::decode(text);
    std::string out;
    std::size_t i = 0;
    auto word_start = [&](std::size_t at) {
        if (at == 0) return true;
        const char32_t before = chars[at - 1];
        return chars::is_white_space(before) || ends_path(before) || before == U'=';
    };
    while (i < chars.size()) {
        bool windows = false;
        std::size_t segments_from = std::string::npos;
        if (word_start(i)) {
            if (chars[i] == U'/' && !(i + 1 < chars.size() && chars[i + 1] == U'/')) {
                segments_from = i + 1;
            } else if (chars[i] == U'~' && i + 1 < chars.size() && (chars[i + 1] == U'/' || chars[i + 1] == U'\\')) {
                segments_from = i + 2;
                windows = chars[i + 1] == U'\\';
            } else if (i + 2 < chars.size() && chars[i + 1] == U':' && chars[i + 2] == U'\\' && chars[i] < 0x80 &&
                       std::isalpha(static_cast<int>(chars[i]))) {
                segments_from = i + 3;
                windows = true;
            } else if (i + 1 < chars.size() && chars[i] == U'\\' && chars[i + 1] == U'\\') {
                segments_from = i + 2;
                windows = true;
            }
        }
        if (segments_from == std::string::npos) {
            utf8::append(out, chars[i]);
            ++i;
            continue;
        }
        for (std::size_t k = i; k < segments_from; ++k) utf8::append(out, chars[k]);
        i = segments_from;
        const char32_t sep = windows ? U'\\' : U'/';
        while (i < chars.size()) {
            // One segment: up to the next separator; a Windows folder name may hold blanks, a last
            // segment may not.
            std::size_t end = i;
            while (end < chars.size() && chars[end] != sep && chars[end] != U'/' && !ends_path(chars[end]) &&
                   !(chars[end] == U'\n' || chars[end] == U'\r' || chars[end] == U'\t') &&
                   (windows || !chars::is_white_space(chars[end])))
                ++end;
            bool folder = end < chars.size() && (chars[end] == sep || chars[end] == U'/');
            if (windows && !folder) {
                // Without a separator after it, the last segment ends at its first blank.
                end = i;
                while (end < chars.size() && chars[end] != sep && chars[end] != U'/' && !ends_path(chars[end]) &&
                       !chars::is_white_space(chars[end]))
                    ++end;
            }
            const std::string segment = utf8::encode(chars.data() + i, chars.data() + end);
            if (common_folder(segment) || (!folder && has_extension(segment))) out += segment;
            else out += "[文件夹]";
            i = end;
            if (!folder) break;
            utf8::append(out, chars[i]);
            ++i;
        }
    }
    return out;
}

// The start of a bare file name moved back over the words before it that may belong to it ("打开
// 张三 简历.docx" names the file "张三 简历.docx" as much as "简历.docx"): up to three words parted
// by single blanks, each holding a Han character, none ending a clause.
std::size_t take_words_before(std::string_view text, std::size_t start) {
    for (int words = 0; words < 3; ++words) {
        if (start < 2 || text[start - 1] != ' ' || text[start - 2] == ' ') break;
        std::size_t word = start - 1;
        while (word > 0 && text[word - 1] != ' ' && text[word - 1] != '\n' && text[word - 1] != '\t') --word;
        const std::string_view candidate = text.substr(word, start - 1 - word);
        bool han = false, clause_end = false;
        for (char32_t c : utf8::decode(candidate)) {
            han = han || chars::is_cjk(c);
            clause_end = clause_end || ends_path(c) || c == U'。' || c == U'！' || c == U'？' || c == U'、';
        }
        if (!han || clause_end) break;
        start = word;
    }
    return start;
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
    // The two control characters that mark web addresses set aside below never come from outside.
    for (char& c : text)
        if (c == URL_MARK_OPEN[0] || c == URL_MARK_CLOSE[0]) c = ' ';
    // 1. The home directory itself, as the environment names it.
    const char* home = std::getenv("HOME");
    if (!home) home = std::getenv("USERPROFILE");
    if (home) {
        const std::string dir = utf8::sanitize(home);
        if (dir.size() >= 4) replace_every(text, dir, "~");
    }
    // 2. Web addresses: users, passwords, queries and fragments go before anything reads them.
    text = replace_matches(re(Pattern::Url), text,
                           [&](const Captures& caps) -> std::optional<std::string> { return scrub_url(text, caps); });
    // 3. Secrets named before their values, and the values of members and parameters whose names say
    // they are personal or secret ("name":"王芳", phone=…).
    text = replace_matches(re(Pattern::Secret), text, [&](const Captures& caps) -> std::optional<std::string> {
        return std::string(group_text(text, caps, 1)) + "[已隐去]";
    });
    text = replace_matches(re(Pattern::ChineseSecret), text, [&](const Captures& caps) -> std::optional<std::string> {
        return std::string(group_text(text, caps, 1)) + "[已隐去]";
    });
    text = replace_matches(re(Pattern::JsonMember), text, [&](const Captures& caps) -> std::optional<std::string> {
        if (!sensitive_key(group_text(text, caps, 1))) return std::nullopt;
        return "\"" + std::string(group_text(text, caps, 1)) + "\":\"[已隐去]\"";
    });
    text = replace_matches(re(Pattern::KeyValue), text, [&](const Captures& caps) -> std::optional<std::string> {
        if (!sensitive_key(group_text(text, caps, 1))) return std::nullopt;
        return std::string(group_text(text, caps, 1)) + "=[已隐去]";
    });
    // E-mail addresses in any spelling, before the detection takes their domains for web addresses.
    text = replace_all(re(Pattern::Mail), text, "[邮箱]");
    // 4. What the product exists to hide: names, numbers, addresses, organisations… by their label.
    text = replace_detected(text);
    // The web addresses, scrubbed already, are set aside from here on: their hosts are no file names.
    std::vector<std::string> urls;
    text = replace_matches(re(Pattern::Url), text, [&](const Captures& caps) -> std::optional<std::string> {
        urls.emplace_back(group_text(text, caps, 0));
        return std::string(URL_MARK_OPEN) + std::to_string(urls.size() - 1) + std::string(URL_MARK_CLOSE);
    });
    // 5. User folders, then file names (whole path segments), then every other folder name of a path.
    text = replace_all(re(Pattern::Home), text, "~");
    auto file_name = [&](std::size_t mark_group) {
        return [&text, mark_group](const Captures& caps, std::size_t& from) -> std::optional<std::string> {
            if (!extension_ends(text, caps.whole())) return std::nullopt;
            const std::size_t ext_group = caps.size() - 1;
            const std::string_view ext = group_text(text, caps, ext_group);
            const std::string_view whole = group_text(text, caps, 0);
            // The program's own source files keep their names (crash locations, script errors).
            if (is_ascii(whole) &&
                std::ranges::any_of(CODE_EXTENSIONS, [&](std::string_view c) { return ascii_lower(ext) == c; }))
                return std::nullopt;
            if (is_label(whole.substr(0, whole.size() - ext.size() - 1))) return std::nullopt;
            if (!mark_group) from = take_words_before(text, from);
            return std::string(mark_group ? group_text(text, caps, mark_group) : "") + "[文件]." + std::string(ext);
        };
    };
    text = replace_matches(re(Pattern::SegmentFile), text, file_name(1));
    text = scrub_folders(text);
    text = replace_matches(re(Pattern::File), text, file_name(0));
    // 6. Digits: six or more, in groups or not, Arabic, full-width or Chinese.
    auto long_number = [&](const Captures& caps) -> std::optional<std::string> {
        std::size_t digits = 0;
        for (char32_t c : utf8::decode(group_text(text, caps, 0)))
            if (!chars::is_white_space(c) && std::u32string_view(U"._/-–—－+＋").find(c) == std::u32string_view::npos)
                ++digits;
        if (digits < 6) return std::nullopt;
        return "#";
    };
    text = replace_matches(re(Pattern::Num), text, long_number);
    text = replace_matches(re(Pattern::ChineseNum), text, long_number);
    // The web addresses back in their places.
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t open = text.find(URL_MARK_OPEN, at);
        const std::size_t close = open == std::string::npos ? open : text.find(URL_MARK_CLOSE, open);
        if (close == std::string::npos) {
            out.append(text, at);
            break;
        }
        out.append(text, at, open - at);
        const std::string number = text.substr(open + 1, close - open - 1);
        std::size_t index = urls.size();
        if (!number.empty() && std::ranges::all_of(number, [](char c) { return c >= '0' && c <= '9'; }))
            index = std::stoul(number);
        if (index < urls.size()) out += urls[index];
        at = close + 1;
    }
    return out;
}

void change_scrub_engine(std::move_only_function<void(Engine&)> change) {
    ScrubEngine& scrub = scrub_engine();
    std::lock_guard lock(scrub.mutex);
    change(scrub.engine);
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
