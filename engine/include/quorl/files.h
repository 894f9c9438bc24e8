// Reading untrusted files and writing data files safely.
//
// Every file that enters from outside (documents, mapping and scheme files, settings, the dictionary)
// is read through read_bounded or read_text: only regular files are read (a FIFO, a device or a folder
// is refused without blocking, because the file is opened non-blocking), the size is checked against a
// cap before anything is allocated, and interrupted reads are resumed. The caps callers use live here.
//
// Every data file the application writes goes through write_atomic: the bytes go to a temporary file
// in the target's folder, are flushed to disk and then renamed over the target, so the target holds
// either its old content or all of the new one, never a half-written file. Files that can hold real
// values are created readable by the owner only (0600, the default).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <sys/types.h>
#include <utility>

#include "quorl/error.h"

namespace quorl::files {

// Caps for files read whole. Each refusal names the file and the cap.
inline constexpr std::uint64_t kMaxTextFile = 64ull << 20;       // text, mapping, scheme, settings, dictionary
inline constexpr std::uint64_t kMaxDocumentFile = 512ull << 20;  // an opened document (Office, PDF, image)
// The text of one document, and any text given to detection: what detecting it costs grows with its
// size, so a larger one is refused before detection (a small workbook can show one long cell a million
// times).
inline constexpr std::uint64_t kMaxDocumentText = 64ull << 20;

// The whole content of the regular file at `path`, at most `cap` bytes. Errors: the file cannot be
// opened (NotFound when it does not exist), is not a regular file, or is larger than `cap` (TooLarge).
Result<std::string> read_bounded(const std::filesystem::path& path, std::uint64_t cap);

struct TextRead {
    std::string text;               // valid UTF-8
    bool replaced_invalid = false;  // some bytes were not UTF-8 and became U+FFFD
};

// read_bounded, then the bytes as UTF-8 text: ill-formed sequences become U+FFFD and the caller learns
// that it happened (to tell the user once).
Result<TextRead> read_text(const std::filesystem::path& path, std::uint64_t cap = kMaxTextFile);

// Writes `bytes` to `path` atomically with the permission bits `mode`. The folder must exist. On
// failure the temporary file is removed and the target is untouched.
Result<void> write_atomic(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0600);

// A regular file of at most `cap` bytes mapped into memory read-only, for large files of our own that
// are read once (the saved scanner): no copy is made of them. The same checks and errors as
// read_bounded. The bytes must not be used after the object goes; a file cut short by another program
// while mapped makes reading past its new end fault, so keep the mapping only as long as the reading.
class MappedFile {
public:
    static Result<MappedFile> open(const std::filesystem::path& path, std::uint64_t cap);
    MappedFile(MappedFile&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    std::string_view bytes() const { return {static_cast<const char*>(data_), size_}; }

private:
    MappedFile(void* data, std::size_t size) : data_(data), size_(size) {}
    void* data_ = nullptr;  // null for an empty file
    std::size_t size_ = 0;
};

// The same for a file written piece by piece (one too large to hold in memory): the pieces go to a
// temporary file beside the target, and commit() flushes it to disk and renames it over the target.
// A file that is never committed is removed when it goes; the target stays as it was. Errors name the
// target ("无法写入 {path}") with the system's reason.
//
// The temporary has no name while it is written (an unnamed file of the target's folder) where the
// file system and /proc allow it, so a process killed halfway leaves nothing behind; it is named
// ".quorl-write-XXXXXX" only for the moment before the rename, or for the whole write on a file
// system without unnamed files. A writer holds its temporary locked (flock) until the rename, and
// creating one first removes the stale temporaries of its folder (sweep_stale_temporaries).
class AtomicFile {
public:
    static Result<AtomicFile> create(const std::filesystem::path& path, mode_t mode = 0600);
    AtomicFile(AtomicFile&& other) noexcept;
    AtomicFile& operator=(AtomicFile&&) = delete;
    ~AtomicFile();

    Result<void> write(std::string_view bytes);
    Result<void> commit();

private:
    AtomicFile(std::filesystem::path path, std::string temp, int fd, std::filesystem::path folder)
        : path_(std::move(path)), temp_(std::move(temp)), fd_(fd), folder_(std::move(folder)) {}
    Result<void> failed(int error);
    std::filesystem::path path_;
    std::string temp_;  // empty while the temporary has no name
    int fd_ = -1;
    std::filesystem::path folder_;
};

// Removes from `folder` the temporaries ".quorl-write-XXXXXX" of writes that did not finish (a process
// killed or crashed halfway: they may hold real values): those of this user that no writer holds
// locked and that were last written to at least two seconds ago. Never fails; what cannot be looked
// at stays.
void sweep_stale_temporaries(const std::filesystem::path& folder);

// Output whose place is not known yet (a blacked-out copy is made before the user names it), kept on
// disk rather than in memory: an unnamed temporary file in the system's temporary folder, readable by
// the owner only and unlinked at once, so that nothing is left behind however the program ends.
class Spool {
public:
    // "无法创建临时文件：{why}".
    static Result<Spool> create();
    Spool(Spool&& other) noexcept : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}
    Spool& operator=(Spool&& other) noexcept;
    ~Spool();

    // "无法写入临时文件：{why}" (a full disk, say).
    Result<void> write(std::string_view bytes);
    std::uint64_t size() const { return size_; }
    // Everything written, saved at `path` through AtomicFile.
    Result<void> save(const std::filesystem::path& path, mode_t mode = 0600) const;

private:
    explicit Spool(int fd) : fd_(fd) {}
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// What a failed system call on a file means, for the user: Chinese, with what to do where it is
// clear ("没有权限…", "磁盘空间不足…"). `e` is an errno value; one without its own text is named by
// its number.
std::string system_error_text(int e);

// True when both paths name the same existing file (same device and inode): a hard link, a symbolic
// link or another spelling of the path all count. False when either does not exist.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace quorl::files
