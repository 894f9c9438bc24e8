// The masking view (tab 脱敏): live detection of the source text, the on/off choice of each hit, manual
// marks, undo and redo, the result pane in its modes (核对, 清单, 发送给 AI 的文本), own replacement texts,
// the whitelist, copying the masked text, and the two panes scrolling together.
//
// What is being masked has two owners, which the view's parts read and change through their
// functions, and whose change events the panes follow:
//   session.js       the masking session: the text, its spans, the choices, the preview, undo and redo
//   doc_session.js   the document session: the open document and the choices made on its pages
// The view's parts live in modules of their own, each a layer over those before it:
//   mask_hooks.js    the document part's hooks (document.js registers them with registerDocument)
//   mask_spans.js    the spans' text and index, the choices read, manual marks, placeholders
//   mask_pane.js     the result pane's marked text, masked text and summary
//   mask_review.js   the review list
//   mask_detect.js   detection, the preview, and drawing the result pane in its mode
//   mask_scroll.js   the panes scrolling together
//   mask_actions.js  what clicks and keys do: switching, undo, jumps, marking, copying, sample, clear
// This module wires them to the page and is the view's one interface to the other views and to the
// document part: session, doc, registerDocument, runDetect, detectNow, catchUp, detectFailed,
// updatePreview, render, setMode, undo, copyMasked, holdsWork, replaceWork, isOn, isManual, isUnsure,
// setOn, spanChars, spanTextChars, activeSpans, allSpans, spansText.

import { $, MARK_GROUPS, h, kindLabel, registerView } from "../main.js";
import {
  clearSource, copyMasked, markSelection, onOutClick, onOutScroll, onUndoKey, redo, showSample, undo,
} from "./mask_actions.js";
import { detectPending, onSourceInput, runDetect, setMode, updatePreview } from "./mask_detect.js";
import { onOcrProgress, openFile } from "./mask_hooks.js";
import { forgetMetrics } from "./mask_pane.js";
import { onPaneScroll } from "./mask_scroll.js";
import { session } from "./session.js";

export { copyMasked, holdsWork, replaceWork, undo } from "./mask_actions.js";
export { catchUp, detectFailed, detectNow, render, runDetect, setMode, updatePreview } from "./mask_detect.js";
export { registerDocument } from "./mask_hooks.js";
export {
  activeSpans, allSpans, isManual, isOn, isUnsure, setOn, spanChars, spanTextChars, spansText,
} from "./mask_spans.js";
export { doc } from "./doc_session.js";
export { session } from "./session.js";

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

$("src").addEventListener("input", onSourceInput);
$("src").addEventListener("compositionend", () => runDetect());
$("markBtn").addEventListener("click", () => markSelection());
$("openBtn").addEventListener("click", () => openFile());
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
  forgetMetrics();
  onOutScroll();
}).observe($("out"));
document.addEventListener("keydown", onUndoKey);

// The undo buttons follow the history.
session.on("history", () => {
  $("undoBtn").disabled = !session.canUndo;
  $("redoBtn").disabled = !session.canRedo;
});

registerView({
  id: "mask",
  drop: (paths) => openFile(paths[0]),
  // The kind chooser names the kinds as the core does, which the frame has asked for by now.
  start: buildMarkKind,
  // The preview's numbers come from the session mapping: whenever it changed (emptied, loaded, a
  // clipboard shortcut or a batch masked into it), the preview is asked for again, so that it shows
  // what a copy would give.
  events: {
    "model-status": () => runDetect(),
    "ocr-progress": (payload) => onOcrProgress(payload),
    "mapping-reset": () => updatePreview(),
    "mapping-imported": () => updatePreview(),
    "mapping-changed": () => updatePreview(),
    "clipboard-action": () => updatePreview(),
    "batch-done": () => updatePreview(),
  },
  // A change that raised no input event; a run already pending reads the text area when it starts.
  poll() {
    if (!detectPending() && $("src").value !== session.text) runDetect();
  },
});
