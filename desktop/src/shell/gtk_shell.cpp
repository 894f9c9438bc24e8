// The window, the web view and the bridge between the page and the commands.
#include "shell/gtk_shell.h"

#include <cstdlib>
#include <cstring>
#include <atomic>
#include <future>
#include <memory>
#include <variant>

#include <gdk/gdkx.h>
#include <keybinder.h>
#include <libnotify/notify.h>
#include <libsoup/soup.h>

#include "app/applog.h"
#include "app/clipboard.h"
#include "app/config.h"
#include "app/panic_hook.h"
#include "app/paths.h"
#include "commands/page_message.h"
#include "shell/assets.h"
#include "shell/bridge_script.h"
#include "shell/main_loop.h"

namespace quorl::desktop::shell {

namespace fs = std::filesystem;

namespace {

std::string app_origin() {
    const ShellConfig& c = shell_config();
    return std::string(c.scheme) + "://" + std::string(c.host);
}

bool is_app_uri(const char* uri) {
    if (!uri) return false;
    const std::string prefix = app_origin() + "/";
    return std::strncmp(uri, prefix.c_str(), prefix.size()) == 0;
}

// Answers a script message; must run on the main thread. Takes over the references held.
void send_reply(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& text) {
    JSCValue* value = jsc_value_new_string(context, text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
}

void finish_with(WebKitURISchemeRequest* request, guint status, const char* content_type, const unsigned char* data,
                 std::size_t size) {
    GInputStream* stream = g_memory_input_stream_new_from_data(data, static_cast<gssize>(size), nullptr);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_status(response, status, nullptr);
    // The headers replace what the response knew, the content type included: name it there too.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", content_type);
    soup_message_headers_append(headers, "Content-Security-Policy",
                                std::string(shell_config().content_security_policy).c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_response_set_content_type(response, content_type);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

GdkPixbuf* logo_pixbuf() {
    const assets::Asset* logo = assets::find("logo.png");
    if (!logo) return nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    GdkPixbuf* pixbuf = nullptr;
    if (gdk_pixbuf_loader_write(loader, logo->data, logo->size, nullptr) && gdk_pixbuf_loader_close(loader, nullptr)) {
        pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
        if (pixbuf) g_object_ref(pixbuf);
    } else {
        gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
    return pixbuf;
}

const char* env_or_null(const char* name) { return std::getenv(name); }

fs::path own_executable(const std::vector<std::string>& args) {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) return exe;
    return args.empty() ? fs::path() : fs::absolute(args.front(), ec);
}

}  // namespace

GtkShell::GtkShell(std::unique_ptr<AppState> state, std::vector<std::string> args)
    : state_(std::move(state)), args_(std::move(args)),
      user_data_(user_data_dir(env_or_null("XDG_DATA_HOME"), env_or_null("HOME"))),
      resources_(resource_dir_for(own_executable(args_))), dispatcher_(*this) {}

std::optional<fs::path> GtkShell::app_data_dir() const { return app_data_dir_from(user_data_); }
std::optional<fs::path> GtkShell::app_log_dir() const { return app_log_dir_from(user_data_); }
std::optional<fs::path> GtkShell::resource_dir() const { return resources_; }

Result<void> GtkShell::build() {
    const ShellConfig& config = shell_config();

    // Site data (the page's local storage) lives beside the application's own data.
    WebKitWebsiteDataManager* data_manager = nullptr;
    if (auto data = app_data_dir()) {
        const fs::path cache = fs::path(g_get_user_cache_dir()) / config.identifier;
        data_manager = webkit_website_data_manager_new("base-data-directory", (*data / "webview").c_str(),
                                                       "base-cache-directory", (cache / "webview").c_str(), nullptr);
    } else {
        data_manager = webkit_website_data_manager_new_ephemeral();
    }
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data_manager);
    g_object_unref(data_manager);
    const std::string scheme(config.scheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_scheme_request, this, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                          scheme.c_str());

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, "quorl", nullptr))
        return fail("无法注册命令通道");
    g_signal_connect(content, "script-message-with-reply-received::quorl", G_CALLBACK(on_script_message), this);
    WebKitUserScript* bridge = webkit_user_script_new(BRIDGE_SCRIPT, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, bridge);
    webkit_user_script_unref(bridge);

