#include "shell/page_watch.h"

#include <cstdio>
#include <string>

#include "app/panic_hook.h"
#include "shell/gtk_shell.h"

namespace quorl::desktop::shell {

namespace {

// Looked at after every change of the page (and at least every 200 ms, for what changes without
// one, like a view's size); sent only when the description differs from the last one sent.
const char* const WATCH_SCRIPT = R"JS((function () {
  "use strict";
  const TEXT_CHARS = 2000;
  let last = "";
  let queued = false;
  function shown(el) {
    return !el.closest("[hidden]") && el.getClientRects().length > 0 && getComputedStyle(el).visibility !== "hidden";
  }
  function describe(el) {
    const r = el.getBoundingClientRect();
    const field = el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement || el instanceof HTMLSelectElement;
    const text = field ? el.value : el.textContent || "";
    return {
      shown: shown(el),
      disabled: !!el.disabled,
      text: text.length > TEXT_CHARS ? text.slice(0, TEXT_CHARS) : text,
      rect: [Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height)],
    };
  }
  function look() {
    queued = false;
    const el = {};
    for (const node of document.querySelectorAll("[id]")) el[node.id] = describe(node);
    const tabs = {};
    for (const tab of document.querySelectorAll(".tab[data-view]")) tabs[tab.dataset.view] = describe(tab);
    const active = document.querySelector(".tab.active");
    const toast = document.getElementById("toast");
    const state = {
      ready: document.documentElement.dataset.ready === "1",
      view: active ? active.dataset.view : null,
      toast: toast ? { text: toast.textContent, shown: toast.classList.contains("show") } : null,
      hits: document.querySelectorAll("#out .hit, #out .box.span").length,
      rows: document.querySelectorAll("#batchWrap tbody tr").length,
      tabs,
      el,
    };
    const said = JSON.stringify(state);
    if (said === last) return;
    last = said;
    window.webkit.messageHandlers.quorlWatch.postMessage(said);
  }
  function soon() {
    if (queued) return;
    queued = true;
    requestAnimationFrame(() => setTimeout(look, 0));
  }
  document.addEventListener("DOMContentLoaded", () => {
    new MutationObserver(soon).observe(document.documentElement, {
      subtree: true, childList: true, attributes: true, characterData: true,
    });
    document.addEventListener("input", soon, true);
    setInterval(soon, 200);
    soon();
  });
})();
)JS";

struct Watch {
    std::string path;
    std::string temporary;
};

// The whole description replaces the file at once (written beside it, then renamed), so that a
// reader never sees half of one.
void on_message(WebKitUserContentManager*, WebKitJavascriptResult* js, gpointer data) try {
    auto* watch = static_cast<Watch*>(data);
    char* raw = jsc_value_to_string(webkit_javascript_result_get_js_value(js));
    if (!raw) return;
    if (std::FILE* f = std::fopen(watch->temporary.c_str(), "wb")) {
        std::fputs(raw, f);
        std::fputc('\n', f);
        std::fclose(f);
        std::rename(watch->temporary.c_str(), watch->path.c_str());
    }
    g_free(raw);
} catch (...) {
    // Nothing thrown may leave a WebKit callback.
    report_panic(panic_info(std::current_exception()));
}

}  // namespace

void install_page_watch(GtkShell& shell, const char* out_path) {
    auto* watch = new Watch{out_path, std::string(out_path) + ".part"};  // lives as long as the window
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(shell.web_view());
    webkit_user_content_manager_register_script_message_handler(content, "quorlWatch");
    g_signal_connect(content, "script-message-received::quorlWatch", G_CALLBACK(on_message), watch);
    WebKitUserScript* script = webkit_user_script_new(WATCH_SCRIPT, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

}  // namespace quorl::desktop::shell
