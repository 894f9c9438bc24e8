// quorl-probe: the developers' window into the engine. Reads UTF-8 on standard input, prints UTF-8.
//
//   quorl-probe kinds                      one line per kind: number, variant, label
//   quorl-probe rules                      the rule hub's raw spans, one JSON object per line
//   quorl-probe detect [--no-compact] [--rule PATTERN=Kind]... [--dict FILE] [--whitelist FILE]
//                      [--disable Kind]... [--enable Kind]... [--model DIR] [--pattern-pass FILE]
//                                          the final spans of the detection pipeline; with DIR, the
//                                          recogniser of DIR (model.int8.onnx, vocab.txt, labels.json)
//                                          takes part, its uncertain-hit threshold at 0.1 as in the
//                                          application; with FILE, the multi-pattern pass the build
//                                          saved (desktop/resources/pattern_pass.bin), as the window
//                                          loads it
//   quorl-probe ner --model DIR            the recogniser's own spans, then its uncertain ones (threshold
//                                          0.1) marked "unsure": true, one JSON object per line
//   quorl-probe resolve --spans FILE       the candidate spans of FILE (a JSON array of spans) settled
//                                          over the text by span resolution
//   quorl-probe check-pattern PATTERN      "ok", or the message a user would see for the pattern
//   quorl-probe mask [--style placeholder|partial|stars] [--mapping FILE] [--strict] [detect options]
//                                          detects and prints the masked text; with FILE, numbering
//                                          continues from it and the mapping is saved back there;
//                                          runs on one FILE take turns through the lock FILE.lock;
//                                          the recogniser's uncertain hits are left as they stand
//                                          unless --strict is given, as in the window
//   quorl-probe restore --mapping FILE     prints the text with the originals put back
//   quorl-probe open [--nodes] FILE        prints the document text of FILE as the window shows it;
//                                          with --nodes, its text map instead: one JSON object per
//                                          node with its part, byte range, character range and text
//   quorl-probe pdf-layout [--reflow] FILE  the PDF's text layer through PDFium: one JSON object per
//                                          page (size, whether the whole layer is usable, its usable
//                                          characters, its ink inside and outside their boxes, the
//                                          same within each annotation, and whether opening
//                                          recognises the page), then one per
//                                          character with its page box in points (top-left origin);
//                                          with --reflow, of the reflowed layer
//   quorl-probe export FILE OUT [--style placeholder|partial|stars] [--mapping M] [--strict] [detect options]
//                                          detects the document text of FILE as the window does (the
//                                          shipped recogniser included unless --model DIR names
//                                          another or --no-model turns it off; its uncertain hits
//                                          masked only with --strict, the window's strict mode, as
//                                          the window and the batch do) and writes the masked
//                                          copy to OUT; prints the number of spans, and on standard
//                                          error what the copy left out (emptied objects, blanked
//                                          pictures); with M, numbering continues from it and it is
//                                          saved back; scans are recognised with the development
//                                          build's OCR models
//   quorl-probe redact FILE OUT [--strict] [detect options]
//                                          opens FILE with the development build's OCR models (as
//                                          the window does once they have loaded), detects its text
//                                          as the window does (the shipped recogniser included,
//                                          uncertain hits only with --strict, as for export) and
//                                          writes the blacked-out copy to OUT, a PDF or a PNG as its
//                                          name says (a PNG holds one page); every page is read back
//                                          before it is written; prints the painted spans, one JSON
//                                          object per line
//   quorl-probe restore-file FILE OUT --mapping M
//                                          writes the restored copy of FILE to OUT; prints the number
//                                          of placeholders put back
//   quorl-probe pattern-pass OUT           builds the multi-pattern pass of the built-in patterns and
//                                          saves it to OUT for the application to load (empty when
//                                          this machine cannot run it)
//
// PDFium comes from QUORL_PDFIUM, else from the copy scripts/setup fetched.
// ONNX Runtime comes from ORT_DYLIB_PATH, else from the copy scripts/setup fetched.
#include <algorithm>
#include <cctype>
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
#include "quorl/rules.h"
#include "quorl/utf8.h"

#include "probe.h"

