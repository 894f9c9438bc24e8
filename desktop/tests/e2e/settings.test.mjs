// The recognition-settings view and the scheme bar, through the user's actions against the real core:
// schemes, style, scope, own rules (generator and tester), dictionary, whitelist, own schemes with
// their files, strict mode; what is set changes detection at once, survives a reload of the page and
// a restart of the application.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";

import { openPage, settles, startServer, until } from "./lib.mjs";

const HOSTILE = '<img src=x onerror="window.__pwned=1">';

const DEFAULTS = {
  auto_update: true, disabled_kinds: ["Region"], scheme: "general", style: "Placeholder", whitelist: "",
  custom_rules: [], my_schemes: [], strict: false, known_kinds: ["Region"], auto_report: true,
};

async function finish(page) {
  assert.equal(await page.evaluate(() => window.__pwned), undefined, "inserted text ran as markup");
  assert.equal(await page.locator('img[src="x"]').count(), 0, "inserted text became an element");
  assert.deepEqual(await page.violations(), [], "the security policy refused something");
  assert.deepEqual(await page.scriptErrors(), [], "the page raised script errors");
  await page.close();
}

const invoke = (page, cmd, args) => page.evaluate(([c, a]) => window.quorl.invoke(c, a), [cmd, args]);
const stored = (page) => invoke(page, "get_settings");
const toastText = (page) => page.textContent("#toast");

// The page of a core with the default settings and an empty dictionary, on the settings tab.
async function freshSettings({ server } = {}) {
  const page = await openPage(server ? { server } : {});
  await invoke(page, "save_settings", { settings: DEFAULTS });
  await invoke(page, "save_dict", { text: "" });
  await invoke(page, "reset_session");
  await enterSettings(page);
  return page;
}

// Enters the settings tab and waits until the stored settings are drawn.
async function enterSettings(page) {
  await page.clearCalls();
  await page.click('.tab[data-view="dict"]');
  await until(async () => (await page.calls("get_settings")).length >= 1 && await rendered(page), "the settings drawn");
}

// Whether the last render's copy is what the core stores.
async function rendered(page) {
  const [copy, core] = await Promise.all([page.inPage(async () => (await window.quorlTest.module("views/settings.js")).SET.st),
                                         stored(page)]);
  return JSON.stringify(copy) === JSON.stringify(core);
}

// Waits for a notice and the render that follows a save.
async function saved(page, notice) {
  await until(async () => (await toastText(page)) === notice, "the notice " + notice);
  await until(() => rendered(page), "the render after the save");
}

const viewSchemes = (page) => page.$$eval("#schemeList > *", (els) => els.map((e) => ({
  name: (e.matches(".scheme-pick") ? e : e.querySelector(".scheme-pick")).textContent,
  current: e.classList.contains("current"),
  own: e.classList.contains("own"),
})));
const barSchemes = (page) => page.$$eval("#barSchemes .sb-btn", (els) => els.map((e) => ({
  name: e.textContent, current: e.classList.contains("current"), own: e.classList.contains("own"),
  icon: e.querySelectorAll("svg.icon path").length > 0, title: e.title,
})));
const tweaked = (page) => page.evaluate(() => [!document.getElementById("tweakMark").hidden,
                                               !document.getElementById("barTweak").hidden]);
const scopeBox = (page, label) => page.locator("#scopeList label.check", { hasText: new RegExp("^" + label + "$") }).locator("input");
const ruleRows = (page) => page.$$eval("#ruleTable tbody tr[data-row]", (trs) => trs.map((tr) => ({
  name: tr.querySelector(".rule-name").value,
  pattern: tr.querySelector(".rule-pattern").value,
  kind: tr.querySelector(".rule-kind").value,
  bad: tr.querySelector(".rule-pattern").classList.contains("bad"),
  error: tr.querySelector(".rule-error") ? tr.querySelector(".rule-error").textContent : null,
})));

// Types a text into the masking view and answers the hits as [text, kind] once detection ran on it.
async function maskHits(page, text) {
  await page.click('.tab[data-view="mask"]');
  // A detection of this text now, with the settings as they are now (the same text may have been
  // detected before, under other settings): the text area is emptied first, so that the hits on the
  // page can only be those of a detection of the text put in after.
  await page.fill("#src", "");
  await until(() => page.inPage(({ mask }) => mask.spansText === ""), "the emptied text");
  await page.fill("#src", text);
  await until(() => page.inPage(({ frame, mask }) => !!frame.state.preview && mask.spansText === document.getElementById("src").value),
              "the detection of the text");
  await page.inPage(({ mask }) => mask.updatePreview());
  return page.$$eval("#out .hit:not(.kept)", (els) => els.map((e) => [e.firstChild.textContent,
    [...e.classList].find((c) => c.startsWith("k-"))]));
}

