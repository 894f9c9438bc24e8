// The hits of the first pass of a detection, which the second pass's hits over a joined line break
// are checked against (engine.cpp).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "quorl/kinds.h"

namespace quorl {

// Sorted by start, each with the furthest end among it and the hits before it (and that end's kind,
// and the furthest end among the other kinds), so every question below is one binary search: a
// document of digit rows has a joined hit on every line, and walking all first-pass hits for each
// made the second pass quadratic. Positions are those of the input text.
class FirstPass {
public:
    explicit FirstPass(const std::vector<Span>& spans) {
        hits_.reserve(spans.size());
        for (const Span& s : spans)
            hits_.push_back({static_cast<std::uint32_t>(s.start), static_cast<std::uint32_t>(s.end), s.kind});
        std::ranges::sort(hits_);
        const auto [from, to] = std::ranges::unique(hits_);
        hits_.erase(from, to);
        reach_.reserve(hits_.size());
        Reach r;
        for (const Hit& h : hits_) {
            if (h.kind == r.kind) {
                r.end = std::max(r.end, h.end);
            } else if (h.end > r.end) {
                r.other_end = r.end;  // the old furthest is of another kind than the new one
                r.end = h.end;
                r.kind = h.kind;
            } else {
                r.other_end = std::max(r.other_end, h.end);
            }
            reach_.push_back(r);
        }
    }
    bool has(std::size_t start, std::size_t end, Kind kind) const {
        if (start > UINT32_MAX || end > UINT32_MAX) return false;
        return std::ranges::binary_search(
            hits_, Hit{static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end), kind});
    }
    // Whether a hit of another kind than `kind` overlaps [lo, hi).
    bool other_overlaps(std::size_t lo, std::size_t hi, Kind kind) const {
        const Reach* r = reach_before(hi);
        return r && (r->kind != kind ? r->end : r->other_end) > lo;
    }
    // Whether any hit overlaps [lo, hi).
    bool any_overlaps(std::size_t lo, std::size_t hi) const {
        const Reach* r = reach_before(hi);
        return r && r->end > lo;
    }
    // Whether a hit of another kind than `kind` has `pos` strictly inside it.
    bool other_holds(std::size_t pos, Kind kind) const { return other_overlaps(pos, pos, kind); }

private:
    // Positions are 32-bit, as a CharText's are: a document of digit rows has several hits a line.
    struct Hit {
        std::uint32_t start, end;
        Kind kind;
        auto operator<=>(const Hit&) const = default;
    };
    // Over a prefix of the hits: the furthest end, its kind, and the furthest end among the other
    // kinds (an end of 0 stands for none: it overlaps nothing).
    struct Reach {
        std::uint32_t end = 0;
        Kind kind = Kind::Person;
        std::uint32_t other_end = 0;
    };
    // The reach of the hits that start before `pos`, or nothing when none does.
    const Reach* reach_before(std::size_t pos) const {
        const auto n = std::ranges::partition_point(hits_, [&](const Hit& h) { return h.start < pos; }) - hits_.begin();
        return n == 0 ? nullptr : &reach_[static_cast<std::size_t>(n) - 1];
    }

    std::vector<Hit> hits_;
    std::vector<Reach> reach_;
};

}  // namespace quorl
