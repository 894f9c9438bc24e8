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
// preview belong to `spansText`, the text of the last detection that finished; offsets count its
// characters (code points), which its index (indexText) turns into UTF-16 units. Everything sent to
// the core with spans ("preview", "commit") sends `spansText`. Marking and copying while a newer text
// waits for its detection first run that detection.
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
const BUSY_DELAY_MS = 200;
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

// The number of characters (code points) in text[from, to), as Array.from counts them: the units less
// the surrogate pairs, which the regular expression finds without a loop in the page's script.
const PAIRS = /[\uD800-\uDBFF][\uDC00-\uDFFF]/g;

function countChars(text, from = 0, to = text.length) {
  if (to <= from) return 0;
  const part = from === 0 && to === text.length ? text : text.slice(from, to);
  const pairs = part.match(PAIRS);
  return to - from - (pairs === null ? 0 : pairs.length);
}

// The number of UTF-16 units two strings share at their start. Blocks are compared as strings (the
// engine compares them without the page's script looping over every unit), then units inside the
// first block that differs.
const BLOCK = 256;

function commonHead(a, b) {
  const most = Math.min(a.length, b.length);
  let i = 0;
  while (i + BLOCK <= most && a.slice(i, i + BLOCK) === b.slice(i, i + BLOCK)) i += BLOCK;
  while (i < most && a.charCodeAt(i) === b.charCodeAt(i)) i++;
  return i;
}

// The number of units two strings share at their end, at most `most`.
function commonTail(a, b, most) {
  const n = a.length;
  const m = b.length;
  let i = 0;
  while (i + BLOCK <= most && a.slice(n - i - BLOCK, n - i) === b.slice(m - i - BLOCK, m - i)) i += BLOCK;
  while (i < most && a.charCodeAt(n - 1 - i) === b.charCodeAt(m - 1 - i)) i++;
  return i;
}

// The edit between two strings in UTF-16 units: the units they share in front (head) and behind
// (tail), never cutting a surrogate pair (the edit widens to whole characters).
function unitEdit(was, text) {
  let head = commonHead(was, text);
  let tail = commonTail(was, text, Math.min(was.length, text.length) - head);
  if (head > 0 && (was.charCodeAt(head - 1) & 0xfc00) === 0xd800) head--;
  if (tail > 0 && (was.charCodeAt(was.length - tail) & 0xfc00) === 0xdc00) tail--;
  return { head, tail };
}

export function spanChars(span) {
  return sliceChars(span.start, span.end);
}

// The key a choice is kept under: the span's offsets and its characters. Remembered per span while
// the text stays (isOn asks for it whenever a choice was made); nothing is remembered for a text with
// no choices.
let choiceKeys = { index: null, bySpan: new Map() };

function choiceKey(span) {
  if (choiceKeys.index !== spansIndex) choiceKeys = { index: spansIndex, bySpan: new Map() };
  const had = choiceKeys.bySpan.get(span);
  if (had !== undefined && had.start === span.start && had.end === span.end) return had.key;
  const key = spanKey(span) + "\u0000" + spanChars(span);
  choiceKeys.bySpan.set(span, { start: span.start, end: span.end, key });
  return key;
}

// Offsets count characters (code points, as Array.from splits a text), the text is UTF-16: an index of
// a text gives its length in characters and, when a character there takes two units (a surrogate
// pair), the unit offset of every character and of the end (`units`; null when every character is one
// unit, which needs no table). Made once per text, without a string per character.
function indexText(text) {
  const pairs = text.match(PAIRS);
  if (pairs === null) return { text, length: text.length, units: null };
  const length = text.length - pairs.length;
  const units = new Uint32Array(length + 1);
  const n = text.length;
  for (let u = 0, c = 0; c < length; c++) {
    units[c] = u;
    const x = text.charCodeAt(u);
    u += (x & 0xfc00) === 0xd800 && u + 1 < n && (text.charCodeAt(u + 1) & 0xfc00) === 0xdc00 ? 2 : 1;
  }
  units[length] = n;
  return { text, length, units };
}

// The index of spansText.
let spansIndex = indexText("");

// The unit offset of character `at` of an index.
function unitOf(index, at) {
  return index.units === null ? at : index.units[at];
}

// The characters [start, end) of an index's text (of spansText when none is given).
function sliceChars(start, end, index = spansIndex) {
  return index.text.slice(unitOf(index, start), unitOf(index, end));
}

// state.chars: spansText split into characters, for those who ask for the list (made when first read
// after a change; the view itself works on the text through its index).
let charsList = { index: null, chars: [] };
Object.defineProperty(state, "chars", {
  configurable: true,
  enumerable: true,
  get() {
    if (charsList.index !== spansIndex) charsList = { index: spansIndex, chars: Array.from(spansIndex.text) };
    return charsList.chars;
  },
});

// The manual marks as a set, made again when the list is replaced or grows (isManual runs for every
// span of every drawing).
let manualSet = { list: null, length: -1, set: new Set() };

export function isManual(span) {
  const list = state.manual;
  if (!list.length) return false;
  if (manualSet.list !== list || manualSet.length !== list.length) manualSet = { list, length: list.length, set: new Set(list) };
  return manualSet.set.has(span);
}

export function isUnsure(span) {
  return span.source === "Unsure" && !isManual(span);
}

export function isOn(span) {
  if (isManual(span)) return true;
  if (span.source === "Unsure" && !state.strict) return state.unsureOn.size > 0 && state.unsureOn.has(choiceKey(span));
  return state.kept.size === 0 || !state.kept.has(choiceKey(span));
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
// The marks are sorted by start with the furthest end reached so far, so that each span is looked up
// in them, not compared with every mark.
function freeDetected() {
  if (!state.manual.length) return state.detected;
  const marks = [...state.manual].sort(byStart);
  const reach = [];
  let far = -Infinity;
  for (const m of marks) reach.push((far = Math.max(far, m.end)));
  return state.detected.filter((s) => {
    let lo = 0;
    let hi = marks.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (marks[mid].start < s.end) lo = mid + 1;
      else hi = mid;
    }
    // marks[0..lo) start before s ends: one of them overlaps s when it reaches past s's start.
    return lo === 0 || reach[lo - 1] <= s.start;
  });
}

// The span lists that depend only on the detected spans and the manual marks, not on the choices: made
// again when either list is replaced or the marks grow. Callers never change them.
let spanLists = { detected: null, manual: null, marks: -1, all: [], shown: null };

