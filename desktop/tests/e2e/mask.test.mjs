// The masking view: live detection, the on/off choice of hits, manual marks, undo and redo, the review
// list, own replacements, the whitelist, copying through "commit", and the two panes scrolling together.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";

import { openPage, settles, until } from "./lib.mjs";

const HOSTILE = '<img src=x onerror="window.__pwned=1">';

async function finish(page) {
  assert.equal(await page.evaluate(() => window.__pwned), undefined, "inserted text ran as markup");
  assert.equal(await page.locator('img[src="x"]').count(), 0, "inserted text became an element");
  assert.deepEqual(await page.violations(), [], "the security policy refused something");
  assert.deepEqual(await page.scriptErrors(), [], "the page raised script errors");
  await page.close();
}

// Every hit of the result pane as the user sees it.
const hits = (page) => page.$$eval("#out .hit", (els) => els.map((e) => ({
  text: e.firstChild.textContent,
  kind: [...e.classList].find((c) => c.startsWith("k-")),
  kept: e.classList.contains("kept"),
  unsure: e.classList.contains("unsure"),
  manual: e.hasAttribute("data-manual"),
  ph: e.querySelector(".ph") ? e.querySelector(".ph").textContent : null,
  title: e.getAttribute("title"),
})));

const hitNamed = (page, text) => page.locator("#out .hit", { hasText: text }).first();
const toastText = (page) => page.textContent("#toast");
const summary = (page) => page.$$eval("#summary > *", (els) => els.map((e) => e.textContent));

// Waits until the spans on the page belong to the text area's content and a preview is shown.
async function detected(page) {
  await until(() => page.inPage(({ mask }) => !!mask.session.preview &&
                                  mask.spansText === document.getElementById("src").value &&
                                  mask.session.text === mask.spansText),
              "the detection of the source text");
  // The detection can be done before its preview is drawn (the preview shown may still be the last
  // text's): ask for the preview of these hits and wait until it is drawn.
  await previewed(page);
}

// Waits for the answer of the newest preview (the page shows the newest request's answer).
async function previewed(page) {
  await page.inPage(({ mask }) => mask.updatePreview());
}

// The choices a snapshot holds, as plain values.
const choices = (page) => page.inPage(({ mask: { session: state } }) => ({
  manual: state.manual.map((m) => [m.start, m.end, m.kind, m.text]),
  kept: [...state.kept].sort(),
  unsureOn: [...state.unsureOn].sort(),
  masked: state.preview && state.preview.masked,
}));

async function clipboard(page) {
  const response = await fetch(new URL("__quorl/clipboard", page.url()));
  return (await response.json()).text;
}

async function freshSession(page) {
  await page.evaluate(() => window.quorl.invoke("reset_session"));
  await page.inPage(({ mask }) => mask.session.clearCustoms());
}

test("typed text is detected 220 ms after the last change; hits carry their kind's colour and placeholder", async () => {
  const page = await openPage({ clock: true });
  await freshSession(page);
  await page.clearCalls();
  const text = "张三的手机号是13812345678，邮箱zhang@example.com。😀";
  await page.fill("#src", "张三的手机号是");
  await page.clock.runFor(150);
  await page.fill("#src", text);
  await page.clock.runFor(200);
  assert.deepEqual(await page.calls("detect"), [], "no detection before the pause");
  await page.clock.runFor(30);
  assert.deepEqual(await page.calls("detect"), [{ text }]);
  await detected(page);
  assert.equal(await page.textContent("#charCount"), "40 字");
  const shown = await hits(page);
  const byText = Object.fromEntries(shown.map((x) => [x.text, x]));
  const cases = [["13812345678", "k-num", /^\[手机号\d+\]$/], ["zhang@example.com", "k-net", /^\[邮箱\d+\]$/]];
  for (const [value, kind, placeholder] of cases) {
    const hit = byText[value];
    assert.ok(hit, value + " is not highlighted");
    assert.deepEqual([hit.kind, hit.kept, hit.unsure, hit.manual], [kind, false, false, false], value);
    assert.match(hit.ph, placeholder);
    assert.equal(hit.title, `将替换为 ${hit.ph}，点击改为保留原文`);
  }
  const chips = await summary(page);
  assert.equal(chips[0], `共 ${shown.length} 处`);
  assert.ok(chips.includes("手机号 1") && chips.includes("邮箱 1"), chips.join(" | "));
  assert.equal(await page.isEnabled("#copyBtn"), true);

  // A change that raises no input event is caught by the poll.
  await page.clearCalls();
  await page.evaluate(() => { document.getElementById("src").value = "李四的邮箱是lisi@example.com。"; });
  await page.clock.runFor(500 + 220);
  assert.deepEqual(await page.calls("detect"), [{ text: "李四的邮箱是lisi@example.com。" }]);
  await finish(page);
});

