// ViewCounts: how often each string of characters occurs, for the passes that count the names found
// in a whole text (how often the recogniser found a name, how often a rule or the aliases did).
//
// A long text holds hundreds of thousands of different names. A node-based hash map of them reads a
// bucket, a node and the name's chars at every look-up, each at a place of its own in memory; once
// the map outgrows the processor's caches every look-up waits for memory several times over, and the
// passes grew faster than the text. Here each slot holds the name's hash, where its chars are and its
// count, in one flat table probed in order: a look-up reads one slot and, only when the hashes agree,
// the chars.
//
// The keys are views: the chars they point at must outlive the table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quorl {

class ViewCounts {
public:
    // Room for about `expected` different strings before the table grows.
    explicit ViewCounts(std::size_t expected = 0) {
        std::size_t capacity = 16;
        while (capacity < 2 * expected) capacity *= 2;
        slots_.resize(capacity);
    }

    // The count of `key` (0 when it was never added).
    std::size_t count(std::u32string_view key) const {
        const Slot& slot = slots_[find(key, hash(key))];
        return slot.data ? slot.count : 0;
    }
    bool contains(std::u32string_view key) const { return count(key) > 0; }
    // Adds one to the count of `key`, a non-empty view.
    void add(std::u32string_view key) {
        const std::uint64_t h = hash(key);
        std::size_t at = find(key, h);
        if (!slots_[at].data) {
            if (2 * (size_ + 1) > slots_.size()) {
                grow();
                at = find(key, h);
            }
            slots_[at] = {h, key.data(), static_cast<std::uint32_t>(key.size()), 0};
            ++size_;
        }
        ++slots_[at].count;
    }
    // The number of different strings added.
    std::size_t size() const { return size_; }

private:
    struct Slot {
        std::uint64_t hash = 0;
        const char32_t* data = nullptr;  // none: an empty slot
        std::uint32_t size = 0;
        std::uint32_t count = 0;
    };

    static std::uint64_t hash(std::u32string_view key) {
        std::uint64_t h = 0x9E3779B97F4A7C15ull ^ key.size();
        for (const char32_t c : key) h = (h ^ c) * 0xFF51AFD7ED558CCDull;
        return h ^ (h >> 32);
    }
    // The slot of `key`, or the empty slot where it would go.
    std::size_t find(std::u32string_view key, std::uint64_t h) const {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = h & mask;; at = (at + 1) & mask) {
            const Slot& slot = slots_[at];
            if (!slot.data) return at;
            if (slot.hash == h && std::u32string_view(slot.data, slot.size) == key) return at;
        }
    }
    void grow() {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        const std::size_t mask = slots_.size() - 1;
        for (const Slot& slot : old) {
            if (!slot.data) continue;
            std::size_t at = slot.hash & mask;
            while (slots_[at].data) at = (at + 1) & mask;
            slots_[at] = slot;
        }
    }

    std::vector<Slot> slots_;
    std::size_t size_ = 0;
};

}  // namespace quorl