    WebKitSettings* settings = webkit_settings_new_with_settings(
        "javascript-can-access-clipboard", TRUE, "enable-developer-extras", std::getenv("QUORL_DEVTOOLS") != nullptr,
        "allow-file-access-from-file-urls", FALSE, "allow-universal-access-from-file-urls", FALSE,
        "enable-back-forward-navigation-gestures", FALSE, nullptr);

    web_view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                             content, "settings", settings, nullptr));
    g_object_unref(context);
    g_object_unref(content);
    g_object_unref(settings);

    g_signal_connect(web_view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(web_view_, "permission-request", G_CALLBACK(on_permission_request), this);
    g_signal_connect(web_view_, "context-menu", G_CALLBACK(on_context_menu), this);

    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    if (config.window.file_drop) {
        // The window, not the view, is the drop target: the view's own drop handling would load a
        // dropped file in place of the page. Drags therefore reach the page only as events.
        gtk_drag_dest_unset(GTK_WIDGET(web_view_));
        static const GtkTargetEntry uri_list{const_cast<gchar*>("text/uri-list"), 0, 0};
        GtkWidget* w = GTK_WIDGET(window_);
        gtk_drag_dest_set(w, static_cast<GtkDestDefaults>(0), &uri_list, 1, GDK_ACTION_COPY);
        g_signal_connect(w, "drag-motion", G_CALLBACK(on_drag_motion), this);
        g_signal_connect(w, "drag-leave", G_CALLBACK(on_drag_leave), this);
        g_signal_connect(w, "drag-drop", G_CALLBACK(on_drag_drop), this);
        g_signal_connect(w, "drag-data-received", G_CALLBACK(on_drag_data_received), this);
    }
    gtk_window_set_title(window_, std::string(config.window.title).c_str());
    gtk_window_set_role(window_, std::string(config.window.label).c_str());
    gtk_window_set_default_size(window_, config.window.width, config.window.height);
    GdkGeometry geometry{};
    geometry.min_width = config.window.min_width;
    geometry.min_height = config.window.min_height;
    gtk_window_set_geometry_hints(window_, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    if (GdkPixbuf* icon = logo_pixbuf()) {
        gtk_window_set_icon(window_, icon);
        g_object_unref(icon);
    }
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(web_view_));
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    return {};
}

void GtkShell::show() {
    const std::string page = app_origin() + "/" + std::string(shell_config().window.page);
    webkit_web_view_load_uri(web_view_, page.c_str());
    gtk_widget_show_all(GTK_WIDGET(window_));
}

void GtkShell::take_over_start(std::optional<fs::path> file) {
    GtkWidget* widget = GTK_WIDGET(window_);
    if (GdkWindow* gdk = gtk_widget_get_window(widget); gdk && GDK_IS_X11_WINDOW(gdk))
        gtk_window_present_with_time(window_, gdk_x11_get_server_time(gdk));
    else gtk_window_present(window_);
    if (!file) return;
    *state_->pending_file.lock() = std::move(*file);
    emit("pending-file", nullptr);
}

// ---- Closing -----------------------------------------------------------------------------------

namespace {
// How long a page may take to hear a close request before the next request closes without it.
constexpr std::chrono::seconds CLOSE_ANSWER_WAIT{3};
constexpr std::string_view CLOSE_REQUEST = "window.__quorl_emit(\"close-requested\", null)";
}  // namespace

gboolean GtkShell::on_delete(GtkWidget*, GdkEvent*, gpointer self_ptr) {
    auto* self = static_cast<GtkShell*>(self_ptr);
    if (self->may_close_) return FALSE;
    const auto now = std::chrono::steady_clock::now();
    if (self->close_asked_ && !self->close_heard_ && now - *self->close_asked_ > CLOSE_ANSWER_WAIT) return FALSE;
    self->close_asked_ = now;
    self->close_heard_ = false;
    webkit_web_view_evaluate_javascript(self->web_view_, CLOSE_REQUEST.data(),
                                        static_cast<gssize>(CLOSE_REQUEST.size()), nullptr, nullptr, nullptr,
                                        on_close_asked, self);
    return TRUE;
}

void GtkShell::on_close_asked(GObject* view, GAsyncResult* result, gpointer self_ptr) {
    auto* self = static_cast<GtkShell*>(self_ptr);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    const bool heard = value && jsc_value_is_number(value) && jsc_value_to_int32(value) > 0;
    if (value) g_object_unref(value);
    if (error) g_error_free(error);
    if (heard) {
        self->close_heard_ = true;
        return;
    }
    // Nobody in the page will ask the user (not loaded yet, or the page is gone): close now.
    self->may_close_ = true;
    gtk_window_close(self->window_);
}

