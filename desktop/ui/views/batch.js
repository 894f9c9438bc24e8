// The batch view (tab 批量): the candidate list, the output choice, the run and its live progress.
//
// The list lives as long as the page. A file moves wait → run → done or error during a run, and back
// from run to wait when a run ends before reaching it. After a run, adding new files drops the done
// ones and resets the failed ones to wait, so the next run retries them with the new files. The core
// runs one batch at a time; `running` mirrors it for the run this page started and only "batch-done"
// clears it.

import { $, call, h, refreshStatus, registerView, toast, toastError } from "../main.js";
import { showPlace } from "./dialogs.js";

export const batch = {
  files: [],   // BatchFile records, no path twice
  results: [], // per file {status: "wait" | "run" | "done" | "error", page, count, out, message, kinds}
  running: false,
  outDir: "",
  lastOut: "",
  lastOutIsDir: false, // whether lastOut is the chosen output folder (else the last copy written)
  order: [],   // for the current or last run: the list position of each job, by job index
};

export function fmtSize(size) {
  if (size >= 1048576) return (size / 1048576).toFixed(1) + " MB";
  return Math.max(1, Math.round(size / 1024)) + " KB";
}

const waiting = () => ({
  status: "wait", page: null, count: 0, out: null, message: null, kinds: [], notice: null, redacted_out: null, unread: 0,
});

// ---------------------------------------------------------------------------------------------------
// The list

export function batchAdd(list) {
  const files = Array.isArray(list) ? list.filter((f) => f && typeof f.path === "string") : [];
  const known = new Set(batch.files.map((f) => f.path));
  const fresh = [];
  for (const f of files) {
    if (known.has(f.path)) continue;
    known.add(f.path);
    fresh.push(f);
  }
  if (batch.running && fresh.length) {
    toast("正在处理，等这一批完成后再添加");
    return;
  }
  if (fresh.length && batch.results.some((r) => r.status !== "wait")) {
    const keep = batch.files.map((f, i) => [f, batch.results[i]]).filter(([, r]) => r.status !== "done");
    batch.files = keep.map(([f]) => f);
    batch.results = keep.map(() => waiting());
    batch.order = [];
    $("batchInfo").textContent = "";
    batch.lastOut = "";
    $("batchReveal").hidden = true;
  }
  for (const f of fresh) {
    batch.files.push(f);
    batch.results.push(waiting());
  }
  if (!files.length) toast("没有找到可以处理的文件");
  else if (!fresh.length) toast("这些文件已经在列表里了");
  else if (fresh.length < files.length) toast("已添加 " + fresh.length + " 个文件，" + (files.length - fresh.length) + " 个已在列表里");
  renderBatch();
}

function removeFile(path) {
  if (batch.running) return;
  const i = batch.files.findIndex((f) => f.path === path);
  if (i < 0 || batch.results[i].status !== "wait") return;
  batch.files.splice(i, 1);
  batch.results.splice(i, 1);
  batch.order = [];
  renderBatch();
}

function clearList() {
  if (batch.running) return;
  batch.files = [];
  batch.results = [];
  batch.order = [];
  $("batchInfo").textContent = "";
  $("batchReveal").hidden = true;
  renderBatch();
}

// ---------------------------------------------------------------------------------------------------
// Drawing

function statusCell(file, result) {
  switch (result.status) {
    case "run": {
      const [page, pages] = Array.isArray(result.page) ? result.page : [];
      const text = pages > 1 ? "正在识别扫描件 " + page + " / " + pages + " 页…" : "正在处理…";
      return [h("span", { class: "st-run" }, text)];
    }
    case "done": {
      const count = Number(result.count) || 0;
      const redacted = typeof result.redacted_out === "string";
      const masked = typeof result.out === "string" && result.out !== result.redacted_out;
      const title = !redacted ? "✓ 已脱敏 " + count + " 处"
        : masked ? "✓ 已脱敏 " + count + " 处，并导出涂黑版" : "✓ 已涂黑 " + count + " 处";
      const out = [h("div", { class: "st-done" }, title)];
      const kinds = Array.isArray(result.kinds) ? result.kinds : [];
      // Each kind with its number is one unit that never wraps inside ("银行卡 2", not 银行/卡 2).
      if (kinds.length) {
        const parts = [];
        kinds.forEach(([label, n], i) => {
          if (i) parts.push(" · ");
          parts.push(h("span", { class: "kind" }, String(label) + " " + n));
        });
        out.push(h("div", { class: "kinds" }, ...parts));
      }
      const unread = Number(result.unread) || 0;
      if (redacted && unread) out.push(h("div", { class: "unread" }, "另有 " + unread + " 处文字没认清，已一并涂黑"));
      if (result.notice) out.push(h("div", { class: "notice" }, "⚠ " + result.notice));
      return out;
    }
    case "error":
      return [h("span", { class: "st-error" }, "✗ " + (result.message ? String(result.message) : "处理失败"))];
    default:
      return [h("span", { class: "st-wait" }, "等待 · " + fmtSize(Number(file.size) || 0))];
  }
}

