// Documents in the masking view, as a user meets them: open a file through the dialog or by dropping
// it, review its hits, export a masked copy beside it, turn it into text, close it; restore a masked
// file in the restore view; and the page view of a paged document with its boxes and painting.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

import { spawnSync } from "node:child_process";

import { openPage, options, settles, until } from "./lib.mjs";

const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
const OFFICE = path.join(REPO, "engine/tests/fixtures/office");

const toastText = (page) => page.textContent("#toast");

async function finish(page) {
  assert.deepEqual(await page.violations(), [], "the security policy refused something");
  assert.deepEqual(await page.scriptErrors(), [], "the page raised script errors");
  await page.close();
}

// The default settings, an empty dictionary and an empty session: earlier test files may have left
// other schemes, kinds or styles in the shared core.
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
  return page;
}

function folder() {
  return fs.mkdtempSync(path.join(os.tmpdir(), "quorl-doc-e2e-"));
}

async function dialogs(page) {
  const response = await fetch(new URL("__quorl/dialogs", page.url()));
  return response.json();
}

// Waits until the open document's text has been detected and its preview drawn.
async function detected(page) {
  await until(() => page.inPage(({ mask }) => !!mask.doc.file && !!mask.session.preview &&
                                  mask.spansText === mask.doc.file.text),
              "the detection of the document's text");
  await page.inPage(({ mask }) => mask.updatePreview());
}

const fileBar = (page) => page.$eval("#fileBar", (bar) => ({
  shown: !bar.hidden,
  name: bar.querySelector(".file-name")?.textContent,
  kind: bar.querySelector(".file-kind")?.textContent,
  note: bar.querySelector(".file-note")?.hidden ? "" : bar.querySelector(".file-note")?.textContent,
}));

test("a Word file opened through the dialog shows its hits, read-only, in the file bar", async () => {
  const dir = folder();
  const docx = path.join(dir, "租房合同.docx");
  fs.copyFileSync(path.join(OFFICE, "contract.docx"), docx);
  const page = await freshPage();

  await page.dialog({ path: docx });
  await page.click("#openBtn");
  await detected(page);
  const opened = (await dialogs(page)).at(-1);
  assert.equal(opened.kind, "open");
  assert.equal(opened.title, "选择要脱敏的文件");
  assert.equal(opened.filters[0].name, "Word / Excel / PPT / PDF / 图片 / 文本");

  assert.deepEqual(await fileBar(page), { shown: true, name: "租房合同.docx", kind: "Word", note: "" });
  assert.equal(await page.$eval("#src", (s) => s.readOnly), true);
  assert.ok((await page.inputValue("#src")).includes("李晓梅"));
  await page.locator("#out .hit", { hasText: "13912345678" }).first().waitFor();
  // A Word document has no pages: no 页面 button, no source switch, no blacked-out export.
  assert.equal(await page.isVisible("#modePage"), false);
  assert.equal(await page.isVisible("#srcSwitch"), false);
  assert.equal(await page.isVisible("#exportBtn"), true);
  assert.equal(await page.isVisible("#exportRedBtn"), false);
  await page.shot("document-word");

  // 导出 writes a masked Word file beside the original; it opens and holds none of the masked values.
  const masked = path.join(dir, "租房合同（脱敏）.docx");
  await page.dialog({ path: masked });
  await page.click("#exportBtn");
  await until(async () => (await toastText(page)).startsWith("已导出脱敏文件"), "the export notice");
  assert.match(await toastText(page), /^已导出脱敏文件（\d+ 处）：租房合同（脱敏）\.docx$/);
  assert.equal(fs.readFileSync(masked).subarray(0, 2).toString(), "PK");
  const probe = path.join(path.dirname(options.harness), "..", "tools", "quorl-probe");
  if (fs.existsSync(probe)) {
    const opened = spawnSync(probe, ["open", masked], { encoding: "utf8" });
    assert.equal(opened.status, 0, opened.stderr);
    for (const value of ["13912345678", "110101198507166514", "xiaomei.li@example.cn"]) {
      assert.ok(!opened.stdout.includes(value), value);
    }
    assert.ok(opened.stdout.includes("[手机号1]"), opened.stdout);
  }

  // Closing forgets the document: the text area is editable and empty, the bar and exports go.
  await page.click("#closeFileBtn");
  await until(async () => (await page.inputValue("#src")) === "", "the emptied text area");
  assert.equal(await page.$eval("#src", (s) => s.readOnly), false);
  assert.equal((await fileBar(page)).shown, false);
  assert.equal(await page.isVisible("#exportBtn"), false);
  assert.equal(await page.inPage(({ mask }) => mask.doc.file), null);
  await finish(page);
  fs.rmSync(dir, { recursive: true, force: true });
});

