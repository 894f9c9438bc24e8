// The batch view as a user meets it: drop a folder of mixed files, choose an output folder, start,
// watch the rows turn done (a damaged file shows its message), open a written copy; then stop a run
// part-way and start the rest again.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

import { openPage, settles, until } from "./lib.mjs";

const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
const OFFICE = path.join(REPO, "engine/tests/fixtures/office");

const DEFAULTS = {
  auto_update: true, disabled_kinds: ["Region"], scheme: "general", style: "Placeholder", whitelist: "",
  custom_rules: [], my_schemes: [], strict: false, known_kinds: ["Region"], auto_report: true,
};

async function freshPage() {
  const page = await openPage();
  await page.evaluate(async (settings) => {
    await window.quorl.invoke("save_settings", { settings });
    await window.quorl.invoke("save_dict", { text: "" });
    await window.quorl.invoke("reset_session");
  }, DEFAULTS);
  await page.click('.tab[data-view="batch"]');
  return page;
}

async function finish(page) {
  assert.deepEqual(await page.violations(), [], "the security policy refused something");
  assert.deepEqual(await page.scriptErrors(), [], "the page raised script errors");
  await page.close();
}

// A folder of mixed files: Word, Excel, PowerPoint, text in a sub-folder, and a damaged Word file.
function fixtures() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "quorl-batch-e2e-"));
  const src = path.join(dir, "案卷");
  fs.mkdirSync(path.join(src, "附件"), { recursive: true });
  fs.copyFileSync(path.join(OFFICE, "contract.docx"), path.join(src, "合同.docx"));
  fs.copyFileSync(path.join(OFFICE, "roster.xlsx"), path.join(src, "名册.xlsx"));
  fs.copyFileSync(path.join(OFFICE, "briefing.pptx"), path.join(src, "简报.pptx"));
  fs.writeFileSync(path.join(src, "坏的.docx"), "PK\x03\x04 not a package");
  fs.writeFileSync(path.join(src, "附件", "联系人.txt"), "联系人张三，手机 13812345678。\n");
  return { dir, src, out: path.join(dir, "输出") };
}

const rows = (page) => page.$$eval("#batchWrap tbody tr", (trs) => trs.map((tr) => ({
  name: tr.querySelector(".batch-name").textContent,
  rel: tr.querySelector(".rel") ? tr.querySelector(".rel").textContent : "",
  status: tr.querySelector("td.st").textContent,
  action: tr.querySelector("td.act").textContent,
})));

test("a dropped folder is masked into a chosen folder, row by row; a damaged file shows its message", async () => {
  const f = fixtures();
  const page = await freshPage();
  assert.equal(await page.isVisible("#batchEmpty"), true);
  assert.equal(await page.isDisabled("#batchStart"), true);

  await page.event("drag-drop", { paths: [f.src] });
  await until(async () => (await rows(page)).length === 5, "five rows");
  let listed = await rows(page);
  assert.deepEqual(listed.map((r) => r.name), ["合同.docx", "名册.xlsx", "坏的.docx", "简报.pptx", "联系人.txt"]);
  assert.deepEqual(listed.map((r) => r.rel), ["案卷", "案卷", "案卷", "案卷", "案卷/附件"]);
  assert.ok(listed.every((r) => r.status.startsWith("等待 · ") && r.action === "移除"), JSON.stringify(listed));
  assert.equal(await page.textContent("#batchStart"), "开始脱敏（5 个文件）");

  // The same folder again adds nothing.
  await page.event("drag-drop", { paths: [f.src] });
  await until(async () => (await page.textContent("#toast")) === "这些文件已经在列表里了", "the notice");

  // The output folder through the dialog; the chosen folder shows in the foot.
  await page.dialog({ path: f.out });
  await page.selectOption("#batchOutMode", "dir");
  await until(() => page.isVisible("#batchOutDir"), "the chosen folder");
  await settles(() => page.getAttribute("#batchOutDir", "title"), f.out, "the chosen folder's path");
  assert.equal(await page.$eval('#batchOutMode option[value="dir"]', (o) => o.textContent), "指定文件夹（点此更换）");
  await page.shot("batch-listed");

  await page.click("#batchStart");
  await until(async () => (await page.textContent("#batchInfo")).startsWith("完成"), "the end of the run");
  listed = await rows(page);
  const done = listed.filter((r) => r.status.startsWith("✓ 已脱敏"));
  const failed = listed.filter((r) => r.status.startsWith("✗ "));
  assert.equal(done.length, 4, JSON.stringify(listed));
  assert.deepEqual(failed.map((r) => r.name), ["坏的.docx"]);
  assert.ok(failed[0].status.length > 2, "the damaged file's message");
  assert.ok(done.every((r) => r.action === "显示"));
  assert.match(await page.textContent("#batchInfo"), /^完成 4 个文件，共脱敏 \d+ 处，1 个失败$/);
  assert.equal(await page.isVisible("#batchReveal"), true);
  assert.equal(await page.isDisabled("#batchStart"), true);
  await page.shot("batch-done");

  // The copies mirror the picked folder under the output folder; the sources are untouched.
  const contact = path.join(f.out, "案卷", "附件", "联系人（脱敏）.txt");
  assert.match(fs.readFileSync(contact, "utf8"), /^联系人\[人名\d+\]，手机 \[手机号\d+\]。\n$/);
  assert.ok(fs.existsSync(path.join(f.out, "案卷", "合同（脱敏）.docx")));
  assert.equal(fs.readFileSync(path.join(f.src, "附件", "联系人.txt"), "utf8"), "联系人张三，手机 13812345678。\n");

  // "显示" shows the copy's folder; the masked Word copy opens in the masking view without the phone.
  await page.fake("reveal", { value: null });
  await page.locator("#batchWrap tbody tr", { hasText: "联系人.txt" }).locator("button", { hasText: "显示" }).click();
  await until(async () => (await page.calls("reveal")).length === 1, "the reveal call");
  assert.deepEqual(await page.calls("reveal"), [{ path: contact }]);
  await page.click('.tab[data-view="mask"]');
  await page.event("drag-drop", { paths: [path.join(f.out, "案卷", "合同（脱敏）.docx")] });
  await until(async () => (await page.inputValue("#src")).includes("["), "the masked copy's text");
  const text = await page.inputValue("#src");
  assert.ok(!/1[3-9]\d{9}/.test(text), "no mobile number is left in the copy");

  // A new file after the run: done files leave the list, the failed one waits again.
  await page.click('.tab[data-view="batch"]');
  const extra = path.join(f.dir, "新.txt");
  fs.writeFileSync(extra, "李四 13900001111");
  await page.event("drag-drop", { paths: [extra] });
  await until(async () => (await rows(page)).length === 2, "the failed file and the new one");
  assert.deepEqual((await rows(page)).map((r) => r.name), ["坏的.docx", "新.txt"]);
  assert.equal(await page.textContent("#batchStart"), "开始脱敏（2 个文件）");
  fs.rmSync(f.dir, { recursive: true, force: true });
  await finish(page);
});