namespace quorl_probe {
int usage() {
    std::cerr
        << "usage: quorl-probe kinds | rules | detect [--no-compact] [--rule PATTERN=Kind]... "
           "[--dict FILE] [--whitelist FILE] [--disable Kind]... [--enable Kind]... [--model DIR] [--no-model] | "
           "ner --model DIR | resolve --spans FILE | check-pattern PATTERN | open [--nodes] [--ocr] FILE | export FILE OUT [--style S] [--mapping M] [--strict] | redact FILE OUT [--strict] | restore-file FILE OUT --mapping M | "
           "pdf-layout [--reflow] FILE | marks IMAGE | ocr IMAGE [--models DIR] | pattern-pass OUT\n";
    return 2;
}

std::string read_stdin() {
    // In blocks: a character at a time through std::cin (synchronised with C's stdio) costs more than
    // detecting a megabyte's numbers.
    std::string in;
    char block[1 << 16];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, stdin)) > 0;) in.append(block, n);
    return quorl::utf8::sanitize(in);
}

void print_spans(const quorl::CharText& text, const std::vector<Span>& spans, bool unsure) {
    for (const auto& s : spans) {
        nlohmann::ordered_json j;
        j["start"] = s.start;
        j["end"] = s.end;
        j["kind"] = quorl::kind_name(s.kind);
        j["label"] = quorl::label(s.kind);
        j["source"] = quorl::source_name(s.source);
        j["text"] = s.start <= s.end && s.end <= text.size() ? text.slice(s.start, s.end) : std::string();
        if (unsure) j["unsure"] = true;
        std::cout << j.dump() << '\n';
    }
}

std::optional<Kind> parse_kind(const std::string& name) {
    auto k = quorl::kind_from_name(name);
    if (!k) std::cerr << "quorl-probe: unknown kind " << name << '\n';
    return k;
}

int cmd_kinds() {
    for (Kind k : quorl::all_kinds())
        std::cout << static_cast<int>(k) << ' ' << quorl::kind_name(k) << ' ' << quorl::label(k) << '\n';
    return 0;
}

int cmd_rules() {
    std::string text = read_stdin();
    quorl::CharText ct(text);
    print_spans(ct, quorl::rules::detect(ct));
    return 0;
}

// Reads a whole file as UTF-8 (ill-formed bytes replaced); nullopt with a message when unreadable.
std::optional<std::string> read_text_file(const std::string& path) {
    auto read = quorl::files::read_text(path);
    if (!read) {
        std::cerr << "quorl-probe: " << read.error().full() << '\n';
        return std::nullopt;
    }
    return std::move(read->text);
}

// The application's threshold of the uncertain-hit pass.
constexpr float kUnsureThreshold = 0.1f;

// The hits that masking replaces, as the window and the batch choose them: the recogniser's
// uncertain hits only in strict mode (--strict); the window shows them for the user to choose.
std::vector<Span> masked_hits(std::vector<Span> spans, bool strict) {
    if (!strict) std::erase_if(spans, [](const Span& s) { return s.source == quorl::Source::Unsure; });
    return spans;
}

// Detection of `text` and the hits of it that masking replaces; nullopt after a message.
std::optional<std::vector<Span>> hits_to_mask(quorl::Engine& engine, std::string_view text, bool compact, bool strict) {
    auto spans = engine.detect_with(text, compact);
    if (!spans) {
        std::cerr << "quorl-probe: " << spans.error().full() << '\n';
        return std::nullopt;
    }
    return masked_hits(std::move(*spans), strict);
}

// The recogniser the application ships, found from this program's place the way the application
// finds its resource directory: an installed package's <prefix>/lib/quorl-desensitize/models beside
// <prefix>/bin, a development build's desktop/resources/models beside tools/ in the build tree;
// else the source tree's models/ner.
std::filesystem::path shipped_model_dir() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path bin = exe.parent_path();
        for (const fs::path& dir :
             {bin.parent_path() / "lib" / "quorl-desensitize" / "models", bin / "resources" / "models",
              bin.parent_path() / "desktop" / "resources" / "models"})
            if (fs::exists(dir / "model.int8.onnx", ec)) return dir;
    }
    return QUORL_DEV_NER_DIR;
}

