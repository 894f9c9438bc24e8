// References an English paper prints after their label (Trip ID, Booking Ref., Claim No., referral code,
// Serial No., L/C No., a car's plate), and the numbers of shipping containers with the seals written beside them
// (HXLU 728104-6 / ML-CN 4410672).
#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "detect/patterns.h"
#include "detect/span_helpers.h"
#include "ids.h"

namespace quorl::ids {

namespace {

bool alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool digit(char c) { return c >= '0' && c <= '9'; }

// The end of a reference from byte i: letters and digits with dashes, underscores, slashes and dots between
// them (LC-0082/26-BDP, 7c3e91a0-2f44-…), then one group of digits after a blank (ML-CN 4410672) when the
// group stands apart. i when no reference starts there.
std::size_t read_reference(std::string_view s, std::size_t i) {
    std::size_t j = i;
    while (j < s.size() && (alnum(s[j]) || ((s[j] == '-' || s[j] == '_' || s[j] == '/' || s[j] == '.') && j > i &&
                                            j + 1 < s.size() && alnum(s[j + 1]))))
        ++j;
    if (j + 1 < s.size() && s[j] == ' ' && digit(s[j + 1])) {
        std::size_t k = j + 1;
        while (k < s.size() && digit(s[k])) ++k;
        const bool apart =
            k >= s.size() || !(alnum(s[k]) || s[k] == '.' || s[k] == ',' || s[k] == '-' || s[k] == ':' || s[k] == '/');
        if (k - j - 1 >= 3 && apart) j = k;
    }
    return j;
}

// True for a reference that names something: a digit in it, and neither a date (2026-12-01, 01/12/2026)
// nor an amount (38.47).
bool reference_ok(std::string_view v) {
    if (v.size() < 4 || std::ranges::none_of(v, digit)) return false;
    if (v.find_first_not_of("0123456789-/.") == std::string_view::npos) {
        const auto marks = std::ranges::count_if(v, [](char c) { return !digit(c); });
        if (marks <= 2) return false;
    }
    return true;
}

}  // namespace

void english_references(const CharText& t, std::vector<Span>& out) {
    static LazyRegex LABEL, PLATE;
    const std::string_view s = t.text;
    // A car's plate after its English label (plate CKP4418, Licence plate: WX 7218): letters and digits,
    // both, in one or two groups.
    const Regex& plate = rules::re(
        PLATE,
        R"re((?i)\b(?:licen[cs]e plate|number plate|plate)(?: No\.?| Number| #)?[ \t]*[:：#]?[ \t]*((?-i)[A-Z0-9]{1,4}[ \-]?[A-Z0-9]{2,5}))re");
    int vehicle = -1;  // not yet asked
    plate.for_each_captures(s, [&](const Captures& c) {
        const Match v = *c.get(1);
        // The word alone is a dish's or a printer's too: a car must be about (a driver, a vehicle, a ride).
        if (s[c.whole().start] == 'p' || s[c.whole().start] == 'P') {
            if (vehicle < 0)
                vehicle = std::ranges::any_of(
                    std::initializer_list<std::string_view>{"ehicle", "river", "Car ", "car ", "axi", "ide", "arking"},
                    [&](std::string_view w) { return s.find(w) != std::string_view::npos; });
            if (vehicle == 0) return;
        }
        const std::string_view value = s.substr(v.start, v.end - v.start);
        if ((v.end < s.size() && alnum(s[v.end])) || std::ranges::none_of(value, digit) ||
            std::ranges::all_of(value, [](char ch) { return digit(ch) || ch == ' ' || ch == '-'; }))
            return;
        rules::push(out, t.ch(v.start), t.ch(v.end), Kind::LicensePlate);
    });
    const Regex& label = rules::re(
        LABEL,
        R"re((?i)\b(?:(?:Trip|Ride|Order|Booking|Reservation|Confirmation|Transaction|Txn|Claim|Ticket|Tracking|Referral|Invite|Invitation|Serial|Seal|Container|L/C|B/L|Bill of Lading)[ ]?(?:ID|No\.?|Number|Code|Ref(?:erence)?\.?|#)|S/N)[ \t]*[:：#]?[ \t]*)re");
    label.for_each(s, [&](const Match& m) {
        // The label is a word of its own (no "Decoder ID").
        if (m.start > 0 && alnum(s[m.start - 1])) return;
        const std::size_t end = read_reference(s, m.end);
        if (end == m.end || (end < s.size() && alnum(s[end]))) return;
        if (!reference_ok(s.substr(m.end, end - m.end))) return;
        rules::push(out, t.ch(m.end), t.ch(end), Kind::OtherId);
    });
}

void container_numbers(const CharText& t, std::vector<Span>& out) {
    static LazyRegex BOX;
    const std::string_view s = t.text;
    // The owner's three letters, the category letter (U, J or Z), six digits and the check digit.
    const Regex& box = rules::re(BOX, R"re(\b[A-Z]{3}[UJZ] ?[0-9]{6}[ \-]?[0-9]\b)re");
    box.for_each(s, [&](const Match& m) {
        if ((m.start > 0 && (s[m.start - 1] == '-' || s[m.start - 1] == '_')) ||
            (m.end < s.size() && (s[m.end] == '-' || s[m.end] == '_')))
            return;
        rules::push(out, t.ch(m.start), t.ch(m.end), Kind::OtherId);
        // The seal after the container, set off by a slash (HXLU 728104-6 / ML-CN 4410672).
        std::size_t i = m.end;
        while (i < s.size() && s[i] == ' ') ++i;
        if (i >= s.size() || s[i] != '/') return;
        ++i;
        while (i < s.size() && s[i] == ' ') ++i;
        const std::size_t end = read_reference(s, i);
        if (end == i || (end < s.size() && alnum(s[end])) || !reference_ok(s.substr(i, end - i))) return;
        rules::push(out, t.ch(i), t.ch(end), Kind::OtherId);
    });
}

}  // namespace quorl::ids
