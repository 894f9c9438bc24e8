// "open_file", "open_path", "take_pending_file", "close_file", "export_file", "export_redacted",
// "restore_file" and "restore_path", in the order a user meets them.
#include "commands/documents.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <sys/statvfs.h>
#include <unistd.h>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "app/app_handle.h"
#include "app/err.h"
#include "app/state.h"
#include "commands/bodies.h"
#include "quorl/files.h"
#include "quorl/mask.h"
#include "quorl/utf8.h"

namespace quorl::desktop {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

// The answer of a refused call.
std::unexpected<Error> refuse(std::string_view message) { return fail(std::string(message)); }

constexpr std::array<std::string_view, 6> OUTPUT_EXT{"docx", "xlsx", "pptx", "txt", "docx", "docx"};

constexpr const char* FILTER_NAME = "Word / Excel / PPT / PDF / 图片 / 文本";
// The extensions the engine opens, as the dialogs' filter wants them.
const std::vector<std::string>& supported_extensions() {
    static const std::vector<std::string> list = [] {
        std::vector<std::string> out;
        for (std::string_view ext : FileKind::extensions()) out.emplace_back(ext);
        return out;
    }();
    return list;
}

// A text as the name of a file: valid UTF-8 or nothing.
std::optional<std::string> utf8_text(const fs::path& part) {
    std::string s = part.string();
    if (!utf8::is_valid(s)) return std::nullopt;
    return s;
}

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Positions from the page index the document text: one outside it is refused, never used.
std::optional<std::string> bad_spans(const std::vector<Span>& spans, std::string_view text) {
    const std::size_t n = utf8::char_count(text);
    for (const Span& s : spans)
        if (s.start > s.end || s.end > n)
            return "命中的位置 " + std::to_string(s.start) + "–" + std::to_string(s.end) + " 不在文档里（文档共 " +
                   std::to_string(n) + " 个字），请重新识别后再导出";
    return std::nullopt;
}

// Painted boxes: a page index and four fractions of the page between 0 and 1.
Result<std::vector<std::pair<std::size_t, PageRect>>> read_boxes(const std::optional<nlohmann::json>& list) {
    std::vector<std::pair<std::size_t, PageRect>> boxes;
    if (!list) return boxes;
    for (const auto& item : *list) {
        const bool page_ok =
            item.is_array() && item.size() == 2 &&
            (item[0].is_number_unsigned() || (item[0].is_number_integer() && item[0].get<std::int64_t>() >= 0));
        if (!page_ok || !item[1].is_array() || item[1].size() != 4) return fail("涂抹框应是 [页码, [x0, y0, x1, y1]]");
        std::pair<std::size_t, PageRect> box{item[0].get<std::size_t>(), {}};
        for (std::size_t i = 0; i < 4; ++i) {
            if (!item[1][i].is_number()) return fail("涂抹框应是 [页码, [x0, y0, x1, y1]]");
            const double v = item[1][i].get<double>();
            if (!(v >= 0.0 && v <= 1.0)) return fail("涂抹框的坐标应在 0 到 1 之间");
            box.second[i] = static_cast<float>(v);
        }
        boxes.push_back(box);
    }
    return boxes;
}

ordered_json file_result(const fs::path& path, std::size_t count) {
    ordered_json out;
    out["path"] = display_path(path);
    out["count"] = count;
    return out;
}

Answer save_failed(const Error& e) { return std::unexpected(with_prefix("保存失败：", e)); }

// Opens are serialised among themselves (never with detection).
std::mutex& open_serial() {
    static std::mutex m;
    return m;
}

// Raised by "cancel_open": an opening that started before keeps none of what it read and answers
// null (its recognition runs to the end of the page in hand; nothing of it is kept).
std::atomic<std::uint64_t>& open_cancels() {
    static std::atomic<std::uint64_t> n{0};
    return n;
}

}  // namespace

std::string_view kind_output_ext(FileKind kind) { return OUTPUT_EXT.at(static_cast<std::size_t>(kind)); }

std::string display_path(const fs::path& path) { return utf8::sanitize(path.string()); }

namespace {
constexpr std::string_view FILE_ADDRESS = "file://";
}

