// The restore and mapping views, as a user drives them: mask and copy a text, paste an AI reply that
// writes the placeholders in the bracket forms the engine accepts, get the real values back, turn one
// back and copy; save the mapping, empty it, load it again and restore once more.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";

import { openPage, settles, until } from "./lib.mjs";

const SOURCE = "张三的手机号是13812345678，邮箱zhang@example.com。";

async function finish(page) {
  assert.deepEqual(await page.violations(), [], "the security policy refused something");
  assert.deepEqual(await page.scriptErrors(), [], "the page raised script errors");
  await page.close();
}

async function post(page, route, body) {
  const response = await fetch(new URL("__quorl/" + route, page.url()), { method: "POST", body: JSON.stringify(body) });
  return response.json();
}

async function clipboard(page) {
  const response = await fetch(new URL("__quorl/clipboard", page.url()));
  return (await response.json()).text;
}

const toastText = (page) => page.textContent("#toast");
const restored = (page) => page.textContent("#restored");
const info = (page) => page.textContent("#restoreInfo");
const mapRows = (page) => page.$$eval("#mapTable tbody tr", (rows) => rows.map((r) => [...r.cells].map((c) => c.textContent)));

// Masks SOURCE in the masking view and copies it, as the user would; answers the masked text.
async function maskAndCopy(page) {
  await page.evaluate(() => window.quorl.invoke("reset_session"));
  await page.click('.tab[data-view="mask"]');
  await page.fill("#src", SOURCE);
  await page.locator("#out .hit", { hasText: "zhang@example.com" }).first().waitFor();
  await page.click("#copyBtn");
  await until(async () => (await toastText(page)).startsWith("已复制"), "the copy notice");
  const masked = await clipboard(page);
  for (const placeholder of ["[人名1]", "[手机号1]", "[邮箱1]"]) assert.ok(masked.includes(placeholder), masked);
  return masked;
}

async function typeReply(page, text) {
  await page.fill("#reply", text);
  await until(async () => (await info(page)) !== "" && (await page.isEnabled("#copyRestored")), "the restored reply");
}

test("a pasted reply is restored live in every bracket form; unknown placeholders stay as written", async () => {
  const page = await openPage();
  const masked = await maskAndCopy(page);
  await page.click('.tab[data-view="restore"]');
  assert.equal(await restored(page), "还原结果会出现在这里。");
  assert.equal(await page.isEnabled("#copyRestored"), false);

  // The masked text itself comes back whole.
  await typeReply(page, masked);
  await until(async () => (await restored(page)) === SOURCE, "the masked text restored");
  assert.equal(await info(page), "已还原 3 处");

  const forms = ["[人名1]", "【人名1】", "［人名 1］", "[ 人名1 ]", "【人名 1]", "［ 人名 1 】"];
  for (const form of forms) {
    await typeReply(page, `请转告${form}，明天开会。`);
    await until(async () => (await restored(page)) === "请转告张三，明天开会。", form);
    assert.equal(await info(page), "已还原 1 处", form);
  }

  // A placeholder the mapping does not know, and one with a full-width digit (no placeholder at all).
  await typeReply(page, "[人名9]和[人名１]都不是张三，[邮箱1]才是邮箱。");
  await until(async () => (await restored(page)) === "[人名9]和[人名１]都不是张三，zhang@example.com才是邮箱。", "the unknown placeholder");
  assert.equal(await info(page), "已还原 1 处，1 处在映射表里找不到");
  await page.shot("restore-view");
  await finish(page);
});

test("a restored value turned back stays a placeholder in the copy; editing the reply forgets the choice", async () => {
  const page = await openPage();
  await maskAndCopy(page);
  await page.click('.tab[data-view="restore"]');
  const reply = "一：[人名1]；二：【手机号1】；三：［邮箱1］。";
  await typeReply(page, reply);
  await until(async () => (await info(page)) === "已还原 3 处", "three values");
  const second = page.locator("#restored .ph-on").nth(1);
  assert.equal(await second.getAttribute("title"), "【手机号1】，点击改回占位符");
  await second.click();
  assert.equal(await info(page), "已还原 2 处，1 处保留占位符");
  assert.equal(await page.locator("#restored .ph-off").getAttribute("title"), "点击还原");
  assert.equal(await restored(page), "一：张三；二：【手机号1】；三：zhang@example.com。");
  await page.shot("restore-turned-back");

  await page.click("#copyRestored");
  await until(async () => (await clipboard(page)) === "一：张三；二：【手机号1】；三：zhang@example.com。", "the copy");
  await until(async () => (await toastText(page)) === "已复制（1 处保留占位符）", "the copy notice");

  // Clicking the turned-back placeholder restores it again.
  await page.locator("#restored .ph-off").click();
  assert.equal(await info(page), "已还原 3 处");
  await page.locator("#restored .ph-on").first().click();
  await page.fill("#reply", reply + " ");
  await until(async () => (await info(page)) === "已还原 3 处", "the choice forgotten after an edit");
  await page.click("#copyRestored");
  await until(async () => (await clipboard(page)) === "一：张三；二：13812345678；三：zhang@example.com。 ", "the full copy");
  await until(async () => (await toastText(page)) === "已复制还原后的文本", "the copy notice");

  // A blank reply shows the empty result again.
  await page.fill("#reply", "  \n");
  await until(async () => (await restored(page)) === "还原结果会出现在这里。", "the empty result");
  assert.equal(await page.isEnabled("#copyRestored"), false);
  assert.equal(await info(page), "");
  await finish(page);
});

