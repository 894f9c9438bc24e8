// The recogniser with the shipped model (models/ner): load time, and characters per second through
// ONNX Runtime alone and through the whole detection pipeline. The runtime uses as many threads as
// the process may run on, so `taskset -c 0 quorl_bench --benchmark_filter=Ner` measures one core.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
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

}  // namespace
