// The organisation detector: the suffix rule, then (optionally) the built-in list of names.
//
// suffix_rule finds Chinese organisation names by their ending (有限公司, 银行, 医院, 委员会, 局 …): one
// pattern proposes a run of name characters that ends in a suffix, and a fixed chain of trims and filters
// moves the candidate's start and end and drops common phrases, titles, quantities, generic references
// ("贵公司", "三家公司") and shop words. The built-in list (the gazetteer) holds well-known names, full and
// short, matched leftmost-longest with ASCII letters in either case.
//
// Both are pure functions of the text; their only shared data are compile-once patterns and the list's
// matcher, built on first use (thread-safe) and then read-only. Hits are unsorted and may overlap: span
// resolution settles them with every other detector's.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "quorl/aho_corasick.h"
#include "quorl/char_text.h"
#include "quorl/kinds.h"
#include "detect/detectors.h"
#include "detect/patterns.h"

namespace quorl::orgs {

// detect (the organisation pass), description_before_name and is_description, which the pipeline
// calls, are declared in detect/detectors.h.

// Org spans (source Rule) in the order of the pattern's matches; where one match holds two names joined
// by 和, the left one comes first.
std::vector<Span> suffix_rule(const CharText& text);

// The built-in list: its names in file order (duplicates kept) and a matcher whose word i is names[i].
struct Gazetteer {
    AhoCorasick matcher;
    std::vector<std::string> names;
};
// Built on first use from the embedded text; a list that cannot be built is a programming error (Panic).
const Gazetteer& gazetteer();
// The embedded list text.
std::string_view gazetteer_text();
// The names of a list text: lines end at '\n' (a '\r' before it is dropped); a line whose first byte is
// '#' is a comment; other lines are split at '|', each piece trimmed of Unicode white space, empty pieces
// dropped.
std::vector<std::string> parse_gazetteer(std::string_view text);

}  // namespace quorl::orgs
