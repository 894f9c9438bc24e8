// Blacking out a long text PDF as the window does: open it, detect, and write the blacked-out copy.
//   BM_BlackOutTextPdf/N   N A4 pages of the generated Chinese corpus, written by Pango and Cairo as a
//                          word processor writes a PDF (an embedded font subset with its ToUnicode
//                          map, 10.5-point text in 2.5 cm margins). The time is that of the
//                          blacked-out copy alone (OfficeDoc::write_redacted_to into a file, the
//                          detected spans painted): every page rendered at two pixels per point,
//                          painted, searched for seals and QR codes and encoded, on one thread per
//                          core (at most 8).
// Counters: pages_per_s; open_s and detect_s, the opening (text layer and the per-page ink test) and
// the detection before it; cpu_s, the processor time of the copy; peak_rss_mb, the process's peak
// resident memory (run one size per process, --benchmark_filter, to read each one's own); copy_mb,
// the size of the copy. The generated PDFs are kept in the build tree (quorl-bench-text-N.pdf) and
// made again only when missing. Run under `taskset -c 0-7` (or fewer cores) to fix the core count.
#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "corpus.h"
#include "process_stats.h"
#include "quorl/engine.h"
#include "quorl/files.h"
#include "quorl/office.h"
#include "quorl/pdfium.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

using quorl::bench::peak_rss_mb;
using quorl::bench::process_cpu_s;

// `pages` A4 pages of corpus text, each page's lines laid out by Pango and cut where the page is full.
fs::path text_pdf(int pages) {
    const fs::path path = fs::current_path() / ("quorl-bench-text-" + std::to_string(pages) + ".pdf");
    if (fs::exists(path)) return path;
    const fs::path temp = path.string() + ".part";
    const std::string corpus = quorl::bench::generate_corpus(static_cast<std::size_t>(pages) * 5200);
    cairo_surface_t* surface = cairo_pdf_surface_create(temp.c_str(), 595.28, 841.89);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("WenQuanYi Micro Hei 10.5");
    pango_layout_set_font_description(layout, font);
    pango_layout_set_width(layout, static_cast<int>((595.28 - 2 * 72) * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    const double top = 72, bottom = 841.89 - 72;
    std::size_t at = 0;
    for (int page = 0; page < pages && at < corpus.size(); ++page) {
        double y = top;
        while (at < corpus.size()) {
            const std::size_t end = corpus.find('\n', at);
            const std::string paragraph = corpus.substr(at, end == std::string::npos ? std::string::npos : end - at);
            pango_layout_set_text(layout, paragraph.empty() ? " " : paragraph.c_str(), -1);
            int w = 0, h = 0;
            pango_layout_get_size(layout, &w, &h);
            const double height = static_cast<double>(h) / PANGO_SCALE;
            if (y + height > bottom && y > top) break;
            cairo_move_to(cr, 72, y);
            pango_cairo_show_layout(cr, layout);
            y += height + 4;
            at = end == std::string::npos ? corpus.size() : end + 1;
        }
        cairo_show_page(cr);
    }
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    fs::rename(temp, path);
    return path;
}

void BM_BlackOutTextPdf(benchmark::State& state) {
    quorl::pdfium::init(QUORL_PDFIUM_DIR);
    if (auto bound = quorl::pdfium::check(); !bound) {
        state.SkipWithError(("PDFium missing (run scripts/setup): " + bound.error().full()).c_str());
        return;
    }
    const fs::path source = text_pdf(static_cast<int>(state.range(0)));
    const auto opening = Clock::now();
    auto doc = quorl::OfficeDoc::open(source);
    if (!doc) {
        state.SkipWithError(doc.error().full().c_str());
        return;
    }
    state.counters["open_s"] = seconds_since(opening);
    const auto detecting = Clock::now();
    quorl::Engine engine = quorl::Engine::create();
    auto spans = engine.detect_with(doc->text, doc->joins_wrapped_lines());
    if (!spans) {
        state.SkipWithError(spans.error().full().c_str());
        return;
    }
    state.counters["detect_s"] = seconds_since(detecting);
    state.counters["spans"] = static_cast<double>(spans->size());

    const fs::path out = fs::current_path() / "quorl-bench-blacked-out.pdf";
    std::uintmax_t written = 0;
    const double cpu = process_cpu_s();
    for (auto _ : state) {
        auto file = quorl::files::AtomicFile::create(out);
        auto ext = file ? doc->write_redacted_to(*spans, {}, [&](std::string_view b) { return file->write(b); })
                        : std::unexpected(file.error());
        if (!ext || !file->commit()) {
            state.SkipWithError(ext ? "the copy was not saved" : ext.error().full().c_str());
            return;
        }
        written = fs::file_size(out);
    }
    const double pages = static_cast<double>(doc->page_sizes().size());
    state.counters["pages_per_s"] =
        benchmark::Counter(pages * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["cpu_s"] = (process_cpu_s() - cpu) / static_cast<double>(state.iterations());
    state.counters["peak_rss_mb"] = peak_rss_mb();
    state.counters["copy_mb"] = static_cast<double>(written) / (1 << 20);
    fs::remove(out);
}
BENCHMARK(BM_BlackOutTextPdf)->Arg(100)->Arg(1000)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
