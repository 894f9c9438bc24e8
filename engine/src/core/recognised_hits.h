// How the recogniser's hits are refined against the rules' once every pass has found its own.
#pragma once

#include <vector>

#include "quorl/char_text.h"
#include "quorl/kinds.h"

namespace quorl::recognised_hits {

// The recogniser's post-processing of the hits, once every pass has found its own: edges, product
// fields, names completed and extended over their surname, rule persons it does not share,
// organisations starting after a person, and the uncertain hits that look like no name left out.
void refine(std::vector<Span>& candidates, std::vector<Span>& uncertain, const CharText& t);

// A recogniser person of the text as written that holds a space between two Chinese chars is two
// words ("记者 马伟 通讯员" read as 马伟 通): it is parted there, and a piece of one char is judged, and
// dropped, as any one-char name. A name spaced out char by char is found whole on the compacted copy.
void part_persons_at_spaces(std::vector<Span>& hits, const CharText& t);

// Whether the run of blanks around `at` (a space or an ideographic space of one line) pads a name to
// line it up in its column (王  芳, 欧阳  明辉) rather than parting two cells: one kind of blank, at most
// four columns wide, one or two Chinese chars on each side, and no wider than the runs that part that
// pair from the rest of the line.
bool pads_a_name(const CharText& t, std::size_t at);

}  // namespace quorl::recognised_hits
