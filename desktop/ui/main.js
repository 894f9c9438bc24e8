// The page's frame: what every view shares. The vocabulary of kinds, command calls and events,
// notices, the clipboard, the status pills, tab switching, dropped files, dialogs, the capture of
// script errors and the page's start-up.
//
// The views live in views/*.js, one module each. A view imports what it needs from this module and
// registers itself with registerView (see there): the frame knows no view by its functions, only by
// what the view registered. The frame starts the page once every module has run (DOMContentLoaded).
//
// Text from the core, the user, a document or a file name never goes into the page as markup: build
// nodes with h() / textContent, or pass it through esc() where a view builds one string of markup.

// ---------------------------------------------------------------------------------------------------
// Small helpers

export const $ = (id) => document.getElementById(id);

export function hasOwn(object, key) {
  return Object.prototype.hasOwnProperty.call(object, key);
}

// Escapes a text for use inside markup (element content or a double-quoted attribute).
export function esc(text) {
  return String(text).replace(/[&<>"]/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;" })[c]);
}

// Builds an element: h("span", {class: "chip", title: t}, "text", otherNode). Strings become text nodes;
// attributes are set as attributes (never as markup); null and false children are skipped.
export function h(tag, attrs, ...children) {
  const node = document.createElement(tag);
  if (attrs) {
    for (const [name, value] of Object.entries(attrs)) {
      if (value === null || value === undefined || value === false) continue;
      if (name === "class") node.className = String(value);
      else if (name === "dataset") Object.assign(node.dataset, value);
      else if (value === true) node.setAttribute(name, "");
      else node.setAttribute(name, String(value));
    }
  }
  for (const child of children.flat()) {
    if (child === null || child === undefined || child === false) continue;
    node.append(child instanceof Node ? child : document.createTextNode(String(child)));
  }
  return node;
}

// The last part of a file-system path.
export function baseName(path) {
  const parts = String(path).split(/[\\/]/);
  return parts[parts.length - 1] || String(path);
}

// A function that runs fn once ms have passed without another call.
export function debounce(fn, ms) {
  let timer = 0;
  return function debounced(...args) {
    clearTimeout(timer);
    timer = setTimeout(() => fn.apply(this, args), ms);
  };
}

// Replaces lone surrogates, which the core's strict JSON reader refuses, with U+FFFD.
export function wellFormed(text) {
  return String(text).replace(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g, "\uFFFD");
}

// The first n UTF-16 units of a text, without splitting a surrogate pair.
export function cutUnits(text, n) {
  let s = String(text);
  if (s.length <= n) return s;
  s = s.slice(0, n);
  const last = s.charCodeAt(s.length - 1);
  return last >= 0xd800 && last <= 0xdbff ? s.slice(0, -1) : s;
}

// ---------------------------------------------------------------------------------------------------
// The kinds of sensitive data as the page knows them

// The kinds and their labels come from the core at start (command "kinds"): its order is the order in
// which the review list groups kinds. A kind the core did not name shows its JSON name.
const kindLabels = new Map();

async function loadKinds() {
  const list = await call("kinds");
  kindLabels.clear();
  for (const pair of Array.isArray(list) ? list : []) {
    if (Array.isArray(pair) && typeof pair[0] === "string" && typeof pair[1] === "string") kindLabels.set(pair[0], pair[1]);
  }
}

// Whether the core named this kind.
export function knownKind(kind) {
  return kindLabels.has(kind);
}

// The kinds in the core's order.
export function kindNames() {
  return [...kindLabels.keys()];
}

