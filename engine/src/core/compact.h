// Text compaction: a copy of a text with spaced-out characters closed up and hard-wrapped lines
// joined, plus a map from each character of the copy to the input character it is.
//
// The pipeline runs the text detectors once more on the copy and maps their hits back: a copy range
// [s, e) with s < e is the input range [map[s], map[e-1] + 1). The input itself never changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorl {

struct Compacted {
    std::string text;
    std::vector<std::uint32_t> map;  // one entry per character of `text`, strictly increasing
};

// Nothing when compaction would not change the text. With `compact` false only spaced-out lines
// are closed up; line breaks all stay.
std::optional<Compacted> compact_text(const std::vector<char32_t>& chars, bool compact);
// The same as the map alone: the copy's characters are chars[map[j]], so a caller that has the input's
// characters needs no copy of the text.
std::optional<std::vector<std::uint32_t>> compact_map(const std::vector<char32_t>& chars, bool compact);
// The line-by-line work: spaced lines closed up, and (when aggressive) wrapped lines joined.
std::optional<Compacted> compact_inner(const std::vector<char32_t>& chars, bool aggressive);

}  // namespace quorl
