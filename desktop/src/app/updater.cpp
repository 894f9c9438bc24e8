// The feed, the version order, the download and its checks, unpacking, the swap and the clean-up.
#include "app/updater.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sodium.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "app/applog.h"
#include "app/config.h"
#include "app/curl_util.h"
#include "app/minisign.h"
#include "quorl/files.h"
#include "quorl/json.h"
#include "quorl/utf8.h"

namespace quorl::desktop::update {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Short names for the two codes that download and install attach to failed package checks and
// failed transfers.
constexpr auto VERIFY = Error::Code::Verification;
constexpr auto NETWORK = Error::Code::Network;

// Only A to Z change, one byte at a time, so other bytes, UTF-8 included, pass through and the
// length stays the same.
std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    return out;
}

std::string system_error(int err) { return std::strerror(err); }

// ---- Versions --------------------------------------------------------------------------------------

struct Version {
    std::uint64_t core[3] = {0, 0, 0};
    // Views into the parsed text, so a Version is valid only while that text lives;
    // compare_versions keeps both texts alive for its whole call.
    std::vector<std::string_view> pre;  // empty: a release
};

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// A numeric field without leading zeros ("0" itself is fine) that fits 64 bits.
std::optional<std::uint64_t> number(std::string_view s) {
    // Rejects "", "01" and anything over 19 digits; at most 19 digits keeps the value below 10^19,
    // under 2^64 (about 1.8×10^19), so the loop below cannot overflow.
    if (!all_digits(s) || (s.size() > 1 && s[0] == '0') || s.size() > 19) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) v = v * 10 + std::uint64_t(c - '0');
    return v;
}

bool identifier_chars(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) return false;
    return true;
}

// Every separator makes a boundary, so "a..b" gives "a", "", "b", "a." ends with "", and "" gives
// one empty part; callers refuse empty parts.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    while (true) {
        const std::size_t at = s.find(sep);
        parts.push_back(s.substr(0, at));
        if (at == std::string_view::npos) return parts;
        s.remove_prefix(at + 1);
    }
}

std::optional<Version> parse_version(std::string_view text) {
    // Caps the work done on the text before any splitting.
    if (text.size() > 256) return std::nullopt;
    std::string_view rest = text;
    // Build metadata after "+" is cut off first, so a "-" inside it is not taken for a
    // pre-release; its identifiers are checked but not kept, so they play no part in ordering.
    if (const std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
        for (std::string_view id : split(rest.substr(plus + 1), '.'))
            if (!identifier_chars(id)) return std::nullopt;
        rest = rest.substr(0, plus);
    }
    Version v;
    // Example: "1.2.3-rc.1+b.5" arrives here as "1.2.3-rc.1", which gives pre "rc", "1" and core
    // "1.2.3".
    if (const std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
        for (std::string_view id : split(rest.substr(dash + 1), '.')) {
            if (!identifier_chars(id)) return std::nullopt;
            // A numeric identifier must also pass number, which refuses "01" and more than 19
            // digits; compare_identifiers relies on that.
            if (all_digits(id) && !number(id)) return std::nullopt;  // leading zero
            v.pre.push_back(id);
        }
        rest = rest.substr(0, dash);
    }
    const auto core = split(rest, '.');
    if (core.size() != 3) return std::nullopt;
    for (int i = 0; i < 3; ++i) {
        auto n = number(core[i]);
        if (!n) return std::nullopt;
        v.core[i] = *n;
    }
    return v;
}

// Numeric identifiers have no leading zeros, because parse_version refuses them, so the shorter
// one is smaller and equal lengths compare as text: "9" against "10" gives -1 by length, and "12"
// against "10" gives 1 by text.
int compare_identifiers(std::string_view a, std::string_view b) {
    const bool na = all_digits(a), nb = all_digits(b);
    if (na && nb) {
        if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
        return a < b ? -1 : a > b ? 1 : 0;
    }
    // "1" against "alpha" gives -1; two non-numeric identifiers compare in plain byte order, so
    // "Beta" sorts before "alpha".
    if (na != nb) return na ? -1 : 1;  // numeric identifiers come first
    return a < b ? -1 : a > b ? 1 : 0;
}

// ---- Addresses and HTTP ----------------------------------------------------------------------------