// Kind → colour group (a CSS class).
export const KIND_CLASS = {
  Person: "k-person", Org: "k-org", Address: "k-addr", Phone: "k-num", Landline: "k-num", IdNumber: "k-num",
  BankCard: "k-num", Passport: "k-num", LicensePlate: "k-num", CreditCode: "k-num", Email: "k-net", Ip: "k-net",
  WeChat: "k-net", QQ: "k-net", Custom: "k-custom", CaseNo: "k-num", OtherId: "k-num", Url: "k-net", Money: "k-num",
  Date: "k-num", Number: "k-num", Position: "k-person", Project: "k-org", Product: "k-org", Account: "k-net",
  DocNo: "k-num", TaxId: "k-num", Invoice: "k-num", Policy: "k-num", MedicalNo: "k-num", SocialCard: "k-num",
  Vin: "k-num", EngineNo: "k-num", PropertyCert: "k-num", Permit: "k-num", Postcode: "k-addr", Age: "k-person",
  Ethnicity: "k-person", Health: "k-person", Region: "k-addr", Brand: "k-org", Domain: "k-net",
  LawyerLicense: "k-num", BizRegNo: "k-num",
};

export function kindLabel(kind) {
  return kindLabels.has(kind) ? kindLabels.get(kind) : String(kind);
}

export function kindClass(kind) {
  return hasOwn(KIND_CLASS, kind) ? KIND_CLASS[kind] : "k-custom";
}

// A kind's chip: its label (or the given text) in its colour.
export function kindChip(kind, text) {
  return h("span", { class: "chip " + kindClass(kind) }, text === undefined ? kindLabel(kind) : text);
}

// The kinds that the recognition settings switch on and off, in seven groups.
export const SCOPE = [
  { name: "个人信息", kinds: ["Person", "Phone", "Landline", "IdNumber", "Passport", "Permit", "Email", "WeChat", "QQ",
                            "Address", "Postcode", "Age", "Ethnicity", "Health"] },
  { name: "地区与品牌", kinds: ["Region", "Brand"] },
  { name: "机构与账户", kinds: ["Org", "BankCard", "CreditCode", "TaxId", "BizRegNo", "Invoice", "Policy", "SocialCard"] },
  { name: "法律与公文", kinds: ["CaseNo", "DocNo", "LawyerLicense", "PropertyCert"] },
  { name: "医疗与车辆", kinds: ["MedicalNo", "LicensePlate", "Vin", "EngineNo"] },
  { name: "数字", kinds: ["Money", "Date", "Number"] },
  { name: "编号与网络", kinds: ["OtherId", "Url", "Domain", "Ip"] },
];

// Names that the scope list shows instead of the label.
export const SCOPE_NAME = { Region: "省市县" };

export const SCOPE_TIP = {
  Region: "只写到省、市、县、区的地名，比如「河南省郑州市」。默认不替换；带路名门牌的完整地址一直会替换",
  Brand: "引号里、后面跟着 APP、软件、平台、商标的名字，比如「“知页”APP」；文中同名的地方一起替换",
  Domain: "不带 www 的域名和应用的包名，比如「zhiye.cn」「com.zhiye.reader」",
};

// The kind chooser of the masking view: headed groups, then Custom on its own (preselected).
export const MARK_GROUPS = [
  { name: "个人信息", kinds: ["Person", "Phone", "Landline", "IdNumber", "Passport", "Email", "WeChat", "QQ", "Address",
                            "LicensePlate", "Position", "Age", "Ethnicity", "Health", "Region", "Brand", "Permit",
                            "Postcode"] },
  { name: "机构与账户", kinds: ["Org", "BankCard", "Account", "CreditCode", "TaxId", "BizRegNo", "Invoice", "Policy",
                             "SocialCard"] },
  { name: "法律、医疗、车辆", kinds: ["CaseNo", "DocNo", "LawyerLicense", "PropertyCert", "MedicalNo", "Vin", "EngineNo"] },
  { name: "业务信息", kinds: ["Money", "Date", "Number", "Project", "Product", "OtherId"] },
  { name: "网络", kinds: ["Url", "Domain", "Ip"] },
  { name: null, kinds: ["Custom"] },
];

