// The masking view with long texts: the text drawn in chunks whose hits come when they are near the
// visible part, redrawing only what changed, the review list drawn around the visible part, the
// characters taken over through an edit, and the sign that a detection runs.
import assert from "node:assert/strict";
import { test } from "node:test";

import { openPage, until } from "./lib.mjs";

async function finish(page) {
  assert.deepEqual(await page.violations(), [], "the security policy refused something");
  assert.deepEqual(await page.scriptErrors(), [], "the page raised script errors");
  await page.close();
}

// Waits until the spans belong to the text area's content and the newest preview is drawn.
async function detected(page) {
  await until(() => page.inPage(({ frame, mask }) => !!frame.state.preview &&
                                  mask.spansText === document.getElementById("src").value &&
                                  frame.state.text === mask.spansText),
              "the detection of the source text");
  await page.inPage(({ mask }) => mask.updatePreview());
}

// Puts a text into the text area as a paste does and waits for its detection.
async function paste(page, text) {
  await page.$eval("#src", (src, t) => {
    src.value = t;
    src.dispatchEvent(new Event("input"));
  }, text);
  await detected(page);
}

// Lines "第{i}行：{name}的手机号是{phone}。", one phone hit per line, and the spans of the phones.
function phoneLines(count, name = () => "张三") {
  const lines = [];
  const spans = [];
  let at = 0;
  for (let i = 0; i < count; i++) {
    const phone = "138" + String(10000000 + i);
    const head = `第${i + 1}行：${name(i)}的手机号是`;
    const start = at + [...head].length;
    spans.push({ start, end: start + 11, kind: "Phone", label: "手机号", source: "Rule", text: phone });
    const line = head + phone + "。";
    lines.push(line);
    at += [...line].length + 1;
  }
  return { text: lines.join("\n"), spans };
}

// The characters the result pane draws, without the placeholder labels.
const drawnText = (page) => page.$eval("#out", (out) => {
  const walker = document.createTreeWalker(out, NodeFilter.SHOW_TEXT);
  let text = "";
  for (let node = walker.nextNode(); node; node = walker.nextNode()) if (!node.parentElement.closest(".ph")) text += node.data;
  return text;
});

// Every hit element of the result pane: its key, whether its characters are those at its offsets in
// the text, kept or not, its placeholder.
const drawnHits = (page) => page.inPage(({ frame }) => [...document.querySelectorAll("#out .hit")].map((e) => {
  const [start, end] = e.getAttribute("data-key").split(":").map(Number);
  return { key: e.getAttribute("data-key"), start, text: e.firstChild.textContent,
           right: frame.state.chars.slice(start, end).join("") === e.firstChild.textContent,
           kept: e.classList.contains("kept"), ph: e.querySelector(".ph") ? e.querySelector(".ph").textContent : null };
}));

test("a long text shows every character; hits near the visible part are drawn, the rest as the pane scrolls", async () => {
  const page = await openPage();
  const { text, spans } = phoneLines(1600);
  assert.ok([...text].length > 40000);
  await page.fake("detect", { value: spans });
  await paste(page, text);
  assert.equal(await drawnText(page), text, "the drawn characters differ from the text");
  let shown = await drawnHits(page);
  assert.ok(shown.length > 10 && shown.length < spans.length / 2, "hits drawn: " + shown.length);
  assert.ok(shown.every((x) => x.right && !x.kept && /^\[手机号\d+\]$/.test(x.ph)), JSON.stringify(shown.find((x) => !x.right)));
  assert.equal(shown[0].key, spans[0].start + ":" + spans[0].end);
  assert.equal((await page.textContent("#summary")).startsWith("共 1600 处"), true);

  // Scrolled to the end, the last lines' hits are there, with their own placeholders.
  await page.$eval("#out", (out) => { out.scrollTop = out.scrollHeight; });
  const last = spans.at(-1);
  await until(async () => (await drawnHits(page)).some((x) => x.key === last.start + ":" + last.end), "the last hit drawn");
  await page.$eval("#out", (out) => { out.scrollTop = out.scrollHeight; });
  shown = await drawnHits(page);
  assert.ok(shown.every((x) => x.right && /^\[手机号\d+\]$/.test(x.ph)));
  assert.equal(await drawnText(page), text);
  await page.shot("long-text-end");

  // A click on one hit keeps exactly that hit: in the drawing, the summary and what is replaced.
  const target = page.locator("#out .hit", { hasText: last.text });
  await target.click();
  await until(async () => (await page.textContent("#summary")).startsWith("共 1599 处"), "one hit fewer");
  await page.inPage(({ mask }) => mask.updatePreview());
  shown = await drawnHits(page);
  assert.deepEqual(shown.filter((x) => x.kept).map((x) => x.key), [last.start + ":" + last.end]);
  const active = await page.inPage(({ mask }) => mask.activeSpans().map((s) => s.start));
  assert.deepEqual(active, spans.slice(0, -1).map((s) => s.start));

  // The masked text in chunks is the preview's masked text.
  await page.click('#modeSwitch [data-mode="masked"]');
  assert.equal(await page.textContent("#out"), await page.inPage(({ frame }) => frame.state.preview.masked));
  await finish(page);
});

