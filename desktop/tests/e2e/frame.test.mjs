// The page's frame: tabs and views, the status pills, notices, script errors, dropped files, escaping
// and the vocabulary of kinds.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

import { openPage, settles, until } from "./lib.mjs";

const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
const HOSTILE = '<img src=x onerror="window.__pwned=1">';

// Ends a test's page: nothing ran from inserted text, no script failed, the security policy held.
async function finish(page, { scriptErrors = false } = {}) {
  assert.equal(await page.evaluate(() => window.__pwned), undefined, "inserted text ran as markup");
  assert.equal(await page.locator('img[src="x"]').count(), 0, "inserted text became an element");
  assert.deepEqual(await page.violations(), [], "the security policy refused something");
  if (!scriptErrors) assert.deepEqual(await page.scriptErrors(), [], "the page raised script errors");
  await page.close();
}

const visibleViews = (page) =>
  page.$$eval(".view", (views) => views.filter((v) => getComputedStyle(v).display !== "none").map((v) => v.id));

const toastText = (page) => page.textContent("#toast");
const toastShown = (page) => page.$eval("#toast", (t) => t.classList.contains("show"));

test("the header carries the brand, the five tabs in order and the three pills", async () => {
  const page = await openPage();
  assert.equal(await page.title(), "岚雀书卫");
  assert.equal(await page.textContent(".brand"), "岚雀书卫");
  const logo = await page.$eval(".brand img", (img) => [img.complete && img.naturalWidth > 0, img.width, img.height]);
  assert.deepEqual(logo, [true, 24, 24]);
  const tabs = await page.$$eval(".tab", (ts) => ts.map((t) => [t.dataset.view, t.firstChild.textContent]));
  assert.deepEqual(tabs, [["mask", "脱敏"], ["batch", "批量"], ["restore", "还原"], ["dict", "识别设置"], ["mapping", "映射表"]]);
  assert.deepEqual(await visibleViews(page), ["view-mask"]);
  assert.equal(await page.isVisible("#updatePill"), false);
  assert.equal(await page.textContent("#aboutBtn"), "本地处理");
  assert.equal(await page.getAttribute("#aboutBtn", "title"), "识别和替换都在本机完成，文档内容不会上传。点击查看详情");
  for (const id of ["aboutModal", "updateModal", "errModal"]) assert.equal(await page.isVisible("#" + id), false, id);
  await finish(page);
});

test("the page's code lives in modules: nothing of it is global, and the test hook needs ?test", async () => {
  const globals = () => ["state", "call", "toastError", "runDetect", "openFile", "renderMapping", "KIND_LABEL", "SET", "batch"]
    .filter((name) => name in window);
  const plain = await openPage({ hook: false });
  assert.deepEqual(await plain.evaluate(globals), []);
  assert.equal(await plain.evaluate(() => "quorlTest" in window), false);
  await plain.close();
  const page = await openPage();
  assert.deepEqual(await page.evaluate(globals), []);
  assert.equal(await page.inPage(({ frame, mask }) => typeof frame.registerView + typeof mask.runDetect), "functionfunction");
  await finish(page);
});

// The static imports of every module of the page (import and export ... from), as files under desktop/ui.
function pageImports() {
  const root = path.join(REPO, "desktop/ui");
  const graph = new Map();
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const file = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(file);
      else if (entry.name.endsWith(".js")) {
        const source = fs.readFileSync(file, "utf8");
        const specifiers = [...source.matchAll(/^\s*(?:import|export)\b[^;"']*?\bfrom\s*["']([^"']+)["']/gm),
                            ...source.matchAll(/^\s*import\s*["']([^"']+)["']/gm)].map((m) => m[1]);
        graph.set(path.relative(root, file), specifiers.map((s) => path.relative(root, path.resolve(dir, s))));
      }
    }
  };
  walk(root);
  return graph;
}

test("the page's modules import one another without a circle", () => {
  const graph = pageImports();
  assert.ok(graph.get("views/document.js").includes("views/mask.js"), "the import reader finds the imports");
  for (const [file, deps] of graph) for (const dep of deps) assert.ok(graph.has(dep), `${file} imports ${dep}, which is not there`);
  // A depth-first walk: a module met again while it is still on the path closes a circle.
  const done = new Set();
  const visit = (file, trail) => {
    if (trail.includes(file)) assert.fail("an import circle: " + [...trail.slice(trail.indexOf(file)), file].join(" -> "));
    if (done.has(file)) return;
    for (const dep of graph.get(file)) visit(dep, [...trail, file]);
    done.add(file);
  };
  for (const file of graph.keys()) visit(file, []);
});