// The recogniser of a model folder, as the application loads it (the int8 model file). ONNX Runtime
// is the one ORT_DYLIB_PATH names, else the one of the resource directory that holds the folder,
// else the copy scripts/setup fetched.
std::optional<std::unique_ptr<quorl::ner::Ner>> load_recogniser(const std::string& dir) {
    if (!std::getenv("ORT_DYLIB_PATH")) {
        const auto beside = std::filesystem::path(dir).parent_path() / "lib" / "libonnxruntime.so";
        if (std::filesystem::exists(beside)) setenv("ORT_DYLIB_PATH", beside.c_str(), 0);
        else if (std::filesystem::exists(QUORL_ORT_LIBRARY)) setenv("ORT_DYLIB_PATH", QUORL_ORT_LIBRARY, 0);
    }
    auto loaded = quorl::ner::Ner::load(dir, true);
    if (!loaded) {
        std::cerr << "quorl-probe: " << loaded.error().full() << '\n';
        return std::nullopt;
    }
    return std::move(*loaded);
}

// Builds the engine that `detect` (and the masking commands) use from the command-line options:
// --no-compact, --rule PATTERN=Kind, --dict FILE, --whitelist FILE, --disable Kind, --enable Kind,
// --model DIR, --no-model; --strict where `strict` is given. With `shipped_model`, the recogniser the
// application ships takes part unless --model names another or --no-model turns it off, as in the
// window; one that cannot be loaded is reported and detection goes on without it, as in the window.
// Returns nullopt (after a message) on a bad option.
std::optional<quorl::Engine> engine_from_options(const std::vector<std::string>& args, bool& compact,
                                                 std::vector<std::string>* rest, bool shipped_model, bool* strict) {
    quorl::Engine engine = quorl::Engine::create();
    std::vector<std::pair<std::string, Kind>> rules;
    compact = true;
    bool model_chosen = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) {
                std::cerr << "quorl-probe: " << a << " needs a value\n";
                return std::nullopt;
            }
            return args[++i];
        };
        if (a == "--no-compact") {
            compact = false;
        } else if (a == "--strict" && strict) {
            *strict = true;
        } else if (a == "--disable" || a == "--enable") {
            auto v = value();
            if (!v) return std::nullopt;
            auto k = parse_kind(*v);
            if (!k) return std::nullopt;
            std::erase(engine.disabled, *k);
            if (a == "--disable") engine.disabled.push_back(*k);
        } else if (a == "--rule") {
            auto v = value();
            if (!v) return std::nullopt;
            auto eq = v->rfind('=');
            if (eq == std::string::npos) {
                std::cerr << "quorl-probe: --rule needs PATTERN=Kind\n";
                return std::nullopt;
            }
            auto k = parse_kind(v->substr(eq + 1));
            if (!k) return std::nullopt;
            rules.emplace_back(v->substr(0, eq), *k);
        } else if (a == "--dict") {
            auto v = value();
            if (!v) return std::nullopt;
            auto text = read_text_file(*v);
            if (!text) return std::nullopt;
            for (auto& [word, kind] : quorl::dict::parse_lines(*text)) engine.dict.add(word, kind);
        } else if (a == "--model") {
            auto v = value();
            if (!v) return std::nullopt;
            auto recogniser = load_recogniser(*v);
            if (!recogniser) return std::nullopt;
            engine.ner = std::move(*recogniser);
            engine.unsure_threshold = kUnsureThreshold;
            model_chosen = true;
        } else if (a == "--no-model") {
            engine.ner.reset();
            engine.unsure_threshold.reset();
            model_chosen = true;
        } else if (a == "--pattern-pass") {
            // The multi-pattern pass the build saved, as the window loads it at its start.
            auto v = value();
            if (!v) return std::nullopt;
            auto mapped = quorl::files::MappedFile::open(*v, 1ull << 30);
            quorl::Engine::warm_up();
            if (!mapped || !quorl::load_multi_pattern_pass(mapped->bytes())) {
                std::cerr << "quorl-probe: " << *v << ": not a multi-pattern pass of this build\n";
                return std::nullopt;
            }
        } else if (a == "--whitelist") {
            auto v = value();
            if (!v) return std::nullopt;
            auto text = read_text_file(*v);
            if (!text) return std::nullopt;
            std::vector<std::string> lines;
            std::istringstream in(*text);
            for (std::string line; std::getline(in, line);) lines.push_back(line);
            if (auto set = engine.set_whitelist(lines); !set) {
                std::cerr << "quorl-probe: " << *v << ": " << set.error().full() << '\n';
                return std::nullopt;
            }
        } else if (rest) {
            rest->push_back(a);
        } else {
            std::cerr << "quorl-probe: unknown option " << a << '\n';
            return std::nullopt;
        }
    }
    for (const auto& r : engine.set_custom_rules(rules)) {
        std::cerr << "quorl-probe: rule " << r.index + 1 << ": " << r.message << '\n';
        return std::nullopt;
    }
    if (shipped_model && !model_chosen) {
        const std::string dir = shipped_model_dir().string();
        if (auto recogniser = load_recogniser(dir)) {
            engine.ner = std::move(*recogniser);
            engine.unsure_threshold = kUnsureThreshold;
        } else {
            std::cerr << "quorl-probe: the shipped recogniser (" << dir << ") was not loaded; detecting without it\n";
        }
    }
    return engine;
}

