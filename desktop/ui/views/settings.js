// The recognition-settings view (tab 识别设置) and the scheme bar of the masking view.
//
// Everything here edits one copy of the stored settings (SET.st) and sends the whole copy back with
// "save_settings" on every change; after each save the settings are fetched and drawn again, the
// masking view detects again and the status is refreshed. The dictionary is saved apart, as text
// ("save_dict").
//
// Typed edits are never lost to a render or a change of tab. The dictionary and the whitelist are
// saved as they are typed (AUTOSAVE_MS after the last keystroke, and at once when the tab is left
// or the window closes), like every other setting here applies at once; until they are saved, the
// renders leave their text areas alone. The rules table is saved by its own button only, because a
// pattern half written does not compile: its changes stay in the table, marked 未保存 and never
// sent with other settings, and leaving the tab or closing the window asks whether to save them.
//
// The view is built once when the module runs; renderSettings redraws the parts that follow the
// settings (scheme buttons, description, tweaked mark, style, scope, rules table, whitelist, the
// scheme bar and the copy button's label).
//
// The custom rules pane lives in settings_rules.js, the scheme bar of the masking view in
// settings_bar.js; the copy, the save marks and the scheme list they share in settings_state.js.

import {
  $, SCOPE, SCOPE_NAME, SCOPE_TIP, askChoice, baseName, call, errorText, h, hasOwn, isBlank, kindLabel, refreshStatus,
  registerView, settle, state, switchTab, toast, toastError,
} from "../main.js";
import { runDetect } from "./mask.js";
import { buildSchemeBar, drawSchemeBar } from "./settings_bar.js";
import { drawRules, readRules, ruleFromExample, saveRules, unquote, wireRules } from "./settings_rules.js";
import {
  OWN_PREFIX, SET, allSchemes, currentAsScheme, currentScheme, disabledFor, disabledKinds, edits, isPresetName,
  isTweaked, knownScheme, ownSchemes, putOwnScheme, registerSettings, showState,
} from "./settings_state.js";

// ---------------------------------------------------------------------------------------------------
// Edits not saved yet

const AUTOSAVE_MS = 800;

// Saves `save` AUTOSAVE_MS after the last call of soon(); flush() saves a pending change at once and
// waits for a save that is running.
function autosaver(save) {
  let timer = 0;
  let running = null;
  const run = () => {
    timer = 0;
    running = Promise.resolve(save()).finally(() => { running = null; });
    return running;
  };
  return {
    soon() {
      clearTimeout(timer);
      timer = setTimeout(run, AUTOSAVE_MS);
    },
    cancel() {
      clearTimeout(timer);
      timer = 0;
    },
    async flush() {
      if (running) await running;
      if (timer) {
        clearTimeout(timer);
        await run();
      }
    },
  };
}

async function autosaveDict() {
  const text = $("dictText").value;
  edits.dict = false;
  showState("dict", "saving");
  try {
    await call("save_dict", { text });
  } catch (e) {
    edits.dict = true;
    showState("dict", "failed", errorText(e));
    return;
  }
  if (!edits.dict) showState("dict", "saved");
  runDetect();
}

async function autosaveWhitelist() {
  if (!SET.st) return;
  showState("whitelist", "saving");
  try {
    await saveSettings();
  } catch (e) {
    edits.whitelist = true;
    showState("whitelist", "failed", errorText(e));
    return;
  }
  if (!edits.whitelist) showState("whitelist", "saved");
}

const dictSaver = autosaver(autosaveDict);
const whitelistSaver = autosaver(autosaveWhitelist);

// The typed whitelist becomes the page's copy: every save sends what the user typed.
function takeWhitelist() {
  if (!edits.whitelist || !SET.st) return;
  SET.st.whitelist = $("whitelistText").value;
  edits.whitelist = false;
  whitelistSaver.cancel();
}

