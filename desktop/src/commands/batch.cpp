// "batch_expand", "batch_pick_files", "batch_pick_folder", "batch_pick_output", "batch_start" and
// "batch_cancel": collecting the files, then the worker that masks them one by one.
#include "commands/batch.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <stop_token>
#include <thread>
#include <string_view>
#include <utility>

#include "app/app_handle.h"
#include "app/err.h"
#include "app/panic_hook.h"
#include "app/recogniser.h"
#include "app/state.h"
#include "commands/bodies.h"
#include "commands/documents.h"
#include "quorl/files.h"
#include "quorl/office.h"
#include "quorl/utf8.h"

namespace quorl::desktop {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

constexpr const char* PICK_FILES_TITLE = "选择要批量脱敏的文件（可以多选）";
constexpr const char* PICK_FOLDER_TITLE = "选择要批量脱敏的文件夹";
constexpr const char* PICK_OUTPUT_TITLE = "选择脱敏文件的保存位置";

// ---- Candidates ------------------------------------------------------------------------------------

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The program's own copies, lock files of office programs and hidden files are never candidates.
bool name_passes(std::string_view name) {
    if (starts_with(name, ".") || starts_with(name, "~$")) return false;
    return name.find("（脱敏）") == std::string_view::npos && name.find("（还原）") == std::string_view::npos;
}

// A folder as its device and inode, to notice one reached a second time through a link.
using FolderId = std::pair<dev_t, ino_t>;

std::optional<FolderId> folder_id(const fs::path& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return std::nullopt;
    return FolderId{st.st_dev, st.st_ino};
}

void scan(const fs::path& folder, int depth, std::vector<fs::path>& out, std::set<FolderId>& seen) {
    std::vector<fs::path> entries;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        entries.push_back(it->path());
    }
    // Names in one folder, compared by their bytes: the order of code points.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });

    for (const fs::path& entry : entries) {
        if (out.size() >= BATCH_SCAN_LIMIT) return;
        const std::string name = entry.filename().string();
        std::error_code kind_ec;
        if (fs::is_directory(entry, kind_ec)) {
            if (starts_with(name, ".") || !utf8::is_valid(name) || depth >= BATCH_SCAN_DEPTH) continue;
            auto id = folder_id(entry);
            if (!id || !seen.insert(*id).second) continue;  // a link back to a folder already scanned
            scan(entry, depth + 1, out, seen);
            continue;
        }
        if (!FileKind::of(entry) || !name_passes(name)) continue;
        out.push_back(entry);
    }
}

// A path given as a folder with a trailing separator ("/home/u/案卷/") names the folder itself.
fs::path without_trailing_separator(fs::path p) {
    while (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
    return p;
}

// ---- Runs ------------------------------------------------------------------------------------------

ordered_json item(std::size_t index, std::string_view status) {
    ordered_json out;
    out["index"] = index;
    out["status"] = status;
    out["count"] = 0;
    out["out"] = nullptr;
    out["message"] = nullptr;
    out["page"] = nullptr;
    out["kinds"] = ordered_json::array();
    return out;
}

ordered_json error_item(std::size_t index, const std::string& message) {
    ordered_json out = item(index, "error");
    out["message"] = message;
    return out;
}

// Hits per kind label, most frequent first; ties keep the order in which the labels first occur.
ordered_json kind_counts(const std::vector<Span>& spans) {
    std::vector<std::pair<std::string_view, std::size_t>> counts;
    for (const Span& s : spans) {
        const std::string_view l = label(s.kind);
        auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == l; });
        if (it == counts.end()) counts.emplace_back(l, 1);
        else ++it->second;
    }
    std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    ordered_json out = ordered_json::array();
    for (const auto& [l, n] : counts) out.push_back(ordered_json::array({std::string(l), n}));
    return out;
}

Result<std::vector<BatchJob>> read_jobs(const nlohmann::json& list) {
    std::vector<BatchJob> jobs;
    for (const auto& j : list) {
        if (!j.is_object() || !j.contains("path") || !j["path"].is_string() || !j.contains("rel") ||
            !j["rel"].is_string())
            return fail("文件列表的每一项应含 path 和 rel");
        jobs.push_back({path_from_token(j["path"].get<std::string>()), j["rel"].get<std::string>()});
    }
    return jobs;
}

}  // namespace

