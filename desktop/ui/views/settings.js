// The recognition-settings view (tab 识别设置) and the scheme bar of the masking view.
//
// Entering the tab loads the dictionary and draws the settings again; at start-up the settings are read
// and the copy button gets its label (updateStyleHint). What is here is the base the view grows from:
// the settings copy and strict mode.

import { $, call, refreshStatus, registerView, settle, state, toast } from "../main.js";
import { runDetect } from "./mask.js";

const SET = { schemes: null, auto: [], st: null, dict: "" };

async function renderSettings() {
  const st = await call("get_settings");
  if (!st || typeof st !== "object") return;
  SET.st = st;
  state.strict = st.strict === true;
}

async function saveSettings(message) {
  await call("save_settings", { settings: SET.st });
  if (message) toast(message);
  await renderSettings();
  runDetect();
  refreshStatus();
}

// Entering the tab: the dictionary text from the core, then the settings drawn again.
async function loadDict() {
  SET.dict = await call("get_dict");
  await renderSettings();
}

async function updateStyleHint() {
  const st = await call("get_settings");
  if (!st) return;
  $("copyBtn").textContent = st.style && st.style !== "Placeholder" ? "复制脱敏文本（不可还原）" : "复制脱敏文本";
}

registerView({
  id: "dict",
  enter: loadDict,
  async start() {
    await settle(renderSettings);
    await settle(updateStyleHint);
  },
  events: {
    // The masking view saved the settings (a word added to the whitelist).
    "settings-saved": (settings) => { SET.st = settings; },
  },
});