void common_options(CURL* curl, const std::string& url, bool allow_plain_http) {
    // The same list applies to the first request and to every redirect, so a redirect cannot move
    // an HTTPS transfer to plain HTTP or to another scheme.
    const char* protocols = allow_plain_http ? "http,https" : "https";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // With FAILONERROR an HTTP status of 400 or more ends the transfer as
    // CURLE_HTTP_RETURNED_ERROR, and curl_text then reports that status.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    // A transfer that stalls for a minute is given up; a slow one is not.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // A rate below 1 byte per second for 60 seconds aborts the transfer.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
}

// What the user reads about a failed transfer. The log says the same in Chinese, with libcurl's
// number of the failure for a developer (its own English text would stand in a Chinese line).
std::string curl_text(CURLcode code, CURL* curl) {
    long status = 0;
    // The status is read only when the server answered with an error; otherwise 0 goes to
    // failure_text.
    if (code == CURLE_HTTP_RETURNED_ERROR) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    std::string text = net::failure_text(code, status);
    applog::log("网络请求失败：" + text + "（错误码 " + std::to_string(static_cast<int>(code)) + "）");
    return text;
}

// ---- The feed --------------------------------------------------------------------------------------

Result<std::string> string_field(const json& object, std::string_view key, bool required) {
    // A missing key and a null one are treated alike: an error when the field is required, "" when
    // it is not.
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        if (required) return fail("更新信息缺少 \"" + std::string(key) + "\"");
        return std::string();
    }
    if (!it->is_string()) return fail("更新信息的 \"" + std::string(key) + "\" 不是字符串");
    return it->get<std::string>();
}