test("a click keeps a hit and the preview follows; a second click masks it again", async () => {
  const page = await openPage();
  await freshSession(page);
  await page.fill("#src", "张三的手机号是13812345678，邮箱zhang@example.com。");
  await detected(page);
  await page.clearCalls();
  const before = (await hits(page)).length;
  await hitNamed(page, "13812345678").click();
  await until(async () => (await page.textContent("#summary")).includes(`共 ${before - 1} 处`), "one hit fewer");
  const phone = (await hits(page)).find((x) => x.text === "13812345678");
  assert.deepEqual([phone.kept, phone.ph, phone.title], [true, null, "已保留原文，点击恢复脱敏"]);
  const [sent] = await page.calls("preview");
  assert.ok(sent.spans.every((s) => s.kind !== "Phone"), "the kept hit is not sent");
  assert.deepEqual(Object.keys(sent.spans[0]), ["start", "end", "kind", "source"]);
  await page.click('#modeSwitch [data-mode="masked"]');
  const masked = await page.textContent("#out");
  assert.ok(masked.includes("13812345678") && !masked.includes("zhang@example.com"), masked);
  await page.click('#modeSwitch [data-mode="highlight"]');
  await page.shot("mask-kept-hit");
  await hitNamed(page, "13812345678").click();
  await until(async () => (await page.textContent("#summary")).includes(`共 ${before} 处`), "all hits again");
  await finish(page);
});

test("a choice belongs to the value: another text at the same offsets starts masked", async () => {
  const page = await openPage();
  await page.fill("#src", "张三的手机号是13812345678。");
  await detected(page);
  await hitNamed(page, "13812345678").click();
  await until(async () => (await hits(page)).some((x) => x.kept), "the kept phone");

  // Same offsets, another number: it is masked, and "commit" masks it.
  await page.fill("#src", "李四的手机号是13987654321。");
  await detected(page);
  const phone = (await hits(page)).find((x) => x.text === "13987654321");
  assert.equal(phone.kept, false, "the new number inherited the old one's choice");
  assert.ok((await page.inPage(({ mask }) => mask.activeSpans())).some((s) => s.kind === "Phone"));

  // The edit changed the kept value's own characters: its choice was dropped, and the user was told.
  assert.equal(await toastText(page), "有 1 处标记或「保留原文」的文字被改动，已取消这些选择");
  await page.fill("#src", "张三的手机号是13812345678。");
  await detected(page);
  assert.equal((await hits(page)).find((x) => x.text === "13812345678").kept, false);
  await finish(page);
});

test("a failed detection clears the hits, shows the error and copies nothing", async () => {
  const page = await openPage();
  await page.fill("#src", "张三的手机号是13812345678。");
  await detected(page);
  assert.ok((await hits(page)).length > 0);

  await page.fake("detect", { error: "Error: 识别引擎出错了" });
  await page.fill("#src", "王五的手机号是13900001111，身份证号码330106198506121237。");
  await until(async () => (await page.$$("#out .hit")).length === 0 && (await page.textContent("#out")).includes("识别引擎出错了"),
              "the error in place of the hits");
  assert.equal(await toastText(page), "识别引擎出错了");
  assert.deepEqual(await summary(page), ["识别失败"]);
  assert.equal(await page.isEnabled("#copyBtn"), false);
  assert.deepEqual(await page.inPage(({ mask }) => [mask.session.detected.length, mask.session.preview]), [0, null]);
  await page.shot("mask-detect-failed");
  await page.clearCalls();
  await page.inPage(({ mask }) => mask.copyMasked());
  assert.deepEqual(await page.calls("commit"), [], "a copy after a failed detection");

  await page.unfake("detect");
  await page.fill("#src", "王五的手机号是13900001111。");
  await detected(page);
  assert.ok((await hits(page)).some((x) => x.text === "13900001111"));
  assert.equal(await page.isEnabled("#copyBtn"), true);
  await finish(page);
});

test("copying sends the detected text to commit, puts its answer on the clipboard, and the mapping lists it", async () => {
  const page = await openPage();
  await freshSession(page);
  const text = "张三的手机号是13812345678，邮箱zhang@example.com。";
  await page.fill("#src", text);
  await detected(page);
  await page.clearCalls();
  await page.click("#copyBtn");
  await until(async () => (await toastText(page)).startsWith("已复制"), "the copy notice");
  const [args] = await page.calls("commit");
  assert.equal(args.text, text);
  const committed = await page.evaluate((a) => window.quorl.invoke("commit", a), args);
  assert.equal(await clipboard(page), committed);
  assert.ok(!committed.includes("13812345678") && !committed.includes("zhang@example.com"), committed);
  assert.equal(await toastText(page), `已复制脱敏文本（${args.spans.length} 处），可以粘贴给 AI 了`);
  assert.ok((await page.calls("status")).length >= 1, "the mapping count is refreshed");
  const pairs = await page.evaluate(() => window.quorl.invoke("mapping"));
  for (const [placeholder, value] of pairs) assert.ok(committed.includes(placeholder), placeholder + " " + value);
  const values = args.spans.map((s) => [...text].slice(s.start, s.end).join(""));
  assert.ok(values.includes("13812345678") && values.includes("zhang@example.com"), values.join(" "));
  assert.deepEqual(pairs.map((p) => p[1]).sort(), [...new Set(values)].sort());

  // Copying right after typing masks the new text, not the spans of the previous one.
  await page.clearCalls();
  await page.fill("#src", "新的一行：李四的手机号是13987654321。");
  await page.click("#copyBtn");
  await until(async () => (await page.calls("commit")).length === 1, "the second commit");
  const [second] = await page.calls("commit");
  assert.equal(second.text, "新的一行：李四的手机号是13987654321。");
  await until(async () => (await clipboard(page)) !== committed, "the second copy");
  assert.ok(!(await clipboard(page)).includes("13987654321"), await clipboard(page));
  await finish(page);
});