test("a row says what a copy left out: the picture of an embedded workbook", async () => {
  const page = await freshPage();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "quorl-batch-embedded-"));
  const source = path.join(dir, "嵌入.docx");
  fs.copyFileSync(path.join(OFFICE, "embedded.docx"), source);
  await page.event("drag-drop", { paths: [source] });
  await until(async () => (await rows(page)).length === 1, "the row");
  await page.click("#batchStart");
  await until(async () => (await page.textContent("#batchInfo")).startsWith("完成"), "the end of the run");
  const [row] = await rows(page);
  assert.match(row.status, /^✓ 已脱敏 \d+ 处/);
  assert.ok(row.status.includes("⚠ 副本里 1 个嵌入对象的预览图换成了空白图片：word/media/image1.emf"), row.status);
  assert.ok(fs.existsSync(path.join(dir, "嵌入（脱敏）.docx")));
  fs.rmSync(dir, { recursive: true, force: true });
  await finish(page);
});

test("stopping during the first file leaves the rest waiting, and they start again", async () => {
  const page = await freshPage();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "quorl-batch-stop-"));
  const files = [1, 2, 3, 4, 5].map((n) => {
    const file = path.join(dir, n + ".txt");
    fs.writeFileSync(file, "王五 13700001111\n");
    return file;
  });
  await page.event("drag-drop", { paths: files });
  await until(async () => (await rows(page)).length === 5, "five rows");

  // The core's run is played by the test: the page sees the events a real run sends.
  await page.fake("batch_start", { value: null });
  await page.fake("batch_cancel", { value: null });
  await page.click("#batchStart");
  await until(() => page.isVisible("#batchStop"), "the stop button");
  assert.equal(await page.textContent("#batchInfo"), "0 / 5");
  assert.equal(await page.textContent("#batchStart"), "正在处理…");
  assert.equal(await page.isDisabled("#batchAddFiles"), true);
  await page.event("batch-item", { index: 0, status: "running", count: 0, out: null, message: null, page: [2, 5], kinds: [] });
  assert.equal((await rows(page))[0].status, "正在识别扫描件 2 / 5 页…");
  await page.click("#batchStop");
  await settles(() => page.textContent("#batchInfo"), "当前文件处理完后停止", "the stop asked for");
  assert.equal(await page.isVisible("#batchStop"), false);
  const out = path.join(dir, "1（脱敏）.txt");
  await page.event("batch-item", { index: 0, status: "done", count: 2, out, message: null, page: null, kinds: [["人名", 1], ["手机号", 1]] });
  assert.equal((await rows(page))[0].status, "✓ 已脱敏 2 处人名 1 · 手机号 1");
  await page.event("batch-done", { done: 1, failed: 0, cancelled: true, total_spans: 2, out_dir: null });
  assert.equal(await page.textContent("#batchInfo"), "完成 1 个文件，共脱敏 2 处（已停止）");
  assert.equal(await page.textContent("#batchStart"), "开始脱敏（4 个文件）");
  await page.shot("batch-stopped");

  await page.clearCalls();
  await page.click("#batchStart");
  await until(async () => (await page.calls("batch_start")).length === 1, "the second start");
  const [args] = await page.calls("batch_start");
  assert.deepEqual(args, { files: files.slice(1).map((p) => ({ path: p, rel: "" })), outDir: "" });
  // Events of the second run are numbered from 0 again and land on the right rows.
  await page.event("batch-item", { index: 0, status: "error", count: 0, out: null, message: "打不开", page: null, kinds: [] });
  assert.equal((await rows(page))[1].status, "✗ 打不开");
  await page.event("batch-done", { done: 0, failed: 1, cancelled: true, total_spans: 0, out_dir: null });
  fs.rmSync(dir, { recursive: true, force: true });
  await finish(page);
});

test("cancelling the output dialog with no folder chosen before goes back to beside the sources", async () => {
  const page = await freshPage();
  await page.dialog({ paths: [] });
  await page.selectOption("#batchOutMode", "dir");
  await until(async () => (await page.inputValue("#batchOutMode")) === "beside", "the choice back");
  assert.equal(await page.isVisible("#batchOutDir"), false);
  await finish(page);
});
