// A multi-word matcher: leftmost-longest, non-overlapping occurrences over UTF-8 bytes.
//
// Among the occurrences that start leftmost, the longest wins; between equal words the one added
// first wins. After an occurrence, the search goes on at its end. Matching is byte-exact, or with
// ASCII letters folded when `ascii_case_insensitive` is set (other characters stay exact). Empty
// words never match. Scanning is linear in the text (plus the length of each reported word).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorl/error.h"

namespace quorl {

struct AhoCorasickOptions {
    bool ascii_case_insensitive = false;
};

class AhoCorasick {
public:
    using Options = AhoCorasickOptions;
    struct Hit {
        std::size_t start = 0;  // byte offsets, end exclusive
        std::size_t end = 0;
        std::size_t word = 0;  // index of the word in the list given to build
        bool operator==(const Hit&) const = default;
    };

    // Fails only when the automaton would exceed its state limit.
    static Result<AhoCorasick> build(const std::vector<std::string>& words, Options options = {});
    static Result<AhoCorasick> build(const std::vector<std::string_view>& words, Options options = {});

    std::vector<Hit> find_all(std::string_view text) const;
    // Calls fn(const Hit&) for every occurrence in order.
    template <class Fn>
    void for_each(std::string_view text, Fn&& fn) const {
        scan(text, 0, [&](const Hit& h) {
            fn(h);
            return true;
        });
    }
    // The first occurrence that starts at `from` or later, as the search from `from` on finds it
    // (offsets in `text`); none when there is none. Costs the bytes up to the end of that occurrence,
    // so a caller that turns an occurrence down can go on from one byte after its start.
    std::optional<Hit> find_first(std::string_view text, std::size_t from) const {
        std::optional<Hit> first;
        scan(text, from, [&](const Hit& h) {
            first = h;
            return false;
        });
        return first;
    }
    // The text with every occurrence of word i replaced by replacements[i].
    std::string replace_all(std::string_view text, const std::vector<std::string>& replacements) const;

    std::size_t word_count() const { return word_count_; }

private:
    static constexpr std::uint32_t NONE = UINT32_MAX;
    struct Node {
        std::vector<std::pair<std::uint8_t, std::uint32_t>> next;  // sorted by byte
        std::uint32_t fail = 0;
        std::uint32_t depth = 0;
        std::uint32_t word = NONE;    // word ending exactly here (earliest added)
        std::uint32_t output = NONE;  // node of the longest word that is a suffix here (this one or via links)
    };
    std::vector<Node> nodes_;
    std::array<std::uint32_t, 256> root_next_{};
    // The full transition table (node × byte class → node), built when it fits a memory budget;
    // bytes that no word holds share class 0.
    std::vector<std::uint32_t> delta_;
    std::array<std::uint16_t, 256> class_of_{};
    std::uint32_t classes_ = 0;
    std::size_t word_count_ = 0;
    bool fold_ = false;

    std::uint8_t fold(std::uint8_t b) const { return fold_ && b >= 'A' && b <= 'Z' ? b + 32 : b; }
    std::uint32_t child(std::uint32_t node, std::uint8_t b) const;
    std::uint32_t step(std::uint32_t state, std::uint8_t b) const;
    template <class W>
    static Result<AhoCorasick> build_impl(const std::vector<W>& words, Options options);
    // The leftmost-longest walk from byte `from`: fn(const Hit&) for each occurrence in order, until
    // it answers false.
    template <class Fn>
    void scan(std::string_view text, std::size_t from, Fn&& fn) const;
};

template <class Fn>
void AhoCorasick::scan(std::string_view text, std::size_t from, Fn&& fn) const {
    const std::size_t n = text.size();
    std::size_t i = from;
    std::uint32_t state = 0;
    bool have = false;
    Hit cand;
    while (true) {
        if (i >= n) {
            if (!have) return;
            if (!fn(static_cast<const Hit&>(cand))) return;
            i = cand.end;
            state = 0;
            have = false;
            continue;
        }
        const auto byte = static_cast<std::uint8_t>(text[i]);
        state = delta_.empty() ? step(state, byte) : delta_[state * classes_ + class_of_[byte]];
        ++i;
        std::uint32_t o = nodes_[state].output;
        if (o != NONE) {
            std::size_t s = i - nodes_[o].depth;
            if (!have || s < cand.start || (s == cand.start && i > cand.end)) {
                cand = Hit{s, i, nodes_[o].word};
                have = true;
            }
        }
        // No later occurrence can start at or before the candidate: report it and go on at its end.
        if (have && i - nodes_[state].depth > cand.start) {
            if (!fn(static_cast<const Hit&>(cand))) return;
            i = cand.end;
            state = 0;
            have = false;
        }
    }
}

}  // namespace quorl