// The preview's numbers come from the session mapping, which other programs' shortcuts and batches
// change behind the view's back: what the preview shows is always what a copy gives.
test("after the clipboard shortcut masks into the mapping, the preview shows the numbers the copy uses", async () => {
  const page = await openPage();
  await freshSession(page);
  await page.fill("#src", "老周的手机号是13812345678。");
  await detected(page);
  const ph = (name) => page.$$eval("#out .hit", (els, n) => {
    const hit = els.find((e) => e.firstChild.textContent === n);
    return hit ? hit.querySelector(".ph").textContent : null;
  }, name);
  assert.equal(await ph("13812345678"), "[手机号1]");

  // Another program: a text with another phone number is copied and masked with Ctrl+Alt+M.
  const post = (route, body) => fetch(new URL("__quorl/" + route, page.url()), { method: "POST", body: JSON.stringify(body) });
  await post("clipboard", { text: "王芳的手机号是13900001111。" });
  await post("shortcut", { key: "M" });
  await until(async () => (await ph("13812345678")) === "[手机号2]", "the preview numbered after the shortcut");

  await page.click("#copyBtn");
  await until(async () => (await toastText(page)).startsWith("已复制"), "the copy notice");
  const copied = await clipboard(page);
  assert.ok(copied.includes("[手机号2]") && !copied.includes("[手机号1]"), copied);
  await until(async () => (await page.inPage(({ mask }) => mask.session.preview.masked)) === copied,
              "the preview and the copy agree");
  await finish(page);
});

test("the sample shows persons, numbers, an address, an e-mail and more, all highlighted", async () => {
  const page = await openPage();
  await page.click("#sampleBtn");
  await detected(page);
  const text = await page.inputValue("#src");
  assert.ok(text.endsWith("（以上为虚构示例）"));
  const shown = await hits(page);
  const found = new Map(shown.map((x) => [x.text, x]));
  for (const value of ["周明远", "林晓雯", "王建国", "139 5718 2046", "330106198506121237", "linxiaowen@example.com",
                       "linxw_2024", "6222 0212 3456 7894"]) {
    assert.ok(found.has(value) && !found.get(value).kept, "not highlighted: " + value);
  }
  const chips = (await summary(page)).join(" ");
  for (const label of ["人名", "机构", "地址", "手机号", "身份证", "银行卡", "邮箱", "微信号", "案号", "金额", "日期"]) {
    assert.ok(chips.includes(label), label + " missing from " + chips);
  }
  await page.shot("mask-sample");
  await page.click('#modeSwitch [data-mode="list"]');
  await page.shot("mask-sample-list");
  await page.click('#modeSwitch [data-mode="masked"]');
  await page.shot("mask-sample-masked");

  await page.click("#clearBtn");
  await until(async () => (await page.textContent("#charCount")) === "0 字", "the cleared text");
  assert.equal(await page.inputValue("#src"), "");
  assert.equal(await page.textContent("#out"), "识别出的敏感信息会在这里高亮。点击某一处可以改为保留原文。");
  assert.equal(await page.isEnabled("#copyBtn"), false);
  await finish(page);
});

// Selects the n-th occurrence (from 0) of a text in the source text area.
async function select(page, text, n = 0) {
  await page.evaluate(([t, i]) => {
    const src = document.getElementById("src");
    let at = -1;
    for (let k = 0; k <= i; k++) at = src.value.indexOf(t, at + 1);
    src.focus();
    src.setSelectionRange(at, at + t.length);
  }, [text, n]);
}

