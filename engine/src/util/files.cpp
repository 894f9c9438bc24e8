#include "quorl/files.h"

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <utility>
#include <unistd.h>
#include <vector>

#include "quorl/utf8.h"

namespace quorl::files {

namespace fs = std::filesystem;

namespace {

std::string errno_text(int e) { return system_error_text(e); }

// A refusal with the file named outside and the reason inside, so that a caller can show either.
std::unexpected<Error> refuse(const fs::path& path, std::string reason, Error::Code code = Error::Code::Generic) {
    return std::unexpected(Error(std::move(reason), code).context("无法读取 " + path.string()));
}

std::string size_text(std::uint64_t bytes) {
    if (bytes >= (1ull << 20) && bytes % (1ull << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= (1ull << 10) && bytes % (1ull << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " 字节";
}

// Closes a descriptor on every way out.
struct Fd {
    int fd;
    Fd(int d) : fd(d) {}
    Fd(Fd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

std::unexpected<Error> too_large(const fs::path& path, std::uint64_t cap) {
    return refuse(path, "文件大小超过 " + size_text(cap) + " 的上限", Error::Code::TooLarge);
}

}  // namespace

std::string system_error_text(int e) {
    switch (e) {
        case ENOENT: return "文件或文件夹不存在";
        case EACCES:
        case EPERM: return "没有权限，请换一个位置或检查文件的权限";
        case ENOSPC:
        case EDQUOT: return "磁盘空间不足，请清理出空间后重试";
        case EROFS: return "这个位置只能读不能写，请换一个位置";
        case EISDIR: return "这是一个文件夹，不是文件";
        case ENOTDIR: return "路径里有一段不是文件夹";
        case ENAMETOOLONG: return "文件名或路径太长，请换一个短一些的";
        case EEXIST: return "已经有同名的文件或文件夹";
        case EBUSY:
        case ETXTBSY: return "文件正被其他程序使用，请关闭它后重试";
        case EIO: return "读写磁盘时出错，请检查磁盘或 U 盘是否还连着";
        case EMFILE:
        case ENFILE: return "同时打开的文件太多，请稍后重试";
        case ELOOP: return "路径里的链接绕成了圈";
        case EXDEV: return "不能在两个磁盘之间直接移动，请换一个位置";
        default: return "系统错误（错误码 " + std::to_string(e) + "）";
    }
}

namespace {

// The regular file at `path` opened for reading, and its size, which is at most `cap`.
Result<std::pair<Fd, std::uint64_t>> open_regular(const fs::path& path, std::uint64_t cap) {
    // Non-blocking, so that opening a FIFO without a writer does not wait; the type check follows.
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (file.fd < 0) {
        const int e = errno;
        return refuse(path, errno_text(e), e == ENOENT ? Error::Code::NotFound : Error::Code::Generic);
    }
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) return refuse(path, errno_text(errno));
    if (S_ISDIR(st.st_mode)) return refuse(path, errno_text(EISDIR));
    if (!S_ISREG(st.st_mode)) return refuse(path, "不是普通文件");
    if (static_cast<std::uint64_t>(st.st_size) > cap) return too_large(path, cap);
    return std::pair<Fd, std::uint64_t>(std::move(file), static_cast<std::uint64_t>(st.st_size));
}

}  // namespace

Result<std::string> read_bounded(const fs::path& path, std::uint64_t cap) {
    auto opened = open_regular(path, cap);
    if (!opened) return std::unexpected(std::move(opened.error()));
    const Fd& file = opened->first;

    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(opened->second));
    char buffer[1 << 16];
    while (true) {
        const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return refuse(path, errno_text(errno));
        }
        if (n == 0) break;
        // The file may grow while it is read: the cap holds for what is actually read.
        if (bytes.size() + static_cast<std::size_t>(n) > cap) return too_large(path, cap);
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

Result<MappedFile> MappedFile::open(const fs::path& path, std::uint64_t cap) {
    auto opened = open_regular(path, cap);
    if (!opened) return std::unexpected(std::move(opened.error()));
    const auto size = static_cast<std::size_t>(opened->second);
    if (size == 0) return MappedFile(nullptr, 0);
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, opened->first.fd, 0);
    if (data == MAP_FAILED) return refuse(path, errno_text(errno));
    return MappedFile(data, size);
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        if (data_) ::munmap(data_, size_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

MappedFile::~MappedFile() {
    if (data_) ::munmap(data_, size_);
}

Result<TextRead> read_text(const fs::path& path, std::uint64_t cap) {
    auto bytes = read_bounded(path, cap);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    TextRead out;
    if (utf8::is_valid(*bytes)) {
        out.text = std::move(*bytes);
    } else {
        out.text = utf8::sanitize(*bytes);
        out.replaced_invalid = true;
    }
    return out;
}

namespace {

// Writes all of `bytes` to `fd`, resuming after interruptions; the error number of a failure.
int write_all(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return 0;
}

std::unexpected<Error> cannot_write(const fs::path& path, int e) {
    return std::unexpected(Error(errno_text(e)).context("无法写入 " + path.string()));
}

}  // namespace

namespace {

constexpr std::string_view TEMP_PREFIX = ".quorl-write-";
constexpr std::size_t TEMP_RANDOM = 6;  // the X's of mkostemp
// A temporary younger than this may belong to a writer that has named it but not locked it yet.
constexpr auto STALE_AGE = std::chrono::seconds(2);

bool is_temp_name(std::string_view name) {
    return name.size() == TEMP_PREFIX.size() + TEMP_RANDOM && name.starts_with(TEMP_PREFIX);
}

// Whether this process can give an unnamed file a name (linkat through /proc, which needs no
// privilege, unlike AT_EMPTY_PATH).
bool can_name_unnamed() {
    static const bool yes = ::access("/proc/self/fd", X_OK) == 0;
    return yes;
}

// A fresh temporary name beside the target: the prefix and six random letters.
std::string temp_name() {
    static constexpr char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t x = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                      (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull) ^ (static_cast<std::uint64_t>(::getpid()) << 32);
    std::string name(TEMP_PREFIX);
    for (std::size_t i = 0; i < TEMP_RANDOM; ++i) {
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdull;
        x ^= x >> 29;
        name += LETTERS[x % (sizeof LETTERS - 1)];
    }
    return name;
}

}  // namespace

void sweep_stale_temporaries(const fs::path& folder) {
    Fd dir{::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd < 0) return;
    const int listing_fd = ::dup(dir.fd);
    if (listing_fd < 0) return;
    DIR* listing = ::fdopendir(listing_fd);
    if (!listing) {
        ::close(listing_fd);
        return;
    }
    const auto now = std::chrono::system_clock::now();
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing))
        if (is_temp_name(entry->d_name)) names.emplace_back(entry->d_name);
    ::closedir(listing);
    for (const std::string& name : names) {
        Fd temp{::openat(dir.fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
        if (temp.fd < 0) continue;
        struct stat st {};
        if (::fstat(temp.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        const auto modified = std::chrono::system_clock::time_point(std::chrono::seconds(st.st_mtim.tv_sec)) +
                              std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                  std::chrono::nanoseconds(st.st_mtim.tv_nsec));
        if (now - modified < STALE_AGE) continue;
        // A writer holds its temporary locked until it is renamed: one that can be locked has no writer.
        if (::flock(temp.fd, LOCK_EX | LOCK_NB) != 0) continue;
        // Still the same file under that name (not renamed away and replaced meanwhile).
        struct stat now_there {};
        if (::fstatat(dir.fd, name.c_str(), &now_there, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (now_there.st_dev != st.st_dev || now_there.st_ino != st.st_ino) continue;
        ::unlinkat(dir.fd, name.c_str(), 0);
    }
}

Result<AtomicFile> AtomicFile::create(const fs::path& path, mode_t mode) {
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    // Temporaries of writes that were killed halfway may hold real values: they go first.
    sweep_stale_temporaries(folder);
    // Written unnamed where the system allows it, so that a write killed halfway leaves nothing; it
    // gets a hidden name beside the target (the rename stays within one file system) only to be
    // renamed over the target. Locked first, so that no sweep takes a live writer's file.
    if (can_name_unnamed()) {
        const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) {
            AtomicFile file(path, std::string(), fd, folder);
            if (::flock(fd, LOCK_EX) != 0 || ::fchmod(fd, mode) != 0)
                return std::unexpected(file.failed(errno).error());
            return file;
        }
        // EOPNOTSUPP, EISDIR or EINVAL: a file system without unnamed files; any other error shows
        // again below.
    }
    std::string temp = (folder / ".quorl-write-XXXXXX").string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // created with mode 0600
    if (fd < 0) return cannot_write(path, errno);
    AtomicFile file(path, std::move(temp), fd, folder);
    if (::flock(fd, LOCK_EX) != 0 || ::fchmod(fd, mode) != 0) return std::unexpected(file.failed(errno).error());
    return file;
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : path_(std::move(other.path_)), temp_(std::move(other.temp_)), fd_(std::exchange(other.fd_, -1)),
      folder_(std::move(other.folder_)) {
    other.temp_.clear();
}

AtomicFile::~AtomicFile() {
    if (!temp_.empty()) ::unlink(temp_.c_str());
    if (fd_ >= 0) ::close(fd_);
}

Result<void> AtomicFile::failed(int error) {
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    return cannot_write(path_, error);
}

Result<void> AtomicFile::write(std::string_view bytes) {
    if (fd_ < 0) return cannot_write(path_, EBADF);
    if (const int e = write_all(fd_, bytes); e != 0) return failed(e);
    return {};
}

Result<void> AtomicFile::commit() {
    if (fd_ < 0) return cannot_write(path_, EBADF);
    if (::fsync(fd_) != 0) return failed(errno);
    if (temp_.empty()) {
        // Unnamed until now: a hidden name, still locked, for the moment until the rename.
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        for (int attempt = 0;; ++attempt) {
            std::string candidate = (folder_ / temp_name()).string();
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                temp_ = std::move(candidate);
                break;
            }
            if (errno != EEXIST || attempt >= 100) return failed(errno);
        }
    }
    if (::rename(temp_.c_str(), path_.c_str()) != 0) return failed(errno);
    temp_.clear();
    // The lock goes with the descriptor, after the rename: no sweep saw the file unlocked under its
    // temporary name. The data is on disk already (fsync).
    ::close(std::exchange(fd_, -1));
    return {};
}

Result<void> write_atomic(const fs::path& path, std::string_view bytes, mode_t mode) {
    auto file = AtomicFile::create(path, mode);
    if (!file) return std::unexpected(std::move(file.error()));
    if (auto written = file->write(bytes); !written) return written;
    return file->commit();
}

Result<Spool> Spool::create() {
    std::string temp = (fs::temp_directory_path() / "quorl-spool-XXXXXX").string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // created with mode 0600
    if (fd < 0) return fail("无法创建临时文件：" + errno_text(errno));
    ::unlink(temp.c_str());
    return Spool(fd);
}

Spool& Spool::operator=(Spool&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = other.size_;
    }
    return *this;
}

Spool::~Spool() {
    if (fd_ >= 0) ::close(fd_);
}

Result<void> Spool::write(std::string_view bytes) {
    if (const int e = write_all(fd_, bytes); e != 0) return fail("无法写入临时文件：" + errno_text(e));
    size_ += bytes.size();
    return {};
}

Result<void> Spool::save(const fs::path& path, mode_t mode) const {
    auto file = AtomicFile::create(path, mode);
    if (!file) return std::unexpected(std::move(file.error()));
    std::string buffer(1 << 20, '\0');
    for (std::uint64_t at = 0; at < size_;) {
        const ssize_t n =
            ::pread(fd_, buffer.data(), std::min<std::uint64_t>(buffer.size(), size_ - at), static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail("无法读取临时文件：" + errno_text(n < 0 ? errno : EIO));
        if (auto written = file->write(std::string_view(buffer.data(), static_cast<std::size_t>(n))); !written)
            return written;
        at += static_cast<std::uint64_t>(n);
    }
    return file->commit();
}

bool same_file(const fs::path& a, const fs::path& b) {
    struct stat sa {
    }, sb{};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace quorl::files
