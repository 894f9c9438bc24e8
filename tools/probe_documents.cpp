// quorl-probe's document commands: open, marks, pdf-layout, export, redact and restore-file (the
// usage is at the top of quorl_probe.cpp). Files are opened as the window opens them; scans and
// pictures are recognised with the development build's OCR models.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "quorl/image.h"
#include "quorl/seals.h"
#include "quorl/char_text.h"
#include "quorl/dict.h"
#include "quorl/engine.h"
#include "quorl/files.h"
#include "quorl/image.h"
#include "quorl/ocr.h"
#include "quorl/json.h"
#include "quorl/kinds.h"
#include "quorl/resolve.h"
#include "quorl/mask.h"
#include "quorl/ner.h"
#include "quorl/office.h"
#include "quorl/regex.h"
#include "quorl/pdfium.h"
#include "quorl/office_write.h"
#include "quorl/text_map.h"
#include "quorl/rules.h"
#include "quorl/utf8.h"

#include "probe.h"

namespace quorl_probe {

// The one FILE of a command that takes one optional flag; the flag's presence goes to `flag_set`.
// Anything else prints the command's usage and gives nothing.
static std::optional<std::string> flag_and_file(const std::vector<std::string>& args, std::string_view flag,
                                                bool& flag_set, std::string_view usage) {
    std::vector<std::string> files;
    for (const auto& a : args) {
        if (a == flag) flag_set = true;
        else files.push_back(a);
    }
    if (files.size() == 1) return files[0];
    std::cerr << "usage: quorl-probe " << usage << '\n';
    return std::nullopt;
}

int cmd_open(const std::vector<std::string>& all_args) {
    // --ocr: scans and images are recognised with the development build's OCR models, as the window
    // does; progress goes to standard error.
    std::vector<std::string> args;
    bool with_ocr = false;
    for (const auto& a : all_args) {
        if (a == "--ocr") with_ocr = true;
        else args.push_back(a);
    }
    bool nodes = false;
    const auto file = flag_and_file(args, "--nodes", nodes, "open [--nodes] [--ocr] FILE");
    if (!file) return 2;
    std::optional<quorl::ocr::Ocr> models;
    if (with_ocr) {
        if (!std::getenv("ORT_DYLIB_PATH") && std::filesystem::exists(QUORL_ORT_LIBRARY))
            setenv("ORT_DYLIB_PATH", QUORL_ORT_LIBRARY, 0);
        auto loaded = quorl::ocr::Ocr::load(QUORL_DEV_OCR_DIR);
        if (!loaded) {
            std::cerr << "quorl-probe: " << loaded.error().full() << '\n';
            return 1;
        }
        models.emplace(std::move(*loaded));
    }
    auto doc = quorl::OfficeDoc::open_full(*file, models ? &*models : nullptr, [](std::size_t done, std::size_t total) {
        std::cerr << "ocr-progress " << done << "/" << total << '\n';
    });
    if (!doc) {
        std::cerr << "quorl-probe: " << doc.error().full() << '\n';
        return 1;
    }
    if (!nodes) {
        std::cout << doc->text;
        return 0;
    }
    // Only a package has a text map; any other document prints no node.
    const quorl::CharText chars(doc->text);
    for (const auto& n : quorl::text_map(*doc)) {
        nlohmann::ordered_json j;
        j["tag"] = n.tag;
        j["part"] = n.part;
        j["bytes"] = {n.byte_start, n.byte_end};
        j["chars"] = {n.char_start, n.char_end};
        if (n.cell) {
            j["cell"] = n.cell_ref;
            if (n.style) j["style"] = *n.style;
            if (n.sst) j["sst"] = *n.sst;
        }
        j["text"] = n.char_end <= chars.size() ? chars.slice(n.char_start, n.char_end) : std::string();
        std::cout << j.dump() << '\n';
    }
    // The pictures of the package and where their recognised text stands.
    static constexpr const char* kStates[] = {"not-read", "read", "undecodable"};
    for (const auto& p : doc->pictures()) {
        nlohmann::ordered_json j;
        j["picture"] = p.name;
        j["size"] = {p.width, p.height};
        j["state"] = kStates[static_cast<int>(p.state)];
        j["chars"] = {p.start, p.end};
        std::cout << j.dump() << '\n';
    }
    return 0;
}

// The seals and QR codes found on a picture, one JSON object per box in pixels.
int cmd_marks(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::cerr << "usage: quorl-probe marks IMAGE\n";
        return 2;
    }
    auto bytes = quorl::files::read_bounded(args[0], quorl::files::kMaxDocumentFile);
    if (!bytes) {
        std::cerr << "quorl-probe: " << bytes.error().full() << '\n';
        return 1;
    }
    auto img = quorl::image::decode(*bytes);
    if (!img) {
        std::cerr << "quorl-probe: " << img.error().full() << '\n';
        return 1;
    }
    auto print = [&](const char* label, const std::vector<quorl::office::PixelBox>& boxes) {
        for (const auto& b : boxes) {
            nlohmann::ordered_json j;
            j["label"] = label;
            j["box"] = {b.x0, b.y0, b.x1, b.y1};
            std::cout << j.dump() << '\n';
        }
    };
    print("印章", quorl::office::find_seals(*img));
    print("二维码", quorl::office::find_qr_codes(*img));
    return 0;
}