test("an edit in a long text redraws only the chunk it touched; the hits behind it move with their characters", async () => {
  const page = await openPage();
  const { text, spans } = phoneLines(1200);
  await page.fake("detect", { value: spans });
  await paste(page, text);
  // Marks on every chunk element, to tell kept elements from new ones.
  const chunkIds = () => page.$$eval("#out .chunk", (els) => els.map((e) => {
    e.__id = e.__id || String(Math.random());
    return e.__id;
  }));
  const before = await chunkIds();
  assert.ok(before.length > 20, "chunks: " + before.length);

  // Two characters, one of them outside the basic plane, go in at the start of line 600.
  const at = text.indexOf("第600行");
  const edited = text.slice(0, at) + "😀字" + text.slice(at);
  const shift = 2;
  const atChar = [...text.slice(0, at)].length;
  const moved = spans.map((s) => (s.start > atChar ? { ...s, start: s.start + shift, end: s.end + shift } : s));
  await page.fake("detect", { value: moved });
  await page.$eval("#out", (out) => { out.scrollTop = out.scrollHeight / 2; });
  await paste(page, edited);
  assert.deepEqual(await page.inPage(({ frame }) => frame.state.chars.length === [...document.getElementById("src").value].length &&
                                                    frame.state.chars.join("") === document.getElementById("src").value), true);
  assert.equal(await drawnText(page), edited);
  const after = await chunkIds();
  assert.equal(after.length, before.length);
  const same = after.filter((id, i) => id === before[i]).length;
  assert.equal(same, before.length - 1, "more than the touched chunk was drawn anew");
  const shown = await drawnHits(page);
  assert.ok(shown.length > 0 && shown.every((x) => x.right), JSON.stringify(shown.find((x) => !x.right)));
  assert.ok(shown.some((x) => x.start > [...edited.slice(0, at)].length), "no moved hit near the edit is drawn");
  await finish(page);
});

// The characters of each chunk of the result pane, without the placeholder labels.
const chunkTexts = (page) => page.$$eval("#out .chunk", (els) => els.map((el) => {
  const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
  let text = "";
  for (let node = walker.nextNode(); node; node = walker.nextNode()) if (!node.parentElement.closest(".ph")) text += node.data;
  return text;
}));

// Every chunk is a block of its own: all but the last end with a line feed, or a line would break in two.
async function wholeLines(page, text, what) {
  const chunks = await chunkTexts(page);
  assert.equal(chunks.join(""), text, what + ": the drawn characters differ from the text");
  const broken = chunks.slice(0, -1).findIndex((c) => !c.endsWith("\n"));
  assert.equal(broken, -1, what + ": chunk " + broken + " ends inside a line");
  return chunks;
}

test("edits at the edges of chunks and a mark across their line feed keep every line whole", async () => {
  const page = await openPage();
  const { text, spans } = phoneLines(1200);
  await page.fake("detect", { value: spans });
  await paste(page, text);
  let chunks = await wholeLines(page, text, "pasted");
  assert.ok(chunks.length > 20, "chunks: " + chunks.length);

  // Characters typed after the last line feed belong to the last line.
  let edited = text + "尾巴";
  await paste(page, edited);
  chunks = await wholeLines(page, edited, "appended");
  assert.ok(chunks.at(-1).endsWith("。尾巴"), JSON.stringify(chunks.at(-1).slice(-8)));

  // Characters typed at the start of a chunk's first line stay on that line.
  const at = chunks[0].length;
  edited = edited.slice(0, at) + "开头" + edited.slice(at);
  await page.fake("detect", { value: spans.map((s) => (s.start >= at ? { ...s, start: s.start + 2, end: s.end + 2 } : s)) });
  await paste(page, edited);
  chunks = await wholeLines(page, edited, "inserted");
  assert.ok(chunks.some((c) => c.startsWith("开头第")) || chunks.some((c) => c.includes("\n开头第")), "the inserted characters");
  assert.ok((await drawnHits(page)).every((x) => x.right));

  // A mark over the line feed between two chunks: one hit, across the line feed, in one chunk.
  const boundary = chunks[0].length;
  const marked = edited.slice(boundary - 3, boundary + 3);
  await page.$eval("#src", (src, [from, to]) => {
    src.focus();
    src.setSelectionRange(from, to);
  }, [boundary - 3, boundary + 3]);
  await page.click("#markBtn");
  await page.$eval("#out", (out) => { out.scrollTop = 0; });
  await until(async () => (await drawnHits(page)).some((x) => x.text === marked), "the mark across the line feed");
  const hits = await drawnHits(page);
  assert.ok(hits.every((x) => x.right), JSON.stringify(hits.find((x) => !x.right)));
  const crossing = await page.$$eval("#out .chunk", (els, m) => els.filter((el) => [...el.querySelectorAll(".hit")]
    .some((hit) => hit.firstChild.textContent === m)).length, marked);
  assert.equal(crossing, 1);
  await wholeLines(page, edited, "marked");
  await finish(page);
});