function currentSpanLists() {
  const manual = state.manual;
  if (spanLists.detected !== state.detected || spanLists.manual !== manual || spanLists.marks !== manual.length) {
    spanLists = { detected: state.detected, manual, marks: manual.length, all: freeDetected().concat(manual).sort(byStart),
                  shown: null };
  }
  return spanLists;
}

// Every span shown, on or off, by start.
export function allSpans() {
  return currentSpanLists().all;
}

// The spans the text draws, by start: walking all spans, a span that starts before the end of the one
// before is skipped.
function drawnSpans() {
  const lists = currentSpanLists();
  if (lists.shown === null) {
    const shown = [];
    let at = 0;
    for (const span of lists.all) {
      if (span.start < at) continue;
      shown.push(span);
      at = span.end;
    }
    lists.shown = shown;
  }
  return lists.shown;
}

// The index of the first span of a list by start that starts at or after `at`.
function firstFrom(spans, at) {
  let lo = 0;
  let hi = spans.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (spans[mid].start < at) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// The spans that are replaced, by start.
export function activeSpans() {
  const lists = currentSpanLists();
  if (!state.manual.length) return lists.all.filter((s) => isOn(s));
  return freeDetected().filter((s) => isOn(s)).concat(state.manual).sort(byStart);
}

// The placeholders known for the text `text`: entries (start, end, placeholder) by start, then end, in
// three arrays. A preview's answer holds the text as pieces in order; a replaced piece starts where
// the span it replaces starts. Of spans with one start the core takes the first in the list and drops
// any span that begins inside a replaced one, so a span gets the placeholder of the replaced piece at
// its start when it is the first span there, and none otherwise. The newest answer's placeholders are
// laid over those of earlier answers for the same text. Until the answer to a change arrives, a span
// turned on shows the placeholder it had before. An entry's characters are those of the text at its
// offsets: an edit moves the entries it left alone and drops the others (carryThroughEdit).
let known = { text: null, start: new Int32Array(0), end: new Int32Array(0), ph: [], length: 0 };

function learnPlaceholders(text, spans, preview) {
  const segments = Array.isArray(preview.segments) ? preview.segments : [];
  // The spans asked for are by start: walked together with the replaced pieces.
  const n = spans.length;
  const start = new Int32Array(n);
  const end = new Int32Array(n);
  const ph = new Array(n);
  let i = 0;
  let piece = null; // [start, placeholder] of the last replaced piece reached, until a span takes it
  const addUpTo = (limit) => {
    for (; i < n && spans[i].start < limit; i++) {
      const span = spans[i];
      start[i] = span.start;
      end[i] = span.end;
      ph[i] = "";
      if (piece !== null && piece[0] === span.start) {
        ph[i] = piece[1];
        piece = null; // later spans with this start were dropped
      }
    }
  };
  let at = 0;
  for (const s of segments) {
    if (!s) continue;
    addUpTo(at);
    if (s.placeholder !== null && s.placeholder !== undefined) piece = [at, String(s.placeholder)];
    at += countChars(String(s.text ?? ""));
  }
  addUpTo(Infinity);
  known = mergePlaceholders(known.text === text ? known : null, text, start, end, ph, n);
}

// Lays the entries [0, n) (by start; of one offset pair the last wins) over those of `under` (or none).
function mergePlaceholders(under, text, start, end, ph, n) {
  // Of one start, by end (those runs are short).
  for (let i = 1; i < n; i++) {
    for (let j = i; j > 0 && start[j - 1] === start[j] && end[j - 1] > end[j]; j--) {
      [end[j - 1], end[j]] = [end[j], end[j - 1]];
      [ph[j - 1], ph[j]] = [ph[j], ph[j - 1]];
    }
  }
  const m = under === null ? 0 : under.length;
  const out = { text, start: new Int32Array(n + m), end: new Int32Array(n + m), ph: new Array(n + m), length: 0 };
  let a = 0;
  let b = 0;
  let k = 0;
  while (a < m || b < n) {
    let take; // 0: the old entry, 1: the new one, 2: the new one over an old one with its offsets
    if (b >= n) take = 0;
    else if (a >= m) take = 1;
    else {
      const d = under.start[a] - start[b] || under.end[a] - end[b];
      take = d < 0 ? 0 : d > 0 ? 1 : 2;
    }
    if (take === 0) {
      out.start[k] = under.start[a];
      out.end[k] = under.end[a];
      out.ph[k++] = under.ph[a++];
      continue;
    }
    if (take === 2) a++;
    // The last of a run of equal offset pairs wins.
    while (b + 1 < n && start[b + 1] === start[b] && end[b + 1] === end[b]) b++;
    out.start[k] = start[b];
    out.end[k] = end[b];
    out.ph[k++] = ph[b++];
  }
  out.length = k;
  return out;
}

// The placeholder an on span shows ("" when none is known yet).
function placeholderOf(span) {
  if (known.text !== spansText) return "";
  let lo = 0;
  let hi = known.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (known.start[mid] < span.start) lo = mid + 1;
    else hi = mid;
  }
  for (let i = lo; i < known.length && known.start[i] === span.start; i++) if (known.end[i] === span.end) return known.ph[i];
  return "";
}

// ---------------------------------------------------------------------------------------------------
// Marks and choices through an edit of the text

