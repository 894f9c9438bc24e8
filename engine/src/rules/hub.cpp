// The rule hub: every rule pass in its fixed order over one text, appending to one list.
#include <array>

#include "passes.h"
#include "quorl/rules.h"

namespace quorl::rules {
namespace {

using Pass = void (*)(const CharText&, Spans&);

// The passes in the order they run. The rule passes come first; then the four detector families,
// identity numbers first and quantities last; the landline extensions run last of all.
constexpr std::array<Pass, 23> PASSES = {
    digit_runs,          parenthesised_landlines,
    simple_identifiers,  full_addresses,
    person_names,        documents,
    masked_numbers,      tab_tables::detect,
    number_lists,        estates,
    masked_persons,      dotted_names,
    bank_short_names,    court_branches,
    village_groups,      labeled_addresses,
    communities,         attendee_lists,
    ids::detect,         names::detect,
    en::detect,          quantities::detect,
    landline_extensions,  // last, so it sees every Landline span
};

}  // namespace

std::vector<Span> detect(const CharText& t) {
    const ScanScope scope(t);  // one character index of the text for every pass's searches
    Spans out;
    for (const Pass pass : PASSES) pass(t, out);
    return out;  // unsorted (quorl/rules.h)
}

}  // namespace quorl::rules