// A scheme that brings its own whitelist and rules replaces what was typed.
function dropTypedEdits() {
  edits.whitelist = false;
  whitelistSaver.cancel();
  showState("whitelist", null);
  edits.rules = false;
  showState("rules", null);
}

// The table shows the stored rules again.
function dropRuleEdits() {
  edits.rules = false;
  showState("rules", null);
  if (SET.st) drawRules(Array.isArray(SET.st.custom_rules) ? SET.st.custom_rules : []);
}

async function flushEdits() {
  await dictSaver.flush();
  await whitelistSaver.flush();
}

// Leaving the tab: the lists are saved; unsaved rules are saved, dropped, or keep the user here.
async function leaveSettings() {
  await flushEdits();
  if (!edits.rules) return true;
  const choice = await askChoice({
    title: "自定义规则还没保存",
    lines: ["表格里改过的规则还没保存，现在不会用来识别。"],
    save: "保存",
    discard: "不保存",
    cancel: "留在这里",
  });
  if (choice === "save") return saveRules();
  if (choice === "discard") {
    dropRuleEdits();
    return true;
  }
  return false;
}

// Before the window closes: the lists are saved; what is still not saved is named.
async function unsavedSettings() {
  await flushEdits();
  const lines = [];
  if (edits.dict) lines.push("词库");
  if (edits.whitelist) lines.push("白名单");
  if (edits.rules) lines.push("自定义规则");
  if (!lines.length) return null;
  return {
    text: lines.join("、") + "的改动还没保存，关闭后就没有了。",
    async save() {
      if (edits.dict) await dictSaver.flush();
      if (edits.whitelist) {
        await saveWhitelist();
      }
      if (edits.rules && !(await saveRules())) {
        await switchTab("dict");
        return false;
      }
      return !edits.dict && !edits.whitelist;
    },
  };
}
const STYLES = [
  { value: "Placeholder", label: "占位符", example: "[人名1]，可以还原" },
  { value: "Partial", label: "部分保留", example: "张某、138****5678，不能还原" },
  { value: "Stars", label: "全部遮盖", example: "***，不能还原" },
];

// ---------------------------------------------------------------------------------------------------
// Rendering and saving

let renderSeq = 0;

async function renderSettings() {
  const seq = ++renderSeq;
  if (SET.schemes === null) {
    const answer = await call("schemes");
    if (Array.isArray(answer) && Array.isArray(answer[0]) && Array.isArray(answer[1]) && SET.schemes === null) {
      SET.schemes = answer[0].filter((s) => s && typeof s === "object");
      SET.auto = answer[1].map(String);
    }
  }
  const st = await call("get_settings");
  // A newer render is on its way: its answer is the newer one.
  if (seq !== renderSeq || !st || typeof st !== "object") return;
  SET.st = st;
  draw();
}

// Draws everything that follows the settings copy.
function draw() {
  if (!SET.st) return;
  drawSchemes();
  drawStyle();
  drawScope();
  if (!edits.rules) drawRules(Array.isArray(SET.st.custom_rules) ? SET.st.custom_rules : []);
  if (!edits.whitelist) $("whitelistText").value = String(SET.st.whitelist || "");
  setCopyLabel(SET.st.style);
  drawSchemeBar();
  state.strict = SET.st.strict === true;
  const strictBox = $("strictBox");
  if (strictBox) strictBox.checked = state.strict;
}

// Sends the whole copy; then the notice, a new render, a new detection and the status.
async function saveSettings(message, ms) {
  // A render already on its way carries settings from before this change: drawing it would undo
  // what the user just chose (and a later save would store the undone copy).
  ++renderSeq;
  takeWhitelist();
  await call("save_settings", { settings: SET.st });
  if (message) toast(message, ms);
  await renderSettings();
  runDetect();
  refreshStatus();
}

// Entering the tab: the dictionary text from the core, then the settings drawn again.
async function loadDict() {
  const text = await call("get_dict");
  // A dictionary that could not be saved keeps what the user typed.
  if (!edits.dict) $("dictText").value = typeof text === "string" ? text : "";
  await renderSettings();
}

