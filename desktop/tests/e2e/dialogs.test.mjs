// The about dialog, the new-version prompt and the error and feedback dialog, driven as a user drives
// them: clicks, typing and the keyboard. The update and report commands are answered by the test (the
// core's side is tested against a loopback feed and service in the C++ tests).
import assert from "node:assert/strict";
import { test } from "node:test";

import { openPage, settles, until } from "./lib.mjs";

const HOSTILE = '<img src=x onerror="window.__pwned=1">';
const SETTINGS = {
  auto_update: true, disabled_kinds: [], scheme: "general", style: "Placeholder", whitelist: "", custom_rules: [],
  my_schemes: [], strict: false, known_kinds: [], auto_report: true,
};
const OFFER = { current: "0.9.2", version: "1.2.0", notes: "识别更准\n" + HOSTILE };
const DAY = 86400000;

async function finish(page) {
  assert.equal(await page.evaluate(() => window.__pwned), undefined, "inserted text ran as markup");
  assert.equal(await page.locator('img[src="x"]').count(), 0, "inserted text became an element");
  assert.deepEqual(await page.violations(), [], "the security policy refused something");
  assert.deepEqual(await page.scriptErrors(), [], "the page raised script errors");
  await page.close();
}

const visible = (page, selector) => page.isVisible(selector);
// The version the core reports (set by the build), as the about dialog and the feedback text show it.
const coreVersion = (page) => page.evaluate(() => window.quorl.invoke("status").then((s) => s.version));
const text = (page, selector) => page.textContent(selector);
const focusInside = (page, id) => page.evaluate((i) => document.getElementById(i).contains(document.activeElement), id);

// A command that never answers: an install that is still downloading.
async function hang(page, name) {
  await page.evaluate((n) => window.__e2eFakes.set(n, { get value() { return new Promise(() => {}); } }), name);
}

