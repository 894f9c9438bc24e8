// The value-level pieces of BIFF reading: compact numbers.
#include "biff.h"

#include "quorl/xls.h"

#include <bit>

namespace quorl::xls::biff {

Rk decode_rk(std::uint32_t rk) {
    const bool x100 = (rk & 1) != 0;
    if (rk & 2) {
        // A signed 30-bit integer in the high bits.
        const std::int64_t n = static_cast<std::int32_t>(rk) >> 2;
        if (!x100) return {static_cast<double>(n), true, n};
        return {static_cast<double>(n) / 100.0, false, 0};
    }
    // The high 30 bits of an IEEE double; the low 34 bits are zero.
    const double v = std::bit_cast<double>(static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32);
    return {x100 ? v / 100.0 : v, false, 0};
}

}  // namespace quorl::xls::biff
