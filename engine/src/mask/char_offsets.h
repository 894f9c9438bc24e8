// Character boundaries of a UTF-8 text, split the way CharText splits it (the width of a character is
// read from its lead byte and clipped at the end of the text), so that character positions taken from
// a CharText of the same text cut it at the same places.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>
#include "quorl/utf8.h"

namespace quorl::mask::detail {

// The byte offset of every character, plus one last entry holding the byte length: character i is
// text.substr(offsets[i], offsets[i + 1] - offsets[i]), and the text has offsets.size() - 1 characters.
inline std::vector<std::size_t> char_offsets(std::string_view text) {
    std::vector<std::size_t> out;
    out.reserve(text.size() / 2 + 2);
    for (std::size_t i = 0; i < text.size();) {
        out.push_back(i);
        std::size_t w = utf8::lead_width(static_cast<unsigned char>(text[i]));
        i = w > text.size() - i ? text.size() : i + w;
    }
    out.push_back(text.size());
    return out;
}

}  // namespace quorl::mask::detail
