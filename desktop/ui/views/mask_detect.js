// The masking view's detection and preview: detecting the text area's content 220 ms after the last
// change, the preview of the masked text (the newest request's answer is shown), and drawing the result
// pane in its mode from both (the marked text, the review list, or the document's pages).
//
// Everything sent to the core with spans ("preview", "commit") sends `spansText`. Marking and copying
// while a newer text waits for its detection first run that detection (catchUp).

import { $, call, errorText, h, isBlank, spanOut, toast, toastError } from "../main.js";
import { renderPages } from "./mask_hooks.js";
import { LAZY_CHARS, renderHighlight, renderMasked, renderSummary, setSummary } from "./mask_pane.js";
import { renderList } from "./mask_review.js";
import {
  activeSpans, carryThroughEdit, indexText, learnPlaceholders, setSpansText, spansIndex, spansText,
} from "./mask_spans.js";
import { session } from "./session.js";

const DETECT_DELAY_MS = 220;
const BUSY_DELAY_MS = 200;

export let detectError = null;  // the message of the failed detection of spansText, or null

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
  setSpansText(text, index);
  if (dropped > 0) toast("有 " + dropped + " 处标记或「保留原文」的文字被改动，已取消这些选择", 4000);
  previewSeq++;  // an answer for the text before the edit has nothing left to show
  session.setPreview(null);
  previewWanted = text;
  render(true);
}

export function onSourceInput(e) {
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
  session.startRun(text);
  $("charCount").textContent = index.length + " 字";

  if (isBlank(text)) {
    setSpansText(text, index);
    detectError = null;
    session.clearChoices();
    render();
    return;
  }
  session.historyFor(text);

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
    setSpansText(text, index);
    if (dropped > 0) toast("有 " + dropped + " 处标记或「保留原文」的文字被改动，已取消这些选择", 4000);
    if (failure !== null) {
      // Nothing found in an earlier text may stand for this one: no spans, no preview, no copy.
      detectError = errorText(failure);
      session.replace({ detected: [] });
      session.setPreview(null);
      render();
      toastError(failure);
      return;
    }
    detectError = null;
    session.replace({ detected: spans.filter((s) => s && Number.isInteger(s.start) && Number.isInteger(s.end) &&
                                                  s.start < s.end && s.end <= index.length) });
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
export function upToDate() {
  return $("src").value === spansText && session.text === spansText;
}

// Detects the text area's content now unless the spans already belong to it. A run superseded by a
// newer one (the user typed meanwhile) is followed by another try.
export async function catchUp() {
  for (let tries = 0; tries < 3 && !upToDate(); tries++) await detectNow();
  return upToDate();
}

// Whether a detection run waits for its timer (the view's poll leaves it to read the text area).
export function detectPending() {
  return detectTimer !== 0;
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
  learnPlaceholders(text, spans, preview);
  session.setPreview(preview);
  render();
}

// ---------------------------------------------------------------------------------------------------
// The result pane in its mode

const INTRO = "识别出的敏感信息会在这里高亮。点击某一处可以改为保留原文。";

// `early`: the drawing of changed choices before the preview answered; the masked text and the page
// view wait for the answer.
export function render(early = false) {
  const mode = session.mode;
  if (early && (mode === "masked" || mode === "page")) return;
  const out = $("out");
  $("copyBtn").disabled = isBlank(session.text) || detectError !== null;
  out.classList.remove("failed");
  if (detectError !== null) {
    out.classList.add("empty", "failed");
    out.replaceChildren(h("div", { class: "fail-title" }, "识别失败，没有可以复制的结果"),
                        h("div", { class: "fail-text" }, detectError));
    setSummary(h("span", { class: "chip failed" }, "识别失败"));
    return;
  }
  if (!session.preview && (previewWanted !== spansText || mode === "masked" || mode === "page")) {
    out.classList.add("empty");
    out.textContent = INTRO;
    setSummary();
    return;
  }
  out.classList.remove("empty");
  if (mode === "masked") renderMasked(out);
  else if (mode === "list") renderList(out);
  else if (mode === "page") renderPages();
  else renderHighlight(out);
  renderSummary();
}

export function setMode(mode) {
  session.setMode(mode);
}

// The mode buttons and the result pane follow the session's mode.
session.on("mode", () => {
  for (const b of document.querySelectorAll("#modeSwitch [data-mode]")) b.classList.toggle("active", b.dataset.mode === session.mode);
  render();
});
