// Batch runs over 200 generated Word files of about ten pages each (the corpus generator's contracts,
// judgments and lists, one paragraph per line): the whole run through the desktop's batch worker, and
// its three stages on their own (opening, detection, writing the masked copy), so that the report
// says which stage dominates. Counters: files/s, bytes/s of the Word files and MB/s of their text.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/app_handle.h"
#include "app/startup.h"
#include "app/state.h"
#include "commands/batch.h"
#include "corpus.h"
#include "quorl/files.h"
#include "quorl/office.h"
#include "quorl/ooxml.h"

namespace {

namespace fs = std::filesystem;

constexpr int FILES = 200;
// About ten printed pages of Chinese text: 10 × ~1,000 characters × 3 bytes.
constexpr std::size_t BYTES_PER_FILE = 30'000;

struct Batch {
    fs::path dir;
    std::vector<fs::path> files;
    std::uint64_t bytes = 0;       // input size on disk
    std::uint64_t text_bytes = 0;  // the documents' text (UTF-8)
};

fs::path made_dir;  // removed at the end

const Batch& batch() {
    static const Batch b = [] {
        Batch out;
        std::string pattern = (fs::temp_directory_path() / "quorl-batch-bench-XXXXXX").string();
        out.dir = mkdtemp(pattern.data());
        made_dir = out.dir;
        for (int i = 0; i < FILES; ++i) {
            const std::string text = quorl::bench::generate_corpus(BYTES_PER_FILE, 1000 + i);
            std::vector<quorl::legacy::Block> blocks;
            std::size_t pos = 0;
            while (pos < text.size()) {
                std::size_t nl = text.find('\n', pos);
                if (nl == std::string::npos) nl = text.size();
                if (nl > pos) blocks.push_back(quorl::legacy::Para{text.substr(pos, nl - pos)});
                pos = nl + 1;
            }
            const fs::path p = out.dir / ("文件" + std::to_string(i) + ".docx");
            const std::string bytes = quorl::legacy::build_docx(blocks).value();
            std::ofstream(p, std::ios::binary) << bytes;
            out.files.push_back(p);
            out.bytes += bytes.size();
            out.text_bytes += text.size();
        }
        return out;
    }();
    return b;
}

void counters(benchmark::State& state, std::uint64_t bytes) {
    state.counters["files/s"] = benchmark::Counter(double(state.iterations()) * FILES, benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["text_MB/s"] =
        benchmark::Counter(double(state.iterations()) * double(batch().text_bytes) / 1e6, benchmark::Counter::kIsRate);
}

// A shell with nothing behind it: events are dropped, dialogs cancelled, threads run at once.
class QuietHandle final : public quorl::desktop::AppHandle {
public:
    QuietHandle() : state_(quorl::desktop::make_state()) {}
    quorl::desktop::AppState& state() override { return *state_; }
    std::vector<std::string> args() const override { return {"quorl"}; }
    std::optional<fs::path> app_data_dir() const override { return std::nullopt; }
    std::optional<fs::path> app_log_dir() const override { return std::nullopt; }
    std::optional<fs::path> resource_dir() const override { return std::nullopt; }
    void emit(std::string_view, const nlohmann::ordered_json&) override {}
    std::optional<std::string> clipboard_read_text() override { return std::nullopt; }
    bool clipboard_write_text(const std::string&) override { return false; }
    void notify(const std::string&, const std::string&) override {}
    std::optional<fs::path> pick_file(const quorl::desktop::DialogOptions&) override { return std::nullopt; }
    std::vector<fs::path> pick_files(const quorl::desktop::DialogOptions&) override { return {}; }
    std::optional<fs::path> pick_folder(const quorl::desktop::DialogOptions&) override { return std::nullopt; }
    std::optional<fs::path> save_file(const quorl::desktop::DialogOptions&) override { return std::nullopt; }
    quorl::Result<void> register_shortcut(const quorl::desktop::Shortcut&) override { return {}; }
    void run_in_order(std::function<void()> job) override { job(); }
    void spawn_task(std::function<void()> job) override { job(); }
    void start_background(std::function<void(std::stop_token)> job) override { job(std::stop_token()); }

private:
    std::unique_ptr<quorl::desktop::AppState> state_;
};

// The whole run: open, detect, write, for every file, through the batch worker.
void BM_BatchRun(benchmark::State& state) {
    const Batch& b = batch();
    QuietHandle app;
    std::vector<quorl::desktop::BatchJob> jobs;
    for (const auto& f : b.files) jobs.push_back({f, ""});
    int run = 0;
    for (auto _ : state) {
        const fs::path out = b.dir / ("out" + std::to_string(run++));
        quorl::desktop::batch_worker(app, jobs, out.string());
        state.PauseTiming();
        fs::remove_all(out);
        state.ResumeTiming();
    }
    counters(state, b.bytes);
}
BENCHMARK(BM_BatchRun)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// Opening alone: reading the packages and their text.
void BM_BatchOpen(benchmark::State& state) {
    const Batch& b = batch();
    for (auto _ : state)
        for (const auto& f : b.files) benchmark::DoNotOptimize(quorl::OfficeDoc::open(f));
    counters(state, b.bytes);
}
BENCHMARK(BM_BatchOpen)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

std::vector<quorl::OfficeDoc> opened() {
    std::vector<quorl::OfficeDoc> docs;
    for (const auto& f : batch().files) docs.push_back(quorl::OfficeDoc::open(f).value());
    return docs;
}

// Detection alone, on the opened texts, as a batch runs it (no compaction for Word).
void BM_BatchDetect(benchmark::State& state) {
    const auto docs = opened();
    auto engine = quorl::Engine::create();
    for (auto _ : state)
        for (const auto& d : docs) benchmark::DoNotOptimize(engine.detect_with(d.text, false));
    counters(state, batch().bytes);
}
BENCHMARK(BM_BatchDetect)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// Writing alone: the masked copies through one session mapping, saved atomically.
void BM_BatchWrite(benchmark::State& state) {
    const auto docs = opened();
    auto engine = quorl::Engine::create();
    std::vector<std::vector<quorl::Span>> spans;
    for (const auto& d : docs) spans.push_back(engine.detect_with(d.text, false).value());
    const fs::path out = batch().dir / "write";
    fs::create_directories(out);
    for (auto _ : state) {
        quorl::mask::Mapping mapping;
        for (std::size_t i = 0; i < docs.size(); ++i) {
            auto masked = docs[i].write_masked(spans[i], mapping).value();
            benchmark::DoNotOptimize(
                quorl::files::write_atomic(out / (std::to_string(i) + ".docx"), masked.bytes, 0644));
        }
    }
    counters(state, batch().bytes);
}
BENCHMARK(BM_BatchWrite)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    if (!made_dir.empty()) fs::remove_all(made_dir, ec);
    return 0;
}
