// Documents in the masking view: opening and closing, the file bar, turning a document into plain
// text, the masked and blacked-out exports, and for paged documents (PDFs, scans, images) the page
// view of the result pane and the page list of the source pane.
//
// Registered with the masking view (registerDocument), which does not import this module: openFile (a
// path, or none for the dialog), closeFile, hasPages, renderPages (the result pane in mode "page") and
// jumpToPageSpan (a jump from the review list).
//
// The page view draws boxes over the real pages: one per place of each hit ("span_boxes"), the seals
// and QR codes the core finds ("auto_boxes"), the text recognition could not read (the FileInfo's
// "unread": painted on export unless the user keeps it), where recognition read the page (the
// FileInfo's "read": recognised pages and pictures read on text pages, outlined) and the user's painted
// boxes. Rectangles are
// [x0, y0, x1, y1] as fractions of the page, origin top left. Pictures are asked for only when a
// page comes within 600 px of the visible part of its pane, once per page for both panes.

import {
  $, baseName, call, cutUnits, dropToast, h, kindChip, ocrProgressText, refreshStatus, spanKey, spanOut, toast,
  toastError,
} from "../main.js";
import {
  activeSpans, allSpans, detectFailed, detectNow, doc, isManual, isOn, isUnsure, registerDocument, replaceWork,
  runDetect, session, setMode, setOn, spanChars, spansText, updatePreview,
} from "./mask.js";
import { pictureList, renderPictures, resetPictures } from "./pictures.js";

const LOAD_MARGIN = "600px 0px";
const MAX_IMAGE_WIDTH = 2000;
const TIP_HIDE_MS = 350;
const FLASH_MS = 1600;
const SLOW_OPEN_MS = 400;
const MIN_PAINT_W = 0.004;
const MIN_PAINT_H = 0.003;

export function hasPages() {
  return doc.paged;
}

// ---------------------------------------------------------------------------------------------------
// Opening

let opening = false;
let openRun = 0; // numbers the openings: a cancelled one's answer is not shown

// The bar over the text while a file opens: what is being done, how far, and 取消.
function showOpenBar(text, done = null) {
  $("openText").textContent = text;
  $("openProg").style.width = done === null ? "0" : Math.round(done * 100) + "%";
  $("openBar").hidden = false;
}

function hideOpenBar() {
  $("openBar").hidden = true;
}

// Recognition reports the page (or the document's picture) it is about to read. The bar says it: the
// frame's notice of the same, which would stay over the result pane once the file is open, goes.
function onOcrProgress(payload) {
  if (!opening) return;
  const [page, pages] = Array.isArray(payload) ? payload.slice(0, 2).map(Number) : [];
  if (!(pages > 0)) return;
  const text = ocrProgressText(payload);
  dropToast(text);
  showOpenBar(text, Math.max(0, page - 1) / pages);
}

// The user stops waiting: the core keeps nothing of this opening, the view stays as it was.
async function cancelOpening() {
  if (!opening) return;
  openRun++;
  opening = false;
  $("openBtn").disabled = false;
  hideOpenBar();
  try {
    await call("cancel_open");
  } catch (e) {
    toastError(e);
    return;
  }
  toast("已取消打开，读到的内容都没有保留");
}

