// The recogniser over small generated models (tools/ner/make_test_models.py) through the real ONNX
// Runtime: loading and its failures, windows, decoding of the model's labels, the uncertain pass.
//
// The "table" model labels a token by its id alone: 人 S-PERSON, 张/三 B-/E-PERSON, 公/司 B-/E-ORG,
// 京 S-LOC, acme/##corp B-/E-ORG, bob S-PERSON, 的 and unknown characters O; 平 ties O with S-ORG,
// 零 holds +0 on O and -0 on S-ORG, 奇 has NaN on S-PERSON; 疑 is O with 27 % on S-PERSON, 弱 is O with
// under 1 % elsewhere. [CLS] and [SEP] lean to S-ORG, so reading their rows would show.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ner/ner_model.h"
#include "ort_test_support.h"
#include "util/ort_api.h"

namespace {

using namespace quorl;
using namespace quorl::ner;
namespace fs = std::filesystem;

std::string show(const std::vector<Span>& spans) {
    std::string out;
    for (const Span& s : spans) {
        if (!out.empty()) out += ", ";
        out += std::string(kind_name(s.kind)) + " " + std::to_string(s.start) + "-" + std::to_string(s.end);
    }
    return out;
}

std::string repeat(const std::string& piece, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
}

class NerModel : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ort_testing::use_test_runtime());
        auto loaded = Model::load(ort_testing::ner_model_dir("table"), true);
        ASSERT_TRUE(loaded) << loaded.error().full();
        model = std::move(*loaded);
    }

    Result<std::vector<Span>> detect(const std::string& text) { return model->detect(CharText(text)); }

    std::unique_ptr<Model> model;
};

TEST_F(NerModel, LabelsFromTheModelBecomeSpans) {
    struct Case {
        const char* text;
        const char* spans;
    } cases[] = {
        {"张三在公司", "Person 0-2, Org 3-5"},
        // One token: exactly one span, so the [CLS] and [SEP] rows are not read.
        {"人", "Person 0-1"},
        {"京 人", "Address 0-1, Person 2-3"},
        {"ACMECorp 与 Bob", "Org 0-8, Person 11-14"},
        // O and S-ORG tie: the later label wins.
        {"平", "Org 0-1"},
        // +0 on O beats -0 on S-ORG in total order.
        {"零", ""},
        // NaN is the largest logit.
        {"奇", "Person 0-1"},
        {"的的的", ""},
        // An entity never runs over a line break: its pieces on each line are spans of their own,
        // without the white space around the break; spaces within a line do not cut it.
        {"张\n三", "Person 0-1, Person 2-3"},
        {"张 \r\n 三在公\u2028司", "Person 0-1, Person 5-6, Org 7-8, Org 9-10"},
        {"张 三", "Person 0-3"},
    };
    for (const auto& c : cases) {
        auto spans = detect(c.text);
        ASSERT_TRUE(spans) << spans.error().full();
        EXPECT_EQ(show(*spans), c.spans) << c.text;
        for (const Span& s : *spans) EXPECT_EQ(s.source, Source::Ner);
    }
}

TEST_F(NerModel, TextWithoutTokensRunsNoModel) {
    for (const char* text : {"", "   ", "\u3000\n\t"}) {
        auto spans = detect(text);
        ASSERT_TRUE(spans);
        EXPECT_TRUE(spans->empty());
    }
}

TEST_F(NerModel, WindowsOf254OverlapBy16) {
    // Every 人 is a person of its own, so the spans list each window's tokens in order.
    for (std::size_t n : {253u, 254u, 255u, 600u}) {
        auto spans = detect(repeat("人", n));
        ASSERT_TRUE(spans) << spans.error().full();
        std::vector<std::size_t> expected;
        std::size_t s = 0;
        for (;;) {  // [0, 254), [238, 492), [476, 730), ...
            const std::size_t e = std::min(s + 254, n);
            for (std::size_t i = s; i < e; ++i) expected.push_back(i);
            if (e == n) break;
            s = e - 16;
        }
        std::vector<std::size_t> starts;
        for (const Span& sp : *spans) {
            starts.push_back(sp.start);
            EXPECT_EQ(sp.end, sp.start + 1);
        }
        EXPECT_EQ(starts, expected) << n << " tokens";
    }
}

