// Blacking out a long text PDF as the window does: open it, detect, and write the blacked-out copy.
//   BM_BlackOutTextPdf/N   N A4 pages of the generated Chinese corpus, written by Pango and Cairo as a
//                          word processor writes a PDF (an embedded font subset with its ToUnicode
//                          map, 10.5-point text in 2.5 cm margins). The time is that of the
//                          blacked-out copy alone (OfficeDoc::write_redacted_to into a file, the
//                          detected spans painted): every page rendered at two pixels per point,
//                          painted, searched for seals and QR codes and encoded, on one thread per
//                          core (at most 8).
//   BM_BlackOutAgainstRasterFloor/N  the same copy of N pages against the floor of any rasterised copy:
//                          `pdftoppm -r 144` rendering the same pages into pictures and img2pdf
//                          wrapping them as a PDF, on the same cores, in the same run. Counters: ours_s
//                          and floor_s (wall), ours_cpu_s and floor_cpu_s (processor time, children
//                          included for the floor), and their ratios wall_ratio and cpu_ratio.
//   BM_BlackOutSharedContent/N  N pages that all draw one and the same content stream (a form letter
//                          or a template as some programs write it: one stream, N pages pointing to it),
//                          opened, detected and blacked out: open_s, detect_s, copy_s and their
//                          processor times, each per page (a per-page figure that grows with N is work
//                          that grows with the document on every page).
//   BM_ReadBackPerPage/N    the read-back of a blacked-out copy of N pages (each painted page recognised
//                          again and detected): read_back_s_per_page and read_back_cpu_s_per_page are the
//                          copy with the read-back less the copy without, per page.
// Counters: pages_per_s; open_s and detect_s, the opening (text layer and the per-page ink test) and
// the detection before it; cpu_s, the processor time of the copy; peak_rss_mb, the process's peak
// resident memory (run one size per process, --benchmark_filter, to read each one's own); copy_mb,
// the size of the copy. The generated PDFs are kept in the build tree (quorl-bench-text-N.pdf) and
// made again only when missing. Run under `taskset -c 0-7` (or fewer cores) to fix the core count.
#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "corpus.h"
#include "process_stats.h"
#include "quorl/engine.h"
#include "quorl/files.h"
#include "quorl/ocr.h"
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
// Processor time of the finished children of this process (pdftoppm, img2pdf), in seconds.
double children_cpu_s() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The document opened and detected, or an error already given to `state`.
struct Opened {
    quorl::OfficeDoc doc;
    std::vector<quorl::Span> spans;
};
std::optional<Opened> open_and_detect(benchmark::State& state, quorl::Engine& engine) {
    quorl::pdfium::init(QUORL_PDFIUM_DIR);
    if (auto bound = quorl::pdfium::check(); !bound) {
        state.SkipWithError(("PDFium missing (run scripts/setup): " + bound.error().full()).c_str());
        return std::nullopt;
    }
    auto doc = quorl::OfficeDoc::open(text_pdf(static_cast<int>(state.range(0))));
    if (!doc) {
        state.SkipWithError(doc.error().full().c_str());
        return std::nullopt;
    }
    auto spans = engine.detect_with(doc->text, doc->joins_wrapped_lines());
    if (!spans) {
        state.SkipWithError(spans.error().full().c_str());
        return std::nullopt;
    }
    return Opened{std::move(*doc), std::move(*spans)};
}

// Writes the copy into the build tree; its wall time, or a negative value after an error.
double write_copy(benchmark::State& state, const Opened& o, const quorl::RedactOptions& options) {
    const fs::path out = fs::current_path() / "quorl-bench-blacked-out.pdf";
    const auto start = Clock::now();
    auto file = quorl::files::AtomicFile::create(out);
    auto ext = file ? o.doc.write_redacted_to(
                          o.spans, {}, [&](std::string_view b) { return file->write(b); }, options)
                    : std::unexpected(file.error());
    if (!ext || !file->commit()) {
        state.SkipWithError(ext ? "the copy was not saved" : ext.error().full().c_str());
        return -1;
    }
    const double took = seconds_since(start);
    fs::remove(out);
    return took;
}

