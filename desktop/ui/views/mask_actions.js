// The masking view's actions: what the user's clicks and keys do to the choices (switching a hit, the
// review list's buttons, undo and redo), jumping to a hit, own replacement texts, the whitelist,
// marking selected text, copying the masked text, the sample and clearing.

import {
  $, activeView, askChoice, broadcast, call, copyText, cutUnits, errorText, isBlank, refreshStatus, spanKey, spanOut,
  toast, toastError,
} from "../main.js";
import { doc } from "./doc_session.js";
import { catchUp, detectError, render, runDetect, setMode, updatePreview, upToDate } from "./mask_detect.js";
import { closeFile, hasPages, jumpToPageSpan } from "./mask_hooks.js";
import { buildNear, builtChunkAt } from "./mask_pane.js";
import { drawListWindow, editReplacement, listAction } from "./mask_review.js";
import { holdScrollSync } from "./mask_scroll.js";
import {
  activeSpans, countChars, indexText, isManual, isOn, setOn, setSpansText, spanAt, spanChars, spansIndex, spansText,
  unitOf,
} from "./mask_spans.js";
import { session } from "./session.js";

const FLASH_MS = 1600;

// ---------------------------------------------------------------------------------------------------
// Switching hits, undo and redo

export function undo() {
  afterStep(session.undo());
}

export function redo() {
  afterStep(session.redo());
}

// After a step of the history: a step that cleared the text brings it back (or clears it again).
function afterStep(step) {
  if (step === null) return;
  const src = $("src");
  if (step.text !== undefined) {
    src.value = step.text;
    // The choices that came back belong to this text: the spans do from now on, and its detection
    // keeps them (and the history, which is the text's again).
    setSpansText(step.text, indexText(step.text));
    session.startRun(step.text);
    runDetect(); // its preview follows its hits
    toast("已恢复清空前的内容");
    return;
  }
  if (step.cleared !== undefined) {
    src.value = "";
    runDetect();
    return;
  }
  updatePreview();
}

function isEditable(el) {
  if (!(el instanceof Element)) return false;
  if (el.isContentEditable) return true;
  if (el instanceof HTMLTextAreaElement) return !el.readOnly && !el.disabled;
  if (el instanceof HTMLInputElement) {
    const textual = ["text", "search", "url", "tel", "email", "password", "number", ""].includes(el.type);
    return textual && !el.readOnly && !el.disabled;
  }
  return false;
}

// Ctrl+Z / Meta+Z undoes a choice, with Shift redoes; in an editable field the field's own undo acts.
export function onUndoKey(e) {
  if (!(e.ctrlKey || e.metaKey) || e.altKey || String(e.key || "").toLowerCase() !== "z") return;
  if (activeView() !== "mask" || isEditable(document.activeElement)) return;
  e.preventDefault();
  if (e.shiftKey) redo();
  else undo();
}

// A click on a hit in the highlight mode switches it (a manual mark is removed); in the list mode a
// click on a row's button acts on the row's group or kind.
export function onOutClick(e) {
  if (detectError !== null) return;
  if (session.mode === "list") {
    onListClick(e);
    return;
  }
  if (session.mode !== "highlight") return;
  const el = e.target instanceof Element ? e.target.closest(".hit") : null;
  if (!el || !$("out").contains(el)) return;
  const key = el.getAttribute("data-key");
  const manual = el.hasAttribute("data-manual");
  const span = spanAt(key, manual);
  if (!span) return;
  session.snapshot();
  if (manual) session.removeMark(span);
  else setOn(span, !isOn(span));
  updatePreview();
}

// A scroll of the result area brings the hits (or rows) that came near onto the page.
export function onOutScroll() {
  if (session.mode === "highlight") buildNear();
  else if (session.mode === "list") drawListWindow(true);
}

// ---------------------------------------------------------------------------------------------------
// The review list's buttons

// Switches every span of the groups on or off; turning off removes manual marks.
function switchGroups(groups, on) {
  session.snapshot();
  for (const g of groups) {
    for (const span of g.spans) {
      if (isManual(span)) {
        if (!on) setOn(span, false);
      } else {
        setOn(span, on);
      }
    }
  }
  updatePreview();
}

