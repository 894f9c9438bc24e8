// Shared set-up of the browser tests: the test server with the real core behind it, Debian's Chromium
// driven by playwright-core, pages that record the commands they call, and screenshots.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";
import { isDeepStrictEqual } from "node:util";

import { chromium } from "playwright-core";

export const CHROMIUM_FLAGS = [
  "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
  "--disable-background-networking", "--disable-component-update", "--disable-sync",
];

// How long a test waits for a condition before it fails. Generous: the suite must pass while another
// build loads the same cores, and a condition that holds ends the wait at once.
export const DEADLINE_MS = 120000;

// Options given by run.mjs on its command line, passed on through the environment.
export const options = {
  harness: process.env.QUORL_E2E_HARNESS || "",
  chromium: process.env.QUORL_E2E_CHROMIUM || "/usr/bin/chromium",
  out: process.env.QUORL_E2E_OUT || path.resolve("build/test-output/ui"),
};

let env = null;

// Starts the server and the browser once for all test files.
export async function setup() {
  if (env) return env;
  const root = fs.mkdtempSync(path.join(os.tmpdir(), "quorl-e2e-"));
  const server = await startServer(root);
  // Playwright starts the browser on a fresh profile folder of its own (--user-data-dir) and removes it
  // at the end; every page gets a context of its own (storage, clock).
  const browser = await chromium.launch({ executablePath: options.chromium, headless: true, args: CHROMIUM_FLAGS });
  fs.mkdirSync(options.out, { recursive: true });
  env = { root, server, browser };
  return env;
}

export async function teardown() {
  if (!env) return;
  const { root, server, browser } = env;
  env = null;
  await browser.close().catch(() => {});
  await server.stop();
  fs.rmSync(root, { recursive: true, force: true });
}

// The test server: its executable serves the embedded page and answers commands from the real command
// table; events reach the page as the core's would. It prints the page's address once it listens. Its
// user data lives in root/data, so a second server on the same root is the application started again.
export async function startServer(root) {
  if (!options.harness) throw new Error("no test server given (--harness)");
  const data = path.join(root, "data");
  fs.mkdirSync(data, { recursive: true });
  const child = spawn(options.harness, ["--data", data], {
    cwd: root,
    // Reports go to this machine only (a port where nobody listens), never to the real service.
    env: {
      ...process.env,
      HOME: root,
      XDG_DATA_HOME: data,
      XDG_CACHE_HOME: path.join(root, "cache"),
      QUORL_PAY_URL: process.env.QUORL_E2E_PAY_URL || "http://127.0.0.1:9",
    },
    stdio: ["ignore", "pipe", "inherit"],
  });
  const lines = readline.createInterface({ input: child.stdout });
  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("the test server printed no address")), DEADLINE_MS);
    child.once("exit", (code) => reject(new Error("the test server ended early with " + code)));
    lines.on("line", (line) => {
      const m = /(https?:\/\/\S+)/.exec(line);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    });
  });
  return {
    url,
    async stop() {
      if (child.exitCode !== null) return;
      child.kill("SIGTERM");
      await new Promise((resolve) => {
        const timer = setTimeout(() => { child.kill("SIGKILL"); resolve(); }, 5000);
        child.once("exit", () => { clearTimeout(timer); resolve(); });
      });
    },
  };
}

// Recorded in every page before its own scripts run: violations of the security policy, and script
// errors as the page itself counts them (an uncaught error, or a rejection whose reason is not a
// command's message string).
function recorder() {
  window.__e2eViolations = [];
  window.__e2eScriptErrors = [];
  document.addEventListener("securitypolicyviolation", (e) => {
    window.__e2eViolations.push(e.effectiveDirective + " " + e.blockedURI);
  });
  window.addEventListener("error", (e) => window.__e2eScriptErrors.push(String(e.message)));
  window.addEventListener("unhandledrejection", (e) => {
    if (typeof e.reason !== "string") window.__e2eScriptErrors.push(String(e.reason && e.reason.stack || e.reason));
  });
}

