// Writing documents: a text with its edits applied, and saving a written copy. The edits of masked
// and restored copies are made in mask/ (copy_edits.h); package parts are scrubbed and their links
// rewritten by the package road (package_road.h).
#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "quorl/error.h"
#include "quorl/kinds.h"
#include "quorl/office.h"

namespace quorl::office {

// `text` with `edits` applied: the characters outside the edits are copied as they are (line breaks
// and a byte-order mark included), each edit's characters are replaced by its text. The edit list
// must be ordered and free of overlaps within the text (Edit, office.h).
std::string apply_text(std::string_view text, std::span<const Edit> edits);

// Saves a written copy at `output`: refuses when `output` is the input file itself (the same path,
// or another name of the same file) and otherwise writes through files::write_atomic, so that an
// interrupted save leaves no half-written file and an existing `output` is replaced whole.
// Messages: "不能覆盖原文件，请换一个文件名" and those of write_atomic.
Result<void> save_copy(const std::filesystem::path& input, const std::filesystem::path& output, std::string_view bytes,
                       mode_t mode = 0600);

}  // namespace quorl::office
