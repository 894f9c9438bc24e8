// The one state of the running application, shared by every command, the set-up hook, the
// shortcut handler and the background threads.
//
// Each part has its own lock, and no long work holds one that a quick command needs: the open
// document is taken out as a shared pointer; exports, restores and batch copies work on a snapshot of
// the session mapping and put it back only when nobody changed the mapping meanwhile (Locked); batch
// workers detect with engines of their own. Where two locks are held together the order is: model
// error before session mapping before dictionary text; session mapping before the mapping on file;
// session mapping before engine (a copy written holding the mapping, after its tries on a snapshot,
// detects the packages embedded in it). No lock is held while the open document's is taken, and
// changes of the user's settings never wait for the engine (EngineSlot).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/locked.h"
#include "app/updater.h"
#include "app/version.h"
#include "quorl/engine.h"
#include "quorl/kinds.h"
#include "quorl/mapping.h"
#include "quorl/office.h"

namespace quorl::desktop {

// The document that is open in the masking view, with the path it was opened from.
struct OpenDocument {
    std::filesystem::path path;
    OfficeDoc doc;
};

// The engine behind its lock, and the changes of the user's settings that wait for it. A detection
// holds the engine for as long as it runs (seconds for a long text with the recogniser), and a
// command that only changes settings (dictionary, whitelist, rules, kinds) must not wait that long:
// its change is made at once when the engine is free, and otherwise queued and made, in the order
// given, by whoever takes the engine next, before any work on it. So every detection that starts
// after a change was given runs with it, and the one running goes on with what it started with.
class EngineSlot {
public:
    using Change = std::move_only_function<void(Engine&)>;

    explicit EngineSlot(Engine engine) : engine_(std::move(engine)) {}

    // The engine, held until the guard goes, with every queued change made.
    Locked<Engine>::Guard lock();
    // Makes the change now when nobody holds the engine, else queues it. Never waits for a holder.
    void change(Change change);

private:
    void make_queued(Engine& engine);

    Locked<Engine> engine_;
    std::mutex queue_mutex_;
    std::vector<Change> queued_;
};

// The OCR models while the loader works on them: a scan opened before they are in the engine (a file
// named on the command line opens as the window starts) waits for their load to end instead of
// failing for want of them.
class OcrLoad {
public:
    // The loader is about to load them (called before its thread starts).
    void begin();
    // Their load has ended, loaded or failed; every waiter goes on.
    void end();
    // Waits while a load is under way, at most `limit`; true when one was waited for.
    bool wait(std::chrono::milliseconds limit);
    // How many callers are waiting in wait() now (a test waits for a waiter before it ends the load).
    std::size_t waiting();

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool loading_ = false;
    std::size_t waiting_ = 0;
};

struct AppState {
    explicit AppState(Engine engine_value) : engine(std::move(engine_value)) {}

    EngineSlot engine;
    // The reversible mapping of this run: every replacement handed out by masking, and the user's own.
    Locked<mask::Mapping> session_mapping;
    // The entries a mapping file holds: those saved by the last export and those read by imports.
    // An entry of the session mapping that is not here (or here with another value) would be lost
    // with the window, so closing and emptying ask first.
    Locked<std::map<std::string, std::string, std::less<>>> mapping_on_file;
    // The open document, immutable once opened: a command takes the pointer under the lock and works
    // on the document without it, so rendering a page or writing a copy never holds up a command.
    Locked<std::shared_ptr<const OpenDocument>> open_doc;
    Locked<std::optional<std::string>> model_error;
    Locked<std::string> dict_text;
    Locked<std::optional<std::filesystem::path>> pending_file;
    // The update found by the last check, until an install takes it.
    Locked<std::optional<update::Offer>> pending_update;
    // The labels of the global shortcuts that could not be bound (another program, or another window
    // of this application, holds them).
    Locked<std::vector<std::string>> unbound_shortcuts;

    OcrLoad ocr_load;
    std::atomic<bool> model_ready{false};
    std::atomic<bool> strict_mode{false};
    std::atomic<bool> batch_running{false};
    std::atomic<bool> batch_cancel_flag{false};
};

// An engine that detects as `engine` does (dictionary, kinds, whitelist, rules, thresholds, OCR
// models), with a view of its recogniser when it is a SharedRecogniser (none otherwise): detection on
// another thread, beside the window's.
Engine detection_copy(const Engine& engine);

// Lines of a dictionary text that are not empty after trimming white space.
std::size_t dict_entry_count(std::string_view dict_text);

// The number of session mapping entries that no mapping file holds with the same value.
std::size_t unsaved_mapping_entries(AppState& state);

// The "status" answer: version, shortcuts, model_ready, model_error, mapping_count, dict_count,
// then mapping_unsaved (unsaved_mapping_entries), shortcuts_unbound (labels not bound) and
// feedback_page (where feedback is sent by hand, a setting of the build).
nlohmann::ordered_json status(AppState& state);

// The open document (null when none), held by the caller as long as it needs it.
std::shared_ptr<const OpenDocument> open_document(AppState& state);

// False only when a document whose lines must not be read as one is open (a presentation:
// OfficeDoc::joins_wrapped_lines) and `text` is exactly its text. The wrapped lines of plain text, of
// Word paragraphs and sheet rows, and of a PDF's or a scan's pages are joined, as in any pasted text.
bool compact_allowed(const OpenDocument* doc, std::string_view text);

// The one way the application runs detection on a text. The error is the engine error's outermost
// message; a detection whose stop was requested (a newer text overtook it) ends with code Cancelled.
Result<std::vector<Span>> detect_spans(AppState& state, std::string_view text, std::stop_token stop = {});

}  // namespace quorl::desktop