test("the export notice says what the copy left out", async () => {
  const dir = folder();
  const docx = path.join(dir, "嵌入.docx");
  fs.copyFileSync(path.join(OFFICE, "embedded.docx"), docx);
  const page = await freshPage();
  await page.event("drag-drop", { paths: [docx] });
  await detected(page);
  await page.dialog({ path: path.join(dir, "嵌入（脱敏）.docx") });
  await page.click("#exportBtn");
  await until(async () => (await toastText(page)).startsWith("已导出脱敏文件"), "the export notice");
  assert.match(await toastText(page),
               /^已导出脱敏文件（\d+ 处）：嵌入（脱敏）\.docx。副本里 1 个嵌入对象的预览图换成了空白图片：word\/media\/image1\.emf$/);
  await finish(page);
  fs.rmSync(dir, { recursive: true, force: true });
});

test("a dropped text file is masked into a copy beside it, which restores to the original", async () => {
  const dir = folder();
  const source = path.join(dir, "联系人.txt");
  const original = "联系人张三，手机 13812345678，邮箱 zhang@example.com。\n";
  fs.writeFileSync(source, original);
  const page = await freshPage();

  await page.event("drag-drop", { paths: [source] });
  await detected(page);
  assert.deepEqual(await fileBar(page), { shown: true, name: "联系人.txt", kind: "文本", note: "" });
  await page.locator("#out .hit", { hasText: "13812345678" }).first().waitFor();

  // Keep the e-mail address: the export masks only what is on.
  await page.locator("#out .hit", { hasText: "zhang@example.com" }).first().click();
  await until(async () => (await page.locator("#out .hit.kept").count()) === 1, "the kept hit");
  const masked = path.join(dir, "联系人（脱敏）.txt");
  await page.dialog({ path: masked });
  await page.click("#exportBtn");
  await until(async () => (await toastText(page)).startsWith("已导出脱敏文件"), "the export notice");
  assert.equal(await toastText(page), "已导出脱敏文件（2 处）：联系人（脱敏）.txt");
  const save = (await dialogs(page)).at(-1);
  assert.deepEqual([save.kind, save.title, save.folder, save.file_name],
                   ["save", "保存脱敏后的文件", dir, "联系人（脱敏）.txt"]);
  const written = fs.readFileSync(masked, "utf8");
  assert.equal(written, "联系人[人名1]，手机 [手机号1]，邮箱 zhang@example.com。\n");
  assert.equal(fs.readFileSync(source, "utf8"), original, "the source is untouched");
  // The count is refreshed after the notice, from the status the export asks for.
  await until(async () => (await page.textContent("#mapCount")) === "2", "the mapping count after the export");

  // Choosing the source itself in the save dialog is refused.
  await page.dialog({ path: source });
  await page.click("#exportBtn");
  await until(async () => (await toastText(page)) === "不能覆盖原文件，请换一个文件名", "the refusal");
  assert.equal(fs.readFileSync(source, "utf8"), original);

  // The masked copy comes back edited; the restore view writes the real values into a new file.
  fs.writeFileSync(masked, written + "请【人名 1】回电。\n");
  const restoredPath = path.join(dir, "联系人（还原）.txt");
  await page.click('.tab[data-view="restore"]');
  await page.dialog({ path: masked });
  await page.dialog({ path: restoredPath });
  await page.click("#restoreFileBtn");
  await until(async () => (await toastText(page)).startsWith("已还原"), "the restore notice");
  assert.equal(await toastText(page), "已还原 3 处，保存为 联系人（还原）.txt");
  assert.equal(fs.readFileSync(restoredPath, "utf8"), original + "请张三回电。\n");
  assert.equal(fs.statSync(restoredPath).mode & 0o777, 0o600);
  await page.shot("document-restored");

  // A file without any placeholder of the session says so and asks for no name.
  const before = (await dialogs(page)).length;
  await page.event("drag-drop", { paths: [source] });
  await until(async () => (await toastText(page)).startsWith("这个文件里没有找到映射表里的占位符"), "the no-placeholder message");
  assert.equal((await dialogs(page)).length, before);
  await finish(page);
  fs.rmSync(dir, { recursive: true, force: true });
});