test("a tab shows its view and only that one; the mapping and the dictionary are fetched on every entry", async () => {
  const page = await openPage();
  await page.clearCalls();
  for (const view of ["batch", "restore", "dict", "mapping", "mask"]) {
    await page.click(`.tab[data-view="${view}"]`);
    await settles(() => visibleViews(page), ["view-" + view], "the view of the tab");
    const active = await page.$$eval(".tab.active", (ts) => ts.map((t) => t.dataset.view));
    assert.deepEqual(active, [view]);
    if (view === "mapping") await until(() => page.isVisible("#mappingBody table"), "the mapping table");
    await page.shot("view-" + view);
  }
  await page.click('.tab[data-view="mapping"]');
  await page.click('.tab[data-view="mapping"]');
  await until(async () => (await page.calls("mapping_rows")).length === 3, "three fetches of the mapping");
  assert.equal((await page.calls("get_dict")).length, 1);
  await finish(page);
});

test("the model pill follows the status: loading, ready, failed (clickable) and back", async () => {
  const page = await openPage();
  const status = await page.evaluate(() => window.quorl.invoke("status"));
  await until(async () => (await page.textContent("#modelText")) !== "模型加载中", "the first status answer");
  const pill = async () => ({
    text: await page.textContent("#modelText"),
    classes: await page.$eval("#modelPill", (p) => ["ok", "err", "clickable"].filter((c) => p.classList.contains(c))),
    title: await page.getAttribute("#modelPill", "title"),
  });
  const refresh = () => page.inPage(({ frame }) => frame.refreshStatus());
  const [maskKey, restoreKey] = status.shortcuts;

  // The first answer, whatever the test server's model did.
  if (status.model_error) assert.equal((await pill()).text, "模型加载失败，仅用规则识别");
  else if (status.model_ready) assert.deepEqual(await pill(), { text: "本地模型已就绪", classes: ["ok"], title: null });
  else assert.deepEqual(await pill(), { text: "模型加载中，先用规则识别", classes: [], title: null });
  assert.equal(await page.textContent("#shortcutHint"), `${maskKey} 剪贴板一键脱敏 · ${restoreKey} 一键还原`);
  const placeholder = await page.getAttribute("#src", "placeholder");
  assert.ok(placeholder.includes(`复制文字后按 ${maskKey}，`) && !placeholder.includes("⌥⌘Z"), placeholder);
  assert.equal(await page.textContent("#mapCount"), String(status.mapping_count));
  assert.equal(await page.textContent("#aboutVer"), "v" + status.version);

  // Later answers leave the shortcut labels alone.
  await page.fake("status", { value: { ...status, model_ready: true, model_error: null, mapping_count: 7, shortcuts: ["F1", "F2"] } });
  await refresh();
  assert.deepEqual(await pill(), { text: "本地模型已就绪", classes: ["ok"], title: null });
  assert.equal(await page.textContent("#mapCount"), "7");
  assert.equal(await page.textContent("#shortcutHint"), `${maskKey} 剪贴板一键脱敏 · ${restoreKey} 一键还原`);
  assert.equal(await page.getAttribute("#src", "placeholder"), placeholder);

  const failure = HOSTILE + "模型文件损坏";
  await page.fake("status", { value: { ...status, model_error: failure } });
  await refresh();
  assert.deepEqual(await pill(), {
    text: "模型加载失败，仅用规则识别",
    classes: ["err", "clickable"],
    title: failure + "\n（点一下复制错误信息，发给客服）",
  });
  await page.click("#modelPill");
  await settles(() => page.isVisible("#errModal"), true, "the error dialog");
  assert.equal(await page.textContent("#errText"), `岚雀书卫 v${status.version}\n${failure}`);
  await page.shot("status-model-error");
  await page.click('#errModal [data-close="errModal"]');
  assert.equal(await page.isVisible("#errModal"), false);

  await page.fake("status", { value: { ...status, model_ready: false, model_error: null } });
  await refresh();
  assert.deepEqual(await pill(), { text: "模型加载中，先用规则识别", classes: [], title: null });
  await page.click("#modelPill");
  assert.equal(await page.isVisible("#errModal"), false, "the pill without an error opens nothing");

  // An answer that comes after a later question's answer is old news: the start's own status answering
  // late must not take the error back.
  await page.evaluate((ready) => {
    window.__e2eFakes.set("status", { value: new Promise((release) => { window.__e2eLateStatus = () => release(ready); }) });
  }, { ...status, model_ready: true, model_error: null });
  const asked = (await page.calls("status")).length;
  const late = refresh();
  await until(async () => (await page.calls("status")).length > asked, "the late question asked");
  await page.fake("status", { value: { ...status, model_error: failure } });
  await refresh();
  await page.evaluate(() => window.__e2eLateStatus());
  await late;
  assert.deepEqual((await pill()).classes, ["err", "clickable"]);
  await finish(page);
});