test("about: version, options saved, a manual check, an install that fails, progress, keyboard", async () => {
  // The clock stands: the check 4 s after start never runs, whose answer could come in the middle.
  const page = await openPage({ clock: true });
  await page.fake("get_settings", { value: { ...SETTINGS, auto_update: false } });
  await page.fake("save_settings", { value: null });
  await page.fake("check_update", { value: null });
  await page.inPage(({ frame }) => frame.refreshStatus());

  await page.click("#aboutBtn");
  await settles(() => visible(page, "#aboutModal"), true, "the about dialog");
  assert.equal(await text(page, "#aboutVer"), "v" + (await coreVersion(page)));
  assert.equal(await page.isChecked("#autoUpdate"), false);
  assert.equal(await page.isChecked("#autoReport"), true);
  assert.equal(await visible(page, "#installBtn"), false);

  // Switching an option reads the settings afresh and saves them with the box's state.
  await page.click("#autoUpdate");
  await until(async () => (await page.calls("save_settings")).length === 1, "the settings saved");
  assert.equal((await page.calls("save_settings"))[0].settings.auto_update, true);
  await until(async () => (await text(page, "#toast")) === "已开启自动检查更新", "the notice");

  await page.click("#checkBtn");
  await until(async () => (await text(page, "#aboutMsg")) === "已经是最新版本", "up to date");

  // A newer version: the box and the button appear; the feed's notes stay text.
  await page.fake("check_update", { value: OFFER });
  await page.click("#checkBtn");
  await until(() => visible(page, "#installBtn"), "the install button");
  assert.equal(await text(page, "#aboutMsg"), "");
  assert.equal(await text(page, "#aboutUpdTitle"), "新版本 1.2.0（当前 0.9.2）");
  assert.equal(await text(page, "#aboutUpdNotes"), OFFER.notes);
  assert.equal(await text(page, "#updatePill"), "有新版本 1.2.0");

  // The install fails: the offer is forgotten and the message shown without "Error: ".
  await page.fake("install_update", { error: "Error: 更新包校验失败，已取消安装，当前版本不受影响。请稍后再试，或到官网下载最新版。" });
  await page.click("#installBtn");
  await until(async () => (await text(page, "#aboutMsg")).startsWith("更新包校验失败"), "the failure");
  assert.equal(await page.isDisabled("#checkBtn"), false);
  assert.equal(await visible(page, "#aboutProg"), false);
  assert.equal(await visible(page, "#installBtn"), false);
  assert.equal(await visible(page, "#updatePill"), false);

  // Keyboard: Tab never leaves the dialog; Escape closes it and the focus goes back.
  for (let i = 0; i < 12; i++) {
    await page.keyboard.press(i % 3 === 2 ? "Shift+Tab" : "Tab");
    assert.equal(await focusInside(page, "aboutModal"), true, "focus left the dialog at step " + i);
  }
  await page.keyboard.press("Escape");
  assert.equal(await visible(page, "#aboutModal"), false);
  assert.equal(await page.evaluate(() => document.activeElement.id), "aboutBtn");

  // Installing: both buttons off, the veil and Escape leave the dialog open; progress moves the bar.
  await page.click("#aboutBtn");
  await page.click("#checkBtn");
  await until(() => visible(page, "#installBtn"), "the install button again");
  await hang(page, "install_update");
  await page.click("#installBtn");
  assert.equal(await page.isDisabled("#installBtn"), true);
  assert.equal(await page.isDisabled("#checkBtn"), true);
  assert.equal(await text(page, "#aboutMsg"), "正在下载…下载完成后会自动安装并重启");
  await page.event("update-progress", [1572864, 3145728]);
  assert.equal(await page.$eval("#aboutBar", (b) => parseFloat(b.style.width)), 50);
  assert.equal(await text(page, "#aboutMsg"), "正在下载 1.5 / 3.0 MB…");
  await page.event("update-progress", [2000000, null]); // size unknown: nothing changes
  assert.equal(await text(page, "#aboutMsg"), "正在下载 1.5 / 3.0 MB…");
  await page.shot("about-installing");
  await page.keyboard.press("Escape");
  await page.mouse.click(5, 5);
  assert.equal(await visible(page, "#aboutModal"), true);
  assert.equal(await focusInside(page, "aboutModal"), true);
  await page.click("#aboutModal .close");
  assert.equal(await visible(page, "#aboutModal"), false);
  await finish(page);
});

