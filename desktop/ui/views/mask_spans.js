// The masking view's spans, read from the masking session (session.js): the text they belong to and
// its index, the on/off choice of each hit, the manual marks, the placeholders known so far, carrying
// the choices through an edit of the text, and the spans grouped by kind and text.
//
// Which text the offsets belong to: `session.text` is what the last detection run read from the text
// area (the view's poll compares the text area with it), but the detected spans, the manual marks and
// the preview belong to `spansText`, the text of the last detection that finished; offsets count its
// characters (code points), which its index (indexText) turns into UTF-16 units. Only the detection
// (mask_detect.js) moves the spans to another text (setSpansText).
//
// A choice (kept, uncertain hit chosen) is keyed by the span's offsets and its characters, so a
// different value that later lands on the same offsets starts out with the default choice. When the
// text is edited, marks and choices move with their characters (carryThroughEdit); those whose own
// characters the edit changed are dropped, and the user is told how many.

import { spanKey } from "../main.js";
import { session } from "./session.js";

// ---------------------------------------------------------------------------------------------------
// Spans and choices

// The text the detected spans, the manual marks and the preview belong to, and its index (the
// session's, read often enough to be at hand).
export let spansText = "";

export function overlaps(a, b) {
  return a.start < b.end && b.start < a.end;
}

function byStart(a, b) {
  return a.start - b.start;
}

// The number of characters (code points) in text[from, to), as Array.from counts them: the units less
// the surrogate pairs, which the regular expression finds without a loop in the page's script.
const PAIRS = /[\uD800-\uDBFF][\uDC00-\uDFFF]/g;

