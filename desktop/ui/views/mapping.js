// The mapping view (tab 映射表): the session mapping shown, saved, loaded and emptied.
//
// Entering the tab fetches the mapping and fills the table.

import { $, call, h, registerView } from "../main.js";

async function renderMapping() {
  const pairs = await call("mapping");
  const rows = Array.isArray(pairs) && pairs.length
    ? pairs.map(([placeholder, value]) => h("tr", null, h("td", { class: "mono" }, String(placeholder)), h("td", null, String(value))))
    : [h("tr", null, h("td", { colspan: 2, class: "muted" }, "还没有脱敏记录"))];
  $("mappingBody").replaceChildren(h("table", { class: "table", id: "mapTable" },
    h("thead", null, h("tr", null, h("th", null, "占位符"), h("th", null, "原文"))),
    h("tbody", null, rows)));
}

registerView({ id: "mapping", enter: renderMapping });
