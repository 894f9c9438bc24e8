// Batch runs as users make them, through the desktop's batch worker with the recogniser and the OCR
// models loaded (one set, shared by every worker):
//   BM_MixedBatch/W   a mixed folder of 50 files: 16 Word files, 6 workbooks, 4 slide decks and 8
//                     text files of the generated corpus, 6 three-page text PDFs written by Pango and
//                     Cairo, and 10 photographed pages (PNG pictures of a contract, read by OCR); with
//                     W files at once (0: one per core, at most 8, as the application runs).
//                     Counters: files_per_s, cores_busy (processor time of the run over its wall
//                     time) and cpu_s.
//   BM_MixedBatchBoth the same folder at one file per core, PDFs and pictures with their blacked-out
//                     copy as well as their text copy.
//   BM_StatusDuring…  how long "status" takes to answer through the window's command thread during an
//                     export of a workbook of 200,000 cells, twelve page renders and the mixed batch
//                     (status_max_ms, status_mean_ms, status_calls; the work's own time work_s).
//   BM_WordBatch      200 Word files of about ten pages each (the corpus's contracts, judgments and
//                     lists), whole and by stage below (opening, detection, writing the masked copy),
//                     so that the report says which stage dominates. Counters: files/s, bytes/s of
//                     the Word files and MB/s of their text.
// Run under `taskset -c 0-7` (or fewer cores) to fix the core count.
#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <atomic>
#include <chrono>
#include <future>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/app_handle.h"
#include "app/background.h"
#include "app/recogniser.h"
#include "app/startup.h"
#include "app/state.h"
#include "commands/batch.h"
#include "commands/commands.h"
#include "commands/dispatch.h"
#include "corpus.h"
#include "process_stats.h"
#include "quorl/files.h"
#include "quorl/image.h"
#include "quorl/ner.h"
#include "quorl/ocr.h"
#include "quorl/office.h"
#include "quorl/ooxml.h"
#include "render_text.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using quorl::bench::process_cpu_s;

std::vector<fs::path> made_dirs;  // removed at the end

fs::path fresh_dir(const std::string& name) {
    std::string pattern = (fs::temp_directory_path() / ("quorl-batch-bench-" + name + "-XXXXXX")).string();
    fs::path dir = mkdtemp(pattern.data());
    made_dirs.push_back(dir);
    return dir;
}

void write_file(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        if (nl > pos) out.push_back(text.substr(pos, nl - pos));
        pos = nl + 1;
    }
    return out;
}

std::string docx_of(const std::string& text) {
    std::vector<quorl::legacy::Block> blocks;
    for (auto& line : lines_of(text)) blocks.emplace_back(std::in_place_type<quorl::legacy::Para>, std::move(line));
    return quorl::legacy::build_docx(blocks).value();
}

// A roster: a header and `rows` people with their phone, identity number and address.
std::string xlsx_of(int rows, int seed) {
    static const char* SURNAMES[] = {"张", "王", "李", "赵", "刘", "陈", "杨", "黄", "周", "吴"};
    static const char* GIVEN[] = {"伟", "芳", "娜", "秀英", "敏", "静", "丽", "强", "磊", "军"};
    quorl::legacy::Sheet sheet;
    sheet.name = "名册";
    auto text = [](std::string s) {
        return std::optional<quorl::legacy::CellVal>(quorl::legacy::CellVal{std::move(s)});
    };
    sheet.rows.push_back({text("姓名"), text("手机"), text("身份证号"), text("住址")});
    for (int i = 0; i < rows; ++i) {
        const int k = i * 7 + seed;
        sheet.rows.push_back(
            {text(std::string(SURNAMES[k % 10]) + GIVEN[(k / 10) % 10]),
             text("13" + std::to_string(800000000 + k * 7919 % 99999999)),
             text("1101051980" + std::to_string(1000 + k % 9000) + "12" + std::to_string(k % 10) + "X"),
             text("北京市朝阳区建国路" + std::to_string(k % 200 + 1) + "号")});
    }
    return quorl::legacy::build_xlsx({sheet}).value();
}

