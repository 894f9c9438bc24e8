// quorl-harness: the application's real command table behind a small HTTP server, so that a browser
// (Chromium driven by playwright-core) can run the real front end against the real core. Built with
// the tests, never shipped.
//
// Command line:
//   quorl-harness [--port N] [--data DIR] [-- ARG...]
//     --port N    listen on 127.0.0.1:N; 0 (the default) picks a free port
//     --data DIR  the user data folder: settings.json, dict.txt and logs live in
//                 DIR/app.quorl.desensitize, as under XDG_DATA_HOME. Default: a fresh temporary folder,
//                 removed when the harness ends
//     ARG...      the application's own command line after the program name (the first argument that
//                 names an existing file becomes the pending file)
//   Once listening it prints one line, the page's address "http://127.0.0.1:PORT/", to standard output.
//   It ends on POST /__quorl/quit, SIGINT or SIGTERM. The application's log lines go to standard error.
//
// The application's start-up hook runs as in the real window (settings, dictionary, pending file);
// global shortcuts are accepted without binding keys; file dialogs, the clipboard and notifications are
// stand-ins that tests script and read through the endpoints below.
//
// Endpoints (request and answer bodies are JSON unless said otherwise):
//   GET  /  or  /<file>        the embedded front end; index.html has the bridge script added at the
//                              top of <head>, so the page gets exactly the desktop shell's API:
//                              quorl.invoke(name, args) -> Promise (rejects with the message string),
//                              quorl.listen(event, fn) -> unlisten, quorl.clipboard.writeText(text)
//   GET  /__quorl/bridge.js    that script
//   POST /__quorl/invoke       {"cmd": name, "args": {...}} -> {"ok": answer} or {"err": "message"}
//                              (the same Dispatcher, threads and answers as the window's bridge)
//   POST /__quorl/message      the bridge's own message: {"op":"invoke","cmd","args"} or
//                              {"op":"clipboard-write","text"}; answered like /__quorl/invoke
//   GET  /__quorl/events       Server-Sent Events; every core event as data: {"event": name, "payload": value}
//   GET  /__quorl/listeners    {"count": n}: pages connected to /__quorl/events (wait for 1 before
//                              emitting; a page that went away drops out within about two seconds)
//   POST /__quorl/emit         {"event": name, "payload": value}: sends an event to the page as the core
//                              would (e.g. "drag-drop" with {"paths": [...]}, "model-status" with null)
//   POST /__quorl/dialog       {"paths": [...]} or {"path": "..."}: the answer of the next file dialog,
//                              queued; {"paths": []} is a cancelled dialog. A dialog opened with nothing
//                              queued is cancelled.
//   GET  /__quorl/dialogs      every dialog opened so far, in order: [{"kind": "open"|"open-many"|
//                              "folder"|"save", "title", "folder", "file_name", "filters": [{"name",
//                              "extensions"}]}]
//   GET  /__quorl/clipboard    {"text": string or null}; POST the same to set what the core reads
//   GET  /__quorl/notifications [{"title", "body"}] of every desktop notification so far
//   POST /__quorl/shortcut     {"key": "M"} or {"key": "R"}: presses Ctrl+Alt+M / Ctrl+Alt+R
//   POST /__quorl/quit         answers {"ok": null}, then ends the harness
//   A POST without a body counts as {}. Example:
//     curl -s -d '{"cmd":"commit","args":{"text":"张三来了","spans":[{"start":0,"end":2,"kind":"Person",
//          "source":"Rule"}]}}' http://127.0.0.1:PORT/__quorl/invoke      ->  {"ok":"[人名1]来了"}
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <glib-unix.h>
#include <libsoup/soup.h>

#include "app/app_handle.h"
#include "app/background.h"
#include "app/clipboard.h"
#include "app/config.h"
#include "app/paths.h"
#include "app/startup.h"
#include "app/state.h"
#include "app/panic_hook.h"
#include "commands/dispatch.h"
#include "commands/page_message.h"
#include "quorl/json.h"
#include "shell/assets.h"
#include "shell/bridge_script.h"

