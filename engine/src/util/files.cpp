#include "quorl/files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <utility>
#include <unistd.h>

#include "quorl/utf8.h"

namespace quorl::files {

namespace fs = std::filesystem;

namespace {

std::string errno_text(int e) { return std::generic_category().message(e); }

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

// The regular file at `path` opened for reading, and its size, which is at most `cap`.
Result<std::pair<Fd, std::uint64_t>> open_regular(const fs::path& path, std::uint64_t cap) {
    // Non-blocking, so that opening a FIFO without a writer does not wait; the type check follows.
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (file.fd < 0) {
        const int e = errno;
        return refuse(path, errno_text(e), e == ENOENT ? Error::Code::NotFound : Error::Code::Generic);
    }
    struct stat st{};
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

Result<void> write_atomic(const fs::path& path, std::string_view bytes, mode_t mode) {
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const auto failed = [&](int e) {
        return std::unexpected(Error(errno_text(e)).context("无法写入 " + path.string()));
    };
    // A hidden name beside the target, so that the rename stays within one file system.
    std::string temp = (folder / ".quorl-write-XXXXXX").string();
    Fd file{::mkostemp(temp.data(), O_CLOEXEC)};  // created with mode 0600
    if (file.fd < 0) return failed(errno);
    const auto give_up = [&](int e) {
        ::unlink(temp.c_str());
        return failed(e);
    };
    if (::fchmod(file.fd, mode) != 0) return give_up(errno);
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(file.fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return give_up(errno);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(file.fd) != 0) return give_up(errno);
    const int fd = file.fd;
    file.fd = -1;
    if (::close(fd) != 0) return give_up(errno);
    if (::rename(temp.c_str(), path.c_str()) != 0) return give_up(errno);
    return {};
}

bool same_file(const fs::path& a, const fs::path& b) {
    struct stat sa{}, sb{};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace quorl::files