// A shortcut that another program holds (another window of this application, when the desktop has no
// session bus to hand a second start over) is not advertised: the hint and the help say it.
test("shortcuts that could not be bound are named as taken, not advertised", async () => {
  const page = await openPage();
  // The first status names the bound shortcuts; it must have come before the taken ones are shown,
  // or it would overwrite them.
  await page.waitForFunction(() => document.getElementById("shortcutHint").textContent.includes("一键还原"));
  await page.inPage(({ frame }) => frame.showShortcuts(["Ctrl+Alt+M", "Ctrl+Alt+R"], ["Ctrl+Alt+M", "Ctrl+Alt+R"]));
  assert.equal(await page.textContent("#shortcutHint"), "Ctrl+Alt+M、Ctrl+Alt+R 被其他程序占用，这个窗口里用不了");
  assert.equal(await page.getAttribute("#shortcutHint", "title"),
               "快捷键 Ctrl+Alt+M、Ctrl+Alt+R 已被其他程序占用（可能已经开着一个岚雀书卫窗口，请用那个窗口）。");
  const placeholder = await page.getAttribute("#src", "placeholder");
  assert.ok(placeholder.endsWith("快捷键 Ctrl+Alt+M、Ctrl+Alt+R 被其他程序占用（可能已经开着一个岚雀书卫窗口），这个窗口里用不了。"),
            placeholder);
  assert.ok(!placeholder.includes("剪贴板里就变成脱敏后的版本"), placeholder);
  await finish(page);
});

// Another start of the application hands its file to this window: the core keeps it as the pending
// file and says so; the page brings the masking view forward and opens it.
test("a file handed over by another start is opened in the masking view", async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "quorl-handed-"));
  const file = path.join(dir, "交接.txt");
  fs.writeFileSync(file, "联系人张三，手机 13812345678。\n");
  const page = await openPage();
  await page.click('.tab[data-view="batch"]');
  await page.fake("take_pending_file", { value: file });
  await page.event("pending-file");
  await until(async () => (await page.calls("open_path")).length === 1, "the file opened");
  assert.deepEqual(await page.calls("open_path"), [{ path: file }]);
  await settles(() => page.isVisible("#view-mask"), true, "the masking view");
  await until(async () => (await page.textContent("#fileBar .file-name")) === "交接.txt", "the file bar");
  fs.rmSync(dir, { recursive: true, force: true });
  await finish(page);
});

test("the model-status event refreshes the status and detects the source text again", async () => {
  const page = await openPage();
  await page.fill("#src", "张三的手机号是13812345678。");
  await until(async () => (await page.calls("detect")).length === 1, "the first detection");
  await page.clearCalls();
  await page.event("model-status");
  await until(async () => (await page.calls("status")).length >= 1 && (await page.calls("detect")).length === 1,
              "a status call and a new detection");
  assert.deepEqual(await page.calls("detect"), [{ text: "张三的手机号是13812345678。" }]);
  await finish(page);
});

test("an update found at start shows the update pill, which opens the about dialog", async () => {
  const page = await openPage();
  const settings = {
    auto_update: true, disabled_kinds: [], scheme: "general", style: "Placeholder", whitelist: "", custom_rules: [],
    my_schemes: [], strict: false, known_kinds: [], auto_report: true,
  };
  await page.fake("get_settings", { value: settings });
  await page.fake("check_update", { value: { current: "0.9.2", version: "1.0.0", notes: "修复问题" } });
  await until(() => page.isVisible("#updatePill"), "the update pill");
  assert.equal(await page.textContent("#updatePill"), "有新版本 1.0.0");
  assert.equal(await page.getAttribute("#updatePill", "title"), "点击查看更新内容");
  await page.shot("status-update");
  // The automatic check also offers the new version; "稍后提醒" puts the offer aside.
  await until(() => page.isVisible("#updateModal"), "the new-version prompt");
  await page.click("#laterBtn");
  await page.click("#updatePill");
  await settles(() => page.isVisible("#aboutModal"), true, "the about dialog");
  await page.mouse.click(5, 5); // on the veil
  assert.equal(await page.isVisible("#aboutModal"), false);
  await finish(page);
});

