#include "app/files.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "quorl/utf8.h"

namespace quorl::desktop {

namespace {

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

}  // namespace

std::error_code write_file_atomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    // A hidden name beside the target: the rename stays within one file system.
    std::string temp = (folder / ".quorl-write-XXXXXX").string();
    const int fd = mkstemp(temp.data());  // created with mode 0600
    if (fd < 0) return last_error();

    auto give_up = [&](std::error_code ec) {
        ::close(fd);
        ::unlink(temp.c_str());
        return ec;
    };
    if (::fchmod(fd, mode) != 0) return give_up(last_error());
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return give_up(last_error());
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) return give_up(last_error());
    if (::close(fd) != 0) {
        const std::error_code ec = last_error();
        ::unlink(temp.c_str());
        return ec;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const std::error_code ec = last_error();
        ::unlink(temp.c_str());
        return ec;
    }
    return {};
}

Result<std::string> read_text_limited(const std::filesystem::path& path, std::uintmax_t cap) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return fail(last_error().message());
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st{};
    if (::fstat(fd, &st) != 0) return fail(last_error().message());
    if (!S_ISREG(st.st_mode)) return fail("不是普通文件");
    if (static_cast<std::uintmax_t>(st.st_size) > cap) return fail("文件太大");
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return fail(last_error().message());
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (bytes.size() > cap) return fail("文件太大");  // it grew while being read
    }
    if (!utf8::is_valid(bytes)) return fail("文件不是 UTF-8 文本");
    return bytes;
}

}  // namespace quorl::desktop
