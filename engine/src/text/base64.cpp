/*
 * Encodes bytes as standard Base64, with the + and / alphabet and = padding. Each complete group
 * of three bytes becomes four letters, read as 6-bit pieces from the top of a 24-bit value.
 */
#include "quorl/base64.h"

#include <cstdint>

namespace quorl {

std::string base64_encode(std::string_view bytes) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const std::uint32_t v = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                                static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                                static_cast<unsigned char>(bytes[i + 2]);
        for (int s = 18; s >= 0; s -= 6) out += kLetters[(v >> s) & 63];
    }
    // A tail of one byte gives two letters and ==, and a tail of two bytes gives three letters and
    // one =; for example "M" (0x4D) gives TQ==.
    if (i < bytes.size()) {
        std::uint32_t v = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        out += kLetters[(v >> 18) & 63];
        out += kLetters[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kLetters[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

}  // namespace quorl