// The kinds a custom rule may carry, in the order of the rule table's chooser.
export const RULE_KINDS = ["Custom", "OtherId", "Project", "Product", "Account", "Person", "Org", "Address", "Phone",
                    "IdNumber", "BankCard", "Money", "Date", "Number", "CaseNo", "DocNo", "MedicalNo", "Policy"];

// Where a hit came from, as the review list shows it; manual marks show MANUAL_LABEL.
export const SOURCE_LABEL = { Rule: "规则", Ner: "模型", Dict: "名录", User: "词库", Unsure: "拿不准" };
export const MANUAL_LABEL = "手动";

// ---------------------------------------------------------------------------------------------------
// Spans. The masking session (views/session.js) and the document session (views/doc_session.js) own
// what is being masked; the frame owns no state of theirs.

// The application's version, from the last status answer ("" until then).
export let appVersion = "";
// Where feedback and error reports are sent by hand when sending fails: a setting of the build, from
// the status.
export let feedbackPage = "";

export function spanKey(span) {
  return span.start + ":" + span.end;
}

// A span as the core takes it back.
export function spanOut(span) {
  return { start: span.start, end: span.end, kind: span.kind, source: span.source };
}

export function isBlank(text) {
  return !/\S/.test(text);
}

// ---------------------------------------------------------------------------------------------------
// Commands and events

// Calls a command of the core. Resolves with its JSON answer; rejects with its message string.
export function call(command, args) {
  if (callWatcher !== null) {
    const answer = callWatcher(command, args);
    if (answer !== undefined) return answer;
  }
  return window.quorl.invoke(command, args === undefined ? {} : args);
}

export function listen(event, handler) {
  return window.quorl.listen(event, handler);
}

// ---------------------------------------------------------------------------------------------------
// Notices

let toastTimer = 0;

// Shows one notice for ms milliseconds; a new notice replaces the text at once and restarts the timer.
export function toast(message, ms = 2200) {
  const el = $("toast");
  el.textContent = String(message);
  el.classList.add("show");
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => el.classList.remove("show"), ms);
}

// The text of an error as the user sees it: a leading "Error:" and the blanks after it removed.
export function errorText(e) {
  let text;
  try {
    text = String(e);
  } catch (_) {
    text = "未知错误";
  }
  return text.replace(/^Error:\s*/, "");
}

// Hides the notice when it says `message` (a notice that something else took its place stays).
export function dropToast(message) {
  const el = $("toast");
  if (!el.classList.contains("show") || el.textContent !== String(message)) return;
  clearTimeout(toastTimer);
  el.classList.remove("show");
}

export function toastError(e) {
  toast(errorText(e), 7000);
}

// ---------------------------------------------------------------------------------------------------
// Clipboard: the shell's facility, else the web view's own

export async function copyText(text) {
  try {
    await window.quorl.clipboard.writeText(String(text));
  } catch (e) {
    await navigator.clipboard.writeText(String(text));
  }
}

// ---------------------------------------------------------------------------------------------------
// Local storage: a failure to read or write is ignored

export const store = {
  get(key) {
    try {
      return localStorage.getItem(key);
    } catch (_) {
      return null;
    }
  },
  set(key, value) {
    try {
      localStorage.setItem(key, String(value));
    } catch (_) {
      // storage full or switched off
    }
  },
  // A stored JSON list; anything else reads as empty.
  getList(key) {
    try {
      const value = JSON.parse(store.get(key) || "[]");
      return Array.isArray(value) ? value : [];
    } catch (_) {
      return [];
    }
  },
  setList(key, list) {
    store.set(key, JSON.stringify(list));
  },
};

// ---------------------------------------------------------------------------------------------------
// The page's own script errors, each distinct message sent once with "log_client_error"

const MAX_CLIENT_ERRORS = 31;
const reportedErrors = new Set();

