// The digit classifier and the checksums of the digit-run and simple-identifier passes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorl/kinds.h"
#include "quorl/regex.h"

namespace quorl::rules {

// What a run of digits starting at char `pos` is: Phone, Landline, IdNumber, BankCard or nothing.
// `digits` holds the candidate's ASCII letters and digits in order ('+' and separators removed);
// `separated` says whether the candidate was written with separators (a whole run containing a space,
// '-', '—' or '－', or a piece of a run spanning more than one group). Keywords are looked for in the
// chars just before `pos`; a caller that classifies several candidates at one `pos` passes
// `keywords`, which is filled on first need with the keyword lists found there and reused.
std::optional<Kind> classify_digits(const std::vector<char32_t>& chars, std::size_t pos, std::string_view digits,
                                    bool separated, std::optional<std::uint8_t>* keywords = nullptr);

// A well-formed 18-char resident identity number: 17 ASCII digits, the check character of the
// weighted sum modulo 11 (x and X alike), a month 01–12 and a day 01–31.
bool id_checksum_ok(std::string_view s);

// The Luhn check over a string of ASCII digits.
bool luhn_ok(std::string_view digits);

// An 18-char unified social credit code over the alphabet 0-9 A-H J-N P-R T U W-Y (upper case only)
// whose last char is the weighted check code modulo 31.
bool credit_code_ok(std::string_view s);

namespace numbers {
const Regex& R();   // a run of digits with single separators, optionally led by +86
const Regex& RL();  // a landline with its area code in parentheses
}  // namespace numbers

}  // namespace quorl::rules
