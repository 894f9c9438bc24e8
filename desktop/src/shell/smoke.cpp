// The smoke probe: a script in the page and the shell's side of it.
#include "shell/smoke.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/panic_hook.h"
#include "quorl/json.h"
#include "shell/gtk_shell.h"

namespace quorl::desktop::shell {

namespace {

const char* const PROBE_SCRIPT = R"JS((function () {
  "use strict";
  const shell = (message) => window.webkit.messageHandlers.quorlSmoke.postMessage(JSON.stringify(message));
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const settle = (p) => p.then((v) => ({ ok: v }), (e) => ({ err: e, type: typeof e }));
  // Loopback on a port nothing listens on: a request that got past the checks would go nowhere.
  const outside = "http://127.0.0.1:65531";

  // Waits for a condition; generous, because the run must pass on a machine that another build
  // keeps busy. A condition that holds ends the wait at once.
  const DEADLINE_MS = 120000;
  async function waitFor(test, ms = DEADLINE_MS) {
    for (let waited = 0; !test() && waited < ms; waited += 50) await sleep(50);
    return test();
  }

  // Events from the shell arrive in the order it sends them: once the mark asked for now has come,
  // every event the shell sent before has come too.
  let marks = 0;
  quorl.listen("smoke-mark", () => { marks++; });
  async function shellSettled() {
    const want = marks + 1;
    shell({ op: "mark" });
    await waitFor(() => marks >= want);
  }

  async function probe() {
    const r = {};
    r.title = document.title;
    r.api = typeof window.quorl === "object" && typeof quorl.invoke === "function";
    r.pageReady = await waitFor(() => document.documentElement.dataset.ready === "1");
    r.initialSize = [innerWidth, innerHeight];
    try {
      r.localStorageBefore = localStorage.getItem("quorl.smoke");
      localStorage.setItem("quorl.smoke", "岚雀");
      r.localStorage = localStorage.getItem("quorl.smoke");
    } catch (e) {
      r.localStorage = "failed: " + e;
    }

    // Messages the bridge cannot read, posted past the page's API: each is answered with an error,
    // and the window lives on to answer the next call.
    const channel = window.webkit.messageHandlers.quorl;
    r.badMessages = [];
    for (const bad of ['{"op":5}', '{"op":"invoke","name":7}', '{"op":"invoke","cmd":["status"]}', "[1]", "{"]) {
      r.badMessages.push(await channel.postMessage(bad).then((reply) => reply, (e) => "rejected: " + e));
    }

    r.status = await settle(quorl.invoke("status"));
    r.detect = await settle(quorl.invoke("detect", { text: "张三的手机号是13812345678。" }));
    r.unknown = await settle(quorl.invoke("Detect", { text: "x" }));
    r.missingArg = await settle(quorl.invoke("detect", {}));
    r.wrongType = await settle(quorl.invoke("detect", { text: 5 }));
    r.extraKey = await settle(quorl.invoke("detect", { text: "", spans: [] }));
    const many = await Promise.all(Array.from({ length: 20 }, (_, i) => settle(quorl.invoke("detect", { text: "第" + i + "段" }))));
    // Each detection asked for stops the one before it, which answers null; the newest answers its hits.
    r.concurrent = many.map((a) => (Array.isArray(a.ok) ? "hits" : a.ok === null ? "null" : "failed"));

    const heard = [];
    quorl.listen("smoke-echo", (p) => heard.push(["first", p]));
    const off = quorl.listen("smoke-echo", (p) => heard.push(["removed", p]));
    quorl.listen("smoke-echo", (p) => heard.push(["second", p]));
    off();
    shell({ op: "emit" });
    await waitFor(() => heard.length >= 2);
    await shellSettled();
    r.events = heard;

    const violations = [];
    document.addEventListener("securitypolicyviolation", (e) => violations.push({ directive: e.effectiveDirective, blocked: e.blockedURI }));
    const script = document.createElement("script");
    script.src = outside + "/evil.js";
    document.head.appendChild(script);
    const style = document.createElement("link");
    style.rel = "stylesheet";
    style.href = outside + "/evil.css";
    document.head.appendChild(style);
    const img = document.createElement("img");
    img.src = outside + "/evil.png";
    document.body.appendChild(img);
    const inline = document.createElement("script");
    inline.textContent = "window.__smokeInlineRan = true;";
    document.head.appendChild(inline);
    r.fetchOutside = await fetch(outside + "/evil.json").then(() => "loaded", () => "refused");
    r.dataImage = await new Promise((resolve) => {
      const d = new Image();
      d.onload = () => resolve(d.naturalWidth === 1);
      d.onerror = () => resolve(false);
      d.src = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
    });
    await waitFor(() => violations.length >= 5);
    r.violations = violations;
    r.inlineRan = window.__smokeInlineRan === true;

    const drags = [];
    for (const name of ["drag-enter", "drag-leave", "drag-drop"]) quorl.listen(name, (p, e) => drags.push([e, p]));
    let dragFailed = null;
    quorl.listen("smoke-drag-failed", (p) => { dragFailed = p; });
    shell({ op: "drag" });
    await waitFor(() => dragFailed !== null || drags.some((d) => d[0] === "drag-drop"));
    await shellSettled();
    r.drag = dragFailed !== null ? { failed: dragFailed } : drags;
    r.afterDrop = location.href;

    // Both sides are held at the window's minimum, which is below the size it opened at.
    shell({ op: "shrink" });
    await waitFor(() => innerWidth < r.initialSize[0] && innerHeight < r.initialSize[1]);
    r.shrunkSize = [innerWidth, innerHeight];

    const link = document.createElement("a");
    link.href = outside + "/";
    document.body.appendChild(link);
    link.click();
    const opened = window.open(outside + "/", "_blank");
    r.openedWindow = opened !== null && opened !== undefined;
    // The shell counts the navigations it refused: the page is still here once it has refused one.
    let refused = 0;
    quorl.listen("smoke-navigations", (n) => { refused = n; });
    await waitFor(() => {
      if (refused < 1) shell({ op: "navigations" });
      return refused >= 1;
    });
    r.stillOnPage = location.href;

    shell({ op: "done", result: r });
  }

