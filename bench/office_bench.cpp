// Writing Office copies: applying one edit to every run of a large Word document. Each part must be
// built once, so the time grows with the document's size, not with its size times its edits.
// And the whole masked copy of a large roster, every name and phone number masked: spreading the
// values over the text and sweeping every entry for all of them must stay linear too.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "quorl/char_text.h"
#include "quorl/mapping.h"
#include "quorl/office.h"
#include "quorl/ooxml.h"
#include "quorl/package_road.h"

namespace {

void BM_ApplyEveryRun(benchmark::State& state) {
    std::vector<quorl::legacy::Block> blocks;
    for (int i = 0; i < state.range(0); ++i)
        blocks.push_back(quorl::legacy::Para{"第" + std::to_string(i) + "条 联系人张三丰，电话 13812345678。"});
    auto doc = quorl::OfficeDoc::open_zip(quorl::FileKind::Word, *quorl::legacy::build_docx(blocks));
    std::vector<quorl::Edit> edits;
    for (const auto& n : doc->package()->nodes)
        if (n.char_count > 3) edits.push_back({n.char_start + 1, n.char_start + 3, "[人名1]"});
    const quorl::LinkCallback same = [](std::string_view v) { return std::string(v); };
    for (auto _ : state) benchmark::DoNotOptimize(doc->apply(edits, same));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ApplyEveryRun)
    ->Arg(5'000)
    ->Arg(10'000)
    ->Arg(20'000)
    ->Arg(40'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void BM_WriteMaskedRoster(benchmark::State& state) {
    quorl::legacy::Sheet sheet{"名单", {}};
    for (int i = 0; i < state.range(0); ++i) {
        const std::string phone = std::to_string(13800000000LL + i * 7);
        sheet.rows.push_back({quorl::legacy::CellVal{std::string("客户") + std::to_string(i)},
                              quorl::legacy::CellVal{phone}, quorl::legacy::CellVal{std::string("北京市海淀区")}});
    }
    auto doc = quorl::OfficeDoc::open_zip(quorl::FileKind::Excel, *quorl::legacy::build_xlsx({sheet}));
    // Every name and phone cell is a hit.
    std::vector<quorl::Span> spans;
    const quorl::CharText ct(doc->text);
    for (const auto& n : doc->package()->nodes) {
        const std::string cell = ct.slice(n.char_start, n.char_start + n.char_count);
        if (cell.starts_with("客户")) spans.push_back({n.char_start, n.char_start + n.char_count, quorl::Kind::Person});
        else if (cell.starts_with("138"))
            spans.push_back({n.char_start, n.char_start + n.char_count, quorl::Kind::Phone});
    }
    for (auto _ : state) {
        quorl::mask::Mapping mapping;
        benchmark::DoNotOptimize(doc->write_masked(spans, mapping));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WriteMaskedRoster)->Arg(5'000)->Arg(20'000)->Arg(80'000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