test("marking a selection: every occurrence with 所有相同处, one without; a mark hides what it overlaps", async () => {
  const page = await openPage();
  await page.fill("#src", "😀蓝鲸计划启动。蓝鲸计划由张三负责，手机13812345678；蓝鲸计划结束。");
  await detected(page);
  await page.selectOption("#markKind", "Project");
  await select(page, "蓝鲸计划", 1);
  await page.click("#markBtn");
  await until(async () => (await hits(page)).filter((x) => x.manual).length === 3, "three marks");
  assert.equal(await toastText(page), "已标记 3 处「蓝鲸计划」");
  const marks = await page.inPage(({ mask }) =>
    mask.session.manual.map((m) => [m.start, m.end, m.kind, m.source, m.text]));
  assert.deepEqual(marks, [[8, 12, "Project", "Dict", "蓝鲸计划"], [1, 5, "Project", "Dict", "蓝鲸计划"],
                           [32, 36, "Project", "Dict", "蓝鲸计划"]]);
  const marked = (await hits(page)).filter((x) => x.manual);
  assert.ok(marked.every((x) => x.kind === "k-org" && /^\[项目\d+\]$/.test(x.ph)), JSON.stringify(marked));

  // A mark over part of a detected hit hides the hit in every mode.
  await page.uncheck("#markAll");
  await page.selectOption("#markKind", "Custom");
  await page.inPage(({ frame }) => frame.toast(""));
  await select(page, "8123");
  await page.click("#markBtn");
  await until(async () => (await hits(page)).some((x) => x.text === "8123"), "the mark inside the phone");
  assert.equal(await toastText(page), "", "one mark, no notice");
  assert.ok(!(await hits(page)).some((x) => x.text === "13812345678"));
  await page.click('#modeSwitch [data-mode="list"]');
  assert.ok(!(await page.textContent("#out")).includes("13812345678"));
  await page.click('#modeSwitch [data-mode="highlight"]');

  // A new mark replaces an overlapping earlier one.
  await select(page, "138123");
  await page.click("#markBtn");
  await until(async () => (await hits(page)).some((x) => x.text === "138123"), "the wider mark");
  assert.ok(!(await hits(page)).some((x) => x.text === "8123"));

  // Notices of marking without a selection or on blanks.
  await page.evaluate(() => document.getElementById("src").setSelectionRange(2, 2));
  await page.click("#markBtn");
  assert.equal(await toastText(page), "先在左边选中要隐藏的文字");
  await page.fill("#src", "甲  乙");
  await detected(page);
  await page.evaluate(() => document.getElementById("src").setSelectionRange(1, 3));
  await page.click("#markBtn");
  assert.equal(await toastText(page), "选中的是空白");
  await finish(page);
});

test("marks and kept hits move with their text when it is edited; those whose own text changed are dropped and counted", async () => {
  const page = await openPage();
  const base = "合同编号甲乙丙丁在此，电话13812345678。";
  const dropNotice = (n) => `有 ${n} 处标记或「保留原文」的文字被改动，已取消这些选择`;
  const cases = [
    // [what, edited text, mark kept, phone kept, notice]
    ["an insertion above both", "新的合同编号甲乙丙丁在此，电话13812345678。", true, true, ""],
    ["a deletion above both", "合同甲乙丙丁在此，电话13812345678。", true, true, ""],
    ["a line added in front", "第一行\n" + base, true, true, ""],
    ["a change between them", "合同编号甲乙丙丁在这里，电话13812345678。", true, true, ""],
    ["a change after both", base + "另起一段。", true, true, ""],
    ["an insertion right before the mark", "合同编号：甲乙丙丁在此，电话13812345678。", true, true, ""],
    ["a change inside the mark", "合同编号甲乙X丁在此，电话13812345678。", false, true, dropNotice(1)],
    ["a change inside the kept number", "合同编号甲乙丙丁在此，电话13812345679。", true, false, dropNotice(1)],
    ["one edit across both", "合同编号甲乙丙，电话13812345670。", false, false, dropNotice(2)],
  ];
  for (const [what, edited, markStays, phoneKept, notice] of cases) {
    // A fresh start: a blank text clears every mark and choice.
    await page.fill("#src", "");
    await until(async () => (await page.textContent("#charCount")) === "0 字", "the cleared text");
    await page.fill("#src", base);
    await detected(page);
    await page.uncheck("#markAll");
    await select(page, "甲乙丙丁");
    await page.click("#markBtn");
    await until(async () => (await hits(page)).some((x) => x.manual), "the mark");
    await hitNamed(page, "13812345678").click();
    await until(async () => (await hits(page)).some((x) => x.text === "13812345678" && x.kept), "the kept phone");
    await page.inPage(({ frame }) => frame.toast(""));

    await page.fill("#src", edited);
    await detected(page);
    const shown = await hits(page);
    const marks = shown.filter((x) => x.manual).map((x) => x.text);
    assert.deepEqual(marks, markStays ? ["甲乙丙丁"] : [], what);
    const phone = shown.find((x) => /^1381234567\d$/.test(x.text));
    assert.ok(phone, what + ": the number is not highlighted");
    assert.equal(phone.kept, phoneKept, what);
    assert.equal(await toastText(page), notice, what);
    if (markStays) {
      // The mark moved with its characters: it still covers exactly them.
      const [mark] = await page.inPage(({ mask }) => mask.session.manual.map((m) => [m.start, m.end, m.text]));
      assert.equal([...edited].slice(mark[0], mark[1]).join(""), "甲乙丙丁", what);
    }
  }
  await page.shot("mask-marks-through-edit");
  await finish(page);
});