namespace quorl::desktop::harness {

namespace fs = std::filesystem;
using nlohmann::json;

// ---- The main loop -------------------------------------------------------------------------------

// Runs a job on the main loop (the server's thread); callable from any thread.
void post_to_loop(std::function<void()> job) {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(job)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// ---- The application's facilities, as tests script them ----------------------------------------

class Handle final : public AppHandle {
public:
    Handle(fs::path data_root, std::vector<std::string> args, std::function<void(std::string)> broadcast)
        : state_(make_state()), args_(std::move(args)), data_root_(std::move(data_root)),
          broadcast_(std::move(broadcast)), dispatcher_(*this) {}

    Dispatcher& dispatcher() { return dispatcher_; }

    AppState& state() override { return *state_; }
    std::vector<std::string> args() const override { return args_; }
    std::optional<fs::path> app_data_dir() const override { return app_data_dir_from(data_root_); }
    std::optional<fs::path> app_log_dir() const override { return app_log_dir_from(data_root_); }
    // Updates never reach the network from a test: the feed is a loopback port where nobody listens,
    // and the process is never replaced.
    update::Settings updater_settings() const override {
        update::Settings s = update::default_settings();
        s.endpoint = "http://127.0.0.1:9/update/latest.json";
        s.allow_plain_http = true;
        s.app_dir.clear();
        return s;
    }
    Result<void> restart(const fs::path&) override { return fail("测试服务器不会重新启动"); }
    std::optional<fs::path> resource_dir() const override {
        std::error_code ec;
        const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
        if (ec) return std::nullopt;
        return resource_dir_for(exe);
    }

    void emit(std::string_view event, const nlohmann::ordered_json& payload) override {
        nlohmann::ordered_json message;
        message["event"] = std::string(event);
        message["payload"] = payload;
        broadcast_(message.dump(-1, ' ', false, json::error_handler_t::replace));
    }

    std::optional<std::string> clipboard_read_text() override {
        std::lock_guard lock(mutex_);
        return clipboard_;
    }
    bool clipboard_write_text(const std::string& text) override {
        std::lock_guard lock(mutex_);
        clipboard_ = text;
        return true;
    }
    void set_clipboard(std::optional<std::string> text) {
        std::lock_guard lock(mutex_);
        clipboard_ = std::move(text);
    }

    void notify(const std::string& title, const std::string& body) override {
        std::lock_guard lock(mutex_);
        notifications_.push_back({{"title", title}, {"body", body}});
    }
    json notifications() {
        std::lock_guard lock(mutex_);
        return notifications_;
    }

    std::optional<fs::path> pick_file(const DialogOptions& o) override { return first(dialog("open", o)); }
    std::vector<fs::path> pick_files(const DialogOptions& o) override { return dialog("open-many", o); }
    std::optional<fs::path> pick_folder(const DialogOptions& o) override { return first(dialog("folder", o)); }
    std::optional<fs::path> save_file(const DialogOptions& o) override { return first(dialog("save", o)); }
    void queue_dialog_answer(std::vector<fs::path> chosen) {
        std::lock_guard lock(mutex_);
        answers_.push_back(std::move(chosen));
    }
    json dialogs() {
        std::lock_guard lock(mutex_);
        return dialogs_;
    }

    Result<void> register_shortcut(const Shortcut&) override { return {}; }
    void run_in_order(std::function<void()> job) override { dispatcher_.run_in_order(std::move(job)); }
    void spawn_task(std::function<void()> job) override { dispatcher_.spawn_task(std::move(job)); }
    void start_background(std::function<void(std::stop_token)> job) override { background_.start(std::move(job)); }
    // The report timer: not waited for with the model loader (it never ends on its own).
    void start_lasting(std::function<void(std::stop_token)> job) override { lasting_.start(std::move(job)); }
    // Waits for the model loader to finish its work.
    void wait_for_background() { background_.join(); }

private:
    std::vector<fs::path> dialog(const char* kind, const DialogOptions& options) {
        json filters = json::array();
        for (const FileFilter& f : options.filters) filters.push_back({{"name", f.name}, {"extensions", f.extensions}});
        std::lock_guard lock(mutex_);
        dialogs_.push_back({{"kind", kind},
                            {"title", options.title},
                            {"folder", options.folder ? json(options.folder->string()) : json(nullptr)},
                            {"file_name", options.file_name},
                            {"filters", std::move(filters)}});
        if (answers_.empty()) return {};
        auto chosen = std::move(answers_.front());
        answers_.pop_front();
        return chosen;
    }
    static std::optional<fs::path> first(const std::vector<fs::path>& chosen) {
        if (chosen.empty()) return std::nullopt;
        return chosen.front();
    }

    std::unique_ptr<AppState> state_;
    std::vector<std::string> args_;
    fs::path data_root_;
    std::function<void(std::string)> broadcast_;

    std::mutex mutex_;
    std::optional<std::string> clipboard_;
    json notifications_ = json::array();
    json dialogs_ = json::array();
    std::deque<std::vector<fs::path>> answers_;

    Dispatcher dispatcher_;         // its threads stop before the rest goes
    BackgroundThreads background_;  // last: the model loader stops before anything it uses goes
    BackgroundThreads lasting_;
};

// ---- The server ------------------------------------------------------------------------------------

// The window's policy, except that the page talks to its own origin instead of the shell's channel.
std::string content_security_policy() {
    std::string csp(shell_config().content_security_policy);
    const auto at = csp.find("connect-src");
    if (at != std::string::npos) csp.erase(at);
    return csp + "connect-src 'self'";
}

std::string bridge_script() {
    std::string s = R"JS((function () {
  "use strict";
  // The desktop shell's message channel, carried over HTTP; the shell's own bridge script follows.
  const hadWebkit = Object.prototype.hasOwnProperty.call(window, "webkit");
  window.webkit = { messageHandlers: { quorl: { postMessage: function (body) {
    return fetch("/__quorl/message", { method: "POST", headers: { "Content-Type": "application/json" }, body: body })
      .then(function (r) { return r.text(); });
  } } } };
  try {
)JS";
    s += shell::BRIDGE_SCRIPT;
    s += R"JS(
  } finally {
    if (!hadWebkit) delete window.webkit;
  }
  const events = new EventSource("/__quorl/events");
  // Set once the stream is connected: an event sent from then on reaches this page (tests wait for it).
  events.onopen = function () { window.__quorl_events_open = true; };
  events.onerror = function () { window.__quorl_events_open = false; };
  events.onmessage = function (e) {
    const m = JSON.parse(e.data);
    window.__quorl_emit(m.event, m.payload);
  };
})();
)JS";
    return s;
}