  addEventListener("load", () => {
    probe().catch((e) => shell({ op: "done", result: { probeError: String((e && e.stack) || e) } }));
  });
})();
)JS";

struct Smoke {
    GtkShell* shell;
    std::string out_path;
    bool written = false;
};

void finish(Smoke* smoke, nlohmann::ordered_json result) {
    if (smoke->written) return;
    smoke->written = true;
    int width = 0, height = 0;
    gtk_window_get_size(smoke->shell->window(), &width, &height);
    nlohmann::ordered_json shell_side;
    shell_side["window_title"] = gtk_window_get_title(smoke->shell->window());
    shell_side["window_size"] = {width, height};
    shell_side["page_uri"] = webkit_web_view_get_uri(smoke->shell->web_view()) ?: "";
    shell_side["refused_navigations"] = smoke->shell->refused_navigations();
    nlohmann::ordered_json out{{"page", std::move(result)}, {"shell", std::move(shell_side)}};
    std::ofstream(smoke->out_path) << out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    gtk_widget_destroy(GTK_WIDGET(smoke->shell->window()));
}

// Starts the drag helper named by QUORL_SMOKE_DRAG: it drags the files listed in
// QUORL_SMOKE_DRAG_FILES ("|" between paths) onto the middle of the window.
void start_drag(Smoke* smoke) {
    auto failed = [smoke](const std::string& why) { smoke->shell->emit("smoke-drag-failed", why); };
    const char* helper = std::getenv("QUORL_SMOKE_DRAG");
    const char* files = std::getenv("QUORL_SMOKE_DRAG_FILES");
    if (!helper || !files) return failed("QUORL_SMOKE_DRAG and QUORL_SMOKE_DRAG_FILES are not set");
    int x = 0, y = 0, width = 0, height = 0;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(smoke->shell->window())), &x, &y);
    gtk_window_get_size(smoke->shell->window(), &width, &height);
    std::vector<std::string> args{helper, std::to_string(x + width / 2), std::to_string(y + height / 2)};
    std::string list = files;
    for (std::size_t start = 0; start <= list.size();) {
        const std::size_t bar = std::min(list.find('|', start), list.size());
        if (bar > start) args.push_back(list.substr(start, bar - start));
        start = bar + 1;
    }
    std::vector<gchar*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error)) {
        failed(error->message);
        g_error_free(error);
    }
}

void on_probe_message(WebKitUserContentManager*, WebKitJavascriptResult* js, gpointer data) try {
    auto* smoke = static_cast<Smoke*>(data);
    char* raw = jsc_value_to_string(webkit_javascript_result_get_js_value(js));
    auto message = json::parse_strict_ordered(raw ? raw : "");
    g_free(raw);
    if (!message || !message->is_object()) return;
    auto op_field = message->find("op");
    const std::string op = op_field != message->end() && op_field->is_string() ? op_field->get<std::string>() : "";
    if (op == "emit") {
        smoke->shell->emit("smoke-echo", nlohmann::json{{"n", 1}, {"text", "岚雀"}});
    } else if (op == "drag") {
        start_drag(smoke);
    } else if (op == "mark") {
        smoke->shell->emit("smoke-mark", nullptr);
    } else if (op == "navigations") {
        smoke->shell->emit("smoke-navigations", smoke->shell->refused_navigations());
    } else if (op == "shrink") {
        gtk_window_resize(smoke->shell->window(), 400, 300);
    } else if (op == "done") {
        auto result = message->find("result");
        finish(smoke, result != message->end() ? *result : nlohmann::ordered_json());
    }
} catch (...) {
    // Nothing thrown may leave a WebKit callback.
    report_panic(panic_info(std::current_exception()));
}

}  // namespace

void install_smoke_probe(GtkShell& shell, const char* out_path) {
    auto* smoke = new Smoke{&shell, out_path};  // lives until the process ends
    WebKitWebView* view = shell.web_view();
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
    webkit_user_content_manager_register_script_message_handler(content, "quorlSmoke");
    g_signal_connect(content, "script-message-received::quorlSmoke", G_CALLBACK(on_probe_message), smoke);
    WebKitUserScript* probe = webkit_user_script_new(PROBE_SCRIPT, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, probe);
    webkit_user_script_unref(probe);
    g_object_set(webkit_web_view_get_settings(view), "enable-write-console-messages-to-stdout", TRUE, nullptr);

    // A probe that never reports still ends the run, with what the shell knows.
    g_timeout_add_seconds(
        300,
        [](gpointer data) -> gboolean {
            finish(static_cast<Smoke*>(data), nlohmann::ordered_json{{"probeError", "timeout"}});
            return G_SOURCE_REMOVE;
        },
        smoke);
}

}  // namespace quorl::desktop::shell