test("notices: one at a time, a new one restarts the timer, errors lose a leading Error: and stay 7 s", async () => {
  const page = await openPage({ clock: true });
  await page.inPage(({ frame }) => frame.toast("第一条"));
  await page.clock.runFor(1000);
  await page.inPage(({ frame }) => frame.toast("第二条", 3000));
  assert.equal(await toastText(page), "第二条");
  await page.clock.runFor(1500); // past the first notice's 2.2 s
  assert.equal(await toastShown(page), true);
  await page.clock.runFor(1400);
  assert.equal(await toastShown(page), true);
  await page.clock.runFor(200);
  assert.equal(await toastShown(page), false);

  const cases = [
    ["Error: 文件打不开", "文件打不开"],
    ["Error:   有空格", "有空格"],
    ["Error:紧挨着", "紧挨着"],
    ["error: 小写不算", "error: 小写不算"],
    ["打开失败 Error: 在中间", "打开失败 Error: 在中间"],
    ["没有前缀的消息", "没有前缀的消息"],
  ];
  for (const [given, shown] of cases) {
    await page.inPage(({ frame }, m) => frame.toastError(m), given);
    assert.equal(await toastText(page), shown, given);
  }
  await page.inPage(({ frame }) => frame.toastError(new TypeError("类型不对")));
  assert.equal(await toastText(page), "TypeError: 类型不对");
  await page.inPage(({ frame }) => frame.toastError(new Error("一个 Error 对象")));
  assert.equal(await toastText(page), "一个 Error 对象");
  await page.clock.runFor(6900);
  assert.equal(await toastShown(page), true);
  await page.clock.runFor(200);
  assert.equal(await toastShown(page), false);

  await page.event("clipboard-action", { action: "mask", count: 2, ok: true, message: "已脱敏 2 处，可以粘贴了" });
  assert.equal(await toastText(page), "已脱敏 2 处，可以粘贴了");
  await page.shot("notice");
  await page.event("ocr-progress", [2, 5]);
  assert.equal(await toastText(page), "正在识别扫描件：第 2 / 5 页…");
  await page.event("ocr-progress", [1, 1]);
  assert.equal(await toastText(page), "正在识别图片里的文字…");
  await page.clock.runFor(59000);
  assert.equal(await toastShown(page), true, "the recognition notice stays 60 s");
  await page.clock.runFor(2000);
  assert.equal(await toastShown(page), false);
  await finish(page);
});

test("script errors are reported once per message and at most 31; a command's message string is not", async () => {
  const page = await openPage();
  await page.clearCalls();
  const reports = async () => (await page.calls("log_client_error")).map((a) => a.message);

  // The page's own listeners run before the test's, which tell when every error was raised.
  await page.inPage(({ frame }) => {
    window.__rejected = [];
    window.addEventListener("unhandledrejection", (e) => window.__rejected.push(e.reason));
    for (let i = 0; i < 3; i++) setTimeout(() => { throw new Error("同一个错误"); });
    setTimeout(() => { window.__thrown = true; });
    frame.call("no_such_command"); // rejected with the core's message string, caught by nobody
    Promise.reject("给用户看的消息");
  });
  await until(() => page.evaluate(() => window.__thrown === true && window.__rejected.length === 2),
              "the errors thrown and both messages rejected");
  const [first, ...rest] = await reports();
  assert.deepEqual(rest, []);
  assert.match(first, /同一个错误 @ [^ ]*:\d+:\d+$/);

  await page.evaluate(() => {
    Promise.reject(new TypeError("坏了"));
    Promise.reject({ code: 1 });
    Promise.reject(new Error("长".repeat(400)));
  });
  await until(async () => (await reports()).length === 4, "three more reports");
  const [, typeError, plain, long] = await reports();
  assert.match(typeError, /^未处理的错误：坏了 @ \S/);
  assert.ok(!typeError.includes("\n"));
  assert.equal(plain, "未处理的错误：[object Object]");
  assert.equal(long, ("未处理的错误：" + "长".repeat(400)).slice(0, 300));

  await page.evaluate(() => {
    for (let i = 0; i < 40; i++) setTimeout(() => { throw new Error("错误 " + i); });
    setTimeout(() => { window.__thrown40 = true; });
  });
  await until(() => page.evaluate(() => window.__thrown40 === true), "the forty errors thrown");
  assert.equal((await reports()).length, 31, "no report after 31 distinct messages");
  await finish(page, { scriptErrors: true });
});