// The edit that turns one version of the text into the next, in characters: both keep the same
// characters in front of `head` and behind `oldEnd` (the old text's offset; the new text's is moved by
// `shift`); what lies between was replaced. The texts are compared as strings (see commonHead); only
// the stretches in front of and behind the edit are counted in characters. `beforeLength` and
// `afterLength` are the texts' lengths in characters.
function textEdit(before, beforeLength, after, afterLength) {
  const { head, tail } = unitEdit(before, after);
  const headChars = countChars(before, 0, head);
  const oldEnd = beforeLength - countChars(before, before.length - tail, before.length);
  return { head: headChars, oldEnd, shift: afterLength - beforeLength };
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
// The detected spans move too when `detected` is set (those the edit touched are left out).
function carryThroughEdit(before, after, detected = false) {
  const edit = textEdit(before.text, before.length, after.text, after.length);
  if (detected) {
    const moved = [];
    for (const s of state.detected) {
      const to = throughEdit(edit, s.start, s.end);
      if (to !== null) moved.push(to.start === s.start ? s : { ...s, start: to.start, end: to.end });
    }
    state.detected = moved;
  }
  const textOf = (index, r) => sliceChars(r.start, r.end, index);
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
  // The placeholders known for the old text go with their characters too (a guess until the preview);
  // outside the edit the characters are the same, so nothing needs to be compared. They stay in order.
  if (known.text === before.text) {
    let k = 0;
    for (let i = 0; i < known.length; i++) {
      const to = throughEdit(edit, known.start[i], known.end[i]);
      if (to === null) continue;
      known.start[k] = to.start;
      known.end[k] = to.end;
      known.ph[k++] = known.ph[i];
    }
    known.length = k;
    known.text = after.text;
  } else {
    known = { text: after.text, start: new Int32Array(0), end: new Int32Array(0), ph: [], length: 0 };
  }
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
// Undo and redo: snapshots of the manual marks, the two choice sets, the paint boxes and the unread
// boxes kept

function takeSnapshot() {
  return {
    manual: state.manual.map((m) => ({ ...m })),
    kept: [...state.kept],
    unsureOn: [...state.unsureOn],
    pageBoxes: state.pageBoxes.map((b) => ({ page: b.page, r: [...b.r] })),
    unreadKept: [...state.unreadKept],
  };
}

function applySnapshot(snap) {
  state.manual = snap.manual.map((m) => ({ ...m }));
  state.kept = new Set(snap.kept);
  state.unsureOn = new Set(snap.unsureOn);
  state.pageBoxes = snap.pageBoxes.map((b) => ({ page: b.page, r: [...b.r] }));
  state.unreadKept = new Set(snap.unreadKept);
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

// A key typed into a long text: its hits, marks and choices move with their characters at once (those
// whose characters the edit changed go), with the placeholders known so far, so that the text keeps
// its hits on screen while the detection waits for the pause and runs. The spans then belong to the
// text as it is, but no detection has read it yet (upToDate is false until one has): copying still
// waits for that detection, and what it finds takes their place.
function moveWithTheEdit() {
  const text = $("src").value;
  if (text === spansText || detectError !== null || spansIndex.length <= LAZY_CHARS || isBlank(text)) return;
  const index = indexText(text);
  const dropped = carryThroughEdit(spansIndex, index, true);
  spansText = text;
  spansIndex = index;
  if (dropped > 0) toast("有 " + dropped + " 处标记或「保留原文」的文字被改动，已取消这些选择", 4000);
  previewSeq++;  // an answer for the text before the edit has nothing left to show
  state.preview = null;
  previewWanted = text;
  render(true);
}

function onSourceInput(e) {
  if (!e.isComposing) moveWithTheEdit();
  runDetect();
}

// Runs a detection on the text area's content at once; resolves when its answer was used or dropped.
export async function detectNow() {
  clearTimeout(detectTimer);
  detectTimer = 0;
  const seq = ++detectSeq;
  const src = $("src");
  const text = src.value;
  const index = text === spansIndex.text ? spansIndex : indexText(text);
  state.text = text;
  $("charCount").textContent = index.length + " 字";

  if (isBlank(text)) {
    spansText = text;
    spansIndex = index;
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

  busy(1);
  try {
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
    const dropped = text === spansText ? 0 : carryThroughEdit(spansIndex, index);
    spansText = text;
    spansIndex = index;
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
                                         s.start < s.end && s.end <= index.length);
    await updatePreview();
  } finally {
    busy(-1);
  }
}

// The sign in the result pane's foot that a detection runs: shown once a run (its preview included) has
// taken BUSY_DELAY_MS, so that quick runs never flash it, and hidden when no run is left.
let busyRuns = 0;
let busyTimer = 0;

function busy(delta) {
  busyRuns += delta;
  if (delta > 0 && busyRuns === 1) busyTimer = setTimeout(() => { $("detectBusy").hidden = false; }, BUSY_DELAY_MS);
  if (busyRuns === 0) {
    clearTimeout(busyTimer);
    busyTimer = 0;
    $("detectBusy").hidden = true;
  }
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
// The spans by kind and text, for the summary and the review list

// The groups of all spans, one per kind and text, in the order of their first spans, with the place
// of each span in allSpans(): made again when the spans or their characters change (a choice does not
// change them). What only the review list shows of a group is added when the list asks (listGroup).
let grouping = { spans: null, index: null, groups: [] };

function spanGroups() {
  const spans = allSpans();
  if (grouping.spans !== spans || grouping.index !== spansIndex) {
    const groups = [];
    const byKind = new Map(); // kind -> (text -> group)
    for (let i = 0; i < spans.length; i++) {
      const span = spans[i];
      const text = spanChars(span);
      let byText = byKind.get(span.kind);
      if (byText === undefined) byKind.set(span.kind, (byText = new Map()));
      let g = byText.get(text);
      if (g === undefined) {
        g = { kind: span.kind, text, spans: [], at: [], unsure: 0, on: 0, unsureOff: 0, firstOn: -1, key: null, rowKey: null,
              rank: 0, sourceText: null, placeholder: null, pending: false };
        byText.set(text, g);
        groups.push(g);
      }
      g.spans.push(span);
      g.at.push(i);
      if (isUnsure(span)) g.unsure++;
    }
    grouping = { spans, index: spansIndex, groups };
  }
  return grouping.groups;
}

// A group with what the review list shows of it: its key (kind and text), its row's key, its kind's
// place in the list and where its spans came from.
function listGroup(g) {
  if (g.key === null) {
    g.key = g.kind + "\u0000" + g.text;
    g.rowKey = "group\u0000" + g.key;
    g.rank = kindRank(g.kind);
    g.sourceText = [...new Set(g.spans.map(sourceName))].join("、");
  }
  return g;
}

// Counts the choices in each group: its replaced spans (on), its uncertain spans left off (unsureOff)
// and the place in allSpans() of its first replaced span (firstOn, -1 when none).
function countChoices(groups) {
  for (const g of groups) {
    let on = 0;
    let unsureOff = 0;
    let firstOn = -1;
    for (let i = 0; i < g.spans.length; i++) {
      const span = g.spans[i];
      if (isOn(span)) {
        if (on++ === 0) firstOn = g.at[i];
      } else if (isUnsure(span)) {
        unsureOff++;
      }
    }
    g.on = on;
    g.unsureOff = unsureOff;
    g.firstOn = firstOn;
  }
}

// ---------------------------------------------------------------------------------------------------
// Preview: the newest request's answer is shown

// Resolves in a task of its own, after the tasks queued now. A message to itself, not a timer: a
// timer may be held (a test's clock) or slowed (a hidden window).
function nextTask() {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(null);
  });
}

let previewSeq = 0;
let previewWanted = null; // the text of the newest preview request while it has not answered

// In a long text the choices show at once (render's early drawing, with the placeholders known so
// far); the answer brings the placeholders and the masked text, and only what changed is drawn again.
export async function updatePreview() {
  const seq = ++previewSeq;
  const text = spansText;
  if (isBlank(text) || detectError !== null) {
    previewWanted = null;
    render();
    return;
  }
  // A long text's choices show at once; a short one's preview is quick, and it all shows together.
  // The request (the whole text made into one message) goes out in a task of its own after that.
  if (spansIndex.length > LAZY_CHARS) {
    previewWanted = text;
    render(true);
    await nextTask();
    if (seq !== previewSeq || text !== spansText) return;
  }
  const spans = activeSpans();
  let preview;
  try {
    preview = await call("preview", { text, spans: spans.map(spanOut) });
  } catch (_) {
    if (seq === previewSeq) previewWanted = null;
    return; // the previous result stays
  }
  if (seq !== previewSeq) return;
  previewWanted = null;
  if (text !== spansText || !preview || typeof preview !== "object") return;
  state.preview = preview;
  learnPlaceholders(text, spans, preview);
  render();
}

// ---------------------------------------------------------------------------------------------------
// Rendering the result pane
//
// Long texts are drawn in pieces, and a drawing touches only what changed. The text is cut into chunks
// of about CHUNK_CHARS characters, each ending at a line feed that no hit spans, and each chunk is a
// block of its own (a line feed at the end of a block starts no new line, so the lines are those of
// the text in one piece). A drawing compares the new chunks with those on the page: a chunk whose
// characters and hits are the same keeps its element, also when an edit before it moved it (its hits
// get their new keys). Above LAZY_CHARS characters the browser lays out only the chunks near the
// visible part (content-visibility), and only the chunks within LAZY_MARGIN_PX of the visible part
// get their hit elements; the others hold their plain characters until they come near. The review
// list draws only the rows near the visible part once it has more than LIST_ALL_ROWS rows.

const INTRO = "识别出的敏感信息会在这里高亮。点击某一处可以改为保留原文。";
const CHUNK_CHARS = 800;
const LAZY_CHARS = 20000;
const LAZY_MARGIN_PX = 1200;
const MAX_BUILT = 48;
const LIST_ALL_ROWS = 240;
const LIST_MARGIN_PX = 800;

// `early`: the drawing of changed choices before the preview answered; the masked text and the page
// view wait for the answer.
export function render(early = false) {
  if (early && (state.mode === "masked" || state.mode === "page")) return;
  const out = $("out");
  $("copyBtn").disabled = isBlank(state.text) || detectError !== null;
  out.classList.remove("failed");
  if (detectError !== null) {
    out.classList.add("empty", "failed");
    out.replaceChildren(h("div", { class: "fail-title" }, "识别失败，没有可以复制的结果"),
                        h("div", { class: "fail-text" }, detectError));
    $("summary").replaceChildren(h("span", { class: "chip failed" }, "识别失败"));
    summaryShown = null;
    return;
  }
  if (!state.preview && (previewWanted !== spansText || state.mode === "masked" || state.mode === "page")) {
    out.classList.add("empty");
    out.textContent = INTRO;
    $("summary").replaceChildren();
    summaryShown = null;
    return;
  }
  out.classList.remove("empty");
  if (state.mode === "masked") renderMasked(out);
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


// A hit's class list: its kind's colour, kept or not, uncertain or not (made once per colour).
const hitClasses = new Map();

function hitClass(kind, on, unsure) {
  const k = kindClass(kind);
  let four = hitClasses.get(k);
  if (four === undefined) hitClasses.set(k, (four = ["hit " + k, "hit " + k + " kept", "hit " + k + " unsure", "hit " + k + " kept unsure"]));
  return four[(on ? 0 : 1) + (unsure ? 2 : 0)];
}

// A drawn hit: how the span looks with the choices and placeholders of now. Its title (spanTitle) is
// told by its class, its placeholder and `tip`: the kind of an uncertain hit left off, the strict mode
// for an uncertain hit replaced.
function hitOf(span) {
  const on = isOn(span);
  const unsure = isUnsure(span);
  return { span, start: span.start, end: span.end, cls: hitClass(span.kind, on, unsure), manual: isManual(span), on,
           ph: on ? placeholderOf(span) : "", tip: unsure ? (on ? state.strict : span.kind) : null };
}

// The drawn hits of the characters [start, end) (no drawn span crosses a chunk's ends).
function hitsIn(start, end) {
  const spans = drawnSpans();
  const hits = [];
  for (let i = firstFrom(spans, start); i < spans.length && spans[i].start < end; i++) hits.push(hitOf(spans[i]));
  return hits;
}

// Whether a span of a list by start (none overlapping another) begins before character `at` and ends
// after it.
function crosses(spans, at) {
  const i = firstFrom(spans, at) - 1;
  return i >= 0 && spans[i].end > at;
}

// The UTF-16 position `count` characters after position u (never past the end).
function advance(text, u, count) {
  const n = text.length;
  for (; count > 0 && u < n; count--) {
    const c = text.charCodeAt(u);
    u += c >= 0xd800 && c <= 0xdbff && u + 1 < n && (text.charCodeAt(u + 1) & 0xfc00) === 0xdc00 ? 2 : 1;
  }
  return u;
}

// How a chunk's height is guessed before it was ever laid out: the pane's text width and line height,
// read again after the pane changed size (reading them makes the browser lay out the page).
let metrics = null;

function lineMetrics(out) {
  if (metrics) return metrics;
  const cs = getComputedStyle(out);
  const font = parseFloat(cs.fontSize) || 15;
  const width = out.clientWidth - (parseFloat(cs.paddingLeft) || 0) - (parseFloat(cs.paddingRight) || 0);
  metrics = { perLine: Math.max(1, width / font), lineHeight: parseFloat(cs.lineHeight) || font * 1.95 };
  return metrics;
}

// Cuts the units [from, to) of a text, whose first character is character `cp0` of the text, into
// chunks {start, end (characters), u0, u1 (units), text, guess (a height in px)}. A chunk ends at the
// first line feed after CHUNK_CHARS characters that lies outside every span of `spans` (by start, none
// overlapping another); the last ends at `to`.
function planChunks(text, from, to, cp0, metrics, spans) {
  const chunks = [];
  let u = from;
  let cp = cp0;
  let u0 = from;
  let start = cp0;
  let lines = 0;
  let width = 0; // of the current line, in full-width characters
  let j = firstFrom(spans, cp0);
  const push = () => {
    const rows = lines + (width > 0 ? Math.ceil(width / metrics.perLine) : 0);
    chunks.push({ start, end: cp, u0, u1: u, text: text.slice(u0, u), guess: Math.max(1, rows) * metrics.lineHeight,
                  el: null, built: false, hits: null, builtAt: 0 });
  };
  while (u < to) {
    const c = text.charCodeAt(u);
    u += c >= 0xd800 && c <= 0xdbff && u + 1 < to && (text.charCodeAt(u + 1) & 0xfc00) === 0xdc00 ? 2 : 1;
    cp++;
    if (c !== 10) {
      width += c >= 0x2e80 ? 1 : 0.55;
      continue;
    }
    lines += Math.max(1, Math.ceil(width / metrics.perLine));
    width = 0;
    if (cp - start < CHUNK_CHARS) continue;
    while (j < spans.length && spans[j].end <= cp) j++;
    if (j < spans.length && spans[j].start < cp) continue; // inside a span
    push();
    u0 = u;
    start = cp;
    lines = 0;
  }
  if (u0 < to) push();
  return chunks;
}

// The chunks of a text that was drawn as `old` (the chunks of the text `was`), changed into `text`.
// Only the stretch an edit touched is cut afresh: the chunks wholly in front of the edit stay as they
// are, those wholly behind it are moved by the edit (units and characters); the new ones have no
// element yet. A chunk whose end a drawn span now crosses is joined with the next one.
function replanChunks(old, was, text, metrics, spans) {
  let chunks;
  if (!old.length || was === "") {
    chunks = planChunks(text, 0, text.length, 0, metrics, spans);
  } else if (was === text) {
    chunks = old.slice();
  } else {
    const { head, tail } = unitEdit(was, text);
    const oldEnd = was.length - tail;
    const shiftUnits = text.length - was.length;
    // In front: ends before the edit, with its line feed (the next block starts a line of its own).
    let f = 0;
    while (f < old.length && old[f].u1 <= head && was.charCodeAt(old[f].u1 - 1) === 10) f++;
    // Behind: starts after the line feed in front of it, which the edit left alone.
    let b = old.length;
    while (b > f && old[b - 1].u0 > oldEnd) b--;
    const from = f ? old[f - 1].u1 : 0;
    const fromChar = f ? old[f - 1].end : 0;
    const to = b < old.length ? old[b].u0 + shiftUnits : text.length;
    const middle = planChunks(text, from, to, fromChar, metrics, spans);
    const middleEnd = middle.length ? middle[middle.length - 1].end : fromChar;
    const delta = b < old.length ? middleEnd - old[b].start : 0;
    const behind = old.slice(b).map((c) => ({ ...c, start: c.start + delta, end: c.end + delta, u0: c.u0 + shiftUnits,
                                             u1: c.u1 + shiftUnits }));
    chunks = old.slice(0, f).concat(middle, behind);
  }
  for (let i = 1; i < chunks.length; i++) {
    if (!crosses(spans, chunks[i].start)) continue;
    const a = chunks[i - 1];
    const b = chunks[i];
    chunks.splice(i - 1, 2, { start: a.start, end: b.end, u0: a.u0, u1: b.u1, text: text.slice(a.u0, b.u1),
                              guess: a.guess + b.guess, el: null, built: false, hits: null, builtAt: 0 });
    i--;
  }
  return chunks;
}

function hitElement(hit, text) {
  const el = document.createElement("span");
  el.className = hit.cls;
  el.setAttribute("data-key", spanKey(hit));
  if (hit.manual) el.setAttribute("data-manual", "1");
  el.setAttribute("title", spanTitle(hit.span, hit.on, hit.ph));
  el.append(text);
  if (hit.ph) {
    const ph = document.createElement("span");
    ph.className = "ph";
    ph.textContent = hit.ph;
    el.append(ph);
  }
  return el;
}

// A chunk's element holding its plain characters.
function plainChunk(chunk) {
  const el = document.createElement("div");
  el.className = "chunk";
  el.style.containIntrinsicSize = "auto " + Math.round(chunk.guess) + "px";
  el.append(chunk.text);
  return el;
}

// Puts the chunk's characters with its hit elements into its element; remembers the hits drawn and
// where the chunk started then.
function buildChunk(chunk, hits = hitsIn(chunk.start, chunk.end)) {
  const text = chunk.text;
  const frag = document.createDocumentFragment();
  let u = 0;
  let cp = chunk.start;
  for (const hit of hits) {
    const u0 = advance(text, u, hit.start - cp);
    if (u0 > u) frag.append(text.slice(u, u0));
    const u1 = advance(text, u0, hit.end - hit.start);
    frag.append(hitElement(hit, text.slice(u0, u1)));
    u = u1;
    cp = hit.end;
  }
  if (u < text.length) frag.append(text.slice(u));
  chunk.el.replaceChildren(frag);
  chunk.built = true;
  chunk.hits = hits;
  chunk.builtAt = chunk.start;
}

function unbuildChunk(chunk) {
  chunk.el.replaceChildren(chunk.text);
  chunk.built = false;
  chunk.hits = null;
}

// Whether two chunks' hits are drawn the same, the second's moved by delta characters.
function sameHits(a, b, delta) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) {
    const x = a[i];
    const y = b[i];
    if (x.start + delta !== y.start || x.end + delta !== y.end || x.cls !== y.cls || x.manual !== y.manual ||
        x.tip !== y.tip || x.ph !== y.ph) return false;
  }
  return true;
}

// The drawn text: its element, its chunks and their text.
const hl = { box: null, chunks: [], text: "", lazy: false };

// The chunks [first, last) that lie within LAZY_MARGIN_PX of the visible part of the result area.
function nearChunks(chunks) {
  const out = $("out");
  const top = out.scrollTop - LAZY_MARGIN_PX;
  const bottom = out.scrollTop + out.clientHeight + LAZY_MARGIN_PX;
  let lo = 0;
  let hi = chunks.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    const el = chunks[mid].el;
    if (el.offsetTop + el.offsetHeight <= top) lo = mid + 1;
    else hi = mid;
  }
  let last = lo;
  while (last < chunks.length && chunks[last].el.offsetTop < bottom) last++;
  return [lo, last];
}

