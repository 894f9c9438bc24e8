// Speed and growth of detection where users wait, each figure a ratio taken within one run (the
// machine may be shared: both sides of a ratio see the same load). Pin the run to a few cores with
// taskset and repeat it.
//
// - BM_RulesVsPcre2Scan: a warm detection without the recogniser against one PCRE2 scan of the same
//   text by pcre2grep (`pcre2grep -o -u '\p{Han}{2,3}'`), on 1 MB and 10 MB of the generated corpus.
//   Both detections have the multi-pattern pass the build saved, as the window loads it at its start.
//   Counters: the processor seconds of each, `ratio` (detection over scan), `whole_ratio` (a whole
//   `quorl-probe detect --no-model` process over the scan) and `mb_per_core_s` (warm detection).
// - BM_ExportWithRecogniser: the masked copy of a 100,000-paragraph Word document and of a
//   200,000-cell workbook, detection included, without and with the recogniser. Counters: the
//   processor and wall seconds of each and `cpu_ratio`, `wall_ratio` (with over without).
//   QUORL_BENCH_SCALE scales the two documents; QUORL_BENCH_COPIES names a folder for their copies.
// - BM_LinearShapes: detections of shipping-address rows, space-separated names and digit rows at 0.4,
//   4 and 16 MB, without and with the recogniser (the built-in patterns compiled first). Counters: the
//   processor seconds at each size (the median of 5 runs at 0.4 MB, of 3 at 4 MB) and `growth` (16 MB
//   over 0.4 MB; 40 is linear).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corpus.h"
#include "process_stats.h"
#include "quorl/engine.h"
#include "quorl/files.h"
#include "quorl/mapping.h"
#include "quorl/ner.h"
#include "quorl/office.h"
#include "quorl/ooxml.h"
#include "quorl/regex.h"

