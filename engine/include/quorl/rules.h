// The rule detectors: pattern-, checksum- and word-list-based finders of personal data.
//
// rules::detect runs every rule pass over a text in a fixed order and returns their hits (source Rule)
// unsorted; overlapping and repeated hits are normal and are settled later by span resolution. The
// function is pure and thread-safe: the only shared data are compile-once patterns.
#pragma once

#include <vector>

#include "quorl/char_text.h"
#include "quorl/kinds.h"

namespace quorl::rules {

std::vector<Span> detect(const CharText& text);

}  // namespace quorl::rules
