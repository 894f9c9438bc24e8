// The pictures inside an open Office document (photos, scans, screenshots pasted into it), in the
// result pane's picture mode: each picture with the hits recognition found in it, boxed as the page
// view boxes them (a click switches a hit on or off), and a line that says what the masked copy will
// make of it. The document module shows and hides this view; it reads the FileInfo's "pictures"
// ({name, size, state, start, end}) and asks "picture_image" and "picture_boxes".

import { $, baseName, call, h, kindChip, kindLabel, spanKey, toastError } from "../main.js";
import { allSpans, doc, isOn, isUnsure, session, setOn, spanChars, updatePreview } from "./mask.js";

const IMAGE_WIDTH = 900;

const view = {
  built: null,         // the FileInfo the view was built for
  el: null,
  boxes: new Map(),    // span key → [[picture, rect], ...]
  images: new Map(),   // picture index → pending or finished "picture_image"
  draws: 0,
};

export function pictureList() {
  const list = doc.file && Array.isArray(doc.file.pictures) ? doc.file.pictures : [];
  return list.filter((p) => p && typeof p.name === "string");
}

export function resetPictures() {
  view.built = null;
  view.el = null;
  view.boxes.clear();
  view.images.clear();
}

function pct(v) {
  return (Math.max(0, Math.min(1, Number(v) || 0)) * 100).toFixed(3) + "%";
}

function stateNote(p) {
  if (p.state === "undecodable") return "无法识别其中的文字（矢量图或已损坏），导出时换成同样大小的空白图片";
  if (p.state === "not-read") return "没有经过文字识别（识别模型还没加载好），导出时换成空白图片";
  if (!(p.end > p.start)) return "没有识别出文字，导出时原样保留（去掉拍摄信息等元数据）";
  return "";
}

function card(p, i) {
  const [w, hgt] = Array.isArray(p.size) ? p.size : [0, 0];
  const ratio = Number(w) > 0 && Number(hgt) > 0 ? Number(w) / Number(hgt) : 4 / 3;
  const readable = p.state === "read";
  const frame = h("div", { class: "page picture", "data-picture": i, style: "aspect-ratio: " + ratio.toFixed(6) },
    h("img", { alt: "图片 " + (i + 1), draggable: "false" }),
    h("div", { class: "overlay" }),
    h("span", { class: "corner" }, (i + 1) + " / " + pictureList().length));
  if (!readable) frame.classList.add("blank");
  return h("div", { class: "picture-card" },
    h("div", { class: "picture-head" }, h("b", {}, "图片 " + (i + 1)), h("span", { class: "picture-name" }, baseName(p.name)),
      h("span", { class: "picture-hits" })),
    h("div", { class: "picture-note", hidden: !stateNote(p) }, stateNote(p)),
    readable ? frame : null);
}

function build() {
  const list = pictureList();
  view.el = h("div", { class: "page-view picture-view" },
    h("div", { class: "page-bar" }, h("span", { class: "page-stats" })),
    h("div", { class: "pages" }, list.map(card)));
  view.el.addEventListener("click", (e) => {
    const box = e.target.closest(".box.span");
    if (!box) return;
    const span = allSpans().find((s) => spanKey(s) === box.dataset.key);
    if (!span) return;
    session.snapshot();
    setOn(span, !isOn(span));
    updatePreview();
  });
  view.built = doc.file;
  list.forEach((p, i) => {
    if (p.state !== "read") return;
    if (!view.images.has(i)) view.images.set(i, call("picture_image", { index: i, width: IMAGE_WIDTH }));
    const file = doc.file;
    view.images.get(i).then((url) => {
      if (doc.file !== file || typeof url !== "string" || !url.startsWith("data:image/")) return;
      const img = view.el && view.el.querySelector('[data-picture="' + i + '"] img');
      if (img) img.src = url;
    }, (e) => {
      view.images.delete(i);
      toastError(e);
    });
  });
}

// Draws the picture view into the result pane (mode "page" of a document without pages).
export function renderPictures() {
  const out = $("out");
  if (view.built !== doc.file || !view.el || view.el.parentNode !== out) {
    build();
    out.replaceChildren(view.el);
  }
  drawBoxes();
}

async function drawBoxes() {
  const seq = ++view.draws;
  const list = pictureList();
  // Only the hits in pictures' texts have places on them.
  const inPictures = (s) => list.some((p) => p.end > p.start && s.start < p.end && s.end > p.start);
  const spans = allSpans().filter(inPictures);
  const missing = spans.filter((s) => !view.boxes.has(spanKey(s)));
  if (missing.length) {
    let answer;
    try {
      answer = await call("picture_boxes", { ranges: missing.map((s) => [s.start, s.end]) });
    } catch (_) {
      return;
    }
    missing.forEach((s, i) => {
      view.boxes.set(spanKey(s), Array.isArray(answer) && Array.isArray(answer[i]) ? answer[i] : []);
    });
  }
  if (seq !== view.draws || !view.el) return;
  const per = list.map(() => []);
  const kinds = list.map(() => new Map());
  let on = 0;
  for (const span of spans) {
    const cls = isOn(span) ? "on" : isUnsure(span) ? "pend" : "kept";
    if (cls === "on") on++;
    for (const [i, r] of view.boxes.get(spanKey(span)) || []) {
      if (!Number.isInteger(i) || i < 0 || i >= list.length || !Array.isArray(r) || r.length !== 4) continue;
      const box = h("div", { class: "box span " + cls, "data-key": spanKey(span), title: spanChars(span) });
      box.style.left = pct(r[0]);
      box.style.top = pct(r[1]);
      box.style.width = pct(r[2] - r[0]);
      box.style.height = pct(r[3] - r[1]);
      per[i].push(box);
      if (cls === "on") kinds[i].set(span.kind, (kinds[i].get(span.kind) || 0) + 1);
    }
  }
  view.el.querySelectorAll(".picture-card").forEach((c, i) => {
    const overlay = c.querySelector(".overlay");
    if (overlay) overlay.replaceChildren(...per[i]);
    const hits = [...kinds[i]].map(([kind, n]) => kindChip(kind, kindLabel(kind) + (n > 1 ? " ×" + n : "")));
    c.querySelector(".picture-hits").replaceChildren(...(hits.length ? [h("span", {}, "导出时涂黑："), ...hits] : []));
  });
  const shown = list.filter((p) => p.state === "read").length;
  view.el.querySelector(".page-stats").textContent =
    "文档中有 " + list.length + " 张图片，识别了 " + shown + " 张；图片里遮盖 " + on + " 处，导出时涂黑";
}