// Opens the page and waits for its start-up. The page is opened with its test hook (window.quorlTest):
// every command call passes the test first, so that the test sees every call (page.calls()) and can
// answer chosen commands itself (page.fake()); page.inPage() reaches the page's modules. With
// {hook: false} the page is opened as the window opens it, without the hook (and without these helpers).
// {server} opens the page of another server than the shared one (see startServer).
export async function openPage({ clock = false, hook = true, server = env.server } = {}) {
  const context = await env.browser.newContext({ viewport: { width: 1180, height: 760 }, locale: "zh-CN" });
  // Clicks, waits for elements and page loads wait as long as the conditions do.
  context.setDefaultTimeout(DEADLINE_MS);
  context.setDefaultNavigationTimeout(DEADLINE_MS);
  const page = await context.newPage();
  page.on("close", () => context.close().catch(() => {}));
  await page.addInitScript(recorder);
  // A test that holds the clock sees time move only when it says so, however slow the machine is: the
  // clock stands from before the page loads, so no start-up timer (the update check after 4 s, the
  // replies after 8 s) fires while the page is still being set up, before the test's fakes are in place.
  if (clock) {
    await page.clock.install();
    // The installed clock runs on until the pause: on a loaded machine the call can take longer than
    // the margin, and pausing in the past is refused, so the margin grows until the pause is taken.
    for (let margin = 1000; ; margin *= 2) {
      try {
        await page.clock.pauseAt(Date.now() + margin);
        break;
      } catch (e) {
        if (margin > 120000 || !String(e).includes("fast-forward to the past")) throw e;
      }
    }
  }
  await page.goto(server.url + (hook ? "?test" : ""));
  await page.waitForFunction(() => document.documentElement.dataset.ready === "1");
  // The start's own status question has been answered (the version shows): a status the test fakes
  // from here on is newer, and the start's answer (the feedback page, the shortcuts) is in place.
  await until(() => page.evaluate(() => document.getElementById("aboutVer").textContent !== ""), "the first status");
  if (!hook) return page;
  await page.evaluate(() => {
    const fakes = new Map();
    window.__e2eCalls = [];
    window.__e2eFakes = fakes;
    window.quorlTest.watchCalls((command, args) => {
      window.__e2eCalls.push([command, args === undefined ? null : JSON.parse(JSON.stringify(args))]);
      const fake = fakes.get(command);
      if (!fake) return undefined;
      // Answered later, like a real call, without a timer (a test may hold the page's clock).
      return Promise.resolve().then(() => (fake.error !== undefined ? Promise.reject(fake.error) : fake.value));
    });
  });
  // The frame's and the views' modules, as the page runs them.
  const modules = await page.evaluateHandle(async () => {
    const load = (path) => window.quorlTest.module(path);
    return { frame: await load("main.js"), mask: await load("views/mask.js") };
  });
  return Object.assign(page, {
    // Runs fn({frame, mask}, arg) in the page: frame is main.js's exports, mask the masking view's.
    async inPage(fn, arg) {
      return modules.evaluate(fn, arg);
    },
    async scriptErrors() {
      return page.evaluate(() => window.__e2eScriptErrors);
    },
    // The commands called since the page started (or since the last clearCalls), optionally of one name.
    async calls(name) {
      const all = await page.evaluate(() => window.__e2eCalls);
      return name ? all.filter((c) => c[0] === name).map((c) => c[1]) : all;
    },
    async clearCalls() {
      await page.evaluate(() => { window.__e2eCalls.length = 0; });
    },
    // Answers a command with a value, or rejects it with {error}.
    async fake(name, answer) {
      await page.evaluate(([n, a]) => window.__e2eFakes.set(n, a), [name, answer]);
    },
    // While the core answers a command only with its "not built yet" message, the test answers it
    // itself, as the finished command will for the test's fixtures; once built, the core answers.
    // The probe is a call that the finished command would answer or refuse, but not as unbuilt.
    async fakeUntilBuilt(name, probe, answer) {
      const built = await page.evaluate(([n, a]) => window.quorl.invoke(n, a).then(
        () => true, (e) => !String(e).startsWith("尚未完成")), [name, probe]);
      if (!built) await page.fake(name, answer);
      return built;
    },
    // Queues the answer of the next file dialog that the core opens.
    async dialog(answer) {
      await post(server.url + "__quorl/dialog", answer);
    },
    async unfake(name) {
      await page.evaluate((n) => window.__e2eFakes.delete(n), name);
    },
    // Sends an event through the test server, as the core would, once this page's event stream is
    // connected, and waits until this page heard it (its own listeners, registered at start-up, have
    // run by then). Sent once: a second send would reach the page twice.
    async event(name, payload) {
      const id = String(++eventCount);
      await page.waitForFunction(() => window.__quorl_events_open === true);
      await page.evaluate(([n, i]) => {
        window.__e2eHeard = window.__e2eHeard || {};
        const off = window.quorl.listen(n, () => { window.__e2eHeard[i] = true; off(); });
      }, [name, id]);
      await post(server.url + "__quorl/emit", { event: name, payload: payload === undefined ? null : payload });
      await page.waitForFunction((i) => window.__e2eHeard[i] === true, id);
    },
    async violations() {
      return page.evaluate(() => window.__e2eViolations);
    },
    async shot(name) {
      const file = path.join(options.out, name + ".png");
      await page.screenshot({ path: file });
      return file;
    },
  });
}

let eventCount = 0;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function post(url, body) {
  const response = await fetch(url, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) });
  if (!response.ok) throw new Error(url + " answered " + response.status);
  return response.json();
}

// Waits until test() is true, polling; fails with what it waited for.
export async function until(test, what, ms = DEADLINE_MS) {
  const end = Date.now() + ms;
  for (;;) {
    const last = await test();
    if (last) return last;
    if (Date.now() > end) throw new Error("timed out waiting for " + what);
    await sleep(50);
  }
}

// Waits until get() answers a value deep-equal to want, polling: what follows a click or a command
// shows once the page has had the answers it waits for. Fails with the last value and the wanted one.
export async function settles(get, want, what = "the page to show it") {
  const end = Date.now() + DEADLINE_MS;
  for (;;) {
    const got = await get();
    if (isDeepStrictEqual(got, want)) return got;
    if (Date.now() > end) {
      assert.deepStrictEqual(got, want, "timed out waiting for " + what);
      throw new Error("timed out waiting for " + what);
    }
    await sleep(50);
  }
}