int cmd_pdf_layout(const std::vector<std::string>& args) {
    bool flow = false;
    const auto file = flag_and_file(args, "--reflow", flow, "pdf-layout [--reflow] FILE");
    if (!file) return 2;
    auto bytes = quorl::files::read_bounded(*file, quorl::files::kMaxDocumentFile);
    if (!bytes) {
        std::cerr << "quorl-probe: " << bytes.error().full() << '\n';
        return 1;
    }
    auto pdf = quorl::pdfium::Pdf::open(std::move(*bytes));
    auto pages = pdf ? (*pdf)->page_layouts() : std::unexpected(pdf.error());
    if (!pages) {
        std::cerr << "quorl-probe: " << pages.error().full() << '\n';
        return 1;
    }
    quorl::pdfium::Layout layer = quorl::pdfium::join_pages(*pages);
    const bool usable = quorl::pdfium::has_text(layer);
    const quorl::pdfium::Layout shown = flow ? quorl::pdfium::reflow(layer) : std::move(layer);
    // Per page: its size, its usable characters, its ink inside and outside their boxes (on the whole
    // page and within each annotation), and whether opening reads it by recognition.
    for (std::size_t p = 0; p < shown.pages.size(); ++p) {
        nlohmann::ordered_json j;
        j["page"] = p;
        j["size"] = {shown.pages[p].width, shown.pages[p].height};
        j["usable"] = usable;
        const auto boxes = quorl::pdfium::char_boxes((*pages)[p], p);
        j["chars"] = boxes.usable.size();
        if (auto ink = (*pdf)->ink(p, shown.pages[p], boxes)) {
            j["ink"] = {ink->text, ink->other};
            // The same split within each annotation merged into the page.
            if (!ink->annotations.empty()) {
                j["annotations"] = nlohmann::ordered_json::array();
                for (const auto& a : ink->annotations) j["annotations"].push_back({a.text, a.other});
            }
            if (ink->apart) j["apart"] = true;
            j["recognise"] = quorl::pdfium::needs_recognition(*ink);
        }
        std::cout << j.dump() << '\n';
    }
    const quorl::CharText chars(shown.text);
    for (std::size_t i = 0; i < chars.size() && i < shown.boxes.size(); ++i) {
        nlohmann::ordered_json j;
        j["i"] = i;
        j["char"] = chars.slice(i, i + 1);
        if (const auto& b = shown.boxes[i]) {
            j["page"] = b->page;
            j["box"] = {b->rect.x0, b->rect.y0, b->rect.x1, b->rect.y1};
        }
        std::cout << j.dump() << '\n';
    }
    return 0;
}

// The development build's OCR models (the runtime library from the build tree unless ORT_DYLIB_PATH
// says otherwise).
static quorl::Result<quorl::ocr::Ocr> dev_ocr_models() {
    if (!std::getenv("ORT_DYLIB_PATH") && std::filesystem::exists(QUORL_ORT_LIBRARY))
        setenv("ORT_DYLIB_PATH", QUORL_ORT_LIBRARY, 0);
    return quorl::ocr::Ocr::load(QUORL_DEV_OCR_DIR);
}

