// The restore view (tab 还原): placeholders in an AI reply or a masked file put back.
//
// What is here is the base the view grows from: restoring a file (a path, or none for the dialog).

import { $, baseName, call, debounce, registerView, toast, toastError } from "../main.js";

let reply = ""; // the reply text at the last poll

const runRestore = debounce(() => {}, 200);

async function restoreFile(path) {
  let result;
  try {
    result = path === undefined ? await call("restore_file") : await call("restore_path", { path });
  } catch (e) {
    toastError(e);
    return;
  }
  if (!result) return;
  toast("已还原 " + result.count + " 处，保存为 " + baseName(result.path));
}

registerView({
  id: "restore",
  dropHint: "把占位符换回原文后另存（需要本次会话的映射表）",
  drop: (paths) => restoreFile(paths[0]),
  poll() {
    const now = $("reply").value;
    if (now === reply) return;
    reply = now;
    runRestore();
  },
});
