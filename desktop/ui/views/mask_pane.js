// The masking view's result pane as marked text: the text with each hit drawn in its kind's colour
// (mode 核对), the masked text (mode 发送给 AI 的文本) and the summary above the pane.
//
// Long texts are drawn in pieces, and a drawing touches only what changed. The text is cut into chunks
// of about CHUNK_CHARS characters, each ending at a line feed that no hit spans, and each chunk is a
// block of its own (a line feed at the end of a block starts no new line, so the lines are those of
// the text in one piece). A drawing compares the new chunks with those on the page: a chunk whose
// characters and hits are the same keeps its element, also when an edit before it moved it (its hits
// get their new keys). Above LAZY_CHARS characters the browser lays out only the chunks near the
// visible part (content-visibility), and only the chunks within LAZY_MARGIN_PX of the visible part
// get their hit elements; the others hold their plain characters until they come near.

import { $, h, kindChip, kindClass, kindLabel, knownKind, spanKey } from "../main.js";
import {
  countChoices, drawnSpans, firstFrom, isManual, isOn, isUnsure, placeholderOf, spanGroups, spansIndex, spansText,
  unitEdit,
} from "./mask_spans.js";
import { session } from "./session.js";

const CHUNK_CHARS = 800;
export const LAZY_CHARS = 20000;
const LAZY_MARGIN_PX = 1200;
const MAX_BUILT = 48;

function spanTitle(span, on, placeholder) {
  const unsure = isUnsure(span);
  if (unsure && !on) {
    const label = knownKind(span.kind) ? kindLabel(span.kind) : "敏感信息";
    return "可能是" + label + "，模型拿不准，请核对；点击替换";
  }
  if (!on) return "已保留原文，点击恢复脱敏";
  if (unsure) return "模型拿不准，" + (session.strict ? "严格模式下" : "你选择了") + "替换为 " + placeholder + "；点击改为保留原文";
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
           ph: on ? placeholderOf(span) : "", tip: unsure ? (on ? session.strict : span.kind) : null };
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

// The pane changed size: the guesses are made again from its new width.
export function forgetMetrics() {
  metrics = null;
}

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
export function buildNear() {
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
export function builtChunkAt(at) {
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
export function renderHighlight(out) {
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

export function renderMasked(out) {
  const text = String(session.preview.masked ?? "");
  if (text.length <= LAZY_CHARS) {
    // Each placeholder stays on one line: the pieces of the preview, a replacement as a word of its own.
    const segments = Array.isArray(session.preview.segments) ? session.preview.segments : [];
    const nodes = segments.map((seg) => (seg && seg.placeholder !== null && seg.placeholder !== undefined
      ? h("span", { class: "ph-text" }, String(seg.placeholder)) : String(seg ? seg.text : "")));
    if (nodes.length && segments.map((seg) => (seg.placeholder ?? seg.text)).join("") === text) out.replaceChildren(...nodes);
    else out.textContent = text;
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

// The summary says something other than the counts (or nothing).
export function setSummary(...items) {
  $("summary").replaceChildren(...items);
  summaryShown = null;
}

// Counted by group: the replaced spans, the different contents among them (groups with one replaced),
// the replaced ones per kind in the order of each kind's first replaced span, and the uncertain ones
// left off.
export function renderSummary() {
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