function setCopyLabel(style) {
  $("copyBtn").textContent = style && style !== "Placeholder" ? "复制脱敏文本（不可还原）" : "复制脱敏文本";
}

async function updateStyleHint() {
  const st = await call("get_settings");
  if (st && typeof st === "object") setCopyLabel(st.style);
}

// ---------------------------------------------------------------------------------------------------
// Schemes: choosing, deleting, saving as own, exporting, importing

function applyScheme(scheme) {
  if (!SET.st || !scheme) return undefined;
  SET.st.scheme = scheme.id;
  SET.st.disabled_kinds = disabledFor(scheme);
  SET.st.style = scheme.style;
  if (scheme.own) {
    dropTypedEdits();
    SET.st.whitelist = String(scheme.source.whitelist || "");
    SET.st.custom_rules = Array.isArray(scheme.source.custom_rules) ? scheme.source.custom_rules : [];
  }
  return saveSettings("已切换到「" + scheme.name + "」方案");
}

function deleteOwnScheme(scheme) {
  if (!SET.st) return undefined;
  SET.st.my_schemes = ownSchemes().filter((m) => m.name !== scheme.name);
  if (SET.st.scheme === scheme.id) SET.st.scheme = "general";
  return saveSettings("已删除方案「" + scheme.name + "」");
}

function showNameForm(show) {
  $("schemeForm").hidden = !show;
  if (show) $("schemeName").focus();
  else $("schemeName").value = "";
}

function saveAsOwn() {
  if (!SET.st) return undefined;
  const name = $("schemeName").value.trim();
  if (name === "") {
    toast("先起个名字");
    return undefined;
  }
  if (isPresetName(name)) {
    toast("和内置方案重名了，换一个名字");
    return undefined;
  }
  putOwnScheme(currentAsScheme(name));
  SET.st.scheme = OWN_PREFIX + name;
  showNameForm(false);
  return saveSettings("已保存为「" + name + "」");
}

async function exportScheme() {
  if (!SET.st) return;
  const known = knownScheme();
  const name = known ? known.name + (isTweaked() ? "（调整）" : "") : "我的方案";
  let path;
  try {
    path = await call("export_scheme", { scheme: currentAsScheme(name) });
  } catch (e) {
    toastError(e);
    return;
  }
  if (typeof path !== "string" || path === "") return;
  toast("方案已导出：" + baseName(path) + "，发给同事后在这里「导入方案」即可", 4500);
}

async function importScheme() {
  if (!SET.st) return;
  let scheme;
  try {
    scheme = await call("import_scheme");
  } catch (e) {
    toastError(e);
    return;
  }
  if (!scheme || typeof scheme !== "object") return;
  let name = typeof scheme.name === "string" && scheme.name !== "" ? scheme.name : "导入的方案";
  if (isPresetName(name)) name += "（导入）";
  const own = {
    name,
    kinds: Array.isArray(scheme.kinds) ? scheme.kinds : [],
    style: scheme.style,
    whitelist: String(scheme.whitelist || ""),
    custom_rules: Array.isArray(scheme.custom_rules) ? scheme.custom_rules : [],
  };
  putOwnScheme(own);
  dropTypedEdits();
  SET.st.scheme = OWN_PREFIX + name;
  SET.st.disabled_kinds = disabledFor(own);
  SET.st.style = own.style;
  SET.st.whitelist = own.whitelist;
  SET.st.custom_rules = own.custom_rules;
  await saveSettings("已导入并启用方案「" + name + "」");
}

