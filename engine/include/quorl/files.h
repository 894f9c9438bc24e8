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
#include <sys/types.h>

#include "quorl/error.h"

namespace quorl::files {

// Caps for files read whole. Each refusal names the file and the cap.
inline constexpr std::uint64_t kMaxTextFile = 64ull << 20;      // text, mapping, scheme, settings, dictionary
inline constexpr std::uint64_t kMaxDocumentFile = 512ull << 20;  // an opened document (Office, PDF, image)
// The text of one document, and any text given to detection: what detecting it costs grows with its
// size, so a larger one is refused before detection (a small workbook can show one long cell a million
// times).
inline constexpr std::uint64_t kMaxDocumentText = 64ull << 20;

// The whole content of the regular file at `path`, at most `cap` bytes. Errors: the file cannot be
// opened (NotFound when it does not exist), is not a regular file, or is larger than `cap` (TooLarge).
Result<std::string> read_bounded(const std::filesystem::path& path, std::uint64_t cap);

struct TextRead {
    std::string text;            // valid UTF-8
    bool replaced_invalid = false;  // some bytes were not UTF-8 and became U+FFFD
};

// read_bounded, then the bytes as UTF-8 text: ill-formed sequences become U+FFFD and the caller learns
// that it happened (to tell the user once).
Result<TextRead> read_text(const std::filesystem::path& path, std::uint64_t cap = kMaxTextFile);

// Writes `bytes` to `path` atomically with the permission bits `mode`. The folder must exist. On
// failure the temporary file is removed and the target is untouched.
Result<void> write_atomic(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0600);

// True when both paths name the same existing file (same device and inode): a hard link, a symbolic
// link or another spelling of the path all count. False when either does not exist.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace quorl::files
