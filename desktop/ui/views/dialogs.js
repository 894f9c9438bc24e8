// The dialogs: about, the new-version prompt, and the error and feedback dialog.
//
// The buttons that open them live in the header: the model pill (its error), the update pill and 本地处理.
// Exported for the views: openAbout, openErr (feedback or not, and an error text), checkUpdate (manual,
// prompt), showUpdate (info or none), promptUpdate (info), checkMyReports, rememberReport (id, number).
//
// The update offer comes from the network: its version and notes go into the page as text only.

import {
  $, appVersion, call, closeModal, copyText, errorText, feedbackPage, isModalOpen, modalGuards, modelError, openModal,
  registerView, settle, store, toast, wellFormed,
} from "../main.js";

const SKIP_KEY = "quorl.skipVersion";
const REPORTS_KEY = "quorl.myReports";
const KEEP_REPORTS = 20;
const ASK_REPORTS_MS = 90 * 86400000;
const DEFAULT_NOTES = "修复问题，提升识别准确率。";
const DOWNLOADING = "正在下载…下载完成后会自动安装并重启";

// The last offer {current, version, notes} or null, and whether a check is running.
const upd = { info: null, busy: false };

// An answer of "check_update" as the page keeps it: three strings, or null for anything else.
function offerOf(info) {
  if (!info || typeof info !== "object" || typeof info.version !== "string" || info.version === "") return null;
  return {
    current: typeof info.current === "string" ? info.current : "",
    version: info.version,
    notes: typeof info.notes === "string" ? info.notes : "",
  };
}

// ---------------------------------------------------------------------------------------------------
// The about dialog

export async function openAbout() {
  let settings = null;
  try {
    settings = await call("get_settings");
  } catch (_) {
    // the boxes keep their last state
  }
  if (settings && typeof settings === "object") {
    $("autoUpdate").checked = settings.auto_update === true;
    $("autoReport").checked = settings.auto_report !== false;
  }
  $("aboutMsg").textContent = "";
  openModal("aboutModal");
}

async function onOption(key, box, onText, offText) {
  const on = box.checked;
  try {
    const settings = await call("get_settings");
    settings[key] = on;
    await call("save_settings", { settings });
    toast(on ? onText : offText, 4000);
  } catch (e) {
    box.checked = !on;
    toast(errorText(e), 7000);
  }
}

// While an install started from the about dialog runs, a click on the veil (or Escape) leaves it open.
modalGuards.aboutModal = (how) => how === "close" || how === "force" || !$("installBtn").disabled;

// A focused button that gets disabled drops the focus out of the dialog: the card takes it first.
function holdFocus(id) {
  const card = $(id).querySelector(".card");
  if (card) card.focus({ preventScroll: true });
}

async function installFromAbout() {
  const install = $("installBtn");
  const check = $("checkBtn");
  holdFocus("aboutModal");
  install.disabled = true;
  check.disabled = true;
  $("aboutProg").hidden = false;
  $("aboutMsg").textContent = DOWNLOADING;
  try {
    await call("install_update");
  } catch (e) {
    showUpdate(null);
    $("aboutMsg").textContent = errorText(e);
    install.disabled = false;
    check.disabled = false;
    $("aboutProg").hidden = true;
  }
}

// ---------------------------------------------------------------------------------------------------
// Checking, showing and offering an update

export async function checkUpdate(manual, prompt) {
  if (upd.busy) return;
  upd.busy = true;
  if (manual) $("aboutMsg").textContent = "正在检查…";
  try {
    const info = await call("check_update");
    showUpdate(info);
    if (prompt) promptUpdate(upd.info);
    if (manual) $("aboutMsg").textContent = upd.info ? "" : "已经是最新版本";
  } catch (e) {
    if (manual) $("aboutMsg").textContent = errorText(e);
  } finally {
    upd.busy = false;
  }
}

export function showUpdate(info) {
  upd.info = offerOf(info);
  const known = upd.info !== null;
  $("updatePill").hidden = !known;
  $("updateText").textContent = known ? "有新版本 " + upd.info.version : "有新版本";
  $("aboutUpd").hidden = !known;
  $("installBtn").hidden = !known;
  if (known) {
    $("aboutUpdTitle").textContent = "新版本 " + upd.info.version + "（当前 " + upd.info.current + "）";
    $("aboutUpdNotes").textContent = upd.info.notes || DEFAULT_NOTES;
  }
}

