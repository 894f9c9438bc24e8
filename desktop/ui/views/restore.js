// The restore view (tab 还原): placeholders in an AI reply or a masked file put back.
//
// The core restores: "restore_segments" answers the reply cut into pieces (text kept as written, a
// value put back for a placeholder or one of the user's replacements, a placeholder the mapping does
// not know, a placeholder that stands for two values), by the same function the clipboard shortcut
// uses, so that the view shows what Ctrl+Alt+R gives. The reply is restored 200 ms after its last
// change, and again whenever the mapping changed. Each restored value can be turned back into what
// the reply wrote with a click; a placeholder that stands for two values is never guessed: it stays as
// written until the user picks one of its values. The copy button copies the text as shown. When the
// mapping is emptied, no value stays on screen.

import { $, baseName, call, copyText, debounce, h, isBlank, registerView, toast, toastError } from "../main.js";
import { importMapping } from "./mapping.js";

const EMPTY = "还原结果会出现在这里。";

const restore = {
  text: "",        // the reply text the pieces belong to
  pieces: null,    // the core's segments for it, or null
  off: new Set(),  // indexes of pieces whose value the user turned back
  picked: new Map(), // index of a clashing piece → the index of the value the user picked
};

let reply = ""; // the reply text at the last poll

const restores = (p) => p.from === "placeholder" || p.from === "replacement";

// What a piece shows and copies: a value put back unless turned back; a clash's picked value.
function shownText(p, i) {
  if (restores(p)) return restore.off.has(i) ? p.text : String(p.original);
  if (p.from === "clash" && restore.picked.has(i)) return String(p.choices[restore.picked.get(i)]);
  return p.text;
}

function pieceNode(p, i) {
  const flip = () => {
    if (restore.off.has(i)) restore.off.delete(i);
    else restore.off.add(i);
    renderRestored();
  };
  if (restores(p)) {
    if (restore.off.has(i)) {
      const node = h("span", { class: "ph-off", title: "点击还原", dataset: { index: i } }, p.text);
      node.addEventListener("click", flip);
      return node;
    }
    const node = p.own
      ? h("span", { class: "ph-on ph-doubt", title: "可能是你自己写的占位符：" + p.text + "，点击改回占位符", dataset: { index: i } },
        String(p.original))
      : h("span", { class: "ph-on", title: p.text + "，点击改回占位符", dataset: { index: i } }, String(p.original));
    node.addEventListener("click", flip);
    return node;
  }
  if (p.from === "unknown") {
    return h("span", { class: "ph-missing", title: "映射表里没有这个占位符，原样保留" }, p.text);
  }
  if (p.from === "clash") {
    const choices = Array.isArray(p.choices) ? p.choices.map(String) : [];
    const picked = restore.picked.has(i) ? restore.picked.get(i) : null;
    const title = p.text + " 在本次会话和导入的映射表里对应不同的原文：" +
      choices.map((c, k) => (k === 0 ? "本次会话是「" : "导入的是「") + c + "」").join("，") + "。点击选择是哪一个";
    // Each click shows the next value, and after the last one the placeholder as written again.
    const node = h("span", { class: "ph-clash" + (picked === null ? "" : " picked"), title, dataset: { index: i } },
      picked === null ? p.text : choices[picked]);
    node.addEventListener("click", () => {
      const next = picked === null ? 0 : picked + 1;
      if (next < choices.length) restore.picked.set(i, next);
      else restore.picked.delete(i);
      renderRestored();
    });
    return node;
  }
  return p.text;
}

function renderRestored() {
  const pieces = restore.pieces || [];
  let restored = 0;
  let turned = 0;
  let missing = 0;
  let doubtful = 0;
  let clashes = 0;
  pieces.forEach((p, i) => {
    if (restores(p)) {
      if (restore.off.has(i)) turned++;
      else {
        restored++;
        if (p.own) doubtful++;
      }
    } else if (p.from === "unknown") missing++;
    else if (p.from === "clash" && !restore.picked.has(i)) clashes++;
  });
  const out = $("restored");
  out.classList.remove("empty");
  out.replaceChildren(...pieces.map(pieceNode));
  $("copyRestored").disabled = false;
  let info = "已还原 " + restored + " 处";
  if (turned) info += "，" + turned + " 处保留占位符";
  if (missing) info += "，" + missing + " 处在映射表里找不到";
  if (doubtful) info += "；其中 " + doubtful + " 处可能是你自己写的占位符，请核对";
  if (clashes) info += "；" + clashes + " 处在两份映射表里对应不同的原文，没有还原：点一下选择";
  // Placeholders with nothing to put back mostly come from an earlier run: the mapping lived only in
  // memory, and the file saved then brings them back.
  const nothing = missing > 0 && restored === 0 && turned === 0 && clashes === 0 && !mappingKnown;
  if (nothing) {
    info = "映射表是空的（关闭应用后映射表就清空了），" + missing + " 处占位符没法还原。导入当时保存的映射表即可还原";
  }
  $("restoreInfo").textContent = info;
  $("restoreInfo").classList.toggle("warn", nothing || clashes > 0);
  $("restoreImportBtn").hidden = missing === 0;
}