test("a message cut at 300 units never splits a character", async () => {
  const page = await openPage();
  await page.clearCalls();
  await page.evaluate(() => {
    Promise.reject(new Error("x".repeat(292) + "😀😀😀"));
  });
  await until(async () => (await page.calls("log_client_error")).length === 1, "the report");
  const [{ message }] = await page.calls("log_client_error");
  assert.equal(message, "未处理的错误：" + "x".repeat(292));
  await finish(page, { scriptErrors: true });
});

function fixtures() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "quorl-drop-"));
  const write = (name, text) => {
    const file = path.join(dir, name);
    fs.writeFileSync(file, text);
    return file;
  };
  return {
    dir,
    a: write("甲.txt", "张三的手机号是13812345678。"),
    b: write("乙.txt", "李四住在北京市朝阳区建国路88号。"),
    c: write("丙.txt", "没有敏感信息。"),
    hostile: write(HOSTILE + ".txt", "王五的邮箱是wangwu@example.com。"),
    missing: path.join(dir, "不存在.txt"),
  };
}

// What the core answers for a plain-text fixture.
const fileInfo = (file) => ({
  name: path.basename(file), kind: "文本", text: fs.readFileSync(file, "utf8"), converted_from: null,
  export_ext: "txt", ocr: false, redactable: false, pages: [],
});
const batchFile = (file) => ({ path: file, name: path.basename(file), rel: "", kind: "文本", size: fs.statSync(file).size });