test("a placeholder that a later masked text also held is restored but marked as maybe the user's own", async () => {
  const page = await openPage();
  await maskAndCopy(page);
  // The user's draft holds [人名1] as they wrote it, after the session gave it to 张三.
  await page.click('.tab[data-view="mask"]');
  await page.fill("#src", "我在草稿里写了[人名1]，新号码是13900001111。");
  await page.locator("#out .hit", { hasText: "13900001111" }).first().waitFor();
  await page.click("#copyBtn");
  await until(async () => (await clipboard(page)) === "我在草稿里写了[人名1]，新号码是[手机号2]。", "the draft masked");

  await page.click('.tab[data-view="restore"]');
  await typeReply(page, "请转告[人名1]，新号码[手机号2]。");
  await until(async () => (await restored(page)) === "请转告张三，新号码13900001111。", "the reply restored");
  assert.equal(await info(page), "已还原 2 处；其中 1 处可能是你自己写的占位符，请核对");
  const marked = page.locator("#restored .ph-doubt");
  assert.equal(await marked.count(), 1);
  assert.equal(await marked.textContent(), "张三");
  assert.equal(await marked.getAttribute("title"), "可能是你自己写的占位符：[人名1]，点击改回占位符");
  await page.shot("restore-maybe-own-placeholder");

  // Turned back, it stays as written in the copy.
  await marked.click();
  assert.equal(await info(page), "已还原 1 处，1 处保留占位符");
  await page.click("#copyRestored");
  await until(async () => (await clipboard(page)) === "请转告[人名1]，新号码13900001111。", "the copy");
  await finish(page);
});

test("the mapping is saved, emptied and loaded again; the reply is restored from the loaded file", async () => {
  const page = await openPage();
  await maskAndCopy(page);
  await page.click('.tab[data-view="mapping"]');
  await until(async () => (await mapRows(page)).length === 3, "the three pairs");
  assert.deepEqual((await mapRows(page)).map((r) => r[1]).sort(), ["13812345678", "zhang@example.com", "张三"].sort());
  await settles(() => page.textContent("#mapCount"), "3", "the mapping count");
  assert.ok((await page.textContent(".map-note")).startsWith("映射表用来把 AI 回复里的占位符换回原文"));
  await page.shot("mapping-view");

  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "quorl-map-"));
  const file = path.join(dir, "案子.qlmap");
  await page.dialog({ path: file });
  await page.click("#exportMapBtn");
  await until(async () => (await toastText(page)) === "映射表已保存：案子.qlmap", "the save notice");
  assert.equal(JSON.parse(fs.readFileSync(file, "utf8")).entries["[人名1]"], "张三");

  await page.click("#resetMapBtn");
  await until(async () => (await toastText(page)) === "映射表已清空", "the empty notice");
  assert.deepEqual(await mapRows(page), [["还没有脱敏记录"]]);
  await until(async () => (await page.textContent("#mapCount")) === "0", "the count after emptying");

  // Against the empty mapping nothing is restored, and the view says why and offers the file.
  await page.click('.tab[data-view="restore"]');
  await typeReply(page, "[人名1]的邮箱是【邮箱1】。");
  await until(async () => (await info(page)).startsWith("映射表是空的"), "nothing to restore");
  assert.equal(await info(page), "映射表是空的（关闭应用后映射表就清空了），2 处占位符没法还原。导入当时保存的映射表即可还原");
  assert.equal(await restored(page), "[人名1]的邮箱是【邮箱1】。");
  assert.equal(await page.isVisible("#restoreImportBtn"), true);
  await page.shot("restore-empty-mapping");

  // A cancelled dialog changes nothing; the file brings the pairs back and the reply follows at once.
  await page.click('.tab[data-view="mapping"]');
  await page.dialog({ paths: [] });
  await page.click("#importMapBtn");
  await page.click('.tab[data-view="restore"]');
  await page.dialog({ path: file });
  await page.click("#restoreImportBtn");
  await until(async () => (await toastText(page)) === "已导入 3 条，可以还原以前的占位符了", "the import notice");
  await until(async () => (await restored(page)) === "张三的邮箱是zhang@example.com。", "the reply restored after the import");
  assert.equal(await info(page), "已还原 2 处");
  assert.equal(await page.isVisible("#restoreImportBtn"), false);
  await page.click('.tab[data-view="mapping"]');
  await until(async () => (await mapRows(page)).length === 3, "the pairs loaded");
  fs.rmSync(dir, { recursive: true, force: true });
  await finish(page);
});

