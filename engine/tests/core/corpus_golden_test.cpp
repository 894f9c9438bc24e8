// Detection over the whole benchmark corpus must stay exactly as recorded: speed work may change how
// the detectors search, never what they find. After an intended change of results, rewrite the
// record with QUORL_UPDATE_GOLDEN=1 build/engine/engine_tests --gtest_filter='CorpusGolden*'
// and review the difference.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corpus.h"
#include "quorl/engine.h"

namespace {

std::vector<std::string> lines_of(const std::vector<quorl::Span>& spans) {
    std::vector<std::string> out;
    for (const auto& s : spans) {
        out.push_back(std::to_string(s.start) + '\t' + std::to_string(s.end) + '\t' +
                      std::string(quorl::kind_name(s.kind)) + '\t' + std::string(quorl::source_name(s.source)));
    }
    return out;
}

TEST(CorpusGolden, SpansEqualTheStoredRecord) {
    const std::string path = std::string(QUORL_TEST_DATA) + "/corpus_spans.tsv";
    const std::string corpus = quorl::bench::generate_corpus();
    auto engine = quorl::Engine::create();
    auto spans = engine.detect_with(corpus, true);
    ASSERT_TRUE(spans);
    const auto actual = lines_of(*spans);

    if (std::getenv("QUORL_UPDATE_GOLDEN")) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        for (const auto& l : actual) out << l << '\n';
        GTEST_SKIP() << "rewrote " << path;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "missing " << path;
    std::vector<std::string> expected;
    for (std::string l; std::getline(in, l);) expected.push_back(l);
    for (std::size_t i = 0; i < std::min(actual.size(), expected.size()); ++i)
        ASSERT_EQ(actual[i], expected[i]) << "first difference at span " << i;
    ASSERT_EQ(actual.size(), expected.size());
}

}  // namespace
