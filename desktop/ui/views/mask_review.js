// The masking view's review list (mode 清单): one row per kind and text, with its count, where its
// hits came from and what replaces them, and buttons that act on a row's group or on a whole kind. The
// list draws only the rows near the visible part once it has more than LIST_ALL_ROWS rows. What a
// button asks for is carried out by the view's actions (mask_actions.js).

import { $, MANUAL_LABEL, SOURCE_LABEL, h, hasOwn, kindChip, kindNames } from "../main.js";
import { allSpans, countChoices, isManual, placeholderOf, spanGroups } from "./mask_spans.js";
import { session } from "./session.js";

const LIST_ALL_ROWS = 240;
const LIST_MARGIN_PX = 800;

function sourceName(span) {
  if (isManual(span)) return MANUAL_LABEL;
  return hasOwn(SOURCE_LABEL, span.source) ? SOURCE_LABEL[span.source] : String(span.source);
}

// The kinds in the core's order, which is the order of the list (read once the core named them).
let kindOrder = null;

function kindRank(kind) {
  if (kindOrder === null || kindOrder.length === 0) kindOrder = kindNames();
  const i = kindOrder.indexOf(kind);
  return i < 0 ? kindOrder.length : i;
}

function reviewGroups() {
  const list = spanGroups().map(listGroup);
  countChoices(list);
  for (const g of list) {
    g.placeholder = null;
    if (g.on > 0) g.placeholder = placeholderOf(allSpans()[g.firstOn]);
    g.pending = g.unsure > 0 && g.on === 0;
  }
  list.sort((a, b) => a.rank - b.rank || (a.kind < b.kind ? -1 : a.kind > b.kind ? 1 : 0) ||
                      Number(b.pending) - Number(a.pending) || a.spans[0].start - b.spans[0].start);
  return list;
}

// A group with what the review list shows of it: its key (kind and text), its row's key, its kind's
// place in the list and where its spans came from.
function listGroup(g) {
  if (g.key === null) {
    g.key = g.kind + "\u0000" + g.text;
    g.rowKey = "group\u0000" + g.key;
    g.rank = kindRank(g.kind);
    g.sourceText = [...new Set(g.spans.map(sourceName))].join("、");
  }
  return g;
}

// The drawn list: its parts, its rows {key, type, sig(), make()} in order, the groups and kinds of the last
// drawing (a click finds its group here), the rows' elements by key with the signature they were drawn
// from, the rows' measured heights, and whether only the rows near the visible part are drawn.
const list = {
  total: null, table: null, body: null, above: null, below: null,
  rows: [], groups: new Map(), kinds: new Map(), drawn: new Map(), heights: new Map(), windowed: false, editing: null,
};

const ROW_GUESS_PX = { kind: 38, group: 34 };

// A kind's row key, one string per kind (a key looked up again and again is hashed once).
const kindRowKeys = new Map();

function kindRowKey(kind) {
  let key = kindRowKeys.get(kind);
  if (key === undefined) kindRowKeys.set(kind, (key = "kind\u0000" + kind));
  return key;
}

