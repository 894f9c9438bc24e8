// Documents in the masking view: opening and closing, the file bar, exports and the page view.
//
// Exported for the masking view: openFile (a path, or none for the dialog), closeFile, hasPages.
// What is here is the base the view grows from: opening a document into the source pane and closing it.

import { $, call, h, state, toast, toastError } from "../main.js";
import { runDetect } from "./mask.js";

export function hasPages() {
  return !!(state.file && Array.isArray(state.file.pages) && state.file.pages.length);
}

export async function openFile(path) {
  let info;
  try {
    info = path === undefined ? await call("open_file") : await call("open_path", { path });
  } catch (e) {
    toastError(e);
    return;
  }
  if (!info) return;
  showFile(info);
  if (info.ocr) toast("文字识别完成，请在左侧核对识别结果", 3000);
}

function showFile(info) {
  state.file = info;
  state.detected = [];
  state.preview = null;
  state.manual = [];
  state.kept.clear();
  state.unsureOn.clear();
  const src = $("src");
  src.value = String(info.text || "");
  src.readOnly = true;
  $("fileBar").replaceChildren(
    h("span", { class: "file-name" }, String(info.name || "")),
    h("span", { class: "file-kind" }, String(info.kind || "")));
  $("fileBar").hidden = false;
  runDetect();
}

export async function closeFile() {
  await call("close_file");
  state.file = null;
  const src = $("src");
  src.readOnly = false;
  src.value = "";
  $("fileBar").hidden = true;
  $("fileBar").replaceChildren();
  runDetect();
}