// Opens a document as the window does before its recognition models have loaded: without recognition
// first, and when the file turns out to need it (a scan, an image, a PDF page whose text layer does not
// say what its ink shows, an Office file with pictures), again with the OCR models (progress on
// standard error).
static quorl::Result<quorl::OfficeDoc> open_like_window(const std::string& path) {
    auto doc = quorl::OfficeDoc::open(path);
    if (doc ? !doc->needs_ocr() : doc.error().code() != quorl::Error::Code::NeedsOcr) return doc;
    auto models = dev_ocr_models();
    if (!models) return std::unexpected(std::move(models.error()));
    return quorl::OfficeDoc::open_full(path, &*models, [](std::size_t done, std::size_t total) {
        std::cerr << "ocr-progress " << done << "/" << total << '\n';
    });
}

int cmd_export(const std::vector<std::string>& all_args) {
    bool compact, strict = false;
    std::vector<std::string> args;
    auto engine = engine_from_options(all_args, compact, &args, true, &strict);
    if (!engine) return 2;
    MaskOptions options;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const int taken = take_mask_option(args, i, options);
        if (taken < 0) return 2;
        if (taken > 0) continue;
        if (args[i].starts_with("--")) {
            std::cerr << "quorl-probe: unknown option " << args[i] << '\n';
            return 2;
        }
        paths.push_back(args[i]);
    }
    if (paths.size() != 2) {
        std::cerr
            << "usage: quorl-probe export FILE OUT [--style placeholder|partial|stars] [--mapping M] [--strict]\n";
        return 2;
    }
    auto doc = open_like_window(paths[0]);
    if (!doc) {
        std::cerr << "quorl-probe: " << doc.error().full() << '\n';
        return 1;
    }
    // As in the window: a presentation's lines are never joined for detection.
    auto spans = hits_to_mask(*engine, doc->text, compact && doc->joins_wrapped_lines(), strict);
    if (!spans) return 1;
    std::optional<MappingFileLock> lock;
    quorl::mask::Mapping mapping;
    if (!take_mapping_file(options, lock, mapping)) return 1;
    // Placeholders the document already holds are not handed out again.
    mapping.avoid_placeholders_in(doc->text);
    // Office packages embedded in the document are detected by the same engine.
    const quorl::DetectEmbedded detect_embedded = [&](const std::string& embedded) -> quorl::Result<std::vector<Span>> {
        auto found = engine->detect_with(embedded, false);
        if (!found) return found;
        return masked_hits(std::move(*found), strict);
    };
    auto copy = doc->write_masked(*spans, mapping, detect_embedded);
    if (!copy) {
        std::cerr << "quorl-probe: " << copy.error().full() << '\n';
        return 1;
    }
    // The mapping first: a masked copy whose mapping could not be saved could never be restored.
    if (options.mapping_path && !save_mapping_file(*options.mapping_path, mapping)) return 1;
    if (auto saved = quorl::office::save_copy(paths[0], paths[1], copy->bytes); !saved) {
        std::cerr << "quorl-probe: " << saved.error().full() << '\n';
        return 1;
    }
    for (const auto& notice : copy->notices) std::cerr << "quorl-probe: " << notice << '\n';
    std::cout << spans->size() << '\n';
    return 0;
}