// index.html with the bridge loaded first thing in <head>, before any of the page's scripts.
std::string index_with_bridge(std::string_view html) {
    static constexpr std::string_view TAG = "<script src=\"/__quorl/bridge.js\"></script>";
    std::string out(html);
    std::size_t at = std::string::npos;
    for (std::size_t i = 0; i + 5 <= out.size(); ++i) {
        if (g_ascii_strncasecmp(out.c_str() + i, "<head", 5) == 0 &&
            (out[i + 5] == '>' || g_ascii_isspace(out[i + 5]))) {
            at = out.find('>', i);
            break;
        }
    }
    if (at == std::string::npos) out.insert(0, TAG);
    else out.insert(at + 1, TAG);
    return out;
}

class Server {
public:
    Server(fs::path data_root, std::vector<std::string> args, GMainLoop* loop)
        : loop_(loop), handle_(std::move(data_root), std::move(args), [this](std::string event) {
              post_to_loop([this, event = std::move(event)] { broadcast(event); });
          }) {}

    ~Server() {
        if (server_) {
            soup_server_disconnect(server_);
            g_object_unref(server_);
        }
        for (SoupServerMessage* m : listeners_) g_object_unref(m);
    }

    Handle& handle() { return handle_; }

    // Listens on 127.0.0.1; answers the port, or nothing after printing why it could not.
    std::optional<unsigned> listen(unsigned port) {
        server_ = soup_server_new("server-header", "quorl-harness", nullptr);
        soup_server_add_handler(server_, nullptr, on_request, this, nullptr);
        GError* error = nullptr;
        if (!soup_server_listen_local(server_, port, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
            std::cerr << "quorl-harness: cannot listen on 127.0.0.1:" << port << ": " << error->message << "\n";
            g_error_free(error);
            return std::nullopt;
        }
        // A comment line now and then: a page that went away is noticed on the next write.
        g_timeout_add_seconds(
            1,
            [](gpointer self) -> gboolean {
                static_cast<Server*>(self)->send_to_listeners(": ping\n\n");
                return G_SOURCE_CONTINUE;
            },
            this);
        GSList* uris = soup_server_get_uris(server_);
        const unsigned bound = uris ? static_cast<unsigned>(g_uri_get_port(static_cast<GUri*>(uris->data))) : 0;
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
        return bound;
    }

private:
    // Nothing thrown may leave the server's callback: a request that fails here is logged and
    // answered with an error, and the server goes on.
    static void on_request(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer self) {
        try {
            static_cast<Server*>(self)->route(msg, path ? path : "/");
        } catch (...) {
            report_panic(panic_info(std::current_exception()));
            respond(msg, 500, "text/plain; charset=utf-8", "the request failed");
        }
    }

    // The string at a key of a request body, or "" when it is absent or not a string.
    static std::string string_field(const json& body, const char* key) {
        auto it = body.find(key);
        return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
    }

    static void respond(SoupServerMessage* msg, guint status, const char* type, const std::string& body) {
        soup_server_message_set_status(msg, status, nullptr);
        SoupMessageHeaders* h = soup_server_message_get_response_headers(msg);
        soup_message_headers_replace(h, "Cache-Control", "no-store");
        soup_message_headers_replace(h, "X-Content-Type-Options", "nosniff");
        soup_server_message_set_response(msg, type, SOUP_MEMORY_COPY, body.data(), body.size());
    }
    static void respond_json(SoupServerMessage* msg, const json& value) {
        respond(msg, 200, "application/json; charset=utf-8", dump(value));
    }
    static void respond_answer(SoupServerMessage* msg, const Result<std::string>& answer) {
        respond(msg, 200, "application/json; charset=utf-8", answer_text(answer));
    }

    static std::optional<json> body_of(SoupServerMessage* msg) {
        SoupMessageBody* body = soup_server_message_get_request_body(msg);
        GBytes* bytes = soup_message_body_flatten(body);
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        const std::string_view text(data ? data : "", size);
        // No body at all counts as an empty object (curl -X POST …/quit).
        auto parsed = text.find_first_not_of(" \t\r\n") == std::string_view::npos ? quorl::Result<json>(json::object())
                                                                                  : quorl::json::parse_strict(text);
        g_bytes_unref(bytes);
        if (!parsed) return std::nullopt;
        return std::move(*parsed);
    }

    void route(SoupServerMessage* msg, const std::string& path) {
        const std::string method = soup_server_message_get_method(msg);
        const bool get = method == "GET" || method == "HEAD";
        const bool post = method == "POST";

        if (path.starts_with("/__quorl/")) {
            const std::string what = path.substr(9);
            if (get && what == "bridge.js") return respond(msg, 200, "text/javascript; charset=utf-8", bridge_script());
            if (get && what == "events") return open_events(msg);
            if (get && what == "listeners") return respond_json(msg, json{{"count", listeners_.size()}});
            if (get && what == "dialogs") return respond_json(msg, handle_.dialogs());
            if (get && what == "notifications") return respond_json(msg, handle_.notifications());
            if (get && what == "clipboard") {
                auto text = handle_.clipboard_read_text();
                return respond_json(msg, json{{"text", text ? json(*text) : json(nullptr)}});
            }
            if (post) {
                auto body = body_of(msg);
                if (!body || !body->is_object())
                    return respond(msg, 400, "text/plain; charset=utf-8", "the body must be a JSON object");
                if (what == "invoke") return invoke(msg, *body);
                if (what == "message") return message(msg, *body);
                if (what == "emit") {
                    handle_.emit(string_field(*body, "event"), body->contains("payload") ? (*body)["payload"] : json());
                    return respond_json(msg, json{{"ok", nullptr}});
                }
                if (what == "dialog") return queue_dialog(msg, *body);
                if (what == "clipboard") {
                    const json& t = body->contains("text") ? (*body)["text"] : json();
                    handle_.set_clipboard(t.is_string() ? std::optional<std::string>(t.get<std::string>())
                                                        : std::nullopt);
                    return respond_json(msg, json{{"ok", nullptr}});
                }
                if (what == "shortcut") {
                    const std::string key = string_field(*body, "key");
                    if (key != "M" && key != "R")
                        return respond(msg, 400, "text/plain; charset=utf-8", "key must be M or R");
                    on_global_shortcut(handle_, key == "M" ? MASK_SHORTCUT : RESTORE_SHORTCUT, true);
                    return respond_json(msg, json{{"ok", nullptr}});
                }
                if (what == "quit") {
                    respond_json(msg, json{{"ok", nullptr}});
                    // Ends the loop once this answer is on its way.
                    g_timeout_add(
                        50,
                        [](gpointer loop) -> gboolean {
                            g_main_loop_quit(static_cast<GMainLoop*>(loop));
                            return G_SOURCE_REMOVE;
                        },
                        loop_);
                    return;
                }
            }
            return respond(msg, 404, "text/plain; charset=utf-8", "no such endpoint");
        }

        if (!get) return respond(msg, 405, "text/plain; charset=utf-8", "method not allowed");
        // Browsers ask for it on their own; the window never does.
        if (path == "/favicon.ico") return respond(msg, 204, "text/plain; charset=utf-8", "");
        const assets::Asset* asset = assets::find(path);
        if (!asset) return respond(msg, 404, "text/plain; charset=utf-8", "not found");
        const std::string_view bytes(reinterpret_cast<const char*>(asset->data), asset->size);
        const std::string type(assets::content_type(asset->path));
        respond(msg, 200, type.c_str(), asset->path == "index.html" ? index_with_bridge(bytes) : std::string(bytes));
        soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Content-Security-Policy",
                                     content_security_policy().c_str());
    }

