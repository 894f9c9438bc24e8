// Aho–Corasick automaton with leftmost-longest reporting (see the header for the semantics).
#include "quorl/aho_corasick.h"

#include <algorithm>
#include <deque>

namespace quorl {
namespace {
constexpr std::size_t MAX_STATES = 16'000'000;
// At most 16 MiB of transition table; larger automata follow failure links instead.
constexpr std::size_t MAX_TABLE_ENTRIES = 4'000'000;
}  // namespace

std::uint32_t AhoCorasick::child(std::uint32_t node, std::uint8_t b) const {
    if (node == 0) return root_next_[b];
    const auto& next = nodes_[node].next;
    auto it = std::lower_bound(next.begin(), next.end(), b, [](const auto& p, std::uint8_t x) { return p.first < x; });
    return it != next.end() && it->first == b ? it->second : NONE;
}

std::uint32_t AhoCorasick::step(std::uint32_t state, std::uint8_t b) const {
    b = fold(b);
    while (true) {
        std::uint32_t c = child(state, b);
        if (c != NONE) return c;
        if (state == 0) return 0;
        state = nodes_[state].fail;
    }
}

template <class W>
Result<AhoCorasick> AhoCorasick::build_impl(const std::vector<W>& words, Options options) {
    AhoCorasick ac;
    ac.fold_ = options.ascii_case_insensitive;
    ac.word_count_ = words.size();
    ac.nodes_.emplace_back();
    // Trie; children kept sorted by inserting in place.
    for (std::size_t w = 0; w < words.size(); ++w) {
        std::string_view word = words[w];
        if (word.empty()) continue;
        std::uint32_t node = 0;
        for (char ch : word) {
            std::uint8_t b = ac.fold(static_cast<std::uint8_t>(ch));
            auto& next = ac.nodes_[node].next;
            auto it = std::lower_bound(next.begin(), next.end(), b,
                                       [](const auto& p, std::uint8_t x) { return p.first < x; });
            if (it != next.end() && it->first == b) {
                node = it->second;
                continue;
            }
            if (ac.nodes_.size() >= MAX_STATES) return fail("词表过大，无法建立匹配器");
            auto id = static_cast<std::uint32_t>(ac.nodes_.size());
            next.insert(it, {b, id});
            Node fresh;
            fresh.depth = ac.nodes_[node].depth + 1;
            ac.nodes_.push_back(std::move(fresh));
            node = id;
        }
        if (ac.nodes_[node].word == NONE) ac.nodes_[node].word = static_cast<std::uint32_t>(w);
    }
    ac.root_next_.fill(NONE);
    for (auto [b, id] : ac.nodes_[0].next) ac.root_next_[b] = id;
    // Failure links and outputs, breadth first.
    std::deque<std::uint32_t> queue;
    for (auto [b, id] : ac.nodes_[0].next) {
        ac.nodes_[id].fail = 0;
        queue.push_back(id);
    }
    while (!queue.empty()) {
        std::uint32_t u = queue.front();
        queue.pop_front();
        Node& nu = ac.nodes_[u];
        nu.output = nu.word != NONE ? u : ac.nodes_[nu.fail].output;
        for (auto [b, v] : ac.nodes_[u].next) {
            std::uint32_t f = ac.nodes_[u].fail;
            std::uint32_t target = NONE;
            while (true) {
                std::uint32_t c = ac.child(f, b);
                if (c != NONE && c != v) {
                    target = c;
                    break;
                }
                if (f == 0) break;
                f = ac.nodes_[f].fail;
            }
            ac.nodes_[v].fail = target == NONE ? 0 : target;
            queue.push_back(v);
        }
    }
    for (auto& slot : ac.root_next_)
        if (slot == NONE) slot = 0;
    // root_next_ now maps missing bytes to the root itself, which step() treats as "stay at root";
    // child() must still report NONE for them while the links were built, which is done above.

    // The full transition table, when it is small enough: one lookup per byte while scanning.
    std::array<bool, 256> used{};
    for (const auto& node : ac.nodes_)
        for (auto [b, id] : node.next) used[b] = true;
    ac.classes_ = 1;
    for (int b = 0; b < 256; ++b)
        if (used[b]) ac.class_of_[b] = static_cast<std::uint16_t>(ac.classes_++);
    if (ac.fold_)
        for (int b = 'A'; b <= 'Z'; ++b) ac.class_of_[b] = ac.class_of_[b + 32];
    if (ac.nodes_.size() * ac.classes_ <= MAX_TABLE_ENTRIES) {
        ac.delta_.assign(ac.nodes_.size() * ac.classes_, 0);
        // Breadth-first, so a node's failure target has its row already.
        std::vector<std::uint32_t> order{0};
        for (std::size_t k = 0; k < order.size(); ++k)
            for (auto [b, id] : ac.nodes_[order[k]].next) order.push_back(id);
        // The root's row holds its children (missing ones stay at the root, 0); every other row is its
        // failure target's row with its own children written over it.
        for (auto [b, id] : ac.nodes_[0].next) ac.delta_[ac.class_of_[b]] = id;
        for (std::size_t k = 1; k < order.size(); ++k) {
            const std::uint32_t u = order[k];
            const auto from = ac.delta_.begin() + static_cast<std::ptrdiff_t>(ac.nodes_[u].fail * ac.classes_);
            const auto to = ac.delta_.begin() + static_cast<std::ptrdiff_t>(u * ac.classes_);
            std::copy(from, from + static_cast<std::ptrdiff_t>(ac.classes_), to);
            for (auto [b, id] : ac.nodes_[u].next) to[ac.class_of_[b]] = id;
        }
    }
    return ac;
}

Result<AhoCorasick> AhoCorasick::build(const std::vector<std::string>& words, Options options) {
    return build_impl(words, options);
}

Result<AhoCorasick> AhoCorasick::build(const std::vector<std::string_view>& words, Options options) {
    return build_impl(words, options);
}

std::vector<AhoCorasick::Hit> AhoCorasick::find_all(std::string_view text) const {
    std::vector<Hit> out;
    for_each(text, [&](const Hit& h) { out.push_back(h); });
    return out;
}

std::string AhoCorasick::replace_all(std::string_view text, const std::vector<std::string>& replacements) const {
    std::string out;
    out.reserve(text.size());
    std::size_t last = 0;
    for_each(text, [&](const Hit& h) {
        out.append(text.substr(last, h.start - last));
        out.append(replacements.at(h.word));
        last = h.end;
    });
    out.append(text.substr(last));
    return out;
}

}  // namespace quorl
