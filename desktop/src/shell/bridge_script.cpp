#include "shell/bridge_script.h"

namespace quorl::desktop::shell {

const char* const BRIDGE_SCRIPT = R"JS((function () {
  "use strict";
  if (window.quorl) return;
  const channel = window.webkit.messageHandlers.quorl;
  const listeners = new Map();

  // Every answer comes back as the text {"ok": value} or {"err": "message"}.
  function send(message) {
    let body;
    try {
      body = JSON.stringify(message);
    } catch (e) {
      return Promise.reject("参数无法转成 JSON：" + (e && e.message ? e.message : String(e)));
    }
    return channel.postMessage(body).then(function (reply) {
      const answer = JSON.parse(reply);
      if (Object.prototype.hasOwnProperty.call(answer, "err")) throw String(answer.err);
      return answer.ok;
    }, function (e) {
      throw String(e && e.message ? e.message : e);
    });
  }

  function invoke(name, args) {
    return send({ op: "invoke", cmd: String(name), args: args === undefined ? {} : args });
  }

  function listen(event, handler) {
    if (typeof handler !== "function") throw new TypeError("quorl.listen: handler must be a function");
    const name = String(event);
    let set = listeners.get(name);
    if (!set) listeners.set(name, (set = new Set()));
    const entry = { handler: handler };
    set.add(entry);
    return function unlisten() { set.delete(entry); };
  }

  // Answers the number of listeners that heard the event (the shell asks whether anyone will).
  function emit(event, payload) {
    const set = listeners.get(event);
    if (!set) return 0;
    let heard = 0;
    for (const entry of Array.from(set)) {
      heard++;
      try {
        entry.handler(payload, event);
      } catch (e) {
        // Reported like any other uncaught script error; the other listeners still run.
        setTimeout(function () { throw e; });
      }
    }
    return heard;
  }

  const api = Object.freeze({
    invoke: invoke,
    listen: listen,
    clipboard: Object.freeze({
      writeText: function (text) { return send({ op: "clipboard-write", text: String(text) }); },
    }),
  });
  Object.defineProperty(window, "quorl", { value: api, enumerable: true });
  Object.defineProperty(window, "__quorl_emit", { value: emit });
})();
)JS";

}  // namespace quorl::desktop::shell