test("undo and redo restore the exact states, 100 steps deep; Ctrl+Z in the text area is the text's own", async () => {
  const page = await openPage();
  // Put in without an editing history of the text area's own, so that its Ctrl+Z below has nothing of
  // its own to undo and leaves the text as it is.
  await page.$eval("#src", (src) => {
    src.value = "张三的手机号是13812345678，邮箱zhang@example.com，王五也在。";
    src.dispatchEvent(new Event("input"));
  });
  await detected(page);
  assert.deepEqual([await page.isEnabled("#undoBtn"), await page.isEnabled("#redoBtn")], [false, false]);
  const states = [await choices(page)];
  const steps = [
    () => hitNamed(page, "13812345678").click(),
    async () => { await select(page, "王五"); await page.click("#markBtn"); },
    () => hitNamed(page, "zhang@example.com").click(),
    () => hitNamed(page, "王五").click(), // removes the manual mark
  ];
  for (const step of steps) {
    await step();
    await previewed(page);
    states.push(await choices(page));
  }
  assert.notDeepEqual(states[1], states[0]);
  assert.notDeepEqual(states[2], states[1]);
  for (let i = states.length - 2; i >= 0; i--) {
    await page.click("#undoBtn");
    await previewed(page);
    assert.deepEqual(await choices(page), states[i], "undo to state " + i);
  }
  assert.equal(await page.isEnabled("#undoBtn"), false);
  // The keyboard outside a text field redoes and undoes; inside the editable text area it does not.
  await page.focus("#copyBtn");
  for (let i = 1; i < states.length; i++) {
    await page.keyboard.press("Control+Shift+Z");
    await previewed(page);
    assert.deepEqual(await choices(page), states[i], "redo to state " + i);
  }
  await page.keyboard.press("Control+Z");
  await previewed(page);
  assert.deepEqual(await choices(page), states[states.length - 2]);
  await page.focus("#src");
  await page.keyboard.press("Control+Z");
  await previewed(page);
  assert.deepEqual(await choices(page), states[states.length - 2], "Ctrl+Z in the text area undid a choice");
  // A read-only text area (an open document) is not a text being edited: the choice is undone.
  await page.evaluate(() => { document.getElementById("src").readOnly = true; });
  await page.keyboard.press("Control+Z");
  await previewed(page);
  assert.deepEqual(await choices(page), states[states.length - 3], "Ctrl+Z in the read-only text area");
  await page.evaluate(() => { document.getElementById("src").readOnly = false; });

  // A new change empties the redo branch.
  await page.focus("#copyBtn");
  await page.keyboard.press("Control+Z");
  await hitNamed(page, "13812345678").click();
  await previewed(page);
  assert.equal(await page.isEnabled("#redoBtn"), false);

  // 101 recorded steps keep the newest 100.
  const depth = await page.inPage(({ mask }) => {
    const { session } = mask;
    session.historyFor("另一段文字");
    for (let i = 0; i < 101; i++) {
      session.replace({ kept: new Set(["step " + i]) });
      session.snapshot();
    }
    let n = 0;
    while (session.canUndo) { mask.undo(); n++; }
    return [n, [...session.kept]];
  });
  assert.deepEqual(depth, [100, ["step 1"]]);
  await finish(page);
});

test("uncertain hits: dashed and off until chosen, counted as pending; strict mode masks them", async () => {
  const page = await openPage();
  const text = "会上赵某某发言，张三记录。";
  await page.fake("detect", { value: [
    { start: 2, end: 5, kind: "Person", label: "人名", source: "Unsure", text: "赵某某" },
    { start: 8, end: 10, kind: "Person", label: "人名", source: "Rule", text: "张三" },
  ] });
  await page.fill("#src", text);
  await detected(page);
  let zhao = (await hits(page)).find((x) => x.text === "赵某某");
  assert.deepEqual([zhao.kept, zhao.unsure, zhao.title], [true, true, "可能是人名，模型拿不准，请核对；点击替换"]);
  assert.deepEqual(await summary(page), ["共 1 处", "人名 1", "1 处待确认"]);
  await page.shot("mask-uncertain");
  await hitNamed(page, "赵某某").click();
  await until(async () => !(await hits(page)).find((x) => x.text === "赵某某").kept, "the chosen uncertain hit");
  zhao = (await hits(page)).find((x) => x.text === "赵某某");
  assert.equal(zhao.title, `模型拿不准，你选择了替换为 ${zhao.ph}；点击改为保留原文`);
  assert.deepEqual(await summary(page), ["共 2 处", "人名 2"]);
  await page.click("#undoBtn");
  await previewed(page);
  await page.inPage(({ mask }) => { mask.session.setStrict(true); });
  await previewed(page);
  zhao = (await hits(page)).find((x) => x.text === "赵某某");
  assert.deepEqual([zhao.kept, zhao.title], [false, `模型拿不准，严格模式下替换为 ${zhao.ph}；点击改为保留原文`]);
  await finish(page);
});

const rows = (page) => page.$$eval("#out tr.group-row", (trs) => trs.map((tr) => ({
  text: tr.querySelector(".locate").textContent,
  count: tr.querySelector(".count").textContent,
  sources: tr.querySelector(".sources").textContent,
  repl: tr.querySelector(".repl").textContent,
  cls: tr.className,
})));

