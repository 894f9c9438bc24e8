// The masking view (tab 脱敏): live detection of the source text, the on/off choice of each hit, manual
// marks, undo and redo, the result pane in its modes (核对, 清单, 发送给 AI 的文本), own replacement texts,
// the whitelist, copying the masked text, and the two panes scrolling together.
//
// Exported for the document part of the view: runDetect, detectNow, catchUp, detectFailed, updatePreview,
// render, setMode, snapshot, isOn, isManual, isUnsure, setOn, spanChars, activeSpans, allSpans, spansText. The document module (document.js) supplies openFile, closeFile, hasPages and,
// when it has them, renderPages (mode "page") and jumpToPageSpan (a jump from the review list on a paged
// document).
//
// Which text the offsets belong to: `state.text` is what the last detection run read from the text area
// (the frame's poll compares the text area with it), but the detected spans, the manual marks and the
// preview belong to `spansText`, the text of the last detection that finished; `state.chars` is that
// text's characters. Everything sent to the core with spans ("preview", "commit") sends `spansText`.
// Marking and copying while a newer text waits for its detection first run that detection.
//
// A choice (kept, uncertain hit chosen) is keyed by the span's offsets and its characters, so a
// different value that later lands on the same offsets starts out with the default choice. When the
// text is edited, marks and choices move with their characters (carryThroughEdit); those whose own
// characters the edit changed are dropped, and the user is told how many.

import {
  $, KIND_LABEL, MANUAL_LABEL, MARK_GROUPS, SOURCE_LABEL, activeView, broadcast, call, copyText, cutUnits, errorText,
  h, hasOwn, isBlank, kindChip, kindClass, kindLabel, refreshStatus, registerView, spanKey, spanOut, state, toast,
  toastError,
} from "../main.js";
import * as doc from "./document.js";

// ---------------------------------------------------------------------------------------------------
// Spans and choices

const DETECT_DELAY_MS = 220;
const UNDO_LIMIT = 100;
const SCROLL_LEAD_MS = 120;
const FLASH_MS = 1600;

export let spansText = "";      // the text the detected spans, the manual marks and the preview belong to
let detectError = null;  // the message of the failed detection of spansText, or null

function overlaps(a, b) {
  return a.start < b.end && b.start < a.end;
}

function byStart(a, b) {
  return a.start - b.start;
}

export function spanChars(span) {
  return state.chars.slice(span.start, span.end).join("");
}

// The key a choice is kept under: the offsets and the characters they cover.
function choiceKey(span) {
  return spanKey(span) + "\u0000" + spanChars(span);
}

export function isManual(span) {
  return state.manual.includes(span);
}

export function isUnsure(span) {
  return span.source === "Unsure" && !isManual(span);
}

export function isOn(span) {
  if (isManual(span)) return true;
  if (span.source === "Unsure" && !state.strict) return state.unsureOn.has(choiceKey(span));
  return !state.kept.has(choiceKey(span));
}

// Records a choice where isOn reads it. A manual mark cannot be off: turning it off removes it.
export function setOn(span, on) {
  if (isManual(span)) {
    if (!on) state.manual = state.manual.filter((m) => m !== span);
    return;
  }
  const key = choiceKey(span);
  if (span.source === "Unsure" && !state.strict) {
    if (on) state.unsureOn.add(key);
    else state.unsureOn.delete(key);
  } else if (on) {
    state.kept.delete(key);
  } else {
    state.kept.add(key);
  }
}

// The detected spans that no manual mark overlaps (a manual mark hides what it overlaps).
function freeDetected() {
  if (!state.manual.length) return state.detected;
  return state.detected.filter((s) => !state.manual.some((m) => overlaps(s, m)));
}

// Every span shown, on or off, by start.
export function allSpans() {
  return freeDetected().concat(state.manual).sort(byStart);
}

// The spans that are replaced, by start.
export function activeSpans() {
  return freeDetected().filter((s) => isOn(s)).concat(state.manual).sort(byStart);
}

// The placeholders of the preview, in order: one for each active span.
function previewPlaceholders() {
  const segments = state.preview && Array.isArray(state.preview.segments) ? state.preview.segments : [];
  return segments.filter((s) => s && s.placeholder !== null && s.placeholder !== undefined).map((s) => String(s.placeholder));
}