function reportClientError(message) {
  const text = wellFormed(cutUnits(message, 300));
  if (reportedErrors.has(text) || reportedErrors.size >= MAX_CLIENT_ERRORS) return;
  reportedErrors.add(text);
  try {
    call("log_client_error", { message: text }).catch(() => {});
  } catch (_) {
    // no bridge: nothing to report to
  }
}

window.addEventListener("error", (e) => {
  reportClientError(e.message + " @ " + baseName(e.filename || "") + ":" + e.lineno + ":" + e.colno);
});

// A rejected promise that nobody handled. A string is a command's message for the user that no caller
// showed: not a fault of the page, and not reported.
export function reportRejection(reason) {
  if (typeof reason === "string") return;
  let text;
  try {
    text = reason && reason.message ? String(reason.message) : String(reason);
  } catch (_) {
    text = Object.prototype.toString.call(reason);
  }
  let message = "未处理的错误：" + text;
  const stack = reason && typeof reason.stack === "string" ? reason.stack.split("\n")[1] : undefined;
  if (stack && stack.trim()) message += " @ " + stack.trim();
  reportClientError(message);
}

window.addEventListener("unhandledrejection", (e) => reportRejection(e.reason));

// ---------------------------------------------------------------------------------------------------
// Status pills

let statusSeen = false;
let mappingCount = null; // the mapping's size at the last status
export let modelError = null; // the model error of the last status, for the pill's click

// The markup names the shortcuts as Ctrl+Alt+M and Ctrl+Alt+R; the first status names them as the
// core binds them. A shortcut that another program (or another window of this application) holds
// does nothing here: the hint and the text area's help say so instead of advertising it.
const MARKUP_MASK_KEY = "Ctrl+Alt+M";
const SHORTCUT_HELP = /也可以不打开窗口：复制文字后按 \S+，剪贴板里就变成脱敏后的版本。/;

export function showShortcuts(keys, unbound) {
  const hint = $("shortcutHint");
  const src = $("src");
  if (unbound.length) {
    const taken = unbound.join("、");
    hint.textContent = taken + " 被其他程序占用，这个窗口里用不了";
    hint.title = "快捷键 " + taken + " 已被其他程序占用（可能已经开着一个岚雀书卫窗口，请用那个窗口）。";
    hint.classList.add("warn");
    src.placeholder = src.placeholder.replace(SHORTCUT_HELP,
      "快捷键 " + taken + " 被其他程序占用（可能已经开着一个岚雀书卫窗口），这个窗口里用不了。");
    return;
  }
  hint.textContent = keys[0] + " 剪贴板一键脱敏 · " + keys[1] + " 一键还原";
  src.placeholder = src.placeholder.split(MARKUP_MASK_KEY).join(keys[0]);
}

// Status questions are numbered: an answer older than one already shown is dropped, so that a slow
// answer to an earlier question (the start's own, while the models load) never takes back what a later
// one showed.
let statusAsked = 0;
let statusShown = 0;

export async function refreshStatus() {
  const asked = ++statusAsked;
  let s;
  try {
    s = await call("status");
  } catch (_) {
    return;
  }
  if (!s || typeof s !== "object") return;
  if (asked < statusShown) return;
  statusShown = asked;
  appVersion = String(s.version || "");
  if (typeof s.feedback_page === "string") feedbackPage = s.feedback_page;

  if (!statusSeen) {
    statusSeen = true;
    const keys = Array.isArray(s.shortcuts) ? s.shortcuts.map(String) : [];
    const unbound = Array.isArray(s.shortcuts_unbound) ? s.shortcuts_unbound.map(String) : [];
    if (keys.length >= 2) showShortcuts(keys, unbound);
  }

  const pill = $("modelPill");
  modelError = s.model_error ? String(s.model_error) : null;
  pill.classList.toggle("ok", !modelError && !!s.model_ready);
  pill.classList.toggle("err", !!modelError);
  pill.classList.toggle("clickable", !!modelError);
  $("modelText").textContent = modelError ? "模型加载失败，仅用规则识别"
    : s.model_ready ? "本地模型已就绪" : "模型加载中，先用规则识别";
  if (modelError) pill.title = modelError + "\n（点一下复制错误信息，发给客服）";
  else pill.removeAttribute("title");

  $("mapCount").textContent = String(s.mapping_count === undefined ? "" : s.mapping_count);
  // The mapping changed behind the page's back (a batch, another program's shortcut): what shows
  // placeholders is asked again, so that it never shows numbers a copy would not use.
  if (typeof s.mapping_count === "number") {
    if (mappingCount !== null && s.mapping_count !== mappingCount) broadcast("mapping-changed");
    mappingCount = s.mapping_count;
  }
  $("aboutVer").textContent = "v" + appVersion;
}

