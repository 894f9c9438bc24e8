// The batch view (tab 批量): the candidate list, the run and its progress.
//
// What is here is the base the view grows from: adding candidates and listing them.

import { $, call, h, registerView, toast } from "../main.js";

const batch = {
  files: [],   // BatchFile records, no path twice
  results: [], // per file {status: "wait" | "run" | "done" | "error", page, count, out, message, kinds}
  running: false,
  outDir: "",
  lastOut: "",
  order: [],
};

function fmtSize(size) {
  if (size >= 1048576) return (size / 1048576).toFixed(1) + " MB";
  return Math.max(1, Math.round(size / 1024)) + " KB";
}

function batchAdd(list) {
  const files = Array.isArray(list) ? list : [];
  const known = new Set(batch.files.map((f) => f.path));
  const fresh = files.filter((f) => f && !known.has(f.path));
  if (batch.running && fresh.length) {
    toast("正在处理，等这一批完成后再添加");
    return;
  }
  if (fresh.length && batch.results.some((r) => r.status !== "wait")) {
    const keep = batch.files.map((f, i) => [f, batch.results[i]]).filter(([, r]) => r.status !== "done");
    batch.files = keep.map(([f]) => f);
    batch.results = keep.map(() => ({ status: "wait" }));
    $("batchInfo").textContent = "";
    batch.lastOut = "";
  }
  for (const f of fresh) {
    batch.files.push(f);
    batch.results.push({ status: "wait" });
  }
  if (!files.length) toast("没有找到可以处理的文件");
  else if (!fresh.length) toast("这些文件已经在列表里了");
  else if (fresh.length < files.length) toast("已添加 " + fresh.length + " 个文件，" + (files.length - fresh.length) + " 个已在列表里");
  renderBatch();
}

function renderBatch() {
  const empty = batch.files.length === 0;
  $("batchEmpty").hidden = !empty;
  $("batchWrap").hidden = empty;
  if (empty) {
    $("batchWrap").replaceChildren();
    return;
  }
  const rows = batch.files.map((f) => h("tr", null,
    h("td", null, h("div", { class: "batch-name" }, String(f.name)), f.rel ? h("div", { class: "muted" }, String(f.rel)) : null),
    h("td", null, String(f.kind)),
    h("td", { class: "muted" }, "等待 · " + fmtSize(Number(f.size) || 0))));
  $("batchWrap").replaceChildren(h("table", { class: "table" },
    h("thead", null, h("tr", null, h("th", null, "文件"), h("th", null, "类型"), h("th", null, "状态"))),
    h("tbody", null, rows)));
}

function onBatchItem() {}

function onBatchDone() {}

registerView({
  id: "batch",
  dropHint: "添加到批量列表（可以一次拖多个文件或文件夹）",
  drop: (paths) => call("batch_expand", { paths }).then(batchAdd),
  start: renderBatch,
  events: { "batch-item": onBatchItem, "batch-done": onBatchDone },
});
