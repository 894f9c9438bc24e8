#include "shell/startup_probe.h"

#include <string>

#include <nlohmann/json.hpp>

#include "app/panic_hook.h"
#include "app/startup_trace.h"
#include "quorl/json.h"
#include "shell/gtk_shell.h"

namespace quorl::desktop::shell {

namespace {

// Times are the page's own (wall-clock milliseconds), so that the hop to the shell is not counted.
const char* const PROBE_SCRIPT = R"JS((function () {
  "use strict";
  const tell = (name, at) => window.webkit.messageHandlers.quorlStartup.postMessage(
    JSON.stringify({ name, at: at === undefined ? performance.timeOrigin + performance.now() : at }));
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  // The first paint with content: the paint timing entry when the engine has it, else the frame after
  // the document was parsed.
  let painted = false;
  try {
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) {
        if (e.name === "first-contentful-paint" && !painted) {
          painted = true;
          tell("first-paint", performance.timeOrigin + e.startTime);
        }
      }
    }).observe({ type: "paint", buffered: true });
  } catch (_) {
    // no paint timing here
  }
  document.addEventListener("DOMContentLoaded", () => {
    requestAnimationFrame(() => setTimeout(() => {
      if (!painted) {
        painted = true;
        tell("first-paint");
      }
    }, 0));
  });
  async function run() {
    while (document.documentElement.dataset.ready !== "1") await sleep(5);
    tell("page-ready");
    await quorl.invoke("detect", { text: "联系人：张三，电话 13812345678，住北京市海淀区中关村大街27号。" });
    tell("detect-answered");
    for (;;) {
      const s = await quorl.invoke("status");
      if (s.model_ready || s.model_error) break;
      await sleep(20);
    }
    tell("model-ready");
    tell("done");
  }
  addEventListener("DOMContentLoaded", () => { run().catch((e) => tell("probe-failed")); });
})();
)JS";

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* js, gpointer) try {
    char* raw = jsc_value_to_string(webkit_javascript_result_get_js_value(js));
    auto message = json::parse_strict_ordered(raw ? raw : "");
    g_free(raw);
    if (!message || !message->is_object()) return;
    const auto name = message->value("name", std::string());
    const double at = message->value("at", 0.0);
    startup_trace::mark_at(name, at);
    if (name == "done" || name == "probe-failed") gtk_main_quit();
} catch (...) {
    // Nothing thrown may leave a WebKit callback.
    report_panic(panic_info(std::current_exception()));
}

}  // namespace

void install_startup_probe(GtkShell& shell) {
    WebKitWebView* view = shell.web_view();
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
    webkit_user_content_manager_register_script_message_handler(content, "quorlStartup");
    g_signal_connect(content, "script-message-received::quorlStartup", G_CALLBACK(on_message), nullptr);
    WebKitUserScript* probe = webkit_user_script_new(PROBE_SCRIPT, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, probe);
    webkit_user_script_unref(probe);
}

}  // namespace quorl::desktop::shell
