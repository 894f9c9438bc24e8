// Writing data files so that a failure never leaves a damaged or half-written file behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <system_error>

#include "quorl/error.h"

namespace quorl::desktop {

// Writes `bytes` to `path` through a temporary file in the same folder that is flushed to disk and
// then renamed over the target, so `path` holds either its old content or all of the new. The file
// gets the permission bits `mode` (0600 for files that hold real values). The folder must exist.
// On failure the temporary file is removed and the target is untouched.
std::error_code write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                                      mode_t mode = 0600);

// Reads a regular file whole as UTF-8 text, refusing one larger than `cap` bytes (checked before
// reading), a folder, a device or a pipe (opened without blocking), and text that is not UTF-8.
// The error message is the system's description or says which of these refused the file.
Result<std::string> read_text_limited(const std::filesystem::path& path, std::uintmax_t cap);

}  // namespace quorl::desktop
