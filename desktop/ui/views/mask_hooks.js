// The document part's hooks into the masking view. The document module (document.js) registers them
// when it loads (registerDocument); the masking view's parts call them through here, so that the view
// never imports the document module, which imports the view.
//
//   openFile(path)        opens a document: a path, or none for the dialog
//   closeFile()           closes the open document (a promise; rejects when closing failed)
//   hasPages()            whether the open document has pages (a PDF, a scan, an image)
//   renderPages()         draws the result pane in mode "page"
//   jumpToPageSpan(span)  a jump from the review list to a hit's place on the pages
//   onOcrProgress([p, n]) recognition of an opening file reached page p of n

const hooks = {
  openFile: async () => {},
  closeFile: async () => {},
  hasPages: () => false,
  renderPages: () => {},
  jumpToPageSpan: async () => {},
  onOcrProgress: () => {},
};

export function registerDocument(given) {
  for (const name of Object.keys(hooks)) if (typeof given[name] === "function") hooks[name] = given[name];
}

export function openFile(path) {
  return hooks.openFile(path);
}

export function closeFile() {
  return hooks.closeFile();
}

export function hasPages() {
  return hooks.hasPages();
}

export function renderPages() {
  return hooks.renderPages();
}

export function jumpToPageSpan(span) {
  return hooks.jumpToPageSpan(span);
}

export function onOcrProgress(payload) {
  return hooks.onOcrProgress(payload);
}
