// How fast the masking view keeps up with long texts: Debian's Chromium, driven by playwright-core,
// against the test server (the embedded page with the real command table behind it). Run by hand:
//
//   node bench/page_bench.mjs --harness build/desktop/quorl-harness --corpus build/bench/quorl-corpus
//                             [--sizes 204800,2097152] [--text FILE] [--repeat 3] [--typed 12]
//                             [--real-core] [--raw-bridge] [--chromium /usr/bin/chromium]
//
// For each size the corpus generator writes a text of about that many bytes (--text: that file's text
// instead). The real core detects it once; after that the page's "detect" is answered by the page
// itself with those spans (moved through the edit when the text is typed into), so that the figures
// are the page's own and not the engine's (the message and the answer are still made into strings and
// parsed, as the window's bridge does). With --real-core the core answers every "detect" too (over the
// same channel as the other commands), so the figures include its detections, the recogniser's as
// loaded by the test server included. The other commands ("preview") go to the real core over a
// channel like the window's: the page's thread turns the message into a string and parses the
// answer's string, as the window's bridge does, and a worker carries them to the test server and back,
// as WebKit does in the window.
// The test server's own bridge (fetch on the page's thread, whose sending and receiving of a long
// text are tasks of the page that the window does not have) is used with --raw-bridge. Figures, each
// the median (and the worst) of --repeat runs:
//
//   hits shown       from the detection's answer reaching the page to the frame after the first hits
//                    are in the result pane
//   placeholders     the same, to the frame after the preview's placeholders are on the hits (the
//                    preview's round trip to the core included)
//   清单             from the click on the mode button to the frame after the list is drawn
//   group toggle     from the click on a row's "保留原文" to the frame after the row says "替换"
//                    (the preview's round trip included); also a click on one hit in the text
//   pasted           from the text put into the text area to the frame after its hits are shown
//                    (with --real-core: the core's detection included)
//   typing           the longest task (and long animation frame) while --typed characters are typed into
//                    the middle of the text, one every 300 ms, so that each pause runs a detection
//   key to hits      from each typed key to the frame whose result pane shows the text as typed, with
//                    the hits it has so far
//   last key to detected  from the last typed key to the frame after the detection of the text as typed
//                    is shown with its placeholders (the 220 ms pause included)
//
// The machine may be shared: the figures move from run to run; compare runs made one after the other.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { parseArgs } from "node:util";

const { values } = parseArgs({
  options: {
    harness: { type: "string" },
    corpus: { type: "string" },
    chromium: { type: "string" },
    sizes: { type: "string", default: "204800,2097152" },
    repeat: { type: "string", default: "3" },
    typed: { type: "string", default: "12" },
    "raw-bridge": { type: "boolean", default: false },
    "real-core": { type: "boolean", default: false },
    text: { type: "string" },
  },
});
if (!values.harness || (!values.corpus && !values.text)) {
  console.error("usage: node bench/page_bench.mjs --harness PATH (--corpus PATH [--sizes B,B] | --text FILE) [--repeat N] [--typed N] [--real-core] [--raw-bridge]");
  process.exit(2);
}
process.env.QUORL_E2E_HARNESS = path.resolve(values.harness);
if (values.chromium) process.env.QUORL_E2E_CHROMIUM = values.chromium;
process.env.QUORL_E2E_OUT = process.env.QUORL_E2E_OUT || path.resolve("build/test-output/bench");
const { setup, teardown, openPage } = await import("../desktop/tests/e2e/lib.mjs");

const repeat = Math.max(1, Number(values.repeat) || 1);
const typed = Math.max(1, Number(values.typed) || 1);

function median(list) {
  const s = [...list].sort((a, b) => a - b);
  return s[Math.floor((s.length - 1) / 2)];
}

const ms = (x) => (x === null || x === undefined ? "-" : x.toFixed(0) + " ms");