export async function openFile(path) {
  if (opening) {
    toast("正在打开上一个文件，请稍候");
    return;
  }
  // The text in the view and the choices made on it are not replaced without asking.
  opening = true;
  const go = await replaceWork("打开文件").finally(() => { opening = false; });
  if (!go) return;
  opening = true;
  const run = ++openRun;
  $("openBtn").disabled = true;
  // Reading a large document takes a while: say so when it does.
  const slow = path === undefined ? 0 : setTimeout(() => {
    if (run === openRun) showOpenBar("正在打开「" + baseName(path) + "」…");
  }, SLOW_OPEN_MS);
  let info;
  try {
    info = path === undefined ? await call("open_file") : await call("open_path", { path });
  } catch (e) {
    if (run === openRun) toastError(e);
    return;
  } finally {
    clearTimeout(slow);
    if (run === openRun) {
      opening = false;
      $("openBtn").disabled = false;
      hideOpenBar();
    }
  }
  if (run !== openRun || !info || typeof info !== "object") return;
  doc.open(info);
  const unread = unreadBoxes().length;
  if (unread) toast("文字识别完成：有 " + unread + " 处文字没认清，导出涂黑版时会整块盖住，请在页面上核对", 6000);
  else if (info.ocr) toast("文字识别完成，请在左侧核对识别结果", 3000);
}

// The FileInfo's areas read by recognition that are well formed.
function readAreas() {
  const list = doc.file && Array.isArray(doc.file.read) ? doc.file.read : [];
  return list.filter((b) => Array.isArray(b) && b.length === 2 && Number.isInteger(b[0]) && isRect(b[1]))
    .map((b) => ({ page: b[0], r: b[1] }));
}

// The FileInfo's unread boxes that are well formed, each with its index in the list.
function unreadBoxes() {
  const list = doc.file && Array.isArray(doc.file.unread) ? doc.file.unread : [];
  const out = [];
  list.forEach((b, index) => {
    if (Array.isArray(b) && b.length === 2 && Number.isInteger(b[0]) && isRect(b[1])) {
      out.push({ index, page: b[0], r: b[1] });
    }
  });
  return out;
}

function fileNote(info) {
  if (info.ocr) return "扫描件 / 图片：文字是识别出来的，可能有错字，请重点核对；将导出为 .docx";
  if (info.converted_from === "pdf") return "PDF 将导出为 .docx（只保留文字，不保留版式；也可以直接复制脱敏文本）";
  const pictures = Array.isArray(info.pictures) ? info.pictures.length : 0;
  const seen = pictures ? "含 " + pictures + " 张图片：图中识别出的文字在正文之后，点「图片」查看" : "";
  if (info.converted_from) {
    return "旧版 ." + info.converted_from + "，将导出为 ." + info.export_ext + "（保留文字和表格，不保留字体和版式）" +
      (seen ? "；" + seen : "");
  }
  return seen;
}

function buildFileBar(info, note, paged) {
  const srcSwitch = h("div", { class: "seg src-switch", id: "srcSwitch", role: "group", hidden: !paged },
    h("button", { type: "button", "data-src": "pages", title: "按原文件的页面显示" }, "原文件"),
    h("button", { type: "button", "data-src": "text", title: "显示读出的文字，可以选中文字手动标记" }, "文字"));
  for (const b of srcSwitch.querySelectorAll("button")) b.addEventListener("click", () => setSrcView(b.dataset.src));
  const toText = h("button", {
    type: "button", class: "btn ghost", id: "toTextBtn",
    title: "把读出来的文字变成可以删改的普通文字。改了之后只能复制脱敏文本，不能再导出原格式的文件",
  }, "改文字");
  toText.addEventListener("click", () => editAsText());
  const close = h("button", { type: "button", class: "btn ghost", id: "closeFileBtn" }, "关闭文件");
  close.addEventListener("click", () => closeFile().catch(toastError));
  $("fileBar").replaceChildren(
    h("span", { class: "file-icon", "aria-hidden": "true" }),
    h("span", { class: "file-name", title: String(info.name || "") }, String(info.name || "")),
    h("span", { class: "file-kind" }, String(info.kind || "")),
    h("span", { class: "file-note", title: note, hidden: !note }, note),
    h("span", { class: "grow" }),
    srcSwitch, toText, close);
  $("fileBar").hidden = false;
}

