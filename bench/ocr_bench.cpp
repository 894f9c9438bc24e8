// OCR of one A4 page at 200 dpi (1654 × 2339 pixels) with the real PP-OCRv4 models (scripts/setup
// fetches them):
//   BM_OcrA4Page        30 lines of Chinese contract text rendered clean, on sessions that have read a
//                       page before (every page of a document after its first);
//   BM_OcrA4FirstPage   the same page on freshly loaded models (the first page a run of the program
//                       reads: the runtime grows its working memory during it); loading is not timed;
//   BM_OcrA4FirstPageWarmedUp  the same on fresh models after their warm-up (Ocr::warm_up; the
//                       application no longer warms the models up at start);
//   BM_OcrScanLikePage  the scan-like contract photo of the tests (engine/tests/fixtures/ocr), tilted,
//                       so it is deskewed first;
//   BM_OcrVsTesseract/<page>  one page read by us and by `tesseract -l chi_sim+eng` (one thread,
//                       OMP_THREAD_LIMIT=1) in turn, both on the one core the case pins the process to,
//                       from the same image file to text. The pages: "contract" (the A4 page above),
//                       "table" (a ruled table of personal data as a spreadsheet prints it), "photo" (a
//                       contract page photographed from an angle by a 12-megapixel phone, JPEG) and
//                       "scan" (the scan-like photo). ratio is our time over tesseract's (wall time on
//                       the pinned core, both read in the same iterations), cpu_ratio the same for
//                       processor time. ours_s is a page on loaded models, decoding the image file
//                       included; tesseract's time includes its own start (loading its models, which
//                       every one of its pages pays; tess_start_s is that start alone, on a blank page).
//                       first_s is our first page on freshly loaded models (the first scan a user opens
//                       after start-up; first_ratio its ratio), load_s the loading of our models (in the
//                       background at start-up, so no page waits for it). accuracy and tess_accuracy count
//                       characters read correctly, as below. Without tesseract on the PATH only our side
//                       is measured. QUORL_OCR_BENCH_PAGES=DIR also writes each page's image file and its
//                       text to DIR, to look at or to read with other programs.
//   BM_ReportPictures   the export (opening with recognition, then the masked copy) of a Word report
//                       of 20 sections, each with a picture without text (800 × 500 pixels of
//                       coloured shapes, PNG), against the same report without the pictures: with_s and
//                       without_s the wall times of one export each, ratio the first over the second,
//                       picture_cpu_s the processor time each picture adds.
// The detection model uses as many threads as the process may run on (at most 8), and as many of the
// recognition model's runs go at once: run under `taskset -c 0,1` for the two-core figure. cpu_s is the processor time
// of all the process's threads per page (on a machine busy with other work it says more than the wall time);
// peak_rss_mb is the process's peak resident memory so far (run one benchmark per process, --benchmark_filter, for each
// one's own). accuracy is the character accuracy of the reading against the text on the page: 1 − edit distance /
// reference length, white space left out and full-width ASCII folded to half-width (as
// engine/tests/fixtures/ocr/score_scan.py counts it), so a faster setting that reads worse shows.
// QUORL_OCR_BENCH_MODELS=DIR reads with the models of DIR instead of the development build's (to
// compare two versions of the models on the same machine at the same time).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <optional>

#include "process_stats.h"
#include "quorl/files.h"
#include "quorl/mapping.h"
#include "quorl/office.h"
#include "quorl/ooxml.h"
#include "quorl/image.h"
#include "quorl/ocr.h"
#include "quorl/utf8.h"
#include "render_text.h"

extern char** environ;

namespace {

// The code points of a text without white space, full-width ASCII (and the ideographic space) folded.
std::u32string folded(std::string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto d = quorl::utf8::decode_at(text, i);
        i += d.width;
        char32_t c = d.c;
        if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;
        if (c == 0x3000 || c == ' ' || (c >= 0x09 && c <= 0x0D)) continue;
        out.push_back(c);
    }
    return out;
}

