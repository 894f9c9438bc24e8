// The open document and the files written from it: opening (dialog, path, the start-up file),
// closing, masked and blacked-out copies, and restored copies of masked files.
//
// At most one document is open at a time; it lives in the state's open_doc with the path it was
// opened from, immutable: commands take it out and work on it without holding the lock. Reading a file never holds the
// engine lock: only the OCR models are taken from the engine (a shared handle), so detection and every command that
// answers at once keep running while a long document is read. Opens are serialised among themselves; the one that
// finishes last stays open, and a failed open leaves the open document as it was.
//
// Every written file goes through a temporary file in the target folder and a rename, so the target
// is never half-written, and is refused when it is the source file itself, whether by the same path
// or by another name of the same file (a hard or symbolic link). Restored copies hold real values and
// are created readable by the owner only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app_handle.h"
#include "commands/commands.h"
#include "quorl/engine.h"
#include "quorl/office.h"

namespace quorl::desktop {

class AppHandle;
struct AppState;

inline constexpr std::string_view NO_OPEN_FILE = "没有打开的文件";
inline constexpr std::string_view WOULD_OVERWRITE = "不能覆盖原文件，请换一个文件名";
inline constexpr std::string_view NO_PLACEHOLDERS =
    "这个文件里没有找到映射表里的占位符。映射表只在本次打开应用期间有效。";

// The extension of a kind's output format: docx, xlsx, pptx, txt, docx, docx.
std::string_view kind_output_ext(FileKind kind);

// A path as text for the page: bytes that are not UTF-8 become U+FFFD.
std::string display_path(const std::filesystem::path& path);

// A path as text that the page can hand back: the path itself when it is UTF-8, else a "file://"
// address of its bytes (every byte outside unreserved ASCII and "/" percent-encoded), so that a file
// named in another encoding (GBK) is found again. path_from_token reads either form back; an address
// whose bytes are UTF-8 is no token of ours and is taken as the path it spells.
std::string path_token(const std::filesystem::path& path);
std::filesystem::path path_from_token(std::string_view token);

// The FileInfo record of an opened document: name, kind, text, converted_from, export_ext, ocr,
// redactable, pages, and unread: the [page, [x0, y0, x1, y1]] of every box of text recognition could
// not read with confidence (their index in this list is what "export_redacted" takes in keep).
nlohmann::ordered_json file_info(const std::filesystem::path& path, const OfficeDoc& doc);

// The extension of a masked or restored copy: the kind's output format for a converted input or a
// source without a (UTF-8) extension, else the source's own extension with its letter case.
std::string export_ext(const std::filesystem::path& source, const OfficeDoc& doc);

// The longest file name Linux file systems take, in bytes.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// `core` followed by `suffix`, the core cut at a character boundary and marked with "…" when the
// whole would be longer than `max_bytes` (a core already ending in "…" is cut again, marked once).
std::string fit_file_name(std::string_view core, std::string_view suffix, std::size_t max_bytes);

// The proposed output: the source's folder and "{stem}（{tag}）.{ext}", earlier tags taken off the
// stem first (（脱敏）, then （还原）, then （涂黑）, each as often as it repeats at the end); a stem
// too long for the file name limit is cut (fit_file_name).
struct ProposedName {
    std::filesystem::path folder;  // empty when the source has none
    std::string file_name;
};
ProposedName sibling(const std::filesystem::path& source, std::string_view tag, std::string_view ext);

// True when writing to `chosen` would replace `source`: the same components (repeated separators and
// "." do not count), or the same existing file (device and inode: links, "..", other spellings).
bool would_replace(const std::filesystem::path& chosen, const std::filesystem::path& source);

// The filter of the document dialogs: "Word / Excel / PPT / PDF / 图片 / 文本" with every extension
// the engine opens.
FileFilter document_filter();

// The open dialog for documents with its filter of the 20 supported extensions; none when cancelled.
std::optional<std::filesystem::path> pick(AppHandle& app, std::string title);

// Whether files can be created in the folder (not on a read-only disk, write permission).
bool folder_writable(const std::filesystem::path& folder);
// The folder a save dialog opens in for a copy of a source in `folder`: that folder when a copy can be
// written there, else the user's documents folder (文档, Documents) or home folder.
std::filesystem::path folder_to_propose(const std::filesystem::path& folder);

// The save dialog in the source's folder (folder_to_propose) with the proposed name; titled "保存脱敏后的文件" for the
// tag 脱敏 and "保存还原后的文件" for any other.
std::optional<std::filesystem::path> save_as(AppHandle& app, const std::filesystem::path& source, std::string_view tag,
                                             std::string_view ext);

// Opens the file and makes it the open document; answers its FileInfo or the reader's whole message
// chain.
Answer load_file(AppHandle& app, const std::filesystem::path& path);

// Reads a masked file (no OCR), puts the session mapping's placeholders back and saves the copy where
// the user chooses; answers FileResult, null when the dialog was cancelled, or the message.
Answer restore_at(AppHandle& app, const std::filesystem::path& path);

// Detection of the Office packages embedded in a document being masked. Nobody reviews their hits,
// so uncertain ones count only in strict mode, as in a batch. With an engine the caller holds; with
// the state, the window's engine is locked for each embedded package alone.
DetectEmbedded embedded_detection(Engine& engine, bool strict);
DetectEmbedded embedded_detection(AppState& state);

// How often masked_copy writes a copy on a snapshot before it writes holding the mapping.
inline constexpr int MASKED_COPY_ATTEMPTS = 3;

// The masked copy of `doc` (OfficeDoc::write_masked) through the session mapping, without holding the
// mapping while it is written: on a snapshot, put back when nobody changed the mapping meanwhile and
// written again otherwise (after MASKED_COPY_ATTEMPTS tries, holding the mapping). Placeholders
// handed out before a failure stay in the session mapping, as with write_masked.
Result<MaskedCopy> masked_copy(AppState& state, const OfficeDoc& doc, std::span<const Span> spans,
                               const DetectEmbedded& detect);

// The notices of a masked copy as one text for the page ("；" between them); empty when there are none.
std::string notice_text(const std::vector<std::string>& notices);

// Pages: the requested width held to 200 … 2400 pixels; the folder "reveal" shows (the path when it
// is a folder, else its parent).
std::uint32_t clamp_page_width(std::uint64_t width);
std::filesystem::path folder_to_reveal(const std::filesystem::path& path);

}  // namespace quorl::desktop
