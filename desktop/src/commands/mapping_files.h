// Mapping files (.qlmap): the session mapping's entries kept on disk, so that a reply to a text masked
// in an earlier run can still be restored.
//
// The file is compact UTF-8 JSON without a final line break: {"app":"quorl-desensitize","entries":
// {replacement: real value, …},"version":1}, the entries in the byte order of their replacement
// texts (mask::mapping_file_text writes it). It holds real values, so it is written readable by its
// owner only (mode 0600).
#pragma once

#include <cstdint>
#include <string>

#include "quorl/mapping.h"

namespace quorl::desktop {

// The civil date in China time (UTC+8) at a moment given in seconds since 1970-01-01 00:00:00 UTC,
// as eight digits: year, month, day ("20270101"). A moment before 1970 counts as 1970-01-01 00:00 UTC.
std::string china_date_digits(std::int64_t unix_seconds);

// Today's date in China time, as china_date_digits gives it.
std::string chrono_like_today();

// The name proposed for a new mapping file: "映射表-" + the date digits + ".qlmap".
std::string mapping_file_name(const std::string& date_digits);

}  // namespace quorl::desktop