function actionCell(file, result, withRemove) {
  if (result.status === "done" && result.out) {
    const out = String(result.out);
    const button = h("button", { type: "button", class: "btn ghost small", title: out }, "显示");
    button.addEventListener("click", () => showPlace("脱敏副本保存在这里", "文件", out));
    return [button];
  }
  if (withRemove && result.status === "wait" && !batch.running) {
    const button = h("button", { type: "button", class: "btn ghost small" }, "移除");
    button.addEventListener("click", () => removeFile(file.path));
    return [button];
  }
  return [];
}

export function renderBatch() {
  const empty = batch.files.length === 0;
  $("batchEmpty").hidden = !empty;
  $("batchWrap").hidden = empty;
  if (empty) $("batchWrap").replaceChildren();
  else {
    const rows = batch.files.map((f, i) => {
      const r = batch.results[i];
      return h("tr", { "data-path": String(f.path) },
        h("td", null, h("div", { class: "batch-name" }, String(f.name)), f.rel ? h("div", { class: "rel" }, String(f.rel)) : null),
        h("td", null, String(f.kind)),
        h("td", { class: "st" }, ...statusCell(f, r)),
        h("td", { class: "act" }, ...actionCell(f, r, true)));
    });
    $("batchWrap").replaceChildren(h("table", { class: "table batch-table" },
      h("thead", null, h("tr", null, h("th", null, "文件"), h("th", null, "类型"), h("th", null, "状态"), h("th", null, ""))),
      h("tbody", null, ...rows)));
  }
  renderControls();
}

function renderControls() {
  const waitingCount = batch.results.filter((r) => r.status === "wait").length;
  const start = $("batchStart");
  start.disabled = batch.running || waitingCount === 0;
  start.textContent = batch.running ? "正在处理…" : waitingCount ? "开始脱敏（" + waitingCount + " 个文件）" : "开始脱敏";
  $("batchStop").hidden = !batch.running;
  for (const id of ["batchAddFiles", "batchAddFolder", "batchClear", "batchOutMode", "batchPaged"]) $(id).disabled = batch.running;
  renderOutDir();
}

function renderOutDir() {
  const mode = $("batchOutMode");
  const toFolder = mode.value === "dir";
  const shown = toFolder && batch.outDir !== "";
  const dir = $("batchOutDir");
  dir.hidden = !shown;
  dir.title = shown ? batch.outDir : "";
  dir.replaceChildren(shown ? h("bdi", null, batch.outDir) : "");
  mode.querySelector('option[value="dir"]').textContent = shown ? "指定文件夹（点此更换）" : "指定文件夹…";
}

// Rewrites one row's status and action during a run; a row that is not there redraws the table.
function renderRow(i) {
  const row = $("batchWrap").querySelectorAll("tbody tr")[i];
  const f = batch.files[i];
  if (!row || !f || row.dataset.path !== String(f.path)) {
    renderBatch();
    return;
  }
  const r = batch.results[i];
  row.querySelector("td.st").replaceChildren(...statusCell(f, r));
  row.querySelector("td.act").replaceChildren(...actionCell(f, r, false));
  if (r.status === "run") {
    const box = row.getBoundingClientRect();
    const view = $("batchBody").getBoundingClientRect();
    if (box.top < view.top || box.bottom > view.bottom) row.scrollIntoView({ block: "nearest" });
  }
}

// ---------------------------------------------------------------------------------------------------
// Running

function finished() {
  return batch.order.filter((i) => batch.results[i] && (batch.results[i].status === "done" || batch.results[i].status === "error")).length;
}