// Installed in the page: "detect" answers with the spans of the base text moved through the edit that
// turned the base text into the asked one (spans the edit touched are dropped), recording when it
// answered; long tasks and long animation frames are recorded from now on. The edit is found in UTF-16
// units and turned into characters by counting the surrogate pairs in front of it, so that standing in
// for the core costs the page well under a millisecond; that time is recorded too and taken off the
// task it ran in (in the window the core detects in a thread of its own).
async function installPageSide([baseText, baseSpans, rawBridge, realCore]) {
  const pairs = (s) => (s.match(/[\uD800-\uDBFF][\uDC00-\uDFFF]/g) || []).length;
  const baseLength = baseText.length - pairs(baseText);
  window.__bench = { answeredAt: 0, detects: 0, longTasks: [], longFrames: [], fake: [], keys: [], keyToHits: [] };
  // Each typed key: the time to the frame whose result pane shows the text as typed.
  const mask = await window.quorlTest.module("views/mask.js");
  const src = document.getElementById("src");
  // Input events while typing (a typed Chinese character comes as inserted text, without key events).
  src.addEventListener("input", () => {
    if (!window.__bench.typing) return;
    const at = performance.now();
    window.__bench.keys.push(at);
    const frame = () => {
      if (mask.spansText !== src.value) {
        requestAnimationFrame(frame);
        return;
      }
      const channel = new MessageChannel();
      channel.port1.onmessage = () => window.__bench.keyToHits.push(performance.now() - at);
      channel.port2.postMessage(null);
    };
    requestAnimationFrame(frame);
  }, true);
  const moved = (text) => {
    const most = Math.min(baseText.length, text.length);
    let head = 0;
    while (head < most && baseText.charCodeAt(head) === text.charCodeAt(head)) head++;
    let tail = 0;
    while (tail < most - head &&
           baseText.charCodeAt(baseText.length - 1 - tail) === text.charCodeAt(text.length - 1 - tail)) tail++;
    if (head > 0 && (baseText.charCodeAt(head - 1) & 0xfc00) === 0xd800) head--;
    if (tail > 0 && (baseText.charCodeAt(baseText.length - tail) & 0xfc00) === 0xdc00) tail--;
    const headChars = head - pairs(baseText.slice(0, head));
    const tailChars = tail - pairs(baseText.slice(baseText.length - tail));
    const oldEnd = baseLength - tailChars;
    const middle = (s) => {
      const m = s.slice(head, s.length - tail);
      return m.length - pairs(m);
    };
    const shift = middle(text) - middle(baseText);
    const out = [];
    for (const s of baseSpans) {
      if (s.end <= headChars) out.push(s);
      else if (s.start >= oldEnd) out.push({ ...s, start: s.start + shift, end: s.end + shift });
    }
    return out;
  };
  // The window's channel: the bridge's string out, a worker in WebKit's place, the bridge's parse of
  // the answer (see the shell's bridge script).
  const worker = rawBridge ? null : new Worker("/__bench/channel.js");
  const waiting = new Map();
  let sent = 0;
  if (worker) {
    worker.onmessage = (e) => {
      const [id, reply, failure] = e.data;
      const w = waiting.get(id);
      waiting.delete(id);
      if (failure !== null) w.reject(failure);
      else w.resolve(reply);
    };
  }
  const send = (command, args) => {
    const body = JSON.stringify({ op: "invoke", cmd: String(command), args: args === undefined ? {} : args });
    return new Promise((resolve, reject) => {
      const id = sent++;
      waiting.set(id, { resolve, reject });
      worker.postMessage([id, body]);
    }).then((reply) => {
      const answer = JSON.parse(reply);
      if (Object.prototype.hasOwnProperty.call(answer, "err")) throw String(answer.err);
      return answer.ok;
    });
  };
  window.quorlTest.watchCalls((command, args) => {
    if (command === "detect" && realCore) {
      const asked = worker ? send(command, args) : window.quorl.invoke(command, args);
      return asked.then((answer) => {
        window.__bench.detects++;
        window.__bench.answeredAt = performance.now();
        return answer;
      });
    }
    if (command !== "detect") return worker ? send(command, args) : undefined;
    // The bridge's string of the message is the page's work; finding the spans and the answer's string
    // stand for the core's; parsing the answer is the page's again.
    JSON.stringify({ op: "invoke", cmd: "detect", args });
    const t0 = performance.now();
    const reply = JSON.stringify({ ok: args.text === baseText ? baseSpans : moved(args.text) });
    window.__bench.fake.push([t0, performance.now()]);
    return new Promise((resolve) => setTimeout(() => {
      window.__bench.detects++;
      window.__bench.answeredAt = performance.now();
      resolve(JSON.parse(reply).ok);
    }, 0));
  });
  for (const [type, list] of [["longtask", "longTasks"], ["long-animation-frame", "longFrames"]]) {
    try {
      new PerformanceObserver((l) => {
        for (const e of l.getEntries()) window.__bench[list].push([e.startTime, e.duration]);
      }).observe({ type, buffered: false });
    } catch (_) {
      // this browser does not know the entry type
    }
  }
}