// Active span → its placeholder in the preview.
function placeholderMap() {
  const queue = previewPlaceholders();
  const map = new Map();
  activeSpans().forEach((span, i) => map.set(span, i < queue.length ? queue[i] : ""));
  return map;
}

// ---------------------------------------------------------------------------------------------------
// Marks and choices through an edit of the text

// The edit that turns one version of the text into the next, in characters: both keep the same
// characters in front of `head` and behind `oldEnd` (the old text's offset; the new text's is moved by
// `shift`); what lies between was replaced.
function editBetween(before, after) {
  const most = Math.min(before.length, after.length);
  let head = 0;
  while (head < most && before[head] === after[head]) head++;
  let tail = 0;
  while (tail < most - head && before[before.length - 1 - tail] === after[after.length - 1 - tail]) tail++;
  return { head, oldEnd: before.length - tail, shift: after.length - before.length };
}

// A range of the old text in the new one, or null when the edit touched its characters. A range that
// ends where an insertion begins, or begins where it ends, is not touched.
function throughEdit(edit, start, end) {
  if (end <= edit.head) return { start, end };
  if (start >= edit.oldEnd) return { start: start + edit.shift, end: end + edit.shift };
  return null;
}

// A choice key's offsets and characters.
function parseChoiceKey(key) {
  const nul = key.indexOf("\u0000");
  const [start, end] = key.slice(0, nul).split(":").map(Number);
  return { start, end, text: key.slice(nul + 1) };
}

// Moves the manual marks and the choice keys from the text of `before` (characters) to that of
// `after`; answers how many of them were dropped because the edit changed their own characters. A
// choice key that did not match its characters before the edit applied to nothing and goes silently.
function carryThroughEdit(before, after) {
  const edit = editBetween(before, after);
  const textOf = (chars, r) => chars.slice(r.start, r.end).join("");
  let dropped = 0;
  const marks = [];
  for (const m of state.manual) {
    const moved = throughEdit(edit, m.start, m.end);
    if (moved && moved.end <= after.length && textOf(after, moved) === m.text) marks.push({ ...m, ...moved });
    else dropped++;
  }
  state.manual = marks;
  const carry = (keys) => {
    const out = new Set();
    for (const key of keys) {
      const k = parseChoiceKey(key);
      if (!(k.start < k.end && k.end <= before.length && textOf(before, k) === k.text)) continue;
      const moved = throughEdit(edit, k.start, k.end);
      if (moved && textOf(after, moved) === k.text) out.add(spanKey(moved) + "\u0000" + k.text);
      else dropped++;
    }
    return out;
  };
  state.kept = carry(state.kept);
  state.unsureOn = carry(state.unsureOn);
  return dropped;
}

function clearChoices() {
  state.detected = [];
  state.manual = [];
  state.kept.clear();
  state.unsureOn.clear();
  state.preview = null;
}

// ---------------------------------------------------------------------------------------------------
// Undo and redo: snapshots of the manual marks, the two choice sets and the paint boxes

function takeSnapshot() {
  return {
    manual: state.manual.map((m) => ({ ...m })),
    kept: [...state.kept],
    unsureOn: [...state.unsureOn],
    pageBoxes: state.pageBoxes.map((b) => ({ page: b.page, r: [...b.r] })),
  };
}

function applySnapshot(snap) {
  state.manual = snap.manual.map((m) => ({ ...m }));
  state.kept = new Set(snap.kept);
  state.unsureOn = new Set(snap.unsureOn);
  state.pageBoxes = snap.pageBoxes.map((b) => ({ page: b.page, r: [...b.r] }));
}

// Records an undo step; called before every change of the choices.
export function snapshot() {
  state.undo.push(takeSnapshot());
  if (state.undo.length > UNDO_LIMIT) state.undo.shift();
  state.redo = [];
  updateUndoButtons();
}

function updateUndoButtons() {
  $("undoBtn").disabled = state.undo.length === 0;
  $("redoBtn").disabled = state.redo.length === 0;
}

export function undo() {
  if (!state.undo.length) return;
  state.redo.push(takeSnapshot());
  applySnapshot(state.undo.pop());
  updateUndoButtons();
  updatePreview();
}