// 1 − (edit distance / reference length) of `reading` against `reference`, both folded.
double accuracy(std::string_view reading, std::string_view reference) {
    const std::u32string a = folded(reference), b = folded(reading);
    std::vector<std::size_t> prev(b.size() + 1), cur(b.size() + 1);
    std::iota(prev.begin(), prev.end(), std::size_t{0});
    for (std::size_t i = 1; i <= a.size(); ++i) {
        cur[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j)
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] != b[j - 1] ? 1u : 0u)});
        std::swap(prev, cur);
    }
    return a.empty() ? 0.0 : 1.0 - static_cast<double>(prev[b.size()]) / static_cast<double>(a.size());
}

std::vector<std::string> contract_lines() {
    const std::vector<std::string> base{
        "甲方：北京市海淀区中关村科技发展有限公司，法定代表人张伟，联系电话13812345678。",
        "乙方：上海浦东新区金桥路88号某某贸易有限责任公司，统一社会信用代码见附件。",
        "第一条 乙方应于2024年3月15日前将货款人民币壹拾贰万元整汇入甲方指定账户。",
        "第二条 双方约定的交货地点为广州市天河区体育西路191号中石化大厦B座。",
        "第三条 如一方违约，应向守约方支付合同总价款百分之二十的违约金。",
    };
    std::vector<std::string> lines;
    for (int i = 0; i < 30; ++i) lines.push_back(base[static_cast<std::size_t>(i) % base.size()]);
    return lines;
}

const quorl::RgbImage& rendered_page() {
    static const quorl::RgbImage page = quorl::bench::render_lines(contract_lines(), 1654, 2339, 150, 36.0);
    return page;
}

quorl::Result<quorl::ocr::Ocr> load_models() {
    if (!std::getenv("ORT_DYLIB_PATH")) setenv("ORT_DYLIB_PATH", QUORL_ORT_LIBRARY, 0);
    const char* dir = std::getenv("QUORL_OCR_BENCH_MODELS");
    return quorl::ocr::Ocr::load(dir && *dir ? dir : QUORL_DEV_OCR_DIR);
}

using quorl::bench::peak_rss_mb;
using quorl::bench::process_cpu_s;

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

// Reads `page` once per iteration and scores the reading against `reference`; false (and the
// benchmark skipped) on an error.
bool read_page(benchmark::State& state, const quorl::ocr::Ocr& ocr, const quorl::RgbImage& page,
               const std::string& reference) {
    auto scan = quorl::ocr::ocr_pages({page}, &ocr, {});
    if (!scan) {
        state.SkipWithError(scan.error().full().c_str());
        return false;
    }
    state.counters["chars"] = static_cast<double>(scan->scan.map.size());
    state.counters["accuracy"] = accuracy(scan->text, reference);
    return true;
}

void run_warm(benchmark::State& state, const quorl::RgbImage& page, const std::string& reference) {
    auto ocr = load_models();
    if (!ocr) {
        state.SkipWithError(("OCR models missing (run scripts/setup): " + ocr.error().full()).c_str());
        return;
    }
    if (!read_page(state, *ocr, page, reference)) return;  // the first page, not timed
    const double cpu = process_cpu_s();
    for (auto _ : state)
        if (!read_page(state, *ocr, page, reference)) return;
    state.counters["cpu_s"] = (process_cpu_s() - cpu) / static_cast<double>(state.iterations());
    state.counters["peak_rss_mb"] = peak_rss_mb();
}

