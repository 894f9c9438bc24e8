// An AppHandle without a window: directories under a temporary folder, recorded events,
// notifications and shortcut registrations, a clipboard the test sets and reads, and the real
// command thread and task pool.
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app/app_handle.h"
#include "app/background.h"
#include "app/startup.h"
#include "app/state.h"
#include "commands/commands.h"
#include "commands/dispatch.h"

namespace quorl::desktop::testing {

// Polls until test() holds or `seconds` have passed; answers whether it held. Generous by default: the
// suite must pass while another build loads the same cores, and a condition that holds ends the wait.
template <class Test>
bool eventually(Test&& test, int seconds = 60) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!test()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class FakeHandle : public AppHandle {
public:
    explicit FakeHandle(std::filesystem::path root, std::vector<std::string> args = {"quorl"})
        : root_(std::move(root)), args_(std::move(args)), state_(make_state()), dispatcher_(*this, 2) {}

    // Shortcut labels that register_shortcut refuses.
    std::vector<std::string> refused_shortcuts;
    std::vector<std::string> shortcut_attempts;
    std::vector<std::pair<std::string, nlohmann::ordered_json>> events;
    // The clipboard: nothing is a clipboard without text. Writes are counted.
    std::optional<std::string> clipboard;
    int clipboard_writes = 0;
    // Every notification shown, as (title, body).
    std::vector<std::pair<std::string, std::string>> notifications;
    Dispatcher& dispatcher() { return dispatcher_; }

    // The events recorded so far, copied under the lock: worker threads may still be emitting.
    std::vector<std::pair<std::string, nlohmann::ordered_json>> recorded() {
        std::lock_guard lock(mutex_);
        return events;
    }
    // Waits until `count` events of that name have been recorded (at most `seconds`); answers the
    // payload of the last of them, or nothing on time-out.
    std::optional<nlohmann::ordered_json> wait_for(std::string_view name, std::size_t count = 1, int seconds = 60) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (true) {
            {
                std::lock_guard lock(mutex_);
                std::size_t seen = 0;
                for (const auto& [event, payload] : events)
                    if (event == name && ++seen == count) return payload;
            }
            if (std::chrono::steady_clock::now() > until) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // File dialogs: each one opened is recorded with its kind ("open", "open-many", "folder",
    // "save") and takes the next queued answer; none queued is a cancelled dialog.
    struct Dialog {
        std::string kind;
        DialogOptions options;
    };
    std::vector<Dialog> dialogs;
    std::deque<std::vector<std::filesystem::path>> dialog_answers;
    void answer_next_dialog(std::filesystem::path chosen) { dialog_answers.push_back({std::move(chosen)}); }

    AppState& state() override { return *state_; }
    std::vector<std::string> args() const override { return args_; }
    std::optional<std::filesystem::path> app_data_dir() const override { return root_ / "data"; }
    std::optional<std::filesystem::path> app_log_dir() const override { return root_ / "data" / "logs"; }
    std::optional<std::filesystem::path> resource_dir() const override { return root_ / "resources"; }
    void emit(std::string_view event, const nlohmann::ordered_json& payload) override {
        {
            std::lock_guard lock(mutex_);
            events.emplace_back(std::string(event), payload);
        }
        if (on_emit) on_emit(event);
    }
    // Called after each event is recorded, on the thread that emitted it: a test acts as the page
    // would on hearing it.
    std::function<void(std::string_view event)> on_emit;
    std::optional<std::string> clipboard_read_text() override {
        std::lock_guard lock(mutex_);
        return clipboard;
    }
    bool clipboard_write_text(const std::string& text) override {
        std::lock_guard lock(mutex_);
        clipboard = text;
        ++clipboard_writes;
        return true;
    }
    void notify(const std::string& title, const std::string& body) override {
        std::lock_guard lock(mutex_);
        notifications.emplace_back(title, body);
    }
    std::optional<std::filesystem::path> pick_file(const DialogOptions& o) override { return first(dialog("open", o)); }
    std::vector<std::filesystem::path> pick_files(const DialogOptions& o) override { return dialog("open-many", o); }
    std::optional<std::filesystem::path> pick_folder(const DialogOptions& o) override {
        return first(dialog("folder", o));
    }
    std::optional<std::filesystem::path> save_file(const DialogOptions& o) override { return first(dialog("save", o)); }
    Result<void> register_shortcut(const Shortcut& shortcut) override {
        shortcut_attempts.emplace_back(shortcut.label);
        for (const auto& r : refused_shortcuts)
            if (r == shortcut.label) return fail("已被占用");
        return {};
    }
    void run_in_order(std::function<void()> job) override { dispatcher_.run_in_order(std::move(job)); }
    void spawn_task(std::function<void()> job) override { dispatcher_.spawn_task(std::move(job)); }
    void start_background(std::function<void(std::stop_token)> job) override { background_.start(std::move(job)); }

    // Updates: a feed nobody serves unless the test sets one, and restarts recorded instead of done.
    update::Settings update_settings{"http://127.0.0.1:9/update/latest.json", "", {}, "quorl", true};
    std::vector<std::filesystem::path> restarts;
    std::optional<std::string> refuse_restart;  // the error a restart answers
    update::Settings updater_settings() const override { return update_settings; }
    Result<void> restart(const std::filesystem::path& exe) override {
        std::lock_guard lock(mutex_);
        restarts.push_back(exe);
        if (refuse_restart) return fail(*refuse_restart);
        return {};
    }

    // Waits for the background threads (the model loader) to finish.
    void join_background() { background_.stop_and_join(); }

private:
    std::vector<std::filesystem::path> dialog(const char* kind, const DialogOptions& options) {
        std::lock_guard lock(mutex_);
        dialogs.push_back({kind, options});
        if (dialog_answers.empty()) return {};
        auto chosen = std::move(dialog_answers.front());
        dialog_answers.pop_front();
        return chosen;
    }
    static std::optional<std::filesystem::path> first(const std::vector<std::filesystem::path>& chosen) {
        if (chosen.empty()) return std::nullopt;
        return chosen.front();
    }

    std::filesystem::path root_;
    std::vector<std::string> args_;
    std::unique_ptr<AppState> state_;
    std::mutex mutex_;
    Dispatcher dispatcher_;
    BackgroundThreads background_;  // last: its threads stop before anything they use goes
};

// One call straight through the command table, on the calling thread: the name looked up exactly,
// the arguments checked, the body run.
inline Answer call_command(AppHandle& app, std::string_view name,
                           const nlohmann::json& args = nlohmann::json::object()) {
    const Command* command = find_command(name);
    if (!command) return fail(unknown_command_message(name));
    return run_command(app, *command, args);
}

// A fresh empty folder under the system's temporary directory, removed with the object.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorl-desktop-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Runs `check` in a child process that cannot write where only root could (as the user "nobody" when
// the tests run as root), and answers its result: true when `check` answered true. For what a user
// without write permission meets; the parent's own permissions are unchanged.
inline bool as_unprivileged_user(const std::function<bool()>& check) {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A whole file's bytes ("" when it cannot be read).
inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes `bytes` to `p`, making its folder first.
inline void write_file(const std::filesystem::path& p, std::string_view bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// The permission bits of a file (0 when it cannot be read).
inline unsigned permissions(const std::filesystem::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return 0;
    return st.st_mode & 0777;
}

// A span record as the page sends it.
inline nlohmann::json span(std::size_t start, std::size_t end, const char* kind) {
    return {{"start", start}, {"end", end}, {"kind", kind}, {"source", "Rule"}};
}

}  // namespace quorl::desktop::testing
