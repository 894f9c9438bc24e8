// The masking view (tab 脱敏): live detection of the source text, the on/off choice of each hit, manual
// marks, undo and redo, the result pane in its modes (核对, 清单, 发送给 AI 的文本), own replacement texts,
// the whitelist, copying the masked text, and the two panes scrolling together.
//
// The view's parts live in modules of their own, each a layer over those before it:
//   mask_hooks.js    the document part's hooks (document.js registers them with registerDocument)
//   mask_spans.js    the spans' text and index, the choices, manual marks, placeholders, undo snapshots
//   mask_pane.js     the result pane's marked text, masked text and summary
//   mask_review.js   the review list
//   mask_detect.js   detection, the preview, and drawing the result pane in its mode
//   mask_scroll.js   the panes scrolling together
//   mask_actions.js  what clicks and keys do: switching, undo, jumps, marking, copying, sample, clear
// This module wires them to the page and is the view's one interface to the other views and to the
// document part: registerDocument, runDetect, detectNow, catchUp, detectFailed, updatePreview, render,
// setMode, snapshot, undo, copyMasked, isOn, isManual, isUnsure, setOn, spanChars, activeSpans,
// allSpans, spansText.

import { $, MARK_GROUPS, h, kindLabel, registerView, state } from "../main.js";
import {
  clearSource, copyMasked, markSelection, onOutClick, onOutScroll, onUndoKey, redo, showSample, undo,
} from "./mask_actions.js";
import { detectPending, onSourceInput, runDetect, setMode, updatePreview } from "./mask_detect.js";
import { openFile } from "./mask_hooks.js";
import { forgetMetrics } from "./mask_pane.js";
import { onPaneScroll } from "./mask_scroll.js";

export { copyMasked, undo } from "./mask_actions.js";
export { catchUp, detectFailed, detectNow, render, runDetect, setMode, updatePreview } from "./mask_detect.js";
export { registerDocument } from "./mask_hooks.js";
export {
  activeSpans, allSpans, isManual, isOn, isUnsure, setOn, snapshot, spanChars, spansText,
} from "./mask_spans.js";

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

registerView({
  id: "mask",
  drop: (paths) => openFile(paths[0]),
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
    if (!detectPending() && $("src").value !== state.text) runDetect();
  },
});