test("the review list groups by kind and text, pending first, with per-kind and per-row switches", async () => {
  const page = await openPage();
  const text = "张三和李四见面，张三付款。邮箱a@example.com。" + HOSTILE;
  const hostileStart = [..."张三和李四见面，张三付款。邮箱a@example.com。"].length;
  await page.fake("detect", { value: [
    { start: 0, end: 2, kind: "Person", label: "人名", source: "Rule", text: "张三" },
    { start: 3, end: 5, kind: "Person", label: "人名", source: "Unsure", text: "李四" },
    { start: 8, end: 10, kind: "Person", label: "人名", source: "Ner", text: "张三" },
    { start: 15, end: 28, kind: "Email", label: "邮箱", source: "Rule", text: "a@example.com" },
    { start: hostileStart, end: hostileStart + [...HOSTILE].length, kind: "Custom", label: "自定义", source: "User", text: HOSTILE },
  ] });
  await page.fill("#src", text);
  await detected(page);
  await page.click('#modeSwitch [data-mode="list"]');
  assert.equal(await page.textContent("#out .review-total"), "共 4 项 · 5 处 · 3 个类别；替换 4 处，保留原文 1 处（其中 1 项待确认）");
  const list = await rows(page);
  assert.deepEqual(list.map((r) => [r.text, r.count, r.sources]), [
    ["李四", "1 处", "拿不准"], ["张三", "2 处", "规则、模型"], ["a@example.com", "1 处", "规则"], [HOSTILE, "1 处", "词库"]]);
  assert.equal(list[0].repl, "待确认");
  assert.match(list[1].repl, /^\[人名\d+\]$/);
  assert.ok(list[0].cls.includes("pending"));
  const kindRows = await page.$$eval("#out tr.kind-row", (trs) => trs.map((tr) => tr.textContent));
  assert.equal(kindRows[0], "人名2 项 · 3 处，替换 2 处全部替换全部保留");
  await page.shot("mask-list");

  // Row switch: 张三 off in both places, then the whole kind on.
  await page.locator("#out tr.group-row", { hasText: "张三" }).getByText("保留原文").click();
  await previewed(page);
  assert.deepEqual((await rows(page)).find((r) => r.text === "张三").repl, "保留原文");
  assert.ok((await rows(page)).find((r) => r.text === "张三").cls.includes("off"));
  await page.locator('#out tr.kind-row[data-kind="Person"]').getByText("全部替换").click();
  await previewed(page);
  const after = await rows(page);
  assert.deepEqual(["李四", "张三"].map((t) => after.find((r) => r.text === t).count), ["1 处", "2 处"]);
  assert.deepEqual(after.map((r) => r.text).slice(0, 2), ["张三", "李四"], "nothing pending: by first occurrence");
  assert.equal(await page.locator('#out tr.kind-row[data-kind="Person"]').getByText("全部替换").isDisabled(), true);
  await page.locator('#out tr.kind-row[data-kind="Person"]').getByText("全部保留").click();
  await previewed(page);
  assert.equal(await page.textContent("#out .review-total"), "共 4 项 · 5 处 · 3 个类别；替换 2 处，保留原文 3 处（其中 1 项待确认）");
  await page.click("#undoBtn");
  await page.click("#undoBtn");
  await previewed(page);
  assert.ok((await rows(page)).find((r) => r.text === "张三").cls.includes("off"), "undo goes back step by step");
  await finish(page);
});

test("the list's text jumps to each occurrence in turn, in the result and the source", async () => {
  const page = await openPage();
  await page.fake("detect", { value: [0, 8, 16].map((s) => ({ start: s, end: s + 2, kind: "Person", label: "人名", source: "Rule", text: "张三" })) });
  await page.fill("#src", "张三来了，然后\n张三走了，然后\n张三又来了。");
  await detected(page);
  const seen = [];
  for (let i = 0; i < 4; i++) {
    await page.click('#modeSwitch [data-mode="list"]');
    await page.click("#out .locate");
    seen.push(await page.inPage(({ mask }) => [mask.session.mode, document.getElementById("src").selectionStart,
                                                 document.getElementById("src").selectionEnd,
                                                 document.querySelector("#out .hit.flash").getAttribute("data-key")]));
  }
  assert.deepEqual(seen, [["highlight", 0, 2, "0:2"], ["highlight", 8, 10, "8:10"], ["highlight", 16, 18, "16:18"],
                          ["highlight", 0, 2, "0:2"]]);
  await finish(page);
});