// ---------------------------------------------------------------------------------------------------
// The registry of views

// Registered views by id, in the order their modules ran. A view is a plain object:
//   id          a tab's data-view ("mask", "batch", "restore", "dict", "mapping"), or the name of a part
//               of the page that has no tab of its own ("dialogs")
//   enter()     runs each time its tab is chosen
//   drop(paths) files dropped while its tab shows (a non-empty list of paths); a tab view without it
//               passes its drops to the masking view, which comes forward
//   dropHint    the drop overlay's line while its tab shows
//   events      {name: handler(payload)}: events from the core and the shell, and the page's own
//               broadcasts; every view that names an event hears it
//   start()     runs once at start-up, in registration order; may return a promise, which is awaited
//   poll()      runs every 500 ms: text areas that change without an input event (input methods,
//               dictation) are caught here
//   leave()     runs before its tab is left for another; resolves false to stay (the user chose to
//               go on editing)
//   unsaved()   asked before the window closes: resolves null, or {text, save, asksWhere} for work
//               that would be lost: the line the closing question shows, a function that saves it and
//               resolves true (false: not saved, the window stays), and whether saving opens a file
//               dialog
const views = new Map();

export function registerView(view) {
  if (!view || typeof view.id !== "string" || view.id === "") throw new TypeError("a view needs an id");
  if (views.has(view.id)) throw new Error("view registered twice: " + view.id);
  views.set(view.id, view);
}

// Delivers a page event to every view that names it (after the frame's own handling, if any).
export function broadcast(event, payload) {
  for (const view of views.values()) {
    const handler = view.events && hasOwn(view.events, event) ? view.events[event] : null;
    if (typeof handler === "function") handler(payload);
  }
}

// ---------------------------------------------------------------------------------------------------
// Tabs

function tabNames() {
  return [...document.querySelectorAll(".tab")].map((tab) => tab.dataset.view);
}

export function activeView() {
  const tab = document.querySelector(".tab.active");
  return tab ? tab.dataset.view : "mask";
}

// Shows a tab's view. Resolves false when the view that shows now keeps the user there (leave()).
export async function switchTab(name) {
  const names = tabNames();
  if (!names.includes(name)) return false;
  const current = views.get(activeView());
  if (name !== activeView() && current && typeof current.leave === "function" && !(await current.leave())) return false;
  for (const tab of document.querySelectorAll(".tab")) tab.classList.toggle("active", tab.dataset.view === name);
  for (const view of names) $("view-" + view).classList.toggle("active", view === name);
  const view = views.get(name);
  if (view && typeof view.enter === "function") view.enter();
  return true;
}

// Brings the masking view forward and opens a file there.
async function openForMasking(path) {
  if (!(await switchTab("mask"))) return undefined;
  const mask = views.get("mask");
  return mask && typeof mask.drop === "function" ? mask.drop([path]) : undefined;
}

// A file handed over by the core: named on the command line of this start, or of another start of
// the application that handed it to this window.
async function openPendingFile() {
  const pending = await call("take_pending_file");
  // Opening (a scan: minutes of recognition) does not hold up the caller.
  if (typeof pending === "string" && pending !== "") settle(() => openForMasking(pending));
}

