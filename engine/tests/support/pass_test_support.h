// The harness the detector-pass tests share: run one pass over a text, check what every pass promises
// of the spans it appends, and list them as (kind, covered text).
#pragma once

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "quorl/char_text.h"
#include "quorl/kinds.h"

namespace quorl {
// Kinds by name in failure messages.
inline void PrintTo(Kind kind, std::ostream* os) { *os << kind_name(kind); }
}  // namespace quorl

namespace quorl::pass_test {

// The spans a pass found, each as (kind, covered text).
using Found = std::vector<std::pair<Kind, std::string>>;

// The order a run lists the spans in.
enum class Order {
    Pushed,    // as the pass appended them
    Sorted,    // by kind, then covered text: a case lists what is found, whatever the order
    Position,  // by start, then end; spans over the same range keep the order they were appended in
};

// Runs `pass` (called as pass(t, out) with an empty `out`) and returns the spans it appended, in
// `order` (Sorted is taken as Pushed: spans have no text to sort by). Every span must come from a rule
// and cover a non-empty range inside the text.
template <class Pass>
std::vector<Span> pass_spans(Pass&& pass, const CharText& t, Order order = Order::Pushed) {
    std::vector<Span> out;
    pass(t, out);
    for (const auto& s : out) {
        EXPECT_EQ(s.source, Source::Rule) << t.text;
        EXPECT_LT(s.start, s.end) << t.text;
        EXPECT_LE(s.end, t.size()) << t.text;
    }
    if (order == Order::Position) {
        std::stable_sort(out.begin(), out.end(), [](const Span& a, const Span& b) {
            return std::pair(a.start, a.end) < std::pair(b.start, b.end);
        });
    }
    return out;
}

// The spans `pass` finds in `text` as (kind, covered text), in `order`, with the checks of pass_spans.
template <class Pass>
Found run_pass(Pass&& pass, const std::string& text, Order order = Order::Pushed) {
    CharText t(text);
    Found found;
    for (const auto& s : pass_spans(pass, t, order)) found.emplace_back(s.kind, t.slice(s.start, s.end));
    if (order == Order::Sorted) std::sort(found.begin(), found.end());
    return found;
}

// What `pass` finds in `text` when it finds only one kind: the covered texts, in `order`. Every span
// must be of `kind`, with the checks of pass_spans. With `distinct`, a span appended again over a
// range already listed with that kind is left out (in Position order such repeats stand together).
template <class Pass>
std::vector<std::string> run_texts(Pass&& pass, const std::string& text, Kind kind, Order order = Order::Pushed,
                                   bool distinct = false) {
    CharText t(text);
    std::vector<Span> spans = pass_spans(pass, t, order);
    if (distinct) spans.erase(std::unique(spans.begin(), spans.end()), spans.end());
    std::vector<std::string> texts;
    for (const auto& s : spans) {
        EXPECT_EQ(s.kind, kind) << text;
        texts.push_back(t.slice(s.start, s.end));
    }
    if (order == Order::Sorted) std::sort(texts.begin(), texts.end());
    return texts;
}

struct Case {
    std::string text;
    Found expected;  // in any order
};

// Each text yields exactly the listed spans, whatever the order they are appended in.
template <class Pass>
void check_sorted(Pass&& pass, const std::vector<Case>& cases) {
    for (auto c : cases) {
        std::sort(c.expected.begin(), c.expected.end());
        EXPECT_EQ(run_pass(pass, c.text, Order::Sorted), c.expected) << c.text;
    }
}

// Each text yields no span of `kind` (other kinds may be found).
template <class Pass>
void check_none(Pass&& pass, Kind kind, const std::vector<std::string>& texts) {
    for (const auto& text : texts)
        for (const auto& [k, covered] : run_pass(pass, text, Order::Sorted))
            EXPECT_NE(k, kind) << text << " -> " << covered;
}

}  // namespace quorl::pass_test
