// The document session: the one owner of the open document (its FileInfo, as the core answered
// "open_file" or "open_path"), which pane shows its pages, and the choices made on its pages (the
// user's paint boxes, the unread boxes kept). Other modules read it (doc.file …) and change it only
// through the functions here; subscribers hear each change (doc.on(event, fn)):
//
//   "opened"   a document is open (another one may have been open before)
//   "closed"   no document is open any more
//   "pages"    the paint boxes or the kept unread boxes changed
//   "srcView"  the left pane switched between the text and the pages
//
// The page choices belong to the masking session's undo history: each snapshot carries them.

import { session } from "./session.js";

class DocumentSession {
  #file = null;          // the open document's FileInfo, or null
  #srcView = "text";     // the left pane with a paged document open: "pages" or "text"
  #pageBoxes = [];       // paint boxes {page, r: [x0, y0, x1, y1]} as fractions of the page
  #unreadKept = new Set(); // indices into file.unread of boxes the user chose to leave unpainted
  #listeners = new Map();

  constructor() {
    session.addUndoPart({
      take: () => ({
        pageBoxes: this.#pageBoxes.map((b) => ({ page: b.page, r: [...b.r] })),
        unreadKept: [...this.#unreadKept],
      }),
      apply: (part) => {
        this.#pageBoxes = part.pageBoxes.map((b) => ({ page: b.page, r: [...b.r] }));
        this.#unreadKept = new Set(part.unreadKept);
        this.#emit("pages");
      },
    });
  }

  get file() { return this.#file; }
  get srcView() { return this.#srcView; }
  get pageBoxes() { return this.#pageBoxes; }
  get unreadKept() { return this.#unreadKept; }
  // Whether the open document has pages (a PDF, a scan, an image).
  get paged() { return !!(this.#file && Array.isArray(this.#file.pages) && this.#file.pages.length); }

  on(event, fn) {
    if (!this.#listeners.has(event)) this.#listeners.set(event, new Set());
    this.#listeners.get(event).add(fn);
    return () => this.#listeners.get(event).delete(fn);
  }

  #emit(event, detail) {
    for (const fn of [...(this.#listeners.get(event) || [])]) fn(detail);
  }

  // A document is open: its text starts a masking session of its own, its page choices are none.
  open(info) {
    this.#file = info;
    this.#pageBoxes = [];
    this.#unreadKept = new Set();
    session.startDocument(String(info.text || ""));
    this.#emit("opened", info);
  }

  close() {
    if (this.#file === null) return;
    this.#file = null;
    this.#pageBoxes = [];
    this.#unreadKept = new Set();
    this.#emit("closed");
  }

  setSrcView(view) {
    this.#srcView = view === "pages" && this.paged ? "pages" : "text";
    this.#emit("srcView");
  }

  addPaintBox(box) {
    this.#pageBoxes = [...this.#pageBoxes, box];
    this.#emit("pages");
  }

  removePaintBox(index) {
    this.#pageBoxes = this.#pageBoxes.filter((_, i) => i !== index);
    this.#emit("pages");
  }

  clearPaintBoxes() {
    this.#pageBoxes = [];
    this.#emit("pages");
  }

  // Keeps an unread box unpainted, or paints it again.
  toggleUnread(index) {
    const kept = new Set(this.#unreadKept);
    if (kept.has(index)) kept.delete(index);
    else kept.add(index);
    this.#unreadKept = kept;
    this.#emit("pages");
  }
}

export const doc = new DocumentSession();