export function promptUpdate(info) {
  const offer = offerOf(info);
  if (!offer) return;
  if (store.get(SKIP_KEY) === offer.version) return;
  if (isModalOpen("aboutModal")) return;
  $("updTitle").textContent = "岚雀书卫 " + offer.version + " 已发布";
  $("updSub").textContent = "你现在用的是 " + offer.current +
    "。更新只替换程序本身，词典、方案和映射表文件都会保留；装好后会自动重新启动。";
  $("updNotes").textContent = offer.notes || DEFAULT_NOTES;
  $("updMsg").textContent = "";
  $("updProg").hidden = true;
  $("laterBtn").disabled = false;
  $("updNowBtn").disabled = false;
  $("updNowBtn").textContent = "立即更新";
  openModal("updateModal");
}

// While a download started from the prompt runs, nothing closes it.
modalGuards.updateModal = (how) => how === "force" || !$("updNowBtn").disabled;

function remindLater() {
  if (closeModal("updateModal")) toast("下次启动时再提醒；也可以随时点右上角「有新版本」");
}

function skipVersion() {
  if (!closeModal("updateModal")) return;
  store.set(SKIP_KEY, upd.info ? upd.info.version : "");
  toast("这个版本不再提醒；需要时点右上角「有新版本」更新");
}

async function installFromPrompt() {
  const later = $("laterBtn");
  const now = $("updNowBtn");
  holdFocus("updateModal");
  later.disabled = true;
  now.disabled = true;
  $("updProg").hidden = false;
  $("updMsg").textContent = DOWNLOADING;
  try {
    // An earlier attempt failed and voided the offer: look again first.
    if (!upd.info) {
      await checkUpdate(false, false);
      if (!upd.info) throw new Error("没有检查到新版本，请检查网络后重试");
    }
    await call("install_update");
  } catch (e) {
    showUpdate(null);
    $("updMsg").textContent = errorText(e instanceof Error ? e.message : e);
    $("updProg").hidden = true;
    later.disabled = false;
    now.disabled = false;
    now.textContent = "重试";
  }
}

// "update-progress" [bytes received, total or null]: both dialogs follow the download.
function onUpdateProgress(payload) {
  if (!Array.isArray(payload) || payload.length < 2) return;
  const [done, total] = payload;
  if (typeof done !== "number" || typeof total !== "number" || !(total > 0)) return;
  const width = Math.min(100, (done / total) * 100).toFixed(1) + "%";
  $("aboutBar").style.width = width;
  $("updBar").style.width = width;
  const mib = (n) => (n / 1048576).toFixed(1);
  const text = "正在下载 " + mib(done) + " / " + mib(total) + " MB…";
  $("aboutMsg").textContent = text;
  $("updMsg").textContent = text;
}

// ---------------------------------------------------------------------------------------------------
// The error and feedback dialog

const ERR_TEXTS = {
  error: {
    title: "识别模型没有加载成功",
    desc: "现在只用规则识别：手机号、身份证、银行卡等照常替换，人名、机构、地址可能漏掉。",
    note: "错误报告只包含软件版本、系统、上面的错误信息和运行日志，不含你的任何文字和文件。发送后我们会尽快修复。",
    send: "发送错误报告",
  },
  feedback: {
    title: "反馈问题",
    desc: "写下遇到的问题，我们会和软件版本、系统信息、运行日志一起收到，尽快处理。",
    note: "只发送你写的内容、软件版本、系统和运行日志（日志里没有你的文字和文件）。",
    send: "发送反馈",
  },
};

let errFeedback = false;

export function openErr(feedback, text) {
  errFeedback = !!feedback;
  const texts = errFeedback ? ERR_TEXTS.feedback : ERR_TEXTS.error;
  $("errTitle").textContent = texts.title;
  $("errDesc").textContent = texts.desc;
  $("errNote").textContent = texts.note;
  $("errText").textContent = String(text || "");
  $("errText").hidden = errFeedback;
  $("fbBox").hidden = !errFeedback;
  $("errCopyBtn").hidden = errFeedback;
  $("errCopyBtn").textContent = COPY_LABEL.error;
  $("errMsg").textContent = "";
  const send = $("errSendBtn");
  send.hidden = false;
  send.disabled = false;
  send.textContent = texts.send;
  $("errLogBtn").hidden = false;
  closeModal("aboutModal", "force");
  openModal("errModal");
  if (errFeedback) $("fbText").focus();
}

// What "复制…" copies: the error text, or in feedback mode (offered once a send failed) what the user
// wrote, with the version, ready to be sent another way.
const COPY_LABEL = { error: "复制错误信息", feedback: "复制反馈内容" };

function feedbackText() {
  const picked = document.querySelector('input[name="fbKind"]:checked');
  const choice = picked ? picked.value : "问题";
  const contact = $("fbContact").value.trim();
  return "【用户反馈】岚雀书卫 v" + appVersion + "\n[" + choice + "] " + $("fbText").value.trim() +
         (contact ? "\n联系方式：" + contact : "");
}

