// The application's own data files in its data directory (settings.json, dict.txt): reading one
// whole, and keeping one that cannot be read instead of writing over it.
#pragma once

#include <filesystem>
#include <string>

#include "quorl/error.h"

namespace quorl::desktop {

// How reading a data file went: its text, or that there is none, or why it cannot be read (too
// large, not a regular file, not UTF-8 text, no permission).
struct DataFileRead {
    enum Outcome { Text, Missing, Unreadable } outcome;
    std::string text_or_reason;
};
DataFileRead read_data_file(const std::filesystem::path& path);

// Where a data file's bytes go: the file itself, or, when it is a symbolic link (a settings file kept
// with the user's other configuration and linked here), the file the link leads to, through any chain
// of links; a link to nothing leads to the path it names.
std::filesystem::path data_file_target(const std::filesystem::path& path);

// Writes a data file whole (data_file_target, its folder created first, atomically, owner-only). The
// error is the user's message: a data folder the user did not choose is not to be "changed": a
// read-only disk or a folder without write permission is named as such.
Result<void> write_data_file(const std::filesystem::path& path, std::string_view text);

// Moves a data file that cannot be read aside, to the first of FILE.bak, FILE.bak2, … that does not
// exist yet (an older backup is never replaced): the user's own words in it are kept for them, and
// the next save does not overwrite them. The new path, or the system's reason it could not be moved.
Result<std::filesystem::path> keep_aside(const std::filesystem::path& path);

}  // namespace quorl::desktop