test("the new-version prompt: offered at start, skipped, installed with a retry", async () => {
  const page = await openPage({ clock: true });
  await page.fake("get_settings", { value: SETTINGS });
  await page.fake("check_update", { value: OFFER });
  await page.clock.runFor(4100);
  await until(() => visible(page, "#updateModal"), "the prompt");
  assert.equal(await text(page, "#updTitle"), "岚雀书卫 1.2.0 已发布");
  assert.ok((await text(page, "#updSub")).startsWith("你现在用的是 0.9.2。"));
  assert.equal(await text(page, "#updNotes"), OFFER.notes);
  assert.equal(await focusInside(page, "updateModal"), true);
  await page.shot("update-prompt");

  // Skipped: stored, closed, the pill stays; the same version is not offered again, a newer one is.
  await page.click("#skipBtn");
  assert.equal(await visible(page, "#updateModal"), false);
  assert.equal(await page.evaluate(() => localStorage.getItem("quorl.skipVersion")), "1.2.0");
  assert.equal(await text(page, "#toast"), "这个版本不再提醒；需要时点右上角「有新版本」更新");
  assert.equal(await visible(page, "#updatePill"), true);
  const prompt = (offer) => page.evaluate(async (o) => (await window.quorlTest.module("views/dialogs.js")).promptUpdate(o), offer);
  await prompt(OFFER);
  assert.equal(await visible(page, "#updateModal"), false);
  await prompt({ ...OFFER, version: "1.3.0", notes: "" });
  assert.equal(await visible(page, "#updateModal"), true);
  assert.equal(await text(page, "#updNotes"), "修复问题，提升识别准确率。");

  // "稍后提醒" closes it with its notice.
  await page.click("#laterBtn");
  assert.equal(await visible(page, "#updateModal"), false);
  assert.equal(await text(page, "#toast"), "下次启动时再提醒；也可以随时点右上角「有新版本」");

  // A failure voids the offer; "重试" checks again first and, finding nothing, says so.
  await prompt({ ...OFFER, version: "1.3.0" });
  await page.fake("install_update", { error: "Error: 更新下载或安装失败，当前版本不受影响。请检查网络后重试。（超时）" });
  await page.click("#updNowBtn");
  await until(async () => (await text(page, "#updNowBtn")) === "重试", "the retry button");
  assert.equal(await text(page, "#updMsg"), "更新下载或安装失败，当前版本不受影响。请检查网络后重试。（超时）");
  assert.equal(await visible(page, "#updProg"), false);
  assert.equal(await visible(page, "#updatePill"), false);
  assert.equal(await page.isDisabled("#laterBtn"), false);
  await page.fake("check_update", { value: null });
  await page.clearCalls();
  await page.click("#updNowBtn");
  await until(async () => (await text(page, "#updMsg")) === "没有检查到新版本，请检查网络后重试", "nothing found");
  assert.deepEqual((await page.calls()).map((c) => c[0]).filter((n) => n !== "status"), ["check_update"]);

  // While a download runs nothing closes it.
  await page.fake("check_update", { value: { ...OFFER, version: "1.3.0" } });
  await hang(page, "install_update");
  await page.click("#updNowBtn");
  await until(async () => (await page.calls("install_update")).length === 1, "the install");
  assert.equal(await page.isDisabled("#laterBtn"), true);
  assert.equal(await visible(page, "#updProg"), true);
  assert.equal(await text(page, "#updMsg"), "正在下载…下载完成后会自动安装并重启");
  await page.event("update-progress", [3145728, 3145728 * 4]);
  assert.equal(await page.$eval("#updBar", (b) => parseFloat(b.style.width)), 25);
  await page.keyboard.press("Escape");
  await page.click("#updateModal .close");
  await page.mouse.click(5, 5);
  await page.click("#skipBtn");
  assert.equal(await visible(page, "#updateModal"), true);
  assert.equal(await focusInside(page, "updateModal"), true);
  assert.equal(await page.evaluate(() => localStorage.getItem("quorl.skipVersion")), "1.2.0");
  await finish(page);
});

test("the prompt stays away while the about dialog is open, and with auto_update off nothing is checked", async () => {
  const page = await openPage({ clock: true });
  await page.fake("get_settings", { value: { ...SETTINGS, auto_update: false } });
  await page.fake("check_update", { value: OFFER });
  await page.click("#aboutBtn");
  await page.clock.runFor(4100);
  assert.deepEqual(await page.calls("check_update"), []);
  await page.evaluate(async (o) => (await window.quorlTest.module("views/dialogs.js")).promptUpdate(o), OFFER);
  assert.equal(await visible(page, "#updateModal"), false);
  await finish(page);
});