std::string path_token(const fs::path& path) {
    const std::string& bytes = path.native();
    if (utf8::is_valid(bytes)) return bytes;
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out(FILE_ADDRESS);
    for (unsigned char c : bytes) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 15];
        }
    }
    return out;
}

fs::path path_from_token(std::string_view token) {
    if (!token.starts_with(FILE_ADDRESS)) return fs::path(std::string(token));
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string bytes;
    for (std::size_t i = FILE_ADDRESS.size(); i < token.size(); ++i) {
        if (token[i] == '%' && i + 2 < token.size() && hex(token[i + 1]) >= 0 && hex(token[i + 2]) >= 0) {
            bytes += static_cast<char>(hex(token[i + 1]) * 16 + hex(token[i + 2]));
            i += 2;
        } else {
            bytes += token[i];
        }
    }
    if (bytes.empty() || bytes.front() != '/' || utf8::is_valid(bytes)) return fs::path(std::string(token));
    return fs::path(bytes);
}

ordered_json file_info(const fs::path& path, const OfficeDoc& doc) {
    ordered_json info;
    info["name"] = utf8_text(path.filename()).value_or("");
    info["kind"] = std::string(doc.kind.label());
    info["text"] = doc.text;
    info["converted_from"] = doc.converted_from ? ordered_json(*doc.converted_from) : ordered_json(nullptr);
    info["export_ext"] = std::string(kind_output_ext(doc.kind));
    info["ocr"] = doc.ocr;
    const auto sizes = doc.page_sizes();
    info["redactable"] = !sizes.empty();
    ordered_json pages = ordered_json::array();
    for (const auto& size : sizes) pages.push_back({size.width, size.height});
    info["pages"] = std::move(pages);
    ordered_json unread = ordered_json::array();
    for (const auto& [page, rect] : doc.unread_boxes())
        unread.push_back({page, ordered_json::array({rect[0], rect[1], rect[2], rect[3]})});
    info["unread"] = std::move(unread);
    // Where recognition read the pages: whole recognised pages, pictures read on text pages.
    ordered_json read = ordered_json::array();
    for (const auto& [page, rect] : doc.recognised_areas())
        read.push_back({page, ordered_json::array({rect[0], rect[1], rect[2], rect[3]})});
    info["read"] = std::move(read);
    // The pictures inside an Office document, each with where its recognised text stands.
    static constexpr const char* kStates[] = {"not-read", "read", "undecodable"};
    ordered_json pictures = ordered_json::array();
    for (const auto& p : doc.pictures()) {
        ordered_json item;
        item["name"] = utf8::sanitize(p.name);
        item["size"] = ordered_json::array({p.width, p.height});
        item["state"] = kStates[static_cast<int>(p.state)];
        item["start"] = p.start;
        item["end"] = p.end;
        pictures.push_back(std::move(item));
    }
    info["pictures"] = std::move(pictures);
    return info;
}

std::string export_ext(const fs::path& source, const OfficeDoc& doc) {
    const std::string own(kind_output_ext(doc.kind));
    if (doc.converted_from) return own;
    auto ext = utf8_text(source.extension());
    if (!ext || ext->size() < 2) return own;  // none, or only the dot
    return ext->substr(1);
}

std::string fit_file_name(std::string_view core, std::string_view suffix, std::size_t max_bytes) {
    if (core.size() + suffix.size() <= max_bytes) return std::string(core) + std::string(suffix);
    constexpr std::string_view CUT = "…";
    if (core.ends_with(CUT)) core.remove_suffix(CUT.size());  // cut before: cut again, marked once
    const std::size_t room = max_bytes > suffix.size() + CUT.size() ? max_bytes - suffix.size() - CUT.size() : 0;
    std::size_t keep = std::min(room, core.size());
    while (keep > 0 && keep < core.size() && utf8::is_continuation(core[keep])) --keep;
    return std::string(core.substr(0, keep)) + std::string(CUT) + std::string(suffix);
}