function drawSchemes() {
  const current = currentScheme();
  const items = allSchemes().map((scheme) => {
    const classes = ["scheme-btn"];
    if (scheme.own) classes.push("own");
    if (current && scheme.id === current.id) classes.push("current");
    const pick = h("button", { type: "button", class: "scheme-pick", title: scheme.desc, "data-id": scheme.id }, scheme.name);
    pick.addEventListener("click", () => applyScheme(scheme));
    if (!scheme.own) {
      pick.className = classes.join(" ") + " scheme-pick";
      return pick;
    }
    const remove = h("button", { type: "button", class: "scheme-del", title: "删除这个方案" }, "×");
    remove.addEventListener("click", () => deleteOwnScheme(scheme));
    return h("span", { class: classes.join(" ") }, pick, remove);
  });
  $("schemeList").replaceChildren(...items);
  $("schemeDesc").textContent = current ? String(current.desc || "") : "";
  $("tweakMark").hidden = !isTweaked();
}

// ---------------------------------------------------------------------------------------------------
// Style and scope

function drawStyle() {
  for (const input of document.querySelectorAll('input[name="maskStyle"]')) input.checked = input.value === SET.st.style;
}

function onStyleChange(value) {
  if (!SET.st) return undefined;
  SET.st.style = value;
  return saveSettings(value === "Placeholder" ? "占位符替换：AI 回复后可以还原" : "这种样式替换后不能还原，适合对外公开、存档");
}

function drawScope() {
  const off = new Set(disabledKinds());
  for (const box of document.querySelectorAll("#scopeList input[data-kind]")) box.checked = !off.has(box.dataset.kind);
}

function onScopeChange() {
  if (!SET.st) return undefined;
  SET.st.disabled_kinds = [...document.querySelectorAll("#scopeList input[data-kind]")]
    .filter((box) => !box.checked).map((box) => box.dataset.kind);
  return saveSettings();
}

// ---------------------------------------------------------------------------------------------------
// Dictionary and whitelist

function dictWords(text) {
  return String(text).split("\n").map((line) => line.split(/[，,]/)[0].trim()).filter((w) => w !== "");
}

function whitelistWords() {
  const area = $("whitelistText").value;
  const text = area !== "" ? area : String((SET.st && SET.st.whitelist) || "");
  return new Set(text.split("\n").map((w) => w.trim()).filter((w) => w !== ""));
}

// "" without a word in both lists, else the note naming the first three of them.
function conflictNote() {
  const allowed = whitelistWords();
  const both = [...new Set(dictWords($("dictText").value).filter((w) => allowed.has(w)))];
  if (!both.length) return "";
  return "；注意：" + both.slice(0, 3).map((w) => "「" + w + "」").join("") +
    (both.length > 3 ? " 等 " + both.length + " 个词" : "") + "同时在词库和白名单里，按词库替换";
}

function saveWhitelist() {
  if (!SET.st) return undefined;
  const text = $("whitelistText").value;
  SET.st.whitelist = text;
  edits.whitelist = false;
  whitelistSaver.cancel();
  showState("whitelist", null);
  const n = text.split("\n").filter((line) => !isBlank(line)).length;
  if (n === 0) return saveSettings("白名单已清空");
  const note = conflictNote();
  return saveSettings("白名单已保存（" + n + " 个词）" + note, note ? 6000 : undefined);
}

async function saveDict() {
  const text = $("dictText").value;
  dictSaver.cancel();
  edits.dict = false;
  try {
    await call("save_dict", { text });
  } catch (e) {
    edits.dict = true;
    showState("dict", "failed", errorText(e));
    toastError(e);
    return;
  }
  if (!edits.dict) showState("dict", null);
  const note = conflictNote();
  toast("词库已保存" + note, note ? 6000 : 2200);
  runDetect();
}

// ---------------------------------------------------------------------------------------------------
// Building the view

function paneHead(title, sub, ...tools) {
  return h("div", { class: "pane-head" },
    h("span", { class: "pane-title" }, title),
    sub,
    h("div", { class: "tools" }, tools));
}

function stateMark(which) {
  return h("span", { class: "save-state", id: which + "State", hidden: true, "aria-live": "polite" });
}

function button(label, id, attrs = {}) {
  return h("button", { type: "button", class: "btn ghost", id, ...attrs }, label);
}