// Shows the document the document session opened (the masking session started afresh with it).
function showFile(info) {
  const src = $("src");
  src.value = String(info.text || "");
  src.readOnly = true;
  document.body.classList.add("has-file");

  const paged = hasPages();
  const textPdf = info.kind === "PDF" && !info.ocr && !!info.redactable;
  let note = fileNote(info);
  if (textPdf) note = "PDF：「导出涂黑 PDF」版式和原件一样、原文字层整个去掉（不能还原）；「导出脱敏文件」导出为 .docx";
  buildFileBar(info, note, paged);

  $("exportBtn").hidden = false;
  const red = $("exportRedBtn");
  red.hidden = !info.redactable;
  red.textContent = textPdf ? "导出涂黑 PDF" : "导出涂黑版";
  red.title = "保留原样，敏感处、手动涂抹处、红色公章和二维码盖上黑框（不能还原）";

  resetPageView();
  // A document without pages that holds pictures shows them in the same mode, as its pictures.
  const pictured = !paged && pictureList().length > 0;
  $("modePage").hidden = !paged && !pictured;
  $("modePage").textContent = paged ? "页面" : "图片";
  if (paged) setMode("page");
  setSrcView(paged ? "pages" : "text");
  runDetect();
}

// ---------------------------------------------------------------------------------------------------
// Closing and editing as text

export async function closeFile() {
  await call("close_file");
  doc.close();
  $("src").value = "";
  runDetect();
}

// The page side of closing: the document's bar, its exports and its page view go.
function forgetFile() {
  const src = $("src");
  src.readOnly = false;
  document.body.classList.remove("has-file");
  $("fileBar").hidden = true;
  $("fileBar").replaceChildren();
  $("exportBtn").hidden = true;
  $("exportRedBtn").hidden = true;
  resetPageView();
  $("modePage").hidden = true;
  $("modePage").textContent = "页面";
  setSrcView("text");
  if (session.mode === "page") setMode("highlight");
}

async function editAsText() {
  if (!doc.file) return;
  const text = String(doc.file.text || "");
  try {
    await call("close_file");
  } catch (e) {
    toastError(e);
    return;
  }
  doc.close();
  const src = $("src");
  src.value = text;
  src.focus();
  runDetect();
  toast("已转成可以编辑的文字：改完直接复制脱敏文本即可（不能再导出原格式的文件）", 5000);
}

// ---------------------------------------------------------------------------------------------------
// Exports

// The active spans of the open document's text, once its detection has finished; null (after a
// notice) when there is nothing sound to export yet.
async function documentSpans() {
  const text = String(doc.file.text || "");
  if (spansText !== text || session.text !== text) await detectNow();
  if (!doc.file || spansText !== String(doc.file.text || "")) {
    toast("正在识别，请稍候再导出");
    return null;
  }
  if (detectFailed()) {
    toast("识别失败，不能导出：请重新打开文件再试", 7000);
    return null;
  }
  return activeSpans().map(spanOut);
}

async function exportMasked() {
  if (!doc.file) return;
  const spans = await documentSpans();
  if (!spans) return;
  let result;
  try {
    result = await call("export_file", { spans });
  } catch (e) {
    toastError(e);
    return;
  }
  if (!result) return;
  const said = "已导出脱敏文件（" + result.count + " 处）：" + baseName(result.path);
  // What the copy left out (emptied objects, blanked pictures) stays up long enough to read.
  if (typeof result.notice === "string" && result.notice) toast(said + "。" + result.notice, 9000);
  else toast(said);
  refreshStatus();
  updatePreview();
}

async function exportRedacted() {
  if (!doc.file) return;
  const spans = await documentSpans();
  if (!spans) return;
  const manual = doc.pageBoxes.map((b) => [b.page, [...b.r]]);
  const keep = [...doc.unreadKept].sort((a, b) => a - b);
  let result;
  try {
    result = await call("export_redacted", { spans, manual, keep });
  } catch (e) {
    toastError(e);
    return;
  }
  if (!result) return;
  const painted = manual.length ? "，手动涂抹 " + manual.length + " 块" : "";
  toast("已导出涂黑版（" + result.count + " 处" + painted + "）：" + baseName(result.path), 4000);
}