bool is_hex64(std::string_view s) {
    if (s.size() != 64) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

Result<void> read_entry(const json& entry, Offer& offer) {
    // Nothing is written to offer until every field has passed, so a refused entry leaves offer as
    // it was.
    if (!entry.is_object()) return fail("更新信息里 " + std::string(PLATFORM) + " 的安装包不是对象");
    auto url = string_field(entry, "url", true);
    if (!url) return std::unexpected(url.error());
    auto signature = string_field(entry, "signature", true);
    if (!signature) return std::unexpected(signature.error());
    if (url->empty()) return fail("更新信息的 \"url\" 是空的");
    if (signature->empty()) return fail("更新信息的 \"signature\" 是空的");
    auto size = entry.find("size");
    // Only an unsigned JSON integer passes; a negative number, a fraction, a string or 0 is
    // refused.
    if (size == entry.end() || !size->is_number_unsigned() || size->get<std::uint64_t>() == 0)
        return fail("更新信息缺少安装包的大小 \"size\"（正整数）");
    if (size->get<std::uint64_t>() > MAX_PACKAGE_BYTES) return fail("更新信息里的安装包过大");
    auto sha = string_field(entry, "sha256", true);
    if (!sha) return std::unexpected(sha.error());
    // The hash is stored lower-cased so that it equals sha256_hex's output whatever case the feed
    // used.
    const std::string sha_lower = lower_ascii(*sha);
    if (!is_hex64(sha_lower)) return fail("更新信息的 \"sha256\" 不是 64 位十六进制数");
    offer.url = std::move(*url);
    offer.signature = std::move(*signature);
    offer.size = size->get<std::uint64_t>();
    offer.sha256 = sha_lower;
    return {};
}

// ---- Files and folders -----------------------------------------------------------------------------

fs::path previous_path(const fs::path& app_dir) {
    // For "/opt/quorl" this gives "/opt/.quorl.previous", a hidden sibling in the same parent
    // folder.
    return app_dir.parent_path() / ("." + app_dir.filename().string() + std::string(PREVIOUS_SUFFIX));
}

bool has_marker(const fs::path& dir) {
    std::error_code ec;
    // An error counts as no marker; is_regular_file follows links.
    return fs::is_regular_file(dir / APP_MARKER, ec);
}

// Removes a folder tree when it goes out of scope, unless kept.
class Scratch {
public:
    explicit Scratch(fs::path dir) : dir_(std::move(dir)) {}
    // Errors of the removal are ignored, and an empty path removes nothing.
    ~Scratch() {
        if (dir_.empty()) return;
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const fs::path& path() const { return dir_; }

private:
    fs::path dir_;
};

Result<fs::path> make_staging(const fs::path& app_dir) {
    // mkdtemp replaces the six X in this buffer in place and creates the folder with mode 0700. It
    // lies in app_dir's parent, so the later renames stay within one file system.
    std::string pattern =
        (app_dir.parent_path() / ("." + app_dir.filename().string() + std::string(STAGING_INFIX) + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        return fail("无法在 " + app_dir.parent_path().string() + " 里准备更新：" + system_error(errno));
    return fs::path(pattern);
}

// Owns a file descriptor and closes it at the end of its scope; release hands the descriptor out
// and stops owning it.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// Loops because write may take only part of the data; an interrupted call is retried, and any
// other error returns false with errno left for the caller.
bool write_all(int fd, const char* data, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// ---- Downloading -----------------------------------------------------------------------------------

struct Download {
    CURL* curl = nullptr;
    int fd = -1;
    // The offer's size: more bytes than this abort the transfer.
    std::uint64_t limit = 0;
    std::uint64_t received = 0;
    const Progress* progress = nullptr;
    // These two fields tell download why the transfer stopped, since libcurl reports both cases as
    // a write error.
    bool too_large = false;
    int write_error = 0;
};

// libcurl treats a return value other than the byte count as a failed write and aborts, which is
// how both refusals below stop the download.
std::size_t on_package(char* data, std::size_t size, std::size_t count, void* user) {
    auto* d = static_cast<Download*>(user);
    const std::size_t n = size * count;
    // Checked before writing, so no more than limit bytes ever reach the file.
    if (d->received + n > d->limit) {
        d->too_large = true;
        return 0;
    }
    if (!write_all(d->fd, data, n)) {
        d->write_error = errno;
        return 0;
    }
    d->received += n;
    if (d->progress && *d->progress) {
        curl_off_t announced = -1;
        curl_easy_getinfo(d->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        std::optional<std::uint64_t> total;
        // libcurl gives -1 when the server announced no length; the callback then gets no total.
        if (announced >= 0) total = static_cast<std::uint64_t>(announced);
        (*d->progress)(d->received, total);
    }
    return n;
}

Result<void> download(const Settings& settings, const Offer& offer, const fs::path& file, const Progress& progress) {
    // O_EXCL makes the open fail when anything, a link included, is already at the path; mode 0600
    // gives only the owner access.
    Fd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd.get() < 0) return fail("无法写入下载的更新包：" + system_error(errno));
    net::init_curl_once();
    net::CurlHandle h;
    if (!h.curl) return fail("下载组件无法初始化", NETWORK);
    Download d{h.curl, fd.get(), offer.size, 0, &progress};
    common_options(h.curl, offer.url, settings.allow_plain_http);
    curl_easy_setopt(h.curl, CURLOPT_WRITEFUNCTION, on_package);
    curl_easy_setopt(h.curl, CURLOPT_WRITEDATA, &d);
    const CURLcode code = curl_easy_perform(h.curl);
    // Both flags are checked before the result code because either of them is what made
    // curl_easy_perform fail.
    if (d.too_large) return fail("更新包比更新信息写的 " + std::to_string(offer.size) + " 字节大", VERIFY);
    if (d.write_error) return fail("无法写入下载的更新包：" + system_error(d.write_error));
    if (code != CURLE_OK) return fail("下载更新包时出错：" + curl_text(code, h.curl), NETWORK);
    // A body shorter than the offer's size can end without a libcurl error, so the exact count is
    // required.
    if (d.received != offer.size)
        return fail("更新包没有下载完整：收到 " + std::to_string(d.received) + " 字节，应为 " +
                        std::to_string(offer.size) + " 字节",
                    NETWORK);
    // The file is flushed to disk before install reads it back.
    if (::fsync(fd.get()) != 0) return fail("无法写入下载的更新包：" + system_error(errno));
    return {};
}

// Gives 64 lower-case hex characters for the 32-byte digest, the form read_entry stores.
std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : digest) {
        out += HEX[b >> 4];
        out += HEX[b & 15];
    }
    return out;
}

// ---- Unpacking -------------------------------------------------------------------------------------

// A relative path of plain components: no root, no "." or "..", no empty component, no backslash or
// control character. Directories end with "/".
std::optional<fs::path> safe_entry_path(std::string_view name) {
    // Refuses an absolute name and one over 4096 bytes; only one trailing "/" is dropped, so
    // "dir/" becomes "dir" while "dir//" fails on its empty component.
    if (name.empty() || name.size() > 4096 || name.front() == '/') return std::nullopt;
    if (name.back() == '/') name.remove_suffix(1);
    if (name.empty()) return std::nullopt;
    fs::path out;
    for (std::string_view part : split(name, '/')) {
        // Every component is checked, so "a/../b" is refused even though it would stay inside the
        // folder.
        if (part.empty() || part == "." || part == "..") return std::nullopt;
        for (char c : part)
            if (static_cast<unsigned char>(c) < 0x20 || c == '\\') return std::nullopt;
        out /= std::string(part);
    }
    if (!utf8::is_valid(name)) return std::nullopt;
    return out;
}

struct ZipArchive {
    zip_t* archive = nullptr;
    ~ZipArchive() {
        if (archive) zip_discard(archive);
    }
};

Result<void> unpack(std::string_view bytes, const fs::path& into) {
    zip_error_t error;
    zip_error_init(&error);
    // With freep 0 the source reads straight from bytes and never frees them, so they must stay
    // alive until the archive is discarded; install clears them only after unpack returns.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        return fail("更新包无法读取");
    }
    ZipArchive zip;
    zip.archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!zip.archive) {
        // When the open fails the source is still ours to free; when it succeeds the archive owns
        // it.
        zip_source_free(source);
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        return fail("更新包不是有效的 ZIP 文件：" + text);
    }
    zip_error_fini(&error);

    const zip_int64_t entries = zip_get_num_entries(zip.archive, 0);
    if (entries < 0 || static_cast<std::uint64_t>(entries) > MAX_PACKAGE_ENTRIES) return fail("更新包里的文件过多");
    // mkdir fails when into already exists, so files are written only into a folder this call
    // created.
    if (::mkdir(into.c_str(), 0755) != 0) return fail("无法创建更新文件夹：" + system_error(errno));

    std::uint64_t written = 0;
    std::vector<char> buffer(1 << 16);
    for (zip_int64_t i = 0; i < entries; ++i) {
        // ZIP_FL_ENC_RAW gives the name bytes as stored; safe_entry_path then requires them to be
        // valid UTF-8.
        const char* raw_name = zip_get_name(zip.archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (!raw_name) return fail("更新包里有无法读取的条目");
        const std::string_view name(raw_name);
        auto rel = safe_entry_path(name);
        if (!rel) return fail("更新包里有不安全的路径：" + utf8::sanitize(name.substr(0, 200)));

        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(zip.archive, static_cast<zip_uint64_t>(i), 0, &opsys, &attributes);
        // In an archive made on Unix the upper 16 bits of the external attributes hold st_mode;
        // other archives give 0 here, and the trailing "/" alone then tells a folder from a file.
        const mode_t unix_mode = opsys == ZIP_OPSYS_UNIX ? static_cast<mode_t>(attributes >> 16) : 0;
        const mode_t type = unix_mode & S_IFMT;
        const fs::path target = into / *rel;
        std::error_code ec;
        if (name.back() == '/' || type == S_IFDIR) {
            fs::create_directories(target, ec);
            if (ec) return fail("无法创建更新文件夹：" + ec.message());
            continue;
        }
        // Links, devices, FIFOs and every other type are refused, so the unpacked tree holds only
        // folders and regular files.
        if (type != 0 && type != S_IFREG) return fail("更新包里有不是普通文件的条目：" + rel->string());
        fs::create_directories(target.parent_path(), ec);
        if (ec) return fail("无法创建更新文件夹：" + ec.message());

        // Any execute bit in the archive gives 0755, otherwise 0644, so set-id and sticky bits are
        // not carried over; the umask still applies.
        const mode_t mode = (unix_mode & 0111) ? 0755 : 0644;
        // O_EXCL with O_NOFOLLOW makes a second entry with the same name fail instead of
        // overwriting the first.
        Fd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
        if (out.get() < 0) return fail("无法写入更新文件 " + rel->string() + "：" + system_error(errno));
        zip_file_t* file = zip_fopen_index(zip.archive, static_cast<zip_uint64_t>(i), 0);
        if (!file) return fail("更新包里的文件无法读取：" + rel->string());
        std::unique_ptr<zip_file_t, decltype(&zip_fclose)> closer(file, zip_fclose);
        while (true) {
            const zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
            if (n < 0) return fail("更新包里的文件已损坏：" + rel->string());
            if (n == 0) break;
            // written counts unpacked bytes across all entries and is checked before each write,
            // so at most MAX_UNPACKED_BYTES reach the disk.
            written += static_cast<std::uint64_t>(n);
            if (written > MAX_UNPACKED_BYTES) return fail("更新包解开后过大");
            if (!write_all(out.get(), buffer.data(), static_cast<std::size_t>(n)))
                return fail("无法写入更新文件 " + rel->string() + "：" + system_error(errno));
        }
        if (::fsync(out.get()) != 0) return fail("无法写入更新文件 " + rel->string() + "：" + system_error(errno));
    }
    return {};
}

// Swaps two folders with one rename; where the file system cannot exchange, with two renames that are
// undone when the second fails. Afterwards `a` holds what was at `b` and `b` what was at `a`.
Result<void> exchange(const fs::path& a, const fs::path& b) {
    // RENAME_EXCHANGE swaps both names in one step, so neither path is ever missing.
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return {};
    const int err = errno;
    // Only errors that mean the exchange is not supported fall back; any other error returns with
    // nothing moved.
    if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP) return fail("无法替换程序文件夹：" + system_error(err));
    // Example: with a "/opt/.quorl.update-X/app" and b "/opt/quorl", b moves to
    // "/opt/.quorl.update-X/app.swap", a moves to b, then the parked folder moves to a.
    const fs::path parked = a.string() + ".swap";
    if (::rename(b.c_str(), parked.c_str()) != 0) return fail("无法替换程序文件夹：" + system_error(errno));
    if (::rename(a.c_str(), b.c_str()) != 0) {
        const int second = errno;
        ::rename(parked.c_str(), b.c_str());
        return fail("无法替换程序文件夹：" + system_error(second));
    }
    if (::rename(parked.c_str(), a.c_str()) != 0) return fail("无法替换程序文件夹：" + system_error(errno));
    return {};
}

}  // namespace

