// Malaysian identity cards and company numbers, which hold no label the other passes know: a MyKad
// number (900214-14-5523: the birth date, the place of birth and four digits) and a company's number
// with the registry (201801029471 (1290584-K): the year, the kind of body and six digits, then the old
// number with its check letter in brackets).
#include <initializer_list>
#include <string_view>
#include <vector>

#include "detect/patterns.h"
#include "detect/span_helpers.h"
#include "ids.h"

namespace quorl::ids {
namespace {

int two_digits(std::string_view s, std::size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); }

// True when the first six digits are a date (YYMMDD) and the next two a place of birth: no month
// beyond twelve, no day beyond thirty-one and no place code 00.
bool mykad_ok(std::string_view v) {
    const int month = two_digits(v, 2), day = two_digits(v, 4), place = two_digits(v, 7);
    return month >= 1 && month <= 12 && day >= 1 && day <= 31 && place >= 1;
}

}  // namespace

void malaysian_numbers(const CharText& t, std::vector<Span>& out) {
    const std::string_view s = t.text;
    if (s.find('-') == std::string_view::npos) return;
    static LazyRegex CARD, COMPANY, OLD_COMPANY;
    // The card is taken after a word naming it a little before, or anywhere in a Malaysian paper.
    const bool malaysian =
        std::ranges::any_of(std::initializer_list<std::string_view>{"MyKad", "Malaysia", "MALAYSIA", "马来西亚",
                                                                    "馬來西亞", "Sdn. Bhd", "Sdn Bhd", "Kuala Lumpur"},
                            [&](std::string_view w) { return s.find(w) != std::string_view::npos; });
    auto named = [&](std::size_t at) {
        const std::u32string_view before = rules::chars_before(t, at, 16);
        return std::ranges::any_of(
            std::initializer_list<std::u32string_view>{U"NRIC", U"IC", U"I/C", U"Kad Pengenalan", U"身份证", U"身份證",
                                                       U"身分證", U"Identity"},
            [&](std::u32string_view w) { return before.find(w) != before.npos; });
    };
    const Regex& card = rules::re(CARD, R"re(\d{6}-\d{2}-\d{4})re");
    card.for_each(s, [&](const Match& m) {
        const std::size_t cs = t.ch(m.start), ce = t.ch(m.end);
        if (rules::glued_before(t, cs) || rules::glued_after(t, ce)) return;
        if (!mykad_ok(s.substr(m.start, m.end - m.start)) || !(malaysian || named(cs))) return;
        rules::push(out, cs, ce, Kind::IdNumber);
    });
    const Regex& company = rules::re(COMPANY, R"re((?:19|20)\d{2}0[1-6]\d{6} ?[（(]\d{3,7}-[A-Z][）)])re");
    company.for_each(s, [&](const Match& m) {
        const std::size_t cs = t.ch(m.start), ce = t.ch(m.end);
        if (rules::glued_before(t, cs)) return;
        rules::push(out, cs, ce, Kind::BizRegNo);
    });
    // The old number alone, in brackets right after the company's name (Kedai Emas Sdn. Bhd. (512277-W)).
    const Regex& old_company =
        rules::re(OLD_COMPANY, R"re((?:Sdn\.? Bhd\.?|Berhad|Bhd\.?) ?[（(](\d{3,7}-[A-Z])[）)])re");
    old_company.for_each_captures(s, [&](const Captures& c) {
        const Match g = *c.get(1);
        rules::push(out, t.ch(g.start), t.ch(g.end), Kind::BizRegNo);
    });
}

}  // namespace quorl::ids
