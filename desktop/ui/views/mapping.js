// The mapping view (tab 映射表): the session mapping shown, saved, loaded and emptied.
//
// The mapping itself lives in the core for the whole run of the application; this view only shows
// it and hands the user's save, load and empty to the core. Emptying it, or closing the window, while
// it holds entries that no mapping file holds asks first whether to save them: they are the only
// way back from the placeholders of what was sent.

import {
  $, askChoice, baseName, broadcast, call, h, refreshStatus, registerView, state, toast, toastError,
} from "../main.js";

export async function renderMapping() {
  const pairs = await call("mapping");
  const rows = Array.isArray(pairs) && pairs.length
    ? pairs.map(([placeholder, value]) => h("tr", null, h("td", { class: "mono" }, String(placeholder)), h("td", null, String(value))))
    : [h("tr", null, h("td", { colspan: 2, class: "muted" }, "还没有脱敏记录"))];
  $("mapTable").replaceChildren(
    h("thead", null, h("tr", null, h("th", null, "占位符"), h("th", null, "原文"))),
    h("tbody", null, rows));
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

export async function importMapping() {
  let count;
  try {
    count = await call("import_mapping");
  } catch (e) {
    toastError(e);
    return;
  }
  if (!count) return;
  toast("已导入 " + count + " 条，可以还原以前的占位符了", 4000);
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
  state.customs.clear();
  await renderMapping();
  refreshStatus();
  broadcast("mapping-reset");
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
    };
  },
});