// Gives the chunks near the visible part their hits; far ones go back to plain characters when many
// are built. Building changes heights, so the reach is looked at again until nothing is left to build.
function buildNear() {
  if (!hl.lazy || !hl.box || !hl.box.isConnected) return;
  const chunks = hl.chunks;
  let first = 0;
  let last = 0;
  for (let pass = 0; pass < 4; pass++) {
    [first, last] = nearChunks(chunks);
    let built = 0;
    for (let i = first; i < last; i++) {
      if (!chunks[i].built) {
        buildChunk(chunks[i]);
        built++;
      }
    }
    if (!built) break;
  }
  let count = 0;
  for (const c of chunks) if (c.built) count++;
  if (count <= MAX_BUILT) return;
  const keepFrom = Math.max(0, first - 2);
  const keepTo = last + 2;
  for (let i = 0; i < chunks.length; i++) if (chunks[i].built && (i < keepFrom || i >= keepTo)) unbuildChunk(chunks[i]);
}

// The chunk holding character `at`, built.
function builtChunkAt(at) {
  const chunks = hl.chunks;
  let lo = 0;
  let hi = chunks.length - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (chunks[mid].start <= at) lo = mid;
    else hi = mid - 1;
  }
  const chunk = chunks[lo];
  if (chunk && !chunk.built) buildChunk(chunk);
  return chunk || null;
}