async function startBatch() {
  if (batch.running) return;
  const order = [];
  batch.results.forEach((r, i) => {
    if (r.status === "wait") order.push(i);
  });
  if (!order.length) return;
  const files = order.map((i) => ({ path: String(batch.files[i].path), rel: String(batch.files[i].rel || "") }));
  const outDir = $("batchOutMode").value === "dir" ? batch.outDir : "";
  const paged = $("batchPaged").value;
  // The run counts as started before the core answers: a short run's events (even "batch-done") can
  // arrive before the answer to "batch_start" does, and must find the page running.
  batch.order = order;
  batch.running = true;
  batch.lastOut = "";
  $("batchInfo").textContent = "0 / " + order.length;
  $("batchReveal").hidden = true;
  renderBatch();
  try {
    await call("batch_start", { files, outDir, paged });
  } catch (e) {
    batch.running = false;
    $("batchInfo").textContent = "";
    renderBatch();
    toastError(e);
  }
}

async function stopBatch() {
  await call("batch_cancel");
  $("batchStop").hidden = true;
  $("batchInfo").textContent = "正在处理的文件完成后停止";
}

function onBatchItem(item) {
  if (!item || typeof item !== "object") return;
  const index = Number(item.index);
  if (!Number.isInteger(index) || index < 0 || index >= batch.order.length) return;
  const i = batch.order[index];
  const r = batch.results[i];
  if (!r) return;
  if (item.status === "running") {
    r.status = "run";
    r.page = Array.isArray(item.page) ? item.page : null;
  } else {
    r.status = item.status === "done" ? "done" : "error";
    r.page = null;
    r.count = Number(item.count) || 0;
    r.out = typeof item.out === "string" ? item.out : null;
    r.message = typeof item.message === "string" ? item.message : null;
    r.kinds = Array.isArray(item.kinds) ? item.kinds : [];
    r.notice = typeof item.notice === "string" ? item.notice : null;
    r.redacted_out = typeof item.redacted_out === "string" ? item.redacted_out : null;
    r.unread = Number(item.unread) || 0;
  }
  if (r.out) {
    batch.lastOut = r.out;
    batch.lastOutIsDir = false;
  }
  if (batch.running) $("batchInfo").textContent = finished() + " / " + batch.order.length;
  renderRow(i);
}

function onBatchDone(payload) {
  const done = payload && typeof payload === "object" ? payload : {};
  batch.running = false;
  for (const i of batch.order) if (batch.results[i] && batch.results[i].status === "run") batch.results[i] = waiting();
  let text = "完成 " + (Number(done.done) || 0) + " 个文件，共脱敏 " + (Number(done.total_spans) || 0) + " 处";
  if (Number(done.failed) > 0) text += "，" + Number(done.failed) + " 个失败";
  if (done.cancelled === true) text += "（已停止）";
  $("batchInfo").textContent = text;
  toast(text, 4000);
  if (typeof done.out_dir === "string" && done.out_dir !== "") {
    batch.lastOut = done.out_dir;
    batch.lastOutIsDir = true;
  }
  $("batchReveal").hidden = !batch.lastOut;
  renderBatch();
  refreshStatus();
}

// ---------------------------------------------------------------------------------------------------
// The output choice and the buttons

async function onOutMode() {
  renderOutDir();
  if ($("batchOutMode").value !== "dir") return;
  const chosen = await call("batch_pick_output");
  if (typeof chosen === "string" && chosen !== "") batch.outDir = chosen;
  else if (!batch.outDir) $("batchOutMode").value = "beside";
  renderOutDir();
}

async function addFiles() {
  const list = await call("batch_pick_files");
  if (Array.isArray(list) && list.length) batchAdd(list);
}

async function addFolder() {
  const list = await call("batch_pick_folder");
  if (list !== null && list !== undefined) batchAdd(list);
}

$("batchAddFiles").addEventListener("click", () => addFiles());
$("batchAddFolder").addEventListener("click", () => addFolder());
$("batchClear").addEventListener("click", () => clearList());
$("batchOutMode").addEventListener("change", () => onOutMode());
$("batchStart").addEventListener("click", () => startBatch());
$("batchStop").addEventListener("click", () => stopBatch());
$("batchReveal").addEventListener("click", () => {
  showPlace("脱敏副本保存在这里", batch.lastOutIsDir ? "文件夹" : "最后写出的文件", batch.lastOut);
});

registerView({
  id: "batch",
  dropHint: "添加到批量列表（可以一次拖多个文件或文件夹）",
  drop: (paths) => call("batch_expand", { paths }).then(batchAdd),
  start: renderBatch,
  events: { "batch-item": onBatchItem, "batch-done": onBatchDone },
});