void BM_OcrA4Page(benchmark::State& state) { run_warm(state, rendered_page(), joined(contract_lines())); }
BENCHMARK(BM_OcrA4Page)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_OcrA4FirstPage(benchmark::State& state) {
    const quorl::RgbImage& page = rendered_page();
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto ocr = load_models();
        state.ResumeTiming();
        if (!ocr) {
            state.SkipWithError(("OCR models missing (run scripts/setup): " + ocr.error().full()).c_str());
            return;
        }
        const double before = process_cpu_s();
        if (!read_page(state, *ocr, page, joined(contract_lines()))) return;
        cpu += process_cpu_s() - before;
    }
    state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
    state.counters["peak_rss_mb"] = peak_rss_mb();
}
BENCHMARK(BM_OcrA4FirstPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The first page after a warm-up of the models (Ocr::warm_up, not timed; its own time is the counter
// warm_up_s).
void BM_OcrA4FirstPageWarmedUp(benchmark::State& state) {
    const quorl::RgbImage& page = rendered_page();
    double cpu = 0, warm = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto ocr = load_models();
        if (!ocr) {
            state.SkipWithError(("OCR models missing (run scripts/setup): " + ocr.error().full()).c_str());
            return;
        }
        const auto started = std::chrono::steady_clock::now();
        if (auto warmed = ocr->warm_up(); !warmed) {
            state.SkipWithError(warmed.error().full().c_str());
            return;
        }
        warm += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        state.ResumeTiming();
        const double before = process_cpu_s();
        if (!read_page(state, *ocr, page, joined(contract_lines()))) return;
        cpu += process_cpu_s() - before;
    }
    state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
    state.counters["warm_up_s"] = warm / static_cast<double>(state.iterations());
    state.counters["peak_rss_mb"] = peak_rss_mb();
}
BENCHMARK(BM_OcrA4FirstPageWarmedUp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_OcrScanLikePage(benchmark::State& state) {
    auto bytes = quorl::files::read_bounded(QUORL_OCR_FIXTURES "/contract_scan.jpg", 8 << 20);
    auto page = bytes ? quorl::image::decode(*bytes) : quorl::Result<quorl::RgbImage>(std::unexpected(bytes.error()));
    if (!page) {
        state.SkipWithError(page.error().full().c_str());
        return;
    }
    auto reference = quorl::files::read_text(QUORL_OCR_FIXTURES "/contract_scan.txt", 1 << 16);
    if (!reference) {
        state.SkipWithError(reference.error().full().c_str());
        return;
    }
    run_warm(state, *page, reference->text);
}
BENCHMARK(BM_OcrScanLikePage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

namespace {

// ---- Side by side with tesseract on one core ----

// A page as the user gives it: an image file's bytes, its suffix, and the text on it.
struct FilePage {
    std::string bytes;
    std::string suffix;
    std::string reference;
};

FilePage encoded(const quorl::RgbImage& image, const std::string& reference, bool jpeg = false) {
    auto bytes = jpeg ? quorl::image::encode_jpeg(image, 85) : quorl::image::encode_png(image);
    return {bytes ? std::move(*bytes) : std::string(), jpeg ? ".jpg" : ".png", reference};
}

// A register of staff with their identity numbers, phones and bank accounts, ruled as a spreadsheet
// prints it: a title, a header row and 20 rows on an A4 page at 200 dpi.
FilePage table_page() {
    const char* names[] = {"王建国", "李秀英", "张伟", "刘芳",   "陈晓燕", "杨洋", "赵丽华", "黄磊", "周杰",   "吴敏",
                           "徐静",   "孙浩然", "马俊", "朱婷婷", "胡志强", "郭燕", "何雪梅", "高鹏", "林小红", "罗文"};
    const char* banks[] = {"中国工商银行北京分行", "中国建设银行上海分行", "招商银行深圳分行", "中国银行广州天河支行",
                           "交通银行杭州分行"};
    std::vector<std::vector<std::string>> rows{{"序号", "姓名", "身份证号码", "手机号码", "开户银行", "银行账号"}};
    std::uint32_t seed = 57;
    auto digits = [&](int n) {
        std::string out;
        for (int i = 0; i < n; ++i) {
            seed = seed * 1664525u + 1013904223u;
            out += static_cast<char>('0' + (seed >> 24) % 10);
        }
        return out;
    };
    for (int i = 0; i < 20; ++i)
        rows.push_back({std::to_string(i + 1), names[i], "1101051987" + digits(8), "139" + digits(8), banks[i % 5],
                        "622202" + digits(13)});
    std::string reference = "员工信息登记表\n";
    for (const auto& row : rows) {
        for (const auto& cell : row) reference += cell + "\t";
        reference += "\n";
    }
    quorl::RgbImage page =
        quorl::bench::render_table(rows, {90, 140, 370, 250, 340, 360}, 1654, 2339, 52, 260, 64, 28.0);
    // The title above the table.
    const quorl::RgbImage title = quorl::bench::render_lines({"员工信息登记表"}, 500, 80, 10, 44.0);
    for (std::uint32_t y = 0; y < title.height; ++y)
        std::copy_n(title.at(0, y), title.width * 3,
                    page.pixels.data() + (static_cast<std::size_t>(140 + y) * page.width + 620) * 3);
    return encoded(page, reference);
}

// The lines of the scan-like contract, set on an A4 page and photographed from an angle and a little
// to the side by a phone: a 3024 × 4032 picture in which the page's edges run at different slants
// (about 2° at the top, −1.5° at the bottom), under light falling off towards a corner, with sensor
// noise, saved as a JPEG.
FilePage photo_page() {
    auto text = quorl::files::read_text(QUORL_OCR_FIXTURES "/contract_scan.txt", 1 << 16);
    if (!text) return {};
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text->text.size();) {
        std::size_t end = text->text.find('\n', at);
        if (end == std::string::npos) end = text->text.size();
        if (end > at) lines.push_back(text->text.substr(at, end - at));
        at = end + 1;
    }
    const quorl::RgbImage page = quorl::bench::render_lines(lines, 1654, 2339, 150, 36.0);
    quorl::RgbImage photo =
        quorl::bench::photographed(page, {{{260, 330}, {2790, 420}, {200, 3760}, {2850, 3690}}}, 3024, 4032);
    std::uint32_t seed = 57;
    for (std::uint32_t y = 0; y < photo.height; ++y)
        for (std::uint32_t x = 0; x < photo.width; ++x) {
            const double light = 1.0 - 0.25 * std::hypot(x / 3024.0, y / 4032.0) / std::sqrt(2.0);
            for (int c = 0; c < 3; ++c) {
                seed = seed * 1664525u + 1013904223u;
                const double noise = static_cast<double>(seed >> 24) / 255.0 * 16.0 - 8.0;
                std::uint8_t& v = photo.pixels[(static_cast<std::size_t>(y) * photo.width + x) * 3 + c];
                v = static_cast<std::uint8_t>(std::clamp(v * light + noise, 0.0, 255.0));
            }
        }
    return encoded(photo, text->text, true);
}

FilePage scan_page() {
    auto bytes = quorl::files::read_bounded(QUORL_OCR_FIXTURES "/contract_scan.jpg", 8 << 20);
    auto text = quorl::files::read_text(QUORL_OCR_FIXTURES "/contract_scan.txt", 1 << 16);
    if (!bytes || !text) return {};
    return {std::move(*bytes), ".jpg", text->text};
}

constexpr const char* kPageNames[] = {"contract", "table", "photo", "scan"};

const FilePage& bench_page(int which) {
    static const std::array<FilePage, 4> pages = {encoded(rendered_page(), joined(contract_lines())), table_page(),
                                                  photo_page(), scan_page()};
    return pages[static_cast<std::size_t>(which)];
}

// One run of tesseract on an image file, reading its text from its standard output.
struct TesseractRun {
    double wall_s = 0, cpu_s = 0;
    std::string text;
};

// Runs `tesseract FILE stdout -l chi_sim+eng` with one thread; nothing when it is not installed or fails.
std::optional<TesseractRun> run_tesseract(const std::string& file) {
    int out[2];
    if (pipe(out) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> env_text{"OMP_THREAD_LIMIT=1"};
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).substr(0, 17) != "OMP_THREAD_LIMIT=") env_text.emplace_back(*e);
    std::vector<char*> env;
    for (auto& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    std::string a0 = "tesseract", a1 = file, a2 = "stdout", a3 = "-l", a4 = "chi_sim+eng";
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), nullptr};
    const auto started = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "tesseract", &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    TesseractRun run;
    if (spawned == 0) {
        char buf[4096];
        for (ssize_t n; (n = read(out[0], buf, sizeof buf)) != 0;)
            if (n > 0) run.text.append(buf, static_cast<std::size_t>(n));
            else if (errno != EINTR) break;
    }
    close(out[0]);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0)
        if (errno != EINTR) return std::nullopt;
    run.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    run.cpu_s = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return run;
}

