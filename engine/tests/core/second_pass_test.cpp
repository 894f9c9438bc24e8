// The second pass reads only the stretches around what compaction changed; the results are the same
// as when it reads the whole compacted copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "../../bench/corpus.h"
#include "core/first_pass.h"
#include "quorl/char_text.h"
#include "quorl/engine.h"

namespace {

using quorl::Engine;

// Spaced-out and hard-wrapped pieces cut into a corpus: the places compaction changes.
std::string with_compactable_pieces(const std::string& corpus, std::uint32_t seed) {
    std::mt19937 rng(seed);
    const std::vector<std::string> pieces = {
        "张 三 的 电 话 是 1 3 8 1 2 3 4 5 6 7 8",
        "联系人：\n王建国\n",
        "本人联系电话138 1234\n5678，请回电。",
        "住 址 ： 上 海 市 浦 东 新 区 世 纪 大 道 1 0 0 号",
        "北京星河科技\n有限公司与\n李四签订合同，\n身份证号码1101011990\n03077475。\n",
        "姓名\t电话\n赵 六\t1 3 9 1 2 3 4 5 6 7 8\n",
        "甲方：广州市天河区某某贸易有限公司\n\n乙方：陈\n小明\n\n",
    };
    const quorl::CharText t(corpus);
    std::string out;
    std::size_t at = 0;
    while (at < t.size()) {
        // Each chunk is 200 to 3199 chars, clipped to what remains; e.g. with 150 chars left, len
        // is 150, so `at` lands exactly on t.size() and the loop ends without cutting past the
        // text.
        const std::size_t len = std::min<std::size_t>(200 + rng() % 3000, t.size() - at);
        out += t.slice(at, at + len);
        // A piece follows every chunk, including the last, so a non-empty corpus always ends in a
        // changed stretch, while an empty corpus gives an empty text.
        out += pieces[rng() % pieces.size()];
        at += len;
    }
    return out;
}

TEST(SecondPass, StretchesAroundChangesFindWhatTheWholeCopyFinds) {
    std::vector<std::string> texts;
    // Each seed gives a plain corpus and the same corpus with pieces cut in, so both engines are
    // compared on text with and without changes.
    for (std::uint32_t seed : {3u, 5u, 8u}) {
        const std::string corpus = quorl::bench::generate_corpus(120'000, seed);
        texts.push_back(corpus);
        texts.push_back(with_compactable_pieces(corpus, seed));
    }
    // Short texts where the only changed stretch is the whole text, begins at its first char or
    // ends at its last.
    texts.push_back("张 三 的 电 话 是 1 3 8 1 2 3 4 5 6 7 8");
    texts.push_back(" 张 三");
    texts.push_back("王五\n");

    // Both settings of the compaction flag are checked with the same pair of engines.
    for (bool compact : {true, false}) {
        Engine stretches = Engine::create();
        Engine everywhere = Engine::create();
        // Only this engine reads the whole copy; the other reads just the stretches around
        // changes.
        everywhere.second_pass_everywhere = true;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            auto a = stretches.detect_with(texts[i], compact);
            auto b = everywhere.detect_with(texts[i], compact);
            ASSERT_TRUE(a && b);
            // Sizes are checked first so the loop below never indexes past the shorter list.
            ASSERT_EQ(a->size(), b->size()) << "text " << i << " compact " << compact;
            for (std::size_t k = 0; k < a->size(); ++k) {
                const auto& x = (*a)[k];
                const auto& y = (*b)[k];
                // Spans are compared position by position, so the two engines must also return
                // them in the same order.
                ASSERT_TRUE(x.start == y.start && x.end == y.end && x.kind == y.kind && x.source == y.source)
                    << "text " << i << " compact " << compact << " span " << k << ": " << x.start << ".." << x.end
                    << " vs " << y.start << ".." << y.end;
            }
        }
    }
}

// The first pass's index answers what a walk over all its hits answers: random lists of short hits of
// a few kinds, with long hits among them that reach over many later ones, and hits given twice.
TEST(SecondPass, FirstPassIndexAnswersAsAWalkOverItsHits) {
    using quorl::Kind;
    using quorl::Span;
    const Kind kinds[] = {Kind::Person, Kind::Org, Kind::Date, Kind::Phone};
    std::mt19937 rng(48);
    for (int round = 0; round < 200; ++round) {
        std::vector<Span> hits;
        // Zero to eleven hits; a count of zero leaves an empty list, for which every query must
        // answer false.
        const std::size_t count = rng() % 12;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t start = rng() % 60;
            // One hit in five is 10 to 49 chars long, the rest 1 to 4, so long hits cover the
            // starts of many later ones.
            const std::size_t len = rng() % 5 == 0 ? 10 + rng() % 40 : 1 + rng() % 4;
            hits.push_back({start, start + len, kinds[rng() % 4], quorl::Source::Rule});
            // The copy repeats the hit just pushed.
            if (rng() % 6 == 0) hits.push_back(hits.back());
        }
        // The index is built from hits in random order, with repeats.
        const quorl::FirstPass index(hits);
        auto walk = [&](auto&& test) { return std::ranges::any_of(hits, test); };
        // `lo` runs to 69, past every start (at most 59), so queries beyond the last hit are
        // covered too.
        for (std::size_t lo = 0; lo < 70; ++lo) {
            for (Kind kind : kinds) {
                // `hi == lo` gives an empty range: the walk then counts only hits with start < lo
                // < end, e.g. [3,8) for lo 5.
                for (std::size_t hi = lo; hi <= lo + 6; ++hi) {
                    EXPECT_EQ(index.other_overlaps(lo, hi, kind),
                              walk([&](const Span& h) { return h.kind != kind && h.start < hi && lo < h.end; }))
                        << "round " << round << " [" << lo << ", " << hi << ")";
                    EXPECT_EQ(index.any_overlaps(lo, hi),
                              walk([&](const Span& h) { return h.start < hi && lo < h.end; }))
                        << "round " << round << " [" << lo << ", " << hi << ")";
                    EXPECT_EQ(index.has(lo, hi, kind),
                              walk([&](const Span& h) { return h.start == lo && h.end == hi && h.kind == kind; }))
                        << "round " << round << " [" << lo << ", " << hi << ")";
                }
                // A hit holds `lo` only when it starts before it and ends after it: [3,8) holds 5
                // but neither 3 nor 8.
                EXPECT_EQ(index.other_holds(lo, kind),
                          walk([&](const Span& h) { return h.kind != kind && h.start < lo && lo < h.end; }))
                    << "round " << round << " at " << lo;
            }
        }
    }
}

}  // namespace