void GtkShell::close_window() {
    post_to_main([this] {
        may_close_ = true;
        gtk_window_close(window_);
    });
}

// ---- Assets ----------------------------------------------------------------------------------

void GtkShell::on_scheme_request(WebKitURISchemeRequest* request, gpointer) {
    static const unsigned char empty[1] = {0};
    try {
        const char* uri = webkit_uri_scheme_request_get_uri(request);
        const assets::Asset* asset = nullptr;
        if (is_app_uri(uri)) asset = assets::find(webkit_uri_scheme_request_get_path(request));
        if (!asset) {
            finish_with(request, 404, "text/plain; charset=utf-8", empty, 0);
            return;
        }
        // Module scripts load only with a JavaScript content type.
        finish_with(request, 200, std::string(assets::content_type(asset->path)).c_str(), asset->data, asset->size);
    } catch (...) {
        report_panic(panic_info(std::current_exception()));
    }
}

// ---- Command bridge ----------------------------------------------------------------------------

gboolean GtkShell::on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                     gpointer self_ptr) {
    auto* self = static_cast<GtkShell*>(self_ptr);
    webkit_script_message_reply_ref(reply);
    JSCContext* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
    // Answers exactly once, from whichever thread finishes the call.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    auto answer = [reply, context, answered](const Result<std::string>& result) {
        if (answered->exchange(true)) return;
        std::string text = answer_text(result);
        post_to_main([reply, context, text = std::move(text)] { send_reply(reply, context, text); });
    };

    // Nothing thrown may leave a WebKit callback: a message that fails here is logged and answered
    // with an error, and the window goes on.
    try {
        char* raw = jsc_value_to_string(value);
        const std::string text = raw ? raw : "";
        g_free(raw);
        auto message = read_page_message(text);
        if (!message) {
            answer(std::unexpected(std::move(message.error())));
            return TRUE;
        }
        if (auto* call = std::get_if<InvokeMessage>(&*message)) {
            self->dispatcher_.invoke(call->command, std::move(call->args), answer);
        } else if (auto* write = std::get_if<ClipboardWriteMessage>(&*message)) {
            if (self->clipboard_write_text(write->text)) answer(std::string("null"));
            else answer(fail("无法写入剪贴板"));
        }
    } catch (...) {
        report_panic(panic_info(std::current_exception()));
        answer(fail(std::string(UNREADABLE_CALL)));
    }
    return TRUE;
}

void GtkShell::emit(std::string_view event, const nlohmann::ordered_json& payload) {
    // JSON with every non-ASCII character escaped is a valid script expression.
    std::string script =
        "window.__quorl_emit(" +
        nlohmann::json(std::string(event)).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + ", " +
        payload.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + ");";
    post_to_main([this, script = std::move(script)] {
        webkit_web_view_evaluate_javascript(web_view_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
    });
}

// ---- Navigation and permissions ------------------------------------------------------------------

gboolean GtkShell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer self_ptr) {
    auto* self = static_cast<GtkShell*>(self_ptr);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // The page never leaves its own files and opens no windows; links to the web go through the
    // desktop's opener by command.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_app_uri(uri)) {
        webkit_policy_decision_use(decision);
    } else {
        self->refused_navigations_.fetch_add(1);
        webkit_policy_decision_ignore(decision);
    }
    return TRUE;
}

gboolean GtkShell::on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    webkit_permission_request_deny(request);
    return TRUE;
}

gboolean GtkShell::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
    // Editing entries stay; navigation, link, image and download entries go.
    GList* items = g_list_copy(webkit_context_menu_get_items(menu));
    for (GList* i = items; i; i = i->next) {
        auto* item = static_cast<WebKitContextMenuItem*>(i->data);
        switch (webkit_context_menu_item_get_stock_action(item)) {
            case WEBKIT_CONTEXT_MENU_ACTION_COPY:
            case WEBKIT_CONTEXT_MENU_ACTION_CUT:
            case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
            case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
            case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
            case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
            case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
            case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
            case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT: break;
            case WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION:
                if (webkit_context_menu_item_is_separator(item)) break;
                [[fallthrough]];
            default: webkit_context_menu_remove(menu, item);
        }
    }
    g_list_free(items);
    return FALSE;
}