test("改文字 keeps the text editable without exports; a failed open keeps the open document", async () => {
  const dir = folder();
  const source = path.join(dir, "说明.txt");
  fs.writeFileSync(source, "王五的电话是13900001111。");
  const page = await freshPage();
  await page.event("drag-drop", { paths: [source] });
  await detected(page);

  await page.event("drag-drop", { paths: [path.join(dir, "表格.xyz")] });
  await until(async () => (await toastText(page)) === "不支持的文件类型：.xyz", "the unsupported-type message");
  assert.equal((await fileBar(page)).name, "说明.txt");

  await page.click("#toTextBtn");
  await until(async () => (await toastText(page)).startsWith("已转成可以编辑的文字"), "the notice");
  assert.equal(await page.inputValue("#src"), "王五的电话是13900001111。");
  assert.equal(await page.$eval("#src", (s) => s.readOnly), false);
  assert.equal((await fileBar(page)).shown, false);
  assert.equal(await page.isVisible("#exportBtn"), false);
  assert.equal(await page.isVisible("#exportRedBtn"), false);
  await page.locator("#out .hit", { hasText: "13900001111" }).first().waitFor();
  await finish(page);
  fs.rmSync(dir, { recursive: true, force: true });
});

// A scan takes its time: the bar over the text says which page is being read and offers 取消, which
// leaves the view as it was; the core is told to keep nothing of that opening.
test("a scan being read shows its progress over the text, and 取消 gives the view back", async () => {
  const page = await freshPage();
  await page.fill("#src", "");
  // An opening that never answers, as a long recognition; the core's cancel is answered by the test.
  await page.evaluate(() => window.__e2eFakes.set("open_path", { get value() { return new Promise(() => {}); } }));
  await page.fake("cancel_open", { value: null });
  await page.event("drag-drop", { paths: ["/tmp/扫描件.jpg"] });
  await until(() => page.isVisible("#openBar"), "the bar over the text");
  // The bar alone tells the progress: the frame's notice of it would stay over the open file.
  const toastShown = () => page.$eval("#toast", (t) => t.classList.contains("show"));
  for (const [payload, text, width] of [
    [[1, 2, "pictures"], "正在识别文档里的图片：第 1 / 2 张…", "0%"],
    [[1, 1, "pictures"], "正在识别文档里的图片…", "0%"],
    [[2, 5], "正在识别扫描件：第 2 / 5 页…", "20%"],
  ]) {
    await page.event("ocr-progress", payload);
    await settles(() => page.textContent("#openText"), text, "the page being read");
    assert.equal(await page.$eval("#openProg", (b) => b.style.width), width);
    assert.equal(await toastShown(), false, text);
  }
  assert.equal(await page.isDisabled("#openBtn"), true);
  await page.shot("document-ocr-progress");
  await page.click("#openCancel");
  await until(async () => (await page.calls("cancel_open")).length === 1, "the cancel");
  await settles(() => page.isVisible("#openBar"), false, "the bar gone");
  assert.equal(await toastText(page), "已取消打开，读到的内容都没有保留");
  assert.equal(await page.isDisabled("#openBtn"), false);
  assert.equal(await page.inPage(({ mask }) => mask.doc.file), null);
  await finish(page);
});