// ---------------------------------------------------------------------------------------------------
// The page view's state

const pv = {
  boxCache: new Map(),   // span key → [[page, rect], ...]
  images: new Map(),     // page index → promise of the picture's data address
  autoBoxes: new Map(),  // page index → [[label, rect], ...]
  paint: false,          // paint mode
  draws: 0,              // drawing counter
  built: null,           // the FileInfo the result pane's pages were built for
  view: null,            // the result pane's page view element
  srcBuilt: null,        // the name and page count the page list was built for
  observers: [],
  drag: null,            // a paint box being drawn: {page, x0, y0, x1, y1, el}
  tipTimer: 0,
  tipSpan: null,
};

function resetPageView() {
  pv.boxCache.clear();
  pv.images.clear();
  pv.autoBoxes.clear();
  pv.paint = false;
  pv.built = null;
  pv.srcBuilt = null;
  pv.drag = null;
  for (const o of pv.observers) o.disconnect();
  pv.observers = [];
  if (pv.view && pv.view.parentNode) pv.view.remove();
  pv.view = null;
  $("srcPages").replaceChildren();
  resetPictures();
}

function pct(v) {
  return (Math.max(0, Math.min(1, Number(v) || 0)) * 100).toFixed(3) + "%";
}

function placeBox(el, r) {
  el.style.left = pct(r[0]);
  el.style.top = pct(r[1]);
  el.style.width = pct(r[2] - r[0]);
  el.style.height = pct(r[3] - r[1]);
  return el;
}

function isRect(r) {
  return Array.isArray(r) && r.length === 4 && r.every((v) => typeof v === "number" && Number.isFinite(v));
}

// One page element: the picture, an overlay for boxes and the corner label.
function pageElement(i, n, [w, hgt], left) {
  const ratio = Number(w) > 0 && Number(hgt) > 0 ? Number(w) / Number(hgt) : 1 / Math.SQRT2;
  return h("div", { class: "page", "data-page": i, style: "aspect-ratio: " + ratio.toFixed(6) },
    h("img", { alt: left ? "第 " + (i + 1) + " 页原文" : "第 " + (i + 1) + " 页", draggable: "false" }),
    h("div", { class: "overlay" }),
    h("span", { class: "corner" }, (i + 1) + " / " + n));
}

function observe(root, pages) {
  const observer = new IntersectionObserver((entries) => {
    for (const e of entries) if (e.isIntersecting) loadPage(e.target);
  }, { root, rootMargin: LOAD_MARGIN });
  for (const p of pages) observer.observe(p);
  pv.observers.push(observer);
}

// Loads a page's picture (one request per page for both panes) and, the first time, its seals and
// QR codes.
async function loadPage(pageEl) {
  const img = pageEl.querySelector("img");
  if (!img || img.getAttribute("src")) return;
  const i = Number(pageEl.dataset.page);
  const file = doc.file;
  if (!pv.images.has(i)) {
    const ratio = Number(window.devicePixelRatio) || 1;
    const width = Math.min(MAX_IMAGE_WIDTH, Math.round(pageEl.clientWidth * ratio));
    pv.images.set(i, call("page_image", { page: i, width }));
  }
  const request = pv.images.get(i);
  if (!pv.autoBoxes.has(i)) {
    pv.autoBoxes.set(i, []);
    call("auto_boxes", { page: i }).then((boxes) => {
      if (doc.file !== file) return;
      if (Array.isArray(boxes)) pv.autoBoxes.set(i, boxes.filter((b) => Array.isArray(b) && isRect(b[1])));
      drawOverlays();
    }, () => {});
  }
  try {
    const url = await request;
    if (doc.file !== file) return;
    if (typeof url === "string" && url.startsWith("data:image/")) img.src = url;
  } catch (e) {
    if (pv.images.get(i) === request) pv.images.delete(i);
    toastError(e);
  }
}

