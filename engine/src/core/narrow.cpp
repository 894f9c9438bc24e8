// Full-width forms written as ASCII, traditional characters as simplified (see narrow.h).
#include "narrow.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "quorl/utf8.h"

namespace quorl {
namespace {

struct Pair {
    std::uint16_t traditional, simplified;
};

constexpr Pair kSimplified[] = {
#include "simplified_table.inc"
};

static_assert(std::ranges::is_sorted(kSimplified, {}, &Pair::traditional));

}  // namespace

char32_t simplified_of(char32_t c) {
    if (c < kSimplified[0].traditional || c > std::end(kSimplified)[-1].traditional) return c;
    const auto* it = std::ranges::lower_bound(kSimplified, static_cast<std::uint16_t>(c), {}, &Pair::traditional);
    return it != std::end(kSimplified) && it->traditional == c ? it->simplified : c;
}

std::optional<std::string> folded_text(const std::vector<char32_t>& chars) {
    auto calls_for_a_copy = [](char32_t c) {
        const bool digit_or_letter = is_full_width_form(c) && ((c >= U'\uFF10' && c <= U'\uFF19') || c >= U'\uFF21');
        return digit_or_letter || simplified_of(c) != c;
    };
    if (std::ranges::none_of(chars, calls_for_a_copy)) return std::nullopt;
    std::string out;
    out.reserve(chars.size() * 3);
    for (char32_t c : chars) utf8::append(out, is_full_width_form(c) ? c - U'\uFF01' + U'!' : simplified_of(c));
    return out;
}

}  // namespace quorl