test("the view shows the presets, the style, the scope and the empty rule table; the bar shows the same schemes", async () => {
  const page = await freshSettings();
  const [presets] = await invoke(page, "schemes");
  const schemes = await viewSchemes(page);
  assert.deepEqual(schemes.map((s) => s.name), presets.map((p) => p.name));
  assert.deepEqual(schemes.filter((s) => s.current).map((s) => s.name), [presets[0].name]);
  assert.equal(await page.textContent("#schemeDesc"), presets[0].desc);
  assert.equal(await page.isChecked('input[name="maskStyle"][value="Placeholder"]'), true);
  const panes = await page.$$eval("#dictColumn .pane-title", (els) => els.map((e) => e.textContent));
  assert.deepEqual(panes, ["行业方案", "识别范围", "自定义规则", "我的词库", "白名单"]);
  // 39 kinds in seven groups; Region is called 省市县 and starts off.
  assert.equal(await page.locator("#scopeList input[data-kind]").count(), 39);
  assert.equal(await page.locator("#scopeList .scope-group").count(), 7);
  assert.equal(await scopeBox(page, "省市县").isChecked(), false);
  assert.equal(await scopeBox(page, "人名").isChecked(), true);
  assert.equal(await page.textContent("#ruleTable tbody"), "还没有自定义规则");
  assert.deepEqual(await tweaked(page), [false, false]);
  await page.shot("settings-view");

  const bar = await barSchemes(page);
  assert.deepEqual(bar.map((b) => [b.name, b.current, b.icon]), presets.map((p, i) => [p.name, i === 0, true]));
  assert.deepEqual(bar.map((b) => b.title), presets.map((p) => p.desc));
  assert.equal(await page.isChecked("#strictBox"), false);
  await page.click('.tab[data-view="mask"]');
  await page.shot("mask-scheme-bar");
  await page.click("#adjustLink");
  await settles(() => page.isVisible("#view-dict"), true, "调整识别范围 opening the settings tab");
  await finish(page);
});

test("choosing a preset sets its kinds and style and keeps whitelist and rules; a tweak is marked until undone", async () => {
  const page = await freshSettings();
  const rule = { name: "工号", pattern: "GH-\\d{6}", kind: "OtherId" };
  await invoke(page, "save_settings", { settings: { ...DEFAULTS, whitelist: "甲公司", custom_rules: [rule] } });
  await enterSettings(page);
  const [presets, auto] = await invoke(page, "schemes");
  const other = presets.find((p) => p.style !== "Placeholder") || presets[1];

  await page.locator("#schemeList .scheme-pick", { hasText: other.name }).click();
  await saved(page, `已切换到「${other.name}」方案`);
  const st = await stored(page);
  assert.equal(st.scheme, other.id);
  assert.equal(st.style, other.style);
  assert.deepEqual(st.disabled_kinds, auto.filter((k) => !other.kinds.includes(k)));
  assert.deepEqual([st.whitelist, st.custom_rules], ["甲公司", [rule]]);
  assert.deepEqual((await viewSchemes(page)).filter((s) => s.current).map((s) => s.name), [other.name]);
  assert.equal(await page.textContent("#copyBtn"), other.style === "Placeholder" ? "复制脱敏文本" : "复制脱敏文本（不可还原）");
  assert.deepEqual(await tweaked(page), [false, false]);

  // One kind off marks the scheme as tweaked, on again removes the mark; so does choosing it again.
  const box = page.locator(`#scopeList input[data-kind="${other.kinds.find((k) => auto.includes(k))}"]`);
  await box.uncheck();
  await until(async () => (await tweaked(page)).every(Boolean), "the tweaked marks");
  await box.check();
  await until(async () => !(await tweaked(page)).some(Boolean), "no tweaked mark");
  await page.check('input[name="maskStyle"][value="Stars"]');
  await saved(page, "这种样式替换后不能还原，适合对外公开、存档");
  assert.deepEqual(await tweaked(page), other.style === "Stars" ? [false, false] : [true, true]);
  await page.shot("settings-tweaked");
  await page.locator("#schemeList .scheme-pick", { hasText: other.name }).click();
  await saved(page, `已切换到「${other.name}」方案`);
  assert.deepEqual(await tweaked(page), [false, false]);
  assert.equal((await stored(page)).style, other.style);

  // The bar: a click on another scheme switches; a click on the current one does nothing.
  await page.click('.tab[data-view="mask"]');
  await page.clearCalls();
  await page.locator("#barSchemes .sb-btn.current").click();
  await page.locator("#barSchemes .sb-btn", { hasText: presets[0].name }).click();
  await saved(page, `已切换到「${presets[0].name}」方案`);
  assert.equal((await page.calls("save_settings")).length, 1);
  assert.equal((await stored(page)).scheme, presets[0].id);
  await finish(page);
});

