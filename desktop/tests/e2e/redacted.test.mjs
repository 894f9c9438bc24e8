// The blacked-out copy of a real PDF, as a user makes it: drop the file, let its hits be found, press
// 导出涂黑 PDF and choose where to save. The copy is a picture-only PDF with no text left in it.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

import { openPage, until } from "./lib.mjs";

const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
const CONTRACT = path.join(REPO, "engine/tests/fixtures/pdf/contract.pdf");

const DEFAULTS = {
  auto_update: true, disabled_kinds: ["Region"], scheme: "general", style: "Placeholder", whitelist: "",
  custom_rules: [], my_schemes: [], strict: false, known_kinds: ["Region"], auto_report: true,
};

const toastText = (page) => page.textContent("#toast");

async function dialogs(page) {
  const response = await fetch(new URL("__quorl/dialogs", page.url()));
  return response.json();
}

test("a dropped PDF is exported blacked out: every hit painted, no text left, the source untouched", async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "quorl-redact-e2e-"));
  const source = path.join(dir, "租房合同.pdf");
  fs.copyFileSync(CONTRACT, source);
  const original = fs.readFileSync(source);
  const page = await openPage();
  // The default settings and an empty session: earlier test files may have changed them.
  await page.evaluate(async (settings) => {
    await window.quorl.invoke("save_settings", { settings });
    await window.quorl.invoke("save_dict", { text: "" });
    await window.quorl.invoke("reset_session");
  }, DEFAULTS);

  await page.event("drag-drop", { paths: [source] });
  await until(() => page.inPage(({ frame, mask }) => !!frame.state.file && mask.spansText === frame.state.file.text),
              "the detection of the document's text");
  assert.equal(await page.textContent("#exportRedBtn"), "导出涂黑 PDF");
  await until(async () => (await page.locator("#out .box.span.on").count()) >= 5, "the hit boxes");
  const hits = await page.inPage(({ mask }) => mask.activeSpans().length);

  const copy = path.join(dir, "租房合同（涂黑）.pdf");
  await page.dialog({ path: copy });
  await page.click("#exportRedBtn");
  // Every page of the copy is read back by recognition before it is saved.
  await until(async () => (await toastText(page)).startsWith("已导出涂黑版"), "the redacted notice", 180000);
  assert.equal(await toastText(page), "已导出涂黑版（" + hits + " 处）：租房合同（涂黑）.pdf");
  const save = (await dialogs(page)).at(-1);
  assert.deepEqual([save.kind, save.title, save.file_name], ["save", "保存涂黑版", "租房合同（涂黑）.pdf"]);
  await page.shot("document-redacted");

  const written = fs.readFileSync(copy);
  assert.equal(written.subarray(0, 9).toString("latin1"), "%PDF-1.5\n");
  const check = spawnSync("qpdf", ["--check", copy], { encoding: "utf8" });
  assert.equal(check.status, 0, check.stdout + check.stderr);
  const text = spawnSync("pdftotext", ["-q", copy, "-"], { encoding: "utf8" });
  assert.equal(text.status, 0, text.stderr);
  assert.equal(text.stdout.trim(), "", "no text survives");
  assert.deepEqual(fs.readFileSync(source), original, "the source is untouched");

  assert.deepEqual(await page.violations(), [], "the security policy refused something");
  assert.deepEqual(await page.scriptErrors(), [], "the page raised script errors");
  await page.close();
  fs.rmSync(dir, { recursive: true, force: true });
});
