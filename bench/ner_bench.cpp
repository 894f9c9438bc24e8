// The recogniser with the shipped model (models/ner): load time, and characters per second through
// ONNX Runtime alone and through the whole detection pipeline. The windows of a text run side by
// side on as many cores as the process may run on (at most 8), so `taskset -c 0,1 quorl_bench
// --benchmark_filter=Ner` measures two cores. Times are wall-clock; "CPU" is the whole process's.
//
// QUORL_BENCH_TEXT names a UTF-8 file to detect in BM_NerDetectWith200k and BM_NerKeystroke instead
// of 200 KB of the generated corpus (news text reads as one window per sentence, the corpus's documents
// as longer windows).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "corpus.h"
#include "quorl/char_text.h"
#include "quorl/engine.h"
#include "quorl/ner.h"

namespace {

// Points the runtime loader at the copy scripts/setup fetched, unless ORT_DYLIB_PATH names one.
void use_fetched_runtime() {
    if (!std::getenv("ORT_DYLIB_PATH") && std::filesystem::exists(QUORL_ORT_LIBRARY))
        setenv("ORT_DYLIB_PATH", QUORL_ORT_LIBRARY, 0);
}

// Characters of the text, the unit the throughput goal is stated in.
std::int64_t char_count(const std::string& text) { return static_cast<std::int64_t>(quorl::CharText(text).size()); }

void BM_NerLoad(benchmark::State& state) {
    use_fetched_runtime();
    for (auto _ : state) {
        auto ner = quorl::ner::Ner::load(QUORL_NER_MODEL_DIR, true);
        if (!ner) {
            state.SkipWithError(ner.error().full().c_str());
            return;
        }
        benchmark::DoNotOptimize(ner);
    }
}
BENCHMARK(BM_NerLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

// The recogniser alone over 20,000 characters of the generated corpus, with the uncertain pass on.
void BM_NerDetect(benchmark::State& state) {
    use_fetched_runtime();
    auto ner = quorl::ner::Ner::load(QUORL_NER_MODEL_DIR, true);
    if (!ner) {
        state.SkipWithError(ner.error().full().c_str());
        return;
    }
    const std::string text = quorl::bench::generate_corpus_chars(20'000);
    const quorl::CharText ct(text);
    (*ner)->threshold = 0.1f;
    for (auto _ : state) {
        (*ner)->unsure.clear();
        auto spans = (*ner)->detect(ct);
        if (!spans) {
            state.SkipWithError(spans.error().full().c_str());
            return;
        }
        benchmark::DoNotOptimize(spans);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(ct.size()));
    state.SetLabel("items = characters");
}
BENCHMARK(BM_NerDetect)->Unit(benchmark::kMillisecond);

// Rules, lists and the recogniser, then resolution, as a detection in the application.
void BM_NerDetectWith(benchmark::State& state) {
    use_fetched_runtime();
    auto ner = quorl::ner::Ner::load(QUORL_NER_MODEL_DIR, true);
    if (!ner) {
        state.SkipWithError(ner.error().full().c_str());
        return;
    }
    const std::string text = quorl::bench::generate_corpus_chars(20'000);
    auto engine = quorl::Engine::create();
    engine.ner = std::move(*ner);
    engine.unsure_threshold = 0.1f;
    for (auto _ : state) benchmark::DoNotOptimize(engine.detect_with(text, true));
    state.SetItemsProcessed(state.iterations() * char_count(text));
    state.SetLabel("items = characters");
}
BENCHMARK(BM_NerDetectWith)->Unit(benchmark::kMillisecond);

// The text of QUORL_BENCH_TEXT, or about 200 KB of the generated corpus.
const std::string& long_text() {
    static const std::string text = [] {
        if (const char* path = std::getenv("QUORL_BENCH_TEXT")) {
            std::ifstream in(path, std::ios::binary);
            std::ostringstream out;
            out << in.rdbuf();
            return out.str();
        }
        return quorl::bench::generate_corpus(200 << 10);
    }();
    return text;
}

// A 200 KB text with the recogniser through the whole pipeline, its first detection: a fresh
// recogniser each time (loaded outside the timing), so that nothing comes from its cache of windows.
void BM_NerDetectWith200k(benchmark::State& state) {
    use_fetched_runtime();
    const std::string& text = long_text();
    auto engine = quorl::Engine::create();
    engine.unsure_threshold = 0.1f;
    for (auto _ : state) {
        state.PauseTiming();
        auto ner = quorl::ner::Ner::load(QUORL_NER_MODEL_DIR, true);
        if (!ner) {
            state.SkipWithError(ner.error().full().c_str());
            return;
        }
        engine.ner = std::move(*ner);
        state.ResumeTiming();
        benchmark::DoNotOptimize(engine.detect_with(text, true));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_NerDetectWith200k)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// The same text detected again after one character was typed into the middle of it, as while the user
// types: the windows of the untouched paragraphs come from the recogniser's cache.
void BM_NerKeystroke(benchmark::State& state) {
    use_fetched_runtime();
    auto ner = quorl::ner::Ner::load(QUORL_NER_MODEL_DIR, true);
    if (!ner) {
        state.SkipWithError(ner.error().full().c_str());
        return;
    }
    auto engine = quorl::Engine::create(std::move(*ner));
    engine.unsure_threshold = 0.1f;
    std::string text = long_text();
    (void)engine.detect_with(text, true);
    std::size_t at = text.find('\n', text.size() / 2);
    if (at == std::string::npos) at = text.size() / 2;
    const std::string keys[] = {"测", "试"};
    std::size_t typed = 0;
    for (auto _ : state) {
        text.insert(at, keys[typed++ % 2]);
        benchmark::DoNotOptimize(engine.detect_with(text, true));
    }
}
BENCHMARK(BM_NerKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace
