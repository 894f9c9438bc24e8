// Batch runs: collecting candidate files from picked or dropped paths, and masking them one after
// another on a worker thread with live progress events.
//
// Candidates. Folders are scanned depth-first in byte order of the names, down to six levels below
// the picked folder and at most 2,000 files per picked folder; hidden entries, office lock files
// ("~$…") and the program's own masked and restored copies are passed over. Which files count is the
// engine's decision (FileKind::of), so every kind the engine learns to open joins the batch by itself.
// A folder reached a second time by another name (a symbolic link back up the tree) is not entered
// again. Nothing here opens a file or reports an error: what cannot be read is skipped.
//
// Runs. "batch_start" starts a run over the list; a second start while it runs is refused. Several
// files are worked on at once (one per core), with one set of loaded models. For each file a worker
// opens it on the same road as the document session, detects with the settings of the run's start
// (uncertain hits only in strict mode), writes the masked copy through the session mapping (one at a
// time, on a snapshot, so the window's commands never wait for it) and, for a document with pages,
// the blacked-out copy when the run asks for it, and reports the file in a "batch-item" event;
// "batch-done" closes the run. Items of different files arrive interleaved, each file's "running"
// before its result. A file that fails, the reader throwing included, is reported in its own item and
// the run goes on. A cancel request is looked at before each file, so the files in hand are always
// finished. Copies are written atomically, never
// over an existing file (so never over a source), and a copy's folder below the output folder comes
// from the page's `rel`, which is refused when it is absolute or climbs out of the output folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "quorl/engine.h"
#include "quorl/error.h"
#include "quorl/office.h"

namespace quorl::desktop {

class AppHandle;
struct AppState;

inline constexpr std::size_t BATCH_SCAN_LIMIT = 2000;
inline constexpr int BATCH_SCAN_DEPTH = 6;

inline constexpr const char* BATCH_EMPTY = "还没有添加文件";
inline constexpr const char* BATCH_BUSY = "上一批还在处理中";
inline constexpr const char* BATCH_NEEDS_OCR = "扫描件需要文字识别，识别模型还没加载好，请稍后重试";
inline constexpr const char* BATCH_PANIC = "文件格式异常，无法读取";

// One candidate of a batch, as the page lists it.
struct BatchFile {
    std::string path;
    std::string name;
    std::string rel;   // the file's folder relative to the scan's base; empty for single files
    std::string kind;  // the kind's label
    std::uint64_t size = 0;
};
nlohmann::ordered_json to_json(const BatchFile& file);

// One file of a run, as the page sends it.
struct BatchJob {
    std::filesystem::path path;
    std::string rel;
};

// Appends the folder's accepted files, recursively, to `out` (see the top of this file).
void scan_dir(const std::filesystem::path& folder, int depth, std::vector<std::filesystem::path>& out);

// The candidate for one file: none when the engine does not take its extension or it has no name.
std::optional<BatchFile> batch_file(const std::filesystem::path& path,
                                    const std::optional<std::filesystem::path>& base);

// Folders scanned, files taken when the engine takes their extension, anything else skipped; in the
// order of the paths.
std::vector<BatchFile> batch_expand(const std::vector<std::string>& paths);

// The folder below `out_dir` that `rel` names, or the refusal when `rel` is absolute or climbs out.
Result<std::filesystem::path> target_folder(const std::filesystem::path& out_dir, const std::string& rel);

// The highest counter a copy's name gets before the file is given up.
inline constexpr std::size_t kMaxCopyNumber = 10'000;

// The first free name for a copy named `name` in `folder`: the name itself, then "{stem}2.{ext}",
// "{stem}3.{ext}", …; a name is taken while anything of that path exists or `written` holds it. A
// name that would pass the file name limit is cut before its tag (fit_file_name). The chosen path is
// added to `written`. The error, for that file alone: a path the system cannot look up (too long, a
// folder it may not read) or no free counter up to kMaxCopyNumber.
Result<std::filesystem::path> free_name(const std::filesystem::path& folder, const std::string& name,
                                        std::unordered_set<std::string>& written);

// What a run writes for a document with pages (a PDF, a scan, a picture): its text as a masked copy
// (as for every other document), a blacked-out copy of its pages, or both. "batch_start" takes it as
// "paged": "text" (when absent), "redacted" or "both".
enum class PagedCopy { Text, Redacted, Both };
std::optional<PagedCopy> paged_copy_from_name(std::string_view name);

struct BatchOptions {
    std::string out_dir;  // the page's outDir: empty to write beside each source
    PagedCopy paged = PagedCopy::Text;
    std::size_t workers = 0;  // files worked on at once; 0: batch_workers
};

// How many files a run works on at once: one per core, at most MAX_BATCH_WORKERS, at most `files`.
inline constexpr std::size_t MAX_BATCH_WORKERS = 8;
std::size_t batch_workers(std::size_t files);

// What the workers of one run share: where copies go, the names taken, and the turn for masked copies
// (they share the session mapping).
struct BatchRun {
    std::optional<std::filesystem::path> out_dir;
    PagedCopy paged = PagedCopy::Text;
    std::mutex names_mutex;
    std::unordered_set<std::string> written;
    std::mutex masked_turn;
};

// One worker's detection: a copy of the window's detection settings as the run starts (dictionary,
// kinds, whitelist, rules), with the loaded recogniser and OCR models shared, so that workers detect
// side by side and the window's engine stays free. A recogniser that cannot be shared leaves the
// worker detecting with the window's engine, under its lock.
class BatchDetector {
public:
    explicit BatchDetector(AppState& state);
    Result<std::vector<Span>> detect(const OfficeDoc& doc);
    Result<std::vector<Span>> detect_text(std::string_view text, bool compact);
    // Detection of the Office packages embedded in a document being masked.
    DetectEmbedded embedded(bool strict);
    // The OCR models, loaded when the run began or since.
    std::shared_ptr<ocr::Ocr> ocr_models();

private:
    AppState& state_;
    std::optional<Engine> own_;
};

// One file of a run: the "done" item, or the message its row shows. The done item has, besides the
// keys every item has: "redacted_out" (the blacked-out copy, when one was written; "out" is the masked
// copy when there is one, else the blacked-out copy), "unread" (with a blacked-out copy: the text
// boxes recognition could not read, painted too) and "notice" (what the masked copy left out or
// painted in pictures), when there is one.
Result<nlohmann::ordered_json> batch_one(AppHandle& app, std::size_t index, const BatchJob& job,
                                         BatchDetector& detector, BatchRun& run);

// The body of a run: the jobs on batch_workers threads (each file's "running" item, then its result),
// then "batch-done".
void batch_worker(AppHandle& app, const std::vector<BatchJob>& jobs, const BatchOptions& options);

}  // namespace quorl::desktop