// ---------------------------------------------------------------------------------------------------
// Dropped files

const DROP_HINT = "支持 Word、Excel、PPT（含旧版）、PDF（含扫描件）、图片和文本文件";

function onDragEnter() {
  const view = views.get(activeView());
  $("dropSub").textContent = view && typeof view.dropHint === "string" ? view.dropHint : DROP_HINT;
  document.body.classList.add("dragging");
}

function onDragLeave() {
  document.body.classList.remove("dragging");
}

function onDrop(payload) {
  document.body.classList.remove("dragging");
  const list = payload && Array.isArray(payload.paths) ? payload.paths : [];
  const paths = list.filter((p) => typeof p === "string" && p !== "");
  if (!paths.length) return;
  const view = views.get(activeView());
  if (view && typeof view.drop === "function") view.drop(paths);
  // Opened for masking: from a view that takes no drops the masking view comes forward to show it.
  else openForMasking(paths[0]);
}

// ---------------------------------------------------------------------------------------------------
// Dialogs. A dialog is a .modal (the veil) holding a .card. Controls with data-close="id" close that
// dialog; a dialog carrying data-veil-close also closes on a click on the veil; Escape closes the
// dialog on top. While a dialog is open the keyboard focus stays inside it (Tab and Shift+Tab wrap
// round), and on closing it goes back where it was before. A view may refuse a close (a download
// running) by setting modalGuards[id] to a function that gets how the dialog is being closed
// ("close" for a data-close control, "veil", "escape", or "force" for the page's own switch from
// one dialog to another) and returns false to refuse.

export const modalGuards = {};

// The open dialogs, the newest last, each with the element that had the focus before it opened.
const openDialogs = [];

export function openModal(id) {
  const el = $(id);
  const at = openDialogs.findIndex((d) => d.id === id);
  if (at >= 0) openDialogs.splice(at, 1);
  openDialogs.push({ id, before: at >= 0 ? null : document.activeElement });
  el.hidden = false;
  const card = el.querySelector(".card") || el;
  if (!card.hasAttribute("tabindex")) card.setAttribute("tabindex", "-1");
  if (!card.contains(document.activeElement)) card.focus({ preventScroll: true });
}

export function isModalOpen(id) {
  return !$(id).hidden;
}

export function closeModal(id, how = "close") {
  const el = $(id);
  if (!el || el.hidden) return true;
  const guard = modalGuards[id];
  if (guard && guard(how) === false) return false;
  el.hidden = true;
  const at = openDialogs.findIndex((d) => d.id === id);
  const entry = at >= 0 ? openDialogs.splice(at, 1)[0] : null;
  const top = openDialogs.length ? $(openDialogs[openDialogs.length - 1].id) : null;
  if (top) {
    const card = top.querySelector(".card") || top;
    if (!card.contains(document.activeElement)) card.focus({ preventScroll: true });
  } else if (entry && entry.before instanceof HTMLElement && entry.before.isConnected &&
             entry.before !== document.body) {
    entry.before.focus({ preventScroll: true });
  }
  return true;
}

// The dialog on top, or null.
function topDialog() {
  for (let i = openDialogs.length - 1; i >= 0; i--) {
    const el = $(openDialogs[i].id);
    if (el && !el.hidden) return el;
    openDialogs.splice(i, 1);
  }
  return null;
}

const FOCUSABLE = "button, [href], input, select, textarea, [tabindex]:not([tabindex='-1'])";

function focusablesIn(card) {
  return [...card.querySelectorAll(FOCUSABLE)].filter(
    (el) => !el.disabled && !el.closest("[hidden]") && el.getClientRects().length > 0);
}