std::string pptx_of(const std::string& text) {
    std::vector<quorl::legacy::Slide> slides;
    const auto lines = lines_of(text);
    for (std::size_t i = 0; i < lines.size(); i += 6) {
        quorl::legacy::Slide slide;
        for (std::size_t j = i; j < std::min(lines.size(), i + 6); ++j) slide.push_back(lines[j]);
        slides.push_back(std::move(slide));
    }
    return quorl::legacy::build_pptx(slides).value();
}

// `pages` A4 pages of `text`, laid out by Pango as a word processor writes a PDF.
void write_text_pdf(const fs::path& path, const std::string& text, int pages) {
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 595.28, 841.89);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("WenQuanYi Micro Hei 10.5");
    pango_layout_set_font_description(layout, font);
    pango_layout_set_width(layout, static_cast<int>((595.28 - 2 * 72) * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    const auto lines = lines_of(text);
    std::size_t at = 0;
    for (int page = 0; page < pages && at < lines.size(); ++page) {
        double y = 72;
        while (at < lines.size()) {
            pango_layout_set_text(layout, lines[at].c_str(), -1);
            int w = 0, h = 0;
            pango_layout_get_size(layout, &w, &h);
            const double height = static_cast<double>(h) / PANGO_SCALE;
            if (y + height > 841.89 - 72 && y > 72) break;
            cairo_move_to(cr, 72, y);
            pango_cairo_show_layout(cr, layout);
            y += height + 4;
            ++at;
        }
        cairo_show_page(cr);
    }
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
}

// A photographed contract page: 22 lines at 150 pixels per inch on an A4 picture.
std::string picture_png(int seed) {
    static const char* NAMES[] = {"张伟", "王芳", "李娜", "刘洋", "陈静"};
    std::vector<std::string> lines;
    for (int i = 0; i < 22; ++i) {
        const int k = seed * 22 + i;
        lines.push_back(std::string("第") + std::to_string(i + 1) + "条 甲方联系人" + NAMES[k % 5] + "，电话138" +
                        std::to_string(10000000 + k * 7919 % 89999999) + "，按约定履行。");
    }
    return quorl::image::encode_png(quorl::bench::render_lines(lines, 1240, 1754, 110, 30.0)).value();
}

const std::vector<fs::path>& mixed_folder() {
    static const std::vector<fs::path> files = [] {
        const fs::path dir = fresh_dir("mixed");
        std::vector<fs::path> out;
        int seed = 2000;
        auto put = [&](const std::string& name, const std::string& bytes) {
            out.push_back(dir / name);
            write_file(out.back(), bytes);
        };
        for (int i = 0; i < 16; ++i)
            put("合同" + std::to_string(i) + ".docx", docx_of(quorl::bench::generate_corpus(30'000, seed++)));
        for (int i = 0; i < 6; ++i) put("名册" + std::to_string(i) + ".xlsx", xlsx_of(400, seed++));
        for (int i = 0; i < 4; ++i)
            put("简报" + std::to_string(i) + ".pptx", pptx_of(quorl::bench::generate_corpus(8'000, seed++)));
        for (int i = 0; i < 8; ++i)
            put("记录" + std::to_string(i) + ".txt", quorl::bench::generate_corpus(20'000, seed++));
        for (int i = 0; i < 6; ++i) {
            out.push_back(dir / ("判决" + std::to_string(i) + ".pdf"));
            write_text_pdf(out.back(), quorl::bench::generate_corpus(15'000, seed++), 3);
        }
        for (int i = 0; i < 10; ++i) put("照片" + std::to_string(i) + ".png", picture_png(i));
        return out;
    }();
    return files;
}

// A shell with nothing behind it: events are dropped, dialogs cancelled (a save dialog answers
// `save_to` when set), threads run at once (background jobs on threads of their own when `threaded`).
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
    std::optional<fs::path> save_file(const quorl::desktop::DialogOptions&) override { return save_to; }
    quorl::Result<void> register_shortcut(const quorl::desktop::Shortcut&) override { return {}; }
    void run_in_order(std::function<void()> job) override { job(); }
    void spawn_task(std::function<void()> job) override { job(); }
    void start_background(std::function<void(std::stop_token)> job) override {
        if (threaded) background_.start(std::move(job));
        else job(std::stop_token());
    }

    std::optional<fs::path> save_to;
    bool threaded = false;

private:
    std::unique_ptr<quorl::desktop::AppState> state_;
    quorl::desktop::BackgroundThreads background_;
};

// The application's state with its models loaded as the loader loads them: the recogniser shared by
// every engine, the OCR models in the engine.
QuietHandle& loaded_app() {
    static QuietHandle* app = [] {
        if (!std::getenv("ORT_DYLIB_PATH")) setenv("ORT_DYLIB_PATH", QUORL_ORT_LIBRARY, 0);
        auto* made = new QuietHandle();
        quorl::Engine::warm_up();
        auto engine = made->state().engine.lock();
        if (auto ner = quorl::ner::Ner::load(QUORL_NER_MODEL_DIR, true))
            engine->ner = quorl::desktop::SharedRecogniser::over(std::move(*ner));
        if (auto ocr = quorl::ocr::Ocr::load(QUORL_DEV_OCR_DIR))
            engine->ocr = std::make_shared<quorl::ocr::Ocr>(std::move(*ocr));
        return made;
    }();
    return *app;
}

void run_mixed(benchmark::State& state, quorl::desktop::PagedCopy paged, std::size_t workers) {
    const auto& files = mixed_folder();
    QuietHandle& app = loaded_app();
    if (!app.state().engine.lock()->ocr) {
        state.SkipWithError("OCR models not found (run scripts/setup)");
        return;
    }
    std::vector<quorl::desktop::BatchJob> jobs;
    for (const auto& f : files) jobs.push_back({f, ""});
    const fs::path out_root = fresh_dir("out");
    double wall = 0, cpu = 0;
    int run = 0;
    for (auto _ : state) {
        quorl::desktop::BatchOptions options;
        options.out_dir = (out_root / std::to_string(run++)).string();
        options.paged = paged;
        options.workers = workers;
        const double cpu_before = process_cpu_s();
        const auto started = Clock::now();
        quorl::desktop::batch_worker(app, jobs, options);
        wall += std::chrono::duration<double>(Clock::now() - started).count();
        cpu += process_cpu_s() - cpu_before;
        state.PauseTiming();
        fs::remove_all(options.out_dir);
        app.state().session_mapping.lock()->entries.clear();
        state.ResumeTiming();
    }
    state.counters["files_per_s"] = double(files.size()) * double(state.iterations()) / wall;
    state.counters["cores_busy"] = cpu / wall;
    state.counters["cpu_s"] = cpu / double(state.iterations());
}

void BM_MixedBatch(benchmark::State& state) {
    run_mixed(state, quorl::desktop::PagedCopy::Text, static_cast<std::size_t>(state.range(0)));
}
BENCHMARK(BM_MixedBatch)->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_MixedBatchBoth(benchmark::State& state) { run_mixed(state, quorl::desktop::PagedCopy::Both, 0); }
BENCHMARK(BM_MixedBatchBoth)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// ---- The window's quick commands during long work ----------------------------------------------------

// How long "status" takes to answer while long work runs, as the window asks it: through the command
// thread, each time after a "span_boxes" (a quick command that needs the open document), one after
// another until the work ends. Counters: status_max_ms and status_mean_ms over status_calls answers,
// and work_s, how long the work took.
void measure_status(benchmark::State& state, QuietHandle& app, const std::function<std::future<void>()>& start) {
    quorl::desktop::Dispatcher dispatcher(app);
    auto ask = [&](const char* name, nlohmann::json args) {
        auto answer = std::make_shared<std::promise<void>>();
        auto done = answer->get_future();
        dispatcher.invoke(name, std::move(args), [answer](quorl::Result<std::string>) { answer->set_value(); });
        return done;
    };
    double max_ms = 0, total_ms = 0, work_s = 0;
    std::size_t calls = 0;
    for (auto _ : state) {
        const auto started = Clock::now();
        std::future<void> work = start();
        while (work.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            auto boxes = ask("span_boxes", {{"ranges", {{0, 1}}}});
            const auto asked = Clock::now();
            ask("status", nlohmann::json::object()).wait();
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
            boxes.wait();
            max_ms = std::max(max_ms, ms);
            total_ms += ms;
            ++calls;
        }
        work_s += std::chrono::duration<double>(Clock::now() - started).count();
    }
    state.counters["status_max_ms"] = max_ms;
    state.counters["status_mean_ms"] = calls ? total_ms / double(calls) : 0;
    state.counters["status_calls"] = double(calls);
    state.counters["work_s"] = work_s / double(state.iterations());
}

// A call through the command table on a thread of its own; the future ends with it.
std::future<void> in_background(QuietHandle& app, std::string name, nlohmann::json args) {
    return std::async(std::launch::async, [&app, name = std::move(name), args = std::move(args)] {
        const quorl::desktop::Command* command = quorl::desktop::find_command(name);
        (void)quorl::desktop::run_command(app, *command, args, {});
    });
}

// The export of a workbook of 200,000 cells (50,000 rows of four).
void BM_StatusDuringExport(benchmark::State& state) {
    QuietHandle& app = loaded_app();
    const fs::path dir = fresh_dir("export");
    const fs::path book = dir / "名册.xlsx";
    write_file(book, xlsx_of(50'000, 7));
    const quorl::desktop::Command* open = quorl::desktop::find_command("open_path");
    auto info = quorl::desktop::run_command(app, *open, {{"path", book.string()}}, {});
    if (!info) {
        state.SkipWithError(info.error().full().c_str());
        return;
    }
    auto found = app.state().engine.lock()->detect_with((*info)["text"].get<std::string>(), false).value();
    nlohmann::json spans = nlohmann::json::array();
    for (const auto& s : found)
        spans.push_back({{"start", s.start}, {"end", s.end}, {"kind", quorl::kind_name(s.kind)}, {"source", "Rule"}});
    app.save_to = dir / "名册（脱敏）.xlsx";
    measure_status(state, app, [&] { return in_background(app, "export_file", {{"spans", spans}}); });
    app.save_to.reset();
}
BENCHMARK(BM_StatusDuringExport)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Twelve renders of the pages of a three-page text PDF, 2,400 pixels wide, one after another.
void BM_StatusDuringPageRenders(benchmark::State& state) {
    QuietHandle& app = loaded_app();
    const fs::path pdf = fresh_dir("render") / "判决.pdf";
    write_text_pdf(pdf, quorl::bench::generate_corpus(15'000, 77), 3);
    const quorl::desktop::Command* open = quorl::desktop::find_command("open_path");
    if (auto info = quorl::desktop::run_command(app, *open, {{"path", pdf.string()}}, {}); !info) {
        state.SkipWithError(info.error().full().c_str());
        return;
    }
    measure_status(state, app, [&] {
        return std::async(std::launch::async, [&app] {
            const quorl::desktop::Command* page = quorl::desktop::find_command("page_image");
            for (int i = 0; i < 12; ++i)
                (void)quorl::desktop::run_command(app, *page, {{"page", i % 3}, {"width", 2400}}, {});
        });
    });
}
BENCHMARK(BM_StatusDuringPageRenders)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The mixed folder's batch, started as the window starts it.
void BM_StatusDuringBatch(benchmark::State& state) {
    QuietHandle& app = loaded_app();
    nlohmann::json files = nlohmann::json::array();
    for (const auto& f : mixed_folder()) files.push_back({{"path", f.string()}, {"rel", ""}});
    const fs::path out = fresh_dir("status-batch");
    app.threaded = true;
    int run = 0;
    measure_status(state, app, [&] {
        const quorl::desktop::Command* start = quorl::desktop::find_command("batch_start");
        (void)quorl::desktop::run_command(app, *start,
                                          {{"files", files}, {"outDir", (out / std::to_string(run++)).string()}}, {});
        return std::async(std::launch::async, [&app] {
            while (app.state().batch_running.load()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        });
    });
    app.threaded = false;
}
BENCHMARK(BM_StatusDuringBatch)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// ---- Word files, by stage ----------------------------------------------------------------------------

constexpr int WORD_FILES = 200;
// About ten printed pages of Chinese text: 10 × ~1,000 characters × 3 bytes.
constexpr std::size_t BYTES_PER_FILE = 30'000;

struct Batch {
    std::vector<fs::path> files;
    std::uint64_t bytes = 0;       // input size on disk
    std::uint64_t text_bytes = 0;  // the documents' text (UTF-8)
    fs::path dir;
};

const Batch& word_batch() {
    static const Batch b = [] {
        Batch out;
        out.dir = fresh_dir("word");
        for (int i = 0; i < WORD_FILES; ++i) {
            const std::string text = quorl::bench::generate_corpus(BYTES_PER_FILE, 1000 + i);
            const fs::path p = out.dir / ("文件" + std::to_string(i) + ".docx");
            const std::string bytes = docx_of(text);
            write_file(p, bytes);
            out.files.push_back(p);
            out.bytes += bytes.size();
            out.text_bytes += text.size();
        }
        return out;
    }();
    return b;
}

void counters(benchmark::State& state, std::uint64_t bytes) {
    state.counters["files/s"] =
        benchmark::Counter(double(state.iterations()) * WORD_FILES, benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["text_MB/s"] = benchmark::Counter(double(state.iterations()) * double(word_batch().text_bytes) / 1e6,
                                                     benchmark::Counter::kIsRate);
}

// The whole run: open, detect, write, for every file, through the batch worker (rules only).
void BM_WordBatch(benchmark::State& state) {
    const Batch& b = word_batch();
    QuietHandle app;
    std::vector<quorl::desktop::BatchJob> jobs;
    for (const auto& f : b.files) jobs.push_back({f, ""});
    int run = 0;
    for (auto _ : state) {
        quorl::desktop::BatchOptions options;
        options.out_dir = (b.dir / ("out" + std::to_string(run++))).string();
        quorl::desktop::batch_worker(app, jobs, options);
        state.PauseTiming();
        fs::remove_all(options.out_dir);
        state.ResumeTiming();
    }
    counters(state, b.bytes);
}
BENCHMARK(BM_WordBatch)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// Opening alone: reading the packages and their text.
void BM_WordBatchOpen(benchmark::State& state) {
    const Batch& b = word_batch();
    for (auto _ : state)
        for (const auto& f : b.files) benchmark::DoNotOptimize(quorl::OfficeDoc::open(f));
    counters(state, b.bytes);
}
BENCHMARK(BM_WordBatchOpen)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

std::vector<quorl::OfficeDoc> opened() {
    std::vector<quorl::OfficeDoc> docs;
    for (const auto& f : word_batch().files) docs.push_back(quorl::OfficeDoc::open(f).value());
    return docs;
}

// Detection alone, on the opened texts, as a batch runs it (no compaction for Word).
void BM_WordBatchDetect(benchmark::State& state) {
    const auto docs = opened();
    auto engine = quorl::Engine::create();
    for (auto _ : state)
        for (const auto& d : docs) benchmark::DoNotOptimize(engine.detect_with(d.text, false));
    counters(state, word_batch().bytes);
}
BENCHMARK(BM_WordBatchDetect)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// Writing alone: the masked copies through one session mapping, saved atomically.
void BM_WordBatchWrite(benchmark::State& state) {
    const auto docs = opened();
    auto engine = quorl::Engine::create();
    std::vector<std::vector<quorl::Span>> spans;
    for (const auto& d : docs) spans.push_back(engine.detect_with(d.text, false).value());
    const fs::path out = word_batch().dir / "write";
    fs::create_directories(out);
    for (auto _ : state) {
        quorl::mask::Mapping mapping;
        for (std::size_t i = 0; i < docs.size(); ++i) {
            auto masked = docs[i].write_masked(spans[i], mapping).value();
            benchmark::DoNotOptimize(
                quorl::files::write_atomic(out / (std::to_string(i) + ".docx"), masked.bytes, 0644));
        }
    }
    counters(state, word_batch().bytes);
}
BENCHMARK(BM_WordBatchWrite)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    for (const auto& dir : made_dirs) fs::remove_all(dir, ec);
    return 0;
}