// A click on a button of the list acts on the row's group or kind.
function onListClick(e) {
  const action = listAction(e);
  if (action === null) return;
  const { act } = action;
  if (action.groups) {
    switchGroups(action.groups, act === "all");
    return;
  }
  const g = action.group;
  if (act === "locate") jumpTo(g);
  else if (act === "toggle") switchGroups([g], g.on === 0);
  else if (act === "allow") addToWhitelist(g.text);
  else if (act === "edit") editReplacement(g, action.cell, (save, shown, value) => (save ? saveReplacement(g, shown, value) : render()));
}

// Jumps to a group's spans in turn: in the result (highlight mode) and in the source text area.
const jumpCounters = new Map();

// Outlines the hit a jump landed on for FLASH_MS; one at a time (the hit elements outlive a jump).
let flashed = { el: null, timer: 0 };

function flash(el) {
  if (flashed.el) flashed.el.classList.remove("flash");
  clearTimeout(flashed.timer);
  el.classList.add("flash");
  flashed = { el, timer: setTimeout(() => el.classList.remove("flash"), FLASH_MS) };
}

function jumpTo(g) {
  const i = jumpCounters.get(g.key) || 0;
  jumpCounters.set(g.key, i + 1);
  const span = g.spans[i % g.spans.length];
  if (hasPages()) {
    jumpToPageSpan(span);
    return;
  }
  holdScrollSync();
  setMode("highlight");
  const chunk = builtChunkAt(span.start);
  const el = chunk ? [...chunk.el.children].find((e) => e.getAttribute("data-key") === spanKey(span) &&
                                                        e.hasAttribute("data-manual") === isManual(span)) : null;
  if (el) {
    el.scrollIntoView({ block: "center" });
    flash(el);
  }
  const src = $("src");
  if (src.hidden || !upToDate()) return;
  const from = unitOf(spansIndex, span.start);
  const to = from + spanChars(span).length;
  src.focus({ preventScroll: true });
  src.setSelectionRange(from, to);
  const lines = src.value.slice(0, from).split("\n").length - 1;
  const lineHeight = parseFloat(getComputedStyle(src).lineHeight) || 26;
  src.scrollTop = Math.max(0, lines * lineHeight - src.clientHeight / 2);
}

async function saveReplacement(g, shown, value) {
  const replacement = value.trim();
  if (replacement === shown) {
    render();
    return;
  }
  let answer;
  try {
    answer = await call("set_replacement", { kind: g.kind, original: g.text, replacement, text: spansText });
  } catch (e) {
    toast(errorText(e), 5000);
    return;
  }
  session.setCustom(g.key, replacement !== g.text ? replacement : "");
  await updatePreview();
  // The core says when a replacement is easily mistaken for one of its numbered placeholders.
  if (answer && typeof answer.warning === "string") toast(answer.warning, 4000);
}

async function addToWhitelist(text) {
  try {
    const settings = await call("get_settings");
    if (!settings || typeof settings !== "object") throw new Error("读不到设置");
    const lines = String(settings.whitelist || "").split("\n").map((l) => l.trim()).filter((l) => l !== "");
    if (!lines.includes(text)) lines.push(text);
    settings.whitelist = lines.join("\n");
    await call("save_settings", { settings });
    broadcast("settings-saved", settings);
  } catch (e) {
    toastError(e);
    return;
  }
  toast("「" + text + "」已加入白名单，以后不再替换（可在「识别设置」里删除）", 3500);
  runDetect();
}

// ---------------------------------------------------------------------------------------------------
// Marking selected text

// The code-point offset of a UTF-16 position in a text.
function charOffset(text, unit) {
  return countChars(text, 0, unit);
}

export async function markSelection() {
  if (hasPages() && doc.srcView === "pages") {
    toast("左边切到「文字」，选中文字后再标记；也可以在右边页面上「框选涂抹」", 4000);
    return;
  }
  const src = $("src");
  const value = src.value;
  const selStart = src.selectionStart;
  const selEnd = src.selectionEnd;
  if (selStart === selEnd) {
    toast("先在左边选中要隐藏的文字");
    return;
  }
  const selected = value.slice(selStart, selEnd);
  if (isBlank(selected)) {
    toast("选中的是空白");
    return;
  }
  // The offsets must index the text the spans belong to.
  if (!(await catchUp()) || src.value !== value) return;

  const text = Array.from(selected).join("");
  const start = charOffset(value, selStart);
  const len = Array.from(selected).length;
  const positions = [start];
  if ($("markAll").checked) {
    for (let at = value.indexOf(selected); at >= 0; at = value.indexOf(selected, at + selected.length)) {
      if (at !== selStart) positions.push(charOffset(value, at));
    }
  }
  session.snapshot();
  const kind = $("markKind").value || "Custom";
  session.addMarks(positions.map((p) => ({ start: p, end: p + len, kind, source: "Dict", text })));
  if (positions.length > 1) {
    const shown = selected.length > 12 ? cutUnits(selected, 12) + "…" : selected;
    toast("已标记 " + positions.length + " 处「" + shown + "」");
  }
  await updatePreview();
}