document.addEventListener("keydown", (e) => {
  const top = topDialog();
  if (!top) return;
  if (e.key === "Escape") {
    e.preventDefault();
    closeModal(top.id, "escape");
    return;
  }
  if (e.key !== "Tab") return;
  const card = top.querySelector(".card") || top;
  const items = focusablesIn(card);
  if (!items.length) {
    e.preventDefault();
    card.focus({ preventScroll: true });
    return;
  }
  const first = items[0];
  const last = items[items.length - 1];
  const active = document.activeElement;
  if (!card.contains(active) || active === card) {
    e.preventDefault();
    (e.shiftKey ? last : first).focus();
  } else if (e.shiftKey && active === first) {
    e.preventDefault();
    last.focus();
  } else if (!e.shiftKey && active === last) {
    e.preventDefault();
    first.focus();
  }
});

// Focus that lands outside the dialog on top (a click cannot reach there past the veil, but a script
// or the browser may move it) is brought back.
document.addEventListener("focusin", (e) => {
  const top = topDialog();
  if (!top || !(e.target instanceof Node) || top.contains(e.target)) return;
  const card = top.querySelector(".card") || top;
  card.focus({ preventScroll: true });
});

// A press that starts inside the card and ends on the veil (selecting text) does not close the dialog.
let veilPressed = null;
document.addEventListener("mousedown", (e) => {
  veilPressed = e.target instanceof Element && e.target.classList.contains("modal") ? e.target : null;
  // A press on the veil does not take the focus out of the dialog.
  if (veilPressed) e.preventDefault();
});
document.addEventListener("click", (e) => {
  const target = e.target instanceof Element ? e.target : null;
  if (!target) return;
  const closer = target.closest("[data-close]");
  if (closer) {
    closeModal(closer.getAttribute("data-close"), "close");
    return;
  }
  if (target.classList.contains("modal") && target === veilPressed && target.hasAttribute("data-veil-close")) {
    closeModal(target.id, "veil");
  }
});

// A question with three answers (save / discard / cancel), as editors ask about an unsaved file, or
// with two (discard null: go on / cancel). Resolves "save", "discard" or "cancel" (also for the ×,
// Escape, and a newer question).
let askAnswer = null;

export function askChoice({ title, lines, save, discard, cancel = "取消" }) {
  if (askAnswer) answerAsk("cancel");
  $("askTitle").textContent = String(title);
  $("askText").replaceChildren(...lines.map((line) => h("li", null, String(line))));
  $("askSave").textContent = String(save);
  $("askDiscard").hidden = discard === null || discard === undefined;
  $("askDiscard").textContent = discard === null || discard === undefined ? "" : String(discard);
  $("askCancel").textContent = String(cancel);
  const answer = new Promise((resolve) => { askAnswer = resolve; });
  openModal("askModal");
  $("askSave").focus();
  return answer;
}

function answerAsk(choice) {
  const resolve = askAnswer;
  askAnswer = null;
  closeModal("askModal", "force");
  if (resolve) resolve(choice);
}

// The ×, Escape: the question is answered with cancel.
modalGuards.askModal = (how) => {
  if (how !== "force" && askAnswer) {
    const resolve = askAnswer;
    askAnswer = null;
    resolve("cancel");
  }
  return true;
};
$("askSave").addEventListener("click", () => answerAsk("save"));
$("askDiscard").addEventListener("click", () => answerAsk("discard"));
$("askCancel").addEventListener("click", () => answerAsk("cancel"));

// The window's close button (or Alt+F4): the shell asks the page, and the page closes the window
// ("quit") once nothing is left that would be lost, or the user chose to lose it.
let closeAsked = false;

async function onCloseRequested() {
  if (closeAsked) return; // the question is on the screen already
  closeAsked = true;
  try {
    const items = [];
    for (const view of views.values()) {
      if (typeof view.unsaved !== "function") continue;
      const item = await view.unsaved();
      if (item) items.push(item);
    }
    if (items.length) {
      const choice = await askChoice({
        title: "关闭岚雀书卫之前，要保存吗？",
        lines: items.map((item) => item.text),
        // "…" only where saving asks where to (a mapping file); the settings save in place.
        save: items.some((item) => item.asksWhere) ? "保存…" : "保存并关闭",
        discard: "不保存，直接关闭",
      });
      if (choice === "cancel") return;
      if (choice === "save") {
        for (const item of items) if (!(await item.save())) return;
      }
    }
    await call("quit");
  } finally {
    closeAsked = false;
  }
}