// ---- Public functions ------------------------------------------------------------------------------

Settings default_settings() {
    Settings s;
    s.endpoint = std::string(shell_config().updater.endpoint);
    s.public_key = std::string(shell_config().updater.public_key);
    std::error_code ec;
    // /proc/self/exe links to the running executable; when it cannot be read, app_dir and exe_name
    // stay empty, which install refuses and remove_leftovers ignores.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        s.app_dir = exe.parent_path();
        s.exe_name = exe.filename();
    }
    return s;
}

// Example: "1.0.0-alpha" < "1.0.0-alpha.1" < "1.0.0-rc.1" < "1.0.0", and "1.0.0+a" against
// "1.0.0+b" gives 0 because build metadata is dropped.
std::optional<int> compare_versions(std::string_view a, std::string_view b) {
    auto va = parse_version(a), vb = parse_version(b);
    if (!va || !vb) return std::nullopt;
    for (int i = 0; i < 3; ++i)
        if (va->core[i] != vb->core[i]) return va->core[i] < vb->core[i] ? -1 : 1;
    // A pre-release comes before its release.
    if (va->pre.empty() != vb->pre.empty()) return va->pre.empty() ? 1 : -1;
    // Identifiers are compared in pairs; when all shared ones match, the shorter list comes first.
    const std::size_t n = std::min(va->pre.size(), vb->pre.size());
    for (std::size_t i = 0; i < n; ++i)
        if (int c = compare_identifiers(va->pre[i], vb->pre[i]); c != 0) return c;
    if (va->pre.size() != vb->pre.size()) return va->pre.size() < vb->pre.size() ? -1 : 1;
    return 0;
}