export function renderList(out) {
  const groups = reviewGroups();
  list.groups = new Map(groups.map((g) => [g.key, g]));
  list.kinds = new Map();
  for (const g of groups) {
    if (!list.kinds.has(g.kind)) list.kinds.set(g.kind, []);
    list.kinds.get(g.kind).push(g);
  }
  if (!groups.length) {
    out.replaceChildren(h("div", { class: "muted" }, "没有识别到敏感信息。"));
    return;
  }
  const spans = groups.reduce((n, g) => n + g.spans.length, 0);
  const on = groups.reduce((n, g) => n + g.on, 0);
  const pending = groups.filter((g) => g.pending).length;
  let total = "共 " + groups.length + " 项 · " + spans + " 处 · " + list.kinds.size + " 个类别；替换 " + on + " 处";
  if (spans > on) total += "，保留原文 " + (spans - on) + " 处";
  if (pending) total += "（其中 " + pending + " 项待确认）";

  const rows = [];
  for (const [kind, kindGroups] of list.kinds) {
    const n = kindGroups.reduce((k, g) => k + g.spans.length, 0);
    const kindOn = kindGroups.reduce((k, g) => k + g.on, 0);
    rows.push({ key: kindRowKey(kind), type: "kind", sig: () => kindGroups.length + ":" + n + ":" + kindOn,
                make: () => kindRow(kind, kindGroups.length, n, kindOn) });
    for (const g of kindGroups) rows.push({ key: g.rowKey, type: "group", sig: () => groupSig(g), make: () => groupRow(g) });
  }
  list.rows = rows;
  list.windowed = rows.length > LIST_ALL_ROWS;

  if (!list.table) {
    list.total = h("div", { class: "review-total" });
    list.body = h("tbody");
    list.above = h("tr", { class: "spacer" }, h("td", { colspan: 6 }));
    list.below = h("tr", { class: "spacer" }, h("td", { colspan: 6 }));
    list.table = h("table", { class: "table review" },
      h("colgroup", null, ["orig", "kind", "count", "sources", "repl", "acts"].map((c) => h("col", { class: "c-" + c }))),
      h("thead", null, h("tr", null, ["原文", "类别", "次数", "来源", "替换为", ""].map((t) => h("th", null, t)))),
      list.body);
  }
  list.table.classList.toggle("windowed", list.windowed);
  if (out.childNodes.length !== 2 || out.firstChild !== list.total || out.lastChild !== list.table) {
    out.replaceChildren(list.total, list.table);
  }
  drawListWindow(false);
  // After the window is placed: its place is read from the page before anything else changes.
  if (list.total.textContent !== total) list.total.textContent = total;
}

// What a group's row shows; a row drawn from the same signature is kept.
function groupSig(g) {
  const repl = g.pending ? "pending" : g.on === 0 ? "off" : "ph\u0001" + (g.placeholder || "") + "\u0001" + session.customs.has(g.key);
  return [g.text, g.kind, g.on, g.spans.length, g.sourceText, repl].join("\u0002");
}

// Draws the rows near the visible part (all rows of a short list) between two spacers that stand for
// the rows above and below. Rows drawn from the same signature keep their elements; the row whose
// replacement is being edited is kept by every drawing (a late preview must not take the field away
// while the user types) and drawn anew by the first drawing after the field closes.
export function drawListWindow(scrolled) {
  if (!list.table || !list.table.isConnected || (scrolled && !list.windowed)) return;
  const out = $("out");
  const rows = list.rows;
  const heightOf = (row) => list.heights.get(row.key) ?? ROW_GUESS_PX[row.type];
  let first = 0;
  let last = rows.length;
  let above = 0;
  let below = 0;
  if (list.windowed) {
    const bodyTop = list.body.getBoundingClientRect().top - out.getBoundingClientRect().top + out.scrollTop;
    const top = out.scrollTop - bodyTop - LIST_MARGIN_PX;
    const bottom = out.scrollTop + out.clientHeight - bodyTop + LIST_MARGIN_PX;
    let y = 0;
    first = rows.length;
    for (let i = 0; i < rows.length; i++) {
      const height = heightOf(rows[i]);
      if (first === rows.length && y + height > top) {
        first = i;
        above = y;
      }
      if (y >= bottom) {
        last = i;
        break;
      }
      y += height;
    }
    if (first > last) first = last;
    if (first === rows.length) above = y;
    for (let i = last; i < rows.length; i++) below += heightOf(rows[i]);
  }

  const wanted = [];
  const drawn = new Map();
  if (above > 0) wanted.push(list.above);
  for (let i = first; i < last; i++) {
    const row = rows[i];
    const had = list.drawn.get(row.key);
    const sig = row.sig();
    let el;
    if (had && (had.sig === sig || list.editing === row.key)) el = had.el;
    else el = row.make();
    drawn.set(row.key, { sig: had && el === had.el ? had.sig : sig, el, made: !had || el !== had.el });
    wanted.push(el);
  }
  if (below > 0) wanted.push(list.below);
  list.above.firstChild.style.height = above + "px";
  list.below.firstChild.style.height = below + "px";
  list.drawn = drawn;

  const body = list.body;
  const keep = new Set(wanted);
  for (const el of [...body.children]) if (!keep.has(el)) el.remove();
  let at = body.firstElementChild;
  for (const el of wanted) {
    if (el === at) at = at.nextElementSibling;
    else body.insertBefore(el, at);
  }
  // The heights of the rows made now (the others were measured when they were made).
  if (list.windowed) {
    for (let i = first; i < last; i++) {
      const d = drawn.get(rows[i].key);
      if (d.made || !list.heights.has(rows[i].key)) list.heights.set(rows[i].key, d.el.offsetHeight);
    }
  }
}