test("an own replacement reaches the core, shows in the preview and the copy; blank returns to numbering", async () => {
  const page = await openPage();
  await freshSession(page);
  await page.fill("#src", "张三的手机号是13812345678。");
  await detected(page);
  await page.click('#modeSwitch [data-mode="list"]');
  // Edits the phone's replacement; waits until the list is drawn again (a failure keeps the field).
  const edit = async (value, key = "Enter", fails = false) => {
    await page.locator("#out tr.group-row", { hasText: "13812345678" }).locator(".ph-btn").click();
    const input = page.locator("#out .repl-input");
    assert.equal(await input.getAttribute("placeholder"), "留空 = 自动生成");
    await input.fill(value);
    await input.press(key);
    if (fails) await until(async () => (await toastText(page)) !== "", "the failure notice");
    else await until(async () => (await page.locator("#out .repl-input").count()) === 0, "the list drawn again");
  };
  await page.clearCalls();
  await edit("  客户电话  ");
  assert.deepEqual(await page.calls("set_replacement"), [{ kind: "Phone", original: "13812345678", replacement: "客户电话",
                                                       text: "张三的手机号是13812345678。" }]);
  const row = page.locator("#out tr.group-row", { hasText: "13812345678" });
  assert.equal(await row.locator(".repl").textContent(), "客户电话已改");
  await page.shot("mask-own-replacement");
  await page.click("#copyBtn");
  await until(async () => (await clipboard(page)) === "张三的手机号是客户电话。" ||
                          /^\[人名\d+\]的手机号是客户电话。$/.test(await clipboard(page)), "the copy with the own replacement");

  // Escape cancels; the same value changes nothing; a bracket warns; blank forgets it.
  await page.clearCalls();
  await edit("别的", "Escape");
  await edit("客户电话");
  assert.deepEqual(await page.calls("set_replacement"), []);
  await edit("【电话】");
  await until(async () => (await toastText(page)).startsWith("替换文字"), "the bracket warning");
  assert.equal(await toastText(page), "替换文字不要用方括号开头，以免和自动编号的占位符混淆");
  await edit("   ");
  assert.deepEqual((await page.calls("set_replacement")).at(-1), { kind: "Phone", original: "13812345678", replacement: "",
                                                                 text: "张三的手机号是13812345678。" });
  assert.match(await row.locator(".repl").textContent(), /^\[手机号\d+\]$/);
  assert.equal(await page.inPage(({ mask }) => mask.session.customs.size), 0);

  // A drawing of the list while the field is open (a late preview) keeps the field and what it holds.
  await page.locator("#out tr.group-row", { hasText: "13812345678" }).locator(".ph-btn").click();
  await page.locator("#out .repl-input").fill("半截");
  await page.inPage(({ mask }) => mask.updatePreview());
  assert.equal(await page.locator("#out .repl-input").inputValue(), "半截");
  await page.locator("#out .repl-input").press("Escape");
  await until(async () => (await page.locator("#out .repl-input").count()) === 0, "the list drawn again");

  // A failure keeps the field and the remembered replacements.
  await page.fake("set_replacement", { error: "Error: 不行" });
  await page.inPage(({ frame }) => frame.toast(""));
  await edit("失败的", "Enter", true);
  assert.equal(await toastText(page), "不行");
  assert.equal(await page.locator("#out .repl-input").count(), 1);
  assert.equal(await page.inPage(({ mask }) => mask.session.customs.size), 0);
  await finish(page);
});

test("加入白名单 appends the word once to the trimmed whitelist, saves it and detects again", async () => {
  const page = await openPage();
  const settings = { auto_update: false, disabled_kinds: [], scheme: "general", style: "Placeholder", whitelist: "",
                     custom_rules: [], my_schemes: [], strict: false, known_kinds: [], auto_report: true };
  await page.fake("save_settings", { value: null });
  await page.fake("detect", { value: [{ start: 0, end: 2, kind: "Person", label: "人名", source: "Rule", text: "张三" }] });
  await page.fill("#src", "张三来了。");
  await detected(page);
  await page.click('#modeSwitch [data-mode="list"]');
  const cases = [
    ["  甲公司 \n\n乙公司\n", "甲公司\n乙公司\n张三"],
    ["甲公司\n 张三 ", "甲公司\n张三"], // already there: saved unchanged, detected again
    ["", "张三"],
  ];
  for (const [stored, saved] of cases) {
    await page.fake("get_settings", { value: { ...settings, whitelist: stored } });
    await page.clearCalls();
    await page.locator("#out .acts button", { hasText: "加入白名单" }).click();
    await until(async () => (await page.calls("detect")).length === 1, "a new detection");
    const [args] = await page.calls("save_settings");
    assert.deepEqual(args.settings, { ...settings, whitelist: saved }, JSON.stringify(stored));
    assert.equal(await toastText(page), "「张三」已加入白名单，以后不再替换（可在「识别设置」里删除）");
  }
  await finish(page);
});

