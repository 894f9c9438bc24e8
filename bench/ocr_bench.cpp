// OCR of one A4 page at 200 dpi (1654 × 2339 pixels) with the real PP-OCRv4 models (scripts/setup
// fetches them):
//   BM_OcrA4Page        30 lines of Chinese contract text rendered clean, on sessions that have read a
//                       page before (every page of a document after its first);
//   BM_OcrA4FirstPage   the same page on freshly loaded models (the first page a run of the program
//                       reads: the runtime grows its working memory during it); loading is not timed;
//   BM_OcrScanLikePage  the scan-like contract photo of the tests (engine/tests/fixtures/ocr), tilted,
//                       so it is deskewed first.
// The models use as many threads as the process may run on (at most 8): run under `taskset -c 0,1`
// for the two-core figure. cpu_s is the processor time of all the process's threads per page (on a
// machine busy with other work it says more than the wall time); peak_rss_mb is the process's peak
// resident memory so far (run one benchmark per process, --benchmark_filter, for each one's own).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>

#include "quorl/files.h"
#include "quorl/image.h"
#include "quorl/ocr.h"
#include "render_text.h"

namespace {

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
    return quorl::ocr::Ocr::load(QUORL_DEV_OCR_DIR);
}

double process_cpu_s() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double peak_rss_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Reads `page` once per iteration; false (and the benchmark skipped) on an error.
bool read_page(benchmark::State& state, const quorl::ocr::Ocr& ocr, const quorl::RgbImage& page) {
    auto scan = quorl::ocr::ocr_pages({page}, &ocr, {});
    if (!scan) {
        state.SkipWithError(scan.error().full().c_str());
        return false;
    }
    state.counters["chars"] = static_cast<double>(scan->scan.map.size());
    return true;
}

void run_warm(benchmark::State& state, const quorl::RgbImage& page) {
    auto ocr = load_models();
    if (!ocr) {
        state.SkipWithError(("OCR models missing (run scripts/setup): " + ocr.error().full()).c_str());
        return;
    }
    if (!read_page(state, *ocr, page)) return;  // the first page, not timed
    const double cpu = process_cpu_s();
    for (auto _ : state)
        if (!read_page(state, *ocr, page)) return;
    state.counters["cpu_s"] = (process_cpu_s() - cpu) / static_cast<double>(state.iterations());
    state.counters["peak_rss_mb"] = peak_rss_mb();
}

void BM_OcrA4Page(benchmark::State& state) { run_warm(state, rendered_page()); }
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
        if (!read_page(state, *ocr, page)) return;
        cpu += process_cpu_s() - before;
    }
    state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
    state.counters["peak_rss_mb"] = peak_rss_mb();
}
BENCHMARK(BM_OcrA4FirstPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_OcrScanLikePage(benchmark::State& state) {
    auto bytes = quorl::files::read_bounded(QUORL_OCR_FIXTURES "/contract_scan.jpg", 8 << 20);
    auto page = bytes ? quorl::image::decode(*bytes) : quorl::Result<quorl::RgbImage>(std::unexpected(bytes.error()));
    if (!page) {
        state.SkipWithError(page.error().full().c_str());
        return;
    }
    run_warm(state, *page);
}
BENCHMARK(BM_OcrScanLikePage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
