// The rule hub: every rule pass in its fixed order over one text, appending to one list.
#include <array>

#include "passes.h"
#include "quorl/rules.h"

namespace quorl::rules {
namespace {

using Pass = void (*)(const CharText&, Spans&);

// The passes in the order they run; the numbers are the steps named in the passes' comments (step 19
// is the four detector families, identity numbers first and quantities last).
constexpr std::array<Pass, 23> PASSES = {
    digit_runs,               // 1
    parenthesised_landlines,  // 2
    simple_identifiers,       // 3
    full_addresses,           // 4
    person_names,             // 5
    documents,                // 6
    masked_numbers,           // 7
    tab_tables::detect,       // 8
    number_lists,             // 9
    estates,                  // 10
    masked_persons,           // 11
    dotted_names,             // 12
    bank_short_names,         // 13
    court_branches,           // 14
    village_groups,           // 15
    labeled_addresses,        // 16
    communities,              // 17
    attendee_lists,           // 18
    ids::detect,              // 19
    names::detect,            // 19
    en::detect,               // 19
    quantities::detect,       // 19
    landline_extensions,      // 20: last, so it sees every Landline span
};

}  // namespace

std::vector<Span> detect(const CharText& t) {
    const ScanScope scope(t);  // one character index of the text for every pass's searches
    Spans out;
    for (const Pass pass : PASSES) pass(t, out);
    return out;  // unsorted (quorl/rules.h)
}

}  // namespace quorl::rules
