// Runs the browser tests of the front end: Debian's Chromium, driven by playwright-core, against the
// test server that serves the embedded page with the real core behind it.
//
//   node desktop/tests/e2e/run.mjs --harness build/desktop/<server> [--out build/test-output/ui]
//                                  [--chromium /usr/bin/chromium] [FILE.test.mjs ...]
//
// Without file names every *.test.mjs of this folder runs, in name order; ctest runs each file on its
// own (one server and one browser per file), so that the files run side by side. Screenshots of the
// view states under test go to the output folder.
import fs from "node:fs";
import path from "node:path";
import { after, before } from "node:test";
import { fileURLToPath, pathToFileURL } from "node:url";
import { parseArgs } from "node:util";

const { values, positionals } = parseArgs({
  options: {
    harness: { type: "string" },
    out: { type: "string" },
    chromium: { type: "string" },
  },
  allowPositionals: true,
});
if (values.harness) process.env.QUORL_E2E_HARNESS = path.resolve(values.harness);
if (values.out) process.env.QUORL_E2E_OUT = path.resolve(values.out);
if (values.chromium) process.env.QUORL_E2E_CHROMIUM = values.chromium;

const here = path.dirname(fileURLToPath(import.meta.url));
const files = positionals.length ? positionals : fs.readdirSync(here).filter((f) => f.endsWith(".test.mjs")).sort();
for (const file of files) {
  if (!file.endsWith(".test.mjs") || !fs.existsSync(path.join(here, path.basename(file)))) {
    console.error(`browser tests: ${file} is not a test file of ${here}`);
    process.exit(1);
  }
}

const chromium = process.env.QUORL_E2E_CHROMIUM || "/usr/bin/chromium";
if (!fs.existsSync(chromium)) {
  console.error(`browser tests: ${chromium} is missing; run scripts/setup`);
  process.exit(1);
}
const { setup, teardown } = await import("./lib.mjs").catch((e) => {
  console.error("browser tests: playwright-core is missing; run scripts/setup\n" + e);
  process.exit(1);
});
before(setup);
after(teardown);

for (const file of files) await import(pathToFileURL(path.join(here, path.basename(file))).href);