// ---------------------------------------------------------------------------------------------------
// Copying the masked text

export async function copyMasked() {
  if (!(await catchUp())) return;
  if (detectError !== null) {
    toast("识别失败，没有复制：" + detectError, 7000);
    return;
  }
  const text = spansText;
  if (isBlank(text)) return;
  const spans = activeSpans().map(spanOut);
  let masked;
  try {
    masked = await call("commit", { text, spans });
    await copyText(String(masked));
  } catch (e) {
    toastError(e);
    return;
  }
  toast("已复制脱敏文本（" + spans.length + " 处），可以粘贴给 AI 了");
  refreshStatus();
  updatePreview();
}

// ---------------------------------------------------------------------------------------------------
// Sample and clear

const SAMPLE_TEXT = [
  "甲方：杭州青禾信息科技有限公司，法定代表人周明远，手机 139 5718 2046，身份证号码 330106198506121237。" +
    "乙方代表林晓雯，住址上海市徐汇区漕溪北路88号3号楼1202室，微信号 linxw_2024，电子邮箱 linxiaowen@example.com。",
  "林晓雯承诺于2024年9月前向甲方支付技术服务费12.5万元，汇入中国工商银行杭州西湖支行，账号 6222 0212 3456 7894。" +
    "双方就（2023）浙0106民初1234号案件已于2024年3月15日达成和解。" +
    "本项目由星河电子股份有限公司派驻的项目经理、项目负责人王建国牵头实施。",
  "（以上为虚构示例）",
].join("\n\n");

// Closes the open document, if any; false (after a notice) when closing failed.
async function closeOpenFile() {
  if (!doc.file) return true;
  try {
    await closeFile();
    return true;
  } catch (e) {
    toastError(e);
    return false;
  }
}

// Whether the text in the view holds work that replacing it would lose: text typed or pasted, or
// choices made on a document. A document without choices can be opened again.
export function holdsWork() {
  if (doc.file) return session.reviewed;
  return !isBlank($("src").value);
}

// Asks before the text in the view and its choices are replaced (by a file opened, the sample).
// Resolves true to go on.
export async function replaceWork(what) {
  if (!holdsWork()) return true;
  const lines = doc.file
    ? ["「" + String(doc.file.name || "") + "」里你核对过的选择（保留原文、标记、涂抹）会丢失。"]
    : ["左边的文字和你核对过的选择会被替换，不能撤销。"];
  const choice = await askChoice({ title: what + "会替换现在的内容", lines, save: what, discard: null, cancel: "取消" });
  return choice === "save";
}

export async function showSample() {
  if (!(await replaceWork("显示示例"))) return;
  if (!(await closeOpenFile())) return;
  $("src").value = SAMPLE_TEXT;
  runDetect();
}

// 清空: pasted text goes with one undo step that brings it back with its choices; an open document
// is closed only after asking (reading it again may take long, a scan's recognition above all).
export async function clearSource() {
  if (doc.file) {
    const name = String(doc.file.name || "");
    const choice = await askChoice({
      title: "关闭「" + name + "」？",
      lines: ["清空会关闭这个文件，你核对过的选择（保留原文、标记、涂抹）不会保留；要再用得重新打开" +
              (doc.file.ocr ? "，扫描件还要重新识别。" : "。")],
      save: "关闭文件",
      discard: null,
      cancel: "取消",
    });
    if (choice === "save") await closeOpenFile();
    return;
  }
  const src = $("src");
  if (isBlank(src.value)) return;
  // The choices belong to the text that was detected last: that is the text brought back.
  await catchUp();
  session.recordClear(spansText);
  src.value = "";
  runDetect();
  toast("已清空，点 ↶ 可以恢复", 4000);
}