bool address_allowed(std::string_view url, bool allow_plain_http) {
    // Only the first 64 characters are lower-cased and inspected, so the scheme matches in any
    // case.
    const std::string u = lower_ascii(url.substr(0, std::min<std::size_t>(url.size(), 64)));
    if (u.starts_with("https://")) return url.size() > 8;
    if (!allow_plain_http || !u.starts_with("http://")) return false;
    return net::is_loopback_authority(std::string_view(u).substr(7));
}

Result<std::optional<Offer>> read_feed(std::string_view text, std::string_view running) {
    // Checked before parsing, so an oversized text is never parsed.
    if (text.size() > MAX_FEED_BYTES) return fail("更新信息过大");
    auto parsed = quorl::json::parse_strict(text);
    if (!parsed) return fail("更新信息不是有效的 JSON");
    const json& feed = *parsed;
    if (!feed.is_object()) return fail("更新信息不是 JSON 对象");

    Offer offer;
    offer.current = std::string(running);
    auto version = string_field(feed, "version", true);
    if (!version) return std::unexpected(version.error());
    auto notes = string_field(feed, "notes", false);
    if (!notes) return std::unexpected(notes.error());
    auto pub_date = string_field(feed, "pub_date", false);
    if (!pub_date) return std::unexpected(pub_date.error());
    offer.version = std::move(*version);
    offer.notes = std::move(*notes);
    offer.pub_date = std::move(*pub_date);

    auto platforms = feed.find("platforms");
    // A null "platforms" counts as absent, and the entry is then read from the top level.
    if (platforms != feed.end() && !platforms->is_null()) {
        if (!platforms->is_object()) return fail("更新信息的 \"platforms\" 不是对象");
        auto entry = platforms->find(PLATFORM);
        if (entry == platforms->end()) return fail("更新信息里没有适用于 " + std::string(PLATFORM) + " 的安装包");
        if (auto read = read_entry(*entry, offer); !read) return std::unexpected(read.error());
    } else if (auto read = read_entry(feed, offer); !read) {
        return std::unexpected(read.error());
    }

    // The versions are compared only after the entry has been read, so a broken entry is an error
    // even when nothing newer is offered.
    auto order = compare_versions(offer.version, running);
    if (!order) return fail("更新信息里的版本号无效：" + utf8::sanitize(offer.version.substr(0, 64)));
    // An equal or older version means no update, not an error.
    if (*order <= 0) return std::optional<Offer>();
    return std::optional<Offer>(std::move(offer));
}