// A two-page PDF as the core will describe it, with pictures, boxes and a seal. The document commands
// that need the PDF reader are answered by the test.
const PDF_TEXT = "甲方张三，电话13812345678。\n乙方李四。\n附件：无。备注：本合同一式两份，双方各执一份。";
const PDF_INFO = {
  name: "合同.pdf", kind: "PDF", text: PDF_TEXT, converted_from: "pdf", export_ext: "docx", ocr: false,
  redactable: true, pages: [[595, 842], [595, 842]],
};
// A page picture (the core answers a JPEG; any picture address shows the same way).
const PICTURE = "data:image/svg+xml;base64," + Buffer.from('<svg xmlns="http://www.w3.org/2000/svg" width="595" height="842"><rect width="595" height="842" fill="#fff"/><rect x="60" y="80" width="470" height="10" fill="#ccc"/><rect x="60" y="108" width="433" height="10" fill="#ccc"/><rect x="60" y="136" width="396" height="10" fill="#ccc"/><rect x="60" y="164" width="359" height="10" fill="#ccc"/><rect x="60" y="192" width="322" height="10" fill="#ccc"/><rect x="60" y="220" width="445" height="10" fill="#ccc"/><rect x="60" y="248" width="408" height="10" fill="#ccc"/><rect x="60" y="276" width="371" height="10" fill="#ccc"/><rect x="60" y="304" width="334" height="10" fill="#ccc"/><rect x="60" y="332" width="457" height="10" fill="#ccc"/><rect x="60" y="360" width="420" height="10" fill="#ccc"/><rect x="60" y="388" width="383" height="10" fill="#ccc"/><rect x="60" y="416" width="346" height="10" fill="#ccc"/><rect x="60" y="444" width="469" height="10" fill="#ccc"/><rect x="60" y="472" width="432" height="10" fill="#ccc"/><rect x="60" y="500" width="395" height="10" fill="#ccc"/><rect x="60" y="528" width="358" height="10" fill="#ccc"/><rect x="60" y="556" width="321" height="10" fill="#ccc"/><rect x="60" y="584" width="444" height="10" fill="#ccc"/><rect x="60" y="612" width="407" height="10" fill="#ccc"/><rect x="60" y="640" width="370" height="10" fill="#ccc"/><rect x="60" y="668" width="333" height="10" fill="#ccc"/><rect x="60" y="696" width="456" height="10" fill="#ccc"/><rect x="60" y="724" width="419" height="10" fill="#ccc"/></svg>').toString("base64");

async function openPdf(page) {
  await page.fake("open_path", { value: PDF_INFO });
  await page.fake("page_image", { value: PICTURE });
  await page.fake("auto_boxes", { value: [["印章", [0.6, 0.7, 0.8, 0.85]]] });
  // "span_boxes": each range on page 0, one line per range at its character positions; ranges from
  // character 30 on have no place on the pages.
  await page.evaluate(() => {
    const fakes = window.__e2eFakes;
    const get = fakes.get.bind(fakes);
    fakes.get = (name) => {
      if (name !== "span_boxes") return get(name);
      const calls = window.__e2eCalls.filter((c) => c[0] === "span_boxes");
      const ranges = calls[calls.length - 1][1].ranges;
      return { value: ranges.map(([s, e]) => (s >= 30 ? [] : [[0, [0.1 + s * 0.02, 0.1, 0.1 + e * 0.02, 0.13]]])) };
    };
  });
  await page.event("drag-drop", { paths: ["/tmp/合同.pdf"] });
  await until(() => page.inPage(({ mask }) => !!mask.doc.file), "the opened PDF");
}

