// The one state of the running application, shared by every command, the set-up hook, the
// shortcut handler and the background threads.
//
// Each part has its own lock so that long work on one part (opening a document under the engine
// lock, a batch run) does not block the others. Where two locks are held together the order is:
// engine before session mapping; open document before session mapping; model error before session
// mapping before dictionary text; session mapping before the mapping on file. Detection on a text
// releases the open-document lock before it takes the engine lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/locked.h"
#include "app/updater.h"
#include "quorl/engine.h"
#include "quorl/kinds.h"
#include "quorl/mapping.h"
#include "quorl/office.h"

namespace quorl::desktop {

// The application version shown by the status and written to the log at start.
inline constexpr std::string_view VERSION = "0.9.2";

// The document that is open in the masking view, with the path it was opened from.
struct OpenDocument {
    std::filesystem::path path;
    OfficeDoc doc;
};

struct AppState {
    explicit AppState(Engine engine_value) : engine(std::move(engine_value)) {}

    Locked<Engine> engine;
    // The reversible mapping of this run: every replacement handed out by masking, and the user's own.
    Locked<mask::Mapping> session_mapping;
    // The entries a mapping file holds: those saved by the last export and those read by imports.
    // An entry of the session mapping that is not here (or here with another value) would be lost
    // with the window, so closing and emptying ask first.
    Locked<std::map<std::string, std::string, std::less<>>> mapping_on_file;
    Locked<std::optional<OpenDocument>> open_doc;
    Locked<std::optional<std::string>> model_error;
    Locked<std::string> dict_text;
    Locked<std::optional<std::filesystem::path>> pending_file;
    // The update found by the last check, until an install takes it.
    Locked<std::optional<update::Offer>> pending_update;
    // The labels of the global shortcuts that could not be bound (another program, or another window
    // of this application, holds them).
    Locked<std::vector<std::string>> unbound_shortcuts;

    std::atomic<bool> model_ready{false};
    // From start-up until the model loader has loaded the OCR models or failed to: a scan opened in
    // that time (named on the command line, dropped at once) waits for them instead of being told
    // they are missing.
    std::atomic<bool> ocr_loading{false};
    std::atomic<bool> strict_mode{false};
    std::atomic<bool> batch_running{false};
    std::atomic<bool> batch_cancel_flag{false};
};

// Lines of a dictionary text that are not empty after trimming white space.
std::size_t dict_entry_count(std::string_view dict_text);

// The number of session mapping entries that no mapping file holds with the same value.
std::size_t unsaved_mapping_entries(AppState& state);

// The "status" answer: version, shortcuts, model_ready, model_error, mapping_count, dict_count,
// then mapping_unsaved (unsaved_mapping_entries) and shortcuts_unbound (labels not bound).
nlohmann::ordered_json status(AppState& state);

// False only when a Word, Excel or PowerPoint document is open and `text` is exactly its text: its
// paragraphs and cells must not be read as one (OfficeDoc::joins_wrapped_lines). The wrapped lines of
// plain text and of a PDF's or a scan's pages are joined, as in any pasted text.
bool compact_allowed(const std::optional<OpenDocument>& doc, std::string_view text);

// The one way the application runs detection on a text. The error is the engine error's outermost
// message.
Result<std::vector<Span>> detect_spans(AppState& state, std::string_view text);

}  // namespace quorl::desktop
