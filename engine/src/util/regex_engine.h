// The matcher's inside, shared by its files: compiling and searching (regex.cpp), the prefilter's
// character scanners and the shared index of a text (regex_scan.cpp), and the multi-pattern candidate
// pass (regex_multi.cpp).
#pragma once

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "quorl/regex.h"
#include "quorl/utf8.h"
#include "regex_internal.h"

namespace quorl {
namespace regex_inner {

// Options that give PCRE2 the dialect's meaning: UTF-8 with Unicode properties, $ only at the very
// end (unless (?m)), (?m)^ also after a final line feed, and safe behaviour on ill-formed UTF-8.
constexpr uint32_t COMPILE_OPTIONS = PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY | PCRE2_ALT_CIRCUMFLEX |
                                     PCRE2_MATCH_INVALID_UTF | PCRE2_NEVER_BACKSLASH_C;

class CharScanner;

// The scanners of the built-in patterns, by id; they live as long as the process.
struct ScannerRegistry {
    std::mutex lock;
    std::vector<const CharScanner*> scanners;
    std::uint64_t generation = 0;  // raised whenever a scanner comes or goes
};
ScannerRegistry& registry();
constexpr std::size_t NO_ID = SIZE_MAX;

// Finds the characters of a prefilter set in UTF-8 text: through the shared index of a ScanScope
// when one covers the text, else one character with memmem and several through a table of possible
// lead bytes and a bitmap of the characters.
class CharScanner {
public:
    std::size_t id = NO_ID;  // in the registry, for scanners that use the shared index

    CharScanner(const CharScanner&) = delete;
    CharScanner& operator=(const CharScanner&) = delete;
    ~CharScanner() {
        if (id == NO_ID) return;
        std::lock_guard lock(registry().lock);
        registry().scanners[id] = nullptr;  // the id is never given out again
        registry().generation++;
    }

    explicit CharScanner(const Prefilter& pf) {
        lead_.fill(false);
        for (auto [lo, hi] : pf.ranges) add(lo, std::min<char32_t>(hi, 0x10FFFF));
        if (pf.ranges.size() == 1 && pf.ranges[0].first == pf.ranges[0].second)
            single_ = utf8::encode(pf.ranges[0].first);
    }

    bool contains(char32_t c) const {
        if (c < 0x10000) return (bmp_[c / 64] >> (c % 64)) & 1;
        for (auto [lo, hi] : astral_)
            if (c >= lo && c <= hi) return true;
        return false;
    }

    // Byte offset of the first character of the set at or after `from`, or npos.
    std::size_t next(std::string_view text, std::size_t from) const;

    // The same, decoding the bytes.
    std::size_t scan(std::string_view text, std::size_t from) const {
        if (!single_.empty()) {
            if (from >= text.size()) return std::string_view::npos;
            const void* hit = memmem(text.data() + from, text.size() - from, single_.data(), single_.size());
            return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) : std::string_view::npos;
        }
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        const std::size_t n = text.size();
        std::size_t i = from;
        while (i < n) {
            unsigned char b = p[i];
            if (!lead_[b]) {
                ++i;
                continue;
            }
            // Three-byte characters (all of CJK) first: the common case in our texts.
            if (b >= 0xE0 && b < 0xF0) {
                if (i + 2 < n && (p[i + 1] & 0xC0) == 0x80 && (p[i + 2] & 0xC0) == 0x80) {
                    char32_t c = (static_cast<char32_t>(b & 0x0F) << 12) |
                                 (static_cast<char32_t>(p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
                    if ((bmp_[c >> 6] >> (c & 63)) & 1) return i;
                    i += 3;
                } else {
                    ++i;
                }
                continue;
            }
            std::size_t w = utf8::lead_width(b);
            if (i + w > n) return std::string_view::npos;
            char32_t c = w == 1 ? b : w == 2 ? (b & 0x1F) : (b & 0x07);
            bool ok = true;
            for (std::size_t k = 1; k < w; ++k) {
                ok = ok && (p[i + k] & 0xC0) == 0x80;
                c = (c << 6) | (p[i + k] & 0x3F);
            }
            if (ok && contains(c)) return i;
            i += ok ? w : 1;
        }
        return std::string_view::npos;
    }

private:
    std::array<bool, 256> lead_;
    std::vector<std::uint64_t> bmp_ = std::vector<std::uint64_t>(0x10000 / 64, 0);
    std::vector<std::pair<char32_t, char32_t>> astral_;
    std::string single_;

    // The UTF-8 lead byte of `c`, and the first character after `c` with another one.
    static unsigned char lead_byte(char32_t c) {
        if (c < 0x80) return static_cast<unsigned char>(c);
        if (c < 0x800) return static_cast<unsigned char>(0xC0 | (c >> 6));
        if (c < 0x10000) return static_cast<unsigned char>(0xE0 | (c >> 12));
        return static_cast<unsigned char>(0xF0 | (c >> 18));
    }
    static char32_t next_lead(char32_t c) {
        if (c < 0x80) return c + 1;
        if (c < 0x800) return (c | 0x3F) + 1;
        if (c < 0x10000) return (c | 0xFFF) + 1;
        return (c | 0x3FFFF) + 1;
    }

    // The characters lo to hi: a range at a time (a class such as \p{Han} holds tens of thousands).
    void add(char32_t lo, char32_t hi) {
        if (lo > hi) return;
        for (char32_t c = lo; c <= hi; c = next_lead(c)) lead_[lead_byte(c)] = true;
        for (char32_t c = lo; c <= hi && c < 0x10000; ++c) bmp_[c / 64] |= std::uint64_t{1} << (c % 64);
        if (hi < 0x10000) return;
        const char32_t from = std::max<char32_t>(lo, 0x10000);
        if (!astral_.empty() && astral_.back().second + 1 == from) astral_.back().second = hi;
        else astral_.emplace_back(from, hi);
    }
};

}  // namespace regex_inner

// The shared index of one text: each character's class (the set of registered scanners that hold
// it), and per scanner which classes it holds (the text's CharText gives each character's byte).
struct ScanScope::Index {
    const CharText* text = nullptr;
    bool built = false;
    // Each character's class, numbered in the order the text first uses them: one byte a character
    // while the text uses at most 256 classes (cls8), else two (cls16; cls8 is then empty).
    std::vector<std::uint8_t> cls8;
    std::vector<std::uint16_t> cls16;
    std::vector<std::uint64_t> signatures;  // per class, `words` words: a bit per scanner id
    std::size_t classes = 0;
    std::size_t known = 0;                          // scanners registered when it was built
    std::vector<std::vector<std::uint8_t>> member;  // per scanner id: per class, 1 when held
    // Per block of BLOCK chars, the scanners that hold one of its chars (`words` bits per block), so a
    // scanner skips whole blocks without a character of its set.
    static constexpr std::size_t BLOCK = 64;
    std::size_t words = 0;
    std::vector<std::uint64_t> block_bits;