// Pins the process (and the programs it starts) to the one core it runs on, for as long as it lives;
// the previous set of cores comes back after.
class OneCore {
public:
    OneCore() {
        had_ = sched_getaffinity(0, sizeof before_, &before_) == 0;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(std::max(sched_getcpu(), 0), &one);
        pinned_ = sched_setaffinity(0, sizeof one, &one) == 0;
    }
    OneCore(const OneCore&) = delete;
    OneCore& operator=(const OneCore&) = delete;
    ~OneCore() {
        if (had_) sched_setaffinity(0, sizeof before_, &before_);
    }
    bool pinned() const { return pinned_; }

private:
    cpu_set_t before_{};
    bool had_ = false, pinned_ = false;
};

// Our reading and tesseract's of one page, in turns, on one core.
void BM_OcrVsTesseract(benchmark::State& state, int which) {
    const OneCore core;  // before the models load: their sessions then use one thread
    if (!core.pinned()) {
        state.SkipWithError("could not pin the process to one core");
        return;
    }
    const FilePage& page = bench_page(which);
    if (page.bytes.empty()) {
        state.SkipWithError("the page could not be made");
        return;
    }
    const auto loading = std::chrono::steady_clock::now();
    auto ocr = load_models();
    if (!ocr) {
        state.SkipWithError(("OCR models missing (run scripts/setup): " + ocr.error().full()).c_str());
        return;
    }
    const double load_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - loading).count();
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    const std::string file = (dir / ("quorl_ocr_bench_" + std::to_string(getpid()) + page.suffix)).string();
    const std::string blank = (dir / ("quorl_ocr_bench_" + std::to_string(getpid()) + "_blank.png")).string();
    std::ofstream(file, std::ios::binary) << page.bytes;
    if (const char* keep = std::getenv("QUORL_OCR_BENCH_PAGES"); keep && *keep) {
        const std::filesystem::path stem = std::filesystem::path(keep) / kPageNames[which];
        std::ofstream(stem.string() + page.suffix, std::ios::binary) << page.bytes;
        std::ofstream(stem.string() + ".txt", std::ios::binary) << page.reference;
    }
    const quorl::RgbImage white{64, 64, std::vector<std::uint8_t>(64 * 64 * 3, 255)};
    std::ofstream(blank, std::ios::binary) << quorl::image::encode_png(white).value_or("");

    std::string reading;
    auto ours = [&]() -> bool {
        auto image = quorl::image::decode(page.bytes);
        auto scan = image ? quorl::ocr::ocr_pages({std::move(*image)}, &*ocr, {})
                          : quorl::Result<quorl::ocr::ScanResult>(std::unexpected(std::move(image.error())));
        if (!scan) {
            state.SkipWithError(scan.error().full().c_str());
            return false;
        }
        reading = std::move(scan->text);
        return true;
    };
    // The first page on freshly loaded models, apart: the runtime fetches its working memory then.
    const auto first_started = std::chrono::steady_clock::now();
    if (!ours()) return;
    const double first_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - first_started).count();

    double our_wall = 0, our_cpu = 0, tess_wall = 0, tess_cpu = 0;
    std::optional<TesseractRun> tess = run_tesseract(file);
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        const double cpu = process_cpu_s();
        if (!ours()) break;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        our_cpu += process_cpu_s() - cpu;
        our_wall += wall;
        state.SetIterationTime(wall);
        if (tess && (tess = run_tesseract(file))) tess_wall += tess->wall_s, tess_cpu += tess->cpu_s;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["ours_s"] = our_wall / n;
    state.counters["ours_cpu_s"] = our_cpu / n;
    state.counters["first_s"] = first_s;
    state.counters["load_s"] = load_s;
    state.counters["accuracy"] = accuracy(reading, page.reference);
    if (tess) {
        state.counters["tess_s"] = tess_wall / n;
        state.counters["tess_cpu_s"] = tess_cpu / n;
        state.counters["ratio"] = our_wall / tess_wall;
        state.counters["cpu_ratio"] = our_cpu / tess_cpu;
        state.counters["first_ratio"] = first_s / (tess_wall / n);
        state.counters["tess_accuracy"] = accuracy(tess->text, page.reference);
        if (auto start = run_tesseract(blank)) state.counters["tess_start_s"] = start->wall_s;
    } else {
        state.SetLabel("tesseract not found: our side only");
    }
    std::filesystem::remove(file);
    std::filesystem::remove(blank);
}
BENCHMARK_CAPTURE(BM_OcrVsTesseract, contract, 0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_OcrVsTesseract, table, 1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_OcrVsTesseract, photo, 2)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_OcrVsTesseract, scan, 3)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// A picture without text: a tinted background, a filled ellipse and a filled rectangle, moved a little
// from one picture to the next.
std::string shapes_png(int i) {
    quorl::RgbImage img;
    img.width = 800;
    img.height = 500;
    img.pixels.resize(static_cast<std::size_t>(img.width) * img.height * 3);
    for (std::uint32_t y = 0; y < img.height; ++y)
        for (std::uint32_t x = 0; x < img.width; ++x) {
            std::uint8_t* p = img.pixels.data() + (static_cast<std::size_t>(y) * img.width + x) * 3;
            const double ex = (static_cast<double>(x) - (300.0 + 2.5 * i)) / (200.0 - 2.5 * i),
                         ey = (static_cast<double>(y) - 250.0) / 150.0;
            const bool ellipse = ex * ex + ey * ey <= 1.0;
            const bool rect = x >= 550 && x < 750 && y >= 50 && y < static_cast<std::uint32_t>(450 - 5 * i);
            const std::uint8_t rgb[3] = {static_cast<std::uint8_t>(rect      ? 220
                                                                   : ellipse ? 90
                                                                             : 200 + i % 50),
                                         static_cast<std::uint8_t>(rect      ? 120
                                                                   : ellipse ? 140
                                                                             : 220),
                                         static_cast<std::uint8_t>(rect      ? 80
                                                                   : ellipse ? 200
                                                                             : 240)};
            std::copy(rgb, rgb + 3, p);
        }
    return quorl::image::encode_png(img).value();
}

