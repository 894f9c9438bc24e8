// Runs the browser tests of the front end: Debian's Chromium, driven by playwright-core, against the
// test server that serves the embedded page with the real core behind it.
//
//   node desktop/tests/e2e/run.mjs --harness build/desktop/<server> [--out build/test-output/ui]
//                                  [--chromium /usr/bin/chromium]
//
// Screenshots of the view states under test go to the output folder.
import fs from "node:fs";
import path from "node:path";
import { after, before } from "node:test";
import { parseArgs } from "node:util";

const { values } = parseArgs({
  options: {
    harness: { type: "string" },
    out: { type: "string" },
    chromium: { type: "string" },
  },
});
if (values.harness) process.env.QUORL_E2E_HARNESS = path.resolve(values.harness);
if (values.out) process.env.QUORL_E2E_OUT = path.resolve(values.out);
if (values.chromium) process.env.QUORL_E2E_CHROMIUM = values.chromium;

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

await import("./frame.test.mjs");
await import("./mask.test.mjs");
await import("./restore.test.mjs");
await import("./settings.test.mjs");
await import("./document.test.mjs");
await import("./batch.test.mjs");
await import("./long_text.test.mjs");
await import("./redacted.test.mjs");
await import("./dialogs.test.mjs");
await import("./layout.test.mjs");