// The worker that carries the window's messages to the test server and the answers back, as WebKit
// does in the window: [id, message] in, [id, answer, failure] out.
const CHANNEL = `onmessage = async (e) => {
  const [id, body] = e.data;
  try {
    const r = await fetch("/__quorl/message", { method: "POST", headers: { "Content-Type": "application/json" }, body });
    postMessage([id, await r.text(), null]);
  } catch (failure) {
    postMessage([id, null, String(failure)]);
  }
};`;

// Resolves with the time of the first frame, after fn() is first true, that has been painted; fails
// when test() is still false after two minutes.
function afterPaint(test) {
  const until = performance.now() + 120000;
  return new Promise((resolve, reject) => {
    const frame = () => {
      if (!test()) {
        if (performance.now() > until) reject(new Error("the page never showed what was waited for"));
        else requestAnimationFrame(frame);
        return;
      }
      const channel = new MessageChannel();
      channel.port1.onmessage = () => resolve(performance.now());
      channel.port2.postMessage(null);
    };
    requestAnimationFrame(frame);
  });
}

async function measure(page, text) {
  const result = {};
  // Hits shown after the answer. The text goes in as a paste would, then the detection is started at
  // once (the 220 ms pause is not the page's work). A run starts in 核对 (also after a failed one).
  await page.inPage(({ mask }) => mask.setMode("highlight"));
  await page.evaluate(() => {
    const src = document.getElementById("src");
    src.value = "";
    src.dispatchEvent(new Event("input"));
  });
  await page.inPage(({ mask }) => mask.detectNow());
  result.shown = await page.inPage(async ({ mask }, [t, shown]) => {
    const src = document.getElementById("src");
    const pastedAt = performance.now();
    src.value = t;
    src.scrollTop = 0;
    src.dispatchEvent(new Event("input"));
    // The text area lays out the pasted text in the frames while the detection runs.
    for (let i = 0; i < 2; i++) await new Promise((resolve) => requestAnimationFrame(resolve));
    const out = document.getElementById("out");
    const start = window.__bench.detects;
    const until = performance.now() + 120000;
    const late = () => new Error("the hits or their placeholders never showed");
    const done = mask.detectNow();
    const painted = await new Promise((resolve, reject) => {
      const frame = () => {
        const ready = window.__bench.detects > start && mask.spansText === t && out.querySelector(".hit") !== null &&
          document.getElementById("summary").textContent.startsWith(shown);
        if (!ready) {
          if (performance.now() > until) reject(late());
          else requestAnimationFrame(frame);
          return;
        }
        const channel = new MessageChannel();
        channel.port1.onmessage = () => resolve(performance.now());
        channel.port2.postMessage(null);
      };
      requestAnimationFrame(frame);
    });
    const answeredAt = window.__bench.answeredAt;
    const labelled = await new Promise((resolve, reject) => {
      const frame = () => {
        if (!out.querySelector(".hit .ph")) {
          if (performance.now() > until) reject(late());
          else requestAnimationFrame(frame);
          return;
        }
        const channel = new MessageChannel();
        channel.port1.onmessage = () => resolve(performance.now());
        channel.port2.postMessage(null);
      };
      requestAnimationFrame(frame);
    });
    await done;
    return [painted - answeredAt, labelled - answeredAt, painted - pastedAt];
  }, [text, "共 "]);

  // The list.
  result.list = await page.evaluate(async (afterPaintSrc) => {
    const afterPaint = eval("(" + afterPaintSrc + ")");
    const t0 = performance.now();
    document.querySelector('#modeSwitch [data-mode="list"]').click();
    return (await afterPaint(() => document.querySelector("#out tr.group-row") !== null)) - t0;
  }, afterPaint.toString());

  // One row's switch, off and on again: the first group row with "保留原文" in the visible part whose
  // hits are all certain (an uncertain group left off is pending, and pending rows are listed first).
  result.toggle = [];
  let rowKey = null;
  for (let i = 0; i < 2; i++) {
    const [took, key] = await page.evaluate(async ([afterPaintSrc, wanted]) => {
      const afterPaint = eval("(" + afterPaintSrc + ")");
      const rows = () => [...document.querySelectorAll("#out tr.group-row")];
      const fits = (r) => wanted === null
        ? r.querySelector(".acts .link")?.textContent === "保留原文" && !r.querySelector(".sources").textContent.includes("拿不准")
        : r.getAttribute("data-key") === wanted;
      // The rows are drawn by the time the list's frame is painted; a slow machine gets a few frames more.
      let row = null;
      for (let tries = 0; tries < 600 && !row; tries++) {
        row = rows().find(fits);
        if (!row) await new Promise((resolve) => requestAnimationFrame(resolve));
      }
      if (!row) throw new Error("no group row to switch in the list");
      const key = row.getAttribute("data-key");
      const button = row.querySelector(".acts .link");
      const before = button.textContent;
      const t0 = performance.now();
      button.click();
      const changed = () => {
        const now = rows().find((r) => r.getAttribute("data-key") === key);
        return now && now.querySelector(".acts .link").textContent !== before;
      };
      return [(await afterPaint(changed)) - t0, key];
    }, [afterPaint.toString(), rowKey]);
    result.toggle.push(took);
    rowKey = key;
  }

  // Back to the text; one hit clicked off and on.
  result.back = await page.evaluate(async (afterPaintSrc) => {
    const afterPaint = eval("(" + afterPaintSrc + ")");
    const t0 = performance.now();
    document.querySelector('#modeSwitch [data-mode="highlight"]').click();
    return (await afterPaint(() => document.querySelector("#out .hit") !== null)) - t0;
  }, afterPaint.toString());
  result.hit = [];
  for (let i = 0; i < 2; i++) {
    result.hit.push(await page.evaluate(async (afterPaintSrc) => {
      const afterPaint = eval("(" + afterPaintSrc + ")");
      const out = document.getElementById("out");
      const box = out.getBoundingClientRect();
      const inView = () => [...out.querySelectorAll(".hit")].find((e) => {
        const r = e.getBoundingClientRect();
        return r.top >= box.top && r.bottom <= box.bottom;
      });
      let hit = inView();
      if (!hit) {
        // No hit in view where the list left the text: the first one is brought into view.
        const first = out.querySelector(".hit");
        if (!first) throw new Error("no hit in the text");
        first.scrollIntoView({ block: "center" });
        for (let i = 0; i < 3; i++) await new Promise((resolve) => requestAnimationFrame(resolve));
        hit = inView() || first;
      }
      const key = hit.getAttribute("data-key");
      const kept = hit.classList.contains("kept");
      const t0 = performance.now();
      hit.click();
      const changed = () => {
        const now = out.querySelector('.hit[data-key="' + key + '"]');
        return now && now.classList.contains("kept") !== kept;
      };
      return (await afterPaint(changed)) - t0;
    }, afterPaint.toString()));
  }

  // Typing into the middle of the text, the caret in view.
  await page.evaluate(() => {
    const src = document.getElementById("src");
    const at = src.value.indexOf("\n", Math.floor(src.value.length / 2));
    src.focus();
    src.setSelectionRange(at, at);
    src.blur();
    src.focus();
    const lines = src.value.slice(0, at).split("\n").length - 1;
    src.scrollTop = Math.max(0, lines * 26 - src.clientHeight / 2);
  });
  await page.waitForTimeout(300);
  const mark = await page.evaluate(() => performance.now());
  const detectsBefore = await page.evaluate(() => window.__bench.detects);
  const typingStart = Date.now();
  await page.evaluate(() => { window.__bench.typing = true; });
  for (let i = 0; i < typed; i++) {
    await page.keyboard.type("测试文字"[i % 4]);
    await page.waitForTimeout(300);
  }
  const typingWall = Date.now() - typingStart;
  await page.evaluate(() => { window.__bench.typing = false; });
  // The detection of the text as typed, shown with its placeholders, after the last key.
  result.lastKey = await page.inPage(async ({ frame, mask }) => {
    const src = document.getElementById("src");
    const last = window.__bench.keys.at(-1);
    const until = performance.now() + 120000;
    return new Promise((resolve, reject) => {
      const check = () => {
        const done = frame.state.text === src.value && mask.spansText === src.value && frame.state.preview !== null &&
          document.querySelector("#out .hit .ph") !== null;
        if (!done) {
          if (performance.now() > until) reject(new Error("the typed text was never detected"));
          else requestAnimationFrame(check);
          return;
        }
        const channel = new MessageChannel();
        channel.port1.onmessage = () => resolve(performance.now() - last);
        channel.port2.postMessage(null);
      };
      requestAnimationFrame(check);
    });
  });
  await page.inPage(({ mask }) => mask.catchUp());
  await page.waitForTimeout(200);
  const typing = await page.evaluate((from) => {
    // The time the benchmark's stand-in for the core took inside a task is not the page's.
    const net = ([t, d]) =>
      d - window.__bench.fake.filter(([f0, f1]) => t <= f0 && f1 <= t + d).reduce((sum, [f0, f1]) => sum + f1 - f0, 0);
    const pick = (list) => list.filter(([t]) => t >= from).map((x) => net(x)).filter((d) => d > 50);
    const keyToHits = window.__bench.keyToHits.splice(0);
    window.__bench.keys.length = 0;
    return {
      tasks: pick(window.__bench.longTasks), frames: pick(window.__bench.longFrames), detects: window.__bench.detects,
      keyToHits,
    };
  }, mark);
  result.typing = {
    longest: typing.tasks.length ? Math.max(...typing.tasks) : 0,
    over50: typing.tasks.length,
    longestFrame: typing.frames.length ? Math.max(...typing.frames) : 0,
    detects: typing.detects - detectsBefore,
    lag: typingWall - typed * 300,
    keyToHits: typing.keyToHits,
  };
  return result;
}