test("the clipboard shortcut masks into the same mapping that the restore view reads", async () => {
  const page = await openPage();
  await page.evaluate(() => window.quorl.invoke("reset_session"));
  await post(page, "clipboard", { text: "李四的手机号是13900001111。" });
  await post(page, "shortcut", { key: "M" });
  await until(async () => (await toastText(page)) === "已脱敏 2 处，直接粘贴给 AI", "the shortcut's notice");
  assert.equal(await clipboard(page), "[人名1]的手机号是[手机号1]。");
  await page.click('.tab[data-view="restore"]');
  await typeReply(page, "【人名1】的手机号是[手机号 1]");
  await until(async () => (await restored(page)) === "李四的手机号是13900001111", "the shortcut's values restored");
  await finish(page);
});

// The restore view and the clipboard shortcut restore through one function of the core: each shape
// of reply comes back the same from both, the user's own replacement texts included.
test("the restore view restores every shape of reply exactly as the clipboard shortcut does", async () => {
  const page = await openPage();
  await page.evaluate(async () => {
    await window.quorl.invoke("reset_session");
    const text = "李秀英和张三的手机号是13812345678。";
    const spans = [[0, 3, "Person"], [4, 6, "Person"], [11, 22, "Phone"]]
      .map(([start, end, kind]) => ({ start, end, kind, source: "Rule" }));
    await window.quorl.invoke("commit", { text, spans });
    await window.quorl.invoke("set_replacement", { kind: "Person", original: "李秀英", replacement: "员工甲" });
  });
  const notices = async () => (await fetch(new URL("__quorl/notifications", page.url())).then((r) => r.json())).length;
  const shapes = [
    ["员工甲明天到岗", "李秀英明天到岗"],
    ["请【人名 2】联系员工甲：[手机号 1]", "请张三联系李秀英：13812345678"],
    ["[人名1]就是员工甲，员工甲员工甲", "李秀英就是李秀英，李秀英李秀英"],
    ["[人名9]和[人名２]不在映射表里", "[人名9]和[人名２]不在映射表里"],
    ["［ 人名 2 ］的电话【手机号1]", "张三的电话13812345678"],
    ["一段没有占位符的话", "一段没有占位符的话"],
  ];
  await page.click('.tab[data-view="restore"]');
  for (const [reply, expected] of shapes) {
    await page.fill("#reply", reply);
    await until(async () => (await restored(page)) === expected, "the view's restore of " + reply);
    const before = await notices();
    await post(page, "clipboard", { text: reply });
    await post(page, "shortcut", { key: "R" });
    await until(async () => (await notices()) > before, "the shortcut's notice for " + reply);
    assert.equal(await clipboard(page), expected, "the shortcut's restore of " + reply);
  }
  // The changed replacement is marked as restored, with what the reply wrote in its title.
  await page.fill("#reply", "员工甲明天到岗");
  await until(async () => (await info(page)) === "已还原 1 处", "the count");
  assert.equal(await page.locator("#restored .ph-on").getAttribute("title"), "员工甲，点击改回占位符");
  // A placeholder the mapping does not know is marked, not only counted.
  await page.fill("#reply", "[人名9]和[人名2]");
  await until(async () => (await info(page)) === "已还原 1 处，1 处在映射表里找不到", "the unknown placeholder");
  assert.equal(await page.locator("#restored .ph-missing").textContent(), "[人名9]");
  await page.shot("restore-changed-replacement");
  await finish(page);
});

// Emptying the mapping takes its values off the restore view at once; what is copied then holds none.
test("emptying the mapping leaves no real value in the restore view", async () => {
  const page = await openPage();
  const masked = await maskAndCopy(page);
  await page.click('.tab[data-view="restore"]');
  await typeReply(page, masked);
  await until(async () => (await restored(page)) === SOURCE, "the restored reply");
  await page.click('.tab[data-view="mapping"]');
  await page.click("#resetMapBtn");
  await until(() => askShown(page), "the emptying question");
  await page.click("#askDiscard");
  await until(async () => (await toastText(page)) === "映射表已清空", "the empty notice");
  const values = ["张三", "13812345678", "zhang@example.com"];
  const shown = await restored(page);
  assert.ok(values.every((v) => !shown.includes(v)), shown);
  await page.click('.tab[data-view="restore"]');
  await until(async () => (await info(page)).startsWith("映射表是空的"), "the reply read against the empty mapping");
  assert.equal(await restored(page), masked);
  await page.shot("restore-after-emptying");
  await page.click("#copyRestored");
  await until(async () => (await toastText(page)) === "已复制还原后的文本", "the copy notice");
  assert.equal(await clipboard(page), masked);
  await finish(page);
});

