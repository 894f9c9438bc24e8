// The recogniser's shipped model (models/ner) through the real ONNX Runtime: it meets the runtime's
// contract (special tokens present, labels the decoder turns into spans, size) and finds the plain
// cases any retrained model must find.
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "corpus.h"
#include "ner/ner_model.h"
#include "ort_test_support.h"
#include "quorl/ner.h"

namespace {

using namespace quorl;
namespace fs = std::filesystem;

const fs::path kModel = QUORL_SHIPPED_NER_MODEL;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(ShippedNerModel, FilesMeetTheRuntimeContract) {
    ASSERT_TRUE(fs::exists(kModel / "model.int8.onnx"));
    EXPECT_LE(fs::file_size(kModel / "model.int8.onnx"), 20u * 1000 * 1000);

    // A missing special token would silently become id 100, some ordinary character.
    std::set<std::string> vocab;
    std::istringstream lines(slurp(kModel / "vocab.txt"));
    for (std::string line; std::getline(lines, line);) vocab.insert(line);
    for (const char* special : {"[UNK]", "[CLS]", "[SEP]"}) EXPECT_TRUE(vocab.contains(special)) << special;

    // Every label is "O" or prefix-type with a type the decoder maps to a kind.
    const auto labels = nlohmann::json::parse(slurp(kModel / "labels.json"));
    ASSERT_TRUE(labels.is_array());
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels[0], "O");
    for (const auto& l : labels) {
        const std::string s = l.get<std::string>();
        if (s == "O") continue;
        ASSERT_GE(s.size(), 3u) << s;
        EXPECT_NE(std::string("BIES").find(s[0]), std::string::npos) << s;
        EXPECT_EQ(s[1], '-') << s;
        EXPECT_TRUE(std::set<std::string>({"PERSON", "LOC", "ORG"}).contains(s.substr(2))) << s;
    }
}

TEST(ShippedNerModel, FindsPlainNamesPlacesAndOrganisations) {
    ASSERT_NO_FATAL_FAILURE(ort_testing::use_test_runtime());
    auto loaded = ner::Ner::load(kModel.string(), true);
    ASSERT_TRUE(loaded) << loaded.error().full();
    ner::Ner& ner = **loaded;
    struct Case {
        std::string text, found;
        Kind kind;
    };
    const std::vector<Case> cases = {
        {"国务院总理李鹏今天在人民大会堂会见了来访的客人。", "李鹏", Kind::Person},
        {"美国国务卿奥尔布赖特昨天抵达北京。", "奥尔布赖特", Kind::Person},
        {"美国国务卿奥尔布赖特昨天抵达北京。", "北京", Kind::Address},
        {"国务院今天发出通知。", "国务院", Kind::Org},
    };
    for (const auto& c : cases) {
        const CharText ct(c.text);
        auto spans = ner.detect(ct);
        ASSERT_TRUE(spans) << spans.error().full();
        bool hit = false;
        std::string seen;
        for (const Span& s : *spans) {
            seen += ct.slice(s.start, s.end) + " ";
            hit = hit || (s.kind == c.kind && ct.slice(s.start, s.end) == c.found);
        }
        EXPECT_TRUE(hit) << c.text << ": expected " << c.found << ", got " << seen;
    }
}