// ---------------------------------------------------------------------------------------------------
// The left pane: the text area or the page list

function setSrcView(view) {
  doc.setSrcView(view);
}

// The left pane follows the document session's choice.
function showSrcView() {
  const pages = doc.srcView === "pages";
  $("src").hidden = pages;
  $("srcPages").hidden = !pages;
  for (const b of document.querySelectorAll("#srcSwitch button")) b.classList.toggle("active", b.dataset.src === doc.srcView);
  if (!pages) return;
  renderSrcPages();
  if (session.mode !== "page") setMode("page");
}

function renderSrcPages() {
  const sizes = doc.file.pages;
  const id = doc.file.name + "\u0000" + sizes.length;
  if (pv.srcBuilt === id) return;
  pv.srcBuilt = id;
  const list = $("srcPages");
  const pages = sizes.map((size, i) => pageElement(i, sizes.length, size, true));
  list.replaceChildren(...pages);
  observe(list, pages);
}

// ---------------------------------------------------------------------------------------------------
// The result pane's page view

function buildPageView() {
  const sizes = doc.file.pages;
  const paintBtn = h("button", {
    type: "button", class: "btn ghost", id: "paintBtn",
    title: "在页面上拖出一个框，导出时盖黑（印章、签名、照片等识别不到的地方）",
  }, "框选涂抹");
  paintBtn.addEventListener("click", () => {
    pv.paint = !pv.paint;
    hideTip(true);
    drawOverlays();
  });
  const clearBtn = h("button", { type: "button", class: "link", id: "clearPaintBtn", hidden: true }, "清除涂抹");
  clearBtn.addEventListener("click", () => {
    if (!doc.pageBoxes.length) return;
    session.snapshot();
    doc.clearPaintBoxes();
  });
  const tipBtn = h("button", { type: "button", class: "link tip-btn" });
  tipBtn.addEventListener("click", () => {
    if (pv.tipSpan) switchSpan(pv.tipSpan);
  });
  const tip = h("div", { class: "page-tip", hidden: true }, h("span", { class: "tip-kind" }), h("span", { class: "tip-text" }), tipBtn);
  tip.addEventListener("mouseenter", () => clearTimeout(pv.tipTimer));
  tip.addEventListener("mouseleave", () => hideTipSoon());
  const pages = sizes.map((size, i) => pageElement(i, sizes.length, size, false));
  const view = h("div", { class: "page-view" },
    h("div", { class: "page-bar" }, h("span", { class: "page-stats" }), h("span", { class: "grow" }), clearBtn, paintBtn),
    h("div", { class: "pages" }, pages),
    tip);
  view.addEventListener("click", onViewClick);
  view.addEventListener("mouseover", onViewOver);
  view.addEventListener("mouseout", onViewOut);
  view.addEventListener("mousedown", onPaintStart);
  pv.view = view;
  pv.built = doc.file;
  return pages;
}

export function renderPages() {
  const out = $("out");
  if (!hasPages()) {
    if (doc.file && pictureList().length) renderPictures();
    return;
  }
  if (pv.built !== doc.file || !pv.view || pv.view.parentNode !== out) {
    const pages = buildPageView();
    out.replaceChildren(pv.view);
    observe(out, pages);
  }
  drawOverlays();
}

function boxClass(span) {
  if (isOn(span)) return "on";
  return isUnsure(span) ? "pend" : "kept";
}

