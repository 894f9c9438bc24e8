// The rule hub: every rule pass in its fixed order over one text, appending to one list.
#include "detect/passes.h"

namespace quorl::rules {

std::vector<Span> detect(const CharText& t) {
    const ScanScope scope(t);  // one character index of the text for every pass's searches
    Spans out;
    digit_runs(t, out);               // 1
    parenthesised_landlines(t, out);  // 2
    simple_identifiers(t, out);       // 3
    full_addresses(t, out);           // 4
    person_names(t, out);             // 5
    documents(t, out);                // 6
    masked_numbers(t, out);           // 7
    tab_tables::detect(t, out);       // 8
    number_lists(t, out);             // 9
    estates(t, out);                  // 10
    masked_persons(t, out);           // 11
    dotted_names(t, out);             // 12
    bank_short_names(t, out);         // 13
    court_branches(t, out);           // 14
    village_groups(t, out);           // 15
    labeled_addresses(t, out);        // 16
    communities(t, out);              // 17
    attendee_lists(t, out);           // 18
    ids::detect(t, out);              // 19
    names::detect(t, out);
    en::detect(t, out);
    quantities::detect(t, out);
    landline_extensions(t, out);  // 20: last, so it sees every Landline span
    return out;                   // 21: unsorted
}

}  // namespace quorl::rules
