// What the application asks of its shell: paths, events, clipboard, notifications, file dialogs,
// global shortcuts, and the threads that commands and background work run on.
//
// The GTK shell implements it; tests use a fake. Everything here may be called from any thread
// unless said otherwise; the shell moves work that belongs to its main loop there itself.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/updater.h"
#include "quorl/error.h"

namespace quorl::desktop {

struct AppState;

// A global shortcut: its label as the user sees it and the key it binds.
struct Shortcut {
    std::string_view label;        // "Ctrl+Alt+M"
    std::string_view accelerator;  // "<Ctrl><Alt>M"

    bool operator==(const Shortcut& other) const { return label == other.label; }
};

inline constexpr Shortcut MASK_SHORTCUT{"Ctrl+Alt+M", "<Ctrl><Alt>M"};
inline constexpr Shortcut RESTORE_SHORTCUT{"Ctrl+Alt+R", "<Ctrl><Alt>R"};

struct FileFilter {
    std::string name;                     // "Word 文档"
    std::vector<std::string> extensions;  // without the dot: "docx"
};

struct DialogOptions {
    std::string title;
    std::optional<std::filesystem::path> folder;  // where the dialog opens
    std::string file_name;                        // proposed name (save dialogs)
    std::vector<FileFilter> filters;
};

class AppHandle {
public:
    virtual ~AppHandle() = default;

    virtual AppState& state() = 0;

    // The command line, program name first.
    virtual std::vector<std::string> args() const = 0;

    // The path resolver: nothing when a directory cannot be named.
    virtual std::optional<std::filesystem::path> app_data_dir() const = 0;
    virtual std::optional<std::filesystem::path> app_log_dir() const = 0;
    virtual std::optional<std::filesystem::path> resource_dir() const = 0;

    // Sends a named event with a JSON payload to every listener of the page. Never fails; an event
    // that cannot be delivered is dropped.
    virtual void emit(std::string_view event, const nlohmann::ordered_json& payload) = 0;

    // Clipboard text. Reading answers nothing when the clipboard holds no text or cannot be read.
    virtual std::optional<std::string> clipboard_read_text() = 0;
    virtual bool clipboard_write_text(const std::string& text) = 0;

    // A desktop notification; one that cannot be shown is ignored.
    virtual void notify(const std::string& title, const std::string& body) = 0;

    // File dialogs. Each blocks the calling thread until the user answers and must not be called
    // from the shell's main thread. A cancelled dialog answers nothing (or an empty list).
    virtual std::optional<std::filesystem::path> pick_file(const DialogOptions& options) = 0;
    virtual std::vector<std::filesystem::path> pick_files(const DialogOptions& options) = 0;
    virtual std::optional<std::filesystem::path> pick_folder(const DialogOptions& options) = 0;
    virtual std::optional<std::filesystem::path> save_file(const DialogOptions& options) = 0;

    // Binds a global shortcut; the error text says why it could not be bound.
    virtual Result<void> register_shortcut(const Shortcut& shortcut) = 0;

    // Runs a job on the command thread, in order with the commands that answer at once.
    virtual void run_in_order(std::function<void()> job) = 0;
    // Runs a job on the task pool.
    virtual void spawn_task(std::function<void()> job) = 0;
    // Starts a plain thread for long background work (the model loader). The handle asks it to stop
    // and waits for it before it lets go of the state, so the thread never outlives what it uses.
    virtual void start_background(std::function<void(std::stop_token)> job) = 0;
    // Starts a plain thread for work that lasts until the application ends (the report timer): it is
    // asked to stop, and waited for, when the handle lets go of the state, but nothing that waits for
    // the background work to finish waits for it.
    virtual void start_lasting(std::function<void(std::stop_token)> job) { start_background(std::move(job)); }

    // Closes the window for good, without asking the page again (the page asked the user first).
    // A handle without a window does nothing.
    virtual void close_window() {}

    // Where updates come from and where they go: by default the built-in feed and key and the folder
    // of the running executable.
    virtual update::Settings updater_settings() const { return update::default_settings(); }
    // Replaces the running process with the program at `exe`, given the same arguments. Answers only
    // when it could not be started.
    virtual Result<void> restart(const std::filesystem::path& exe);
};

}  // namespace quorl::desktop