int cmd_detect(const std::vector<std::string>& args) {
    bool compact;
    auto engine = engine_from_options(args, compact);
    if (!engine) return 2;
    std::string text = read_stdin();
    auto spans = engine->detect_with(text, compact);
    if (!spans) {
        std::cerr << "quorl-probe: " << spans.error().full() << '\n';
        return 1;
    }
    quorl::CharText ct(text);
    print_spans(ct, *spans);
    return 0;
}

int cmd_ner(const std::vector<std::string>& args) {
    if (args.size() != 2 || args[0] != "--model") return usage();
    auto recogniser = load_recogniser(args[1]);
    if (!recogniser) return 2;
    quorl::ner::Ner& ner = **recogniser;
    ner.threshold = kUnsureThreshold;
    const std::string text = read_stdin();
    const quorl::CharText ct(text);
    auto spans = ner.detect(ct);
    if (!spans) {
        std::cerr << "quorl-probe: " << spans.error().full() << '\n';
        return 1;
    }
    print_spans(ct, *spans);
    print_spans(ct, ner.unsure, true);
    return 0;
}

int cmd_check_pattern(const std::vector<std::string>& args) {
    if (args.size() != 1) return usage();
    auto checked = quorl::check_pattern(args[0]);
    std::cout << (checked ? std::string("ok") : checked.error()) << '\n';
    return checked ? 0 : 1;
}

// Reads candidate spans from a JSON file, settles them over the text on standard input and prints
// the result. Unreadable files, bad JSON and spans outside the text are refused with exit code 1.
int cmd_resolve(const std::vector<std::string>& args) {
    if (args.size() != 2 || args[0] != "--spans") {
        std::cerr << "usage: quorl-probe resolve --spans FILE\n";
        return 2;
    }
    auto json_text = read_text_file(args[1]);
    if (!json_text) return 1;
    auto parsed = quorl::json::parse_strict(*json_text);
    if (!parsed) {
        std::cerr << "quorl-probe: " << args[1] << ": " << parsed.error().full() << '\n';
        return 1;
    }
    if (!parsed->is_array()) {
        std::cerr << "quorl-probe: " << args[1] << ": expected a JSON array of spans, found "
                  << quorl::json::type_phrase(*parsed) << '\n';
        return 1;
    }
    std::string text = read_stdin();
    quorl::CharText ct(text);
    std::vector<Span> candidates;
    for (std::size_t i = 0; i < parsed->size(); ++i) {
        auto span = quorl::span_from_json((*parsed)[i]);
        if (!span) {
            std::cerr << "quorl-probe: " << args[1] << ": span " << i << ": " << span.error().full() << '\n';
            return 1;
        }
        if (span->start > span->end || span->end > ct.size()) {
            std::cerr << "quorl-probe: " << args[1] << ": span " << i << " (" << span->start << ".." << span->end
                      << ") lies outside the text of " << ct.size() << " chars\n";
            return 1;
        }
        candidates.push_back(*span);
    }
    print_spans(ct, quorl::resolve(std::move(candidates), ct));
    return 0;
}

// --- mask / restore ---
//
// The mapping file is the application's format (mask::mapping_file_text). It holds real values: it
// is written to a temporary file in the same folder, readable by the owner only, and renamed over
// the old one, so an interrupted run never leaves a half-written mapping.

std::optional<quorl::mask::Mapping> load_mapping_file(const std::string& path) {
    auto content = read_text_file(path);
    if (!content) return std::nullopt;
    auto mapping = quorl::mask::mapping_from_json(*content);
    if (!mapping) {
        std::cerr << "quorl-probe: cannot read mapping file " << path << ": " << mapping.error().full() << '\n';
        return std::nullopt;
    }
    return std::move(*mapping);
}