TEST_F(NerModel, ALineThatEndsASentenceEndsTheWindows) {
    // 200 persons, a break, 200 more: read as one stretch, the windows [0, 254) and [238, 400 or 401)
    // both give the persons of their overlap; read as two stretches, every person comes once.
    struct Case {
        const char* between;
        bool apart;
    } cases[] = {
        {"。\n", true},                       // a sentence ends the line
        {"”\r\n", true},                      // so does a closing quote; CR LF is one break
        {"\n\n", true},                       // an empty line ends a paragraph
        {"\r\n  \r\n", true},                 // also with spaces on it
        {"\n", false},                        // a line wrapped mid-sentence stays one stretch
        {"，\n", false},      {"。", false},  // a sentence end within a line
    };
    for (const auto& c : cases) {
        const std::string text = repeat("人", 200) + c.between + repeat("人", 200);
        auto spans = detect(text);
        ASSERT_TRUE(spans) << spans.error().full();
        std::size_t persons = 0;
        for (const Span& sp : *spans) persons += sp.kind == Kind::Person;
        EXPECT_EQ(persons, c.apart ? 400u : 416u) << c.between;
    }
}

TEST_F(NerModel, UncertainHitsOnlyWithAThreshold) {
    // Without a threshold the list is left as it was.
    const Span before{9, 10, Kind::Org, Source::Ner};
    model->unsure = {before};
    auto spans = detect("疑弱人");
    ASSERT_TRUE(spans);
    EXPECT_EQ(show(*spans), "Person 2-3");
    EXPECT_EQ(model->unsure, std::vector<Span>{before});

    // At 0.1, 疑 (27 % elsewhere) takes S-PERSON and 弱 (under 1 %) stays outside; the uncertain list
    // gets every entity of the relabelled window, the sure one included, after what it held.
    model->threshold = 0.1f;
    spans = detect("疑弱人");
    ASSERT_TRUE(spans);
    EXPECT_EQ(show(*spans), "Person 2-3");
    EXPECT_EQ(show(model->unsure), "Org 9-10, Person 0-1, Person 2-3");

    // Above 疑's score nothing changes, and a window that does not change adds nothing.
    model->unsure.clear();
    model->threshold = 0.5f;
    ASSERT_TRUE(detect("疑弱人"));
    EXPECT_TRUE(model->unsure.empty());
}

TEST_F(NerModel, UncertainPassCoversOnlyTheWindowsThatChanged) {
    model->threshold = 0.1f;
    struct Case {
        std::size_t doubt;  // where 疑 stands among 300 tokens (windows [0, 254) and [238, 300))
        const char* unsure;
    } cases[] = {
        {0, "Person 0-1, Person 100-101"},                        // first window only (人 at 100 comes with it)
        {245, "Person 100-101, Person 245-246, Person 245-246"},  // in the overlap: both windows
        {280, "Person 280-281"},                                  // second window only
    };
    for (const auto& c : cases) {
        std::string text;
        for (std::size_t i = 0; i < 300; ++i) text += i == c.doubt ? "疑" : i == 100 ? "人" : "的";
        model->unsure.clear();
        auto spans = detect(text);
        ASSERT_TRUE(spans);
        EXPECT_EQ(show(*spans), "Person 100-101");
        EXPECT_EQ(show(model->unsure), c.unsure) << c.doubt;
    }
}

