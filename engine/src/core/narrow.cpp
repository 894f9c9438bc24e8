// Full-width forms written as ASCII (see narrow.h).
#include "narrow.h"

#include <algorithm>

#include "quorl/utf8.h"

namespace quorl {

std::optional<std::string> narrowed_text(const std::vector<char32_t>& chars) {
    auto digit_or_letter = [](char32_t c) {
        return is_full_width_form(c) && ((c >= U'\uFF10' && c <= U'\uFF19') || c >= U'\uFF21');
    };
    if (std::ranges::none_of(chars, digit_or_letter)) return std::nullopt;
    std::string out;
    out.reserve(chars.size() * 3);
    for (char32_t c : chars) utf8::append(out, is_full_width_form(c) ? c - U'\uFF01' + U'!' : c);
    return out;
}

}  // namespace quorl
