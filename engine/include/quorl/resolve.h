// Span resolution: from the raw candidates of every detector to the final hits of one text.
//
// Detectors over-generate: their candidates overlap, nest, repeat, carry stray white space and
// include non-entities (titles, form labels, "三家公司", "贵公司"). resolve() settles them in one fixed
// sequence of steps:
//   1-4  boundary edits: an organisation after 被告/原告 loses its 告, recogniser hits are cut at tabs,
//        white space is trimmed, an organisation that starts inside a rule person starts after it;
//   5    the plausibility filter (plausible() below);
//   6    a stable sort by kind priority (identity numbers first, numbers and regions last), longest
//        first within one priority;
//   7    greedy claiming: each char of the text goes to the first span that claims it; a later span of
//        the same kind grows the owner, others keep only a long enough free run, and an address may
//        keep several free pieces that look like places;
//   8-14 department and room-number extensions, merging of touching organisations and addresses,
//        boundary repairs, address tails and the final organisation filter.
// The result lists non-overlapping spans in order of start.
//
// Candidates that do not lie inside the text (end past the char count) are skipped, as are empty or
// inverted ones (start >= end): a stale list never makes resolution index out of range.
//
// Both functions are pure and thread-safe; the only shared data are immutable word lists and
// compile-once patterns.
#pragma once

#include <vector>

#include "quorl/char_text.h"
#include "quorl/kinds.h"

namespace quorl {

// Settles the candidates of one text into the final list of hits, ordered by start.
std::vector<Span> resolve(std::vector<Span> candidates, const CharText& text);

// True when a Person, Address or Org candidate may stay: false for titles of officials, label words,
// generic, count-phrase and internal-department organisations, administrative-only or document-title
// addresses and similar non-entities, judged from the candidate's text and a few chars around it.
// Every other kind is plausible, and so is every hit of the user's own rules (source User). A span
// outside the text or with start >= end is never plausible.
bool plausible(const Span& span, const CharText& text);

}  // namespace quorl