// The windows of a text run side by side, and a window met again comes from the cache: the spans and
// the uncertain hits are those of the windows run one after another, in the same order, also after
// an edit that changes one paragraph (its windows run again, the others come from the cache).
TEST_F(NerModel, WindowsSideBySideAndFromTheCacheGiveWhatOneAfterAnotherGives) {
    auto loaded = Model::load(ort_testing::ner_model_dir("table"), true);
    ASSERT_TRUE(loaded) << loaded.error().full();
    Model& one_by_one = **loaded;
    one_by_one.set_workers(1);
    one_by_one.set_caching(false);
    model->set_workers(4);
    model->threshold = one_by_one.threshold = 0.1f;

    // Paragraphs of different lengths and labels (the table model labels a token by its id), some
    // longer than one window, some with uncertain tokens.
    const std::string pieces[] = {"张三的公司", "疑人京", "acme corp的bob", "的平零奇", "公司疑张三"};
    std::vector<std::string> paragraphs;
    for (std::size_t i = 0; i < 40; ++i) {
        std::string p;
        for (std::size_t k = 0; k <= (i * 7) % 23; ++k) p += pieces[(i + k) % 5];
        if (i % 9 == 4) p = repeat(p, 12);  // several windows
        paragraphs.push_back(p + "。");
    }
    auto join = [&] {
        std::string text;
        for (const auto& p : paragraphs) text += p + "\n";
        return text;
    };
    auto same = [&](const std::string& text, const char* what) {
        one_by_one.unsure.clear();
        model->unsure.clear();
        auto expected = one_by_one.detect(CharText(text));
        auto got = model->detect(CharText(text));
        ASSERT_TRUE(expected && got);
        EXPECT_EQ(*got, *expected) << what;
        EXPECT_EQ(model->unsure, one_by_one.unsure) << what;
        EXPECT_FALSE(expected->empty() || one_by_one.unsure.empty());
    };
    const std::string text = join();
    same(text, "first run");
    const std::size_t cached = model->cache().tokens();
    EXPECT_GT(cached, 0u);
    same(text, "all from the cache");
    EXPECT_EQ(model->cache().tokens(), cached);
    paragraphs[17] = "疑" + paragraphs[17];
    paragraphs[30] = "京京" + paragraphs[30];
    same(join(), "after an edit");
}

// Short paragraphs share a window, each between [CLS] and [SEP]: every paragraph gives what it gives
// read alone (the table model labels a token by its id, and reads [CLS] and [SEP] as organisations),
// no entity runs from one paragraph into the next, and far fewer windows run than there are paragraphs.
TEST_F(NerModel, ShortParagraphsShareAWindowAndAreReadAsAlone) {
    model->threshold = 0.1f;
    const std::vector<std::string> paragraphs = {
        "张三的公司。\n", "疑人京！\n", "张\n\n", "三在公司\n\n", "acme corp的bob。\n", "的平零奇？\n",
        "疑疑张。\n",     "三。\n",     "人\n\n", "京”\n",        "公司疑张三；\n",
    };
    std::string text;
    std::vector<Span> expected, expected_unsure;
    for (std::size_t round = 0; round < 10; ++round) {
        for (const std::string& p : paragraphs) {
            const std::size_t at = CharText(text).size();
            model->unsure.clear();
            auto alone = detect(p);
            ASSERT_TRUE(alone) << alone.error().full();
            for (Span s : *alone) expected.push_back({s.start + at, s.end + at, s.kind, s.source});
            for (Span s : model->unsure) expected_unsure.push_back({s.start + at, s.end + at, s.kind, s.source});
            text += p;
        }
    }
    model->set_caching(false);  // every window runs
    model->unsure.clear();
    const std::size_t before = model->runs();
    auto got = detect(text);
    ASSERT_TRUE(got) << got.error().full();
    EXPECT_EQ(show(*got), show(expected));
    EXPECT_EQ(show(model->unsure), show(expected_unsure));
    EXPECT_LT(model->runs() - before, 20u) << "110 paragraphs";
}

