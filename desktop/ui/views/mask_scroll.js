// The masking view's panes scrolling together: whichever element the user scrolls (the text area, the
// page list on the left, the result pane) leads, and the other follows.

import { $ } from "../main.js";
import { session } from "./session.js";

const SCROLL_LEAD_MS = 120;

let scrollLead = null;
let scrollLeadTimer = 0;

function leadFor(el, ms) {
  scrollLead = el;
  clearTimeout(scrollLeadTimer);
  scrollLeadTimer = setTimeout(() => { scrollLead = null; }, ms);
}

// Keeps both panes where a jump put them.
export function holdScrollSync() {
  leadFor("jump", 300);
}

function pageListShown() {
  return !$("srcPages").hidden;
}

function scrollTarget(from) {
  const src = $("src");
  const out = $("out");
  const pages = $("srcPages");
  if (from === out) {
    if (pageListShown()) return session.mode === "page" ? pages : null;
    return session.mode === "page" ? null : src;
  }
  if (from === pages) return session.mode === "page" ? out : null;
  if (from === src) return pageListShown() || session.mode === "page" ? null : out;
  return null;
}

// The height of a sticky bar at the top of a page view, if it has one.
function barHeight(el) {
  const bar = el.querySelector(":scope > .page-bar");
  return bar && !bar.hidden ? bar.offsetHeight : 0;
}

// The page at the top of a page view and how far into it the top is.
function pagePosition(el) {
  const top = el.scrollTop + barHeight(el);
  const pages = el.querySelectorAll(".page");
  for (let i = 0; i < pages.length; i++) {
    const p = pages[i];
    if (p.offsetTop + p.offsetHeight > top) {
      return { index: i, fraction: Math.max(0, (top - p.offsetTop) / Math.max(1, p.offsetHeight)) };
    }
  }
  return null;
}

export function onPaneScroll(e) {
  const from = e.currentTarget;
  if (scrollLead !== null && scrollLead !== from) return;
  leadFor(from, SCROLL_LEAD_MS);
  if (session.mode === "list") return;
  const target = scrollTarget(from);
  if (!target) return;
  if (session.mode === "page" && target !== $("src") && from !== $("src")) {
    const at = pagePosition(from);
    const pages = target.querySelectorAll(".page");
    if (at && at.index < pages.length) {
      const p = pages[at.index];
      target.scrollTop = Math.round(p.offsetTop + at.fraction * p.offsetHeight - barHeight(target));
      return;
    }
  }
  const fraction = from.scrollTop / Math.max(1, from.scrollHeight - from.clientHeight);
  target.scrollTop = Math.round(fraction * (target.scrollHeight - target.clientHeight));
}