// One drawing pass; only the newest pass paints.
export async function drawOverlays() {
  const seq = ++pv.draws;
  if (session.mode !== "page" || !hasPages()) return;
  const spans = allSpans();
  const missing = spans.filter((s) => !pv.boxCache.has(spanKey(s)));
  if (missing.length) {
    let answer;
    try {
      answer = await call("span_boxes", { ranges: missing.map((s) => [s.start, s.end]) });
    } catch (_) {
      return;
    }
    missing.forEach((s, i) => {
      const boxes = Array.isArray(answer) && Array.isArray(answer[i]) ? answer[i] : [];
      pv.boxCache.set(spanKey(s), boxes.filter((b) => Array.isArray(b) && Number.isInteger(b[0]) && isRect(b[1])));
    });
  }
  if (seq !== pv.draws || session.mode !== "page" || !pv.view) return;

  const n = doc.file.pages.length;
  const perPage = Array.from({ length: n }, () => []);
  const counts = { on: 0, kept: 0, pend: 0 };
  for (const span of spans) {
    const cls = boxClass(span);
    counts[cls]++;
    for (const [page, r] of pv.boxCache.get(spanKey(span)) || []) {
      if (page < 0 || page >= n) continue;
      perPage[page].push(placeBox(h("div", {
        class: "box span " + cls, "data-key": spanKey(span), "data-manual": isManual(span) ? "1" : null,
      }), r));
    }
  }
  let autoCount = 0;
  for (const [page, boxes] of pv.autoBoxes) {
    if (page < 0 || page >= n) continue;
    for (const [label, r] of boxes) {
      autoCount++;
      perPage[page].push(placeBox(h("div", { class: "box auto", title: String(label) + "：导出时自动盖住" },
        h("span", { class: "auto-label" }, String(label))), r));
    }
  }
  let readCount = 0;
  for (const a of readAreas()) {
    if (a.page < 0 || a.page >= n) continue;
    readCount++;
    const whole = a.r[0] <= 0 && a.r[1] <= 0 && a.r[2] >= 1 && a.r[3] >= 1;
    perPage[a.page].push(placeBox(h("div", {
      class: "box read" + (whole ? " whole" : ""),
      title: whole ? "这一页的文字是识别出来的" : "这张图片里的文字是识别出来的，其中的敏感信息导出时一并盖住",
    }, h("span", { class: "auto-label" }, whole ? "整页文字识别" : "图片文字识别")), a.r));
  }
  let unreadPainted = 0;
  for (const u of unreadBoxes()) {
    if (u.page < 0 || u.page >= n) continue;
    const kept = doc.unreadKept.has(u.index);
    if (!kept) unreadPainted++;
    perPage[u.page].push(placeBox(h("div", {
      class: "box unread" + (kept ? " kept" : ""), "data-unread": u.index,
      title: kept ? "没认清的文字：已保留，导出时不盖住。点一下改为盖住" : "这里有文字没认清：导出时整块盖住。核对后如无敏感信息，点一下保留",
    }, h("span", { class: "auto-label" }, kept ? "未认清·保留" : "未认清")), u.r));
  }
  doc.pageBoxes.forEach((b, index) => {
    if (b.page < 0 || b.page >= n) return;
    perPage[b.page].push(placeBox(h("div", { class: "box paint", "data-index": index },
      h("button", { type: "button", class: "paint-x", title: "去掉这块涂抹" }, "×")), b.r));
  });
  const pages = pv.view.querySelectorAll(".page");
  pages.forEach((p, i) => {
    p.querySelector(".overlay").replaceChildren(...(perPage[i] || []));
    p.classList.toggle("painting", pv.paint);
  });

  let stats = "识别 " + spans.length + " 处：遮盖 " + counts.on + " 处";
  if (counts.kept) stats += "，保留 " + counts.kept + " 处";
  if (counts.pend) stats += "，待确认 " + counts.pend + " 处";
  if (doc.pageBoxes.length) stats += "；手动涂抹 " + doc.pageBoxes.length + " 块";
  if (autoCount) stats += "；印章、二维码 " + autoCount + " 处自动盖住";
  if (readCount) stats += "；文字识别 " + readCount + " 处";
  if (unreadPainted) stats += "；没认清的文字 " + unreadPainted + " 处盖住";
  if (doc.unreadKept.size) stats += "，保留 " + doc.unreadKept.size + " 处";
  pv.view.querySelector(".page-stats").textContent = stats;
  const paintBtn = pv.view.querySelector("#paintBtn");
  paintBtn.textContent = pv.paint ? "完成涂抹" : "框选涂抹";
  paintBtn.classList.toggle("active", pv.paint);
  paintBtn.setAttribute("aria-pressed", pv.paint ? "true" : "false");
  pv.view.querySelector("#clearPaintBtn").hidden = !doc.pageBoxes.length;
}

