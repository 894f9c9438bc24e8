// Word lists and word tests that more than one detector reads. The two place tables are defined here
// (vocabulary_lists.cpp); the word tests beside the rule pass that owns them (rules/addresses.cpp,
// rules/persons.cpp). The other detectors reach them only through this header.
#pragma once

#include <string_view>

namespace quorl::rules {

namespace addresses {
// The provincial-level names, joined with '|' (the region rule of the names detector reads them too).
extern const std::string_view PROVINCES;
}  // namespace addresses
// True when s begins with a province name or a major city name (byte-exact prefix, provinces first).
bool starts_with_place(std::string_view s);
// Whether a piece of text names a place: it holds an ASCII digit or one of the place words of labelled
// addresses (路, 号, 花园 …). A labelled value must, and so must the continuation of a wrapped address.
bool continues_an_address(std::u32string_view piece);

namespace docs {
// The 31 one-char abbreviations of the provincial-level divisions.
extern const std::u32string_view PROVINCE_ABBRS;
}  // namespace docs

// True when the chars [begin, end) start with one of the two-char words a person name may not start with.
bool starts_with_name_stop_word(const char32_t* begin, const char32_t* end);

}  // namespace quorl::rules