    // A call answered later, from whichever thread ran it; the answer is written on the loop, unless
    // the page went away meanwhile.
    // POST /__quorl/invoke: {"cmd", "args"}, read as the bridge reads an "invoke" message.
    void invoke(SoupServerMessage* msg, json body) {
        if (body.is_object()) body["op"] = "invoke";
        message(msg, body);
    }

    // The bridge's own message, read as the window's bridge reads it.
    void message(SoupServerMessage* msg, const json& body) {
        auto message = page_message_from_json(body);
        if (!message) return respond_answer(msg, std::unexpected(std::move(message.error())));
        if (auto* write = std::get_if<ClipboardWriteMessage>(&*message)) {
            handle_.clipboard_write_text(write->text);
            return respond_answer(msg, std::string("null"));
        }
        auto& call = std::get<InvokeMessage>(*message);
        run_call(msg, std::move(call.command), std::move(call.args));
    }

    void run_call(SoupServerMessage* msg, std::string command, json args) {
        struct Pending {
            SoupServerMessage* msg;
            bool finished = false;
        };
        auto pending = std::make_shared<Pending>(Pending{msg});
        g_object_ref(msg);
        g_signal_connect_data(
            msg, "finished", G_CALLBACK(+[](SoupServerMessage*, gpointer p) {
                (*static_cast<std::shared_ptr<Pending>*>(p))->finished = true;
            }),
            new std::shared_ptr<Pending>(pending),
            [](gpointer p, GClosure*) { delete static_cast<std::shared_ptr<Pending>*>(p); },
            static_cast<GConnectFlags>(0));
        soup_server_message_pause(msg);
        handle_.dispatcher().invoke(command, std::move(args), [pending](Result<std::string> answer) {
            post_to_loop([pending, answer = std::move(answer)] {
                if (!pending->finished) {
                    respond_answer(pending->msg, answer);
                    soup_server_message_unpause(pending->msg);
                }
                g_object_unref(pending->msg);
            });
        });
    }