// ---- Dropped files --------------------------------------------------------------------------------

bool GtkShell::takes_drag(GtkWidget*, GdkDragContext* context) const {
    // Only files from other programs; a drag that starts inside the page is not a file.
    if (gtk_drag_get_source_widget(context)) return false;
    const GdkAtom uri_list = gdk_atom_intern_static_string("text/uri-list");
    for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next)
        if (GDK_POINTER_TO_ATOM(t->data) == uri_list) return true;
    return false;
}

gboolean GtkShell::on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time,
                                  gpointer self_ptr) {
    auto* self = static_cast<GtkShell*>(self_ptr);
    if (!self->takes_drag(widget, context)) return FALSE;
    self->leave_pending_ = false;
    if (!self->dragging_) {
        self->dragging_ = true;
        self->emit("drag-enter", nullptr);
    }
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    return TRUE;
}

void GtkShell::on_drag_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer self_ptr) {
    auto* self = static_cast<GtkShell*>(self_ptr);
    if (!self->dragging_ || !self->takes_drag(widget, context)) return;
    // GTK also sends a leave right before a drop; the page hears of a real leave only.
    self->leave_pending_ = true;
    post_to_main([self] {
        if (!self->leave_pending_) return;
        self->leave_pending_ = false;
        self->dragging_ = false;
        self->emit("drag-leave", nullptr);
    });
}

gboolean GtkShell::on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer self_ptr) {
    auto* self = static_cast<GtkShell*>(self_ptr);
    if (!self->takes_drag(widget, context)) return FALSE;
    self->leave_pending_ = false;
    self->dropping_ = true;
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
    return TRUE;
}

void GtkShell::on_drag_data_received(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                                     guint time, gpointer self_ptr) {
    auto* self = static_cast<GtkShell*>(self_ptr);
    if (!self->dropping_) return;
    self->dropping_ = false;
    self->dragging_ = false;
    nlohmann::json paths = nlohmann::json::array();
    if (gchar** uris = gtk_selection_data_get_uris(data)) {
        for (gchar** u = uris; *u; ++u) {
            if (gchar* file = g_filename_from_uri(*u, nullptr, nullptr)) {
                paths.push_back(std::string(file));
                g_free(file);
            }
        }
        g_strfreev(uris);
    }
    gtk_drag_finish(context, TRUE, FALSE, time);
    self->emit("drag-drop", nlohmann::json{{"paths", paths}});
}

// ---- Clipboard and notifications ------------------------------------------------------------------

std::optional<std::string> GtkShell::clipboard_read_text() {
    if (on_main_thread()) {
        gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
        if (!text) return std::nullopt;
        std::string out(text);
        g_free(text);
        return out;
    }
    auto promise = std::make_shared<std::promise<std::optional<std::string>>>();
    auto future = promise->get_future();
    post_to_main([promise] {
        auto* holder = new std::shared_ptr<std::promise<std::optional<std::string>>>(promise);
        gtk_clipboard_request_text(
            gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
            [](GtkClipboard*, const gchar* text, gpointer data) {
                auto* p = static_cast<std::shared_ptr<std::promise<std::optional<std::string>>>*>(data);
                (*p)->set_value(text ? std::optional<std::string>(text) : std::nullopt);
                delete p;
            },
            holder);
    });
    return future.get();
}

bool GtkShell::clipboard_write_text(const std::string& text) {
    call_on_main<void>([text] {
        GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
        gtk_clipboard_set_text(clipboard, text.c_str(), static_cast<gint>(text.size()));
    });
    return true;
}

void GtkShell::notify(const std::string& title, const std::string& body) {
    // Showing is a blocking call to the notification service: keep it off the main thread.
    auto show = [title, body] {
        NotifyNotification* n = notify_notification_new(title.c_str(), body.c_str(), nullptr);
        notify_notification_show(n, nullptr);  // no notification service: not an error
        g_object_unref(n);
    };
    if (on_main_thread()) spawn_task(show);
    else show();
}

// ---- File dialogs ---------------------------------------------------------------------------------

