// The rule hub's own passes, each defined in its file of this folder; hub.cpp holds their order (the
// step numbers below). Every pass appends Rule spans to `out` and never removes, reorders or changes
// what is already there (the landline extensions of the last step are the one exception: they move
// the ends of Landline spans). The passes of other modules the hub runs are declared in
// detect/detectors.h.
#pragma once

#include <vector>

#include "quorl/char_text.h"
#include "quorl/kinds.h"
#include "detect/detectors.h"
#include "detect/patterns.h"

namespace quorl::rules {

using Spans = std::vector<Span>;

// numbers.cpp — digit runs and parenthesised landlines (steps 1–2)
void digit_runs(const CharText& t, Spans& out);
void parenthesised_landlines(const CharText& t, Spans& out);
// simple.cpp — e-mail, credit code, passport, plates, IP, WeChat, QQ (step 3)
void simple_identifiers(const CharText& t, Spans& out);
// addresses.cpp — full addresses (step 4), estates (10), court branches (14), village groups (15),
// labelled addresses (16), communities (17)
void full_addresses(const CharText& t, Spans& out);
void estates(const CharText& t, Spans& out);
void court_branches(const CharText& t, Spans& out);
void village_groups(const CharText& t, Spans& out);
void labeled_addresses(const CharText& t, Spans& out);
void communities(const CharText& t, Spans& out);
// persons.cpp — Chinese person names (step 5); its label questions are in detect/detectors.h
void person_names(const CharText& t, Spans& out);
// person_lines.cpp — names that a line's shape gives away (chat speakers, @-mentions, the heads of
// numbered items, lists after a person label); run by person_names
void person_lines(const CharText& t, Spans& out);
// documents.cpp — case, document, contract and reference numbers (step 6)
void documents(const CharText& t, Spans& out);
// lists.cpp — masked numbers (7), number lists (9), masked persons (11), dotted names (12),
// bank short names (13), attendee lists (18), landline extensions (20)
void masked_numbers(const CharText& t, Spans& out);
void number_lists(const CharText& t, Spans& out);
void masked_persons(const CharText& t, Spans& out);
void dotted_names(const CharText& t, Spans& out);
void bank_short_names(const CharText& t, Spans& out);
void attendee_lists(const CharText& t, Spans& out);
void landline_extensions(const CharText& t, Spans& out);
// tab_tables.cpp — tables with tab, bar or comma separated cells (step 8)
namespace tab_tables {
void detect(const CharText& t, Spans& out);
}

}  // namespace quorl::rules
