// Word and character lists of the case, document and reference number passes (documents.cpp).
#pragma once

#include <string_view>

#include "detect/vocabulary.h"  // PROVINCE_ABBRS

namespace quorl::rules::docs {

// Chars that lead into a document number from the sentence before it ("根据", "按照", "依" …). The
// 字/第 document numbers skip only the first 13 (the brackets and "、的" do not lead into them).
extern const std::u32string_view LEAD_IN;
inline constexpr std::size_t LEAD_IN_BEFORE_ZI = 13;
// Chars after which the issuer's abbreviation begins ("…的京政发〔…", "…给国发〔…").
extern const std::u32string_view CUT;
// Brackets that open the year of a document number.
extern const std::u32string_view LEFT_YEAR_BRACKETS;
// The labels of labelled reference numbers, joined with '|' (longer labels sharing a start come
// first only where the order below puts them first: alternation is leftmost-first).
extern const std::string_view CTXID_LABELS;
// Courier and logistics service names, joined with '|'.
extern const std::string_view COURIERS;
// Upper-case English words that keep a run of capitals from being read as a romanised name,
// separated by single spaces.
extern const std::string_view LATIN_STOP;

}  // namespace quorl::rules::docs
