// Writing Office copies: applying one edit to every run of a large Word document. Each part must be
// built once, so the time grows with the document's size, not with its size times its edits.
// And the whole masked copy of a large roster, every name and phone number masked: spreading the
// values over the text and sweeping every entry for all of them must stay linear too.
// And the export as the window makes it (detection, then the masked copy with its final sweep) of a
// long Word document and a large workbook, with the recogniser and without it, side by side in one
// run: the recogniser's share of an export is the ratio of the two.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corpus.h"
#include "process_stats.h"
#include "quorl/char_text.h"
#include "quorl/engine.h"
#include "quorl/mapping.h"
#include "quorl/ner.h"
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

// A Word document of `paragraphs` paragraphs, the lines of the generated corpus (contracts,
// judgments, lists) one after another.
std::string long_docx(std::size_t paragraphs) {
    std::vector<quorl::legacy::Block> blocks;
    blocks.reserve(paragraphs);
    for (std::uint32_t seed = 1; blocks.size() < paragraphs; ++seed) {
        const std::string text = quorl::bench::generate_corpus(1 << 20, seed);
        for (std::size_t at = 0; at < text.size() && blocks.size() < paragraphs;) {
            std::size_t nl = text.find('\n', at);
            if (nl == std::string::npos) nl = text.size();
            blocks.push_back(quorl::legacy::Para{text.substr(at, nl - at)});
            at = nl + 1;
        }
    }
    return quorl::legacy::build_docx(blocks).value();
}

// A workbook of at least `cells` text cells: the corpus's roster rows (name, phone, identity number,
// address, employer), one cell per column.
std::string roster_xlsx(std::size_t cells) {
    quorl::legacy::Sheet sheet{"名单", {}};
    const std::string rows = quorl::bench::roster_rows(cells / 5 + 1);
    std::size_t count = 0;
    for (std::size_t at = 0; at < rows.size() && count < cells;) {
        std::size_t nl = rows.find('\n', at);
        if (nl == std::string::npos) nl = rows.size();
        std::vector<std::optional<quorl::legacy::CellVal>> row;
        for (std::size_t from = at; from <= nl;) {
            std::size_t tab = rows.find('\t', from);
            if (tab == std::string::npos || tab > nl) tab = nl;
            row.push_back(quorl::legacy::CellVal{rows.substr(from, tab - from)});
            ++count;
            from = tab + 1;
        }
        sheet.rows.push_back(std::move(row));
        at = nl + 1;
    }
    return quorl::legacy::build_xlsx({sheet}).value();
}

// One export as the window makes it: the document opened, its text detected, the masked copy
// written with embedded packages and the rest of the copy detected by the same engine.
bool export_once(quorl::Engine& engine, quorl::FileKind kind, const std::string& bytes, benchmark::State& state) {
    auto doc = quorl::OfficeDoc::open_zip(kind, bytes);
    if (!doc) {
        state.SkipWithError(doc.error().full().c_str());
        return false;
    }
    auto spans = engine.detect_with(doc->text, false);
    if (!spans) {
        state.SkipWithError(spans.error().full().c_str());
        return false;
    }
    std::erase_if(*spans, [](const quorl::Span& s) { return s.source == quorl::Source::Unsure; });
    const quorl::DetectEmbedded detect = [&](const std::string& text) -> quorl::Result<std::vector<quorl::Span>> {
        auto found = engine.detect_with(text, false);
        if (found) std::erase_if(*found, [](const quorl::Span& s) { return s.source == quorl::Source::Unsure; });
        return found;
    };
    quorl::mask::Mapping mapping;
    auto copy = doc->write_masked(*spans, mapping, detect);
    if (!copy) {
        state.SkipWithError(copy.error().full().c_str());
        return false;
    }
    benchmark::DoNotOptimize(copy->bytes);
    return true;
}

// The export with the shipped recogniser beside the same export without it. Counters: the seconds
// of each (wall clock), the processor seconds of each (the whole process: the recogniser's model
// runs go side by side on every core), and both ratios. On a shared machine the ratio of processor
// seconds is the steadier figure.
void export_with_and_without(benchmark::State& state, quorl::FileKind kind, const std::string& bytes) {
    if (!std::getenv("ORT_DYLIB_PATH") && std::filesystem::exists(QUORL_ORT_LIBRARY))
        setenv("ORT_DYLIB_PATH", QUORL_ORT_LIBRARY, 0);
    auto ner = quorl::ner::Ner::load(QUORL_NER_MODEL_DIR, true);
    if (!ner) {
        state.SkipWithError(ner.error().full().c_str());
        return;
    }
    quorl::Engine with = quorl::Engine::create(std::move(*ner));
    with.unsure_threshold = 0.1f;
    quorl::Engine without = quorl::Engine::create();
    // Every built-in pattern compiled before either is timed (the first long text of a process pays it).
    (void)without.detect_with(quorl::bench::generate_corpus(64 << 10, 99), false);
    double wall[2] = {0, 0}, cpu[2] = {0, 0};
    for (auto _ : state) {
        quorl::Engine* engines[2] = {&with, &without};
        for (int k = 0; k < 2; ++k) {
            const auto t0 = std::chrono::steady_clock::now();
            const double c0 = quorl::bench::process_cpu_s();
            if (!export_once(*engines[k], kind, bytes, state)) return;
            cpu[k] += quorl::bench::process_cpu_s() - c0;
            wall[k] += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["with_s"] = wall[0] / n;
    state.counters["without_s"] = wall[1] / n;
    state.counters["ratio"] = wall[0] / wall[1];
    state.counters["with_cpu_s"] = cpu[0] / n;
    state.counters["without_cpu_s"] = cpu[1] / n;
    state.counters["cpu_ratio"] = cpu[0] / cpu[1];
}

void BM_ExportDocxRecogniserRatio(benchmark::State& state) {
    const std::string bytes = long_docx(static_cast<std::size_t>(state.range(0)));
    export_with_and_without(state, quorl::FileKind::Word, bytes);
}
BENCHMARK(BM_ExportDocxRecogniserRatio)
    ->ArgName("paragraphs")
    ->Arg(10'000)
    ->Arg(100'000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

void BM_ExportXlsxRecogniserRatio(benchmark::State& state) {
    const std::string bytes = roster_xlsx(static_cast<std::size_t>(state.range(0)));
    export_with_and_without(state, quorl::FileKind::Excel, bytes);
}
BENCHMARK(BM_ExportXlsxRecogniserRatio)
    ->ArgName("cells")
    ->Arg(20'000)
    ->Arg(200'000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