// ---------------------------------------------------------------------------------------------------
// Events from the core and the shell

function onClipboardAction(payload) {
  if (payload && payload.message) toast(String(payload.message), 2200);
  refreshStatus();
}

// What recognition of an opening file is doing, from its progress [page, pages, what]: the pages of
// a scan, or with what "pictures" the pictures inside a Word, Excel or PowerPoint file.
export function ocrProgressText(payload) {
  const [page, pages, what] = Array.isArray(payload) ? payload : [];
  if (what === "pictures")
    return pages > 1 ? "正在识别文档里的图片：第 " + page + " / " + pages + " 张…" : "正在识别文档里的图片…";
  return pages > 1 ? "正在识别扫描件：第 " + page + " / " + pages + " 页…" : "正在识别图片里的文字…";
}

// The document view's bar over the text takes this notice's place while it opens the file.
function onOcrProgress(payload) {
  toast(ocrProgressText(payload), 60000);
}

// The frame's own part of an event; the views' handlers run after it.
const FRAME_EVENTS = {
  "model-status": () => refreshStatus(),
  "clipboard-action": onClipboardAction,
  "ocr-progress": onOcrProgress,
  "drag-enter": onDragEnter,
  "drag-leave": onDragLeave,
  "drag-drop": onDrop,
  "close-requested": () => settle(onCloseRequested),
  "pending-file": () => settle(openPendingFile),
};

function registerListeners() {
  for (const tab of document.querySelectorAll(".tab")) tab.addEventListener("click", () => switchTab(tab.dataset.view));
  const names = new Set(Object.keys(FRAME_EVENTS));
  for (const view of views.values()) for (const name of Object.keys(view.events || {})) names.add(name);
  for (const name of names) {
    listen(name, (payload) => {
      if (hasOwn(FRAME_EVENTS, name)) FRAME_EVENTS[name](payload);
      broadcast(name, payload);
    });
  }
}

function pollViews() {
  for (const view of views.values()) if (typeof view.poll === "function") view.poll();
}

// ---------------------------------------------------------------------------------------------------
// Start-up

const STATUS_POLL_MS = 3000;

// Runs one step of the start-up; its failure is handled like an unhandled one and the next step runs.
export async function settle(step) {
  try {
    await step();
  } catch (e) {
    reportRejection(e);
  }
}

async function startPage() {
  installTestHook();
  registerListeners();
  setInterval(pollViews, 500);

  await settle(loadKinds);
  for (const view of views.values()) if (typeof view.start === "function") await settle(() => view.start());
  await settle(openPendingFile);
  refreshStatus();
  setInterval(refreshStatus, STATUS_POLL_MS);
  document.documentElement.dataset.ready = "1";
}

// ---------------------------------------------------------------------------------------------------
// The browser tests' one way in. Only a page opened with "?test" in its address (the test server's
// page; the window never opens one) gets window.quorlTest:
//   module(path)      a module of the page ("main.js", "views/mask.js"): the instance the page runs
//   watchCalls(fn)    every command call passes through fn(command, args) first; an answer other than
//                     undefined (a value or a promise) stands in for the core's
// Nothing else of the page is global.

let callWatcher = null;

function installTestHook() {
  if (!new URLSearchParams(location.search).has("test")) return;
  const base = new URL(".", import.meta.url);
  Object.defineProperty(window, "quorlTest", {
    value: Object.freeze({
      module: (path) => import(new URL(String(path), base).href),
      watchCalls(fn) {
        callWatcher = typeof fn === "function" ? fn : null;
      },
    }),
  });
}

document.addEventListener("DOMContentLoaded", startPage);