ProposedName sibling(const fs::path& source, std::string_view tag, std::string_view ext) {
    std::string stem = utf8_text(source.stem()).value_or("");
    if (stem.empty()) stem = "文件";
    for (std::string_view old : {"（脱敏）", "（还原）", "（涂黑）"})
        while (ends_with(stem, old)) stem.erase(stem.size() - old.size());
    ProposedName out;
    out.folder = source.parent_path();
    // A source whose name fills the file system's limit still gets a copy name it can take.
    out.file_name = fit_file_name(stem, "（" + std::string(tag) + "）." + std::string(ext), kMaxFileNameBytes);
    return out;
}

bool would_replace(const fs::path& chosen, const fs::path& source) {
    auto parts = [](const fs::path& p) {
        std::vector<std::string> out;
        for (const auto& c : p) {
            const std::string s = c.string();
            if (s.empty() || s == ".") continue;
            // Repeated separators show up as extra root-less "/" parts only at the root.
            if (s == "/" && !out.empty()) continue;
            out.push_back(s);
        }
        return out;
    };
    if (parts(chosen) == parts(source)) return true;
    return files::same_file(chosen, source);
}

FileFilter document_filter() { return {FILTER_NAME, supported_extensions()}; }

std::optional<fs::path> pick(AppHandle& app, std::string title) {
    DialogOptions options;
    options.title = std::move(title);
    options.filters = {document_filter()};
    auto path = app.pick_file(options);
    if (!path || path->empty()) return std::nullopt;
    return path;
}

// The tag of a copy's proposed name. A copy in another format than its source names the source's
// format too (合同.pdf gives 合同（PDF，脱敏）.docx): the copy of 合同.docx beside it is 合同（脱敏）.docx.
std::string name_tag(const fs::path& source, std::string_view tag, std::string_view ext) {
    std::string own = utf8_text(source.extension()).value_or("");
    if (own.size() < 2) return std::string(tag);
    own.erase(0, 1);
    auto upper = [](std::string s) {
        for (char& c : s)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return s;
    };
    own = upper(own);
    if (own == upper(std::string(ext))) return std::string(tag);
    return own + "，" + std::string(tag);
}