test("a drag shows the overlay with the active view's line; a drop reaches the view that is showing", async () => {
  const f = fixtures();
  const page = await openPage();
  const overlay = async () => ({
    shown: await page.isVisible("#dropHint"),
    dragging: await page.$eval("body", (b) => b.classList.contains("dragging")),
    sub: await page.textContent("#dropSub"),
  });
  const hint = "支持 Word、Excel、PPT（含旧版）、PDF（含扫描件）、图片和文本文件";

  // Masking view: only the first path is opened.
  await page.event("drag-enter");
  assert.deepEqual(await overlay(), { shown: true, dragging: true, sub: hint });
  await page.shot("drop-overlay-mask");
  await page.event("drag-leave");
  assert.equal((await overlay()).shown, false);
  await page.event("drag-enter");
  await page.fakeUntilBuilt("open_path", { path: f.missing }, { value: fileInfo(f.a) });
  await page.clearCalls();
  await page.event("drag-drop", { paths: [f.a, f.b, f.c] });
  assert.equal((await overlay()).shown, false);
  await until(async () => (await page.inputValue("#src")) === "张三的手机号是13812345678。", "the opened file's text");
  assert.deepEqual(await page.calls("open_path"), [{ path: f.a }]);

  // Batch view: every path goes to the list; a drop without paths changes nothing.
  await page.click('.tab[data-view="batch"]');
  await page.event("drag-enter");
  assert.equal((await overlay()).sub, "添加到批量列表（可以一次拖多个文件或文件夹）");
  assert.equal(await page.$eval("#batchEmpty", (e) => getComputedStyle(e).borderTopColor), "rgb(24, 24, 27)");
  await page.fakeUntilBuilt("batch_expand", { paths: [f.missing] }, { value: [f.a, f.b, f.hostile].map(batchFile) });
  await page.clearCalls();
  await page.event("drag-drop", { paths: [] });
  await page.event("drag-drop", {});
  await page.event("drag-drop", null);
  assert.deepEqual(await page.calls("batch_expand"), []);
  assert.equal(await page.isVisible("#batchEmpty"), true);
  await page.event("drag-drop", { paths: [f.a, f.b, f.hostile] });
  await until(() => page.isVisible("#batchWrap"), "the batch list");
  assert.deepEqual(await page.calls("batch_expand"), [{ paths: [f.a, f.b, f.hostile] }]);
  const listed = await page.textContent("#batchWrap");
  for (const name of ["甲.txt", "乙.txt", HOSTILE + ".txt"]) assert.ok(listed.includes(name), name);
  await page.shot("drop-batch");

  // Restore view: the first path is restored; a failure shows the core's message.
  await page.click('.tab[data-view="restore"]');
  await page.event("drag-enter");
  assert.equal((await overlay()).sub, "把占位符换回原文后另存（需要本次会话的映射表）");
  await page.clearCalls();
  await page.event("drag-drop", { paths: [f.missing, f.a] });
  await until(() => toastShown(page), "a notice");
  assert.deepEqual(await page.calls("restore_path"), [{ path: f.missing }]);
  const message = await toastText(page);
  assert.ok(message.length > 0 && !message.startsWith("Error:"), message);
  assert.deepEqual(await page.calls("log_client_error"), [], "a command's message is not a script error");
  // A file that holds a placeholder of this session: the core proposes the restored copy's name in a
  // save dialog.
  const restored = path.join(f.dir, HOSTILE + "（还原）.txt");
  await page.evaluate(() => window.quorl.invoke("reset_session"));
  const masked = await page.evaluate(() => window.quorl.invoke("commit", {
    text: "王五", spans: [{ start: 0, end: 2, kind: "Person", source: "Rule" }] }));
  fs.writeFileSync(f.hostile, masked + "的邮箱是wangwu@example.com。");
  await page.dialog({ path: restored });
  await page.event("drag-drop", { paths: [f.hostile] });
  await until(async () => (await toastText(page)).includes("保存为"), "the restore notice");
  assert.equal(await toastText(page), "已还原 1 处，保存为 " + path.basename(restored));
  assert.equal(fs.readFileSync(restored, "utf8"), "王五的邮箱是wangwu@example.com。");
  await page.shot("drop-restore");

  // Settings view: the file opens for masking, which comes forward.
  await page.click('.tab[data-view="dict"]');
  await page.fakeUntilBuilt("open_path", { path: f.missing }, { value: fileInfo(f.b) });
  await page.clearCalls();
  await page.event("drag-drop", { paths: [f.b] });
  await settles(() => visibleViews(page), ["view-mask"], "the masking view");
  await until(async () => (await page.inputValue("#src")) === "李四住在北京市朝阳区建国路88号。", "the second file's text");
  assert.deepEqual(await page.calls("open_path"), [{ path: f.b }]);
  await finish(page);
  fs.rmSync(f.dir, { recursive: true, force: true });
});

test("text from the user and the core is shown as text, never as markup", async () => {
  const page = await openPage();
  const before = "联系人";
  const text = before + HOSTILE + "，电话13812345678。";
  const start = [...before].length;
  const end = start + [...HOSTILE].length;
  await page.fake("detect", { value: [{ start, end, kind: "Custom", label: "自定义", source: "Rule", text: HOSTILE }] });
  await page.fill("#src", text);
  await until(async () => (await page.$$("#out .hit")).length === 1, "the highlighted hit");
  assert.equal(await page.$eval("#out .hit", (e) => e.firstChild.textContent), HOSTILE);
  assert.ok((await page.textContent("#out")).startsWith(before + HOSTILE));
  await page.shot("mask-hostile-text");
  await finish(page);
});