// The shipped model reads a token in the context of its window, so a window's predictions given to
// another window, or taken out of order, change the spans: over 20,000 characters of the benchmark
// corpus, the windows run side by side (and again from the cache) give exactly the spans and the
// uncertain hits of the windows run one after another.
TEST(ShippedNerModel, WindowsSideBySideGiveTheSpansOfWindowsOneAfterAnother) {
    ASSERT_NO_FATAL_FAILURE(ort_testing::use_test_runtime());
    auto a = ner::Model::load(kModel.string(), true);
    auto b = ner::Model::load(kModel.string(), true);
    ASSERT_TRUE(a && b);
    ner::Model& one_by_one = **a;
    ner::Model& side_by_side = **b;
    one_by_one.set_workers(1);
    one_by_one.set_caching(false);
    side_by_side.set_workers(4);
    one_by_one.threshold = side_by_side.threshold = 0.1f;
    const std::string text = bench::generate_corpus_chars(20'000);
    const CharText ct(text);
    auto expected = one_by_one.detect(ct);
    ASSERT_TRUE(expected) << expected.error().full();
    ASSERT_GT(expected->size(), 100u);
    for (const char* run : {"first", "from the cache"}) {
        side_by_side.unsure.clear();
        auto got = side_by_side.detect(ct);
        ASSERT_TRUE(got) << got.error().full();
        EXPECT_EQ(*got, *expected) << run;
        EXPECT_EQ(side_by_side.unsure, one_by_one.unsure) << run;
    }
}

// Short paragraphs share windows, with masked places between them that the model reads as it reads
// the padding at a window's ends: each paragraph of the benchmark corpus gives exactly the spans and
// uncertain hits it gives read alone, whatever shares its window.
TEST(ShippedNerModel, AParagraphGivesAloneWhatItGivesAmongOthers) {
    ASSERT_NO_FATAL_FAILURE(ort_testing::use_test_runtime());
    auto loaded = ner::Model::load(kModel.string(), true);
    ASSERT_TRUE(loaded) << loaded.error().full();
    ner::Model& model = **loaded;
    model.threshold = 0.1f;
    const std::string corpus = bench::generate_corpus_chars(12'000);
    std::string text;
    std::vector<Span> expected, expected_unsure;
    std::size_t paragraphs = 0;
    for (std::size_t from = 0; from < corpus.size();) {
        std::size_t to = corpus.find('\n', from);
        if (to == std::string::npos) to = corpus.size();
        const std::string line = corpus.substr(from, to - from);
        from = to + 1;
        if (line.empty()) continue;
        const std::size_t at = CharText(text).size();
        model.unsure.clear();
        auto alone = model.detect(CharText(line));
        ASSERT_TRUE(alone) << alone.error().full();
        for (Span s : *alone) expected.push_back({s.start + at, s.end + at, s.kind, s.source});
        for (Span s : model.unsure) expected_unsure.push_back({s.start + at, s.end + at, s.kind, s.source});
        text += line + "\n\n";  // a paragraph of its own
        ++paragraphs;
    }
    ASSERT_GT(paragraphs, 100u);
    ASSERT_GT(expected.size(), 50u);
    model.set_caching(false);  // nothing comes from the paragraphs' own windows
    model.unsure.clear();
    auto got = model.detect(CharText(text));
    ASSERT_TRUE(got) << got.error().full();
    EXPECT_EQ(*got, expected);
    EXPECT_EQ(model.unsure, expected_unsure);
}

// Windows run together in one model run, with masked places between them, each get exactly the
// predictions (labels and scores, bit for bit) they get run alone: windows of every length that is
// ever run with others, out of prose and out of a roster's rows, in runs of two to many.
TEST(ShippedNerModel, WindowsRunTogetherGiveWhatEachGivesAlone) {
    ASSERT_NO_FATAL_FAILURE(ort_testing::use_test_runtime());
    auto loaded = ner::Model::load(kModel.string(), true);
    ASSERT_TRUE(loaded) << loaded.error().full();
    const ner::Model& model = **loaded;
    const std::string corpus = bench::generate_corpus_chars(12'000) + bench::roster_rows(80);
    std::vector<std::int64_t> ids;
    for (const ner::Tok& t : model.tokenizer().tokenize(CharText(corpus))) ids.push_back(t.id);
    // Windows of 64 to 254 ids (shorter ones always run alone), cut one after another out of the text's ids.
    std::vector<std::vector<std::int64_t>> windows;
    for (std::size_t from = 0, length = 64; from + length <= ids.size();
         from += length, length = 64 + length * 7 % (ner::kWindowTokens - 63))
        windows.emplace_back(ids.begin() + static_cast<std::ptrdiff_t>(from),
                             ids.begin() + static_cast<std::ptrdiff_t>(from + length));
    ASSERT_GT(windows.size(), 30u);
    std::vector<std::vector<ner::Prediction>> alone;
    for (const auto& w : windows) {
        auto got = model.run_ort(w);
        ASSERT_TRUE(got) << got.error().full();
        alone.push_back(std::move(*got));
    }
    for (std::size_t per_run : {2u, 5u, 17u}) {
        for (std::size_t from = 0; from < windows.size(); from += per_run) {
            std::vector<std::span<const std::int64_t>> joined;
            for (std::size_t k = from; k < std::min(windows.size(), from + per_run); ++k) joined.push_back(windows[k]);
            auto got = model.run_joined(joined);
            ASSERT_TRUE(got) << got.error().full();
            ASSERT_EQ(got->size(), joined.size());
            for (std::size_t k = 0; k < joined.size(); ++k)
                EXPECT_EQ((*got)[k], alone[from + k])
                    << "window " << from + k << " len " << windows[from + k].size() << " in runs of " << per_run;
        }
    }
}

}  // namespace