bool folder_writable(const fs::path& folder) {
    struct statvfs fsinfo {};
    if (::statvfs(folder.c_str(), &fsinfo) == 0 && (fsinfo.f_flag & ST_RDONLY)) return false;
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

fs::path folder_to_propose(const fs::path& folder) {
    if (folder.empty() || folder_writable(folder)) return folder;
    // A source on a read-only disk or in a folder of someone else's: the copy goes to the user's own
    // documents instead, where it can be written.
    if (const char* home = std::getenv("HOME"); home && *home) {
        const fs::path base(home);
        for (const fs::path& candidate : {base / "文档", base / "Documents", base}) {
            std::error_code ec;
            if (fs::is_directory(candidate, ec) && folder_writable(candidate)) return candidate;
        }
    }
    return folder;
}

std::optional<fs::path> save_as(AppHandle& app, const fs::path& source, std::string_view tag, std::string_view ext) {
    const ProposedName name = sibling(source, name_tag(source, tag, ext), ext);
    DialogOptions options;
    options.title = tag == "脱敏" ? "保存脱敏后的文件" : "保存还原后的文件";
    if (!name.folder.empty()) options.folder = folder_to_propose(name.folder);
    options.file_name = name.file_name;
    auto path = app.save_file(options);
    if (!path || path->empty()) return std::nullopt;
    return path;
}

// How long opening a scan waits for OCR models that are still loading.
constexpr std::chrono::minutes OCR_LOAD_WAIT{2};

Answer load_file(AppHandle& app, const fs::path& path) {
    AppState& state = app.state();
    const std::uint64_t cancels = open_cancels().load();
    auto cancelled = [cancels] { return open_cancels().load() != cancels; };
    std::lock_guard serial(open_serial());
    if (cancelled()) return nullptr;
    // The OCR models are shared with the engine; the engine itself stays free for detection.
    std::shared_ptr<ocr::Ocr> models;
    {
        auto engine = state.engine.lock();
        models = engine->ocr;
    }
    // Recognition reads a scan's pages, or the pictures inside a Word, Excel or PowerPoint file.
    const auto kind = FileKind::of(path);
    const bool pictures =
        kind && (*kind == FileKind::Word || *kind == FileKind::Excel || *kind == FileKind::PowerPoint);
    auto progress = [&app, &cancelled, pictures](std::size_t done, std::size_t total) {
        if (cancelled()) return;
        ordered_json payload = ordered_json::array({done, total});
        if (pictures) payload.push_back("pictures");
        app.emit("ocr-progress", payload);
    };
    auto opened = OfficeDoc::open_full(path, models.get(), progress);
    // A scan opened while the OCR models are still loading (one named on the command line, opened as
    // the window starts) is read once they are there. The engine is asked again even when no load is
    // under way any more: the load may have ended while this opening found no models.
    // An Office document's pictures are read the same way: waited for, not left unread.
    const bool unread_pictures = opened && opened->needs_ocr();
    if (((!opened && opened.error().code() == Error::Code::NeedsOcr) || unread_pictures) && !models) {
        state.ocr_load.wait(OCR_LOAD_WAIT);
        models = state.engine.lock()->ocr;
        if (models) opened = OfficeDoc::open_full(path, models.get(), progress);
    }
    if (cancelled()) return nullptr;
    if (!opened) return std::unexpected(std::move(opened.error()));
    ordered_json info = file_info(path, *opened);
    auto fresh = std::make_shared<const OpenDocument>(OpenDocument{path, std::move(*opened)});
    std::shared_ptr<const OpenDocument> replaced;
    {
        auto doc = state.open_doc.lock();
        replaced = std::exchange(*doc, std::move(fresh));
    }
    return info;  // the document replaced goes after the lock is released
}

namespace {

// The placeholders of a text that stand for two values (an imported mapping gave them another
// value): they stay as written in a restored copy, and the user is told which.
std::vector<std::string> clashing_placeholders(std::string_view text, const mask::Mapping& mapping) {
    std::vector<std::string> out;
    if (mapping.clashes.empty()) return out;
    for (const auto& piece : mask::restore_pieces(text, mapping))
        if (piece.from == mask::RestoredPiece::From::Clash && std::ranges::find(out, piece.written) == out.end())
            out.push_back(piece.written);
    return out;
}

std::string clash_list(const std::vector<std::string>& keys) {
    std::string list;
    for (std::size_t i = 0; i < keys.size() && i < 5; ++i) list += (i ? "、" : "") + keys[i];
    if (keys.size() > 5) list += " 等";
    return list;
}

}  // namespace

Answer restore_at(AppHandle& app, const fs::path& path) {
    auto read = OfficeDoc::open(path);
    if (!read) return std::unexpected(std::move(read.error()));
    // Restored from a copy of the mapping: the window's masking goes on meanwhile.
    const mask::Mapping mapping = app.state().session_mapping.snapshot().value;
    const std::vector<std::string> clashing = clashing_placeholders(read->text, mapping);
    Result<RestoredCopy> restored = read->write_restored(mapping);
    if (!restored) return std::unexpected(std::move(restored.error()));
    if (restored->count == 0 && !clashing.empty())
        return fail("这个文件里的占位符 " + clash_list(clashing) +
                    " 在本次会话和导入的映射表里对应不同的原文，无法确定换回哪一个，没有还原");
    if (restored->count == 0) return refuse(NO_PLACEHOLDERS);

    auto chosen = save_as(app, path, "还原", export_ext(path, *read));
    if (!chosen) return nullptr;
    if (would_replace(*chosen, path)) return refuse(WOULD_OVERWRITE);
    if (auto written = files::write_atomic(*chosen, restored->bytes, 0600); !written)
        return save_failed(written.error());
    ordered_json result = file_result(*chosen, restored->count);
    if (!clashing.empty())
        result["notice"] = "占位符 " + clash_list(clashing) +
                           " 在本次会话和导入的映射表里对应不同的原文，副本里保留原样，请对照映射表手动改";
    return result;
}

DetectEmbedded embedded_detection(Engine& engine, bool strict) {
    return [&engine, strict](const std::string& text) -> Result<std::vector<Span>> {
        // The text of a package: its lines break only between paragraphs and cells, never joined.
        auto spans = engine.detect_with(text, false);
        if (!spans) return spans;
        if (!strict) std::erase_if(*spans, [](const Span& s) { return s.source == Source::Unsure; });
        return spans;
    };
}

DetectEmbedded embedded_detection(AppState& state) {
    return [&state](const std::string& text) -> Result<std::vector<Span>> {
        auto engine = state.engine.lock();
        return embedded_detection(*engine, state.strict_mode.load())(text);
    };
}

Result<MaskedCopy> masked_copy(AppState& state, const OfficeDoc& doc, std::span<const Span> spans,
                               const DetectEmbedded& detect) {
    for (int attempt = 0; attempt < MASKED_COPY_ATTEMPTS; ++attempt) {
        auto snapshot = state.session_mapping.snapshot();
        auto masked = doc.write_masked(spans, snapshot.value, detect);
        auto [mapping, unchanged] = state.session_mapping.lock_since(snapshot.version);
        // What the writer handed out stays, a failed copy's too, as when it writes into the mapping.
        if (unchanged) {
            *mapping = std::move(snapshot.value);
            return masked;
        }
    }
    // The mapping changed under every try (masking going on all the time): written holding it.
    auto mapping = state.session_mapping.lock();
    return doc.write_masked(spans, *mapping, detect);
}

std::string notice_text(const std::vector<std::string>& notices) {
    std::string out;
    for (const auto& n : notices) out += (out.empty() ? "" : "；") + n;
    return out;
}

namespace commands {

Answer open_file(AppHandle& app, const Args&) {
    auto path = pick(app, "选择要脱敏的文件");
    if (!path) return nullptr;
    return load_file(app, *path);
}

Answer open_path(AppHandle& app, const Args& args) {
    auto path = args.string("path");
    if (!path) return std::unexpected(path.error());
    return load_file(app, path_from_token(*path));
}

// The user stopped waiting for an opening (a scan's recognition): what it reads is not kept.
Answer cancel_open(AppHandle&, const Args&) {
    open_cancels().fetch_add(1);
    return nullptr;
}

Answer take_pending_file(AppHandle& app, const Args&) {
    std::optional<fs::path> taken;
    {
        auto pending = app.state().pending_file.lock();
        taken = std::exchange(*pending, std::nullopt);
    }
    if (!taken) return nullptr;
    return path_token(*taken);
}

Answer close_file(AppHandle& app, const Args&) {
    std::shared_ptr<const OpenDocument> dropped;
    {
        auto doc = app.state().open_doc.lock();
        dropped = std::exchange(*doc, nullptr);
    }
    return nullptr;  // the document goes after the lock is released (or with its last user)
}

Answer export_file(AppHandle& app, const Args& args) {
    auto spans = args.spans("spans");
    if (!spans) return std::unexpected(spans.error());
    fs::path source;
    std::string ext;
    {
        const auto doc = open_document(app.state());
        if (!doc) return refuse(NO_OPEN_FILE);
        if (auto bad = bad_spans(*spans, doc->doc.text)) return refuse(*bad);
        source = doc->path;
        ext = export_ext(source, doc->doc);
    }
    auto chosen = save_as(app, source, "脱敏", ext);
    if (!chosen) return nullptr;
    if (would_replace(*chosen, source)) return refuse(WOULD_OVERWRITE);

    // The document open now is the one masked: it may have changed while the dialog was up.
    // Written without holding the document, the engine (taken only for embedded packages) or the
    // mapping (a snapshot put back when nobody changed it): the window's commands go on meanwhile.
    const auto doc = open_document(app.state());
    if (!doc) return refuse(NO_OPEN_FILE);
    if (doc->path != source && would_replace(*chosen, doc->path)) return refuse(WOULD_OVERWRITE);
    if (auto bad = bad_spans(*spans, doc->doc.text)) return refuse(*bad);
    Result<MaskedCopy> masked = masked_copy(app.state(), doc->doc, *spans, embedded_detection(app.state()));
    if (!masked) return std::unexpected(std::move(masked.error()));
    if (auto written = files::write_atomic(*chosen, masked->bytes, 0644); !written) return save_failed(written.error());
    ordered_json result = file_result(*chosen, spans->size());
    // What the copy left out, for the user to know: only when there is something.
    if (!masked->notices.empty()) result["notice"] = notice_text(masked->notices);
    return result;
}

Answer export_redacted(AppHandle& app, const Args& args) {
    auto spans = args.spans("spans");
    if (!spans) return std::unexpected(spans.error());
    auto manual = args.optional_list("manual");
    if (!manual) return std::unexpected(manual.error());
    auto boxes = read_boxes(*manual);
    if (!boxes) return std::unexpected(boxes.error());
    auto keep = args.optional_list("keep");
    if (!keep) return std::unexpected(keep.error());

    // Every page of the copy is read back by recognition before it is saved: the models are needed,
    // and are waited for while they load.
    AppState& state = app.state();
    std::shared_ptr<ocr::Ocr> models = state.engine.lock()->ocr;
    if (!models) {
        state.ocr_load.wait(OCR_LOAD_WAIT);
        models = state.engine.lock()->ocr;
    }
    const bool strict = state.strict_mode.load();
    const ReadBack check{models.get(), [&state, strict](std::string_view text) -> Result<std::vector<Span>> {
                             // The engine alone: the copy holds no other lock of the state.
                             auto engine = state.engine.lock();
                             auto spans = engine->detect_with(text, true);
                             if (spans && !strict)
                                 std::erase_if(*spans, [](const Span& s) { return s.source == Source::Unsure; });
                             return spans;
                         }};

    fs::path source;
    // The copy is kept on disk until it is saved: a long PDF does not fit in memory.
    std::optional<files::Spool> spool;
    Result<std::string> ext = fail("");
    {
        // Rendered without holding the document: pages and boxes of it are still shown meanwhile.
        const auto doc = open_document(app.state());
        if (!doc) return refuse(NO_OPEN_FILE);
        if (auto bad = bad_spans(*spans, doc->doc.text)) return refuse(*bad);
        std::vector<std::size_t> keep_unread;
        if (*keep) {
            const std::size_t n = doc->doc.unread_boxes().size();
            for (const auto& index : **keep) {
                const auto i = index.get<std::int64_t>();
                if (i < 0 || static_cast<std::uint64_t>(i) >= n)
                    return refuse("没有第 " + std::to_string(i) + " 个未认清的框（共 " + std::to_string(n) + " 个）");
                keep_unread.push_back(static_cast<std::size_t>(i));
            }
        }
        auto created = files::Spool::create();
        if (!created) return std::unexpected(std::move(created.error()));
        spool = std::move(*created);
        RedactOptions options;
        options.keep_unread = keep_unread;
        options.read_back = &check;
        ext = doc->doc.write_redacted_to(
            *spans, *boxes, [&](std::string_view bytes) { return spool->write(bytes); }, options);
        source = doc->path;
    }
    if (!ext) return std::unexpected(std::move(ext.error()));

    const ProposedName name = sibling(source, "涂黑", *ext);
    DialogOptions options;
    options.title = "保存涂黑版";
    if (!name.folder.empty()) options.folder = folder_to_propose(name.folder);
    options.file_name = name.file_name;
    auto chosen = app.save_file(options);
    if (!chosen || chosen->empty()) return nullptr;
    // The name follows the copy's kind: a PDF is never saved under a picture's name, nor the reverse.
    if (office::lower_extension(*chosen) != *ext) *chosen += "." + *ext;
    if (would_replace(*chosen, source)) return refuse(WOULD_OVERWRITE);
    if (auto written = spool->save(*chosen, 0644); !written) return save_failed(written.error());
    return file_result(*chosen, spans->size());
}

Answer restore_file(AppHandle& app, const Args&) {
    auto path = pick(app, "选择要还原的文件");
    if (!path) return nullptr;
    return restore_at(app, *path);
}

Answer restore_path(AppHandle& app, const Args& args) {
    auto path = args.string("path");
    if (!path) return std::unexpected(path.error());
    return restore_at(app, fs::path(*path));
}

}  // namespace commands

}  // namespace quorl::desktop
