// The masking session: the one owner of the text being masked, the spans found in it, the user's
// choices on them (kept hits, uncertain hits chosen, manual marks, own replacement texts), the preview
// of the masked text, the result pane's mode and the undo history. Every other module reads it
// (session.text, session.kept …) and changes it only through the functions here; each change is
// told to the subscribers (session.on(event, fn)), and the panes draw what they are told:
//
//   "text"     the spans belong to another text now (a detection, an edit carried through)
//   "choices"  which hits are replaced changed (a switch, a mark, undo or redo, strict mode)
//   "preview"  a new preview answer (the placeholders and the masked text)
//   "mode"     the result pane's mode changed
//   "history"  the undo or redo stack changed
//   "customs"  the user's own replacement texts changed (also: emptied with the mapping)
//
// Offsets count characters (code points) of `spansText`; its index (mask_spans.indexText) turns them
// into UTF-16 units. A choice (kept, uncertain hit chosen) is keyed by the span's offsets and its
// characters (mask_spans.choiceKey). The undo history belongs to one text (`histText`); other owners
// add their own parts to its snapshots (addUndoPart: the document session's paint boxes).

const UNDO_LIMIT = 100;

function emptyIndex() {
  return { text: "", length: 0, units: null };
}

class MaskSession {
  #text = "";            // what the last detection run read from the text area
  #spansText = "";       // the text the spans, the marks and the preview belong to
  #spansIndex = emptyIndex();
  #detected = [];        // SpanOut records of the last accepted detection
  #manual = [];          // manual marks {start, end, kind, source: "Dict", text}
  #kept = new Set();     // choice keys of hits left unmasked
  #unsureOn = new Set(); // choice keys of uncertain hits chosen
  #customs = new Map();  // kind + "\0" + text → the user's own replacement (the core's mapping holds it)
  #strict = false;       // strict mode: uncertain hits are replaced unless kept
  #preview = null;       // the last Preview answer
  #mode = "highlight";   // the result pane: "highlight", "list", "masked" or "page"
  #undo = [];
  #redo = [];
  #histText = "";        // the text the undo history belongs to
  #parts = [];           // other owners' parts of a snapshot: {take(), apply(part)}
  #listeners = new Map();

