// The rule hub's own passes, each defined in its file of this folder; hub.cpp holds their order.
// Every pass appends Rule spans to `out` and never removes, reorders or changes what is already there
// (the landline extensions, which run last, are the one exception: they move the ends of Landline
// spans). The passes of other modules the hub runs are declared in
// detect/detectors.h.
#pragma once

#include <vector>

#include "quorl/char_text.h"
#include "quorl/kinds.h"
#include "detect/detectors.h"
#include "detect/patterns.h"

namespace quorl::rules {

using Spans = std::vector<Span>;

// numbers.cpp — digit runs and parenthesised landlines
void digit_runs(const CharText& t, Spans& out);
void parenthesised_landlines(const CharText& t, Spans& out);
// simple.cpp — e-mail, credit code, passport, plates, IP, WeChat, QQ
void simple_identifiers(const CharText& t, Spans& out);
// addresses.cpp — full addresses, estates, court branches, village groups, labelled addresses,
// communities, and the parts before a blank that the addresses of every pass above go on from
void full_addresses(const CharText& t, Spans& out);
void estates(const CharText& t, Spans& out);
void court_branches(const CharText& t, Spans& out);
void village_groups(const CharText& t, Spans& out);
void labeled_addresses(const CharText& t, Spans& out);
void communities(const CharText& t, Spans& out);
void address_parts_before_blanks(const CharText& t, Spans& out);
// persons.cpp — Chinese person names; its label questions are in detect/detectors.h
void person_names(const CharText& t, Spans& out);
// person_lines.cpp — names that a line's shape gives away (chat speakers, @-mentions, the heads of
// numbered items, lists after a person label); run by person_names
void person_lines(const CharText& t, Spans& out);
// documents.cpp — case, document, contract and reference numbers
void documents(const CharText& t, Spans& out);
// lists.cpp — masked numbers, number lists, masked persons, dotted names, bank short names,
// attendee lists, landline extensions
void masked_numbers(const CharText& t, Spans& out);
void number_lists(const CharText& t, Spans& out);
void masked_persons(const CharText& t, Spans& out);
void dotted_names(const CharText& t, Spans& out);
void bank_short_names(const CharText& t, Spans& out);
void attendee_lists(const CharText& t, Spans& out);
void landline_extensions(const CharText& t, Spans& out);
// tab_tables.cpp — tables with tab, bar or comma separated cells
namespace tab_tables {
void detect(const CharText& t, Spans& out);
}

}  // namespace quorl::rules