void BM_BlackOutAgainstRasterFloor(benchmark::State& state) {
    quorl::Engine engine = quorl::Engine::create();
    auto opened = open_and_detect(state, engine);
    if (!opened) return;
    const fs::path source = text_pdf(static_cast<int>(state.range(0)));
    const fs::path pictures = fs::current_path() / "quorl-bench-floor";
    for (auto _ : state) {
        const double cpu = process_cpu_s();
        const double ours = write_copy(state, *opened, {});
        if (ours < 0) return;
        const double ours_cpu = process_cpu_s() - cpu;

        // The floor: every page rendered at 144 dpi into a JPEG by pdftoppm, pages split over the same
        // cores as our copy uses (one process per core), then wrapped by img2pdf.
        fs::remove_all(pictures);
        fs::create_directories(pictures);
        const unsigned cores = std::min(8u, std::max(1u, std::thread::hardware_concurrency()));
        const int pages = static_cast<int>(state.range(0));
        const double child_cpu = children_cpu_s();
        const auto start = Clock::now();
        std::string render;
        for (unsigned c = 0; c < cores; ++c) {
            const int first = 1 + pages * static_cast<int>(c) / static_cast<int>(cores);
            const int last = pages * static_cast<int>(c + 1) / static_cast<int>(cores);
            if (first > last) continue;
            render += "pdftoppm -r 144 -jpeg -jpegopt quality=85 -f " + std::to_string(first) + " -l " +
                      std::to_string(last) + " '" + source.string() + "' '" + (pictures / "p").string() + "' & ";
        }
        const std::string floor = "(" + render + "wait) && img2pdf -o '" + (pictures / "floor.pdf").string() + "' '" +
                                  pictures.string() + "'/p-*.jpg";
        if (std::system(floor.c_str()) != 0) {
            state.SkipWithError("pdftoppm or img2pdf failed");
            return;
        }
        const double floor_s = seconds_since(start);
        const double floor_cpu = children_cpu_s() - child_cpu;
        state.counters["ours_s"] = ours;
        state.counters["floor_s"] = floor_s;
        state.counters["ours_cpu_s"] = ours_cpu;
        state.counters["floor_cpu_s"] = floor_cpu;
        state.counters["wall_ratio"] = ours / floor_s;
        state.counters["cpu_ratio"] = ours_cpu / floor_cpu;
    }
    fs::remove_all(pictures);
}
BENCHMARK(BM_BlackOutAgainstRasterFloor)->Arg(200)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// `pages` A4 pages whose /Contents are all the same stream: six lines of a contract with a phone, an
// identity number, a bank card and an e-mail, in Helvetica.
fs::path shared_content_pdf(int pages) {
    const fs::path path = fs::current_path() / ("quorl-bench-shared-" + std::to_string(pages) + ".pdf");
    if (fs::exists(path)) return path;
    std::string content;
    const char* lines[] = {"Lease of the flat at 18 Keyuan Road",
                           "Tenant: Zhang Wei, mobile 13912345678",
                           "ID 110105199003071234",
                           "Account 6222020200112233445",
                           "E-mail zhangwei@example.com",
                           "Both parties agree to the terms below."};
    double y = 770;
    for (const char* line : lines) {
        content += "BT /F1 14 Tf 72 " + std::to_string(y) + " Td (" + line + ") Tj ET\n";
        y -= 25;
    }
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "",  // the page tree, below
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"};
    std::string kids;
    for (int i = 0; i < pages; ++i) {
        objects.push_back(
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> "
            ">> /Contents 4 0 R >>");
        kids += std::to_string(objects.size()) + " 0 R ";
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    std::string pdf = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t off : offsets) {
        char entry[24];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", off);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    auto file = quorl::files::AtomicFile::create(path);
    if (!file || !file->write(pdf) || !file->commit()) return {};
    return path;
}

void BM_BlackOutSharedContent(benchmark::State& state) {
    quorl::pdfium::init(QUORL_PDFIUM_DIR);
    if (auto bound = quorl::pdfium::check(); !bound) {
        state.SkipWithError(("PDFium missing (run scripts/setup): " + bound.error().full()).c_str());
        return;
    }
    const fs::path source = shared_content_pdf(static_cast<int>(state.range(0)));
    const double pages = static_cast<double>(state.range(0));
    quorl::Engine engine = quorl::Engine::create();
    for (auto _ : state) {
        double cpu = process_cpu_s();
        auto start = Clock::now();
        auto doc = quorl::OfficeDoc::open(source);
        if (!doc) {
            state.SkipWithError(doc.error().full().c_str());
            return;
        }
        state.counters["open_s_per_page"] = seconds_since(start) / pages;
        state.counters["open_cpu_s_per_page"] = (process_cpu_s() - cpu) / pages;
        cpu = process_cpu_s();
        start = Clock::now();
        auto spans = engine.detect_with(doc->text, doc->joins_wrapped_lines());
        if (!spans) {
            state.SkipWithError(spans.error().full().c_str());
            return;
        }
        state.counters["detect_s_per_page"] = seconds_since(start) / pages;
        state.counters["detect_cpu_s_per_page"] = (process_cpu_s() - cpu) / pages;
        state.counters["spans"] = static_cast<double>(spans->size());
        cpu = process_cpu_s();
        const double copy = write_copy(state, Opened{std::move(*doc), std::move(*spans)}, {});
        if (copy < 0) return;
        state.counters["copy_s_per_page"] = copy / pages;
        state.counters["copy_cpu_s_per_page"] = (process_cpu_s() - cpu) / pages;
    }
    state.counters["peak_rss_mb"] = peak_rss_mb();
}
BENCHMARK(BM_BlackOutSharedContent)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

void BM_ReadBackPerPage(benchmark::State& state) {
    if (!std::getenv("ORT_DYLIB_PATH") && fs::exists(QUORL_ORT_LIBRARY)) setenv("ORT_DYLIB_PATH", QUORL_ORT_LIBRARY, 0);
    auto models = quorl::ocr::Ocr::load(QUORL_DEV_OCR_DIR);
    if (!models) {
        state.SkipWithError(models.error().full().c_str());
        return;
    }
    quorl::Engine engine = quorl::Engine::create();
    auto opened = open_and_detect(state, engine);
    if (!opened) return;
    const quorl::ReadBack check{&*models, [&](std::string_view text) { return engine.detect_with(text, true); }};
    const double pages = static_cast<double>(state.range(0));
    quorl::RedactOptions checked_options;
    checked_options.read_back = &check;
    for (auto _ : state) {
        double cpu = process_cpu_s();
        const double plain = write_copy(state, *opened, {});
        const double plain_cpu = process_cpu_s() - cpu;
        cpu = process_cpu_s();
        const double checked = write_copy(state, *opened, checked_options);
        const double checked_cpu = process_cpu_s() - cpu;
        if (plain < 0 || checked < 0) return;
        state.counters["copy_s_per_page"] = plain / pages;
        state.counters["read_back_s_per_page"] = (checked - plain) / pages;
        state.counters["copy_cpu_s_per_page"] = plain_cpu / pages;
        state.counters["read_back_cpu_s_per_page"] = (checked_cpu - plain_cpu) / pages;
    }
}
BENCHMARK(BM_ReadBackPerPage)->Arg(10)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

BENCHMARK(BM_BlackOutTextPdf)->Arg(100)->Arg(1000)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