// A window repeated within one text (a recurring heading or table cell) runs through the model once,
// however many windows are asked for together; every repeat still gets its spans and uncertain hits.
TEST_F(NerModel, ARepeatedWindowRunsOnce) {
    auto loaded = Model::load(ort_testing::ner_model_dir("table"), true);
    ASSERT_TRUE(loaded) << loaded.error().full();
    Model& one_by_one = **loaded;
    one_by_one.set_caching(false);
    model->set_workers(4);
    model->threshold = one_by_one.threshold = 0.1f;
    // Sentences of over half a window each, so that none shares a window with its neighbour.
    const std::string a = repeat("张三的公司疑人", 20) + "。", b = repeat("疑人京", 45) + "。",
                      c = repeat("acme corp的bob", 35) + "。";
    struct Case {
        const char* what;
        std::string text;
        std::size_t runs;  // distinct windows
    } cases[] = {
        {"one sentence 30 times", repeat(a + "\n", 30), 1},
        {"two sentences taking turns", repeat(a + "\n" + b + "\n", 20), 2},
        {"a repeat among others", a + "\n" + b + "\n" + a + "\n" + c + "\n", 3},
    };
    for (const auto& c : cases) {
        model->set_caching(false);  // empties the cache: nothing comes from an earlier case
        model->set_caching(true);
        model->unsure.clear();
        one_by_one.unsure.clear();
        const std::size_t before = model->runs();
        auto got = model->detect(CharText(c.text));
        auto expected = one_by_one.detect(CharText(c.text));
        ASSERT_TRUE(got && expected) << c.what;
        EXPECT_EQ(model->runs() - before, c.runs) << c.what;
        EXPECT_EQ(*got, *expected) << c.what;
        EXPECT_EQ(model->unsure, one_by_one.unsure) << c.what;
        EXPECT_FALSE(expected->empty()) << c.what;
    }
}

// Detections of several texts at once on one model (the batch's workers), each with its own threshold
// and list of uncertain hits, give what each text gives alone; the model's own fields stay untouched.
TEST_F(NerModel, DetectionsSideBySideKeepTheirOwnUncertainHits) {
    auto loaded = Model::load(ort_testing::ner_model_dir("table"), true);
    ASSERT_TRUE(loaded) << loaded.error().full();
    Model& alone = **loaded;
    alone.set_caching(false);
    ASSERT_TRUE(model->concurrent());
    model->set_workers(2);
    struct Case {
        std::string text;
        std::optional<float> threshold;
    } cases[] = {
        {repeat("张三的公司疑人。\n", 40), 0.1f},
        {repeat("疑人京。acme corp的bob\n", 30), std::nullopt},
        {repeat("公司疑张三的平零奇。\n", 35), 0.5f},
        {repeat("的", 600) + "疑人", 0.1f},
    };
    std::vector<std::vector<Span>> expected_spans, expected_unsure;
    for (const auto& c : cases) {
        alone.threshold = c.threshold;
        alone.unsure.clear();
        auto spans = alone.detect(CharText(c.text));
        ASSERT_TRUE(spans);
        expected_spans.push_back(*spans);
        expected_unsure.push_back(alone.unsure);
    }
    for (int round = 0; round < 3; ++round) {
        std::vector<Result<std::vector<Span>>> got(std::size(cases), std::vector<Span>{});
        std::vector<std::vector<Span>> unsure(std::size(cases));
        {
            std::vector<std::jthread> threads;
            for (std::size_t i = 0; i < std::size(cases); ++i)
                threads.emplace_back([&, i] {
                    got[i] = model->detect_alone(CharText(cases[i].text), cases[i].threshold, {}, unsure[i]);
                });
        }
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            ASSERT_TRUE(got[i]) << got[i].error().full();
            EXPECT_EQ(*got[i], expected_spans[i]) << i;
            EXPECT_EQ(unsure[i], expected_unsure[i]) << i;
        }
    }
    EXPECT_TRUE(model->unsure.empty());
    EXPECT_FALSE(model->threshold);
}