    void queue_dialog(SoupServerMessage* msg, const json& body) {
        std::vector<fs::path> chosen;
        if (body.contains("path") && body["path"].is_string()) {
            chosen.emplace_back(body["path"].get<std::string>());
        } else if (body.contains("paths") && body["paths"].is_array()) {
            for (const auto& p : body["paths"]) {
                if (!p.is_string()) return respond(msg, 400, "text/plain; charset=utf-8", "paths must be strings");
                chosen.emplace_back(p.get<std::string>());
            }
        } else {
            return respond(msg, 400, "text/plain; charset=utf-8", "give \"path\" or \"paths\"");
        }
        handle_.queue_dialog_answer(std::move(chosen));
        respond_json(msg, json{{"ok", nullptr}});
    }

    // ---- Server-Sent Events ----

    void open_events(SoupServerMessage* msg) {
        soup_server_message_set_status(msg, 200, nullptr);
        SoupMessageHeaders* h = soup_server_message_get_response_headers(msg);
        soup_message_headers_set_content_type(h, "text/event-stream", nullptr);
        soup_message_headers_set_encoding(h, SOUP_ENCODING_CHUNKED);
        soup_message_headers_replace(h, "Cache-Control", "no-store");
        SoupMessageBody* body = soup_server_message_get_response_body(msg);
        soup_message_body_set_accumulate(body, FALSE);
        static constexpr std::string_view HELLO = ": connected\n\n";
        soup_message_body_append(body, SOUP_MEMORY_STATIC, HELLO.data(), HELLO.size());
        g_object_ref(msg);
        listeners_.push_back(msg);
        g_signal_connect(msg, "finished", G_CALLBACK(+[](SoupServerMessage* m, gpointer self) {
                             static_cast<Server*>(self)->drop_listener(m);
                         }),
                         this);
    }

