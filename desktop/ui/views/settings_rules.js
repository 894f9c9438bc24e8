// The custom rules pane of the recognition-settings view (settings.js): the rules table, the generator
// that writes a rule from an example, and the tester. The table's edits stay in the table, marked
// 未保存, until saveRules checks and stores them with the other settings.
//
import { $, RULE_KINDS, call, debounce, h, isBlank, kindLabel, toast } from "../main.js";
import { SET, edits, markRulesEdited, saveSettings, showState } from "./settings_state.js";

const RULE_TEST_DELAY_MS = 250;
let testIndex = -1; // the row whose rule the tester runs

// Patterns copied from the help text often carry the quotes around them.
export function unquote(pattern) {
  return String(pattern).trim().replace(/^[「『“"'‘]+/u, "").replace(/[」』”"'’]+$/u, "").trim();
}

// The rules as the table shows them: one per row.
export function readRules() {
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
export function drawRules(rules, errors = new Map()) {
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
  const rule = testIndex >= 0 ? readRules()[testIndex] : undefined;
  if (!rule || rule.pattern === "") {
    out.textContent = "";
    out.className = "rule-result";
    return;
  }
  const text = $("ruleTest").value;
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
export async function saveRules() {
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

// The rules pane's buttons, the table's edits and the tester's text.
export function wireRules() {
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
}