async function copyError() {
  const text = errFeedback ? feedbackText() : $("errText").textContent;
  try {
    await copyText(text);
  } catch (_) {
    // nothing to do: the text stays in the box
  }
  toast(errFeedback ? "反馈内容已复制" : "错误信息已复制");
}

// The log dialog: where the log is (with a copy button: this works without a file manager), its last
// lines, and a button that opens the folder where the desktop can.
export async function openLog() {
  let info = null;
  try {
    info = await call("log_info");
  } catch (_) {
    // shown as unknown below
  }
  const folder = info && typeof info.folder === "string" ? info.folder : "";
  $("logFolder").textContent = folder || "（没有日志文件夹）";
  $("logTail").textContent = info && typeof info.tail === "string" && info.tail !== "" ? info.tail : "（日志还是空的）";
  $("logMsg").textContent = "";
  $("logCopyPath").disabled = folder === "";
  $("logOpen").disabled = folder === "";
  openModal("logModal");
  const tail = $("logTail");
  tail.scrollTop = tail.scrollHeight;
}

// Where a file was saved, shown as the log's folder is: the path with a copy button (this works
// without a file manager) and a button that opens the folder where the desktop can. `label` names
// what the path is ("文件", "文件夹").
let placePath = "";

export function showPlace(title, label, path) {
  placePath = String(path);
  $("placeTitle").textContent = String(title);
  $("placeLabel").textContent = String(label);
  $("placePath").textContent = placePath;
  $("placeMsg").textContent = "";
  openModal("placeModal");
}

async function openPlace() {
  try {
    await call("reveal", { path: placePath });
    $("placeMsg").textContent = "已请系统的文件管理器打开；没有打开的话，复制上面的位置到终端或其他程序里打开";
  } catch (e) {
    $("placeMsg").textContent = errorText(e);
  }
}

async function revealLog() {
  try {
    await call("reveal_log");
  } catch (e) {
    $("logMsg").textContent = errorText(e);
  }
}

async function copyLogPart(id, notice) {
  try {
    await copyText($(id).textContent);
  } catch (_) {
    // the text stays selectable in the dialog
  }
  toast(notice);
}

async function sendReport() {
  const feedback = errFeedback;
  let text;
  if (feedback) {
    text = $("fbText").value.trim();
    if (text === "") {
      toast("先写一下遇到的问题");
      $("fbText").focus();
      return;
    }
  } else {
    text = $("errText").textContent;
  }
  const send = $("errSendBtn");
  holdFocus("errModal");
  send.disabled = true;
  $("errMsg").textContent = "";
  const picked = document.querySelector('input[name="fbKind"]:checked');
  const choice = picked ? picked.value : "问题";
  const message = feedback ? "【用户反馈】岚雀书卫 v" + appVersion + "\n[" + choice + "] " + text : text;
  try {
    const reply = await call("report_error", {
      message: wellFormed(message),
      kind: feedback ? "feedback" : "error",
      contact: feedback ? wellFormed($("fbContact").value.trim()) : "",
    });
    const id = reply && typeof reply === "object" ? reply.id : undefined;
    const no = reply && typeof reply === "object" && reply.no !== undefined && reply.no !== null && reply.no !== ""
      ? String(reply.no) : "";
    if (id !== undefined && id !== null) rememberReport(id, no);
    send.textContent = no ? "已发送 · 编号 " + no : "已发送，谢谢";
    toast((feedback ? "反馈已发送，谢谢！" : "错误报告已发送，我们会尽快修复。") +
          (no ? "编号 " + no + "，处理后会在这里告诉你" : ""), 7000);
    if (feedback) {
      $("fbText").value = "";
      $("fbContact").value = "";
    }
  } catch (e) {
    send.disabled = false;
    // The text stays; the dialog says what to do, and offers the copy of what was to be sent.
    // The copy goes to the feedback page the build names (none named: the sentence ends at the copy).
    const where = feedbackPage ? "，发到 " + feedbackPage + "。" : "。";
    const failed = "发送失败：" + errorText(e) + "。" + (feedback
      ? "你写的内容还在，联网后再点「发送反馈」即可；也可以点「复制反馈内容」" + where
      : "联网后再点「发送错误报告」即可；也可以点「复制错误信息」" + where);
    $("errMsg").textContent = failed;
    $("errCopyBtn").textContent = feedback ? COPY_LABEL.feedback : COPY_LABEL.error;
    $("errCopyBtn").hidden = false;
    toast(failed, 7000);
  }
}