int cmd_redact(const std::vector<std::string>& all_args) {
    bool compact, strict = false;
    std::vector<std::string> paths;
    auto engine = engine_from_options(all_args, compact, &paths, true, &strict);
    if (!engine) return 2;
    if (paths.size() != 2 || paths[0].starts_with("--") || paths[1].starts_with("--")) {
        std::cerr << "usage: quorl-probe redact FILE OUT [--strict] [detect options]\n";
        return 2;
    }
    // The models are needed for reading every page back; with them at hand the document is opened as
    // the window opens it once they have loaded (a text layer is checked against a recognition sample,
    // pictures on text pages are read).
    std::optional<quorl::ocr::Ocr> models;
    if (auto loaded = dev_ocr_models()) {
        models = std::move(*loaded);
    } else {
        std::cerr << "quorl-probe: " << loaded.error().full() << '\n';
        return 1;
    }
    auto doc = quorl::OfficeDoc::open_full(paths[0], &*models, [](std::size_t done, std::size_t total) {
        std::cerr << "ocr-progress " << done << "/" << total << '\n';
    });
    if (!doc) {
        std::cerr << "quorl-probe: " << doc.error().full() << '\n';
        return 1;
    }
    // Only pages can be blacked out: any other document is refused before the detection.
    if (!doc->has_pages()) {
        std::cerr << "quorl-probe: " << quorl::kNotRedactableMessage << '\n';
        return 1;
    }
    auto spans = hits_to_mask(*engine, doc->text, compact && doc->joins_wrapped_lines(), strict);
    if (!spans) return 1;
    // Written page by page into the output as the window writes its spool: a long PDF never sits in
    // memory whole.
    if (paths[1] == paths[0] || quorl::files::same_file(paths[0], paths[1])) {
        std::cerr << "quorl-probe: 不能覆盖原文件，请换一个文件名\n";
        return 1;
    }
    // Every page is read back before it is written, with the same detection.
    const bool joins = compact && doc->joins_wrapped_lines();
    const quorl::ReadBack check{&*models, [&](std::string_view text) -> quorl::Result<std::vector<Span>> {
                                    auto found = engine->detect_with(text, joins);
                                    if (!found) return found;
                                    return masked_hits(std::move(*found), strict);
                                }};
    // The copy's format follows the name chosen: out.pdf is a PDF, out.png a picture.
    quorl::RedactOptions options;
    options.read_back = &check;
    const std::string wanted = quorl::office::lower_extension(paths[1]);
    if (wanted == "pdf") options.format = quorl::RedactedFormat::Pdf;
    else if (wanted == "png") options.format = quorl::RedactedFormat::Png;
    else {
        std::cerr << "quorl-probe: 涂黑版只能保存为 .pdf 或 .png\n";
        return 1;
    }
    auto out = quorl::files::AtomicFile::create(paths[1]);
    auto ext = out ? doc->write_redacted_to(
                         *spans, {}, [&](std::string_view bytes) { return out->write(bytes); }, options)
                   : std::unexpected(out.error());
    if (auto saved = ext ? out->commit() : std::unexpected(ext.error()); !saved) {
        std::cerr << "quorl-probe: " << saved.error().full() << '\n';
        return 1;
    }
    print_spans(quorl::CharText(doc->text), *spans);
    std::cerr << "quorl-probe: " << spans->size() << " spans painted";
    if (const std::size_t unread = doc->unread_boxes().size()) std::cerr << ", " << unread << " unread boxes painted";
    std::cerr << ", " << doc->page_sizes().size() << " pages read back, " << *ext << " written to " << paths[1] << '\n';
    return 0;
}

int cmd_restore_file(const std::vector<std::string>& args) {
    std::optional<std::string> mapping_path;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--mapping" && i + 1 < args.size()) mapping_path = args[++i];
        // Restoring detects nothing: the recogniser options of the other document commands are
        // taken and have nothing to do.
        else if (args[i] == "--no-model") continue;
        else if (args[i] == "--model" && i + 1 < args.size()) ++i;
        else paths.push_back(args[i]);
    }
    if (paths.size() != 2 || !mapping_path) {
        std::cerr << "usage: quorl-probe restore-file FILE OUT --mapping M\n";
        return 2;
    }
    auto mapping = load_mapping_file(*mapping_path);
    if (!mapping) return 1;
    mapping->rebuild();
    auto doc = quorl::OfficeDoc::open(paths[0]);
    if (!doc) {
        std::cerr << "quorl-probe: " << doc.error().full() << '\n';
        return 1;
    }
    auto copy = doc->write_restored(*mapping);
    if (!copy) {
        std::cerr << "quorl-probe: " << copy.error().full() << '\n';
        return 1;
    }
    if (auto saved = quorl::office::save_copy(paths[0], paths[1], copy->bytes); !saved) {
        std::cerr << "quorl-probe: " << saved.error().full() << '\n';
        return 1;
    }
    std::cout << copy->count << '\n';
    return 0;
}

}  // namespace quorl_probe
