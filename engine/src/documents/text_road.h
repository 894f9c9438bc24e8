// The text road (text_road.cpp): text files opened as they are, and written with the edits applied
// (office_write.h: apply_text).
#pragma once

#include <filesystem>

#include "quorl/error.h"
#include "quorl/office.h"

namespace quorl::office {

// A text file: its bytes as the document text. "文件不是 UTF-8 文本" (with the reader's message, or
// "文件的字节不是有效的 UTF-8") when it cannot be read or is not UTF-8.
Result<OfficeDoc> open_text(const std::filesystem::path& path);

}  // namespace quorl::office