test("feedback: empty text refused, a sent report remembered, Escape closes, the veil does not", async () => {
  const page = await openPage();
  await page.inPage(({ frame }) => frame.refreshStatus());
  await page.fake("report_error", { value: { id: 7, no: "F-7" } });
  await page.click("#aboutBtn");
  await page.click("#feedbackBtn");
  await settles(() => visible(page, "#errModal"), true, "the feedback dialog");
  assert.equal(await visible(page, "#aboutModal"), false);
  assert.equal(await text(page, "#errTitle"), "反馈问题");
  assert.equal(await visible(page, "#errCopyBtn"), false);
  assert.equal(await visible(page, "#errText"), false);
  assert.equal(await text(page, "#errSendBtn"), "发送反馈");
  assert.equal(await page.evaluate(() => document.activeElement.id), "fbText");

  await page.click("#errSendBtn");
  assert.equal(await text(page, "#toast"), "先写一下遇到的问题");
  assert.equal(await page.evaluate(() => document.activeElement.id), "fbText");
  assert.deepEqual(await page.calls("report_error"), []);

  await page.keyboard.type("  打开扫描件时卡住  ");
  await page.click('input[name="fbKind"][value="建议"]');
  await page.fill("#fbContact", " 13800000000 ");
  await page.shot("feedback");
  await page.click("#errSendBtn");
  await until(async () => (await text(page, "#errSendBtn")) === "已发送 · 编号 F-7", "sent");
  assert.deepEqual(await page.calls("report_error"), [
    { message: `【用户反馈】岚雀书卫 v${await coreVersion(page)}\n[建议] 打开扫描件时卡住`, kind: "feedback", contact: "13800000000" },
  ]);
  assert.equal(await page.isDisabled("#errSendBtn"), true);
  await settles(() => text(page, "#toast"), "反馈已发送，谢谢！编号 F-7，处理后会在这里告诉你", "the thanks");
  assert.equal(await page.inputValue("#fbText"), "");
  assert.equal(await page.inputValue("#fbContact"), "");
  const stored = JSON.parse(await page.evaluate(() => localStorage.getItem("quorl.myReports")));
  assert.deepEqual(stored.map((r) => [r.id, r.no]), [[7, "F-7"]]);

  for (let i = 0; i < 8; i++) {
    await page.keyboard.press("Tab");
    assert.equal(await focusInside(page, "errModal"), true, "focus left the dialog at step " + i);
  }
  await page.mouse.click(5, 5);
  assert.equal(await visible(page, "#errModal"), true);
  await page.keyboard.press("Escape");
  assert.equal(await visible(page, "#errModal"), false);
  await finish(page);
});

test("the model's error: shown from the pill, copied, a failed send keeps the text", async () => {
  const page = await openPage();
  await page.fake("status", {
    value: { version: "0.9.2", shortcuts: ["Ctrl+Alt+M", "Ctrl+Alt+R"], model_ready: false,
             model_error: "模型文件缺失 " + HOSTILE, mapping_count: 0, dict_count: 0 },
  });
  await page.fake("report_error", { error: "Error: 连不上岚雀书卫服务器，请检查网络后重试" });
  await page.inPage(({ frame }) => frame.refreshStatus());
  await page.click("#modelPill");
  assert.equal(await text(page, "#errTitle"), "识别模型没有加载成功");
  assert.equal(await text(page, "#errText"), "岚雀书卫 v0.9.2\n模型文件缺失 " + HOSTILE);
  assert.equal(await visible(page, "#fbBox"), false);
  assert.equal(await text(page, "#errSendBtn"), "发送错误报告");
  await page.shot("model-error");

  await page.click("#errCopyBtn");
  await until(async () => (await text(page, "#toast")) === "错误信息已复制", "the copy notice");
  await page.click("#errSendBtn");
  await until(async () => (await text(page, "#toast")).startsWith("发送失败"), "the failure");
  const failed = "发送失败：连不上岚雀书卫服务器，请检查网络后重试。联网后再点「发送错误报告」即可；也可以点「复制错误信息」，发到 https://quorl.app/feedback.html。";
  assert.equal(await text(page, "#toast"), failed);
  assert.equal(await text(page, "#errMsg"), failed);
  assert.equal(await page.isDisabled("#errSendBtn"), false);
  assert.deepEqual(await page.calls("report_error"), [
    { message: "岚雀书卫 v0.9.2\n模型文件缺失 " + HOSTILE, kind: "error", contact: "" },
  ]);
  await page.click("#errModal .close");
  assert.equal(await visible(page, "#errModal"), false);
  await finish(page);
});