function spanOfBox(el) {
  const key = el.getAttribute("data-key");
  const manual = el.hasAttribute("data-manual");
  return allSpans().find((s) => spanKey(s) === key && isManual(s) === manual) || null;
}

function switchSpan(span) {
  if (pv.paint) return;
  session.snapshot();
  if (isManual(span)) session.removeMark(span);
  else setOn(span, !isOn(span));
  hideTip(true);
  updatePreview();
}

function onViewClick(e) {
  const target = e.target instanceof Element ? e.target : null;
  if (!target) return;
  const x = target.closest(".paint-x");
  if (x) {
    const index = Number(x.parentElement.dataset.index);
    if (!(index >= 0 && index < doc.pageBoxes.length)) return;
    session.snapshot();
    doc.removePaintBox(index);
    return;
  }
  const unread = target.closest(".box.unread");
  if (unread && !pv.paint) {
    const index = Number(unread.dataset.unread);
    session.snapshot();
    doc.toggleUnread(index);
    return;
  }
  const box = target.closest(".box.span");
  if (!box || pv.paint) return;
  const span = spanOfBox(box);
  if (span) switchSpan(span);
}

// ---------------------------------------------------------------------------------------------------
// The hover tip, mirrored on the left page list

function onViewOver(e) {
  const box = e.target instanceof Element ? e.target.closest(".box.span") : null;
  if (!box || pv.paint || session.mode !== "page") return;
  const span = spanOfBox(box);
  if (!span) return;
  clearTimeout(pv.tipTimer);
  showTip(box, span);
}

function onViewOut(e) {
  const box = e.target instanceof Element ? e.target.closest(".box.span") : null;
  if (box) hideTipSoon();
}

function showTip(box, span) {
  const out = $("out");
  const tip = pv.view.querySelector(".page-tip");
  pv.tipSpan = span;
  const text = spanChars(span);
  tip.querySelector(".tip-kind").replaceChildren(kindChip(span.kind));
  tip.querySelector(".tip-text").textContent = text.length > 24 ? cutUnits(text, 24) + "…" : text;
  tip.querySelector(".tip-btn").textContent = isOn(span) ? "取消遮盖" : "遮盖";
  tip.hidden = false;
  const pane = out.getBoundingClientRect();
  const r = box.getBoundingClientRect();
  const maxLeft = out.clientWidth - tip.offsetWidth - 8;
  const left = Math.max(4, Math.min(r.left - pane.left, maxLeft));
  tip.style.left = left + "px";
  tip.style.top = (r.bottom - pane.top + out.scrollTop + 4) + "px";
  mirror(box);
}

function mirror(box) {
  clearMirror();
  if ($("srcPages").hidden) return;
  const page = box.closest(".page");
  if (!page) return;
  const left = $("srcPages").querySelector('.page[data-page="' + page.dataset.page + '"] .overlay');
  if (!left) return;
  const copy = h("div", { class: "box mirror" });
  for (const prop of ["left", "top", "width", "height"]) copy.style[prop] = box.style[prop];
  left.append(copy);
}

function clearMirror() {
  for (const el of $("srcPages").querySelectorAll(".box.mirror")) el.remove();
}