ordered_json to_json(const BatchFile& file) {
    ordered_json out;
    out["path"] = file.path;
    out["name"] = file.name;
    out["rel"] = file.rel;
    out["kind"] = file.kind;
    out["size"] = file.size;
    return out;
}

void scan_dir(const fs::path& folder, int depth, std::vector<fs::path>& out) {
    std::set<FolderId> seen;
    if (auto id = folder_id(folder)) seen.insert(*id);
    scan(folder, depth, out, seen);
}

std::optional<BatchFile> batch_file(const fs::path& path, const std::optional<fs::path>& base) {
    auto kind = FileKind::of(path);
    if (!kind) return std::nullopt;
    if (path.filename().empty()) return std::nullopt;
    BatchFile file;
    file.path = path_token(path);
    file.name = display_path(path.filename());
    file.kind = std::string(kind->label());
    if (base && path.has_parent_path()) {
        const fs::path rel = path.parent_path().lexically_relative(*base);
        const bool under = !rel.empty() && rel != "." && *rel.begin() != "..";
        if (under) file.rel = display_path(rel);
    }
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    file.size = ec ? 0 : size;
    return file;
}

std::vector<BatchFile> batch_expand(const std::vector<std::string>& paths) {
    std::vector<BatchFile> out;
    for (const std::string& text : paths) {
        const fs::path p = without_trailing_separator(fs::path(text));
        std::error_code ec;
        const fs::file_status st = fs::status(p, ec);
        if (ec) continue;
        if (fs::is_directory(st)) {
            std::vector<fs::path> found;
            scan_dir(p, 0, found);
            const fs::path base = p.has_parent_path() ? p.parent_path() : p;
            for (const fs::path& f : found)
                if (auto file = batch_file(f, base)) out.push_back(std::move(*file));
        } else if (fs::is_regular_file(st)) {
            if (auto file = batch_file(p, std::nullopt)) out.push_back(std::move(*file));
        }
    }
    return out;
}

Result<fs::path> target_folder(const fs::path& out_dir, const std::string& rel) {
    const fs::path r(rel);
    if (r.has_root_name() || r.has_root_directory())
        return fail("文件夹位置不对（不能是绝对路径）：" + utf8::sanitize(rel));
    int depth = 0;
    for (const fs::path& part : r) {
        const std::string s = part.string();
        if (s.empty() || s == ".") continue;
        depth += s == ".." ? -1 : 1;
        if (depth < 0) return fail("文件夹位置不对（超出了保存位置）：" + utf8::sanitize(rel));
    }
    return (out_dir / r).lexically_normal();
}

Result<fs::path> free_name(const fs::path& folder, const std::string& name, std::unordered_set<std::string>& written) {
    const fs::path as_path(name);
    std::string stem = as_path.stem().string();
    const std::string ext = as_path.extension().string();  // with its dot
    // The tag ends the stem ("报告（脱敏）"); a counter goes after it, and a name that grows too long
    // with it is cut before the tag.
    std::string tag;
    if (stem.ends_with("）"))
        if (const auto open = stem.rfind("（"); open != std::string::npos && open > 0) {
            tag = stem.substr(open);
            stem.erase(open);
        }
    for (std::size_t n = 1; n <= kMaxCopyNumber; ++n) {
        const std::string suffix = tag + (n == 1 ? "" : std::to_string(n)) + ext;
        const fs::path candidate = folder / fit_file_name(stem, suffix, kMaxFileNameBytes);
        std::error_code ec;
        // Anything there counts, a dangling link included: it is never written over. A path the
        // system cannot even look up (too long) is no name to write to.
        const auto type = fs::symlink_status(candidate, ec).type();
        if (ec && type != fs::file_type::not_found)
            return fail("无法确定副本的文件名：" + files::system_error_text(ec.value()));
        if (type == fs::file_type::not_found && !written.contains(candidate.native())) {
            written.insert(candidate.native());
            return candidate;
        }
    }
    return fail("无法确定副本的文件名：同名的文件太多");
}

std::optional<PagedCopy> paged_copy_from_name(std::string_view name) {
    if (name == "text") return PagedCopy::Text;
    if (name == "redacted") return PagedCopy::Redacted;
    if (name == "both") return PagedCopy::Both;
    return std::nullopt;
}

std::size_t batch_workers(std::size_t files) {
    const std::size_t cores = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, MAX_BATCH_WORKERS);
    return std::clamp<std::size_t>(files, 1, cores);
}

