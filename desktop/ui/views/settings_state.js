// What the recognition-settings view (settings.js), its custom rules pane (settings_rules.js) and the
// scheme bar of the masking view (settings_bar.js) share: the page's copy of the settings, the marks
// of edits not saved yet, the scheme list, and the two actions of the view that the parts call back.
// The view registers those actions when it loads (registerSettings), so that its parts never import
// the view, which imports them.
//
//   saveSettings(message, ms)  sends the whole copy; then the notice, a new render and detection
//   applyScheme(scheme)        makes a scheme the current one and saves

import { $ } from "../main.js";

// SET.schemes: the presets ({id, name, desc, kinds, style}), fetched once; SET.auto: the kinds detected
// automatically, fetched with them; SET.st: the page's copy of the settings.
const SET = { schemes: null, auto: [], st: null };

const OWN_PREFIX = "my:";

const edits = { dict: false, whitelist: false, rules: false };

// The small mark beside a pane's title: what became of its edits.
const STATE_TEXT = { unsaved: "未保存", saving: "正在保存…", saved: "已自动保存", failed: "没保存上" };

function showState(which, kind, reason) {
  const mark = $(which + "State");
  if (!mark) return;
  mark.hidden = kind === null;
  if (kind === null) return;
  mark.className = "save-state " + kind;
  mark.textContent = STATE_TEXT[kind] + (reason ? "：" + reason : "");
}

function markRulesEdited() {
  edits.rules = true;
  showState("rules", "unsaved");
}

const actions = {
  saveSettings: async () => {},
  applyScheme: async () => {},
};

function registerSettings(given) {
  for (const name of Object.keys(actions)) if (typeof given[name] === "function") actions[name] = given[name];
}

function saveSettings(message, ms) {
  return actions.saveSettings(message, ms);
}

function applyScheme(scheme) {
  return actions.applyScheme(scheme);
}

// ---------------------------------------------------------------------------------------------------
// The scheme list and the tweaked mark

function ownSchemes() {
  return SET.st && Array.isArray(SET.st.my_schemes) ? SET.st.my_schemes : [];
}

function ruleCount(list) {
  return Array.isArray(list) ? list.length : 0;
}

// The presets in the core's order, then the own schemes, all in one shape.
function allSchemes() {
  const presets = (SET.schemes || []).map((s) => ({ ...s, own: false }));
  const own = ownSchemes().map((m) => {
    const n = ruleCount(m.custom_rules);
    return {
      id: OWN_PREFIX + m.name, name: m.name, desc: "我的方案" + (n > 0 ? "，含 " + n + " 条自定义规则" : ""),
      kinds: m.kinds, style: m.style, own: true, source: m,
    };
  });
  return presets.concat(own);
}

// The scheme whose id is the stored one; null when none is.
function knownScheme() {
  if (!SET.st) return null;
  return allSchemes().find((s) => s.id === SET.st.scheme) || null;
}

// The current scheme: the stored one, or the first.
function currentScheme() {
  return knownScheme() || allSchemes()[0] || null;
}

function disabledKinds() {
  return SET.st && Array.isArray(SET.st.disabled_kinds) ? SET.st.disabled_kinds : [];
}

// The automatic kinds that are switched on, in the core's order.
function enabledAuto() {
  const off = new Set(disabledKinds());
  return SET.auto.filter((k) => !off.has(k));
}

// The automatic kinds a scheme leaves off.
function disabledFor(scheme) {
  const on = new Set(scheme.kinds || []);
  return SET.auto.filter((k) => !on.has(k));
}

function isTweaked() {
  const scheme = currentScheme();
  if (!scheme || !SET.st) return false;
  const enabled = new Set(enabledAuto());
  const auto = new Set(SET.auto);
  const wanted = new Set((scheme.kinds || []).filter((k) => auto.has(k)));
  const same = enabled.size === wanted.size && [...enabled].every((k) => wanted.has(k));
  return !same || SET.st.style !== scheme.style;
}

// The current settings as an own scheme of the given name.
function currentAsScheme(name) {
  return {
    name,
    kinds: enabledAuto(),
    style: SET.st.style,
    whitelist: SET.st.whitelist || "",
    custom_rules: Array.isArray(SET.st.custom_rules) ? SET.st.custom_rules : [],
  };
}

// Puts an own scheme at the end of the list, replacing one of the same name.
function putOwnScheme(scheme) {
  SET.st.my_schemes = ownSchemes().filter((m) => m.name !== scheme.name).concat([scheme]);
}

function isPresetName(name) {
  return (SET.schemes || []).some((s) => s.name === name);
}

export {
  OWN_PREFIX, SET, allSchemes, applyScheme, currentAsScheme, currentScheme, disabledFor, disabledKinds, edits,
  isPresetName, isTweaked, knownScheme, markRulesEdited, ownSchemes, putOwnScheme, registerSettings, saveSettings,
  showState,
};
