// The rule hub: every rule pass in its fixed order over one text, appending to one list.
#include <algorithm>
#include <array>

#include "passes.h"
#include "detect/span_helpers.h"
#include "persons_lists.h"
#include "quorl/utf8.h"
#include "quorl/rules.h"

namespace quorl::rules {
namespace {

using Pass = void (*)(const CharText&, Spans&);

// True when c is one of the rare single surnames (谌, 麦, 冼): no word of the language starts with them.
bool is_rare_surname(char32_t c) {
    static const std::u32string rare = [] {
        std::u32string out;
        for (std::string_view entry : split_bars(persons::RARE_SURNAMES))
            if (const auto cs = utf8::decode(entry); cs.size() == 1) out.push_back(cs[0]);
        std::ranges::sort(out);
        return out;
    }();
    return std::ranges::binary_search(rare, c);
}

// A Latin given name with a Chinese surname after it (Leo 孙, Lily 谌): the English pass with this
// folder's surnames.
void latin_given_names(const CharText& t, Spans& out) {
    if (std::ranges::none_of(t.text, [](char c) { return c >= 'A' && c <= 'Z'; })) return;
    en::given_with_chinese_surname(
        t, out, [](char32_t c) { return is_common_surname(c) || is_clear_surname(c) || is_rare_surname(c); });
}

// The passes in the order they run. The rule passes come first; then the four detector families,
// identity numbers first and quantities last; the landline extensions run last of all.
constexpr std::array<Pass, 25> PASSES = {
    digit_runs,          parenthesised_landlines,
    simple_identifiers,  full_addresses,
    person_names,        documents,
    masked_numbers,      tab_tables::detect,
    number_lists,        estates,
    masked_persons,      dotted_names,
    bank_short_names,    court_branches,
    village_groups,      labeled_addresses,
    communities,         address_parts_before_blanks,
    attendee_lists,      ids::detect,
    names::detect,       en::detect,
    latin_given_names,   quantities::detect,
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