test("a kind switched off is no longer detected in the masking view; the style changes the copy button", async () => {
  const page = await freshSettings();
  const text = "张三的手机号是13812345678，邮箱zhang@example.com。";
  let hits = await maskHits(page, text);
  assert.ok(hits.some(([t]) => t === "13812345678"), JSON.stringify(hits));

  await enterSettings(page);
  await scopeBox(page, "手机号").uncheck();
  await until(async () => (await stored(page)).disabled_kinds.includes("Phone"), "Phone switched off");
  assert.deepEqual((await stored(page)).disabled_kinds.sort(), ["Phone", "Region"]);
  hits = await maskHits(page, text);
  assert.ok(!hits.some(([t]) => t === "13812345678"), JSON.stringify(hits));
  assert.ok(hits.some(([t]) => t === "zhang@example.com"), JSON.stringify(hits));

  await enterSettings(page);
  await scopeBox(page, "手机号").check();
  await page.check('input[name="maskStyle"][value="Partial"]');
  await saved(page, "这种样式替换后不能还原，适合对外公开、存档");
  assert.equal(await page.textContent("#copyBtn"), "复制脱敏文本（不可还原）");
  hits = await maskHits(page, text);
  assert.ok(hits.some(([t]) => t === "13812345678"), JSON.stringify(hits));
  const masked = await page.inPage(({ frame }) => frame.state.preview.masked);
  assert.ok(!masked.includes("13812345678") && !masked.includes("[手机号"), masked);
  await enterSettings(page);
  await page.check('input[name="maskStyle"][value="Placeholder"]');
  await saved(page, "占位符替换：AI 回复后可以还原");
  assert.equal(await page.textContent("#copyBtn"), "复制脱敏文本");
  await finish(page);
});

test("rules from examples: the shape of the value becomes the pattern, a label makes group 1", async () => {
  const page = await openPage();
  const cases = [
    ["军官证号：空字第 20071203 号", "军官证号", "军官证号[:：]\\s*(\\p{Han}字第\\s*\\d{6,10}\\s*号)"],
    ["合同编号：HT-2024-0815", "合同编号", "合同编号[:：]\\s*(HT-\\d{2,6}-\\d{2,6})"],
    ["  Order No: ab12 ", "Order No", "Order No[:：]\\s*([A-Za-z]{1,4}\\d{1,4})"],
    ["京A·12(3)", "按例子生成的规则", "\\p{Han}A·\\d{1,4}\\(\\d{1,3}\\)"],
    ["甲乙丙丁市123", "按例子生成的规则", "\\p{Han}{1,5}市\\d{1,5}"],
    ["ABCDE 1.5$", "按例子生成的规则", "[A-Za-z]{3,7}\\s*\\d{1,3}\\.\\d{1,3}\\$"],
    ["一个非常非常非常非常长的标签名字：123", "按例子生成的规则", "\\p{Han}{1,16}字：\\d{1,5}"],
  ];
  const got = await page.evaluate(async (examples) => {
    const { ruleFromExample } = await window.quorlTest.module("views/settings.js");
    return examples.map((e) => ruleFromExample(e));
  }, cases.map((c) => c[0]));
  assert.deepEqual(got, cases.map(([, name, pattern]) => ({ name, pattern, kind: "Custom" })));
  // Each generated pattern compiles in the core and finds its own example's value.
  const checked = await invoke(page, "check_rules", { patterns: got.map((r) => r.pattern) });
  assert.deepEqual(checked, []);
  for (let i = 0; i < cases.length; i++) {
    const hits = await invoke(page, "test_rule", { pattern: got[i].pattern, text: cases[i][0] });
    assert.equal(hits.length, 1, cases[i][0]);
  }
  await finish(page);
});

test("generating a rule fills the table and tests it on the example; saving makes it detect in the masking view", async () => {
  const page = await freshSettings();
  await page.click("#genRuleBtn");
  await settles(() => toastText(page), "先在左边粘贴一个例子，比如：军官证号：空字第 20071203 号", "the notice asking for an example");
  await page.fill("#ruleExample", "军官证号：空字第 20071203 号");
  await page.click("#genRuleBtn");
  await until(async () => (await toastText(page)).startsWith("已生成规则"), "the generated notice");
  assert.equal(await toastText(page), "已生成规则「军官证号」，下面是用例子测试的结果；没问题就点「保存」");
  assert.deepEqual(await ruleRows(page), [{ name: "军官证号", pattern: "军官证号[:：]\\s*(\\p{Han}字第\\s*\\d{6,10}\\s*号)",
                                            kind: "Custom", bad: false, error: null }]);
  assert.equal(await page.inputValue("#ruleTest"), "军官证号：空字第 20071203 号");
  await settles(() => page.textContent("#ruleTestResult"), "命中 1 处：空字第 20071203 号", "the test of the example");
  assert.deepEqual((await stored(page)).custom_rules, [], "generating saves nothing");
  await page.shot("settings-rule-generated");

  // The tester follows typing in the test input and in the table (250 ms after the last key).
  await page.fill("#ruleTest", "");
  await until(async () => (await page.textContent("#ruleTestResult")) === "粘贴一段文字即可测试", "the empty-text hint");
  await page.fill("#ruleTest", "没有编号的一段话");
  await until(async () => (await page.textContent("#ruleTestResult")) === "没有命中", "no hit");
  await page.fill("#ruleTest", "编号 1 2 3 4 5 6 7 8");
  await page.fill("#ruleTable .rule-pattern", "\\d");
  await until(async () => (await page.textContent("#ruleTestResult")) === "命中 8 处：1、2、3、4、5、6…", "eight hits");
  await page.fill("#ruleTable .rule-pattern", "(\\d");
  await until(async () => (await page.textContent("#ruleTestResult")).startsWith("写法有误"), "the pattern's error");
  await page.fill("#ruleTable .rule-pattern", "军官证号[:：]\\s*(\\p{Han}字第\\s*\\d{6,10}\\s*号)");

  await page.click("#saveRulesBtn");
  await saved(page, "已保存 1 条自定义规则");
  assert.deepEqual((await stored(page)).custom_rules, [{ name: "军官证号", pattern: "军官证号[:：]\\s*(\\p{Han}字第\\s*\\d{6,10}\\s*号)", kind: "Custom" }]);
  const hits = await maskHits(page, "他的军官证号：海字第 19991231 号，已核实。");
  // Officer certificates are also found by the built-in identity rules, whose kind may win the place.
  assert.ok(hits.some(([t, k]) => t === "海字第 19991231 号" && (k === "k-custom" || k === "k-num")), JSON.stringify(hits));
  await finish(page);
});