// A recogniser whose stop is requested runs no further window and answers Cancelled.
TEST_F(NerModel, AStoppedDetectionRunsNoWindow) {
    std::stop_source source;
    source.request_stop();
    model->stop = source.get_token();
    auto spans = detect("张三的公司在京");
    ASSERT_FALSE(spans);
    EXPECT_EQ(spans.error().code(), Error::Code::Cancelled);
    EXPECT_EQ(model->cache().tokens(), 0u);
    model->stop = {};
    spans = detect("张三的公司在京");
    ASSERT_TRUE(spans) << spans.error().full();
    EXPECT_EQ(show(*spans), "Person 0-2, Org 3-5, Address 6-7");
}

TEST(NerModelContract, OutputsThatBreakTheContractAreErrors) {
    ASSERT_NO_FATAL_FAILURE(ort_testing::use_test_runtime());
    struct Case {
        const char* model;
        const char* message_part;
    } cases[] = {
        {"no-logits", "logits"},      // the runtime's own text about the missing output
        {"flat-logits", "维数是 2"},  // [n, labels] instead of [1, n, labels]
    };
    for (const auto& c : cases) {
        auto model = Model::load(ort_testing::ner_model_dir(c.model), true);
        ASSERT_TRUE(model) << model.error().full();
        auto spans = (*model)->detect(CharText("张三"));
        ASSERT_FALSE(spans) << c.model;
        EXPECT_NE(spans.error().full().find(c.message_part), std::string::npos) << spans.error().full();
    }
}

// A model folder put together in a temporary directory from the table model's files.
class NerLoadFailure : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ort_testing::use_test_runtime());
        std::string pattern = (fs::temp_directory_path() / "quorl-ner-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void copy(const char* file) { fs::copy_file(fs::path(ort_testing::ner_model_dir("table")) / file, dir / file); }
    void write(const char* file, const std::string& text) { std::ofstream(dir / file, std::ios::binary) << text; }
    Result<std::unique_ptr<Ner>> load(bool int8 = true) { return Ner::load(dir.string(), int8); }

    fs::path dir;
};

TEST_F(NerLoadFailure, MissingModelFileNamesThePathWithTheRuntimesReason) {
    copy("vocab.txt");
    copy("labels.json");
    for (bool int8 : {true, false}) {
        auto r = load(int8);
        ASSERT_FALSE(r);
        const std::string path = (dir / (int8 ? "model.int8.onnx" : "model.onnx")).string();
        ASSERT_EQ(r.error().chain().size(), 2u) << r.error().full();
        EXPECT_EQ(r.error().message(), "加载模型失败: " + path);
        EXPECT_NE(r.error().chain()[1].find("model"), std::string::npos) << r.error().full();
    }
}

TEST_F(NerLoadFailure, TextFilesAreReadAfterTheModel) {
    copy("model.int8.onnx");
    // No vocabulary: the system's message alone, no file name.
    copy("labels.json");
    auto r = load();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().full(), std::strerror(ENOENT));

    copy("vocab.txt");
    fs::remove(dir / "labels.json");
    r = load();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().full(), std::strerror(ENOENT));
}

TEST_F(NerLoadFailure, LabelsMustBeAJsonArrayOfStrings) {
    copy("model.int8.onnx");
    copy("vocab.txt");
    struct Case {
        const char* labels;
        const char* message_part;
    } cases[] = {
        {R"({"0": "O"})", "invalid type: object, expected a sequence"},
        {R"(["O", 1])", "invalid type: number, expected a string"},
        {R"(["O", "B-ORG")", "line 1, column 14"},
        {"", "line 1, column 1"},
    };
    for (const auto& c : cases) {
        write("labels.json", c.labels);
        auto r = load();
        ASSERT_FALSE(r) << c.labels;
        EXPECT_NE(r.error().full().find(c.message_part), std::string::npos) << r.error().full();
    }
    write("labels.json", R"(["O", "S-ORG"])");
    auto r = load();
    ASSERT_TRUE(r) << r.error().full();
}