// ---------------------------------------------------------------------------------------------------
// The user's own reports and the replies to them

export function rememberReport(id, no) {
  const list = store.getList(REPORTS_KEY).filter((r) => !(r && typeof r === "object" && r.id === id));
  list.push({ id, no, t: Date.now() });
  store.setList(REPORTS_KEY, list.slice(-KEEP_REPORTS));
}

export async function checkMyReports() {
  const now = Date.now();
  const all = store.getList(REPORTS_KEY);
  const waiting = all.filter((r) => r && typeof r === "object" && !r.done && Number.isSafeInteger(r.id) &&
                                    typeof r.t === "number" && now - r.t < ASK_REPORTS_MS);
  if (!waiting.length) return;
  let answers;
  try {
    answers = await call("report_status", { ids: waiting.map((r) => r.id) });
  } catch (_) {
    return;
  }
  if (!Array.isArray(answers)) return;
  const finished = answers.filter((a) => a && typeof a === "object" && (a.status === "resolved" || a.status === "ignored"));
  if (!finished.length) return;
  for (const r of all) {
    if (r && typeof r === "object" && finished.some((a) => a.id === r.id)) r.done = true;
  }
  store.setList(REPORTS_KEY, all);

  const hasReply = (a) => typeof a.reply === "string" && a.reply !== "";
  const shown = finished.filter((a) => hasReply(a) || a.status === "resolved");
  if (!shown.length) return;
  const blocks = shown.map((a) => {
    const stored = all.find((r) => r && typeof r === "object" && r.id === a.id);
    const no = a.no !== undefined && a.no !== null ? a.no : stored ? stored.no : "";
    return String(no) + "：" + (a.status === "resolved" ? "已解决" : "已处理") + (hasReply(a) ? "\n" + a.reply : "");
  });
  $("errTitle").textContent = "你的反馈有回复了";
  $("errDesc").textContent = "谢谢你帮我们改进岚雀书卫。";
  $("errText").textContent = blocks.join("\n\n");
  $("errText").hidden = false;
  $("fbBox").hidden = true;
  $("errCopyBtn").hidden = true;
  $("errSendBtn").hidden = true;
  $("errLogBtn").hidden = true;
  $("errMsg").textContent = "";
  $("errNote").textContent = "还有问题可以在「本地处理 → 反馈问题」里继续告诉我们。";
  openModal("errModal");
}

// ---------------------------------------------------------------------------------------------------
// Wiring

// The model pill opens the error dialog with the model's error, when there is one.
function onModelPillClick() {
  if (modelError === null) return;
  openErr(false, "岚雀书卫 v" + appVersion + "\n" + modelError);
}

$("modelPill").addEventListener("click", onModelPillClick);
$("aboutBtn").addEventListener("click", () => openAbout());
$("updatePill").addEventListener("click", () => openAbout());
$("autoUpdate").addEventListener("change", (e) => onOption("auto_update", e.target,
  "已开启自动检查更新", "已关闭自动检查更新，可以随时手动检查"));
$("autoReport").addEventListener("change", (e) => onOption("auto_report", e.target,
  "已开启自动发送错误报告", "已关闭自动发送错误报告；遇到问题可以在「反馈问题」里告诉我们"));
$("feedbackBtn").addEventListener("click", () => openErr(true, ""));
$("logBtn").addEventListener("click", () => openLog());
$("checkBtn").addEventListener("click", () => checkUpdate(true, false));
$("installBtn").addEventListener("click", installFromAbout);
$("laterBtn").addEventListener("click", remindLater);
$("skipBtn").addEventListener("click", skipVersion);
$("updNowBtn").addEventListener("click", installFromPrompt);
$("errCopyBtn").addEventListener("click", copyError);
$("errLogBtn").addEventListener("click", () => openLog());
$("logOpen").addEventListener("click", revealLog);
$("logCopyPath").addEventListener("click", () => copyLogPart("logFolder", "日志文件夹的位置已复制"));
$("placeCopy").addEventListener("click", () => copyLogPart("placePath", "位置已复制"));
$("placeOpen").addEventListener("click", () => openPlace());
$("logCopyTail").addEventListener("click", () => copyLogPart("logTail", "日志已复制"));
$("errSendBtn").addEventListener("click", sendReport);

registerView({
  id: "dialogs",
  start() {
    setTimeout(() => settle(checkMyReports), 8000);
    setTimeout(() => settle(async () => {
      const settings = await call("get_settings");
      if (settings && settings.auto_update === true) await checkUpdate(false, true);
    }), 4000);
  },
  events: { "update-progress": onUpdateProgress },
});
