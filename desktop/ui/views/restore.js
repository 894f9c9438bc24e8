// The restore view (tab 还原): placeholders in an AI reply or a masked file put back.
//
// The reply is restored live, 200 ms after its last change, against the session mapping as the core
// holds it at that moment (masking done meanwhile in other views or by the clipboard shortcut is
// followed). Each restored value can be turned back into its placeholder with a click; the copy
// button copies the text as shown. A placeholder that a masked text of the user's also held after it
// was handed out may be the user's own words rather than the value: it is restored, but marked.

import { $, baseName, call, copyText, debounce, h, isBlank, registerView, toast, toastError } from "../main.js";
import { importMapping } from "./mapping.js";

// A numbered placeholder as a reply may write it: any of the three opening brackets, white space
// around the label and the number, any of the three closing brackets. ASCII digits only: [人名１] is
// not a placeholder. The canonical key, as the mapping holds it, is "[" label number "]".
const PH_RE = /[[【［]\s*([\p{Script=Han}A-Za-z]+?)\s*(\d+)\s*[\]】］]/gu;

const restore = {
  map: new Map(), // placeholder → real value, from the last "mapping" answer
  doubt: new Set(), // placeholders a masked text also held (the "ambiguous_placeholders" answer)
  off: new Set(), // indexes of found placeholders the user turned back
  text: "",       // the reply text these belong to
};

let reply = ""; // the reply text at the last poll

// The reply cut into pieces: plain text, and each match with its canonical key, its index among the
// found matches (null for a match the mapping does not know) and its real value.
function scan(text) {
  const pieces = [];
  let last = 0;
  let index = 0;
  for (const m of text.matchAll(PH_RE)) {
    if (m.index > last) pieces.push({ text: text.slice(last, m.index) });
    const key = "[" + m[1] + m[2] + "]";
    const found = restore.map.has(key);
    pieces.push({
      text: m[0],
      key,
      index: found ? index++ : null,
      value: found ? restore.map.get(key) : null,
      doubt: found && restore.doubt.has(key),
    });
    last = m.index + m[0].length;
  }
  if (last < text.length) pieces.push({ text: text.slice(last) });
  return pieces;
}

function renderRestored() {
  const out = $("restored");
  const pieces = scan(restore.text);
  let restored = 0;
  let turned = 0;
  let missing = 0;
  let doubtful = 0;
  const nodes = pieces.map((p) => {
    if (p.key === undefined) return p.text;
    if (p.index === null) {
      missing++;
      return p.text;
    }
    const flip = () => {
      if (restore.off.has(p.index)) restore.off.delete(p.index);
      else restore.off.add(p.index);
      renderRestored();
    };
    if (restore.off.has(p.index)) {
      turned++;
      const node = h("span", { class: "ph-off", title: "点击还原", dataset: { index: p.index } }, p.text);
      node.addEventListener("click", flip);
      return node;
    }
    restored++;
    if (p.doubt) {
      doubtful++;
      const node = h("span", {
        class: "ph-on ph-doubt",
        title: "可能是你自己写的占位符：" + p.text + "，点击改回占位符",
        dataset: { index: p.index },
      }, p.value);
      node.addEventListener("click", flip);
      return node;
    }
    const node = h("span", { class: "ph-on", title: p.text + "，点击改回占位符", dataset: { index: p.index } }, p.value);
    node.addEventListener("click", flip);
    return node;
  });
  out.classList.remove("empty");
  out.replaceChildren(...nodes);
  $("copyRestored").disabled = false;
  let info = "已还原 " + restored + " 处";
  if (turned) info += "，" + turned + " 处保留占位符";
  if (missing) info += "，" + missing + " 处在映射表里找不到";
  if (doubtful) info += "；其中 " + doubtful + " 处可能是你自己写的占位符，请核对";
  // Placeholders with nothing to put back mostly come from an earlier run: the mapping lived only in
  // memory, and the file saved then brings them back.
  if (missing && restore.map.size === 0) {
    info = "映射表是空的（关闭应用后映射表就清空了），" + missing + " 处占位符没法还原。导入当时保存的映射表即可还原";
  }
  $("restoreInfo").textContent = info;
  $("restoreInfo").classList.toggle("warn", missing > 0 && restore.map.size === 0);
  $("restoreImportBtn").hidden = missing === 0;
}

function showEmpty() {
  const out = $("restored");
  out.classList.add("empty");
  out.textContent = "还原结果会出现在这里。";
  $("copyRestored").disabled = true;
  $("restoreInfo").textContent = "";
  $("restoreInfo").classList.remove("warn");
  $("restoreImportBtn").hidden = true;
}

async function restoreNow() {
  const text = $("reply").value;
  if (text !== restore.text) {
    restore.off.clear();
    restore.text = text;
  }
  if (isBlank(text)) {
    showEmpty();
    return;
  }
  const [pairs, doubt] = await Promise.all([call("mapping"), call("ambiguous_placeholders")]);
  restore.map = new Map(Array.isArray(pairs) ? pairs.map(([k, v]) => [String(k), String(v)]) : []);
  restore.doubt = new Set(Array.isArray(doubt) ? doubt.map(String) : []);
  // The reply may have changed while the mapping was on its way; the next run catches up.
  if (text !== restore.text) return;
  renderRestored();
}

export const runRestore = debounce(() => {
  restoreNow().catch(() => {}); // a failed "mapping" ends the action; the page stays as it was
}, 200);

// The text as shown: every found placeholder that is not turned back becomes its real value.
function restoredText() {
  return scan(restore.text).map((p) => (p.index === null || p.index === undefined || restore.off.has(p.index) ? p.text : p.value)).join("");
}

async function copyRestored() {
  const turned = scan(restore.text)
    .filter((p) => p.index !== null && p.index !== undefined && restore.off.has(p.index)).length;
  await copyText(restoredText());
  toast(turned ? "已复制（" + turned + " 处保留占位符）" : "已复制还原后的文本");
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
  toast("已还原 " + result.count + " 处，保存为 " + baseName(result.path));
}

$("reply").addEventListener("input", () => runRestore());
$("restoreFileBtn").addEventListener("click", () => restoreFile());
$("copyRestored").addEventListener("click", () => copyRestored());
$("restoreImportBtn").addEventListener("click", () => importMapping());

registerView({
  id: "restore",
  dropHint: "把占位符换回原文后另存（需要本次会话的映射表）",
  drop: (paths) => restoreFile(paths[0]),
  events: { "mapping-imported": () => runRestore() },
  poll() {
    const now = $("reply").value;
    if (now === reply) return;
    reply = now;
    runRestore();
  },
});