test("characters are taken over through edits around characters outside the basic plane", async () => {
  const page = await openPage();
  const steps = ["😀a😀b😀", "😀a😀😀b😀", "😀a\uD83Db😀", "😀ab😀", "x😀ab😀y", "😀", "", "😀😀"];
  for (const value of steps) {
    await page.fill("#src", value);
    // The run the input asked for may overtake one started here: wait for whichever takes the text.
    await until(() => page.inPage(({ mask }) => mask.spansText === document.getElementById("src").value),
                "the detection of " + JSON.stringify(value));
    const [chars, shown] = await page.inPage(({ frame }) => [frame.state.chars, Array.from(document.getElementById("src").value)]);
    assert.deepEqual(chars, shown, JSON.stringify(value));
    assert.equal(chars.length, [...value].length);
  }
  await finish(page);
});

test("a long review list draws the rows near the visible part; switches act on the right groups", async () => {
  const page = await openPage();
  const names = (i) => "客户" + String(i).padStart(4, "0");
  const { text, spans } = phoneLines(700, names);
  const people = [];
  text.split("\n").reduce((at, line, i) => {
    const start = at + [...`第${i + 1}行：`].length;
    people.push({ start, end: start + 6, kind: "Person", label: "人名", source: "Rule", text: names(i) });
    return at + [...line].length + 1;
  }, 0);
  await page.fake("detect", { value: [...people, ...spans].sort((a, b) => a.start - b.start) });
  await paste(page, text);
  await page.click('#modeSwitch [data-mode="list"]');
  assert.equal(await page.textContent("#out .review-total"), "共 1400 项 · 1400 处 · 2 个类别；替换 1400 处");
  const drawnRows = () => page.$$eval("#out tr.group-row", (trs) => trs.map((tr) => tr.querySelector(".locate").textContent));
  const rows = await drawnRows();
  assert.ok(rows.length > 5 && rows.length < 400, "rows drawn: " + rows.length);
  assert.deepEqual(rows.slice(0, 3), [names(0), names(1), names(2)]);

  // Scrolled to the end: the last phone's row; its switch keeps that number only.
  await page.$eval("#out", (out) => { out.scrollTop = out.scrollHeight; });
  const lastPhone = spans.at(-1).text;
  await until(async () => (await drawnRows()).includes(lastPhone), "the last row drawn");
  await page.$eval("#out", (out) => { out.scrollTop = out.scrollHeight; });
  await page.shot("long-list-end");
  const row = page.locator("#out tr.group-row", { hasText: lastPhone });
  await row.getByText("保留原文").click();
  await until(async () => (await row.locator(".acts .link").first().textContent()) === "替换", "the row switched");
  await page.inPage(({ mask }) => mask.updatePreview());
  assert.equal(await page.textContent("#out .review-total"), "共 1400 项 · 1400 处 · 2 个类别；替换 1399 处，保留原文 1 处");
  const kept = await page.inPage(({ frame }) => [...frame.state.kept].map((k) => k.split("\u0000")[1]));
  assert.deepEqual(kept, [lastPhone]);

  // The kind's switch reaches the groups that are not drawn.
  await page.$eval("#out", (out) => { out.scrollTop = 0; });
  await until(async () => (await drawnRows()).includes(names(0)), "the first rows drawn again");
  await page.locator('#out tr.kind-row[data-kind="Person"]').getByText("全部保留").click();
  await page.inPage(({ mask }) => mask.updatePreview());
  assert.equal(await page.textContent("#out .review-total"), "共 1400 项 · 1400 处 · 2 个类别；替换 699 处，保留原文 701 处");
  assert.equal((await page.inPage(({ mask }) => mask.activeSpans())).every((s) => s.kind === "Phone"), true);
  await finish(page);
});

