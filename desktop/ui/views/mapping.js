// The mapping view (tab 映射表): the session mapping shown, saved, loaded and emptied.
//
// The mapping itself lives in the core for the whole run of the application; this view only shows
// it and hands the user's save, load and empty to the core.

import { $, baseName, broadcast, call, h, refreshStatus, registerView, state, toast, toastError } from "../main.js";

export async function renderMapping() {
  const pairs = await call("mapping");
  const rows = Array.isArray(pairs) && pairs.length
    ? pairs.map(([placeholder, value]) => h("tr", null, h("td", { class: "mono" }, String(placeholder)), h("td", null, String(value))))
    : [h("tr", null, h("td", { colspan: 2, class: "muted" }, "还没有脱敏记录"))];
  $("mapTable").replaceChildren(
    h("thead", null, h("tr", null, h("th", null, "占位符"), h("th", null, "原文"))),
    h("tbody", null, rows));
}

async function exportMapping() {
  let path;
  try {
    path = await call("export_mapping");
  } catch (e) {
    toastError(e);
    return;
  }
  if (path) toast("映射表已保存：" + baseName(path), 4000);
}

async function importMapping() {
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

registerView({ id: "mapping", enter: renderMapping });
