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
// The view is built once at the page's start; renderSettings redraws the parts that follow the
// settings (scheme buttons, description, tweaked mark, style, scope, rules table, whitelist, the
// scheme bar and the copy button's label).

import {
  $, RULE_KINDS, SCOPE, SCOPE_NAME, SCOPE_TIP, askChoice, baseName, call, debounce, errorText, h, hasOwn, isBlank,
  kindLabel, refreshStatus, registerView, settle, switchTab, toast, toastError,
} from "../main.js";
import { runDetect, session } from "./mask.js";

// SET.schemes: the presets ({id, name, desc, kinds, style}), fetched once; SET.auto: the kinds detected
// automatically, fetched with them; SET.st: the page's copy of the settings.
const SET = { schemes: null, auto: [], st: null };

const OWN_PREFIX = "my:";

// ---------------------------------------------------------------------------------------------------
// Edits not saved yet

const AUTOSAVE_MS = 800;
const edits = { dict: false, whitelist: false, rules: false };

// The small mark beside a pane's title: what became of its edits.
const STATE_TEXT = { unsaved: "未保存", saving: "正在保存…", saved: "已自动保存", failed: "没保存上" };

function showState(which, kind, reason) {
  const mark = $(which + "State");
  if (!mark) return;
  mark.hidden = kind === null;
  if (kind === null) return;
  mark.className = "save-state " + kind;
  mark.textContent = STATE_TEXT[kind] + (reason ? "：" + reason : "");
}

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