function redo() {
  if (!state.redo.length) return;
  state.undo.push(takeSnapshot());
  applySnapshot(state.redo.pop());
  updateUndoButtons();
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
function onUndoKey(e) {
  if (!(e.ctrlKey || e.metaKey) || e.altKey || String(e.key || "").toLowerCase() !== "z") return;
  if (activeView() !== "mask" || isEditable(document.activeElement)) return;
  e.preventDefault();
  if (e.shiftKey) redo();
  else undo();
}

// ---------------------------------------------------------------------------------------------------
// Detection: 220 ms after the last change

let detectTimer = 0; // the pending run's timer, 0 when none is pending
let detectSeq = 0;

export function runDetect() {
  clearTimeout(detectTimer);
  detectTimer = setTimeout(() => detectNow(), DETECT_DELAY_MS);
}

// Runs a detection on the text area's content at once; resolves when its answer was used or dropped.
export async function detectNow() {
  clearTimeout(detectTimer);
  detectTimer = 0;
  const seq = ++detectSeq;
  const src = $("src");
  const text = src.value;
  const chars = Array.from(text);
  state.text = text;
  $("charCount").textContent = chars.length + " 字";

  if (isBlank(text)) {
    spansText = text;
    state.chars = chars;
    detectError = null;
    clearChoices();
    render();
    return;
  }
  if (text !== state.histText) {
    state.undo = [];
    state.redo = [];
    state.histText = text;
    updateUndoButtons();
  }

  let spans;
  let failure = null;
  try {
    spans = await call("detect", { text });
  } catch (e) {
    failure = e;
  }
  // A newer run is due, or has already answered.
  if (seq !== detectSeq || src.value !== text) return;
  if (failure === null && !Array.isArray(spans)) return;

  // Marks and choices move with their characters; those whose characters changed are gone.
  const dropped = text === spansText ? 0 : carryThroughEdit(state.chars, chars);
  spansText = text;
  state.chars = chars;
  if (dropped > 0) toast("有 " + dropped + " 处标记或「保留原文」的文字被改动，已取消这些选择", 4000);
  if (failure !== null) {
    // Nothing found in an earlier text may stand for this one: no spans, no preview, no copy.
    detectError = errorText(failure);
    state.detected = [];
    state.preview = null;
    render();
    toastError(failure);
    return;
  }
  detectError = null;
  state.detected = spans.filter((s) => s && Number.isInteger(s.start) && Number.isInteger(s.end) &&
                                       s.start < s.end && s.end <= chars.length);
  await updatePreview();
}

// Whether the last detection of the spans' text failed (nothing may be copied or exported then).
export function detectFailed() {
  return detectError !== null;
}

// Whether the spans on the page belong to what the text area now holds.
function upToDate() {
  return $("src").value === spansText && state.text === spansText;
}

// Detects the text area's content now unless the spans already belong to it. A run superseded by a
// newer one (the user typed meanwhile) is followed by another try.
export async function catchUp() {
  for (let tries = 0; tries < 3 && !upToDate(); tries++) await detectNow();
  return upToDate();
}

// ---------------------------------------------------------------------------------------------------
// Preview: the newest request's answer is shown

let previewSeq = 0;

export async function updatePreview() {
  const seq = ++previewSeq;
  const text = spansText;
  if (isBlank(text) || detectError !== null) {
    render();
    return;
  }
  let preview;
  try {
    preview = await call("preview", { text, spans: activeSpans().map(spanOut) });
  } catch (_) {
    return; // the previous result stays
  }
  if (seq !== previewSeq || text !== spansText || !preview || typeof preview !== "object") return;
  state.preview = preview;
  render();
}

// ---------------------------------------------------------------------------------------------------
// Rendering the result pane

const INTRO = "识别出的敏感信息会在这里高亮。点击某一处可以改为保留原文。";

export function render() {
  const out = $("out");
  $("copyBtn").disabled = isBlank(state.text) || detectError !== null;
  out.classList.remove("failed");
  if (detectError !== null) {
    out.classList.add("empty", "failed");
    out.replaceChildren(h("div", { class: "fail-title" }, "识别失败，没有可以复制的结果"),
                        h("div", { class: "fail-text" }, detectError));
    $("summary").replaceChildren(h("span", { class: "chip failed" }, "识别失败"));
    return;
  }
  if (!state.preview) {
    out.classList.add("empty");
    out.textContent = INTRO;
    $("summary").replaceChildren();
    return;
  }
  out.classList.remove("empty");
  if (state.mode === "masked") out.textContent = String(state.preview.masked ?? "");
  else if (state.mode === "list") renderList(out);
  else if (state.mode === "page" && typeof doc.renderPages === "function") doc.renderPages();
  else renderHighlight(out);
  renderSummary();
}

function spanTitle(span, on, placeholder) {
  const unsure = isUnsure(span);
  if (unsure && !on) {
    const label = hasOwn(KIND_LABEL, span.kind) ? KIND_LABEL[span.kind] : "敏感信息";
    return "可能是" + label + "，模型拿不准，请核对；点击替换";
  }
  if (!on) return "已保留原文，点击恢复脱敏";
  if (unsure) return "模型拿不准，" + (state.strict ? "严格模式下" : "你选择了") + "替换为 " + placeholder + "；点击改为保留原文";
  return "将替换为 " + placeholder + "，点击改为保留原文";
}

// The text rebuilt from its characters, each span an element of its kind's colour. Built as nodes in
// one fragment and put in at once.
function renderHighlight(out) {
  const queue = previewPlaceholders();
  const chars = state.chars;
  const frag = document.createDocumentFragment();
  let at = 0;
  for (const span of allSpans()) {
    if (span.start < at) continue;
    const on = isOn(span);
    const placeholder = on ? (queue.length ? queue.shift() : "") : "";
    const manual = isManual(span);
    const classes = ["hit", kindClass(span.kind)];
    if (!on) classes.push("kept");
    if (isUnsure(span)) classes.push("unsure");
    if (span.start > at) frag.append(chars.slice(at, span.start).join(""));
    frag.append(h("span", {
      class: classes.join(" "),
      "data-key": spanKey(span),
      "data-manual": manual ? "1" : null,
      title: spanTitle(span, on, placeholder),
    }, chars.slice(span.start, span.end).join(""), on && placeholder ? h("span", { class: "ph" }, placeholder) : null));
    at = span.end;
  }
  if (at < chars.length) frag.append(chars.slice(at).join(""));
  if (!frag.childNodes.length) out.textContent = "没有识别到敏感信息。";
  else out.replaceChildren(frag);
}

function renderSummary() {
  const active = activeSpans();
  const items = [];
  if (active.length) {
    const counts = new Map();
    const distinct = new Set();
    for (const span of active) {
      counts.set(span.kind, (counts.get(span.kind) || 0) + 1);
      distinct.add(span.kind + "\u0000" + spanChars(span));
    }
    items.push(h("span", { class: "total", title: "替换 " + active.length + " 处，涉及 " + distinct.size + " 个不同的内容" },
                 "共 " + active.length + " 处"));
    for (const [kind, n] of counts) items.push(kindChip(kind, kindLabel(kind) + " " + n));
  } else {
    items.push("未发现需要脱敏的内容");
  }
  const pending = freeDetected().filter((s) => isUnsure(s) && !isOn(s)).length;
  if (pending) {
    items.push(h("span", {
      class: "chip pending",
      title: "模型拿不准是不是敏感信息，在「核对」里用虚线标出，点一下就替换；打开「严格模式」会全部替换",
    }, pending + " 处待确认"));
  }
  $("summary").replaceChildren(...items);
}

// A click on a hit in the highlight mode switches it (a manual mark is removed).
function onOutClick(e) {
  if (state.mode !== "highlight" || detectError !== null) return;
  const el = e.target instanceof Element ? e.target.closest(".hit") : null;
  if (!el || !$("out").contains(el)) return;
  const key = el.getAttribute("data-key");
  const manual = el.hasAttribute("data-manual");
  const span = allSpans().find((s) => spanKey(s) === key && isManual(s) === manual);
  if (!span) return;
  snapshot();
  if (manual) state.manual = state.manual.filter((m) => m !== span);
  else setOn(span, !isOn(span));
  updatePreview();
}

export function setMode(mode) {
  state.mode = mode;
  for (const b of document.querySelectorAll("#modeSwitch [data-mode]")) b.classList.toggle("active", b.dataset.mode === mode);
  render();
}

// ---------------------------------------------------------------------------------------------------
// The review list: one row per kind and text

function sourceName(span) {
  if (isManual(span)) return MANUAL_LABEL;
  return hasOwn(SOURCE_LABEL, span.source) ? SOURCE_LABEL[span.source] : String(span.source);
}

const KIND_ORDER = Object.keys(KIND_LABEL);

function kindRank(kind) {
  const i = KIND_ORDER.indexOf(kind);
  return i < 0 ? KIND_ORDER.length : i;
}

function reviewGroups() {
  const placeholders = placeholderMap();
  const groups = new Map();
  for (const span of allSpans()) {
    const text = spanChars(span);
    const key = span.kind + "\u0000" + text;
    let g = groups.get(key);
    if (!g) {
      g = { key, kind: span.kind, text, spans: [], on: 0, placeholder: null, unsure: 0, sources: new Set() };
      groups.set(key, g);
    }
    g.spans.push(span);
    if (isOn(span)) {
      g.on++;
      if (g.placeholder === null) g.placeholder = placeholders.get(span) || "";
    }
    if (isUnsure(span)) g.unsure++;
    g.sources.add(sourceName(span));
  }
  const list = [...groups.values()];
  for (const g of list) g.pending = g.unsure > 0 && g.on === 0;
  list.sort((a, b) => kindRank(a.kind) - kindRank(b.kind) || (a.kind < b.kind ? -1 : a.kind > b.kind ? 1 : 0) ||
                      Number(b.pending) - Number(a.pending) || a.spans[0].start - b.spans[0].start);
  return list;
}

// Switches every span of the groups on or off; turning off removes manual marks.
function switchGroups(groups, on) {
  snapshot();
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

function renderList(out) {
  const groups = reviewGroups();
  if (!groups.length) {
    out.replaceChildren(h("div", { class: "muted" }, "没有识别到敏感信息。"));
    return;
  }
  const spans = groups.reduce((n, g) => n + g.spans.length, 0);
  const on = groups.reduce((n, g) => n + g.on, 0);
  const kinds = new Set(groups.map((g) => g.kind));
  const pending = groups.filter((g) => g.pending).length;
  let total = "共 " + groups.length + " 项 · " + spans + " 处 · " + kinds.size + " 个类别；替换 " + on + " 处";
  if (spans > on) total += "，保留原文 " + (spans - on) + " 处";
  if (pending) total += "（其中 " + pending + " 项待确认）";

  const rows = [];
  let lastKind = null;
  for (const g of groups) {
    if (g.kind !== lastKind) {
      lastKind = g.kind;
      rows.push(kindRow(groups.filter((x) => x.kind === g.kind)));
    }
    rows.push(groupRow(g));
  }
  out.replaceChildren(
    h("div", { class: "review-total" }, total),
    h("table", { class: "table review" },
      h("thead", null, h("tr", null, ["原文", "类别", "次数", "来源", "替换为", ""].map((t) => h("th", null, t)))),
      h("tbody", null, rows)));
}

function kindRow(groups) {
  const kind = groups[0].kind;
  const spans = groups.reduce((n, g) => n + g.spans.length, 0);
  const on = groups.reduce((n, g) => n + g.on, 0);
  const all = h("button", { type: "button", class: "link", disabled: on === spans }, "全部替换");
  const none = h("button", { type: "button", class: "link", disabled: on === 0 }, "全部保留");
  all.addEventListener("click", () => switchGroups(groups, true));
  none.addEventListener("click", () => switchGroups(groups, false));
  return h("tr", { class: "kind-row", "data-kind": kind },
    h("td", { colspan: 6 },
      h("div", { class: "kind-head" }, kindChip(kind),
        h("span", { class: "muted" }, groups.length + " 项 · " + spans + " 处，替换 " + on + " 处"),
        h("span", { class: "grow" }), all, none)));
}

function groupRow(g) {
  const n = g.spans.length;
  const classes = ["group-row"];
  if (g.pending) classes.push("pending");
  else if (g.on === 0) classes.push("off");

  const locate = h("button", { type: "button", class: "locate", title: "在原文里定位（再点一次跳到下一处）" }, g.text);
  locate.addEventListener("click", () => jumpTo(g));

  let replacement;
  if (g.pending) replacement = h("span", { class: "warn" }, "待确认");
  else if (g.on === 0) replacement = h("span", { class: "muted" }, "保留原文");
  else {
    const custom = state.customs.has(g.key);
    const btn = h("button", {
      type: "button", class: "ph-btn",
      title: "点击改成别的替换文字，比如「原告甲」「某公司」；改过的在 AI 回复里一样能还原",
    }, g.placeholder || "", custom ? h("span", { class: "edited" }, "已改") : null);
    btn.addEventListener("click", () => editReplacement(g, btn.parentElement));
    replacement = btn;
  }

  const toggle = h("button", { type: "button", class: "link" }, g.on === 0 ? "替换" : "保留原文");
  toggle.addEventListener("click", () => switchGroups([g], g.on === 0));
  const allow = h("button", { type: "button", class: "link", title: "以后都不替换这个词" }, "加入白名单");
  allow.addEventListener("click", () => addToWhitelist(g.text));

  return h("tr", { class: classes.join(" "), "data-key": g.key },
    h("td", { class: "orig" }, locate),
    h("td", null, kindChip(g.kind)),
    h("td", { class: "count" }, g.on > 0 && g.on < n ? g.on + "/" + n + " 处" : n + " 处"),
    h("td", { class: "sources" }, [...g.sources].join("、")),
    h("td", { class: "repl" }, replacement),
    h("td", { class: "acts" }, toggle, allow));
}

// Jumps to a group's spans in turn: in the result (highlight mode) and in the source text area.
const jumpCounters = new Map();

function jumpTo(g) {
  const i = jumpCounters.get(g.key) || 0;
  jumpCounters.set(g.key, i + 1);
  const span = g.spans[i % g.spans.length];
  if (doc.hasPages() && typeof doc.jumpToPageSpan === "function") {
    doc.jumpToPageSpan(span);
    return;
  }
  holdScrollSync();
  setMode("highlight");
  const out = $("out");
  const el = [...out.querySelectorAll(".hit")].find((e) => e.getAttribute("data-key") === spanKey(span) &&
                                                       e.hasAttribute("data-manual") === isManual(span));
  if (el) {
    el.scrollIntoView({ block: "center" });
    el.classList.add("flash");
    setTimeout(() => el.classList.remove("flash"), FLASH_MS);
  }
  const src = $("src");
  if (src.hidden || !upToDate()) return;
  const from = state.chars.slice(0, span.start).join("").length;
  const to = from + spanChars(span).length;
  src.focus({ preventScroll: true });
  src.setSelectionRange(from, to);
  const lines = src.value.slice(0, from).split("\n").length - 1;
  const lineHeight = parseFloat(getComputedStyle(src).lineHeight) || 26;
  src.scrollTop = Math.max(0, lines * lineHeight - src.clientHeight / 2);
}

// The placeholder button becomes an input field: Enter or leaving it saves, Escape cancels.
function editReplacement(g, cell) {
  const shown = state.customs.has(g.key) ? state.customs.get(g.key) : g.placeholder || "";
  const input = h("input", { type: "text", class: "repl-input", placeholder: "留空 = 自动生成" });
  input.value = shown;
  cell.replaceChildren(input);
  input.focus();
  input.select();
  let done = false;
  const finish = (save) => {
    if (done) return;
    done = true;
    if (save) saveReplacement(g, shown, input.value);
    else render();
  };
  input.addEventListener("keydown", (e) => {
    if (e.key === "Enter") {
      e.preventDefault();
      finish(true);
    } else if (e.key === "Escape") {
      e.preventDefault();
      finish(false);
    }
  });
  input.addEventListener("blur", () => finish(true));
}

async function saveReplacement(g, shown, value) {
  const replacement = value.trim();
  if (replacement === shown) {
    render();
    return;
  }
  try {
    await call("set_replacement", { kind: g.kind, original: g.text, replacement, text: spansText });
  } catch (e) {
    toast(errorText(e), 5000);
    return;
  }
  if (replacement !== "" && replacement !== g.text) state.customs.set(g.key, replacement);
  else state.customs.delete(g.key);
  await updatePreview();
  if (/^[[【［]/.test(replacement)) toast("替换文字不要用方括号开头，以免和自动编号的占位符混淆", 4000);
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
  return Array.from(text.slice(0, unit)).length;
}

async function markSelection() {
  if (doc.hasPages() && state.srcView === "pages") {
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
  snapshot();
  const kind = $("markKind").value || "Custom";
  for (const p of positions) {
    const mark = { start: p, end: p + len, kind, source: "Dict", text };
    state.manual = state.manual.filter((m) => !overlaps(m, mark));
    state.manual.push(mark);
  }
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
  if (!state.file) return true;
  try {
    await doc.closeFile();
    return true;
  } catch (e) {
    toastError(e);
    return false;
  }
}

async function showSample() {
  if (!(await closeOpenFile())) return;
  $("src").value = SAMPLE_TEXT;
  runDetect();
}

async function clearSource() {
  // Clearing with a document open closes the document and leaves the text alone.
  if (state.file) {
    await closeOpenFile();
    return;
  }
  $("src").value = "";
  runDetect();
}

// ---------------------------------------------------------------------------------------------------
// Scrolling together: whichever element the user scrolls leads, the other follows

let scrollLead = null;
let scrollLeadTimer = 0;

function leadFor(el, ms) {
  scrollLead = el;
  clearTimeout(scrollLeadTimer);
  scrollLeadTimer = setTimeout(() => { scrollLead = null; }, ms);
}

// Keeps both panes where a jump put them.
function holdScrollSync() {
  leadFor("jump", 300);
}

function pageListShown() {
  return !$("srcPages").hidden;
}

function scrollTarget(from) {
  const src = $("src");
  const out = $("out");
  const pages = $("srcPages");
  if (from === out) {
    if (pageListShown()) return state.mode === "page" ? pages : null;
    return state.mode === "page" ? null : src;
  }
  if (from === pages) return state.mode === "page" ? out : null;
  if (from === src) return pageListShown() || state.mode === "page" ? null : out;
  return null;
}

// The height of a sticky bar at the top of a page view, if it has one.
function barHeight(el) {
  const bar = el.querySelector(":scope > .page-bar");
  return bar && !bar.hidden ? bar.offsetHeight : 0;
}

// The page at the top of a page view and how far into it the top is.
function pagePosition(el) {
  const top = el.scrollTop + barHeight(el);
  const pages = el.querySelectorAll(".page");
  for (let i = 0; i < pages.length; i++) {
    const p = pages[i];
    if (p.offsetTop + p.offsetHeight > top) return { index: i, fraction: Math.max(0, (top - p.offsetTop) / Math.max(1, p.offsetHeight)) };
  }
  return null;
}

function onPaneScroll(e) {
  const from = e.currentTarget;
  if (scrollLead !== null && scrollLead !== from) return;
  leadFor(from, SCROLL_LEAD_MS);
  if (state.mode === "list") return;
  const target = scrollTarget(from);
  if (!target) return;
  if (state.mode === "page" && target !== $("src") && from !== $("src")) {
    const at = pagePosition(from);
    const pages = target.querySelectorAll(".page");
    if (at && at.index < pages.length) {
      const p = pages[at.index];
      target.scrollTop = Math.round(p.offsetTop + at.fraction * p.offsetHeight - barHeight(target));
      return;
    }
  }
  const fraction = from.scrollTop / Math.max(1, from.scrollHeight - from.clientHeight);
  target.scrollTop = Math.round(fraction * (target.scrollHeight - target.clientHeight));
}

// ---------------------------------------------------------------------------------------------------
// Wiring

function buildMarkKind() {
  const select = $("markKind");
  for (const group of MARK_GROUPS) {
    const options = group.kinds.map((kind) => h("option", { value: kind, selected: kind === "Custom" }, kindLabel(kind)));
    if (group.name === null) select.append(...options);
    else select.append(h("optgroup", { label: group.name }, options));
  }
  select.value = "Custom";
}

buildMarkKind();
$("src").addEventListener("input", () => runDetect());
$("src").addEventListener("compositionend", () => runDetect());
$("markBtn").addEventListener("click", () => markSelection());
$("openBtn").addEventListener("click", () => doc.openFile());
$("sampleBtn").addEventListener("click", () => showSample());
$("clearBtn").addEventListener("click", () => clearSource());
$("copyBtn").addEventListener("click", () => copyMasked());
$("undoBtn").addEventListener("click", () => undo());
$("redoBtn").addEventListener("click", () => redo());
for (const b of document.querySelectorAll("#modeSwitch [data-mode]")) b.addEventListener("click", () => setMode(b.dataset.mode));
$("out").addEventListener("click", onOutClick);
for (const id of ["src", "srcPages", "out"]) $(id).addEventListener("scroll", onPaneScroll);
document.addEventListener("keydown", onUndoKey);

registerView({
  id: "mask",
  drop: (paths) => doc.openFile(paths[0]),
  // An emptied mapping forgets the numbers the preview showed: the preview is asked for again.
  events: { "model-status": () => runDetect(), "mapping-reset": () => updatePreview() },
  // A change that raised no input event; a run already pending reads the text area when it starts.
  poll() {
    if (detectTimer === 0 && $("src").value !== state.text) runDetect();
  },
});