bool save_mapping_file(const std::string& path, const quorl::mask::Mapping& mapping) {
    if (auto written = quorl::files::write_atomic(path, quorl::mask::mapping_file_text(mapping), 0600); !written) {
        std::cerr << "quorl-probe: cannot write mapping file: " << written.error().full() << '\n';
        return false;
    }
    return true;
}

// --style S: the masking style, or nullopt after a message.
std::optional<quorl::mask::Style> parse_style(const std::string& v) {
    if (v == "placeholder") return quorl::mask::Style::Placeholder;
    if (v == "partial") return quorl::mask::Style::Partial;
    if (v == "stars") return quorl::mask::Style::Stars;
    std::cerr << "quorl-probe: unknown style " << v << " (placeholder, partial or stars)\n";
    return std::nullopt;
}

// Takes args[i] (and the value after it) into `options` when it is a masking option, moving i onto
// the value. Answers 1 when taken, 0 when args[i] is not a masking option, -1 after a message (a
// missing or unknown value).
int take_mask_option(const std::vector<std::string>& args, std::size_t& i, MaskOptions& options) {
    const std::string& a = args[i];
    if (a != "--style" && a != "--mapping") return 0;
    if (i + 1 >= args.size()) {
        std::cerr << "quorl-probe: " << a << " needs a value\n";
        return -1;
    }
    if (a == "--mapping") {
        options.mapping_path = args[++i];
        return 1;
    }
    auto style = parse_style(args[++i]);
    if (!style) return -1;
    options.style = *style;
    return 1;
}

// Gives `mapping` the style of `options`, locks the mapping file (when one is given) for the rest of the
// run and merges what it holds into `mapping`, numbering continuing after its placeholders. False
// after a message.
bool take_mapping_file(const MaskOptions& options, std::optional<MappingFileLock>& lock,
                       quorl::mask::Mapping& mapping) {
    mapping.style = options.style;
    const std::optional<std::string>& path = options.mapping_path;
    if (!path) return true;
    // From reading the mapping file to writing it back, no other run may write it.
    lock = MappingFileLock::take(*path);
    if (!lock) return false;
    if (!std::filesystem::exists(*path)) return true;
    auto loaded = load_mapping_file(*path);
    if (!loaded) return false;
    mapping.merge(*loaded);
    return true;
}

int cmd_mask(const std::vector<std::string>& all_args) {
    // Detection options as for `detect`; the rest are the masking options.
    bool compact, strict = false;
    std::vector<std::string> args;
    auto engine = engine_from_options(all_args, compact, &args, false, &strict);
    if (!engine) return 2;
    MaskOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const int taken = take_mask_option(args, i, options);
        if (taken < 0) return 2;
        if (taken == 0) {
            std::cerr << "usage: quorl-probe mask [--style placeholder|partial|stars] [--mapping FILE] [--strict]\n";
            return 2;
        }
    }

    std::string text = read_stdin();
    auto spans = hits_to_mask(*engine, text, compact, strict);
    if (!spans) return 1;

    std::optional<MappingFileLock> lock;
    quorl::mask::Mapping mapping;
    if (!take_mapping_file(options, lock, mapping)) return 1;
    std::string masked = quorl::mask::mask(text, *spans, mapping);
    if (options.mapping_path && !save_mapping_file(*options.mapping_path, mapping)) return 1;
    lock.reset();
    std::cout << masked;
    return 0;
}

int cmd_restore(const std::vector<std::string>& args) {
    if (args.size() != 2 || args[0] != "--mapping") {
        std::cerr << "usage: quorl-probe restore --mapping FILE\n";
        return 2;
    }
    // Standard input first: in `quorl-probe mask --mapping F | quorl-probe restore --mapping F` the
    // masking side saves F before it prints, so F is complete once the input has ended.
    std::string text = read_stdin();
    auto mapping = load_mapping_file(args[1]);
    if (!mapping) return 1;
    std::cout << quorl::mask::restore(text, *mapping);
    return 0;
}

}  // namespace quorl_probe

using namespace quorl_probe;

