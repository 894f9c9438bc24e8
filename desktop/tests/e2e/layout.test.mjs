// The layout at the window's default size (1180 × 760) and at a small laptop's (1024 × 700): in each
// view and state a user meets, nothing sticks out of its pane or dialog or is cut off, nothing scrolls
// sideways, the review list keeps readable columns and the page view keeps its room.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

import { openPage, until } from "./lib.mjs";

const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
const SIZES = [{ width: 1024, height: 700 }, { width: 1180, height: 760 }];

// Runs in the page: what is laid out wrong, one line each. Boxes are the header, the scheme bar, the
// panes and the open dialogs' cards; an element must stay inside the nearest ancestor that clips it
// (or the box), sideways always and up and down unless that ancestor scrolls up and down. Text that
// a box cuts off (a button narrower than its label, an ellipsis) counts as well, except where a
// single line is cut on purpose and the whole text is in the title: the file name, the scheme's
// description, the batch output folder.
function layoutProblems() {
  const CUT_ON_PURPOSE = [".file-name", ".sb-desc", ".batch-dir", ".tip-text"];
  const problems = [];
  const name = (el) => el.tagName.toLowerCase() + (el.id ? "#" + el.id : "") +
    (typeof el.className === "string" && el.className ? "." + el.className.trim().split(/\s+/).join(".") : "") +
    " «" + (el.textContent || "").trim().slice(0, 24) + "»";
  const shown = (el) => el.getClientRects().length > 0 && getComputedStyle(el).visibility !== "hidden";
  const clips = (el, axis) => getComputedStyle(el)[axis] !== "visible";

  if (document.documentElement.scrollWidth > innerWidth + 1) problems.push("the page scrolls sideways");
  const boxes = [...document.querySelectorAll("header.top, .view.active .scheme-bar, .view.active .pane, .modal:not([hidden]) .card")]
    .filter(shown);
  for (const box of boxes) {
    const b = box.getBoundingClientRect();
    if (b.left < -1 || b.right > innerWidth + 1) problems.push(name(box) + " is wider than the window");
    for (const el of box.querySelectorAll("*")) {
      if (!shown(el) || el.closest("[hidden]")) continue;
      const r = el.getBoundingClientRect();
      if (r.width === 0 && r.height === 0) continue;
      let clipper = el.parentElement;
      while (clipper !== box && !clips(clipper, "overflowX") && !clips(clipper, "overflowY")) clipper = clipper.parentElement;
      const c = clipper.getBoundingClientRect();
      if (r.left < c.left - 1 || r.right > c.right + 1) problems.push(name(el) + " sticks out sideways of " + name(clipper));
      const scrollsY = ["auto", "scroll"].includes(getComputedStyle(clipper).overflowY);
      if (!scrollsY && (r.top < c.top - 1 || r.bottom > c.bottom + 1)) problems.push(name(el) + " is cut off by " + name(clipper));
      const style = getComputedStyle(el);
      if (["auto", "scroll"].includes(style.overflowX) && el.scrollWidth > el.clientWidth + 1 && el.tagName !== "TEXTAREA") {
        problems.push(name(el) + " scrolls sideways");
      }
      const cutText = style.overflowX !== "visible" || el.tagName === "BUTTON";
      if (cutText && el.scrollWidth > el.clientWidth + 1 && !["auto", "scroll"].includes(style.overflowX) &&
          !CUT_ON_PURPOSE.some((s) => el.matches(s))) {
        problems.push(name(el) + " cuts its text off");
      }
    }
  }
  return problems;
}

// Checks the page at both sizes in its present state; leaves it at the first size.
async function checkBothSizes(page, what, extra) {
  for (const size of [...SIZES].reverse()) {
    await page.setViewportSize(size);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    const problems = await page.evaluate(layoutProblems);
    assert.deepEqual(problems, [], `${what} at ${size.width} × ${size.height}`);
    if (extra) await extra(size);
  }
}

async function finish(page) {
  assert.deepEqual(await page.violations(), [], "the security policy refused something");
  assert.deepEqual(await page.scriptErrors(), [], "the page raised script errors");
  await page.close();
}

const box = (page, selector) => page.locator(selector).first().boundingBox();