const askShown = (page) => page.isVisible("#askModal");
const askLines = (page) => page.$$eval("#askText li", (items) => items.map((li) => li.textContent));

// Closing the window and emptying the mapping both lose the only way back from the placeholders of
// what was sent: with entries that no file holds they ask first (save / discard / cancel).
test("closing and emptying ask before unsaved mapping entries are lost", async () => {
  const page = await openPage();
  await page.evaluate(() => window.quorl.invoke("reset_session"));
  await page.clearCalls();

  // Nothing to lose: the window closes at once.
  await page.event("close-requested");
  await until(async () => (await page.calls("quit")).length === 1, "the quit");
  assert.equal(await askShown(page), false);

  await maskAndCopy(page);
  await page.clearCalls();
  await page.event("close-requested");
  await until(() => askShown(page), "the closing question");
  assert.equal(await page.textContent("#askTitle"), "关闭岚雀书卫之前，要保存吗？");
  assert.deepEqual(await askLines(page), ["映射表里有 3 条还没保存到文件。关闭后映射表就清空了，AI 回复里的这些占位符将无法还原。"]);
  assert.deepEqual(await page.$$eval("#askModal .dialog-actions button", (bs) => bs.map((b) => b.textContent)),
                   ["不保存，直接关闭", "取消", "保存…"]);
  await page.shot("close-question");
  // A second request while the question shows asks nothing more; Escape (or 取消) keeps the window.
  await page.event("close-requested");
  await page.keyboard.press("Escape");
  await until(async () => !(await askShown(page)), "the question closed");
  assert.deepEqual(await page.calls("quit"), []);

  // 保存… with a cancelled file dialog keeps the window; with a file, saves it and then closes.
  await page.event("close-requested");
  await until(() => askShown(page), "the closing question again");
  await page.dialog({ paths: [] });
  await page.click("#askSave");
  await until(async () => (await page.calls("export_mapping")).length === 1, "the save dialog");
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "quorl-close-"));
  const file = path.join(dir, "关闭前.qlmap");
  // A request while the page still handles the last one is ignored: the question comes again once
  // that one has ended, and it ended without closing the window.
  await until(async () => {
    await page.event("close-requested");
    return askShown(page);
  }, "the closing question once more");
  assert.deepEqual(await page.calls("quit"), []);
  await page.dialog({ path: file });
  await page.click("#askSave");
  await until(async () => (await page.calls("quit")).length === 1, "the quit after saving");
  assert.equal(JSON.parse(fs.readFileSync(file, "utf8")).entries["[人名1]"], "张三");

  // Saved: the next close asks nothing, and neither does emptying.
  // The request that saved may still be ending (its quit answered later): a request until then is
  // ignored, so it is sent again until one is taken.
  await page.clearCalls();
  await until(async () => {
    if ((await page.calls("quit")).length > 0) return true;
    await page.event("close-requested");
    return (await page.calls("quit")).length > 0;
  }, "the quit without a question");
  assert.equal(await askShown(page), false);

  // Emptying after more masking: cancel keeps the mapping; 不保存，清空 empties it.
  await page.click('.tab[data-view="mask"]');
  await page.fill("#src", "李四的手机号是13900001111。");
  await page.locator("#out .hit", { hasText: "13900001111" }).first().waitFor();
  await page.click("#copyBtn");
  await until(async () => (await toastText(page)).startsWith("已复制"), "the second copy");
  await page.click('.tab[data-view="mapping"]');
  await page.click("#resetMapBtn");
  await until(() => askShown(page), "the emptying question");
  assert.equal(await page.textContent("#askTitle"), "清空映射表之前，要保存吗？");
  assert.deepEqual(await askLines(page), ["映射表里有 2 条还没保存到文件。清空后，AI 回复里的这些占位符就不能还原了。"]);
  await page.click("#askCancel");
  await until(async () => !(await askShown(page)), "the question closed");
  assert.deepEqual(await page.calls("reset_session"), []);
  assert.equal((await mapRows(page)).length, 5);
  await page.click("#resetMapBtn");
  await until(() => askShown(page), "the emptying question again");
  await page.click("#askDiscard");
  await until(async () => (await toastText(page)) === "映射表已清空", "the empty notice");
  assert.deepEqual(await mapRows(page), [["还没有脱敏记录"]]);
  fs.rmSync(dir, { recursive: true, force: true });
  await finish(page);
});