function buildSchemePane() {
  const styles = STYLES.map((s) => h("label", { class: "style-choice" },
    h("input", { type: "radio", name: "maskStyle", value: s.value }),
    h("span", { class: "style-name" }, s.label),
    h("span", { class: "style-example" }, s.example)));
  return h("div", { class: "pane set-pane", id: "schemePane" },
    paneHead("行业方案", h("span", { class: "tweak", id: "tweakMark", hidden: true }, "（已调整）"),
      button("另存为我的方案…", "saveSchemeBtn", { title: "把现在的识别范围、替换样式、白名单和自定义规则存成自己的方案" }),
      button("导出方案…", "exportSchemeBtn", { title: "导出成文件，发给同事导入" }),
      button("导入方案…", "importSchemeBtn")),
    h("div", { class: "pane-body" },
      h("div", { class: "scheme-form", id: "schemeForm", hidden: true },
        h("input", { type: "text", class: "input", id: "schemeName", maxlength: 20, placeholder: "方案名称，例如：律所-劳动争议" }),
        h("button", { type: "button", class: "btn primary small", id: "schemeNameSave" }, "保存"),
        h("button", { type: "button", class: "btn ghost", id: "schemeNameCancel" }, "取消")),
      h("div", { class: "scheme-list", id: "schemeList" }),
      h("div", { class: "scheme-desc", id: "schemeDesc" }),
      h("div", { class: "style-row", id: "styleRow" }, h("span", { class: "row-name" }, "替换样式"), styles)));
}

function buildScopePane() {
  const groups = SCOPE.map((group) => h("div", { class: "scope-group" },
    h("span", { class: "row-name" }, group.name),
    h("div", { class: "scope-kinds" }, group.kinds.map((kind) => h("label", {
      class: "check", title: hasOwn(SCOPE_TIP, kind) ? SCOPE_TIP[kind] : null,
    }, h("input", { type: "checkbox", "data-kind": kind }), hasOwn(SCOPE_NAME, kind) ? SCOPE_NAME[kind] : kindLabel(kind))))));
  return h("div", { class: "pane set-pane", id: "scopePane" },
    paneHead("识别范围", h("span", { class: "pane-sub" }, "关掉的类别不再自动识别；手动标记和词库不受影响")),
    h("div", { class: "pane-body", id: "scopeList" }, groups));
}

function buildRulesPane() {
  return h("div", { class: "pane set-pane", id: "rulesPane" },
    paneHead("自定义规则", [h("span", { class: "pane-sub" }, "按格式识别，一定替换"), stateMark("rules")],
      button("添加规则", "addRuleBtn"),
      h("button", { type: "button", class: "btn primary small", id: "saveRulesBtn" }, "保存")),
    h("div", { class: "pane-body" },
      h("p", { class: "set-note" }, "用正则表达式描述编号格式，例如内部工号「GH-\\d{6}」。写成「合同号[:：]\\s*(\\S+)」时只替换括号里的部分。"),
      h("div", { class: "gen-row" },
        h("input", { type: "text", class: "input", id: "ruleExample",
                     placeholder: "不会写规则？粘贴一个例子，比如：军官证号：空字第 20071203 号" }),
        button("按例子生成规则", "genRuleBtn", { title: "按例子的格式自动写出规则：数字位数、字母和汉字的位置都照例子来" })),
      h("table", { class: "table rule-table", id: "ruleTable" },
        h("thead", null, h("tr", null, h("th", { class: "c-name" }, "名称"), h("th", null, "规则"),
                            h("th", { class: "c-kind" }, "类别"), h("th", { class: "c-del" }))),
        h("tbody")),
      h("div", { class: "test-row" },
        h("input", { type: "text", class: "input", id: "ruleTest", placeholder: "在这里粘贴一段文字，测试上面选中的规则" }),
        h("div", { class: "rule-result", id: "ruleTestResult", "aria-live": "polite" }))));
}

