// Text compaction: a copy of a text with spaced-out characters closed up and hard-wrapped lines
// joined, plus a map from each character of the copy to the input character it is.
//
// The pipeline runs the text detectors once more on the copy and maps their hits back: a copy range
// [s, e) with s < e is the input range [map[s], map[e-1] + 1). The input itself never changes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorl {

// The map of a compacted copy as runs: the copy is its input in long runs (a line, a paragraph) with a
// few characters left out between them, so a run of copy characters that are consecutive input
// characters is kept as one entry of 8 bytes instead of 4 bytes a character (the map of a long text
// is held for the whole second pass). map[j] is the input character of copy character j.
class CompactMap {
public:
    struct Run {
        std::uint32_t at;    // the run's first copy character
        std::uint32_t from;  // the input character it is
    };

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const std::vector<Run>& runs() const { return runs_; }
    // Reads near the last one read (a hit's ends, a line walked character by character) cost no search.
    std::uint32_t operator[](std::size_t j) const {
        const Run& run = runs_[run_of(j)];
        return run.from + static_cast<std::uint32_t>(j - run.at);
    }
    // Appends the next copy character, input character `input` (greater than the last one's).
    void push_back(std::uint32_t input) {
        if (runs_.empty() || runs_.back().from + (size_ - runs_.back().at) != input)
            runs_.push_back({static_cast<std::uint32_t>(size_), input});
        ++size_;
    }
    void shrink_to_fit() { runs_.shrink_to_fit(); }
    // Every copy character's input character.
    std::vector<std::uint32_t> expanded() const {
        std::vector<std::uint32_t> out(size_);
        for (std::size_t j = 0; j < size_; ++j) out[j] = (*this)[j];
        return out;
    }

private:
    std::size_t run_of(std::size_t j) const {
        const auto holds = [&](std::size_t r) {
            return runs_[r].at <= j && (r + 1 == runs_.size() || j < runs_[r + 1].at);
        };
        if (holds(hint_)) return hint_;
        if (hint_ + 1 < runs_.size() && holds(hint_ + 1)) return ++hint_;
        if (hint_ > 0 && holds(hint_ - 1)) return --hint_;
        const auto it =
            std::upper_bound(runs_.begin(), runs_.end(), j, [](std::size_t pos, const Run& r) { return pos < r.at; });
        hint_ = static_cast<std::size_t>(it - runs_.begin()) - 1;
        return hint_;
    }

    std::vector<Run> runs_;
    std::size_t size_ = 0;
    mutable std::size_t hint_ = 0;  // the run of the last character read
};

struct Compacted {
    std::string text;
    std::vector<std::uint32_t> map;  // one entry per character of `text`, strictly increasing
};

// Nothing when compaction would not change the text. With `compact` false only spaced-out lines
// are closed up; line breaks all stay.
std::optional<Compacted> compact_text(const std::vector<char32_t>& chars, bool compact);
// The same as the map alone: the copy's characters are chars[map[j]], so a caller that has the input's
// characters needs no copy of the text.
std::optional<CompactMap> compact_map(const std::vector<char32_t>& chars, bool compact);
// The line-by-line work: spaced lines closed up, and (when aggressive) wrapped lines joined.
std::optional<Compacted> compact_inner(const std::vector<char32_t>& chars, bool aggressive);

}  // namespace quorl
