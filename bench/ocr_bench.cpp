// OCR of one A4 page scanned at 200 dpi (1654 × 2339 pixels) holding 30 lines of Chinese contract
// text, with the real PP-OCRv4 models (scripts/setup fetches them). The models use as many threads as
// the process may run on (at most 8): run under `taskset -c 0,1` for the two-core figure.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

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

void BM_OcrA4Page(benchmark::State& state) {
    const std::string models = QUORL_DEV_OCR_DIR;
    if (!std::getenv("ORT_DYLIB_PATH")) setenv("ORT_DYLIB_PATH", QUORL_ORT_LIBRARY, 0);
    auto ocr = quorl::ocr::Ocr::load(models);
    if (!ocr) {
        state.SkipWithError(("OCR models missing (run scripts/setup): " + ocr.error().full()).c_str());
        return;
    }
    const quorl::RgbImage page = quorl::bench::render_lines(contract_lines(), 1654, 2339, 150, 36.0);
    std::size_t chars = 0;
    for (auto _ : state) {
        auto scan = quorl::ocr::ocr_pages({page}, &*ocr, {});
        if (!scan) {
            state.SkipWithError(scan.error().full().c_str());
            return;
        }
        chars = scan->scan.map.size();
    }
    state.counters["chars"] = static_cast<double>(chars);
}
BENCHMARK(BM_OcrA4Page)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
