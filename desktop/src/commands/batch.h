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
// Runs. "batch_start" starts one worker for the list; a second start while it runs is refused. For
// each file the worker opens it on the same road as the document session, detects with the current
// settings (uncertain hits only in strict mode), writes the masked copy through the session mapping
// and reports it in a "batch-item" event; "batch-done" closes the run. A file that fails, the reader
// throwing included, is reported in its own item and the run goes on. A cancel request is looked at
// before each file, so the file in hand is always finished. Copies are written atomically, never
// over an existing file (so never over a source), and a copy's folder below the output folder comes
// from the page's `rel`, which is refused when it is absolute or climbs out of the output folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "quorl/error.h"

namespace quorl::desktop {

class AppHandle;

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

// One file of a run: the "done" item, or the message its row shows.
Result<nlohmann::ordered_json> batch_one(AppHandle& app, std::size_t index, const BatchJob& job,
                                         const std::optional<std::filesystem::path>& out_dir,
                                         std::unordered_set<std::string>& written);

// The body of the worker thread: every job in order, then "batch-done".
void batch_worker(AppHandle& app, const std::vector<BatchJob>& jobs, const std::string& out_dir);

}  // namespace quorl::desktop