test("a key typed into a long text moves its hits at once; the detection after the pause replaces them", async () => {
  const page = await openPage({ clock: true });
  const { text, spans } = phoneLines(1600);
  await page.fake("detect", { value: spans });
  const type = (t) => page.$eval("#src", (src, value) => {
    src.value = value;
    src.dispatchEvent(new Event("input"));
  }, t);
  await type(text);
  await page.clock.runFor(300);
  await detected(page);
  await page.clearCalls();

  // One character goes into line 10's number, two more at the start of line 11: the clock stands, so
  // no detection runs, but the hits behind the edit are already at their new places and line 10's,
  // whose characters changed, is gone.
  const line10 = spans[9];
  const cut = [...text].slice(0, line10.start + 3).join("").length;
  const line11 = text.indexOf("第11行");
  const edited = text.slice(0, cut) + "9" + text.slice(cut, line11) + "字字" + text.slice(line11);
  await type(edited);
  const now = await page.inPage(({ frame, mask }) => ({
    current: mask.spansText === document.getElementById("src").value,
    detectedFor: frame.state.text === mask.spansText,
    hits: frame.state.detected.map((s) => s.start),
  }));
  assert.deepEqual(await page.calls("detect"), []);
  assert.equal(now.current, true, "the spans do not belong to the edited text");
  assert.equal(now.detectedFor, false, "the moved spans count as detected");
  const moved = spans.filter((s, i) => i !== 9).map((s, i) => (i < 9 ? s.start : s.start + 3));
  assert.deepEqual(now.hits, moved);
  assert.equal(await drawnText(page), edited);
  const shown = await drawnHits(page);
  assert.ok(shown.length > 10 && shown.every((x) => x.right), JSON.stringify(shown.find((x) => !x.right)));
  assert.ok(!shown.some((x) => x.start === line10.start), "the changed number is still marked");

  // After the pause the detection of the edited text replaces them.
  const found = spans.map((s, i) => (i < 9 ? s : i === 9 ? { ...s, end: s.end + 1, text: "138" + "9" + s.text.slice(3) }
                                                          : { ...s, start: s.start + 3, end: s.end + 3 }));
  await page.fake("detect", { value: found });
  await page.clock.runFor(300);
  await detected(page);
  assert.deepEqual((await page.calls("detect")).map((a) => a.text), [edited]);
  assert.equal(await page.inPage(({ frame }) => frame.state.detected.length), 1600);
  await finish(page);
});

test("while a detection runs longer than a moment, the result pane says so", async () => {
  const page = await openPage();
  await page.evaluate(() => {
    window.__answer = null;
    window.quorlTest.watchCalls((command) => {
      if (command !== "detect") return undefined;
      return new Promise((resolve) => { window.__answer = resolve; });
    });
  });
  assert.equal(await page.isHidden("#detectBusy"), true);
  await page.$eval("#src", (src) => {
    src.value = "张三的手机号是13812345678。";
    src.dispatchEvent(new Event("input"));
  });
  await until(() => page.evaluate(() => window.__answer !== null), "the detection asked for");
  await until(() => page.isVisible("#detectBusy"), "the busy sign");
  assert.equal(await page.textContent("#detectBusy"), "正在识别…");
  await page.shot("mask-detect-busy");
  await page.evaluate(() => window.__answer([{ start: 7, end: 18, kind: "Phone", label: "手机号", source: "Rule", text: "13812345678" }]));
  await until(() => page.isHidden("#detectBusy"), "the busy sign gone");
  await until(async () => (await page.$$("#out .hit")).length === 1, "the hit");
  await finish(page);
});

// The core drops a hit that begins inside one it already replaced; the hits after it still show their
// own placeholders (they were taken by position in the list and slid one place along).
test("after a hit that begins inside another, the hits keep their own placeholders", async () => {
  const page = await openPage();
  const text = "地址：北京市海淀区中关村大街27号，电话13812345678，邮箱a@example.com。";
  const span = (value, kind, label) => {
    const start = [...text.slice(0, text.indexOf(value))].length;
    return { start, end: start + [...value].length, kind, label, source: "Rule", text: value };
  };
  const spans = [span("北京市海淀区中关村大街27号", "Address", "地址"), span("海淀区", "Address", "地址"),
                 span("13812345678", "Phone", "手机号"), span("a@example.com", "Email", "邮箱")];
  await page.fake("detect", { value: spans });
  await paste(page, text);
  const ph = Object.fromEntries((await drawnHits(page)).map((x) => [x.text, x.ph]));
  assert.match(ph["北京市海淀区中关村大街27号"], /^\[地址\d+\]$/);
  assert.match(ph["13812345678"], /^\[手机号\d+\]$/);
  assert.match(ph["a@example.com"], /^\[邮箱\d+\]$/);
  await finish(page);
});
