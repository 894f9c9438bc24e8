// The record walk of the PowerPoint 97-2003 reader, visible to its tests.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "quorl/ooxml.h"

namespace quorl::legacy {

// Where the texts of a record range go.
enum class PptContext { TopLevel, SlideList, Slide, Notes, Discard };

// What a walk gathers, shared by the whole walk.
struct PptWalk {
    std::vector<Slide> slides;
    std::vector<std::string> notes;
    // A record of the encryption session container was seen: the records are encrypted.
    bool encrypted = false;
};

// Nesting deeper than this is not walked (the top level is depth 0).
inline constexpr int kMaxPptDepth = 64;

// Walks the records in [start, end) of `stream`, appending to `walk`.
void walk_ppt(std::string_view stream, std::size_t start, std::size_t end, PptContext context, PptWalk& walk,
              int depth);

}  // namespace quorl::legacy
