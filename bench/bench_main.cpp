// Throughput of the engine on the generated corpus, in bytes of input per second.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <optional>

#include "corpus.h"
#include "quorl/char_text.h"
#include "quorl/engine.h"
#include "quorl/mask.h"
#include "quorl/regex.h"
#include "quorl/rules.h"

// Heap bytes held through operator new, now and at most since the last reset: the peak-memory
// benchmark reads them. Counting costs one relaxed atomic add per allocation.
namespace {
std::atomic<std::int64_t> heap_live{0};
std::atomic<std::int64_t> heap_peak{0};

void note_heap(std::int64_t delta) {
    const std::int64_t now = heap_live.fetch_add(delta, std::memory_order_relaxed) + delta;
    std::int64_t peak = heap_peak.load(std::memory_order_relaxed);
    while (now > peak && !heap_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {}
}
}  // namespace

void* operator new(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    note_heap(static_cast<std::int64_t>(malloc_usable_size(p)));
    return p;
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept {
    if (!p) return;
    note_heap(-static_cast<std::int64_t>(malloc_usable_size(p)));
    std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

const std::string& corpus() {
    static const std::string text = quorl::bench::generate_corpus();
    return text;
}

void BM_RulesDetect(benchmark::State& state) {
    const auto& text = corpus();
    for (auto _ : state) {
        quorl::CharText ct(text);
        benchmark::DoNotOptimize(quorl::rules::detect(ct));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RulesDetect)->Unit(benchmark::kMillisecond);

// Whole detections; argument 1 runs with the multi-pattern pass, 0 without it (the patterns' own
// prefilters only), so one run shows both.
void detect_with_pass(benchmark::State& state, const std::string& text) {
    auto engine = quorl::Engine::create();
    std::optional<quorl::ScopedNoMultiPatternPass> off;
    if (state.range(0) == 0) off.emplace();
    for (auto _ : state) benchmark::DoNotOptimize(engine.detect_with(text, true));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_DetectWith(benchmark::State& state) { detect_with_pass(state, corpus()); }
BENCHMARK(BM_DetectWith)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A megabyte of plain prose.
void BM_DetectWithProse(benchmark::State& state) {
    static const std::string text = quorl::bench::generate_prose();
    detect_with_pass(state, text);
}
BENCHMARK(BM_DetectWithProse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The first detection of a 2,000-character paste in a fresh engine (after the warm start).
void BM_FirstDetectionPaste2k(benchmark::State& state) {
    const std::string text = quorl::bench::generate_corpus_chars(2'000);
    std::optional<quorl::ScopedNoMultiPatternPass> off;
    if (state.range(0) == 0) off.emplace();
    for (auto _ : state) {
        auto engine = quorl::Engine::create();
        benchmark::DoNotOptimize(engine.detect_with(text, true));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_FirstDetectionPaste2k)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Peak heap of one warm detection of 4 MB of the corpus, per input byte (the text itself not
// counted): counter bytes_per_input_byte.
void BM_DetectWithPeakMemory4MB(benchmark::State& state) {
    static const std::string text = quorl::bench::generate_corpus(4 << 20);
    auto engine = quorl::Engine::create();
    (void)engine.detect_with(text, true);  // warm: per-thread scratch and caches exist
    double worst = 0;
    for (auto _ : state) {
        const std::int64_t before = heap_live.load(std::memory_order_relaxed);
        heap_peak.store(before, std::memory_order_relaxed);
        benchmark::DoNotOptimize(engine.detect_with(text, true));
        worst = std::max(worst, static_cast<double>(heap_peak.load(std::memory_order_relaxed) - before));
    }
    state.counters["bytes_per_input_byte"] = worst / static_cast<double>(text.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DetectWithPeakMemory4MB)->Iterations(2)->Unit(benchmark::kMillisecond);

// The spans the masking benchmarks replace: what the engine finds in the corpus. While detection is
// still being built it may find almost nothing, which would make masking look free; then the hits of
// a few fixed patterns (mobile numbers, e-mail addresses, long digit runs, names after a party or
// name label) are added, so the benchmark always replaces a realistic density of values. Overlaps
// are left in: settling them is part of the walk.
const std::vector<quorl::Span>& mask_spans() {
    static const std::vector<quorl::Span> spans = [] {
        const auto& text = corpus();
        auto engine = quorl::Engine::create();
        std::vector<quorl::Span> out = engine.detect_with(text, true).value_or(std::vector<quorl::Span>{});
        constexpr std::size_t MIN_SPANS_PER_KB = 2;
        if (out.size() >= text.size() / 1024 * MIN_SPANS_PER_KB) return out;
        quorl::CharText ct(text);
        const std::pair<const char*, quorl::Kind> patterns[] = {
            {R"(1[3-9]\d{9})", quorl::Kind::Phone},
            {R"([A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,})", quorl::Kind::Email},
            {R"(\d{6,})", quorl::Kind::Number},
            {R"((?:甲方|乙方|姓名|联系人|原告|被告)[：:]\s*(\p{Han}{2,3}))", quorl::Kind::Person},
        };
        for (const auto& [pattern, kind] : patterns) {
            auto re = quorl::Regex::compile(pattern).value();
            re.for_each_captures(text, [&](const quorl::Captures& caps) {
                auto m = caps.get(caps.size() - 1).value_or(caps.whole());
                out.push_back({ct.ch(m.start), ct.ch(m.end), kind, quorl::Source::Rule});
            });
        }
        return out;
    }();
    return spans;
}

void BM_Mask(benchmark::State& state) {
    const auto& text = corpus();
    const auto& spans = mask_spans();
    for (auto _ : state) {
        quorl::mask::Mapping mapping;
        benchmark::DoNotOptimize(quorl::mask::mask(text, spans, mapping));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["spans"] = static_cast<double>(spans.size());
}
BENCHMARK(BM_Mask)->Unit(benchmark::kMillisecond);

void BM_Restore(benchmark::State& state) {
    quorl::mask::Mapping mapping;
    const std::string masked = quorl::mask::mask(corpus(), mask_spans(), mapping);
    for (auto _ : state) benchmark::DoNotOptimize(quorl::mask::restore(masked, mapping));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * masked.size()));
    state.counters["entries"] = static_cast<double>(mapping.entries.size());
}
BENCHMARK(BM_Restore)->Unit(benchmark::kMillisecond);

// The two sizes we track: a long document (100,000 characters) and a typical paste (2,000
// characters), through the whole detection pipeline. Reported as time per iteration and MB/s.
void detect_with_chars(benchmark::State& state, std::size_t chars) {
    const std::string text = quorl::bench::generate_corpus_chars(chars);
    auto engine = quorl::Engine::create();
    for (auto _ : state) benchmark::DoNotOptimize(engine.detect_with(text, true));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_DetectWithDocument100k(benchmark::State& state) { detect_with_chars(state, 100'000); }
BENCHMARK(BM_DetectWithDocument100k)->Unit(benchmark::kMillisecond);

void BM_DetectWithPaste2k(benchmark::State& state) { detect_with_chars(state, 2'000); }
BENCHMARK(BM_DetectWithPaste2k)->Unit(benchmark::kMicrosecond);

// A megabyte of each adversarial run (bench/corpus.h) through the whole detection pipeline: the time
// must stay linear in the length, well under a second per megabyte.
void BM_DetectAdversarial1MB(benchmark::State& state) {
    const auto& run = quorl::bench::adversarial_runs().at(static_cast<std::size_t>(state.range(0)));
    const std::string text = quorl::bench::adversarial_text(run, 1 << 20);
    auto engine = quorl::Engine::create();
    for (auto _ : state) benchmark::DoNotOptimize(engine.detect_with(text, true));
    state.SetLabel(run.name);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DetectAdversarial1MB)
    ->DenseRange(0, static_cast<int>(quorl::bench::adversarial_runs().size()) - 1)
    ->Unit(benchmark::kMillisecond);

// Rows of digit fields with random digits (bench/corpus.h digit_rows) at 0.4, 4 and 16 MB, with
// compaction (argument 1) and without it (0): the time must grow linearly with the size (the 16 MB
// figure within 45 times the 0.4 MB one). Counter bytes_per_input_byte: the peak heap of the
// detection over the size of the text (the text itself not counted).
void BM_DetectDigitRows(benchmark::State& state) {
    const std::size_t bytes = static_cast<std::size_t>(state.range(0)) * 100'000;
    const std::string text = quorl::bench::digit_rows(bytes);
    auto engine = quorl::Engine::create();
    const bool compact = state.range(1) != 0;
    double worst = 0;
    for (auto _ : state) {
        const std::int64_t before = heap_live.load(std::memory_order_relaxed);
        heap_peak.store(before, std::memory_order_relaxed);
        auto spans = engine.detect_with(text, compact);
        if (!spans) state.SkipWithError(spans.error().full().c_str());
        benchmark::DoNotOptimize(spans);
        worst = std::max(worst, static_cast<double>(heap_peak.load(std::memory_order_relaxed) - before));
    }
    state.counters["bytes_per_input_byte"] = worst / static_cast<double>(text.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DetectDigitRows)
    ->ArgsProduct({{4, 40, 160}, {0, 1}})
    ->ArgNames({"x100KB", "compact"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Each built-in pattern alone over a megabyte of CSV export and over a megabyte of the corpus (filter
// "BM_Pattern"): which searches the time of each goes to.
void register_pattern_benchmarks() {
    auto engine = quorl::Engine::create();
    (void)engine.detect_with("张三 13812345678 Mr. John Smith, 10 Downing Street, a.com", true);  // compiles them
    const auto patterns = quorl::compiled_builtin_regexes();
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        const quorl::Regex* re = patterns[i];
        benchmark::RegisterBenchmark(("BM_PatternOnCsv/" + std::to_string(i)).c_str(), [re](benchmark::State& state) {
            static const std::string text = quorl::bench::csv_export(1 << 20);
            const quorl::CharText ct(text);
            const quorl::ScanScope scope(ct);
            for (auto _ : state) re->for_each(text, [](const quorl::Match& m) { benchmark::DoNotOptimize(m); });
            state.SetLabel(re->pattern().substr(0, 60));
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_PatternOnCorpus/" + std::to_string(i)).c_str(), [re](
                                                                                              benchmark::State& state) {
            static const std::string text = quorl::bench::generate_corpus(1 << 20);
            const quorl::CharText ct(text);
            const quorl::ScanScope scope(ct);
            for (auto _ : state) re->for_each(text, [](const quorl::Match& m) { benchmark::DoNotOptimize(m); });
            state.SetLabel(re->pattern().substr(0, 60));
        })->Unit(benchmark::kMillisecond);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // As the application does on its loader thread: the warm start, then the multi-pattern pass.
    quorl::Engine::warm_up();
    (void)quorl::build_multi_pattern_pass();
    register_pattern_benchmarks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