// The report: 20 sections of one line each, and with `pictures` a picture after each.
std::string report_docx(bool pictures) {
    std::vector<quorl::legacy::Block> blocks;
    std::vector<quorl::legacy::Picture> shown;
    for (int i = 0; i < 20; ++i) {
        blocks.push_back(quorl::legacy::Para{"第" + std::to_string(i + 1) + "节 项目进度说明，本节配图见文末。"});
        if (pictures) shown.push_back({shapes_png(i), "png", 800 * 9525, 500 * 9525});
    }
    return quorl::legacy::build_docx(blocks, shown).value();
}

void BM_ReportPictures(benchmark::State& state) {
    auto ocr = load_models();
    if (!ocr) {
        state.SkipWithError(("OCR models missing (run scripts/setup): " + ocr.error().full()).c_str());
        return;
    }
    const std::string with = report_docx(true), without = report_docx(false);
    // One export: the wall time and the processor time, or none on an error.
    const auto export_once = [&](const std::string& docx) -> std::optional<std::pair<double, double>> {
        const double cpu = process_cpu_s();
        const auto start = std::chrono::steady_clock::now();
        auto doc = quorl::OfficeDoc::open_zip(quorl::FileKind::Word, docx, &*ocr);
        if (!doc) return std::nullopt;
        quorl::mask::Mapping mapping;
        if (!doc->write_masked({}, mapping)) return std::nullopt;
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
        return std::pair{wall.count(), process_cpu_s() - cpu};
    };
    if (!export_once(without)) {  // the models' first page, not timed
        state.SkipWithError("export failed");
        return;
    }
    for (auto _ : state) {
        const auto a = export_once(with), b = export_once(without);
        if (!a || !b) {
            state.SkipWithError("export failed");
            return;
        }
        state.SetIterationTime(a->first);
        state.counters["with_s"] = a->first;
        state.counters["without_s"] = b->first;
        state.counters["ratio"] = a->first / b->first;
        state.counters["picture_cpu_s"] = (a->second - b->second) / 20.0;
    }
    state.counters["peak_rss_mb"] = peak_rss_mb();
}
BENCHMARK(BM_ReportPictures)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