test("saving rules: a name without a pattern stops it, bad patterns are marked, unnamed ones get numbers", async () => {
  const page = await freshSettings();
  await page.click("#addRuleBtn");
  assert.equal(await page.evaluate(() => document.activeElement.classList.contains("rule-pattern")), true);
  await page.fill("#ruleTable .rule-name", "内部工号");
  await page.click("#saveRulesBtn");
  await settles(() => toastText(page), "「内部工号」还没写规则（灰色字只是示例）。可以在上面粘贴一个例子，点「按例子生成规则」",
                "the missing pattern's notice");
  assert.equal(await page.evaluate(() => document.activeElement.classList.contains("rule-pattern")), true);
  assert.equal((await ruleRows(page)).length, 1);

  // Quotes copied with a pattern are taken off; an empty row is dropped; a bad pattern is marked.
  await page.fill("#ruleTable .rule-pattern", "「GH-\\d{6}」");
  for (let i = 0; i < 3; i++) await page.click("#addRuleBtn");
  const patterns = page.locator("#ruleTable .rule-pattern");
  await patterns.nth(1).fill("“ZX(\\d+”");
  await patterns.nth(3).fill("'KH\\d{4}'");
  await page.locator("#ruleTable .rule-kind").nth(3).selectOption("Account");
  await page.click("#saveRulesBtn");
  await until(async () => (await toastText(page)) === "有规则写得不对，已标红", "the marked rule");
  const rows = await ruleRows(page);
  assert.deepEqual(rows.map((r) => [r.pattern, r.bad]), [["GH-\\d{6}", false], ["ZX(\\d+", true], ["KH\\d{4}", false]]);
  assert.ok(rows[1].error && rows[1].error.length > 0);
  assert.deepEqual((await stored(page)).custom_rules, []);
  await page.shot("settings-rule-error");

  await page.locator("#ruleTable .link", { hasText: "删除" }).nth(1).click();
  await page.click("#saveRulesBtn");
  await saved(page, "已保存 2 条自定义规则");
  assert.deepEqual((await stored(page)).custom_rules, [
    { name: "内部工号", pattern: "GH-\\d{6}", kind: "Custom" },
    { name: "规则2", pattern: "KH\\d{4}", kind: "Account" },
  ]);
  await finish(page);
});

test("a dictionary word is masked at once; a whitelist word is left alone; a word in both is named", async () => {
  const page = await freshSettings();
  await page.fill("#dictText", "星火计划，项目\n青禾");
  await page.click("#saveDictBtn");
  await until(async () => (await toastText(page)) === "词库已保存", "the dictionary notice");
  assert.equal(await invoke(page, "get_dict"), "星火计划，项目\n青禾");
  let hits = await maskHits(page, "星火计划由青禾负责。");
  assert.ok(hits.some(([t, k]) => t === "星火计划" && k === "k-org"), JSON.stringify(hits));
  assert.ok(hits.some(([t]) => t === "青禾"), JSON.stringify(hits));

  await enterSettings(page);
  assert.equal(await page.inputValue("#dictText"), "星火计划，项目\n青禾", "the dictionary is loaded on entering");
  await page.fill("#whitelistText", " 星火计划 \n\n知页\n" + HOSTILE);
  await page.click("#saveWhitelistBtn");
  await saved(page, "白名单已保存（3 个词）；注意：「星火计划」同时在词库和白名单里，按词库替换");
  assert.equal((await stored(page)).whitelist, " 星火计划 \n\n知页\n" + HOSTILE);
  hits = await maskHits(page, "星火计划由青禾负责。");
  assert.ok(hits.some(([t]) => t === "星火计划"), "the dictionary wins: " + JSON.stringify(hits));

  await enterSettings(page);
  await page.fill("#dictText", "甲\n乙，人名\n丙,机构\n丁\n");
  await page.fill("#whitelistText", "甲\n乙\n丙\n丁");
  await page.click("#saveDictBtn");
  await until(async () => (await toastText(page)).startsWith("词库已保存；"), "the conflict note");
  assert.equal(await toastText(page), "词库已保存；注意：「甲」「乙」「丙」 等 4 个词同时在词库和白名单里，按词库替换");
  await page.fill("#whitelistText", "");
  await page.click("#saveWhitelistBtn");
  await saved(page, "白名单已清空");
  await finish(page);
});