function buildListPanes() {
  const dict = h("textarea", { class: "text-area list-area", id: "dictText", spellcheck: "false",
                               placeholder: "星火计划\n青禾信息，机构\n周明远，人名" });
  const white = h("textarea", { class: "text-area list-area", id: "whitelistText", spellcheck: "false",
                                placeholder: "知页\n国家统计局" });
  return h("div", { class: "list-panes" },
    h("div", { class: "pane set-pane list-pane", id: "dictPane" },
      paneHead("我的词库", [h("span", { class: "pane-sub" }, "一定替换"), stateMark("dict")],
        h("button", { type: "button", class: "btn primary small", id: "saveDictBtn" }, "保存")),
      h("p", { class: "set-note pad" }, "每行一个词，例如客户名、项目代号。需要指定类别时写成「词，类别」，类别可以是 人名、机构、地址、金额、职务、项目、产品、账号、编号、自定义 等。"),
      h("div", { class: "pane-body flush" }, dict)),
    h("div", { class: "pane set-pane list-pane", id: "whitelistPane" },
      paneHead("白名单", [h("span", { class: "pane-sub" }, "一定不替换"), stateMark("whitelist")],
        h("button", { type: "button", class: "btn primary small", id: "saveWhitelistBtn" }, "保存")),
      h("p", { class: "set-note pad" }, "每行一个词，例如自己公司的名称、公开的产品名、常被误识别的词。识别结果落在这些词里面时保留原文。"),
      h("div", { class: "pane-body flush" }, white)));
}

function buildView() {
  $("dictColumn").replaceChildren(buildSchemePane(), buildScopePane(), buildRulesPane(), buildListPanes());
  buildSchemeBar();

  $("saveSchemeBtn").addEventListener("click", () => showNameForm(true));
  $("schemeNameCancel").addEventListener("click", () => showNameForm(false));
  $("schemeNameSave").addEventListener("click", () => saveAsOwn());
  $("schemeName").addEventListener("keydown", (e) => {
    if (e.key === "Enter") {
      e.preventDefault();
      saveAsOwn();
    } else if (e.key === "Escape") {
      e.preventDefault();
      showNameForm(false);
    }
  });
  $("exportSchemeBtn").addEventListener("click", () => exportScheme());
  $("importSchemeBtn").addEventListener("click", () => importScheme());
  for (const input of document.querySelectorAll('input[name="maskStyle"]')) {
    input.addEventListener("change", () => { if (input.checked) onStyleChange(input.value); });
  }
  $("scopeList").addEventListener("change", (e) => {
    if (e.target instanceof HTMLInputElement && e.target.dataset.kind) onScopeChange();
  });

  wireRules();

  $("saveDictBtn").addEventListener("click", () => saveDict());
  $("saveWhitelistBtn").addEventListener("click", () => saveWhitelist());
  $("dictText").addEventListener("input", () => {
    edits.dict = true;
    showState("dict", "unsaved");
    dictSaver.soon();
  });
  $("whitelistText").addEventListener("input", () => {
    edits.whitelist = true;
    showState("whitelist", "unsaved");
    whitelistSaver.soon();
  });
}

// The custom rules pane and the scheme bar save and choose schemes through settings_state.js.
registerSettings({ saveSettings, applyScheme });
buildView();

registerView({
  id: "dict",
  enter: loadDict,
  leave: leaveSettings,
  unsaved: unsavedSettings,
  async start() {
    await settle(renderSettings);
    await settle(updateStyleHint);
  },
  events: {
    // The masking view saved the settings (a word added to the whitelist): they are the page's copy now.
    "settings-saved": (settings) => {
      if (!settings || typeof settings !== "object") return;
      SET.st = settings;
      draw();
    },
  },
});

// For the browser tests (reached through the test hook's module()).
export { SET, conflictNote, edits, flushEdits, readRules, renderSettings, ruleFromExample, saveSettings, unquote };