function markRulesEdited() {
  edits.rules = true;
  showState("rules", "unsaved");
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
// The scheme list and the tweaked mark

function ownSchemes() {
  return SET.st && Array.isArray(SET.st.my_schemes) ? SET.st.my_schemes : [];
}

function ruleCount(list) {
  return Array.isArray(list) ? list.length : 0;
}

// The presets in the core's order, then the own schemes, all in one shape.
function allSchemes() {
  const presets = (SET.schemes || []).map((s) => ({ ...s, own: false }));
  const own = ownSchemes().map((m) => {
    const n = ruleCount(m.custom_rules);
    return {
      id: OWN_PREFIX + m.name, name: m.name, desc: "我的方案" + (n > 0 ? "，含 " + n + " 条自定义规则" : ""),
      kinds: m.kinds, style: m.style, own: true, source: m,
    };
  });
  return presets.concat(own);
}

// The scheme whose id is the stored one; null when none is.
function knownScheme() {
  if (!SET.st) return null;
  return allSchemes().find((s) => s.id === SET.st.scheme) || null;
}

// The current scheme: the stored one, or the first.
function currentScheme() {
  return knownScheme() || allSchemes()[0] || null;
}

function disabledKinds() {
  return SET.st && Array.isArray(SET.st.disabled_kinds) ? SET.st.disabled_kinds : [];
}

// The automatic kinds that are switched on, in the core's order.
function enabledAuto() {
  const off = new Set(disabledKinds());
  return SET.auto.filter((k) => !off.has(k));
}

// The automatic kinds a scheme leaves off.
function disabledFor(scheme) {
  const on = new Set(scheme.kinds || []);
  return SET.auto.filter((k) => !on.has(k));
}

function isTweaked() {
  const scheme = currentScheme();
  if (!scheme || !SET.st) return false;
  const enabled = new Set(enabledAuto());
  const auto = new Set(SET.auto);
  const wanted = new Set((scheme.kinds || []).filter((k) => auto.has(k)));
  const same = enabled.size === wanted.size && [...enabled].every((k) => wanted.has(k));
  return !same || SET.st.style !== scheme.style;
}

// The current settings as an own scheme of the given name.
function currentAsScheme(name) {
  return {
    name,
    kinds: enabledAuto(),
    style: SET.st.style,
    whitelist: SET.st.whitelist || "",
    custom_rules: Array.isArray(SET.st.custom_rules) ? SET.st.custom_rules : [],
  };
}

// Puts an own scheme at the end of the list, replacing one of the same name.
function putOwnScheme(scheme) {
  SET.st.my_schemes = ownSchemes().filter((m) => m.name !== scheme.name).concat([scheme]);
}

function isPresetName(name) {
  return (SET.schemes || []).some((s) => s.name === name);
}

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
  session.setStrict(SET.st.strict === true);
  const strictBox = $("strictBox");
  if (strictBox) strictBox.checked = session.strict;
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
// Custom rules: the table, the generator and the tester

const RULE_TEST_DELAY_MS = 250;
let testIndex = -1; // the row whose rule the tester runs

// Patterns copied from the help text often carry the quotes around them.
function unquote(pattern) {
  return String(pattern).trim().replace(/^[「『“"'‘]+/u, "").replace(/[」』”"'’]+$/u, "").trim();
}

// The rules as the table shows them: one per row.
function readRules() {
  return [...document.querySelectorAll("#ruleTable tbody tr[data-row]")].map((tr) => ({
    name: tr.querySelector(".rule-name").value.trim(),
    pattern: unquote(tr.querySelector(".rule-pattern").value),
    kind: tr.querySelector(".rule-kind").value,
  }));
}

function kindChooser(kind) {
  const kinds = RULE_KINDS.includes(kind) || !kind ? RULE_KINDS : RULE_KINDS.concat([kind]);
  const select = h("select", { class: "select rule-kind", title: "命中的文字按这个类别替换" },
                   kinds.map((k) => h("option", { value: k }, kindLabel(k))));
  select.value = kind && kinds.includes(kind) ? kind : "Custom";
  return select;
}

// Draws the rules table; errors maps a row to the message of its failed check.
function drawRules(rules, errors = new Map()) {
  const body = rules.map((rule, i) => {
    const name = h("input", { type: "text", class: "input rule-name", placeholder: "例如 内部工号" });
    name.value = String(rule.name || "");
    const pattern = h("input", { type: "text", class: "input mono rule-pattern", spellcheck: "false",
                                 placeholder: "例如 GH-\\d{6}，或用上面的例子生成" });
    pattern.value = String(rule.pattern || "");
    const error = errors.get(i);
    if (error !== undefined) pattern.classList.add("bad");
    const remove = h("button", { type: "button", class: "link" }, "删除");
    remove.addEventListener("click", () => deleteRule(i));
    return h("tr", { "data-row": String(i) },
      h("td", { class: "c-name" }, name),
      h("td", { class: "c-pattern" }, pattern, error !== undefined ? h("div", { class: "rule-error" }, error) : null),
      h("td", { class: "c-kind" }, kindChooser(rule.kind)),
      h("td", { class: "c-del" }, remove));
  });
  if (!body.length) body.push(h("tr", { class: "empty-row" }, h("td", { colspan: 4, class: "muted" }, "还没有自定义规则")));
  $("ruleTable").querySelector("tbody").replaceChildren(...body);
  if (testIndex >= rules.length) testIndex = -1;
  markTestedRule();
}

// The rule the tester runs is marked in the table, and the test field names it.
function markTestedRule() {
  for (const row of document.querySelectorAll("#ruleTable tr[data-row]")) {
    row.classList.toggle("testing", Number(row.dataset.row) === testIndex);
  }
  const rule = testIndex >= 0 ? readRules()[testIndex] : undefined;
  const test = $("ruleTest");
  if (!test) return;
  test.placeholder = rule
    ? "在这里粘贴一段文字，测试规则「" + (rule.name || "第 " + (testIndex + 1) + " 条") + "」"
    : "先点一下上面要测试的规则，再在这里粘贴一段文字";
}

// The table shows these rules, marked unsaved; the page's copy keeps the stored ones until 保存.
function setRules(rules) {
  drawRules(rules);
  markRulesEdited();
}

function addRule() {
  if (!SET.st) return;
  const rules = readRules().concat([{ name: "", pattern: "", kind: "Custom" }]);
  setRules(rules);
  testIndex = rules.length - 1;
  const inputs = document.querySelectorAll("#ruleTable .rule-pattern");
  inputs[inputs.length - 1].focus();
}

function deleteRule(index) {
  if (!SET.st) return;
  setRules(readRules().filter((_, i) => i !== index));
  if (testIndex === index) testIndex = -1;
  else if (testIndex > index) testIndex--;
  testRule();
}

// A pattern piece matches itself literally: a backslash before each of the dialect's special characters.
function escapePattern(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

const STRUCTURE_HAN = "第号字年月日届期级区县市省局所部室科组码证卡编";
const HAN = /\p{Script=Han}/u;

function runKind(ch) {
  if (ch >= "0" && ch <= "9") return "digit";
  if ((ch >= "A" && ch <= "Z") || (ch >= "a" && ch <= "z")) return "letter";
  if (/\s/u.test(ch)) return "space";
  if (HAN.test(ch)) return "han";
  return "other";
}

// The value cut into runs of digits, letters, white space and Han characters, and single others.
function runsOf(value) {
  const runs = [];
  for (const ch of value) {
    const kind = runKind(ch);
    const last = runs[runs.length - 1];
    if (last && last.kind === kind && kind !== "other") last.text += ch;
    else runs.push({ kind, text: ch });
  }
  return runs;
}

function hanPiece(text) {
  let out = "";
  let other = 0;
  const flush = () => {
    if (other === 1) out += "\\p{Han}";
    else if (other > 1) out += "\\p{Han}{1," + (other + 1) + "}";
    other = 0;
  };
  for (const ch of text) {
    if (STRUCTURE_HAN.includes(ch)) {
      flush();
      out += ch;
    } else {
      other++;
    }
  }
  flush();
  return out;
}

function runPiece(run) {
  const n = Array.from(run.text).length;
  switch (run.kind) {
    case "digit":
      return n >= 4 ? "\\d{" + (n - 2) + "," + (n + 2) + "}" : "\\d{1," + (n + 2) + "}";
    case "letter":
      return /^[A-Z]{1,4}$/.test(run.text) ? run.text : "[A-Za-z]{" + Math.max(1, n - 2) + "," + (n + 2) + "}";
    case "space":
      return "\\s*";
    case "han":
      return hanPiece(run.text);
    default:
      return escapePattern(run.text);
  }
}

// A label of 1 to 12 Han characters, letters or spaces, a colon, and the value to the end of the line.
const LABELLED = /^([\p{Script=Han}A-Za-z ]{1,12}?)[^\S\n]*[:：][^\S\n]*(.+)$/u;

// Writes a rule from an example: the value's shape becomes the pattern; with a label only the value
// (group 1) is replaced.
export function ruleFromExample(example) {
  const text = String(example).trim();
  const m = LABELLED.exec(text);
  const label = m ? m[1].trim() : "";
  const value = m && label !== "" ? m[2].trim() : text;
  const pieces = runsOf(value).map(runPiece).join("");
  if (m && label !== "") return { name: label, pattern: escapePattern(label) + "[:：]\\s*(" + pieces + ")", kind: "Custom" };
  return { name: "按例子生成的规则", pattern: pieces, kind: "Custom" };
}

async function generateRule() {
  if (!SET.st) return;
  const example = $("ruleExample").value.trim();
  if (example === "") {
    toast("先在左边粘贴一个例子，比如：军官证号：空字第 20071203 号");
    return;
  }
  const rule = ruleFromExample(example);
  const failed = await call("check_rules", { patterns: [rule.pattern] });
  if (!Array.isArray(failed) || failed.length > 0) {
    toast("这个例子生成不了规则，请换一个，或者直接写规则", 4000);
    return;
  }
  const rules = readRules().filter((r) => r.name !== "" || r.pattern !== "").concat([rule]);
  setRules(rules);
  testIndex = rules.length - 1;
  $("ruleTest").value = example;
  await testRule();
  toast("已生成规则「" + rule.name + "」，下面是用例子测试的结果；没问题就点「保存」", 4000);
}

let testSeq = 0;

async function testRule() {
  const seq = ++testSeq;
  const out = $("ruleTestResult");
  markTestedRule();
  const rule = testIndex >= 0 ? readRules()[testIndex] : undefined;
  const text = $("ruleTest").value;
  if (!rule || rule.pattern === "") {
    // Nothing to test with: the tester says so rather than staying silent about typed text.
    const rules = readRules().filter((r) => r.pattern !== "").length;
    out.textContent = isBlank(text) ? "" : rule ? "这条规则还没写，写好后就能测试" : rules ? "先点一下上面要测试的规则" : "还没有可以测试的规则";
    out.className = "rule-result muted";
    return;
  }
  if (isBlank(text)) {
    out.textContent = "粘贴一段文字即可测试";
    out.className = "rule-result muted";
    return;
  }
  let hits;
  let failure = null;
  try {
    hits = await call("test_rule", { pattern: rule.pattern, text });
  } catch (e) {
    failure = e;
  }
  if (seq !== testSeq) return;
  if (failure !== null) {
    out.textContent = String(failure);
    out.className = "rule-result bad";
    return;
  }
  const list = Array.isArray(hits) ? hits.map(String) : [];
  out.className = "rule-result" + (list.length ? " hit" : " muted");
  out.textContent = list.length ? "命中 " + list.length + " 处：" + list.slice(0, 6).join("、") + (list.length > 6 ? "…" : "")
    : "没有命中";
}

const testSoon = debounce(() => testRule(), RULE_TEST_DELAY_MS);

// Resolves true once saved; false when a rule stopped it (the table shows why).
async function saveRules() {
  if (!SET.st) return false;
  const rules = readRules();
  const unwritten = rules.findIndex((r) => r.name !== "" && r.pattern === "");
  if (unwritten >= 0) {
    document.querySelectorAll("#ruleTable .rule-pattern")[unwritten].focus();
    toast("「" + rules[unwritten].name + "」还没写规则（灰色字只是示例）。可以在上面粘贴一个例子，点「按例子生成规则」", 6000);
    return false;
  }
  const kept = rules.filter((r) => r.pattern !== "");
  const failed = await call("check_rules", { patterns: kept.map((r) => r.pattern) });
  const errors = new Map();
  for (const pair of Array.isArray(failed) ? failed : []) {
    if (Array.isArray(pair) && Number.isInteger(pair[0])) errors.set(pair[0], String(pair[1]));
  }
  if (errors.size) {
    drawRules(kept, errors);
    markRulesEdited();
    toast("有规则写得不对，已标红");
    return false;
  }
  kept.forEach((r, i) => { if (r.name === "") r.name = "规则" + (i + 1); });
  SET.st.custom_rules = kept;
  edits.rules = false;
  showState("rules", null);
  await saveSettings("已保存 " + kept.length + " 条自定义规则");
  return true;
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
// The scheme bar of the masking view

const SVG = "http://www.w3.org/2000/svg";

// Icon drawings on a 20 × 20 grid, by scheme id: lines and shapes in the button's text colour.
const ICONS = {
  general: ["M3 3h6v6H3z", "M11 3h6v6h-6z", "M3 11h6v6H3z", "M11 11h6v6h-6z"],
  gov: ["M2 8l8-5 8 5z", "M4 8v7", "M8 8v7", "M12 8v7", "M16 8v7", "M2 17h16"],
  legal: ["M10 3v14", "M6 17h8", "M4 5h12", "M4 5l-2 6h4z", "M16 5l-2 6h4z"],
  judgment: ["M4 9l5-5 3 3-5 5z", "M10.5 8.5l5 5", "M3 17h8"],
  medical: ["M3 6a3 3 0 0 1 3-3h8a3 3 0 0 1 3 3v8a3 3 0 0 1-3 3H6a3 3 0 0 1-3-3z", "M10 6v8", "M6 10h8"],
  finance: ["M2 5h16v10H2z", "M2 8h16", "M5 12h4"],
  hr: ["M7 8a2.5 2.5 0 1 0 0-5 2.5 2.5 0 0 0 0 5z", "M2 16a5 5 0 0 1 10 0", "M14 8a2 2 0 1 0 0-4", "M14 11a4 4 0 0 1 4 5"],
  education: ["M1 8l9-4 9 4-9 4z", "M5 10v4c3 2 7 2 10 0v-4", "M18 8v5"],
  ecommerce: ["M4 7h12l-1 10H5z", "M7 7a3 3 0 0 1 6 0"],
  own: ["M10 2l2.4 5 5.4.6-4 3.7 1.1 5.4L10 14l-4.9 2.7 1.1-5.4-4-3.7 5.4-.6z"],
};

function schemeIcon(scheme) {
  const paths = scheme.own ? ICONS.own : hasOwn(ICONS, scheme.id) ? ICONS[scheme.id] : ICONS.general;
  const svg = document.createElementNS(SVG, "svg");
  svg.setAttribute("viewBox", "0 0 20 20");
  svg.setAttribute("class", "icon");
  svg.setAttribute("aria-hidden", "true");
  for (const d of paths) {
    const path = document.createElementNS(SVG, "path");
    path.setAttribute("d", d);
    svg.append(path);
  }
  return svg;
}

function buildSchemeBar() {
  const strict = h("input", { type: "checkbox", id: "strictBox" });
  strict.addEventListener("change", () => onStrictChange(strict.checked));
  const adjust = h("button", { type: "button", class: "link", id: "adjustLink",
                               title: "打开「识别设置」，逐项开关识别类别、换替换样式" }, "调整识别范围");
  adjust.addEventListener("click", () => switchTab("dict"));
  $("schemeBar").replaceChildren(
    h("div", { class: "sb-row" },
      h("span", { class: "sb-label" }, "行业方案"),
      h("div", { class: "sb-schemes", id: "barSchemes" })),
    h("div", { class: "sb-line" },
      h("span", { class: "sb-desc", id: "barDesc" }),
      h("span", { class: "sb-tweak", id: "barTweak", hidden: true }, "已调整"),
      adjust,
      h("span", { class: "grow" }),
      h("label", { class: "check", title: "模型拿不准的地方（虚线标出的「待确认」）也一起替换：漏得更少，误遮会多一些。剪贴板快捷键和批量处理也按这个设置" },
        strict, "严格模式")));
}

function drawSchemeBar() {
  const current = currentScheme();
  const buttons = allSchemes().map((scheme) => {
    const isCurrent = current && scheme.id === current.id;
    const classes = ["sb-btn"];
    if (isCurrent) classes.push("current");
    if (scheme.own) classes.push("own");
    const button = h("button", { type: "button", class: classes.join(" "), title: scheme.desc, "data-id": scheme.id },
                     schemeIcon(scheme), h("span", null, scheme.name));
    button.addEventListener("click", () => { if (!isCurrent) applyScheme(scheme); });
    return button;
  });
  $("barSchemes").replaceChildren(...buttons);
  $("barDesc").textContent = current ? String(current.desc || "") : "";
  $("barTweak").hidden = !isTweaked();
}

function onStrictChange(checked) {
  if (!SET.st) {
    $("strictBox").checked = session.strict;
    return undefined;
  }
  SET.st.strict = checked;
  session.setStrict(checked);
  return saveSettings(checked ? "已打开严格模式：拿不准的地方也会替换" : "已关闭严格模式：拿不准的地方用虚线标出，由你确认");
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
        h("input", { type: "text", class: "input", id: "ruleTest", placeholder: "先点一下上面要测试的规则，再在这里粘贴一段文字" }),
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

  $("addRuleBtn").addEventListener("click", () => addRule());
  $("saveRulesBtn").addEventListener("click", () => saveRules());
  $("genRuleBtn").addEventListener("click", () => generateRule());
  $("ruleExample").addEventListener("keydown", (e) => {
    if (e.key === "Enter") {
      e.preventDefault();
      generateRule();
    }
  });
  const table = $("ruleTable");
  table.addEventListener("focusin", (e) => {
    const row = e.target instanceof Element ? e.target.closest("tr[data-row]") : null;
    if (!row) return;
    testIndex = Number(row.dataset.row);
    testRule();
  });
  table.addEventListener("input", () => {
    markRulesEdited();
    testSoon();
  });
  table.addEventListener("change", (e) => {
    if (!(e.target instanceof HTMLSelectElement)) return;
    markRulesEdited();
    testSoon();
  });
  $("ruleTest").addEventListener("input", () => testSoon());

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

registerView({
  id: "dict",
  enter: loadDict,
  leave: leaveSettings,
  unsaved: unsavedSettings,
  // Built at start, once the frame has the kinds' names from the core.
  async start() {
    buildView();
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
export { SET, conflictNote, edits, flushEdits, readRules, renderSettings, saveSettings, unquote };