// The text rebuilt from its characters, each hit an element of its kind's colour. Only the chunks an
// edit touched are cut and made afresh; of the others only those with hit elements are looked at, and
// drawn again when their hits are drawn differently now (a switched choice, a new placeholder).
function renderHighlight(out) {
  const text = spansText;
  if (!text.length) {
    out.textContent = "没有识别到敏感信息。";
    return;
  }
  const lazy = spansIndex.length > LAZY_CHARS;
  const old = hl.chunks;
  const fresh = replanChunks(old, hl.text, text, lineMetrics(out), drawnSpans());
  if (!hl.box) hl.box = h("div", { class: "hl-text" });
  const attached = hl.box.isConnected;
  // Where the visible part is, in characters of the new chunks (read before anything changes: the old
  // chunks' elements are still in place; the characters of a moved chunk are taken from its new self).
  let nearFrom = 0;
  let nearTo = Infinity;
  if (lazy && hl.lazy && attached && old.length) {
    const [first, last] = nearChunks(old);
    const moved = new Map(fresh.map((c) => [c.el, c]));
    const at = (c) => moved.get(c.el) ?? c;
    nearFrom = first < old.length ? at(old[first]).start : Infinity;
    nearTo = last > first ? at(old[last - 1]).end : -1;
  } else if (lazy) {
    nearTo = -1; // found after placing
  }
  const near = (c) => !lazy || (c.start < nearTo && c.end > nearFrom);

  let replaced = fresh.length !== old.length;
  for (let i = 0; i < fresh.length; i++) {
    const c = fresh[i];
    if (c.el === null) {
      replaced = true;
      c.el = plainChunk(c);
      if (near(c)) buildChunk(c);
      continue;
    }
    if (!replaced && c.el !== old[i].el) replaced = true;
    if (!c.built) continue;
    const hits = hitsIn(c.start, c.end);
    const shift = c.start - c.builtAt;
    if (sameHits(c.hits, hits, shift)) {
      if (shift) {
        const els = c.el.children;
        for (let k = 0; k < hits.length; k++) els[k].setAttribute("data-key", spanKey(hits[k]));
        c.hits = hits;
        c.builtAt = c.start;
      }
    } else if (near(c)) {
      buildChunk(c, hits);
    } else {
      unbuildChunk(c);
    }
  }

  // The box's children become the new chunks' elements: the others leave, the new ones go in place.
  const box = hl.box;
  box.classList.toggle("lazy", lazy);
  if (replaced || box.childElementCount !== fresh.length) {
    const wanted = new Set(fresh.map((c) => c.el));
    for (const el of [...box.children]) if (!wanted.has(el)) el.remove();
    let at = box.firstElementChild;
    for (const c of fresh) {
      if (c.el === at) at = at.nextElementSibling;
      else box.insertBefore(c.el, at);
    }
  }
  hl.chunks = fresh;
  hl.text = text;
  hl.lazy = lazy;
  if (!attached || out.childNodes.length !== 1) out.replaceChildren(box);
  buildNear();
}

