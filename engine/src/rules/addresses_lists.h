// The place vocabulary of the address passes (addresses.cpp). PROVINCES and starts_with_place are
// declared in detect/vocabulary.h because the organisation and names detectors read them too.
#pragma once

#include <string_view>

#include "detect/vocabulary.h"

namespace quorl::rules::addresses {

// The major cities, joined with '|'.
extern const std::string_view CITIES;

// Chars that may not occur inside the free part of an address.
extern const std::string_view STOP;
// Words that can end an address, '|'-joined.
extern const std::string_view SUFFIXES;
// Any number of building, unit and room parts after an address (a pattern piece).
extern const std::string_view UNIT_TAIL;

// Estates: chars that may not precede the suffix in a name, and generic words that are no name.
extern const std::u32string_view ESTATE_STOP_CHARS;
extern const std::u32string_view ESTATE_GENERIC_WORDS[9];
// Court branches: group starts that name a kind of tribunal rather than a place.
extern const std::string_view COURT_GENERIC_STARTS[10];
// Village groups and communities: chars after which the place name starts (住, 在, 于 …).
extern const std::u32string_view VILLAGE_LEAD_CHARS;
extern const std::u32string_view COMMUNITY_LEAD_CHARS;
// Two-char names before 组 that name a team or a panel, not a village group (项目组3号, 专家组 2 号).
extern const std::string_view TEAM_GROUP_WORDS[24];
// Labelled addresses: values that say there is no address, and the words that make a value a place.
extern const std::string_view LABEL_EMPTY_VALUES[8];
extern const std::string_view LABEL_PLACE_WORDS[29];

}  // namespace quorl::rules::addresses
