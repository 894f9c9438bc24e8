// The GTK shell: the one window with its web view, the page's assets, the command bridge, events,
// dropped files, and the platform facilities the application asks for (AppHandle).
#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "app/app_handle.h"
#include "app/background.h"
#include "app/state.h"
#include "commands/dispatch.h"

namespace quorl::desktop::shell {

class GtkShell final : public AppHandle {
public:
    GtkShell(std::unique_ptr<AppState> state, std::vector<std::string> args);

    // Creates the window and the web view. Answers an error when they cannot be built.
    Result<void> build();
    // Loads the page and shows the window.
    void show();
    // Another start of the application handed over its command line: the window comes to the front
    // and opens the file it names, if any. Main thread only.
    void take_over_start(std::optional<std::filesystem::path> file);

    GtkWindow* window() const { return window_; }
    WebKitWebView* web_view() const { return web_view_; }
    int refused_navigations() const { return refused_navigations_.load(); }

    // AppHandle
    AppState& state() override { return *state_; }
    std::vector<std::string> args() const override { return args_; }
    std::optional<std::filesystem::path> app_data_dir() const override;
    std::optional<std::filesystem::path> app_log_dir() const override;
    std::optional<std::filesystem::path> resource_dir() const override;
    void emit(std::string_view event, const nlohmann::ordered_json& payload) override;
    std::optional<std::string> clipboard_read_text() override;
    bool clipboard_write_text(const std::string& text) override;
    void notify(const std::string& title, const std::string& body) override;
    std::optional<std::filesystem::path> pick_file(const DialogOptions& options) override;
    std::vector<std::filesystem::path> pick_files(const DialogOptions& options) override;
    std::optional<std::filesystem::path> pick_folder(const DialogOptions& options) override;
    std::optional<std::filesystem::path> save_file(const DialogOptions& options) override;
    Result<void> register_shortcut(const Shortcut& shortcut) override;
    void run_in_order(std::function<void()> job) override { dispatcher_.run_in_order(std::move(job)); }
    void spawn_task(std::function<void()> job) override { dispatcher_.spawn_task(std::move(job)); }
    void start_background(std::function<void(std::stop_token)> job) override { background_.start(std::move(job)); }
    void close_window() override;

private:
    static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
    static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                      gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self);
    static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer);
    static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer);

    // Files dragged onto the window from other programs.
    static gboolean on_drag_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer self);
    static void on_drag_leave(GtkWidget* widget, GdkDragContext* context, guint time, gpointer self);
    static gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer self);
    static void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data,
                                      guint, guint time, gpointer self);
    bool takes_drag(GtkWidget* widget, GdkDragContext* context) const;

    // Closing: the page is asked first ("close-requested") and closes the window itself once nothing
    // unsaved is left ("quit"). A page that has no listener, is gone, or has not answered a request
    // for a while does not keep the window open.
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static void on_close_asked(GObject* view, GAsyncResult* result, gpointer self);

    std::vector<std::filesystem::path> run_file_dialog(GtkFileChooserAction action, const DialogOptions& options,
                                                       bool multiple);

    std::unique_ptr<AppState> state_;
    std::vector<std::string> args_;
    std::optional<std::filesystem::path> user_data_;
    std::optional<std::filesystem::path> resources_;
    Dispatcher dispatcher_;

    GtkWindow* window_ = nullptr;
    WebKitWebView* web_view_ = nullptr;
    std::atomic<int> refused_navigations_{0};

    // Close state, touched on the main thread only.
    bool may_close_ = false;
    bool close_heard_ = false;
    std::optional<std::chrono::steady_clock::time_point> close_asked_;

    // Drag state, touched on the main thread only.
    bool dragging_ = false;
    bool dropping_ = false;
    bool leave_pending_ = false;

    // Last: the model loader stops before anything it uses goes (the running application ends with
    // _exit and never destroys the shell, so there it just ends with the process).
    BackgroundThreads background_;
};

}  // namespace quorl::desktop::shell