namespace {

namespace fs = std::filesystem;

// Points the runtime loader at the copy scripts/setup fetched, unless ORT_DYLIB_PATH names one.
void use_fetched_runtime() {
    if (!std::getenv("ORT_DYLIB_PATH") && fs::exists(QUORL_ORT_LIBRARY)) setenv("ORT_DYLIB_PATH", QUORL_ORT_LIBRARY, 0);
}

std::unique_ptr<quorl::ner::Ner> load_recogniser(benchmark::State& state) {
    use_fetched_runtime();
    auto ner = quorl::ner::Ner::load(QUORL_NER_MODEL_DIR, true);
    if (!ner) {
        state.SkipWithError(ner.error().full().c_str());
        return nullptr;
    }
    return std::move(*ner);
}

// A file of the benchmark's own under the temporary folder, removed with it.
struct TempFile {
    fs::path path;
    explicit TempFile(const std::string& text) {
        path = fs::temp_directory_path() / ("quorl-speed-" + std::to_string(::getpid()) + "-" +
                                            std::to_string(std::hash<std::string>{}(text.substr(0, 4096))));
        std::ofstream(path, std::ios::binary) << text;
    }
    ~TempFile() {
        std::error_code ec;
        fs::remove(path, ec);
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
};

// Runs a program with standard input from `input` and its output thrown away; its processor seconds
// (user and system), or a negative number when it could not run or failed.
double child_cpu_s(const std::vector<std::string>& argv, const fs::path& input) {
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (!std::freopen(input.c_str(), "rb", stdin) || !std::freopen("/dev/null", "wb", stdout)) ::_exit(127);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) > 1) return -1;
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The processor and wall seconds `work` takes in this process.
struct Took {
    double cpu = 0, wall = 0;
};
template <class Work>
Took measure(Work&& work) {
    const double cpu = quorl::bench::process_cpu_s();
    const auto wall = std::chrono::steady_clock::now();
    work();
    return {quorl::bench::process_cpu_s() - cpu,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count()};
}

// Loads the multi-pattern pass the build saved, as the window does at its start.
bool load_saved_pass(benchmark::State& state) {
    auto mapped = quorl::files::MappedFile::open(QUORL_PATTERN_PASS, 1ull << 30);
    quorl::Engine::warm_up();
    if (mapped && quorl::load_multi_pattern_pass(mapped->bytes())) return true;
    state.SkipWithError("the saved multi-pattern pass did not load (build the quorl_pattern_pass target)");
    return false;
}

void BM_RulesVsPcre2Scan(benchmark::State& state) {
    const std::size_t bytes = static_cast<std::size_t>(state.range(0)) << 20;
    const std::string text = quorl::bench::generate_corpus(bytes);
    const TempFile file(text);
    if (!load_saved_pass(state)) return;
    auto engine = quorl::Engine::create();
    (void)engine.detect_with(text, true);  // warm: per-thread scratch and caches exist
    double scan = 0, detect = 0, whole = 0;
    for (auto _ : state) {
        const double pcre = child_cpu_s({"pcre2grep", "-o", "-u", "\\p{Han}{2,3}"}, file.path);
        const double probe =
            child_cpu_s({QUORL_PROBE, "detect", "--no-model", "--pattern-pass", QUORL_PATTERN_PASS}, file.path);
        const Took took = measure([&] { benchmark::DoNotOptimize(engine.detect_with(text, true)); });
        if (pcre <= 0 || probe <= 0) {
            state.SkipWithError("pcre2grep or quorl-probe did not run");
            return;
        }
        scan += pcre;
        whole += probe;
        detect += took.cpu;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["pcre2_cpu_s"] = scan / n;
    state.counters["detect_cpu_s"] = detect / n;
    state.counters["probe_cpu_s"] = whole / n;
    state.counters["ratio"] = detect / scan;
    state.counters["whole_ratio"] = whole / scan;
    state.counters["mb_per_core_s"] = static_cast<double>(text.size()) / (1 << 20) / (detect / n);
}
BENCHMARK(BM_RulesVsPcre2Scan)->Arg(1)->Arg(10)->ArgName("MB")->Iterations(3)->Unit(benchmark::kMillisecond);

// A Word document of `paragraphs` paragraphs: the corpus's lines, one per paragraph.
std::string long_docx(std::size_t paragraphs) {
    const std::string text = quorl::bench::generate_corpus(paragraphs * 80);
    std::vector<quorl::legacy::Block> blocks;
    std::size_t from = 0;
    while (blocks.size() < paragraphs) {
        std::size_t to = text.find('\n', from);
        if (to == std::string::npos) {
            from = 0;  // start the corpus again
            continue;
        }
        if (to > from) blocks.push_back(quorl::legacy::Para{text.substr(from, to - from)});
        from = to + 1;
    }
    return *quorl::legacy::build_docx(blocks);
}

// A workbook of `cells` cells: a roster of people, a row of five cells each (name, mobile number,
// identity number, address, employer).
std::string roster_xlsx(std::size_t cells) {
    quorl::legacy::Sheet sheet{"名单", {}};
    const std::string rows = quorl::bench::roster_rows(cells / 5);
    std::size_t from = 0;
    while (from < rows.size()) {
        const std::size_t to = rows.find('\n', from);
        std::vector<std::optional<quorl::legacy::CellVal>> row;
        std::size_t a = from;
        while (a < to) {
            std::size_t b = rows.find('\t', a);
            if (b == std::string::npos || b > to) b = to;
            row.emplace_back(quorl::legacy::CellVal{rows.substr(a, b - a)});
            a = b + 1;
        }
        sheet.rows.push_back(std::move(row));
        from = to + 1;
    }
    return *quorl::legacy::build_xlsx({sheet});
}

// Detection of the document text (paragraphs and cells never joined, as in the window) and the
// masked copy, written to `save` when one is named.
void export_copy(quorl::Engine& engine, const quorl::OfficeDoc& doc, benchmark::State& state,
                 const fs::path& save = {}) {
    auto spans = engine.detect_with(doc.text, doc.joins_wrapped_lines());
    if (!spans) {
        state.SkipWithError(spans.error().full().c_str());
        return;
    }
    std::erase_if(*spans, [](const quorl::Span& s) { return s.source == quorl::Source::Unsure; });
    quorl::mask::Mapping mapping;
    auto copy = doc.write_masked(*spans, mapping);
    if (!copy) {
        state.SkipWithError(copy.error().full().c_str());
        return;
    }
    if (!save.empty()) std::ofstream(save, std::ios::binary) << copy->bytes;
    benchmark::DoNotOptimize(copy);
}

void BM_ExportWithRecogniser(benchmark::State& state) {
    const bool word = state.range(0) == 0;
    // QUORL_BENCH_SCALE (a number, 1 by default) scales both documents, for a quick look or a profile;
    // QUORL_BENCH_COPIES names a folder the masked copies with the recogniser are written to, to
    // compare two builds' copies byte for byte.
    const char* scale_env = std::getenv("QUORL_BENCH_SCALE");
    const double scale = scale_env ? std::atof(scale_env) : 1.0;
    const auto scaled = [&](double n) {
        return static_cast<std::size_t>(std::max(1.0, n * (scale > 0 ? scale : 1.0)));
    };
    const char* copies = std::getenv("QUORL_BENCH_COPIES");
    const fs::path save = copies ? fs::path(copies) / (word ? "long.docx" : "roster.xlsx") : fs::path();
    const std::string bytes = word ? long_docx(scaled(100'000)) : roster_xlsx(scaled(200'000));
    auto doc = quorl::OfficeDoc::open_zip(word ? quorl::FileKind::Word : quorl::FileKind::Excel, bytes);
    if (!doc) {
        state.SkipWithError(doc.error().full().c_str());
        return;
    }
    state.SetLabel(word ? "docx 100k paragraphs" : "xlsx 200k cells");
    auto plain = quorl::Engine::create();
    auto with = quorl::Engine::create();
    with.unsure_threshold = 0.1f;
    with.ner = load_recogniser(state);
    if (!with.ner) return;
    (void)plain.detect_with("张三 13812345678", true);
    Took without_ner, with_ner;
    for (auto _ : state) {
        // A fresh recogniser's cache of windows each time: nothing comes from an earlier run.
        with.ner = load_recogniser(state);
        if (!with.ner) return;
        const Took a = measure([&] { export_copy(plain, *doc, state); });
        const Took b = measure([&] { export_copy(with, *doc, state, save); });
        without_ner.cpu += a.cpu;
        without_ner.wall += a.wall;
        with_ner.cpu += b.cpu;
        with_ner.wall += b.wall;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["plain_cpu_s"] = without_ner.cpu / n;
    state.counters["plain_wall_s"] = without_ner.wall / n;
    state.counters["ner_cpu_s"] = with_ner.cpu / n;
    state.counters["ner_wall_s"] = with_ner.wall / n;
    state.counters["cpu_ratio"] = with_ner.cpu / without_ner.cpu;
    state.counters["wall_ratio"] = with_ner.wall / without_ner.wall;
}
BENCHMARK(BM_ExportWithRecogniser)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("xlsx")
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// The three shapes of text whose detection must grow linearly with its length.
std::string shape_text(int shape, std::size_t bytes) {
    switch (shape) {
        case 0: return quorl::bench::address_rows(bytes);
        case 1: return quorl::bench::spaced_names(bytes);
        default: return quorl::bench::digit_rows(bytes);
    }
}

void BM_LinearShapes(benchmark::State& state) {
    const int shape = static_cast<int>(state.range(0));
    const bool recogniser = state.range(1) != 0;
    static constexpr const char* NAMES[] = {"address rows", "space-separated names", "digit rows"};
    state.SetLabel(std::string(NAMES[shape]) + (recogniser ? ", recogniser" : ", rules"));
    // Every built-in pattern compiled before the clock runs: the first 0.4 MB detection of the process
    // would pay for it otherwise, and the growth of whichever shape runs first would look smaller.
    quorl::Engine::warm_up();
    auto engine = quorl::Engine::create();
    engine.unsure_threshold = 0.1f;
    (void)engine.detect_with("张三 13812345678", true);
    constexpr std::size_t SIZES[] = {400'000, 4'000'000, 16'000'000};
    // The shorter texts are detected several times and their median taken: a 0.4 MB detection lasts
    // a fraction of a second, which a moment of load on a shared machine can double.
    constexpr int RUNS[] = {5, 3, 1};
    double cpu[3] = {0, 0, 0};
    for (auto _ : state) {
        for (std::size_t k = 0; k < 3; ++k) {
            const std::string text = shape_text(shape, SIZES[k]);
            std::vector<double> runs;
            for (int r = 0; r < RUNS[k]; ++r) {
                if (recogniser) {
                    engine.ner = load_recogniser(state);  // an empty cache of windows for each run
                    if (!engine.ner) return;
                }
                runs.push_back(measure([&] {
                                   auto spans = engine.detect_with(text, true);
                                   if (!spans) state.SkipWithError(spans.error().full().c_str());
                                   benchmark::DoNotOptimize(spans);
                               }).cpu);
            }
            std::ranges::nth_element(runs, runs.begin() + static_cast<std::ptrdiff_t>(runs.size() / 2));
            cpu[k] += runs[runs.size() / 2];
        }
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["cpu_0.4MB_s"] = cpu[0] / n;
    state.counters["cpu_4MB_s"] = cpu[1] / n;
    state.counters["cpu_16MB_s"] = cpu[2] / n;
    state.counters["growth"] = cpu[2] / cpu[0];
}
BENCHMARK(BM_LinearShapes)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->ArgNames({"shape", "recogniser"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
