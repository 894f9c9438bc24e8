// The dialogs: about, the new-version prompt, and the error and feedback dialog.
//
// The buttons that open them live in the header: the model pill (its error), the update pill and 本地处理.
// Exported for the views: openAbout, openErr (feedback or not, and an error text), checkUpdate (manual,
// prompt), showUpdate (info or none), promptUpdate, checkMyReports, rememberReport. What is here is the
// base they grow from: opening the dialogs and the update pill.

import { $, appVersion, call, closeModal, modelError, openModal, registerView, settle, toastError } from "../main.js";

const upd = { info: null, busy: false };

export function openAbout() {
  openModal("aboutModal");
}

const ERR_TEXTS = {
  error: { title: "识别模型没有加载成功", desc: "现在只用规则识别：手机号、身份证、银行卡等照常替换，人名、机构、地址可能漏掉。" },
  feedback: { title: "反馈问题", desc: "写下遇到的问题，我们会和软件版本、系统信息、运行日志一起收到，尽快处理。" },
};

export function openErr(feedback, text) {
  const texts = feedback ? ERR_TEXTS.feedback : ERR_TEXTS.error;
  $("errTitle").textContent = texts.title;
  $("errDesc").textContent = texts.desc;
  $("errText").textContent = feedback ? "" : String(text || "");
  closeModal("aboutModal");
  openModal("errModal");
}

export function showUpdate(info) {
  upd.info = info || null;
  const pill = $("updatePill");
  pill.hidden = !upd.info;
  $("updateText").textContent = upd.info ? "有新版本 " + upd.info.version : "有新版本";
}

export async function checkUpdate(manual, prompt) {
  if (upd.busy) return;
  upd.busy = true;
  try {
    const info = await call("check_update");
    showUpdate(info);
    if (prompt) promptUpdate(info);
  } catch (e) {
    if (manual) toastError(e);
  } finally {
    upd.busy = false;
  }
}

export function promptUpdate() {}

function onUpdateProgress() {}

export async function checkMyReports() {}

export function rememberReport() {}

// The model pill opens the error dialog with the model's error, when there is one.
function onModelPillClick() {
  if (modelError === null) return;
  openErr(false, "岚雀书卫 v" + appVersion + "\n" + modelError);
}

$("modelPill").addEventListener("click", onModelPillClick);
$("aboutBtn").addEventListener("click", () => openAbout());
$("updatePill").addEventListener("click", () => openAbout());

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