// The page names the kinds as the core does, asked for at start: it carries no table of labels.
test("the page's kind tables: the core's labels, six colour groups and the stated groupings", async () => {
  const page = await openPage();
  const kinds = await page.evaluate(() => window.quorl.invoke("kinds"));
  const core = Object.fromEntries(kinds);
  assert.equal(kinds.length, 44);
  assert.deepEqual(kinds[0], ["Person", "人名"]);
  const t = await page.inPage(({ frame }) => ({
    labels: frame.kindNames().map((k) => [k, frame.kindLabel(k)]), KIND_CLASS: frame.KIND_CLASS, SCOPE: frame.SCOPE,
    SCOPE_NAME: frame.SCOPE_NAME, SCOPE_TIP: frame.SCOPE_TIP, MARK_GROUPS: frame.MARK_GROUPS,
    RULE_KINDS: frame.RULE_KINDS, SOURCE_LABEL: frame.SOURCE_LABEL, fallback: [frame.kindLabel("NoSuchKind"), frame.kindClass("NoSuchKind")],
    chooser: [...document.querySelectorAll("#markKind option")].map((o) => [o.value, o.textContent]),
  }));
  assert.deepEqual(t.labels, kinds, "the page's names of the kinds, in the core's order");
  assert.deepEqual(t.chooser.filter(([k]) => k === "IdNumber" || k === "Custom"), [["IdNumber", core.IdNumber], ["Custom", core.Custom]]);
  assert.deepEqual(Object.keys(t.KIND_CLASS).sort(), Object.keys(core).sort());
  assert.deepEqual([...new Set(Object.values(t.KIND_CLASS))].sort(),
                   ["k-addr", "k-custom", "k-net", "k-num", "k-org", "k-person"]);
  assert.deepEqual(t.fallback, ["NoSuchKind", "k-custom"]);

  const scoped = t.SCOPE.flatMap((g) => g.kinds);
  assert.equal(t.SCOPE.length, 7);
  assert.equal(new Set(scoped).size, 39);
  assert.deepEqual(Object.keys(core).filter((k) => !scoped.includes(k)).sort(),
                   ["Account", "Custom", "Position", "Product", "Project"]);
  assert.deepEqual(Object.keys(t.SCOPE_TIP).sort(), ["Brand", "Domain", "Region"]);
  assert.deepEqual(t.SCOPE_NAME, { Region: "省市县" });

  const marked = t.MARK_GROUPS.flatMap((g) => g.kinds);
  assert.equal(marked.length, 44);
  assert.deepEqual([...marked].sort(), Object.keys(core).sort());
  assert.deepEqual(t.MARK_GROUPS.at(-1), { name: null, kinds: ["Custom"] });

  assert.equal(new Set(t.RULE_KINDS).size, 18);
  assert.ok(t.RULE_KINDS.every((k) => k in core));
  assert.equal(t.RULE_KINDS[0], "Custom");
  assert.deepEqual(t.SOURCE_LABEL, { Rule: "规则", Ner: "模型", Dict: "名录", User: "词库", Unsure: "拿不准" });
  await finish(page);
});

// The script sources of the page, each as [file, text] (desktop/ui, every .js file).
function pageSources() {
  const root = path.join(REPO, "desktop/ui");
  const out = [];
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const file = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(file);
      else if (entry.name.endsWith(".js")) out.push([path.relative(root, file), fs.readFileSync(file, "utf8")]);
    }
  };
  walk(root);
  return out;
}

// The core owns the placeholder grammar and the kinds' labels: the page restores through
// "restore_segments" and names kinds from "kinds". A pattern of placeholders (a bracket of either
// width before digits) or a table of the core's labels in the page's code would be a second copy that
// can go out of step, as the restore view's own pattern once did.
test("the page holds no second placeholder pattern and no table of the kinds' labels", async () => {
  const page = await openPage();
  const labels = (await page.evaluate(() => window.quorl.invoke("kinds"))).map((k) => k[1]);
  await page.close();
  // A placeholder pattern: an opening bracket of placeholders, then (in the same expression) a digit
  // class: /[[【［]\s*…(\d+)…/ in a regular expression literal or a string for RegExp.
  const bracketThenDigits = /(?:【|［|\\uFF3B|\\u3010)[^\n]{0,80}?\\d/;
  // A table of labels: several of the core's labels as string literals in one file.
  const literal = /"((?:[^"\\\n]|\\.)*)"|'((?:[^'\\\n]|\\.)*)'/g;
  const cases = [
    ["a placeholder pattern", "const P = /[[【［]\\s*([\\p{Script=Han}A-Za-z]+?)\\s*(\\d+)\\s*[\\]】］]/gu;", true],
    ["a pattern for RegExp", 'new RegExp("[\\\\[【［]\\\\s*(\\\\d+)")', true],
    ["a notice with brackets", 'toast("替换文字不要用【】开头")', false],
  ];
  for (const [what, source, found] of cases) assert.equal(bracketThenDigits.test(source), found, what);
  const tables = [];
  for (const [file, source] of pageSources()) {
    for (const line of source.split("\n")) {
      if (bracketThenDigits.test(line)) tables.push(file + ": a placeholder pattern: " + line.trim());
    }
    const found = new Set();
    for (const m of source.matchAll(literal)) {
      const text = m[1] ?? m[2];
      if (labels.includes(text)) found.add(text);
    }
    if (found.size >= 3) tables.push(file + ": the kinds' labels " + [...found].join("、"));
  }
  assert.deepEqual(tables, []);
});