function hideTipSoon() {
  clearTimeout(pv.tipTimer);
  pv.tipTimer = setTimeout(() => hideTip(true), TIP_HIDE_MS);
}

function hideTip() {
  clearTimeout(pv.tipTimer);
  pv.tipSpan = null;
  if (pv.view) pv.view.querySelector(".page-tip").hidden = true;
  clearMirror();
}

// ---------------------------------------------------------------------------------------------------
// Painting boxes

function pagePoint(pageEl, e) {
  const r = pageEl.getBoundingClientRect();
  const clamp = (v) => Math.max(0, Math.min(1, v));
  return [clamp((e.clientX - r.left) / Math.max(1, r.width)), clamp((e.clientY - r.top) / Math.max(1, r.height))];
}

function onPaintStart(e) {
  if (!pv.paint || e.button !== 0) return;
  const target = e.target instanceof Element ? e.target : null;
  if (!target || target.closest(".paint-x")) return;
  const pageEl = target.closest(".page");
  if (!pageEl) return;
  e.preventDefault();
  const [x, y] = pagePoint(pageEl, e);
  const el = h("div", { class: "box paint drawing" });
  pageEl.querySelector(".overlay").append(el);
  pv.drag = { pageEl, page: Number(pageEl.dataset.page), x0: x, y0: y, x1: x, y1: y, el };
  placeDrag();
}

function placeDrag() {
  const d = pv.drag;
  placeBox(d.el, [Math.min(d.x0, d.x1), Math.min(d.y0, d.y1), Math.max(d.x0, d.x1), Math.max(d.y0, d.y1)]);
}

window.addEventListener("mousemove", (e) => {
  if (!pv.drag) return;
  [pv.drag.x1, pv.drag.y1] = pagePoint(pv.drag.pageEl, e);
  placeDrag();
});

window.addEventListener("mouseup", (e) => {
  const d = pv.drag;
  if (!d) return;
  pv.drag = null;
  [d.x1, d.y1] = pagePoint(d.pageEl, e);
  d.el.remove();
  const r = [Math.min(d.x0, d.x1), Math.min(d.y0, d.y1), Math.max(d.x0, d.x1), Math.max(d.y0, d.y1)];
  if (r[2] - r[0] < MIN_PAINT_W || r[3] - r[1] < MIN_PAINT_H) return;
  session.snapshot();
  doc.addPaintBox({ page: d.page, r });
});

// ---------------------------------------------------------------------------------------------------
// Jumping from the review list to a place on the pages

export async function jumpToPageSpan(span) {
  setMode("page");
  await drawOverlays();
  const out = $("out");
  const box = [...out.querySelectorAll(".box.span")].find((b) => b.getAttribute("data-key") === spanKey(span) &&
                                                              b.hasAttribute("data-manual") === isManual(span));
  if (!box) {
    toast("这一处在页面上没有对应的位置（可能是页眉、隐藏文字）");
    return;
  }
  box.scrollIntoView({ block: "center" });
  box.classList.add("flash");
  setTimeout(() => box.classList.remove("flash"), FLASH_MS);
}

// ---------------------------------------------------------------------------------------------------
// Wiring

$("exportBtn").addEventListener("click", () => exportMasked());
$("exportRedBtn").addEventListener("click", () => exportRedacted());
// The result pane left mode "page": the built pages are gone with its content.
$("modeSwitch").addEventListener("click", () => {
  if (session.mode !== "page") hideTip();
});

// The views follow the document session: an opened document is shown, a closed one goes, and page
// choices (painting, unread boxes kept, undo and redo of them) are drawn again.
doc.on("opened", showFile);
doc.on("closed", forgetFile);
doc.on("srcView", showSrcView);
doc.on("pages", () => drawOverlays());

$("openCancel").addEventListener("click", () => cancelOpening());

registerDocument({ openFile, closeFile, hasPages, renderPages, jumpToPageSpan, onOcrProgress });
