// The scheme bar of the masking view: the buttons of the schemes (presets and own ones), the current
// scheme's description and tweaked mark, the link to the recognition settings and the strict-mode box.
// It draws from and saves through the settings view's copy (settings.js).
//
import { $, h, hasOwn, state, switchTab } from "../main.js";
import { SET, allSchemes, applyScheme, currentScheme, isTweaked, saveSettings } from "./settings_state.js";

const SVG = "http://www.w3.org/2000/svg";

// Icon drawings on a 20 × 20 grid, by scheme id: lines and shapes in the button's text colour.
const ICONS = {
  general: ["M3 3h6v6H3z", "M11 3h6v6h-6z", "M3 11h6v6H3z", "M11 11h6v6h-6z"],
  gov: ["M2 8l8-5 8 5z", "M4 8v7", "M8 8v7", "M12 8v7", "M16 8v7", "M2 17h16"],
  legal: ["M10 3v14", "M6 17h8", "M4 5h12", "M4 5l-2 6h4z", "M16 5l-2 6h4z"],
  judgment: ["M4 9l5-5 3 3-5 5z", "M10.5 8.5l5 5", "M3 17h8"],
  medical: ["M3 6a3 3 0 0 1 3-3h8a3 3 0 0 1 3 3v8a3 3 0 0 1-3 3H6a3 3 0 0 1-3-3z", "M10 6v8", "M6 10h8"],
  finance: ["M2 5h16v10H2z", "M2 8h16", "M5 12h4"],
  hr: ["M7 8a2.5 2.5 0 1 0 0-5 2.5 2.5 0 0 0 0 5z", "M2 16a5 5 0 0 1 10 0", "M14 8a2 2 0 1 0 0-4", "M14 11a4 4 0 0 1 4 5"],
  education: ["M1 8l9-4 9 4-9 4z", "M5 10v4c3 2 7 2 10 0v-4", "M18 8v5"],
  ecommerce: ["M4 7h12l-1 10H5z", "M7 7a3 3 0 0 1 6 0"],
  own: ["M10 2l2.4 5 5.4.6-4 3.7 1.1 5.4L10 14l-4.9 2.7 1.1-5.4-4-3.7 5.4-.6z"],
};

function schemeIcon(scheme) {
  const paths = scheme.own ? ICONS.own : hasOwn(ICONS, scheme.id) ? ICONS[scheme.id] : ICONS.general;
  const svg = document.createElementNS(SVG, "svg");
  svg.setAttribute("viewBox", "0 0 20 20");
  svg.setAttribute("class", "icon");
  svg.setAttribute("aria-hidden", "true");
  for (const d of paths) {
    const path = document.createElementNS(SVG, "path");
    path.setAttribute("d", d);
    svg.append(path);
  }
  return svg;
}

export function buildSchemeBar() {
  const strict = h("input", { type: "checkbox", id: "strictBox" });
  strict.addEventListener("change", () => onStrictChange(strict.checked));
  const adjust = h("button", { type: "button", class: "link", id: "adjustLink",
                               title: "打开「识别设置」，逐项开关识别类别、换替换样式" }, "调整识别范围");
  adjust.addEventListener("click", () => switchTab("dict"));
  $("schemeBar").replaceChildren(
    h("div", { class: "sb-row" },
      h("span", { class: "sb-label" }, "行业方案"),
      h("div", { class: "sb-schemes", id: "barSchemes" })),
    h("div", { class: "sb-line" },
      h("span", { class: "sb-desc", id: "barDesc" }),
      h("span", { class: "sb-tweak", id: "barTweak", hidden: true }, "已调整"),
      adjust,
      h("span", { class: "grow" }),
      h("label", { class: "check", title: "模型拿不准的地方（虚线标出的「待确认」）也一起替换：漏得更少，误遮会多一些。剪贴板快捷键和批量处理也按这个设置" },
        strict, "严格模式")));
}

export function drawSchemeBar() {
  const current = currentScheme();
  const buttons = allSchemes().map((scheme) => {
    const isCurrent = current && scheme.id === current.id;
    const classes = ["sb-btn"];
    if (isCurrent) classes.push("current");
    if (scheme.own) classes.push("own");
    const button = h("button", { type: "button", class: classes.join(" "), title: scheme.desc, "data-id": scheme.id },
                     schemeIcon(scheme), h("span", null, scheme.name));
    button.addEventListener("click", () => { if (!isCurrent) applyScheme(scheme); });
    return button;
  });
  $("barSchemes").replaceChildren(...buttons);
  $("barDesc").textContent = current ? String(current.desc || "") : "";
  $("barTweak").hidden = !isTweaked();
}

function onStrictChange(checked) {
  if (!SET.st) {
    $("strictBox").checked = state.strict;
    return undefined;
  }
  SET.st.strict = checked;
  state.strict = checked;
  return saveSettings(checked ? "已打开严格模式：拿不准的地方也会替换" : "已关闭严格模式：拿不准的地方用虚线标出，由你确认");
}
