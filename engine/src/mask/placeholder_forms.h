// The forms in which a numbered placeholder comes back in a text, shared by restoring (which puts the
// originals back) and by masking and the checks of user replacements (which must not hand out, or
// accept, a placeholder that a text already holds in one of these forms).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "quorl/regex.h"

namespace quorl::mask::detail {

// ASCII or full-width brackets (either side independently), white space around the label and the
// number, as people and chat services write placeholders back.
inline constexpr std::string_view PLACEHOLDER_PATTERN = R"([\[【［]\s*([\p{Han}A-Za-z]+?)\s*(\d+)\s*[\]】］])";
// The opening brackets of the pattern above.
inline constexpr std::string_view OPENING_BRACKETS[] = {"[", "【", "［"};

inline const Regex& placeholder_regex() {
    static LazyRegex slot;
    return slot.get(PLACEHOLDER_PATTERN);
}

// Calls fn(key, start, end) for every placeholder form in `text`, left to right, not overlapping:
// `key` is the form with ASCII brackets and without white space ("【人名 1】" gives "[人名1]"),
// start and end are the byte range of the form.
template <class Fn>
void for_each_placeholder_form(std::string_view text, Fn&& fn) {
    std::string key;
    placeholder_regex().for_each_captures(text, [&](const Captures& caps) {
        auto label = *caps.get(1), digits = *caps.get(2);
        key.clear();
        key += '[';
        key.append(text.substr(label.start, label.end - label.start));
        key.append(text.substr(digits.start, digits.end - digits.start));
        key += ']';
        auto whole = caps.whole();
        fn(std::string_view(key), whole.start, whole.end);
    });
}

}  // namespace quorl::mask::detail