std::vector<fs::path> GtkShell::run_file_dialog(GtkFileChooserAction action, const DialogOptions& options,
                                                bool multiple) {
    // A dialog waits for the user; waiting on the main thread would freeze the window for good.
    if (on_main_thread()) return {};
    using Paths = std::vector<fs::path>;
    auto promise = std::make_shared<std::promise<Paths>>();
    auto future = promise->get_future();
    post_to_main([this, promise, action, options, multiple] {
        const char* accept = action == GTK_FILE_CHOOSER_ACTION_SAVE            ? "保存"
                             : action == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER ? "选择"
                                                                               : "打开";
        GtkFileChooserNative* dialog =
            gtk_file_chooser_native_new(options.title.c_str(), window_, action, accept, "取消");
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        gtk_file_chooser_set_select_multiple(chooser, multiple);
        if (action == GTK_FILE_CHOOSER_ACTION_SAVE) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        if (options.folder) gtk_file_chooser_set_current_folder(chooser, options.folder->c_str());
        if (action == GTK_FILE_CHOOSER_ACTION_SAVE && !options.file_name.empty())
            gtk_file_chooser_set_current_name(chooser, options.file_name.c_str());
        for (const FileFilter& f : options.filters) {
            GtkFileFilter* filter = gtk_file_filter_new();
            gtk_file_filter_set_name(filter, f.name.c_str());
            for (const std::string& ext : f.extensions) {
                // Case-insensitive: "*.[dD][oO][cC][xX]".
                std::string pattern = "*.";
                for (char c : ext) {
                    const char lower = static_cast<char>(g_ascii_tolower(c));
                    const char upper = static_cast<char>(g_ascii_toupper(c));
                    if (lower == upper) pattern += c;
                    else pattern += std::string("[") + lower + upper + "]";
                }
                gtk_file_filter_add_pattern(filter, pattern.c_str());
            }
            gtk_file_chooser_add_filter(chooser, filter);
        }
        auto* holder = new std::shared_ptr<std::promise<Paths>>(promise);
        g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
                             auto* p = static_cast<std::shared_ptr<std::promise<Paths>>*>(data);
                             Paths chosen;
                             if (response == GTK_RESPONSE_ACCEPT) {
                                 GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d));
                                 for (GSList* n = names; n; n = n->next) {
                                     chosen.emplace_back(static_cast<char*>(n->data));
                                     g_free(n->data);
                                 }
                                 g_slist_free(names);
                             }
                             (*p)->set_value(std::move(chosen));
                             delete p;
                             g_object_unref(d);
                         }),
                         holder);
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    });
    return future.get();
}

std::optional<fs::path> GtkShell::pick_file(const DialogOptions& options) {
    auto chosen = run_file_dialog(GTK_FILE_CHOOSER_ACTION_OPEN, options, false);
    if (chosen.empty()) return std::nullopt;
    return chosen.front();
}

std::vector<fs::path> GtkShell::pick_files(const DialogOptions& options) {
    return run_file_dialog(GTK_FILE_CHOOSER_ACTION_OPEN, options, true);
}

std::optional<fs::path> GtkShell::pick_folder(const DialogOptions& options) {
    auto chosen = run_file_dialog(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, options, false);
    if (chosen.empty()) return std::nullopt;
    return chosen.front();
}

std::optional<fs::path> GtkShell::save_file(const DialogOptions& options) {
    auto chosen = run_file_dialog(GTK_FILE_CHOOSER_ACTION_SAVE, options, false);
    if (chosen.empty()) return std::nullopt;
    return chosen.front();
}

// ---- Global shortcuts -----------------------------------------------------------------------------

Result<void> GtkShell::register_shortcut(const Shortcut& shortcut) {
    return call_on_main<Result<void>>([this, &shortcut]() -> Result<void> {
        GdkDisplay* display = gdk_display_get_default();
        if (!display || !GDK_IS_X11_DISPLAY(display))
            return fail("当前桌面不是 X11 会话，无法注册全局快捷键 " + std::string(shortcut.label));
        struct Binding {
            GtkShell* shell;
            Shortcut shortcut;
        };
        auto* binding = new Binding{this, shortcut};
        const std::string accelerator(shortcut.accelerator);
        const bool bound = keybinder_bind(
            accelerator.c_str(),
            [](const char*, void* data) {
                auto* b = static_cast<Binding*>(data);
                on_global_shortcut(*b->shell, b->shortcut, true);
            },
            binding);
        if (!bound) {
            delete binding;
            return fail(std::string(shortcut.label) + " 已被其他程序占用或无法绑定");
        }
        return {};
    });
}

}  // namespace quorl::desktop::shell