export function countChars(text, from = 0, to = text.length) {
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
export function unitEdit(was, text) {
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
export function indexText(text) {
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
export let spansIndex = session.spansIndex;

session.on("text", () => {
  spansText = session.spansText;
  spansIndex = session.spansIndex;
});

// The spans, the marks and the preview belong to `text` (whose index is `index`) from now on.
export function setSpansText(text, index) {
  session.moveTo(text, index);
}

// The unit offset of character `at` of an index.
export function unitOf(index, at) {
  return index.units === null ? at : index.units[at];
}

// The characters [start, end) of an index's text (of spansText when none is given).
function sliceChars(start, end, index = spansIndex) {
  return index.text.slice(unitOf(index, start), unitOf(index, end));
}

// spansText split into characters, for those who ask for the list (made when first read after a
// change; the view itself works on the text through its index).
let charsList = { index: null, chars: [] };

export function spanTextChars() {
  if (charsList.index !== spansIndex) charsList = { index: spansIndex, chars: Array.from(spansIndex.text) };
  return charsList.chars;
}

// The manual marks as a set, made again when the list is replaced or grows (isManual runs for every
// span of every drawing).
let manualSet = { list: null, length: -1, set: new Set() };

export function isManual(span) {
  const list = session.manual;
  if (!list.length) return false;
  if (manualSet.list !== list || manualSet.length !== list.length) {
    manualSet = { list, length: list.length, set: new Set(list) };
  }
  return manualSet.set.has(span);
}

export function isUnsure(span) {
  return span.source === "Unsure" && !isManual(span);
}

export function isOn(span) {
  if (isManual(span)) return true;
  const { kept, unsureOn } = session;
  if (span.source === "Unsure" && !session.strict) return unsureOn.size > 0 && unsureOn.has(choiceKey(span));
  return kept.size === 0 || !kept.has(choiceKey(span));
}

// Records a choice where isOn reads it. A manual mark cannot be off: turning it off removes it.
export function setOn(span, on) {
  if (isManual(span)) {
    if (!on) session.removeMark(span);
    return;
  }
  const key = choiceKey(span);
  if (span.source === "Unsure" && !session.strict) session.setChoice("unsureOn", key, on);
  else session.setChoice("kept", key, !on);
}

// The detected spans that no manual mark overlaps (a manual mark hides what it overlaps).
// The marks are sorted by start with the furthest end reached so far, so that each span is looked up
// in them, not compared with every mark.
function freeDetected() {
  if (!session.manual.length) return session.detected;
  const marks = [...session.manual].sort(byStart);
  const reach = [];
  let far = -Infinity;
  for (const m of marks) reach.push((far = Math.max(far, m.end)));
  return session.detected.filter((s) => {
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
  const manual = session.manual;
  if (spanLists.detected !== session.detected || spanLists.manual !== manual || spanLists.marks !== manual.length) {
    spanLists = {
      detected: session.detected, manual, marks: manual.length, all: freeDetected().concat(manual).sort(byStart),
      shown: null,
    };
  }
  return spanLists;
}

// Every span shown, on or off, by start.
export function allSpans() {
  return currentSpanLists().all;
}

// The spans the text draws, by start: walking all spans, a span that starts before the end of the one
// before is skipped.
export function drawnSpans() {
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
export function firstFrom(spans, at) {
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
  if (!session.manual.length) return lists.all.filter((s) => isOn(s));
  return freeDetected().filter((s) => isOn(s)).concat(session.manual).sort(byStart);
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

export function learnPlaceholders(text, spans, preview) {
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
export function placeholderOf(span) {
  if (known.text !== spansText) return "";
  let lo = 0;
  let hi = known.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (known.start[mid] < span.start) lo = mid + 1;
    else hi = mid;
  }
  for (let i = lo; i < known.length && known.start[i] === span.start; i++) {
    if (known.end[i] === span.end) return known.ph[i];
  }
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
export function carryThroughEdit(before, after, detected = false) {
  const edit = textEdit(before.text, before.length, after.text, after.length);
  let moved;
  if (detected) {
    moved = [];
    for (const s of session.detected) {
      const to = throughEdit(edit, s.start, s.end);
      if (to !== null) moved.push(to.start === s.start ? s : { ...s, start: to.start, end: to.end });
    }
  }
  const textOf = (index, r) => sliceChars(r.start, r.end, index);
  let dropped = 0;
  const marks = [];
  for (const m of session.manual) {
    const to = throughEdit(edit, m.start, m.end);
    if (to && to.end <= after.length && textOf(after, to) === m.text) marks.push({ ...m, ...to });
    else dropped++;
  }
  const carry = (keys) => {
    const out = new Set();
    for (const key of keys) {
      const k = parseChoiceKey(key);
      if (!(k.start < k.end && k.end <= before.length && textOf(before, k) === k.text)) continue;
      const to = throughEdit(edit, k.start, k.end);
      if (to && textOf(after, to) === k.text) out.add(spanKey(to) + "\u0000" + k.text);
      else dropped++;
    }
    return out;
  };
  session.replace({ detected: moved, manual: marks, kept: carry(session.kept), unsureOn: carry(session.unsureOn) });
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

// ---------------------------------------------------------------------------------------------------
// The spans by kind and text, for the summary and the review list

// The groups of all spans, one per kind and text, in the order of their first spans, with the place
// of each span in allSpans(): made again when the spans or their characters change (a choice does not
// change them). What only the review list shows of a group is added when the list asks (listGroup).
let grouping = { spans: null, index: null, groups: [] };

export function spanGroups() {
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
        g = {
          kind: span.kind, text, spans: [], at: [], unsure: 0, on: 0, unsureOff: 0, firstOn: -1, key: null,
          rowKey: null, rank: 0, sourceText: null, placeholder: null, pending: false,
        };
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

// Counts the choices in each group: its replaced spans (on), its uncertain spans left off (unsureOff)
// and the place in allSpans() of its first replaced span (firstOn, -1 when none).
export function countChoices(groups) {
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

// The span drawn with a key ("start:end"), a manual mark or not.
export function spanAt(key, manual) {
  if (typeof key !== "string") return null;
  const spans = allSpans();
  const start = Number(key.slice(0, key.indexOf(":")));
  for (let i = firstFrom(spans, start); i < spans.length && spans[i].start === start; i++) {
    if (spanKey(spans[i]) === key && isManual(spans[i]) === manual) return spans[i];
  }
  return null;
}