test("replies to earlier reports: asked 8 s after start, within 90 days, shown once finished", async () => {
  const page = await openPage({ clock: true });
  const now = await page.evaluate(() => Date.now());
  const reports = [
    { id: 1, no: "A1", t: now - 1000 },
    { id: 2, no: "A2", t: now - 91 * DAY },
    { id: 3, no: "A3", t: now - 5000 },
    { id: 4, no: "A4", t: now - 2000, done: true },
    { id: 5, no: "A5", t: now - 3000 },
    { id: 6, no: "A6", t: now - 4000 },
  ];
  await page.evaluate((r) => localStorage.setItem("quorl.myReports", JSON.stringify(r)), reports);
  await page.fake("report_status", {
    value: [
      { id: 1, no: "A1", status: "resolved", reply: "" },
      { id: 3, no: "A3", status: "ignored", reply: "这是设计如此 " + HOSTILE },
      { id: 5, no: "A5", status: "ignored", reply: "" },
      { id: 6, no: "A6", status: "open", reply: "" },
    ],
  });
  await page.clock.runFor(8100);
  await until(() => visible(page, "#errModal"), "the replies");
  assert.deepEqual(await page.calls("report_status"), [{ ids: [1, 3, 5, 6] }]);
  assert.equal(await text(page, "#errTitle"), "你的反馈有回复了");
  assert.equal(await text(page, "#errDesc"), "谢谢你帮我们改进岚雀书卫。");
  assert.equal(await text(page, "#errText"), "A1：已解决\n\nA3：已处理\n这是设计如此 " + HOSTILE);
  for (const id of ["#fbBox", "#errCopyBtn", "#errSendBtn", "#errLogBtn"]) assert.equal(await visible(page, id), false, id);
  assert.equal(await text(page, "#errNote"), "还有问题可以在「本地处理 → 反馈问题」里继续告诉我们。");
  await page.shot("report-replies");
  const stored = JSON.parse(await page.evaluate(() => localStorage.getItem("quorl.myReports")));
  assert.deepEqual(stored.map((r) => [r.id, !!r.done]),
                   [[1, true], [2, false], [3, true], [4, true], [5, true], [6, false]]);

  // Remembering keeps the last 20, one entry per id.
  await page.evaluate(async () => {
    const dialogs = await window.quorlTest.module("views/dialogs.js");
    for (let i = 10; i < 35; i++) dialogs.rememberReport(i, "N" + i);
    dialogs.rememberReport(20, "again");
  });
  const kept = JSON.parse(await page.evaluate(() => localStorage.getItem("quorl.myReports")));
  assert.equal(kept.length, 20);
  assert.deepEqual(kept.slice(-2).map((r) => [r.id, r.no]), [[34, "N34"], [20, "again"]]);
  assert.equal(kept.filter((r) => r.id === 20).length, 1);
  await finish(page);
});

async function clipboard(page) {
  const response = await fetch(new URL("__quorl/clipboard", page.url()));
  return (await response.json()).text;
}