    void build();
    const std::vector<std::uint8_t>& classes_of(std::size_t id);

    // The multi-pattern pass over the text: per pattern of the pass, the stretches [first, last] of
    // byte offsets where its matches can end, in text order. Run on the first search that can use it.
    struct Ends {
        std::uint32_t first, last;
    };
    bool multi_scanned = false;
    bool multi_usable = false;
    std::vector<std::vector<Ends>> ends;
    void scan_multi();
};

namespace regex_inner {

// The index of the innermost ScanScope open on this thread (null: none).
extern constinit thread_local ScanScope::Index* current_index;

}  // namespace regex_inner

// back_chars through the shared index when one covers the text: one table read instead of a walk.
std::size_t back_chars_in(std::string_view text, std::size_t b, std::size_t n);

struct Regex::Code {
    pcre2_code* code = nullptr;
    uint32_t match_limit = 0;
    bool fail_closed = false;
    uint32_t groups = 0;
    std::size_t size = 0;
    // With a prefilter: every match holds a character the scanner finds, at most `before`
    // characters after the match's start.
    std::unique_ptr<regex_inner::CharScanner> scanner;
    std::size_t before = 0;
    // Set when the prefilter character may lie any distance after the start: the chars a match
    // can hold before it, walked back over to find the earliest start.
    std::unique_ptr<regex_inner::CharScanner> lead;
    // A byte every match holds at or after its start (-1: none known); an ASCII letter stands for
    // both its cases.
    int needed = -1;
    // For the multi-pattern pass: whether it can serve this pattern (built-in, never an empty match,
    // a start that lies a bounded way back from the end or only over `alphabet` chars), the most
    // chars a match holds (SIZE_MAX: no bound), the chars it can hold (null: any), and its number in
    // the pass (-1: not in it; written before the pass is published, read only after). When the pass
    // holds the pattern's head (`pass_text`), the ends it reports are the head's, and `max_chars` and
    // `alphabet` those of a match up to its head's end.
    bool multi_shape = false;
    std::size_t max_chars = SIZE_MAX;
    std::unique_ptr<regex_inner::CharScanner> alphabet;
    std::string pass_text;
    mutable int multi_id = -1;
    ~Code() { pcre2_code_free(code); }
};

namespace regex_inner {

// The stretches of ends of a search of `c` over `text` from the multi-pattern pass, or null when the
// pass cannot serve it (not built, switched off, not in it, no scope over exactly this text, or a
// text it does not take).
const std::vector<ScanScope::Index::Ends>* multi_candidates(const Regex::Code& c, std::string_view text);

}  // namespace regex_inner

}  // namespace quorl