    void drop_listener(SoupServerMessage* msg) {
        for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
            if (*it != msg) continue;
            listeners_.erase(it);
            // Released after the signal's emission is over.
            post_to_loop([msg] { g_object_unref(msg); });
            return;
        }
    }

    void broadcast(const std::string& event) { send_to_listeners("data: " + event + "\n\n"); }

    void send_to_listeners(const std::string& chunk) {
        // A failed write ends a stream and drops it from the list: walk a copy.
        const std::vector<SoupServerMessage*> now = listeners_;
        for (SoupServerMessage* m : now) {
            soup_message_body_append(soup_server_message_get_response_body(m), SOUP_MEMORY_COPY, chunk.data(),
                                     chunk.size());
            soup_server_message_unpause(m);
        }
    }

    GMainLoop* loop_;
    SoupServer* server_ = nullptr;
    std::vector<SoupServerMessage*> listeners_;
    Handle handle_;  // last: its command threads stop before the server goes
};

int usage() {
    std::cerr << "usage: quorl-harness [--port N] [--data DIR] [-- ARG...]\n";
    return 2;
}

int run_harness(int argc, char** argv) {
    unsigned port = 0;
    std::optional<fs::path> data;
    std::vector<std::string> app_args{"quorl"};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--port" && i + 1 < argc) {
            char* end = nullptr;
            const unsigned long p = std::strtoul(argv[++i], &end, 10);
            if (!end || *end || p > 65535) return usage();
            port = static_cast<unsigned>(p);
        } else if (a == "--data" && i + 1 < argc) {
            data = fs::absolute(argv[++i]);
        } else if (a == "--") {
            for (++i; i < argc; ++i) app_args.emplace_back(argv[i]);
        } else {
            return usage();
        }
    }
    bool temporary = false;
    if (!data) {
        std::string pattern = (fs::temp_directory_path() / "quorl-harness-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("quorl-harness: mkdtemp");
            return 1;
        }
        data = pattern;
        temporary = true;
    }
    std::error_code ec;
    fs::create_directories(*data, ec);

    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    int status = 0;
    {
        Server server(*data, app_args, loop);
        if (auto bound = server.listen(port)) {
            auto quit = [](gpointer l) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(l));
                return G_SOURCE_REMOVE;
            };
            g_unix_signal_add(SIGINT, quit, loop);
            g_unix_signal_add(SIGTERM, quit, loop);
            // The start-up hook, as the window runs it once the loop has started.
            // The harness then waits for the model loader, so that every page sees the same settled
            // model state from its first status on (the loader's one "model-status" goes out before
            // any page listens; tests send that event themselves through /__quorl/emit).
            post_to_loop([&server] {
                setup_app(server.handle());
                server.handle().wait_for_background();
            });
            std::cout << "http://127.0.0.1:" << *bound << "/" << std::endl;
            g_main_loop_run(loop);
        } else {
            status = 1;
        }
    }
    g_main_loop_unref(loop);
    if (temporary) fs::remove_all(*data, ec);
    return status;
}

}  // namespace quorl::desktop::harness

int main(int argc, char** argv) { return quorl::desktop::harness::run_harness(argc, argv); }