// A send that fails says in the dialog what to do next, and the copy button it names is there and
// copies what was to be sent: the error text, or the feedback as written; the page to send it to is
// the one the build names (through the status).
test("a failed send says what to do in the dialog and offers the copy it names", async () => {
  const cases = [
    {
      open: async (page) => page.click("#modelPill"),
      message: "发送失败：连不上岚雀书卫服务器，请检查网络后重试。联网后再点「发送错误报告」即可；也可以点「复制错误信息」，发到 https://example.org/反馈。",
      copy: "复制错误信息",
      copied: "岚雀书卫 v0.9.2\n模型文件缺失",
      notice: "错误信息已复制",
    },
    {
      open: async (page) => {
        await page.click("#aboutBtn");
        await page.click("#feedbackBtn");
        await page.fill("#fbText", " 批量处理时卡住 ");
        await page.fill("#fbContact", "微信 lanque");
      },
      message: "发送失败：连不上岚雀书卫服务器，请检查网络后重试。你写的内容还在，联网后再点「发送反馈」即可；也可以点「复制反馈内容」，发到 https://example.org/反馈。",
      copy: "复制反馈内容",
      copied: "【用户反馈】岚雀书卫 v0.9.2\n[问题] 批量处理时卡住\n联系方式：微信 lanque",
      notice: "反馈内容已复制",
    },
  ];
  for (const c of cases) {
    // The clock stands: the update check 4 s after start, whose dialog could take the place of this one on
    // a slow machine, never runs.
    const page = await openPage({ clock: true });
    await page.fake("status", {
      value: { version: "0.9.2", shortcuts: ["Ctrl+Alt+M", "Ctrl+Alt+R"], model_ready: false, model_error: "模型文件缺失",
               mapping_count: 0, dict_count: 0, mapping_unsaved: 0, shortcuts_unbound: [],
               feedback_page: "https://example.org/反馈" },
    });
    await page.fake("report_error", { error: "连不上岚雀书卫服务器，请检查网络后重试" });
    await page.inPage(({ frame }) => frame.refreshStatus());
    // The start's own status may answer after the faked one: the pill shows the model's error only once
    // the faked status is the last one taken.
    await until(async () => {
      if (await page.evaluate(() => document.getElementById("modelPill").classList.contains("err"))) return true;
      await page.inPage(({ frame }) => frame.refreshStatus());
      return false;
    }, "the faked status");
    await c.open(page);
    await page.click("#errSendBtn");
    await until(async () => (await text(page, "#errMsg")) !== "", "the failure in the dialog");
    assert.equal(await text(page, "#errMsg"), c.message);
    assert.equal(await visible(page, "#errCopyBtn"), true);
    assert.equal(await text(page, "#errCopyBtn"), c.copy);
    assert.equal(await page.isDisabled("#errSendBtn"), false);
    await page.shot("send-failed-" + c.copy);
    await page.click("#errCopyBtn");
    await until(async () => (await text(page, "#toast")) === c.notice, "the copy notice");
    assert.equal(await clipboard(page), c.copied);
    await finish(page);
  }
});

// 运行日志 works without a file manager: the folder is shown with a copy button, with the log's last
// lines; a folder that cannot be opened is said in the dialog.
test("运行日志 shows where the log is and its last lines, and says when the folder cannot be opened", async () => {
  const page = await openPage();
  const info = await page.evaluate(() => window.quorl.invoke("log_info"));
  assert.ok(info.folder.endsWith("/app.quorl.desensitize/logs"), info.folder);
  await page.evaluate(() => window.quorl.invoke("log_client_error", { message: "日志对话框的最后一行" }));
  await page.click("#aboutBtn");
  await page.click("#logBtn");
  await page.locator("#logModal .card").waitFor();
  assert.equal(await visible(page, "#aboutModal"), true, "the log opens over the about dialog");
  await settles(() => text(page, "#logFolder"), info.folder, "the log's folder");
  // Other lines may follow it (the error report that the line queued is sent meanwhile).
  assert.ok((await text(page, "#logTail")).includes("界面出错：日志对话框的最后一行"), await text(page, "#logTail"));
  await page.click("#logCopyPath");
  await until(async () => (await text(page, "#toast")) === "日志文件夹的位置已复制", "the copy notice");
  assert.equal(await clipboard(page), info.folder);

  const noOpener = "这台电脑上没有可以打开文件夹的程序（文件管理器）。可以复制上面的位置，到终端或其他程序里打开";
  await page.fake("reveal_log", { error: noOpener });
  await page.click("#logOpen");
  await until(async () => (await text(page, "#logMsg")) === noOpener, "the opener's failure in the dialog");
  await page.shot("log-dialog");
  await page.keyboard.press("Escape");
  assert.equal(await visible(page, "#logModal"), false);
  assert.equal(await visible(page, "#aboutModal"), true);
  await finish(page);
});