  get text() { return this.#text; }
  get spansText() { return this.#spansText; }
  get spansIndex() { return this.#spansIndex; }
  get detected() { return this.#detected; }
  get manual() { return this.#manual; }
  get kept() { return this.#kept; }
  get unsureOn() { return this.#unsureOn; }
  get customs() { return this.#customs; }
  get strict() { return this.#strict; }
  get preview() { return this.#preview; }
  get mode() { return this.#mode; }
  get histText() { return this.#histText; }
  get canUndo() { return this.#undo.length > 0; }
  get canRedo() { return this.#redo.length > 0; }
  get undoDepth() { return this.#undo.length; }
  // Whether the user made a choice on this text that undo could take back.
  get reviewed() {
    return this.#undo.length > 0 || this.#manual.length > 0 || this.#kept.size > 0 || this.#unsureOn.size > 0;
  }

  // Subscribes fn(detail) to an event; answers a function that unsubscribes.
  on(event, fn) {
    if (!this.#listeners.has(event)) this.#listeners.set(event, new Set());
    this.#listeners.get(event).add(fn);
    return () => this.#listeners.get(event).delete(fn);
  }

  #emit(event, detail) {
    for (const fn of [...(this.#listeners.get(event) || [])]) fn(detail);
  }

  // --- The text and its spans ---

  // A detection run reads the text area.
  startRun(text) {
    this.#text = text;
  }

  // The spans, marks and preview belong to `text` (indexed as `index`) from now on.
  moveTo(text, index) {
    if (text === this.#spansText && index === this.#spansIndex) return;
    this.#spansText = text;
    this.#spansIndex = index;
    this.#emit("text");
  }

  // Replaces what the choices are made on; a part left out stays as it is.
  replace({ detected, manual, kept, unsureOn }) {
    if (detected !== undefined) this.#detected = detected;
    if (manual !== undefined) this.#manual = manual;
    if (kept !== undefined) this.#kept = kept;
    if (unsureOn !== undefined) this.#unsureOn = unsureOn;
    this.#emit("choices");
  }

  // No spans, no choices, no preview (a blank text, a failed detection, another document).
  clearChoices() {
    this.#detected = [];
    this.#manual = [];
    this.#kept = new Set();
    this.#unsureOn = new Set();
    this.#preview = null;
    this.#emit("choices");
  }

  // --- Choices ---

  // Records one choice: `which` is "kept" or "unsureOn", `key` a choice key.
  setChoice(which, key, present) {
    const set = which === "kept" ? this.#kept : this.#unsureOn;
    if (present) set.add(key);
    else set.delete(key);
    this.#emit("choices");
  }

  removeMark(mark) {
    this.#manual = this.#manual.filter((m) => m !== mark);
    this.#emit("choices");
  }

  // Adds manual marks; each takes the place of the marks it overlaps.
  addMarks(marks) {
    let list = this.#manual;
    for (const mark of marks) {
      list = list.filter((m) => !(m.start < mark.end && mark.start < m.end));
      list.push(mark);
    }
    this.#manual = list;
    this.#emit("choices");
  }

  setStrict(on) {
    if (this.#strict === !!on) return;
    this.#strict = !!on;
    this.#emit("choices");
  }

  // The user's own replacement text of a kind and text (a key kind + "\0" + text); none forgets it.
  setCustom(key, replacement) {
    if (replacement) this.#customs.set(key, replacement);
    else this.#customs.delete(key);
    this.#emit("customs");
  }

  // The core's mapping was emptied: its own replacements went with it.
  clearCustoms() {
    this.#customs.clear();
    this.#emit("customs");
  }

  setPreview(preview) {
    this.#preview = preview;
    this.#emit("preview");
  }

  setMode(mode) {
    this.#mode = mode;
    this.#emit("mode");
  }

  // --- Undo and redo: snapshots of the marks, the two choice sets and the other owners' parts ---

  addUndoPart(part) {
    this.#parts.push(part);
  }

  #take() {
    return {
      manual: this.#manual.map((m) => ({ ...m })),
      kept: [...this.#kept],
      unsureOn: [...this.#unsureOn],
      parts: this.#parts.map((p) => p.take()),
    };
  }

  #apply(snap) {
    if (snap.text !== undefined) {
      // A step that cleared the text: its text comes back with its choices (the caller puts it back
      // into the text area; the detection of it keeps the history, which belongs to it again).
      this.#histText = snap.text;
    }
    this.#manual = snap.manual.map((m) => ({ ...m }));
    this.#kept = new Set(snap.kept);
    this.#unsureOn = new Set(snap.unsureOn);
    this.#parts.forEach((p, i) => p.apply(snap.parts[i]));
  }

  // Records an undo step; called before every change of the choices.
  snapshot() {
    this.#push(this.#take());
  }

  #push(snap) {
    this.#undo.push(snap);
    if (this.#undo.length > UNDO_LIMIT) this.#undo.shift();
    this.#redo = [];
    this.#emit("history");
  }

  // Undoes the newest step; answers it (null when there was none). A step that cleared the text
  // answers {text}: the text to put back into the text area.
  undo() {
    return this.#step(this.#undo, this.#redo);
  }

  redo() {
    return this.#step(this.#redo, this.#undo);
  }

  #step(from, to) {
    if (!from.length) return null;
    const snap = from.pop();
    const now = this.#take();
    // Undoing a clear puts the text back; redoing it clears again.
    if (snap.text !== undefined) now.cleared = snap.text;
    if (snap.cleared !== undefined) now.text = snap.cleared;
    to.push(now);
    this.#apply(snap);
    this.#emit("history");
    this.#emit("choices");
    return snap;
  }

  // The history belongs to `text` from now on; a text other than its own empties it.
  historyFor(text) {
    if (text === this.#histText) return;
    this.#undo = [];
    this.#redo = [];
    this.#histText = text;
    this.#emit("history");
  }

  // The text `text` is cleared away (清空) with its choices: one undo step brings both back.
  recordClear(text) {
    const snap = this.#take();
    snap.text = text;
    this.#push(snap);
  }

  // A document was opened: its text starts a session of its own (no choices, no history).
  startDocument(text) {
    this.#detected = [];
    this.#manual = [];
    this.#kept = new Set();
    this.#unsureOn = new Set();
    this.#preview = null;
    this.#undo = [];
    this.#redo = [];
    this.#histText = text;
    this.#emit("history");
    this.#emit("choices");
  }
}

export const session = new MaskSession();