await setup();
try {
  const inputs = values.text ? [null] : values.sizes.split(",").map(Number);
  for (const bytes of inputs) {
    const text = bytes === null ? fs.readFileSync(values.text, "utf8")
      : execFileSync(path.resolve(values.corpus), [String(bytes)], { maxBuffer: 1 << 28 }).toString("utf8");
    const chars = Array.from(text).length;
    // A page with the text detected once by the core and the page side installed.
    let core = 0;
    let spans = [];
    const prepare = async () => {
      const page = await openPage();
      page.setDefaultTimeout(300000);
      page.on("crash", () => console.log("  (the page crashed)"));
      if (!values["raw-bridge"]) {
        await page.route("**/__bench/channel.js", (route) => route.fulfill({ contentType: "text/javascript", body: CHANNEL }));
      }
      const t0 = Date.now();
      spans = await page.evaluate((t) => window.quorl.invoke("detect", { text: t }), text);
      core = Date.now() - t0;
      await page.evaluate(installPageSide, [text, spans, values["raw-bridge"], values["real-core"]]);
      return page;
    };
    let page = await prepare();
    console.log(`\n${(Buffer.byteLength(text) / 1024).toFixed(0)} KB: ${chars} characters, ${spans.length} hits ` +
                `(the core's detection, with the round trip: ${core} ms)`);
    if (values["real-core"]) console.log("  the core answers every detect");
    console.log("  commands other than detect go over " +
                (values["raw-bridge"] ? "the test server's bridge (fetch on the page's thread)" : "a channel like the window's (a worker)"));
    // A run that fails (a loaded machine can starve the browser, or its page crash) is told and made
    // again on a fresh page, twice at most.
    const runs = [];
    for (let r = 0, failed = 0; r < repeat; r++) {
      try {
        runs.push(await measure(page, text));
      } catch (e) {
        if (++failed > 2) throw e;
        console.log(`  (run ${r + 1} failed and is made again: ${String(e && e.message || e).split("\n")[0]})`);
        r--;
        await page.close().catch(() => {});
        page = await prepare();
      }
    }
    const row = (name, pick) => {
      const xs = runs.flatMap(pick);
      console.log(`  ${name.padEnd(28)} median ${ms(median(xs)).padStart(8)}   worst ${ms(Math.max(...xs)).padStart(8)}`);
    };
    row("pasted: hits shown", (x) => [x.shown[2]]);
    row("hits shown after the answer", (x) => [x.shown[0]]);
    row("placeholders on them", (x) => [x.shown[1]]);
    row("switch to 清单", (x) => [x.list]);
    row("group toggle in 清单", (x) => x.toggle);
    row("back to 核对", (x) => [x.back]);
    row("one hit clicked in 核对", (x) => x.hit);
    row("typing: longest task", (x) => [x.typing.longest]);
    row("typing: longest frame", (x) => [x.typing.longestFrame]);
    row("typing: key to hits", (x) => x.typing.keyToHits);
    row("last key to detected hits", (x) => [x.lastKey]);
    console.log(`  typing: tasks over 50 ms per run ${runs.map((x) => x.typing.over50).join(", ")}; ` +
                `detections ${runs.map((x) => x.typing.detects).join(", ")}; ` +
                `keys late by ${runs.map((x) => x.typing.lag + " ms").join(", ")} in all`);
    assert(await page.evaluate(() => document.querySelectorAll("#out .hit").length > 0), "no hits at the end");
    await page.close();
  }
} finally {
  await teardown();
}

function assert(ok, what) {
  if (!ok) throw new Error(what);
}