test("a paged document shows its pages with boxes; painting adds boxes that undo removes and the export carries", async () => {
  const page = await freshPage();
  await openPdf(page);
  await detected(page);
  // The page view and the page list, each page with its picture.
  assert.equal(await page.isVisible("#modePage"), true);
  assert.equal(await page.inPage(({ mask }) => mask.session.mode), "page");
  assert.equal(await page.isVisible("#srcPages"), true);
  assert.equal(await page.isVisible("#src"), false);
  assert.equal(await page.textContent("#exportRedBtn"), "导出涂黑 PDF");
  assert.ok((await fileBar(page)).note.startsWith("PDF：「导出涂黑 PDF」"));
  await until(async () => (await page.locator("#out .page img[src]").count()) >= 1, "a page picture");
  await until(async () => (await page.locator("#out .box.auto").count()) >= 1, "the seal box");
  await until(async () => (await page.locator("#out .box.span.on").count()) >= 1, "the hit boxes");
  const stats = await page.textContent("#out .page-stats");
  assert.match(stats, /^识别 \d+ 处：遮盖 \d+ 处.*；印章、二维码 \d+ 处自动盖住$/);
  assert.equal(await page.locator('#out .box.auto[title="印章：导出时自动盖住"]').count() >= 1, true);
  const imageCalls = await page.calls("page_image");
  assert.ok(imageCalls.every((c) => c.width <= 2000 && c.width > 0), JSON.stringify(imageCalls));
  assert.equal(new Set(imageCalls.map((c) => c.page)).size, imageCalls.length, "one request per page for both panes");

  // A click on a hit's box keeps it; the statistics follow.
  const firstOn = page.locator("#out .box.span.on").first();
  await firstOn.click();
  await until(async () => (await page.locator("#out .box.span.kept").count()) >= 1, "the kept box");
  assert.match(await page.textContent("#out .page-stats"), /，保留 1 处/);

  // Painting: a drag too small draws nothing, a real one a box; clicks on hits do nothing meanwhile.
  await page.click("#paintBtn");
  await settles(() => page.textContent("#paintBtn"), "完成涂抹", "paint mode");
  const first = page.locator("#out .page").first();
  // The page moves when the statistics line above it wraps: measured anew for every drag.
  const drag = async (x0, y0, x1, y1) => {
    const box = await first.boundingBox();
    await page.mouse.move(box.x + x0 * box.width, box.y + y0 * box.height);
    await page.mouse.down();
    await page.mouse.move(box.x + x1 * box.width, box.y + y1 * box.height, { steps: 3 });
    await page.mouse.up();
  };
  const width = (await first.boundingBox()).width;
  // The upper half of the first page is on screen whatever the bar's height.
  await drag(0.5, 0.3, 0.5 + 1 / width, 0.4);  // about one pixel wide
  assert.equal(await page.locator("#out .box.paint").count(), 0);
  await drag(0.2, 0.3, 0.5, 0.4);
  await until(async () => (await page.locator("#out .box.paint").count()) === 1, "the painted box");
  await drag(0.2, 0.42, 0.4, 0.48);
  await drag(0.6, 0.2, 0.7, 0.3);
  await until(async () => (await page.locator("#out .box.paint").count()) === 3, "three painted boxes");
  assert.match(await page.textContent("#out .page-stats"), /；手动涂抹 3 块/);
  const painted = await page.inPage(({ mask }) => mask.doc.pageBoxes);
  assert.equal(painted[0].page, 0);
  const [x0, y0, x1, y1] = painted[0].r;
  assert.ok(Math.abs(x0 - 0.2) < 0.01 && Math.abs(y0 - 0.3) < 0.01 &&
            Math.abs(x1 - 0.5) < 0.01 && Math.abs(y1 - 0.4) < 0.01, JSON.stringify(painted[0]));
  await page.shot("document-pages");

  // Undo removes the last box, redo brings it back.
  await page.click("#paintBtn");
  await page.click("#undoBtn");
  await until(async () => (await page.locator("#out .box.paint").count()) === 2, "undo");
  await page.click("#redoBtn");
  await until(async () => (await page.locator("#out .box.paint").count()) === 3, "redo");

  // The blacked-out export carries the active spans and the painted boxes.
  await page.fake("export_redacted", { value: { path: "/tmp/合同（涂黑）.pdf", count: 1 } });
  await page.click("#exportRedBtn");
  await until(async () => (await toastText(page)).startsWith("已导出涂黑版"), "the redacted notice");
  assert.equal(await toastText(page), "已导出涂黑版（1 处，手动涂抹 3 块）：合同（涂黑）.pdf");
  const [sent] = await page.calls("export_redacted");
  assert.equal(sent.manual.length, 3);
  assert.deepEqual(sent.manual[0], [0, painted[0].r]);

  // Closing while in mode page returns to 核对 with an empty result.
  await page.fake("close_file", { value: null });
  await page.click("#closeFileBtn");
  await until(() => page.inPage(({ mask }) => mask.session.mode === "highlight" && mask.doc.file === null), "the closed document");
  assert.equal(await page.isVisible("#modePage"), false);
  assert.equal(await page.isVisible("#src"), true);
  assert.equal(await page.locator("#out .page").count(), 0);
  await finish(page);
});

