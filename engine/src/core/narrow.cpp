// Full-width forms written as ASCII, traditional characters as simplified (see narrow.h).
#include "narrow.h"

#include <algorithm>
#include <array>
#include <cstddef>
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

constexpr char32_t FIRST = kSimplified[0].traditional;
constexpr char32_t LAST = std::end(kSimplified)[-1].traditional;

// One bit per code point from the table's first character to its last, set for those it holds: the
// characters it does not hold, nearly all of a text, cost one look-up instead of a binary search (every
// character of a text and of each stretch the second pass reads is asked).
constexpr auto kHeld = [] {
    std::array<std::uint64_t, (LAST - FIRST) / 64 + 1> bits{};
    for (const Pair& p : kSimplified) {
        const std::size_t k = p.traditional - FIRST;
        bits[k / 64] |= std::uint64_t{1} << (k % 64);
    }
    return bits;
}();

}  // namespace

char32_t simplified_of(char32_t c) {
    if (c < FIRST || c > LAST) return c;
    if (const std::size_t k = c - FIRST; !((kHeld[k / 64] >> (k % 64)) & 1)) return c;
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
