// File kinds by extension (file_kind.cpp), as opening reads them.
#pragma once

#include <filesystem>
#include <string>

namespace quorl::office {

// The lower-cased extension of a path as FileKind::of reads it (empty when there is none).
std::string lower_extension(const std::filesystem::path& path);

}  // namespace quorl::office