// A phone photo read by recognition, with two boxes of text it could not read.
const PHOTO_INFO = {
  name: "合同照片.jpg", kind: "图片", text: "甲方张三，电话13812345678。\n", converted_from: "jpg", export_ext: "docx",
  ocr: true, redactable: true, pages: [[1654, 2339]],
  unread: [[0, [0.1, 0.2, 0.6, 0.24]], [0, [0.1, 0.5, 0.4, 0.54]]],
};

test("text recognition could not read is shown on the page, painted unless the user keeps it", async () => {
  const page = await freshPage();
  await page.fake("open_path", { value: PHOTO_INFO });
  await page.fake("page_image", { value: PICTURE });
  await page.fake("auto_boxes", { value: [] });
  await page.fake("span_boxes", { value: [] });
  await page.event("drag-drop", { paths: ["/tmp/合同照片.jpg"] });
  await until(async () => (await toastText(page)).includes("没认清"), "the notice of unread text");
  assert.equal(await toastText(page), "文字识别完成：有 2 处文字没认清，导出涂黑版时会整块盖住，请在页面上核对");
  await detected(page);
  await until(async () => (await page.locator("#out .box.unread").count()) === 2, "the unread boxes");
  assert.match(await page.textContent("#out .page-stats"), /；没认清的文字 2 处盖住$/);

  // A click keeps a box (its label says so), undo paints it again, redo keeps it.
  const second = page.locator('#out .box.unread[data-unread="1"]');
  await second.click();
  await until(async () => (await page.locator("#out .box.unread.kept").count()) === 1, "the kept box");
  assert.equal(await second.textContent(), "未认清·保留");
  assert.match(await page.textContent("#out .page-stats"), /；没认清的文字 1 处盖住，保留 1 处$/);
  await page.click("#undoBtn");
  await until(async () => (await page.locator("#out .box.unread.kept").count()) === 0, "undo");
  await page.click("#redoBtn");
  await until(async () => (await page.locator("#out .box.unread.kept").count()) === 1, "redo");
  await page.shot("document-unread");

  await page.fake("export_redacted", { value: { path: "/tmp/合同照片（涂黑）.png", count: 1 } });
  await page.click("#exportRedBtn");
  await until(async () => (await toastText(page)).startsWith("已导出涂黑版"), "the redacted notice");
  const [sent] = await page.calls("export_redacted");
  assert.deepEqual(sent.keep, [1]);
  await finish(page);
});

