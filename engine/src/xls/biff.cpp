// The value-level pieces of BIFF reading: compact numbers and date formats.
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

namespace quorl::xls {

bool is_date_format(std::string_view code) {
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        switch (c) {
            case '"': {
                const std::size_t close = code.find('"', i + 1);
                if (close == std::string_view::npos) return false;
                i = close;
                break;
            }
            case '[': {
                const std::size_t close = code.find(']', i + 1);
                if (close == std::string_view::npos) return false;
                i = close;
                break;
            }
            case '\\':
            case '_':
            case '*': ++i; break;  // the next character is literal text or padding
            case 'd':
            case 'D':
            case 'm':
            case 'M':
            case 'y':
            case 'Y':
            case 'h':
            case 'H':
            case 's':
            case 'S': return true;
            default: break;
        }
    }
    return false;
}

bool is_builtin_date_format(std::uint16_t index) {
    return (index >= 14 && index <= 22) || (index >= 27 && index <= 36) || (index >= 45 && index <= 47) ||
           (index >= 50 && index <= 58);
}

}  // namespace quorl::xls
