// Refusing ZIP archives whose entries share bytes (zip_overlap.cpp).
#pragma once

#include <zip.h>

#include <string_view>

#include "quorl/error.h"

namespace quorl::zip {

// Fails when two entries of `archive` (opened by libzip over `bytes`) share bytes: one local header
// named by several entries, or data that runs into another entry's. Also fails, as a damaged file,
// when the central directory libzip read cannot be found again or names no local header.
Result<void> refuse_shared_bytes(std::string_view bytes, zip_t* archive);

}  // namespace quorl::zip