test("加入白名单 in the masking view reaches the core: the word is no longer masked and the settings show it", async () => {
  const page = await freshSettings();
  await invoke(page, "save_settings", { settings: { ...DEFAULTS, whitelist: "甲公司" } });
  let hits = await maskHits(page, "张三的手机号是13812345678。");
  assert.ok(hits.some(([t]) => t === "13812345678"), JSON.stringify(hits));
  await page.click('#modeSwitch [data-mode="list"]');
  await page.locator("#out tr.group-row", { hasText: "13812345678" }).getByText("加入白名单").click();
  await until(async () => (await toastText(page)).startsWith("「13812345678」"), "the whitelist notice");
  assert.equal((await stored(page)).whitelist, "甲公司\n13812345678");
  await until(async () => !(await page.textContent("#out")).includes("13812345678") ||
                          (await page.$$("#out tr.group-row")).length === 0 ||
                          !(await page.$$eval("#out .locate", (els) => els.map((e) => e.textContent))).includes("13812345678"),
              "the number gone from the list");
  await page.click('#modeSwitch [data-mode="highlight"]');
  hits = await page.$$eval("#out .hit", (els) => els.map((e) => e.firstChild.textContent));
  assert.ok(!hits.includes("13812345678"), JSON.stringify(hits));
  await enterSettings(page);
  assert.equal(await page.inputValue("#whitelistText"), "甲公司\n13812345678");
  await finish(page);
});

test("own schemes: saved under a new name, refused under a preset's, replaced under their own; chosen and deleted", async () => {
  const page = await freshSettings();
  const [presets, auto] = await invoke(page, "schemes");
  const rule = { name: "工号", pattern: "GH-\\d{6}", kind: "OtherId" };
  await invoke(page, "save_settings", { settings: { ...DEFAULTS, disabled_kinds: ["Region", "Money"], style: "Stars",
                                                    whitelist: "甲公司", custom_rules: [rule] } });
  await enterSettings(page);

  await page.click("#saveSchemeBtn");
  await settles(() => page.isVisible("#schemeForm"), true, "the name form");
  assert.equal(await page.evaluate(() => document.activeElement.id), "schemeName");
  assert.equal(await page.getAttribute("#schemeName", "maxlength"), "20");
  await page.click("#schemeNameSave");
  await settles(() => toastText(page), "先起个名字", "the notice asking for a name");
  await page.fill("#schemeName", " " + presets[0].name + " ");
  await page.click("#schemeNameSave");
  await settles(() => toastText(page), "和内置方案重名了，换一个名字", "the notice of a preset's name");
  await page.fill("#schemeName", "律所-劳动争议");
  await page.press("#schemeName", "Enter");
  await saved(page, "已保存为「律所-劳动争议」");
  assert.equal(await page.isVisible("#schemeForm"), false);
  let st = await stored(page);
  assert.equal(st.scheme, "my:律所-劳动争议");
  assert.deepEqual(st.my_schemes, [{ name: "律所-劳动争议", kinds: auto.filter((k) => k !== "Region" && k !== "Money"),
                                     style: "Stars", whitelist: "甲公司", custom_rules: [rule] }]);
  let schemes = await viewSchemes(page);
  assert.deepEqual(schemes.at(-1), { name: "律所-劳动争议", current: true, own: true });
  assert.equal(await page.textContent("#schemeDesc"), "我的方案，含 1 条自定义规则");
  const bar = await barSchemes(page);
  assert.deepEqual(bar.at(-1), { name: "律所-劳动争议", current: true, own: true, icon: true, title: "我的方案，含 1 条自定义规则" });
  await page.shot("settings-own-scheme");

  // A preset keeps whitelist and rules; the own scheme brings its own back.
  await page.locator("#schemeList .scheme-pick", { hasText: presets[0].name }).click();
  await saved(page, `已切换到「${presets[0].name}」方案`);
  await page.fill("#whitelistText", "乙公司");
  await page.click("#saveWhitelistBtn");
  await saved(page, "白名单已保存（1 个词）");
  await page.locator("#schemeList .scheme-pick", { hasText: "律所-劳动争议" }).click();
  await saved(page, "已切换到「律所-劳动争议」方案");
  st = await stored(page);
  assert.deepEqual([st.whitelist, st.custom_rules, st.style], ["甲公司", [rule], "Stars"]);

  // Saving again under the same name replaces it (and it goes to the end).
  await page.click("#saveSchemeBtn");
  await page.fill("#schemeName", "另一个");
  await page.click("#schemeNameSave");
  await saved(page, "已保存为「另一个」");
  await page.locator("#schemeList .scheme-pick", { hasText: "律所-劳动争议" }).click();
  await saved(page, "已切换到「律所-劳动争议」方案");
  await page.check('input[name="maskStyle"][value="Partial"]');
  await saved(page, "这种样式替换后不能还原，适合对外公开、存档");
  await page.click("#saveSchemeBtn");
  await page.fill("#schemeName", "律所-劳动争议");
  await page.click("#schemeNameSave");
  await saved(page, "已保存为「律所-劳动争议」");
  st = await stored(page);
  assert.deepEqual(st.my_schemes.map((m) => [m.name, m.style]), [["另一个", "Stars"], ["律所-劳动争议", "Partial"]]);

  // Deleting the current one makes general current and leaves everything else as it was.
  const before = await stored(page);
  await page.locator("#schemeList .scheme-btn.current .scheme-del").click();
  await saved(page, "已删除方案「律所-劳动争议」");
  st = await stored(page);
  assert.deepEqual(st, { ...before, scheme: "general", my_schemes: [before.my_schemes[0]] });
  schemes = await viewSchemes(page);
  assert.deepEqual(schemes.filter((s) => s.current).map((s) => s.name), [presets[0].name]);
  await finish(page);
});