function kindRow(kind, groups, spans, on) {
  const all = h("button", { type: "button", class: "link", "data-act": "all", disabled: on === spans }, "全部替换");
  const none = h("button", { type: "button", class: "link", "data-act": "none", disabled: on === 0 }, "全部保留");
  return h("tr", { class: "kind-row", "data-kind": kind },
    h("td", { colspan: 6 },
      h("div", { class: "kind-head" }, kindChip(kind),
        h("span", { class: "muted" }, groups + " 项 · " + spans + " 处，替换 " + on + " 处"),
        h("span", { class: "grow" }), all, none)));
}

function groupRow(g) {
  const n = g.spans.length;
  const classes = ["group-row"];
  if (g.pending) classes.push("pending");
  else if (g.on === 0) classes.push("off");

  const locate = h("button", { type: "button", class: "locate", "data-act": "locate", title: "在原文里定位（再点一次跳到下一处）" }, g.text);

  let replacement;
  if (g.pending) replacement = h("span", { class: "warn" }, "待确认");
  else if (g.on === 0) replacement = h("span", { class: "muted" }, "保留原文");
  else {
    const custom = session.customs.has(g.key);
    replacement = h("button", {
      type: "button", class: "ph-btn", "data-act": "edit",
      title: "点击改成别的替换文字，比如「原告甲」「某公司」；改过的在 AI 回复里一样能还原",
    }, g.placeholder || "", custom ? h("span", { class: "edited" }, "已改") : null);
  }

  const toggle = h("button", { type: "button", class: "link", "data-act": "toggle" }, g.on === 0 ? "替换" : "保留原文");
  const allow = h("button", { type: "button", class: "link", "data-act": "allow", title: "以后都不替换这个词" }, "加入白名单");

  return h("tr", { class: classes.join(" "), "data-key": g.key },
    h("td", { class: "orig" }, locate),
    h("td", null, kindChip(g.kind)),
    h("td", { class: "count" }, g.on > 0 && g.on < n ? g.on + "/" + n + " 处" : n + " 处"),
    h("td", { class: "sources" }, g.sourceText),
    h("td", { class: "repl" }, replacement),
    h("td", { class: "acts" }, toggle, allow));
}

// What a click on a button of the list asks for, as the last drawing built the list: {act, groups} for
// a kind's row, {act, group, cell} for a group's row (cell: the button's cell), null for none.
export function listAction(e) {
  const button = e.target instanceof Element ? e.target.closest("button[data-act]") : null;
  if (!button || !list.table || !list.table.contains(button)) return null;
  const row = button.closest("tr");
  const act = button.getAttribute("data-act");
  if (row.classList.contains("kind-row")) {
    const groups = list.kinds.get(row.getAttribute("data-kind"));
    return groups ? { act, groups } : null;
  }
  const g = list.groups.get(row.getAttribute("data-key"));
  return g ? { act, group: g, cell: button.parentElement } : null;
}

// The placeholder button becomes an input field: Enter or leaving it saves, Escape cancels. Drawings of
// the list keep the row while the field is open; the first one after it closes draws the row anew. When the
// field closes, done(save, shown, value) is told whether to save, what the button showed and what
// the field holds.
export function editReplacement(g, cell, done) {
  const key = g.rowKey;
  const had = list.drawn.get(key);
  if (had && had.el.contains(cell)) had.sig = null; // no signature matches: drawn anew once the field closes
  else list.drawn.delete(key);
  list.editing = key;
  const shown = session.customs.has(g.key) ? session.customs.get(g.key) : g.placeholder || "";
  const input = h("input", { type: "text", class: "repl-input", placeholder: "留空 = 自动生成" });
  input.value = shown;
  cell.replaceChildren(input);
  input.focus();
  input.select();
  let closed = false;
  const finish = (save) => {
    if (closed) return;
    closed = true;
    if (list.editing === key) list.editing = null;
    done(save, shown, input.value);
  };
  input.addEventListener("keydown", (e) => {
    if (e.key === "Enter") {
      e.preventDefault();
      finish(true);
    } else if (e.key === "Escape") {
      e.preventDefault();
      finish(false);
    }
  });
  input.addEventListener("blur", () => finish(true));
}