Result<std::optional<Offer>> check(const Settings& settings, std::string_view running) {
    if (!address_allowed(settings.endpoint, settings.allow_plain_http)) return fail("更新地址必须使用 HTTPS");
    net::init_curl_once();
    net::CurlHandle h;
    if (!h.curl) return fail("下载组件无法初始化");
    // The reply is held to MAX_FEED_BYTES; its too_large flag is read before the result code, so
    // an oversized feed is reported as such.
    net::CappedBody reply{MAX_FEED_BYTES};
    common_options(h.curl, settings.endpoint, settings.allow_plain_http);
    // The whole feed transfer gets 60 seconds; the package download has only the stall limit.
    curl_easy_setopt(h.curl, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(h.curl, CURLOPT_WRITEFUNCTION, net::append_capped);
    curl_easy_setopt(h.curl, CURLOPT_WRITEDATA, &reply);
    const CURLcode code = curl_easy_perform(h.curl);
    if (reply.too_large) return fail("更新信息过大");
    if (code != CURLE_OK) return fail(curl_text(code, h.curl));
    return read_feed(reply.body, running);
}

Result<fs::path> install(const Settings& settings, const Offer& offer, const Progress& progress) {
    // Nothing is fetched before the key, the signature's form and the address are known to be sound.
    auto key = minisign::parse_public_key_base64(settings.public_key);
    if (!key) return fail("更新公钥无效，无法校验签名", VERIFY);
    auto signature = minisign::parse_feed_signature(offer.signature);
    if (!signature) return fail("更新包的签名无效：" + signature.error().message(), VERIFY);
    if (!address_allowed(offer.url, settings.allow_plain_http))
        return fail("更新包的地址没有使用 HTTPS，已拒绝下载", VERIFY);
    if (settings.app_dir.empty() || settings.exe_name.empty()) return fail("找不到程序所在的文件夹");

    // From here on Scratch removes the staging folder on every return, success included.
    auto staging_dir = make_staging(settings.app_dir);
    if (!staging_dir) return std::unexpected(staging_dir.error());
    Scratch staging(*staging_dir);
    const fs::path package = staging.path() / "package.zip";

    if (auto got = download(settings, offer, package, progress); !got) return std::unexpected(got.error());
    // The file is read with offer.size as the bound. Size, hash and signature are then checked
    // over these bytes in memory, the same bytes unpack uses, so a change to the file after the
    // checks has no effect.
    auto bytes = files::read_bounded(package, offer.size);
    if (!bytes) return fail("无法读回下载的更新包：" + bytes.error().message());
    if (bytes->size() != offer.size || sha256_hex(*bytes) != offer.sha256)
        return fail("更新包与更新信息里的大小或 SHA-256 不符", VERIFY);
    if (auto verified = minisign::verify(*key, *signature, *bytes); !verified)
        return fail("更新包签名校验失败：" + verified.error().message(), VERIFY);

    // Verified: from here on the package's content is the maker's.
    if (!has_marker(settings.app_dir))
        return fail("当前程序不是从可更新的程序文件夹运行的（" + settings.app_dir.string() + "）");
    const fs::path fresh = staging.path() / "app";
    if (auto unpacked = unpack(*bytes, fresh); !unpacked) return std::unexpected(unpacked.error());
    // The bytes are cleared only after unpack, because its zip source reads straight from them.
    bytes->clear();
    std::error_code ec;
    fs::remove(package, ec);
    // A package without the marker would give an application folder that a later install refuses
    // to replace.
    if (!has_marker(fresh)) return fail("更新包里缺少程序文件夹的标记文件 " + std::string(APP_MARKER));
    const fs::path new_exe = fresh / settings.exe_name;
    struct stat st {};
    // stat follows links, but unpack creates none; the executable must be a regular file with the
    // owner's execute bit.
    if (::stat(new_exe.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & S_IXUSR))
        return fail("更新包里缺少可执行的 " + settings.exe_name.string());

    // The version an earlier install replaced goes now; anything else of that name is not ours.
    const fs::path previous = previous_path(settings.app_dir);
    // symlink_status does not follow links, so a link counts as present even when it points
    // nowhere.
    if (fs::exists(fs::symlink_status(previous, ec))) {
        // has_marker follows a link, so a link to a marked folder would pass it; the link test
        // refuses that case too, so remove_all never runs on a link.
        if (!has_marker(previous) || fs::is_symlink(fs::symlink_status(previous, ec)))
            return fail("程序文件夹旁已有不认识的 " + previous.filename().string() + "，没有替换");
        fs::remove_all(previous, ec);
        if (ec) return fail("无法移走上一次更新留下的旧版本：" + ec.message());
    }
    // After the swap app_dir holds the new version and fresh holds the running one.
    if (auto swapped = exchange(fresh, settings.app_dir); !swapped) return std::unexpected(swapped.error());
    // `fresh` now holds the running version: kept beside the new one until that has started.
    if (::rename(fresh.c_str(), previous.c_str()) != 0) {
        const int err = errno;
        (void)exchange(fresh, settings.app_dir);
        return fail("无法保留旧版本：" + system_error(err));
    }
    // The same path as before the install, which now names the new executable.
    return settings.app_dir / settings.exe_name;
}

Result<void> roll_back(const fs::path& app_dir) {
    const fs::path previous = previous_path(app_dir);
    // Only a marked folder is swapped in, so a stray ".<dir>.previous" is never installed.
    if (!has_marker(previous)) return fail("没有可以恢复的旧版本");
    // exchange puts the replaced version back into app_dir and the failed one at previous; a
    // failed removal of that one is ignored.
    if (auto swapped = exchange(previous, app_dir); !swapped) return swapped;
    std::error_code ec;
    fs::remove_all(previous, ec);
    return {};
}

void remove_leftovers(const fs::path& app_dir) {
    // An empty app_dir, as default_settings leaves it on failure, does nothing.
    if (app_dir.empty()) return;
    std::error_code ec;
    const fs::path previous = previous_path(app_dir);
    if (fs::is_directory(fs::symlink_status(previous, ec)) && has_marker(previous)) fs::remove_all(previous, ec);
    const std::string prefix = "." + app_dir.filename().string() + std::string(STAGING_INFIX);
    // The walk stops at the first error, and every error is ignored.
    for (fs::directory_iterator it(app_dir.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The name must have exactly six characters after the prefix, the count mkdtemp fills in,
        // and must be a real folder rather than a link.
        if (name.starts_with(prefix) && name.size() == prefix.size() + 6 &&
            it->symlink_status(ec).type() == fs::file_type::directory) {
            std::error_code rm;
            fs::remove_all(it->path(), rm);
        }
    }
}

}  // namespace quorl::desktop::update