// Mode "masked": the masked text as plain text; a long one in chunks that are laid out when near.
const masked = { box: null, text: null };

function renderMasked(out) {
  const text = String(state.preview.masked ?? "");
  if (text.length <= LAZY_CHARS) {
    out.textContent = text;
    return;
  }
  if (masked.text !== text || !masked.box) {
    const chunks = planChunks(text, 0, text.length, 0, lineMetrics(out), []);
    masked.box = h("div", { class: "hl-text lazy" }, chunks.map(plainChunk));
    masked.text = text;
  }
  if (out.firstChild !== masked.box || out.childNodes.length !== 1) out.replaceChildren(masked.box);
}

// What the summary says now, drawn again only when that changed (null: it says something else).
let summaryShown = null;

// Counted by group: the replaced spans, the different contents among them (groups with one replaced),
// the replaced ones per kind in the order of each kind's first replaced span, and the uncertain ones
// left off.
function renderSummary() {
  const groups = spanGroups();
  countChoices(groups);
  let total = 0;
  let distinct = 0;
  let pending = 0;
  const kinds = new Map();
  for (const g of groups) {
    pending += g.unsureOff;
    if (g.on === 0) continue;
    total += g.on;
    distinct++;
    const k = kinds.get(g.kind);
    if (k === undefined) kinds.set(g.kind, { n: g.on, first: g.firstOn });
    else {
      k.n += g.on;
      if (g.firstOn < k.first) k.first = g.firstOn;
    }
  }
  const counts = [...kinds].sort((a, b) => a[1].first - b[1].first).map(([kind, k]) => [kind, k.n]);
  const said = [total, distinct, pending, ...counts].join("\u0001");
  const summary = $("summary");
  if (said === summaryShown) return;
  summaryShown = said;
  const items = [];
  if (total) {
    items.push(h("span", { class: "total", title: "替换 " + total + " 处，涉及 " + distinct + " 个不同的内容" },
                 "共 " + total + " 处"));
    for (const [kind, n] of counts) items.push(kindChip(kind, kindLabel(kind) + " " + n));
  } else {
    items.push("未发现需要脱敏的内容");
  }
  if (pending) {
    items.push(h("span", {
      class: "chip pending",
      title: "模型拿不准是不是敏感信息，在「核对」里用虚线标出，点一下就替换；打开「严格模式」会全部替换",
    }, pending + " 处待确认"));
  }
  summary.replaceChildren(...items);
}