test("the source and the result scroll together, except in the list", async () => {
  const page = await openPage();
  const text = Array.from({ length: 120 }, (_, i) => `第${i + 1}行：张三的手机号是138${String(10000000 + i)}。`).join("\n");
  await page.fill("#src", text);
  await detected(page);
  const fraction = (id) => page.$eval("#" + id, (e) => e.scrollTop / (e.scrollHeight - e.clientHeight));
  await page.$eval("#src", (e) => { e.scrollTop = (e.scrollHeight - e.clientHeight) / 2; });
  await until(async () => Math.abs((await fraction("out")) - 0.5) < 0.02, "the result following the source");
  // The source leads until a moment after its last scroll: the result is scrolled (back and forth by
  // two pixels, so that every try is a scroll) until the source follows it.
  let nudge = 0;
  await until(async () => {
    await page.$eval("#out", (e, n) => { e.scrollTop = e.scrollHeight - e.clientHeight - n; }, 2 * (nudge++ % 2));
    return (await fraction("src")) > 0.98;
  }, "the source following the result");
  await page.click('#modeSwitch [data-mode="list"]');
  const before = await page.$eval("#src", (e) => e.scrollTop);
  // The page's own listener has run when the test's, added after it, hears the scroll.
  await page.$eval("#out", (e) => {
    window.__outScrolled = false;
    e.addEventListener("scroll", () => { window.__outScrolled = true; }, { once: true });
    e.scrollTop = 0;
  });
  await until(() => page.evaluate(() => window.__outScrolled), "the scroll of the list");
  assert.equal(await page.$eval("#src", (e) => e.scrollTop), before);
  await finish(page);
});

// Nothing is lost without asking: 清空 is one undo step away from the text and its choices, a file
// opened over typed text or over a reviewed document asks first, and so does 清空 of a document.
test("清空 is undone by ↶ with its choices; a file opened over typed or reviewed text asks first", async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "quorl-replace-"));
  const file = path.join(dir, "名单.txt");
  fs.writeFileSync(file, "王五的手机号是13900001111，邮箱wangwu@example.com。");
  const page = await openPage();
  const text = "张三的手机号是13812345678，邮箱zhang@example.com。";
  await page.fill("#src", text);
  await detected(page);
  await hitNamed(page, "13812345678").click();
  await until(async () => (await hits(page)).some((x) => x.text === "13812345678" && x.kept), "the kept phone");

  await page.click("#clearBtn");
  await until(async () => (await page.textContent("#charCount")) === "0 字", "the cleared text");
  await settles(() => page.isEnabled("#undoBtn"), true, "↶ after clearing");
  assert.equal(await page.textContent("#toast"), "已清空，点 ↶ 可以恢复");
  await page.click("#undoBtn");
  await until(async () => (await page.inputValue("#src")) === text, "the text back");
  await detected(page);
  assert.equal((await hits(page)).find((x) => x.text === "13812345678").kept, true, "the choice came back with the text");
  await page.click("#redoBtn");
  await until(async () => (await page.inputValue("#src")) === "", "cleared again");
  await page.click("#undoBtn");
  await until(async () => (await page.inputValue("#src")) === text, "the text back again");
  await detected(page);

  // A file over typed text: the question; 取消 keeps everything, 打开文件 opens.
  const ask = async () => {
    await until(() => page.isVisible("#askModal"), "the question");
    return [await page.textContent("#askTitle"), await page.isVisible("#askDiscard"), await page.textContent("#askSave")];
  };
  await page.clearCalls();
  await page.event("drag-drop", { paths: [file] });
  assert.deepEqual(await ask(), ["打开文件会替换现在的内容", false, "打开文件"]);
  await page.shot("mask-open-over-text");
  await page.click("#askCancel");
  await until(async () => !(await page.isVisible("#askModal")), "the question closed");
  assert.deepEqual(await page.calls("open_path"), []);
  assert.equal(await page.inputValue("#src"), text);
  await page.event("drag-drop", { paths: [file] });
  await ask();
  await page.click("#askSave");
  await until(async () => (await page.textContent("#fileBar .file-name")) === "名单.txt", "the opened file");
  await detected(page);

  // The same file again, nothing chosen on it: opened without a question. With a choice made: asked.
  await page.event("drag-drop", { paths: [file] });
  await until(async () => (await page.calls("open_path")).length === 2, "the second open");
  assert.equal(await page.isVisible("#askModal"), false);
  await detected(page);
  await hitNamed(page, "13900001111").click();
  await until(async () => (await hits(page)).some((x) => x.text === "13900001111" && x.kept), "the kept number");
  await page.event("drag-drop", { paths: [file] });
  const [title] = await ask();
  assert.equal(title, "打开文件会替换现在的内容");
  assert.ok((await page.textContent("#askText")).includes("「名单.txt」里你核对过的选择"));
  await page.click("#askCancel");

  // 清空 with the document open asks before closing it.
  await page.click("#clearBtn");
  const [closing, discard, close] = await ask();
  assert.deepEqual([closing, discard, close], ["关闭「名单.txt」？", false, "关闭文件"]);
  await page.shot("mask-clear-document");
  await page.click("#askCancel");
  await until(async () => !(await page.isVisible("#askModal")), "the question closed");
  assert.equal(await page.isVisible("#fileBar"), true);
  await page.click("#clearBtn");
  await ask();
  await page.click("#askSave");
  await until(async () => !(await page.isVisible("#fileBar")), "the document closed");
  assert.equal(await page.inputValue("#src"), "");
  fs.rmSync(dir, { recursive: true, force: true });
  await finish(page);
});