test("a scheme is exported to a file and imported back; a preset's name gets （导入）; cancels do nothing", async () => {
  const page = await freshSettings();
  const [presets, auto] = await invoke(page, "schemes");
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "quorl-scheme-"));
  try {
    const rule = { name: "工号", pattern: "GH-\\d{6}", kind: "OtherId" };
    await invoke(page, "save_settings", { settings: { ...DEFAULTS, disabled_kinds: ["Region", "Phone"], whitelist: "甲公司\n" + HOSTILE,
                                                      custom_rules: [rule] } });
    await enterSettings(page);
    const file = path.join(dir, "方案.qlscheme");
    await page.dialog({ path: file });
    await page.click("#exportSchemeBtn");
    await until(async () => (await toastText(page)).startsWith("方案已导出"), "the export notice");
    assert.equal(await toastText(page), "方案已导出：方案.qlscheme，发给同事后在这里「导入方案」即可");
    const written = JSON.parse(fs.readFileSync(file, "utf8"));
    const name = presets[0].name + "（调整）";
    assert.deepEqual(written.scheme, { custom_rules: [rule], kinds: auto.filter((k) => k !== "Region" && k !== "Phone"),
                                       name, style: "Placeholder", whitelist: "甲公司\n" + HOSTILE });
    assert.equal((fs.statSync(file).mode & 0o777), 0o600);

    // Cancelled dialogs: nothing changes.
    const before = await stored(page);
    await page.dialog({ paths: [] });
    await page.click("#exportSchemeBtn");
    await page.dialog({ paths: [] });
    await page.click("#importSchemeBtn");
    await until(async () => (await fetch(new URL("__quorl/dialogs", page.url())).then((r) => r.json())).length >= 3, "the dialogs");
    assert.deepEqual(await stored(page), before);

    // Back in a fresh installation: imported, current, its kinds, style, whitelist and rules in force.
    await invoke(page, "save_settings", { settings: DEFAULTS });
    await enterSettings(page);
    await page.dialog({ path: file });
    await page.click("#importSchemeBtn");
    await saved(page, `已导入并启用方案「${name}」`);
    let st = await stored(page);
    assert.equal(st.scheme, "my:" + name);
    assert.deepEqual(st.disabled_kinds, ["Phone", "Region"].filter((k) => auto.includes(k)).sort((a, b) => auto.indexOf(a) - auto.indexOf(b)));
    assert.deepEqual([st.whitelist, st.custom_rules], ["甲公司\n" + HOSTILE, [rule]]);
    assert.deepEqual(st.my_schemes.map((m) => m.name), [name]);

    // A scheme named like a preset; a file that is no scheme.
    const bare = path.join(dir, "bare.json");
    fs.writeFileSync(bare, JSON.stringify({ name: presets[1].name, kinds: ["Person"], style: "Stars" }));
    await page.dialog({ path: bare });
    await page.click("#importSchemeBtn");
    await saved(page, `已导入并启用方案「${presets[1].name}（导入）」`);
    st = await stored(page);
    assert.deepEqual([st.scheme, st.style, st.whitelist, st.custom_rules], ["my:" + presets[1].name + "（导入）", "Stars", "", []]);
    // A name made of markup is shown as text, in the view and in the bar.
    fs.writeFileSync(bare, JSON.stringify({ name: HOSTILE, kinds: ["Person"], style: "Placeholder" }));
    await page.dialog({ path: bare });
    await page.click("#importSchemeBtn");
    await saved(page, `已导入并启用方案「${HOSTILE}」`);
    assert.deepEqual((await viewSchemes(page)).at(-1), { name: HOSTILE, current: true, own: true });
    assert.equal((await barSchemes(page)).at(-1).name, HOSTILE);
    st = await stored(page);
    const junk = path.join(dir, "junk.qlscheme");
    fs.writeFileSync(junk, "not json");
    await page.dialog({ path: junk });
    await page.click("#importSchemeBtn");
    await until(async () => (await toastText(page)) === "这不是岚雀书卫的方案文件", "the refusal");
    assert.deepEqual(await stored(page), st);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
  await finish(page);
});