// Whether the session mapping holds anything (answered with each restore).
let mappingKnown = false;

function showEmpty() {
  const out = $("restored");
  out.classList.add("empty");
  out.textContent = EMPTY;
  $("copyRestored").disabled = true;
  $("restoreInfo").textContent = "";
  $("restoreInfo").classList.remove("warn");
  $("restoreImportBtn").hidden = true;
}

async function restoreNow() {
  const text = $("reply").value;
  if (text !== restore.text) {
    restore.off.clear();
    restore.picked.clear();
    restore.text = text;
    restore.pieces = null;
  }
  if (isBlank(text)) {
    showEmpty();
    return;
  }
  const answer = await call("restore_segments", { text });
  // The reply may have changed while the answer was on its way; the next run catches up.
  if (text !== restore.text) return;
  mappingKnown = !!(answer && answer.entries > 0);
  const pieces = answer && Array.isArray(answer.segments) ? answer.segments : [];
  // The pieces of the same reply keep the user's choices only while they are the same pieces.
  if (restore.pieces && JSON.stringify(restore.pieces) !== JSON.stringify(pieces)) {
    restore.off.clear();
    restore.picked.clear();
  }
  restore.pieces = pieces;
  renderRestored();
}

export const runRestore = debounce(() => {
  restoreNow().catch(() => {}); // a failed call ends the action; the page stays as it was
}, 200);

// The text as shown: what the copy button copies.
function restoredText() {
  return (restore.pieces || []).map(shownText).join("");
}

async function copyRestored() {
  const pieces = restore.pieces || [];
  const turned = pieces.filter((p, i) => restores(p) && restore.off.has(i)).length;
  await copyText(restoredText());
  toast(turned ? "已复制（" + turned + " 处保留占位符）" : "已复制还原后的文本");
}

// The mapping was emptied: no value of it stays on screen, and the reply is read again against the
// empty mapping.
function forgetValues() {
  restore.pieces = null;
  restore.off.clear();
  restore.picked.clear();
  if (isBlank($("reply").value)) showEmpty();
  else {
    const out = $("restored");
    out.classList.add("empty");
    out.textContent = "映射表已清空。";
    $("copyRestored").disabled = true;
    $("restoreInfo").textContent = "";
  }
  runRestore();
}

// A masked file (chosen in a dialog, or dropped on the view) comes back with its real values, saved
// where the user says.
export async function restoreFile(path) {
  let result;
  try {
    result = path === undefined ? await call("restore_file") : await call("restore_path", { path });
  } catch (e) {
    toastError(e);
    return;
  }
  if (!result) return;
  const said = "已还原 " + result.count + " 处，保存为 " + baseName(result.path);
  if (typeof result.notice === "string" && result.notice) toast(said + "。" + result.notice, 9000);
  else toast(said);
}

$("reply").addEventListener("input", () => runRestore());
$("restoreFileBtn").addEventListener("click", () => restoreFile());
$("copyRestored").addEventListener("click", () => copyRestored());
$("restoreImportBtn").addEventListener("click", () => importMapping());

registerView({
  id: "restore",
  dropHint: "把占位符换回原文后另存（需要本次会话的映射表）",
  drop: (paths) => restoreFile(paths[0]),
  // Whatever changed the mapping changes what the reply restores to.
  events: {
    "mapping-reset": forgetValues,
    "mapping-imported": () => runRestore(),
    "mapping-changed": () => runRestore(),
    "clipboard-action": () => runRestore(),
    "batch-done": () => runRestore(),
  },
  poll() {
    const now = $("reply").value;
    if (now === reply) return;
    reply = now;
    runRestore();
  },
});
