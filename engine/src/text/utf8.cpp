// UTF-8 validation and repair of text from outside; decoding, encoding and trimming of whole texts.
#include "quorl/utf8.h"

#include <algorithm>

#include "quorl/char_text.h"

namespace quorl::utf8 {
namespace {

// Length of the well-formed sequence at i, or 0 when it is ill-formed. On 0, `bad` is the length of
// the maximal ill-formed subpart to replace with one U+FFFD.
std::size_t sequence(std::string_view s, std::size_t i, std::size_t& bad) {
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b = at(i);
    bad = 1;
    if (b < 0x80) return 1;
    std::size_t n;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t k = 1; k < n; ++k) {
        if (i + k >= s.size()) return 0;
        unsigned char c = at(i + k);
        unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
        if (c < l || c > h) return 0;
        bad = k + 1;
    }
    return n;
}

}  // namespace

bool is_valid(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t bad;
        std::size_t n = sequence(bytes, i, bad);
        if (!n) return false;
        i += n;
    }
    return true;
}

std::string sanitize(std::string_view bytes) {
    if (is_valid(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t bad;
        std::size_t n = sequence(bytes, i, bad);
        if (n) {
            out.append(bytes.substr(i, n));
            i += n;
        } else {
            out += "\xEF\xBF\xBD";
            i += bad;
        }
    }
    return out;
}

std::vector<char32_t> decode(std::string_view text) {
    std::vector<char32_t> out;
    out.reserve(char_count(text));
    for (std::size_t i = 0; i < text.size();) {
        const auto [c, w] = decode_at(text, i);
        out.push_back(c);
        i += w;
    }
    return out;
}

std::string encode(char32_t c) {
    std::string s;
    append(s, c);
    return s;
}

std::string encode(const char32_t* begin, const char32_t* end) {
    // Exactly the bytes needed: a detection writes out long stretches of text this way.
    std::size_t bytes = 0;
    for (auto p = begin; p != end; ++p) bytes += encoded_width(*p);
    std::string s(bytes, '\0');
    char* out = s.data();
    for (auto p = begin; p != end; ++p) out = put(out, *p);
    return s;
}

namespace {

// Decodes the well-formed character that occupies all of `bytes`; anything else gives U+FFFD.
char32_t decode_one(std::string_view bytes) {
    if (lead_width(static_cast<unsigned char>(bytes[0])) != bytes.size()) return 0xFFFD;
    return decode_at(bytes, 0).c;
}

}  // namespace

std::string_view trim(std::string_view text) {
    while (!text.empty()) {
        std::size_t w = std::min(lead_width(static_cast<unsigned char>(text[0])), text.size());
        if (!chars::is_white_space(decode_one(text.substr(0, w)))) break;
        text.remove_prefix(w);
    }
    while (!text.empty()) {
        std::size_t start = text.size() - 1;
        while (start > 0 && text.size() - start < 4 && is_continuation(text[start])) --start;
        if (!chars::is_white_space(decode_one(text.substr(start)))) break;
        text.remove_suffix(text.size() - start);
    }
    return text;
}

}  // namespace quorl::utf8