BatchDetector::BatchDetector(AppState& state) : state_(state) {
    auto engine = state.engine.lock();
    // A recogniser that cannot be shared (a test's stand-in) is used under the window's engine lock.
    if (engine->ner && !dynamic_cast<SharedRecogniser*>(engine->ner.get())) return;
    own_.emplace(detection_copy(*engine));
}

Result<std::vector<Span>> BatchDetector::detect(const OfficeDoc& doc) {
    return detect_text(doc.text, doc.joins_wrapped_lines());
}

Result<std::vector<Span>> BatchDetector::detect_text(std::string_view text, bool compact) {
    if (own_) return own_->detect_with(text, compact);
    auto engine = state_.engine.lock();
    return engine->detect_with(text, compact);
}

DetectEmbedded BatchDetector::embedded(bool strict) {
    if (own_) return embedded_detection(*own_, strict);
    return embedded_detection(state_);
}

std::shared_ptr<ocr::Ocr> BatchDetector::ocr_models() {
    if (own_ && own_->ocr) return own_->ocr;
    // Loaded since the run began, or not at all yet.
    return state_.engine.lock()->ocr;
}

namespace {

// Where one file's copies go: the source's folder, or the output folder with the file's `rel` below it.
Result<fs::path> copies_folder(const BatchJob& job, const std::optional<fs::path>& out_dir) {
    fs::path folder = job.path.has_parent_path() ? job.path.parent_path() : fs::path(".");
    if (out_dir) {
        auto below = target_folder(*out_dir, job.rel);
        if (!below) return std::unexpected(std::move(below.error()));
        folder = std::move(*below);
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail("无法创建文件夹：" + files::system_error_text(ec.value()));
    return folder;
}

// A free name for a copy proposed as `name`, among the names the run's workers have taken.
Result<fs::path> claim_name(BatchRun& run, const fs::path& folder, const std::string& name, const fs::path& source) {
    Result<fs::path> target = fail("");
    {
        std::lock_guard lock(run.names_mutex);
        target = free_name(folder, name, run.written);
    }
    if (!target) return target;
    if (would_replace(*target, source)) return fail(std::string(WOULD_OVERWRITE));
    return target;
}

}  // namespace

// How long a batch item whose pictures need recognition waits for models that are still loading.
constexpr std::chrono::minutes BATCH_OCR_WAIT{2};

Result<ordered_json> batch_one(AppHandle& app, std::size_t index, const BatchJob& job, BatchDetector& detector,
                               BatchRun& run) {
    AppState& state = app.state();

    // Opening: the document session's road, with the OCR models every worker shares.
    std::shared_ptr<ocr::Ocr> models = detector.ocr_models();
    auto progress = [&app, index](std::size_t page, std::size_t pages) {
        ordered_json running = item(index, "running");
        running["page"] = ordered_json::array({page, pages});
        app.emit("batch-item", running);
    };
    auto opened = OfficeDoc::open_full(job.path, models.get(), progress);
    // An Office document's pictures opened while the models are still loading are read once they are
    // there, as the window reads them: the copy would otherwise hold blanks in their place.
    if (opened && opened->needs_ocr() && !models) {
        state.ocr_load.wait(BATCH_OCR_WAIT);
        models = detector.ocr_models();
        if (models) opened = OfficeDoc::open_full(job.path, models.get(), progress);
    }
    if (!opened) {
        if (opened.error().code() == Error::Code::NeedsOcr) return fail(BATCH_NEEDS_OCR, Error::Code::NeedsOcr);
        return std::unexpected(std::move(opened.error()));
    }
    const OfficeDoc& doc = *opened;

    // Detection with the settings of the run's start; nobody reviews a batch, so uncertain hits only
    // in strict mode.
    auto found = detector.detect(doc);
    if (!found) return fail(found.error().message(), found.error().code());
    std::vector<Span> spans = std::move(*found);
    const bool strict = state.strict_mode.load();
    if (!strict) std::erase_if(spans, [](const Span& s) { return s.source == Source::Unsure; });

    auto folder = copies_folder(job, run.out_dir);
    if (!folder) return std::unexpected(std::move(folder.error()));

    // A document with pages (a PDF, a scan, a picture) gets the blacked-out copy the run asks for, the
    // text copy, or both; any other document its masked copy.
    const bool paged = !doc.page_sizes().empty();
    const bool redacted = paged && run.paged != PagedCopy::Text;
    const bool text = !paged || run.paged != PagedCopy::Redacted;

    ordered_json done = item(index, "done");
    done["count"] = spans.size();
    done["kinds"] = kind_counts(spans);
    std::vector<std::string> notices;

    if (text) {
        // Masked copies share the session mapping: one at a time, each on a snapshot of it.
        Result<MaskedCopy> masked = fail("");
        {
            std::lock_guard turn(run.masked_turn);
            masked = masked_copy(state, doc, spans, detector.embedded(strict));
        }
        if (!masked) return std::unexpected(std::move(masked.error()));
        const ProposedName name = sibling(job.path, "脱敏", export_ext(job.path, doc));
        auto target = claim_name(run, *folder, name.file_name, job.path);
        if (!target) return std::unexpected(std::move(target.error()));
        if (auto saved = files::write_atomic(*target, masked->bytes, 0644); !saved)
            return std::unexpected(with_prefix("保存失败：", saved.error()));
        done["out"] = path_token(*target);
        notices = std::move(masked->notices);
    }
    if (redacted) {
        // Every hit, every text box recognition could not read, every seal and QR code painted black;
        // the pages are kept on disk until the copy is named.
        auto blacked_out = [&]() -> Result<fs::path> {
            auto spool = files::Spool::create();
            if (!spool) return std::unexpected(std::move(spool.error()));
            // Read back before it is saved, as the window's copies are: what still reads is painted, or
            // the copy refused naming the page.
            const ReadBack check{models.get(), [&](std::string_view page_text) -> Result<std::vector<Span>> {
                                     auto again = detector.detect_text(page_text, true);
                                     if (again && !strict)
                                         std::erase_if(*again,
                                                       [](const Span& s) { return s.source == Source::Unsure; });
                                     return again;
                                 }};
            RedactOptions options;
            options.read_back = &check;
            auto ext = doc.write_redacted_to(
                spans, {}, [&](std::string_view bytes) { return spool->write(bytes); }, options);
            if (!ext) return std::unexpected(std::move(ext.error()));
            const ProposedName name = sibling(job.path, "涂黑", *ext);
            auto target = claim_name(run, *folder, name.file_name, job.path);
            if (!target) return target;
            if (auto saved = spool->save(*target, 0644); !saved)
                return std::unexpected(with_prefix("保存失败：", saved.error()));
            return target;
        }();
        if (blacked_out) {
            done["redacted_out"] = path_token(*blacked_out);
            if (!text) done["out"] = done["redacted_out"];
            done["unread"] = doc.unread_boxes().size();
        } else if (!text) {
            return std::unexpected(std::move(blacked_out.error()).context("涂黑版没有导出"));
        } else {
            // The text copy stands on its own; the row says what is missing.
            notices.push_back("涂黑版没有导出：" + page_text(blacked_out.error()));
        }
    } else if (run.paged != PagedCopy::Text && (doc.kind == FileKind::Pdf || doc.kind == FileKind::Image)) {
        notices.push_back("这个文件没有可以涂黑的页面（PDF 组件没有加载），只导出了文字版");
    }
    // What the copy left out or painted besides the hits, only when there is something.
    if (!notices.empty()) done["notice"] = notice_text(notices);
    return done;
}

namespace {

void run_batch(AppHandle& app, const std::vector<BatchJob>& jobs, const BatchOptions& options,
               const std::stop_token& stop) {
    AppState& state = app.state();
    BatchRun run;
    if (!options.out_dir.empty()) run.out_dir = path_from_token(options.out_dir);
    run.paged = options.paged;
    std::mutex counts_mutex;
    std::size_t done = 0, failed = 0;
    std::uint64_t total_spans = 0;
    std::atomic<bool> cancelled{false};
    std::atomic<std::size_t> next{0};

    // Several files at once, each worker with its own copy of the detection settings; the models (the
    // recogniser, OCR) are the one loaded set, shared. A cancel stops every worker before its next file.
    auto work = [&] {
        BatchDetector detector(state);
        while (true) {
            if (state.batch_cancel_flag.load() || stop.stop_requested()) {
                cancelled = true;
                return;
            }
            const std::size_t index = next.fetch_add(1);
            if (index >= jobs.size()) return;
            app.emit("batch-item", item(index, "running"));
            Result<ordered_json> result = fail("");
            try {
                result = batch_one(app, index, jobs[index], detector, run);
            } catch (const std::bad_alloc&) {
                result = fail(OUT_OF_MEMORY);
            } catch (...) {
                // A reader that throws ends only its own file; the locks it held were released on the way out.
                report_panic(panic_info(std::current_exception()));
                result = fail(BATCH_PANIC);
            }
            {
                std::lock_guard lock(counts_mutex);
                if (result) {
                    ++done;
                    total_spans += (*result)["count"].get<std::uint64_t>();
                } else {
                    ++failed;
                }
            }
            app.emit("batch-item", result ? *result : error_item(index, page_text(result.error())));
        }
    };
    const std::size_t workers = options.workers ? options.workers : batch_workers(jobs.size());
    {
        std::vector<std::jthread> threads;
        for (std::size_t i = 1; i < workers; ++i) threads.emplace_back(work);
        work();
    }  // every worker has finished its file

    // Cancelled only when files were left that no worker started.
    const bool stopped = cancelled.load() && next.load() < jobs.size();
    state.batch_running.store(false);
    ordered_json end;
    end["done"] = done;
    end["failed"] = failed;
    end["cancelled"] = stopped;
    end["total_spans"] = total_spans;
    end["out_dir"] = run.out_dir ? ordered_json(path_token(*run.out_dir)) : ordered_json(nullptr);
    app.emit("batch-done", end);
}

}  // namespace

void batch_worker(AppHandle& app, const std::vector<BatchJob>& jobs, const BatchOptions& options) {
    run_batch(app, jobs, options, std::stop_token());
}

namespace commands {

Answer batch_expand(AppHandle&, const Args& args) {
    auto list = args.list("paths");
    if (!list) return std::unexpected(list.error());
    std::vector<std::string> paths;
    for (const auto& p : *list)
        if (p.is_string()) paths.push_back(path_from_token(p.get_ref<const std::string&>()).native());
    ordered_json out = ordered_json::array();
    for (const BatchFile& f : desktop::batch_expand(paths)) out.push_back(to_json(f));
    return out;
}

Answer batch_pick_files(AppHandle& app, const Args&) {
    DialogOptions options;
    options.title = PICK_FILES_TITLE;
    options.filters = {document_filter()};
    std::vector<std::string> paths;
    for (const fs::path& p : app.pick_files(options))
        if (!p.empty()) paths.push_back(p.string());
    ordered_json out = ordered_json::array();
    for (const BatchFile& f : desktop::batch_expand(paths)) out.push_back(to_json(f));
    return out;
}

Answer batch_pick_folder(AppHandle& app, const Args&) {
    DialogOptions options;
    options.title = PICK_FOLDER_TITLE;
    auto folder = app.pick_folder(options);
    if (!folder || folder->empty()) return nullptr;
    ordered_json out = ordered_json::array();
    for (const BatchFile& f : desktop::batch_expand({folder->string()})) out.push_back(to_json(f));
    return out;
}

Answer batch_pick_output(AppHandle& app, const Args&) {
    DialogOptions options;
    options.title = PICK_OUTPUT_TITLE;
    auto folder = app.pick_folder(options);
    if (!folder || folder->empty()) return nullptr;
    return path_token(*folder);
}

Answer batch_start(AppHandle& app, const Args& args) {
    auto list = args.list("files");
    if (!list) return std::unexpected(list.error());
    auto jobs = read_jobs(*list);
    if (!jobs) return std::unexpected(jobs.error());
    if (jobs->empty()) return fail(BATCH_EMPTY);
    auto out_dir = args.optional_string("outDir");
    if (!out_dir) return std::unexpected(out_dir.error());
    auto paged = args.optional_string("paged");
    if (!paged) return std::unexpected(paged.error());
    BatchOptions options;
    options.out_dir = out_dir->value_or("");
    if (*paged) {
        auto chosen = paged_copy_from_name(**paged);
        if (!chosen) return fail("命令 batch_start 的参数 paged 应是 text、redacted 或 both");
        options.paged = *chosen;
    }

    AppState& state = app.state();
    if (state.batch_running.exchange(true)) return fail(BATCH_BUSY);
    state.batch_cancel_flag.store(false);
    // The workers stop between files when the application shuts down, as on a cancel.
    app.start_background(
        [&app, jobs = std::move(*jobs), options](std::stop_token stop) { run_batch(app, jobs, options, stop); });
    return nullptr;
}

Answer batch_cancel(AppHandle& app, const Args&) {
    app.state().batch_cancel_flag.store(true);
    return nullptr;
}

}  // namespace commands

}  // namespace quorl::desktop
