// OCR of one A4 page at 200 dpi (1654 × 2339 pixels) with the real PP-OCRv4 models (scripts/setup
// fetches them):
//   BM_OcrA4Page        30 lines of Chinese contract text rendered clean, on sessions that have read a
//                       page before (every page of a document after its first);
//   BM_OcrA4FirstPage   the same page on freshly loaded models (the first page a run of the program
//                       reads: the runtime grows its working memory during it); loading is not timed;
//   BM_OcrA4FirstPageWarmedUp  the same on fresh models after their warm-up (Ocr::warm_up; the
//                       application no longer warms the models up at start);
//   BM_OcrScanLikePage  the scan-like contract photo of the tests (engine/tests/fixtures/ocr), tilted,
//                       so it is deskewed first.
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

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <numeric>

#include "process_stats.h"
#include "quorl/files.h"
#include "quorl/image.h"
#include "quorl/ocr.h"
#include "quorl/utf8.h"
#include "render_text.h"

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