test("the hover tip switches a hit; a jump to a hit without a place on the pages says so", async () => {
  const page = await freshPage();
  await openPdf(page);
  await detected(page);
  await until(async () => (await page.locator("#out .box.span.on").count()) >= 1, "the hit boxes");
  const target = page.locator("#out .box.span.on").first();
  await target.hover();
  await until(() => page.isVisible("#out .page-tip"), "the tip");
  assert.equal(await page.textContent("#out .page-tip .tip-btn"), "取消遮盖");
  // The same place is outlined on the left page list.
  assert.equal(await page.locator("#srcPages .box.mirror").count(), 1);
  await page.click("#out .page-tip .tip-btn");
  await until(async () => (await page.locator("#out .box.span.kept").count()) === 1, "the switched hit");
  assert.equal(await page.isVisible("#out .page-tip"), false);

  // Spans the core places nowhere (here: from character 30 on) are counted but not drawn.
  await page.inPage(({ mask }) => {
    mask.session.addMarks([{ start: 30, end: 32, kind: "Custom", source: "Dict", text: mask.spanTextChars().slice(30, 32).join("") }]);
    return mask.updatePreview();
  });
  await page.click('#modeSwitch [data-mode="list"]');
  const mark = await page.inPage(({ mask }) => mask.spanTextChars().slice(30, 32).join(""));
  await page.locator("#out .locate", { hasText: mark }).first().click();
  await until(async () => (await toastText(page)) === "这一处在页面上没有对应的位置（可能是页眉、隐藏文字）", "the notice");
  assert.equal(await page.inPage(({ mask }) => mask.session.mode), "page");
  await finish(page);
});

// A Word file with two pictures, as the core describes it: the first read by recognition (its text
// after the document's), the second a drawing that could not be decoded. The 图片 mode lists both,
// the first with its hits boxed and named by kind and count.
const WORD_TEXT = "租房材料如下。\n〔图片 1〕\n姓名张三，电话13812345678，紧急联系人李四，电话13900001111。\n";
const WORD_INFO = {
  name: "材料.docx", kind: "Word", text: WORD_TEXT, converted_from: null, export_ext: "docx", ocr: false,
  redactable: false, pages: [], unread: [], read: [],
  pictures: [{ name: "word/media/image1.png", size: [800, 600], state: "read", start: 8, end: WORD_TEXT.length },
             { name: "word/media/image2.emf", size: [400, 300], state: "undecodable", start: 0, end: 0 }],
};

test("the pictures of an Office document are listed with the kinds of their hits and what the copy makes of each", async () => {
  const page = await freshPage();
  await page.fake("open_path", { value: WORD_INFO });
  await page.fake("picture_image", { value: PICTURE });
  await page.evaluate(() => {
    const fakes = window.__e2eFakes;
    const get = fakes.get.bind(fakes);
    fakes.get = (name) => {
      if (name !== "picture_boxes") return get(name);
      const calls = window.__e2eCalls.filter((c) => c[0] === "picture_boxes");
      const ranges = calls[calls.length - 1][1].ranges;
      return { value: ranges.map(([s, e]) => [[0, [0.02 * (s - 8), 0.2, 0.02 * (e - 8), 0.25]]]) };
    };
  });
  await page.event("drag-drop", { paths: ["/tmp/材料.docx"] });
  await detected(page);
  await page.click("#modePage");
  await until(async () => (await page.locator("#out .picture-card").count()) === 2, "the two pictures");
  await until(async () => (await page.locator("#out .box.span.on").count()) >= 4, "the hit boxes");
  const chips = await page.$$eval("#out .picture-card:first-child .picture-hits .chip", (cs) => cs.map((c) => c.textContent));
  assert.ok(chips.includes("人名 ×2"), JSON.stringify(chips));
  assert.ok(chips.includes("手机号 ×2"), JSON.stringify(chips));
  assert.equal(await page.locator("#out .picture-card:nth-child(2) .picture-hits .chip").count(), 0);
  assert.match(await page.textContent("#out .picture-card:nth-child(2) .picture-note"), /^无法识别其中的文字/);
  assert.match(await page.textContent("#out .page-stats"), /^文档中有 2 张图片，识别了 1 张；图片里遮盖 \d+ 处，导出时涂黑$/);
  await page.shot("document-pictures");
  await finish(page);
});