TEST_F(NerLoadFailure, SpecialTokensMissingFromTheVocabularyAre100) {
    copy("model.int8.onnx");
    copy("labels.json");
    write("vocab.txt", "a\nb\n");
    auto r = Model::load(dir.string(), true);
    ASSERT_TRUE(r) << r.error().full();
    EXPECT_EQ((*r)->cls_id(), 100);
    EXPECT_EQ((*r)->sep_id(), 100);
    EXPECT_EQ((*r)->tokenizer().unk_id(), 100);
}

TEST(NerRuntime, MissingLibraryIsAnErrorNotACrashAndIsNotRemembered) {
    // In a fresh process, so that no environment exists yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("ORT_DYLIB_PATH", "/nonexistent/libonnxruntime.so", 1);
            auto r = Ner::load(ort_testing::ner_model_dir("table"), true);
            const bool ok = !r && r.error().chain().size() == 1 &&
                            r.error().message().starts_with("无法加载 ONNX Runtime：") &&
                            r.error().message().find("/nonexistent/libonnxruntime.so") != std::string::npos;
            std::fprintf(stderr, "%s\n", r ? "loaded" : r.error().full().c_str());
            // Nothing of the failure is kept: with the library there, the next load succeeds.
            setenv("ORT_DYLIB_PATH", QUORL_ORT_LIBRARY, 1);
            const bool again = Ner::load(ort_testing::ner_model_dir("table"), true).has_value();
            std::_Exit(ok && again ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "无法加载 ONNX Runtime");
}

// Runs in a child process: loads the table model after making a logged environment, and exits 0
// when the runtime's log shows the session options the recogniser sets: each run on one thread that
// never spins (the windows of a text run side by side instead), the weights made floats once, no
// arena behind one lock for the runs on several threads at once.
[[noreturn]] void load_and_check_session_log() {
    auto rt = ort::Runtime::open(QUORL_ORT_LIBRARY);
    ort::OrtEnv* logged = nullptr;
    if (!rt || !ort_testing::make_logged_env(*rt, &logged).empty()) std::_Exit(2);
    auto r = Ner::load(ort_testing::ner_model_dir("table"), true);
    if (!r) std::_Exit(3);
    const std::string& log = ort_testing::runtime_log();
    const std::string wanted[] = {"intra_op_param:OrtThreadPoolParams { thread_pool_size: 1 ",
                                  "ep_selection_policy:1",
                                  "mlas.disable_kleidiai: 0",
                                  "session.intra_op.allow_spinning: 0",
                                  "session.disable_quant_qdq: 1",
                                  "enable_cpu_mem_arena:0"};
    bool ok = true;
    for (const auto& w : wanted)
        if (log.find(w) == std::string::npos) {
            std::fprintf(stderr, "the session log lacks: %s\n", w.c_str());
            ok = false;
        }
    std::_Exit(ok ? 0 : 1);
}

TEST(NerRuntime, SessionsGetTheirThreadsDevicePolicyAndConfiguration) {
    ASSERT_NO_FATAL_FAILURE(ort_testing::use_test_runtime());
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(load_and_check_session_log(), ::testing::ExitedWithCode(0), "");
}

TEST(NerRuntime, OneEnvironmentForTheWholeProcess) {
    ASSERT_NO_FATAL_FAILURE(ort_testing::use_test_runtime());
    auto first = ort_env();
    ASSERT_TRUE(first) << first.error().full();
    const ort::OrtEnv* env = (*first)->env;
    {
        auto a = Model::load(ort_testing::ner_model_dir("table"), true);
        auto b = Model::load(ort_testing::ner_model_dir("table"), true);
        ASSERT_TRUE(a && b);
    }
    first->reset();
    auto again = ort_env();
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)->env, env);
}

}  // namespace
