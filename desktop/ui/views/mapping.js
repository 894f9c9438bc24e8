// The mapping view (tab 映射表): the session mapping shown, saved, loaded and emptied.
//
// The mapping itself lives in the core for the whole run of the application; this view only shows
// it (in the order the core gives: by kind, then by number) and hands the user's save, load and
// empty to the core. Emptying it, or closing the window, while it holds entries that no mapping file
// holds asks first whether to save them: they are the only way back from the placeholders of what was
// sent. Whatever changes the mapping is told to every view ("mapping-reset", "mapping-imported").

import {
  $, askChoice, baseName, broadcast, call, h, refreshStatus, registerView, toast, toastError,
} from "../main.js";
import { session } from "./session.js";

// The session mapping's rows: {key, original, clash (the other values an imported mapping gave the
// key)}.
async function mappingRows() {
  const rows = await call("mapping_rows");
  return Array.isArray(rows) ? rows.filter((r) => r && typeof r.key === "string") : [];
}

export async function renderMapping() {
  const rows = await mappingRows();
  const body = rows.length
    ? rows.map((r) => {
      const clash = Array.isArray(r.clash) ? r.clash.map(String) : [];
      const original = clash.length
        ? h("td", { class: "clash", title: "这个占位符在导入的映射表里对应别的原文，还原时会请你选择" },
          String(r.original), h("span", { class: "clash-other" }, "导入的映射表：" + clash.join("、")))
        : h("td", null, String(r.original));
      return h("tr", null, h("td", { class: "mono ph-cell" }, String(r.key)), original);
    })
    : [h("tr", null, h("td", { colspan: 2, class: "muted" }, "还没有脱敏记录"))];
  $("mapTable").replaceChildren(
    h("thead", null, h("tr", null, h("th", null, "占位符"), h("th", null, "原文"))),
    h("tbody", null, body));
}

// Resolves the saved file's path, or null (cancelled or failed).
async function exportMapping() {
  let path;
  try {
    path = await call("export_mapping");
  } catch (e) {
    toastError(e);
    return null;
  }
  if (!path) return null;
  toast("映射表已保存：" + baseName(path), 4000);
  refreshStatus();
  return String(path);
}

// The number of entries that no mapping file holds; the badge's count when the core cannot say.
async function unsavedCount() {
  try {
    const s = await call("status");
    if (s && typeof s.mapping_unsaved === "number") return s.mapping_unsaved;
  } catch (_) {
    // below
  }
  return Number($("mapCount").textContent) || 0;
}

// Keys an import made stand for two values: named in the notice, chosen among when restoring.
async function clashingKeys() {
  try {
    return (await mappingRows()).filter((r) => Array.isArray(r.clash) && r.clash.length).map((r) => r.key);
  } catch (_) {
    return [];
  }
}

export async function importMapping() {
  const before = new Set(await clashingKeys());
  let count;
  try {
    count = await call("import_mapping");
  } catch (e) {
    toastError(e);
    return;
  }
  if (!count) return;
  const fresh = (await clashingKeys()).filter((k) => !before.has(k));
  let said = "已导入 " + count + " 条，可以还原以前的占位符了";
  if (fresh.length) {
    const named = fresh.slice(0, 3).join("、") + (fresh.length > 3 ? " 等 " + fresh.length + " 个" : "");
    said += "；" + named + "在本次会话里对应别的原文，还原时会请你选择是哪一个";
  }
  toast(said, fresh.length ? 9000 : 4000);
  await renderMapping();
  refreshStatus();
  broadcast("mapping-imported");
}

async function resetMapping() {
  const unsaved = await unsavedCount();
  if (unsaved > 0) {
    const choice = await askChoice({
      title: "清空映射表之前，要保存吗？",
      lines: ["映射表里有 " + unsaved + " 条还没保存到文件。清空后，AI 回复里的这些占位符就不能还原了。"],
      save: "先保存…",
      discard: "不保存，清空",
    });
    if (choice === "cancel") return;
    if (choice === "save" && !(await exportMapping())) return;
  }
  await call("reset_session");
  session.clearCustoms();
  // Every view shows the mapping's values no longer, before anything else is asked of the core.
  broadcast("mapping-reset");
  await renderMapping();
  refreshStatus();
  toast("映射表已清空");
}

$("importMapBtn").addEventListener("click", () => importMapping());
$("exportMapBtn").addEventListener("click", () => exportMapping());
$("resetMapBtn").addEventListener("click", () => resetMapping());

registerView({
  id: "mapping",
  enter: renderMapping,
  async unsaved() {
    const n = await unsavedCount();
    if (!n) return null;
    return {
      text: "映射表里有 " + n + " 条还没保存到文件。关闭后映射表就清空了，AI 回复里的这些占位符将无法还原。",
      save: async () => (await exportMapping()) !== null,
      asksWhere: true,
    };
  },
});
