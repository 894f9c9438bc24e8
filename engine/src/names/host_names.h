// Host names with a listed top-level domain, found in one pass over the characters.
//
// find_host_names gives exactly the matches of the find-all iteration of HOST_NAME_PATTERN, in
// characters. The pattern itself, run by a backtracking engine, costs time quadratic in the length of
// a run of dotted labels without a top-level domain ("a.a.a.…"): every start in the run walks the
// whole run again. The scanner walks each chain of labels once and skips the starts that the walk
// has shown to fail.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorl::names {

// Labels of 1 to 63 letters, digits and inner hyphens, each followed by a dot, then a top-level
// domain of the list; case-insensitive.
inline constexpr std::string_view HOST_NAME_PATTERN =
    R"re((?i)(?:[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?\.)+(?:com\.cn|net\.cn|org\.cn|gov\.cn|edu\.cn|com|cn|net|org|io|top|xyz|info|vip|cc|tv|ai|app|tech|site|online|ltd|shop|club|wang|link))re";

// The matches of HOST_NAME_PATTERN's find-all iteration over `chars`, as [start, end) char ranges.
std::vector<std::pair<std::size_t, std::size_t>> find_host_names(std::u32string_view chars);

}  // namespace quorl::names