test("strict mode from the bar masks uncertain hits and is stored", async () => {
  const page = await freshSettings();
  await page.click('.tab[data-view="mask"]');
  await page.check("#strictBox");
  await saved(page, "已打开严格模式：拿不准的地方也会替换");
  assert.equal((await stored(page)).strict, true);
  assert.equal(await page.inPage(({ frame }) => frame.state.strict), true);
  await page.uncheck("#strictBox");
  await saved(page, "已关闭严格模式：拿不准的地方用虚线标出，由你确认");
  assert.equal((await stored(page)).strict, false);
  assert.equal(await page.inPage(({ frame }) => frame.state.strict), false);
  await finish(page);
});

const saveState = (page, which) => page.evaluate((w) => {
  const mark = document.getElementById(w + "State");
  return mark.hidden ? "" : mark.textContent;
}, which);

// Words typed into the dictionary and the whitelist are saved as they are typed, whatever else is
// saved or rendered meanwhile; rule edits stay in the table, marked unsaved, and leaving the tab asks.
test("typed lists are saved as typed and survive renders; unsaved rules are kept, marked and asked about", async () => {
  const page = await freshSettings();
  // Another save (a kind switched off) right after typing: the typed whitelist goes with it.
  await page.locator("#whitelistText").pressSequentially("没保存的词");
  await scopeBox(page, "邮箱").uncheck();
  await until(async () => (await stored(page)).disabled_kinds.includes("Email"), "Email off");
  assert.equal(await page.inputValue("#whitelistText"), "没保存的词");
  await until(async () => (await stored(page)).whitelist === "没保存的词", "the typed whitelist stored");

  // The dictionary saves itself a moment after typing, and leaving the tab at once loses nothing.
  await page.fill("#dictText", "星火计划\n青禾，机构");
  assert.equal(await saveState(page, "dict"), "未保存");
  await page.click('.tab[data-view="mask"]');
  await until(async () => (await invoke(page, "get_dict")) === "星火计划\n青禾，机构", "the dictionary saved on leaving");
  const hits = await maskHits(page, "星火计划由青禾负责。");
  assert.ok(hits.some(([t]) => t === "星火计划") && hits.some(([t]) => t === "青禾"), JSON.stringify(hits));
  await enterSettings(page);
  assert.equal(await page.inputValue("#dictText"), "星火计划\n青禾，机构");
  await page.fill("#whitelistText", "知页");
  await until(async () => (await stored(page)).whitelist === "知页", "the whitelist saved by itself");
  await until(async () => (await saveState(page, "whitelist")) === "已自动保存", "the saved mark");

  // A rule typed but not saved: marked, kept through a render, not stored.
  await page.click("#addRuleBtn");
  await page.fill("#ruleTable .rule-name", "工号");
  await page.fill("#ruleTable .rule-pattern", "GH-\\d{6}");
  assert.equal(await saveState(page, "rules"), "未保存");
  await scopeBox(page, "邮箱").check();
  await until(async () => !(await stored(page)).disabled_kinds.includes("Email"), "Email on");
  assert.deepEqual((await ruleRows(page)).map((r) => [r.name, r.pattern]), [["工号", "GH-\\d{6}"]]);
  assert.deepEqual((await stored(page)).custom_rules, []);
  await page.shot("settings-unsaved-rule");

  // Leaving the tab asks: 留在这里 stays; 保存 saves and leaves.
  await page.click('.tab[data-view="mask"]');
  await until(() => page.isVisible("#askModal"), "the question on leaving");
  assert.equal(await page.textContent("#askTitle"), "自定义规则还没保存");
  await page.click("#askCancel");
  assert.equal(await page.isVisible("#view-dict"), true);
  await page.click('.tab[data-view="mask"]');
  await until(() => page.isVisible("#askModal"), "the question again");
  await page.click("#askSave");
  await until(() => page.isVisible("#view-mask"), "the masking view after saving");
  assert.deepEqual((await stored(page)).custom_rules, [{ name: "工号", pattern: "GH-\\d{6}", kind: "Custom" }]);

  // A bad rule cannot be saved on leaving: the tab stays with the rule marked; 不保存 drops the edit.
  await enterSettings(page);
  await page.locator("#ruleTable .rule-pattern").fill("GH-(\\d{6}");
  await page.click('.tab[data-view="batch"]');
  await until(() => page.isVisible("#askModal"), "the question for the bad rule");
  await page.click("#askSave");
  await until(async () => (await ruleRows(page))[0].bad, "the bad rule marked");
  assert.equal(await page.isVisible("#view-dict"), true);
  await page.click('.tab[data-view="batch"]');
  await until(() => page.isVisible("#askModal"), "the question once more");
  await page.click("#askDiscard");
  await until(() => page.isVisible("#view-batch"), "the batch view");
  await enterSettings(page);
  assert.deepEqual((await ruleRows(page)).map((r) => r.pattern), ["GH-\\d{6}"]);

  // The window's close asks about rule edits too.
  await page.locator("#ruleTable .rule-name").fill("内部工号");
  await page.clearCalls();
  await page.event("close-requested");
  await until(() => page.isVisible("#askModal"), "the closing question");
  assert.deepEqual(await page.$$eval("#askText li", (items) => items.map((li) => li.textContent)),
                   ["自定义规则的改动还没保存，关闭后就没有了。"]);
  await page.click("#askSave");
  await until(async () => (await page.calls("quit")).length === 1, "the quit after saving");
  assert.equal((await stored(page)).custom_rules[0].name, "内部工号");
  await finish(page);
});

