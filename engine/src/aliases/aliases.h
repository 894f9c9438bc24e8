// Aliases, short names and trade names of the persons and organisations found.
//
// A document that names a party once in full usually names it again in a shorter form: a short name
// defined in brackets after the full one ("（以下简称“青松科技”）", "(hereinafter \"Seller\")"), the
// trade name without region, industry and company form ("青松"), a person's name alone. aliases::detect
// runs on the resolved hits of the detectors, learns such words from them and the text, and returns a
// span (source Dict) at every further occurrence of each word. Both functions are pure and thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorl/char_text.h"
#include "quorl/kinds.h"
#include "detect/detectors.h"

namespace quorl::aliases {

// detect, which the pipeline calls, is declared with its contract in detect/detectors.h.

// The trade name of a full organisation name ("北京青松科技有限公司" → "青松"): brackets, the company form,
// leading place names and trailing industry words removed. None when the name has no company form at
// its end, or when what remains is too short, too long, or only a place, industry or generic word.
std::optional<std::string> trade_name(std::string_view name);

// The region names of trade-name stripping (provinces, prefecture-level cities and a few others without
// their unit word, plus 中国, 中华, 全国, 国际), longest first, equal lengths in list order.
const std::vector<std::string_view>& regions();

}  // namespace quorl::aliases