// Builds the multi-pattern pass of the built-in patterns and saves it to OUT, for the application to
// load instead of building it (a build step runs this). A machine that cannot run the pass gets an
// empty file, which loading refuses.
int cmd_pattern_pass(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::cerr << "usage: quorl-probe pattern-pass OUT\n";
        return 2;
    }
    quorl::Engine::warm_up();
    std::string bytes;
    if (quorl::build_multi_pattern_pass()) bytes = quorl::serialise_multi_pattern_pass();
    if (bytes.empty())
        std::cerr << "quorl-probe: this machine cannot build the multi-pattern pass; an empty file is written\n";
    if (auto saved = quorl::files::write_atomic(args[0], bytes, 0644); !saved) {
        std::cerr << "quorl-probe: " << saved.error().full() << '\n';
        return 1;
    }
    std::cerr << "quorl-probe: " << quorl::multi_pattern_pass_size() << " patterns, " << bytes.size() << " bytes\n";
    return 0;
}

// OCR of one image file: the recognised lines (one JSON object each: text, box, score), the boxes it
// could not read with confidence ({"unread": box}) and then, after a line "---", the laid-out text.
// The models come from --models or the development folder.
int cmd_ocr(const std::vector<std::string>& args) {
    std::string image_path, models = QUORL_DEV_OCR_DIR;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--models" && i + 1 < args.size()) models = args[++i];
        else if (image_path.empty() && !args[i].starts_with("--")) image_path = args[i];
        else image_path.clear(), i = args.size();
    }
    if (image_path.empty()) {
        std::cerr << "usage: quorl-probe ocr IMAGE [--models DIR]\n";
        return 2;
    }
    if (!std::getenv("ORT_DYLIB_PATH") && std::filesystem::exists(QUORL_ORT_LIBRARY))
        setenv("ORT_DYLIB_PATH", QUORL_ORT_LIBRARY, 0);
    auto bytes = quorl::files::read_bounded(image_path, quorl::files::kMaxDocumentFile);
    if (!bytes) {
        std::cerr << "quorl-probe: " << bytes.error().full() << '\n';
        return 1;
    }
    auto page = quorl::image::decode(*bytes);
    if (!page) {
        std::cerr << "quorl-probe: " << page.error().full() << '\n';
        return 1;
    }
    auto ocr = quorl::ocr::Ocr::load(models);
    if (!ocr) {
        std::cerr << "quorl-probe: " << ocr.error().full() << '\n';
        return 1;
    }
    std::vector<quorl::RgbImage> pages;
    pages.push_back(std::move(*page));
    auto scan = quorl::ocr::ocr_pages(std::move(pages), &*ocr, {});
    if (!scan) {
        std::cerr << "quorl-probe: " << scan.error().full() << '\n';
        return 1;
    }
    for (const auto& line : scan->scan.pages[0].lines) {
        nlohmann::ordered_json j;
        j["text"] = line.text;
        j["box"] = {line.x0, line.y0, line.x1, line.y1};
        j["score"] = std::round(line.score * 1000.0f) / 1000.0f;
        std::cout << j.dump() << '\n';
    }
    // The boxes recognition could not read with confidence (a blacked-out copy paints them).
    for (const auto& b : scan->scan.pages[0].unread) {
        nlohmann::ordered_json j;
        j["unread"] = {b.x0, b.y0, b.x1, b.y1};
        std::cout << j.dump() << '\n';
    }
    std::cout << "---\n" << scan->text;
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    std::string cmd = argv[1];
    std::vector<std::string> args(argv + 2, argv + argc);
    try {
        if (cmd == "kinds") return cmd_kinds();
        if (cmd == "rules") return cmd_rules();
        if (cmd == "detect") return cmd_detect(args);
        if (cmd == "ner") return cmd_ner(args);
        if (cmd == "resolve") return cmd_resolve(args);
        if (cmd == "check-pattern") return cmd_check_pattern(args);
        if (cmd == "mask") return cmd_mask(args);
        if (cmd == "restore") return cmd_restore(args);
        if (cmd == "open") return cmd_open(args);
        if (cmd == "pdf-layout") return cmd_pdf_layout(args);
        if (cmd == "marks") return cmd_marks(args);
        if (cmd == "export") return cmd_export(args);
        if (cmd == "redact") return cmd_redact(args);
        if (cmd == "restore-file") return cmd_restore_file(args);
        if (cmd == "ocr") return cmd_ocr(args);
        if (cmd == "pattern-pass") return cmd_pattern_pass(args);
    } catch (const std::exception& e) {
        std::cerr << "quorl-probe: " << e.what() << '\n';
        return 1;
    }
    return usage();
}