test("nothing sticks out or is cut off at 1024 × 700 and 1180 × 760, in every view", async () => {
  const page = await openPage();
  await page.evaluate(() => window.quorl.invoke("reset_session"));

  // The masking view with the sample: highlighted, as a list, as the text sent.
  await page.click("#sampleBtn");
  await page.locator("#out .hit").first().waitFor();
  // The kind chooser of 标记选中文字 carries its label, beside it on the same row.
  await checkBothSizes(page, "the masking view", async () => {
    const label = await box(page, 'label[for="markKind"]');
    const select = await box(page, "#markKind");
    assert.ok(label && select && label.x + label.width <= select.x + 1 &&
              Math.abs((label.y + label.height / 2) - (select.y + select.height / 2)) < 6, "the label beside the chooser");
  });
  assert.equal(await page.getByLabel("标记为").getAttribute("id"), "markKind");
  await page.click('#modeSwitch [data-mode="list"]');
  await page.locator("#out .review .group-row").first().waitFor();
  await checkBothSizes(page, "the review list", async () => {
    // The 原文 column keeps room for a name of four characters on one line.
    const width = await page.$eval("#out .review .group-row td.orig", (td) => td.clientWidth);
    assert.ok(width >= 4 * 13 + 12, "the 原文 column is " + width + " px wide");
  });
  await page.shot("layout-list-1024");
  await page.click('#modeSwitch [data-mode="masked"]');
  await checkBothSizes(page, "the text sent to AI");

  // A PDF in the page view: the file bar's note is read whole, the chips leave the pages their room.
  await page.dialog({ path: path.join(REPO, "engine/tests/fixtures/pdf/contract.pdf") });
  await page.click("#openBtn");
  await page.locator("#out .page-view .page").first().waitFor();
  await page.locator("#srcPages .page img[src]").first().waitFor();
  assert.ok((await page.textContent("#fileBar .file-note")).startsWith("PDF：「导出涂黑 PDF」"));
  await checkBothSizes(page, "the page view", async (size) => {
    const out = await page.$eval("#out", (el) => el.clientHeight);
    assert.ok(out >= size.height * 0.4, `the pages get ${out} px of ${size.height}`);
  });
  await page.shot("layout-pages-1024");
  await page.click("#closeFileBtn");

  // The batch view with files listed.
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "quorl-layout-"));
  const files = ["contract.docx", "roster.xlsx", "briefing.pptx"].map((f, i) => {
    const to = path.join(dir, ["一份名字相当长的租房合同（最终版本）.docx", "名册.xlsx", "简报.pptx"][i]);
    fs.copyFileSync(path.join(REPO, "engine/tests/fixtures/office", f), to);
    return to;
  });
  await page.click('.tab[data-view="batch"]');
  await page.dialog({ paths: files });
  await page.click("#batchAddFiles");
  await until(async () => (await page.$$("#batchWrap tbody tr")).length === 3, "the listed files");
  await checkBothSizes(page, "the batch view");

  // The restore view against an empty mapping: the reason and the import button.
  await page.click('.tab[data-view="restore"]');
  await page.fill("#reply", "请【人名1】在[日期2]前联系[机构3]，地址见［地址1］。");
  await page.locator("#restoreImportBtn").waitFor();
  await checkBothSizes(page, "the restore view");

  // The settings, and the mapping with rows.
  await page.click('.tab[data-view="dict"]');
  await page.locator("#scopeList input").first().waitFor();
  await checkBothSizes(page, "the settings");
  await page.click('.tab[data-view="mask"]');
  await page.click("#sampleBtn");
  await page.locator("#out .hit").first().waitFor();
  await page.click("#copyBtn");
  await until(async () => (await page.textContent("#toast")).startsWith("已复制"), "the copy notice");
  await page.click('.tab[data-view="mapping"]');
  await until(async () => (await page.$$("#mapTable tbody tr")).length > 5, "the mapping's rows");
  await checkBothSizes(page, "the mapping view");

  // Dialogs: the closing question over the view, the about dialog with the log over it.
  await page.event("close-requested");
  await page.locator("#askModal .card").waitFor();
  await checkBothSizes(page, "the closing question");
  await page.click("#askCancel");
  await page.click("#aboutBtn");
  await page.click("#logBtn");
  await page.locator("#logModal .card").waitFor();
  await checkBothSizes(page, "the log dialog");
  fs.rmSync(dir, { recursive: true, force: true });
  await finish(page);
});
