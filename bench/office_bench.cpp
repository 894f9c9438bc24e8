// Writing Office copies: applying one edit to every run of a large Word document. Each part must be
// built once, so the time grows with the document's size, not with its size times its edits.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "quorl/office.h"
#include "quorl/ooxml.h"

namespace {

void BM_ApplyEveryRun(benchmark::State& state) {
    std::vector<quorl::legacy::Block> blocks;
    for (int i = 0; i < state.range(0); ++i)
        blocks.push_back(quorl::legacy::Para{"第" + std::to_string(i) + "条 联系人张三丰，电话 13812345678。"});
    auto doc = quorl::OfficeDoc::open_zip(quorl::FileKind::Word, *quorl::legacy::build_docx(blocks));
    std::vector<quorl::Edit> edits;
    for (const auto& n : doc->nodes)
        if (n.char_count > 3) edits.push_back({n.char_start + 1, n.char_start + 3, "[人名1]"});
    const quorl::LinkCallback same = [](std::string_view v) { return std::string(v); };
    for (auto _ : state) benchmark::DoNotOptimize(doc->apply(edits, same));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ApplyEveryRun)->Arg(5'000)->Arg(10'000)->Arg(20'000)->Arg(40'000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