test("everything set survives a reload and a restart; a damaged settings file is kept aside and reported", async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), "quorl-restart-"));
  let server = await startServer(root);
  try {
    let page = await freshSettings({ server });
    await scopeBox(page, "邮箱").uncheck();
    await until(async () => (await stored(page)).disabled_kinds.includes("Email"), "Email off");
    await page.check('input[name="maskStyle"][value="Partial"]');
    await saved(page, "这种样式替换后不能还原，适合对外公开、存档");
    await page.fill("#ruleExample", "合同编号：HT-2024-0815");
    await page.click("#genRuleBtn");
    await until(async () => (await ruleRows(page)).length === 1, "the generated rule");
    await page.click("#saveRulesBtn");
    await saved(page, "已保存 1 条自定义规则");
    await page.fill("#whitelistText", "知页");
    await page.click("#saveWhitelistBtn");
    await saved(page, "白名单已保存（1 个词）");
    await page.fill("#dictText", "星火计划，项目");
    await page.click("#saveDictBtn");
    await until(async () => (await toastText(page)) === "词库已保存", "the dictionary notice");
    await page.click("#saveSchemeBtn");
    await page.fill("#schemeName", "我的合同");
    await page.click("#schemeNameSave");
    await saved(page, "已保存为「我的合同」");
    await page.click('.tab[data-view="mask"]');
    await page.check("#strictBox");
    await saved(page, "已打开严格模式：拿不准的地方也会替换");
    const expected = await stored(page);

    // What the view shows, read as the user sees it.
    const shown = async (p) => ({
      schemes: await viewSchemes(p),
      style: await p.$eval('input[name="maskStyle"]:checked', (e) => e.value),
      email: await scopeBox(p, "邮箱").isChecked(),
      rules: (await ruleRows(p)).map((r) => [r.name, r.pattern, r.kind]),
      whitelist: await p.inputValue("#whitelistText"),
      dict: await p.inputValue("#dictText"),
      strict: await p.isChecked("#strictBox"),
    });
    const want = await shown(page);
    assert.deepEqual(want.rules, [["合同编号", "合同编号[:：]\\s*(HT-\\d{2,6}-\\d{2,6})", "Custom"]]);
    await page.reload();
    await page.waitForFunction(() => document.documentElement.dataset.ready === "1");
    await page.click('.tab[data-view="dict"]');
    await until(async () => (await page.inputValue("#dictText")) !== "", "the dictionary after the reload");
    assert.deepEqual(await shown(page), want);
    await page.close();

    await server.stop();
    server = await startServer(root);
    page = await openPage({ server });
    assert.deepEqual(await stored(page), expected);
    await enterSettings(page);
    await until(async () => (await page.inputValue("#dictText")) !== "", "the dictionary after the restart");
    assert.deepEqual(await shown(page), want);
    const hits = await maskHits(page, "合同编号：HT-2025-0101，星火计划。");
    assert.ok(hits.some(([t]) => t === "HT-2025-0101") && hits.some(([t]) => t === "星火计划"), JSON.stringify(hits));
    await finish(page);

    // A settings file that does not read: the application starts with the defaults, keeps the file.
    await server.stop();
    const file = path.join(root, "data", "app.quorl.desensitize", "settings.json");
    fs.writeFileSync(file, '{"auto_update": true, "auto_update": false}');
    server = await startServer(root);
    page = await openPage({ server });
    assert.deepEqual(await stored(page), DEFAULTS);
    assert.equal(fs.readFileSync(file + ".bak", "utf8"), '{"auto_update": true, "auto_update": false}');
    const notes = await fetch(new URL("__quorl/notifications", page.url())).then((r) => r.json());
    assert.ok(notes.some((n) => (n.title + n.body).includes("settings.json.bak")), JSON.stringify(notes));
    await finish(page);
  } finally {
    await server.stop();
    fs.rmSync(root, { recursive: true, force: true });
  }
});