// A click on a hit in the highlight mode switches it (a manual mark is removed); in the list mode a
// click on a row's button acts on the row's group or kind.
function onOutClick(e) {
  if (detectError !== null) return;
  if (state.mode === "list") {
    onListClick(e);
    return;
  }
  if (state.mode !== "highlight") return;
  const el = e.target instanceof Element ? e.target.closest(".hit") : null;
  if (!el || !$("out").contains(el)) return;
  const key = el.getAttribute("data-key");
  const manual = el.hasAttribute("data-manual");
  const span = spanAt(key, manual);
  if (!span) return;
  snapshot();
  if (manual) state.manual = state.manual.filter((m) => m !== span);
  else setOn(span, !isOn(span));
  updatePreview();
}

// The span drawn with a key ("start:end"), a manual mark or not.
function spanAt(key, manual) {
  if (typeof key !== "string") return null;
  const spans = allSpans();
  const start = Number(key.slice(0, key.indexOf(":")));
  for (let i = firstFrom(spans, start); i < spans.length && spans[i].start === start; i++) {
    if (spanKey(spans[i]) === key && isManual(spans[i]) === manual) return spans[i];
  }
  return null;
}

// A scroll of the result area brings the hits (or rows) that came near onto the page.
function onOutScroll() {
  if (state.mode === "highlight") buildNear();
  else if (state.mode === "list") drawListWindow(true);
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
  const list = spanGroups().map(listGroup);
  countChoices(list);
  for (const g of list) {
    g.placeholder = null;
    if (g.on > 0) g.placeholder = placeholderOf(allSpans()[g.firstOn]);
    g.pending = g.unsure > 0 && g.on === 0;
  }
  list.sort((a, b) => a.rank - b.rank || (a.kind < b.kind ? -1 : a.kind > b.kind ? 1 : 0) ||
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

// The drawn list: its parts, its rows {key, type, sig(), make()} in order, the groups and kinds of the last
// drawing (a click finds its group here), the rows' elements by key with the signature they were drawn
// from, the rows' measured heights, and whether only the rows near the visible part are drawn.
const list = {
  total: null, table: null, body: null, above: null, below: null,
  rows: [], groups: new Map(), kinds: new Map(), drawn: new Map(), heights: new Map(), windowed: false, editing: null,
};

const ROW_GUESS_PX = { kind: 38, group: 34 };

// A kind's row key, one string per kind (a key looked up again and again is hashed once).
const kindRowKeys = new Map();

function kindRowKey(kind) {
  let key = kindRowKeys.get(kind);
  if (key === undefined) kindRowKeys.set(kind, (key = "kind\u0000" + kind));
  return key;
}

function renderList(out) {
  const groups = reviewGroups();
  list.groups = new Map(groups.map((g) => [g.key, g]));
  list.kinds = new Map();
  for (const g of groups) {
    if (!list.kinds.has(g.kind)) list.kinds.set(g.kind, []);
    list.kinds.get(g.kind).push(g);
  }
  if (!groups.length) {
    out.replaceChildren(h("div", { class: "muted" }, "没有识别到敏感信息。"));
    return;
  }
  const spans = groups.reduce((n, g) => n + g.spans.length, 0);
  const on = groups.reduce((n, g) => n + g.on, 0);
  const pending = groups.filter((g) => g.pending).length;
  let total = "共 " + groups.length + " 项 · " + spans + " 处 · " + list.kinds.size + " 个类别；替换 " + on + " 处";
  if (spans > on) total += "，保留原文 " + (spans - on) + " 处";
  if (pending) total += "（其中 " + pending + " 项待确认）";

  const rows = [];
  for (const [kind, kindGroups] of list.kinds) {
    const n = kindGroups.reduce((k, g) => k + g.spans.length, 0);
    const kindOn = kindGroups.reduce((k, g) => k + g.on, 0);
    rows.push({ key: kindRowKey(kind), type: "kind", sig: () => kindGroups.length + ":" + n + ":" + kindOn,
                make: () => kindRow(kind, kindGroups.length, n, kindOn) });
    for (const g of kindGroups) rows.push({ key: g.rowKey, type: "group", sig: () => groupSig(g), make: () => groupRow(g) });
  }
  list.rows = rows;
  list.windowed = rows.length > LIST_ALL_ROWS;

  if (!list.table) {
    list.total = h("div", { class: "review-total" });
    list.body = h("tbody");
    list.above = h("tr", { class: "spacer" }, h("td", { colspan: 6 }));
    list.below = h("tr", { class: "spacer" }, h("td", { colspan: 6 }));
    list.table = h("table", { class: "table review" },
      h("colgroup", null, ["orig", "kind", "count", "sources", "repl", "acts"].map((c) => h("col", { class: "c-" + c }))),
      h("thead", null, h("tr", null, ["原文", "类别", "次数", "来源", "替换为", ""].map((t) => h("th", null, t)))),
      list.body);
  }
  list.table.classList.toggle("windowed", list.windowed);
  if (out.childNodes.length !== 2 || out.firstChild !== list.total || out.lastChild !== list.table) {
    out.replaceChildren(list.total, list.table);
  }
  drawListWindow(false);
  // After the window is placed: its place is read from the page before anything else changes.
  if (list.total.textContent !== total) list.total.textContent = total;
}

// What a group's row shows; a row drawn from the same signature is kept.
function groupSig(g) {
  const repl = g.pending ? "pending" : g.on === 0 ? "off" : "ph\u0001" + (g.placeholder || "") + "\u0001" + state.customs.has(g.key);
  return [g.text, g.kind, g.on, g.spans.length, g.sourceText, repl].join("\u0002");
}

// Draws the rows near the visible part (all rows of a short list) between two spacers that stand for
// the rows above and below. Rows drawn from the same signature keep their elements; a scroll keeps the
// row whose replacement is being edited.
function drawListWindow(scrolled) {
  if (!list.table || !list.table.isConnected || (scrolled && !list.windowed)) return;
  const out = $("out");
  const rows = list.rows;
  const heightOf = (row) => list.heights.get(row.key) ?? ROW_GUESS_PX[row.type];
  let first = 0;
  let last = rows.length;
  let above = 0;
  let below = 0;
  if (list.windowed) {
    const bodyTop = list.body.getBoundingClientRect().top - out.getBoundingClientRect().top + out.scrollTop;
    const top = out.scrollTop - bodyTop - LIST_MARGIN_PX;
    const bottom = out.scrollTop + out.clientHeight - bodyTop + LIST_MARGIN_PX;
    let y = 0;
    first = rows.length;
    for (let i = 0; i < rows.length; i++) {
      const height = heightOf(rows[i]);
      if (first === rows.length && y + height > top) {
        first = i;
        above = y;
      }
      if (y >= bottom) {
        last = i;
        break;
      }
      y += height;
    }
    if (first > last) first = last;
    if (first === rows.length) above = y;
    for (let i = last; i < rows.length; i++) below += heightOf(rows[i]);
  }

  const wanted = [];
  const drawn = new Map();
  if (above > 0) wanted.push(list.above);
  for (let i = first; i < last; i++) {
    const row = rows[i];
    const had = list.drawn.get(row.key);
    const sig = row.sig();
    let el;
    if (had && (had.sig === sig || (scrolled && list.editing === row.key))) el = had.el;
    else el = row.make();
    drawn.set(row.key, { sig: had && el === had.el ? had.sig : sig, el, made: !had || el !== had.el });
    wanted.push(el);
  }
  if (below > 0) wanted.push(list.below);
  list.above.firstChild.style.height = above + "px";
  list.below.firstChild.style.height = below + "px";
  list.drawn = drawn;

  const body = list.body;
  const keep = new Set(wanted);
  for (const el of [...body.children]) if (!keep.has(el)) el.remove();
  let at = body.firstElementChild;
  for (const el of wanted) {
    if (el === at) at = at.nextElementSibling;
    else body.insertBefore(el, at);
  }
  // The heights of the rows made now (the others were measured when they were made).
  if (list.windowed) {
    for (let i = first; i < last; i++) {
      const d = drawn.get(rows[i].key);
      if (d.made || !list.heights.has(rows[i].key)) list.heights.set(rows[i].key, d.el.offsetHeight);
    }
  }
}

function kindRow(kind, groups, spans, on) {
  const all = h("button", { type: "button", class: "link", "data-act": "all", disabled: on === spans }, "全部替换");
  const none = h("button", { type: "button", class: "link", "data-act": "none", disabled: on === 0 }, "全部保留");
  return h("tr", { class: "kind-row", "data-kind": kind },
    h("td", { colspan: 6 },
      h("div", { class: "kind-head" }, kindChip(kind),
        h("span", { class: "muted" }, groups + " 项 · " + spans + " 处，替换 " + on + " 处"),
        h("span", { class: "grow" }), all, none)));
}

function groupRow(g) {
  const n = g.spans.length;
  const classes = ["group-row"];
  if (g.pending) classes.push("pending");
  else if (g.on === 0) classes.push("off");

  const locate = h("button", { type: "button", class: "locate", "data-act": "locate", title: "在原文里定位（再点一次跳到下一处）" }, g.text);

  let replacement;
  if (g.pending) replacement = h("span", { class: "warn" }, "待确认");
  else if (g.on === 0) replacement = h("span", { class: "muted" }, "保留原文");
  else {
    const custom = state.customs.has(g.key);
    replacement = h("button", {
      type: "button", class: "ph-btn", "data-act": "edit",
      title: "点击改成别的替换文字，比如「原告甲」「某公司」；改过的在 AI 回复里一样能还原",
    }, g.placeholder || "", custom ? h("span", { class: "edited" }, "已改") : null);
  }

  const toggle = h("button", { type: "button", class: "link", "data-act": "toggle" }, g.on === 0 ? "替换" : "保留原文");
  const allow = h("button", { type: "button", class: "link", "data-act": "allow", title: "以后都不替换这个词" }, "加入白名单");

  return h("tr", { class: classes.join(" "), "data-key": g.key },
    h("td", { class: "orig" }, locate),
    h("td", null, kindChip(g.kind)),
    h("td", { class: "count" }, g.on > 0 && g.on < n ? g.on + "/" + n + " 处" : n + " 处"),
    h("td", { class: "sources" }, g.sourceText),
    h("td", { class: "repl" }, replacement),
    h("td", { class: "acts" }, toggle, allow));
}

// A click on a button of the list: the row's group (or kind) as the last drawing built it.
function onListClick(e) {
  const button = e.target instanceof Element ? e.target.closest("button[data-act]") : null;
  if (!button || !list.table || !list.table.contains(button)) return;
  const row = button.closest("tr");
  const act = button.getAttribute("data-act");
  if (row.classList.contains("kind-row")) {
    const groups = list.kinds.get(row.getAttribute("data-kind"));
    if (groups) switchGroups(groups, act === "all");
    return;
  }
  const g = list.groups.get(row.getAttribute("data-key"));
  if (!g) return;
  if (act === "locate") jumpTo(g);
  else if (act === "toggle") switchGroups([g], g.on === 0);
  else if (act === "allow") addToWhitelist(g.text);
  else if (act === "edit") editReplacement(g, button.parentElement);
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
  if (doc.hasPages() && typeof doc.jumpToPageSpan === "function") {
    doc.jumpToPageSpan(span);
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

// The placeholder button becomes an input field: Enter or leaving it saves, Escape cancels. The row is
// drawn anew by the next drawing of the list (a scroll keeps it while the field is open).
function editReplacement(g, cell) {
  const key = g.rowKey;
  list.drawn.delete(key);
  list.editing = key;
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
    if (list.editing === key) list.editing = null;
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
  return countChars(text, 0, unit);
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
$("src").addEventListener("input", onSourceInput);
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
$("out").addEventListener("scroll", onOutScroll);
// A pane that changed size shows more or less: the guesses and what is near are looked at again.
new ResizeObserver(() => {
  metrics = null;
  onOutScroll();
}).observe($("out"));
document.addEventListener("keydown", onUndoKey);

registerView({
  id: "mask",
  drop: (paths) => doc.openFile(paths[0]),
  // The preview's numbers come from the session mapping: whenever it changed (emptied, loaded, a
  // clipboard shortcut or a batch masked into it), the preview is asked for again, so that it shows
  // what a copy would give.
  events: {
    "model-status": () => runDetect(),
    "mapping-reset": () => updatePreview(),
    "mapping-imported": () => updatePreview(),
    "mapping-changed": () => updatePreview(),
    "clipboard-action": () => updatePreview(),
    "batch-done": () => updatePreview(),
  },
  // A change that raised no input event; a run already pending reads the text area when it starts.
  poll() {
    if (detectTimer === 0 && $("src").value !== state.text) runDetect();
  },
});
