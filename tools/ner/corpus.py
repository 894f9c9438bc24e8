"""Corpora, vocabulary and the tokeniser of the recogniser, as the product's runtime reads them.

A corpus is a text (optionally gzip-compressed) with one character per line: the character, a TAB or a
space, and its BIO tag (B-TYPE, I-TYPE or O); a blank line ends a sentence. Weibo's files put a
word-position digit right after the character (for example 李0) and tag types as TYPE.NAM / TYPE.NOM;
`read_corpus` strips the digit and keeps only the named mentions (.NAM).

The tokeniser here is the product's: whitespace yields no token, a run of ASCII letters and digits is
lower-cased and split into word pieces (longest first, "##" on continuations), every other character
is one token looked up lower-cased. The vocabulary holds every single character and single-character
word piece, so the model's tokens are exactly the corpus's characters and the character tags carry
over one to one.
"""

import gzip
import os
import unicodedata

# The folder of the corpora named without a folder (for example weibo_dev.txt.gz): the --data option,
# else $QUORL_NER_DATA, else shared/data/ner beside the repository (the development layout), or one
# folder higher for a work tree kept in a folder of work trees.
DATA_ENV = "QUORL_NER_DATA"
_REPOSITORY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
_DEFAULT_CANDIDATES = [
    os.path.normpath(os.path.join(_REPOSITORY, *up, "shared", "data", "ner")) for up in ([".."], ["..", ".."])
]
DEFAULT_DATA = next((d for d in _DEFAULT_CANDIDATES if os.path.isdir(d)), _DEFAULT_CANDIDATES[0])


def add_data_option(parser):
    parser.add_argument(
        "--data",
        metavar="DIR",
        help="folder of the corpora named without a folder (default: $" + DATA_ENV + ", else " + DEFAULT_DATA + ")",
    )


def data_folder(given=None):
    """The corpora's folder: the one given with --data, else $QUORL_NER_DATA, else the default."""
    return given or os.environ.get(DATA_ENV) or DEFAULT_DATA


def data_path(name, folder):
    """A corpus's path: a name that is a path (absolute, or found from here) as it is, else in folder."""
    if os.path.isabs(name) or os.path.exists(name):
        return name
    path = os.path.join(folder, name)
    if not os.path.exists(path):
        raise SystemExit(f"no corpus {name} in {folder}: give the corpora's folder with --data DIR or ${DATA_ENV}")
    return path


SPECIALS = ["[PAD]", "[UNK]", "[CLS]", "[SEP]"]
PAD, UNK, CLS, SEP = 0, 1, 2, 3

# Entity types of the model's labels: the decoder maps PERSON to a person, LOC to an address and ORG to
# an organisation.
TYPES = ["PERSON", "LOC", "ORG"]
TYPE_OF_TAG = {"PER": "PERSON", "PERSON": "PERSON", "LOC": "LOC", "GPE": "LOC", "ORG": "ORG"}
LABELS = ["O"] + [f"{p}-{t}" for t in TYPES for p in "BIES"]
LABEL_ID = {name: i for i, name in enumerate(LABELS)}

# Unicode White_Space, as the runtime's tokeniser skips it.
WHITE_SPACE = set("\t\n\v\f\r \u0085\u00a0\u1680\u2028\u2029\u202f\u205f\u3000") | {
    chr(c) for c in range(0x2000, 0x200B)
}

MAX_TOKENS = 254  # tokens of one model window ([CLS] and [SEP] make 256 positions)
WINDOW_OVERLAP = 16


def is_ascii_alnum(c):
    return ("0" <= c <= "9") or ("a" <= c <= "z") or ("A" <= c <= "Z")


def open_text(path):
    if str(path).endswith(".gz"):
        return gzip.open(path, "rt", encoding="utf-8")
    return open(path, encoding="utf-8")


def read_corpus(path):
    """Sentences of a BIO corpus as (chars, entities): entities are (start, end, type) over chars."""
    sentences = []
    chars, tags = [], []

    def flush():
        if chars:
            sentences.append((chars[:], bio_entities(tags)))
        chars.clear()
        tags.clear()

    with open_text(path) as f:
        for raw in f:
            line = raw.rstrip("\n").rstrip("\r")
            if not line.strip(" \t"):
                flush()
                continue
            cut = max(line.rfind("\t"), line.rfind(" "))
            if cut <= 0:
                # A line holding only a tag: the character was whitespace; keep its place.
                tok, tag = " ", line.strip()
            else:
                tok, tag = line[:cut], line[cut + 1 :].strip()
            # Weibo style: a word-position digit after the character; named (.NAM) and nominal
            # (.NOM) mentions, of which only names are entities.
            if len(tok) > 1 and tok[-1].isdigit():
                tok = tok[:-1]
            if tag.endswith(".NOM"):
                tag = "O"
            elif tag.endswith(".NAM"):
                tag = tag[: -len(".NAM")]
            if len(tok) != 1:
                tok = tok[:1] if tok else " "
            chars.append(tok)
            tags.append(tag)
    flush()
    return sentences


def bio_entities(tags):
    """Entities of a BIO tag list: B starts one, I continues one of the same type (or starts one)."""
    out = []
    cur = None
    for i, tag in enumerate(tags):
        if tag == "O" or "-" not in tag:
            if cur:
                out.append(tuple(cur))
            cur = None
            continue
        prefix, typ = tag.split("-", 1)
        typ = TYPE_OF_TAG.get(typ)
        if typ is None:
            if cur:
                out.append(tuple(cur))
            cur = None
            continue
        if prefix == "I" and cur and cur[2] == typ:
            cur[1] = i + 1
        else:
            if cur:
                out.append(tuple(cur))
            cur = [i, i + 1, typ]
    if cur:
        out.append(tuple(cur))
    return out


def lower_char(c):
    return c.lower()


class Vocab:
    def __init__(self, tokens):
        self.tokens = list(tokens)
        self.ids = {}
        for i, t in enumerate(self.tokens):
            self.ids[t] = i  # a later equal line wins, as in the runtime

    @staticmethod
    def build(sentences, min_count=1):
        counts = {}
        for chars, _ in sentences:
            for c in chars:
                if c in WHITE_SPACE or is_ascii_alnum(c):
                    continue
                lc = lower_char(c)
                counts[lc] = counts.get(lc, 0) + 1
        ascii_pieces = [c for c in "0123456789abcdefghijklmnopqrstuvwxyz"]
        ascii_pieces += ["##" + c for c in ascii_pieces]
        chars = sorted((c for c, n in counts.items() if n >= min_count), key=lambda c: (-counts[c], c))
        chars = [c for c in chars if c not in SPECIALS and "\n" not in c and "\r" not in c]
        return Vocab(SPECIALS + ascii_pieces + chars)

    @staticmethod
    def load(path):
        with open(path, encoding="utf-8", newline="") as f:
            text = f.read()
        lines = text.split("\n")
        if lines and lines[-1] == "":
            lines.pop()
        return Vocab(line[:-1] if line.endswith("\r") else line for line in lines)

    def save(self, path):
        with open(path, "w", encoding="utf-8", newline="\n") as f:
            for t in self.tokens:
                f.write(t + "\n")

    def __len__(self):
        return len(self.tokens)

    def tokenize(self, chars):
        """The runtime's tokeniser over a list of characters: list of (id, start, end)."""
        out = []
        n = len(chars)
        i = 0
        while i < n:
            c = chars[i]
            if c in WHITE_SPACE:
                i += 1
            elif is_ascii_alnum(c):
                end = i + 1
                while end < n and is_ascii_alnum(chars[end]):
                    end += 1
                run = "".join(chars[i:end]).lower()
                p = 0
                while p < len(run):
                    for q in range(len(run), p, -1):
                        piece = ("##" if p > 0 else "") + run[p:q]
                        if piece in self.ids:
                            out.append((self.ids[piece], i + p, i + q))
                            p = q
                            break
                    else:
                        out.append((self.ids.get("[UNK]", 100), i + p, end))
                        p = len(run)
                i = end
            else:
                out.append((self.ids.get(lower_char(c), self.ids.get("[UNK]", 100)), i, i + 1))
                i += 1
        return out


def token_labels(toks, entities):
    """BIOES label ids per token for character entities (a token takes the entity its first char is in)."""
    labels = [LABEL_ID["O"]] * len(toks)
    starts = {}
    for k, (_, s, _) in enumerate(toks):
        starts[s] = k
    for s, e, typ in entities:
        idx = [k for k, (_, ts, te) in enumerate(toks) if ts >= s and ts < e]
        if not idx:
            continue
        if len(idx) == 1:
            labels[idx[0]] = LABEL_ID["S-" + typ]
            continue
        labels[idx[0]] = LABEL_ID["B-" + typ]
        for k in idx[1:-1]:
            labels[k] = LABEL_ID["I-" + typ]
        labels[idx[-1]] = LABEL_ID["E-" + typ]
    return labels


def decode(toks, label_ids, labels=LABELS):
    """The runtime's decoder: spans (start, end, type) in characters from one label id per token."""
    out = []
    cur = None

    def close():
        nonlocal cur
        if cur is not None and cur[2] in TYPES:
            out.append(tuple(cur))
        cur = None

    for (_, s, e), lid in zip(toks, label_ids):
        lab = labels[lid] if lid < len(labels) else "O"
        dash = lab.find("-")
        if dash != 1:
            close()
            continue
        p, typ = lab[0], lab[2:]
        if p in "BS":
            close()
            cur = [s, e, typ]
            if p == "S":
                close()
        elif p in "IE":
            if cur is not None and cur[2] == typ:
                cur[1] = e
            else:
                close()
                cur = [s, e, typ]
            if p == "E":
                close()
        else:
            close()
    close()
    return out


# Line breaks as the runtime counts them between two tokens (CR LF is one), and the characters that end
# a sentence: the runtime starts a new sequence of windows after a blank line, or after a line break
# that follows one of these, so a document's separate messages and paragraphs are read apart.
LINE_BREAKS = set("\n\v\f\r\u0085\u2028\u2029")
ENDS_SENTENCE = set('。！？；…!?;."”’」』')


def stretches(chars, toks):
    """Token ranges [a, b) the runtime cuts into windows separately (see LINE_BREAKS)."""
    out = []
    start = 0
    for k in range(1, len(toks)):
        breaks = 0
        for p in range(toks[k - 1][2], min(toks[k][1], len(chars))):
            c = chars[p]
            if c in LINE_BREAKS and not (c == "\n" and p > 0 and chars[p - 1] == "\r"):
                breaks += 1
        if breaks == 0:
            continue
        last = toks[k - 1][2] - 1
        if breaks >= 2 or (last < len(chars) and chars[last] in ENDS_SENTENCE):
            out.append((start, k))
            start = k
    if start < len(toks):
        out.append((start, len(toks)))
    return out


def cut_at_line_breaks(chars, spans):
    """Spans cut at line breaks into their pieces without white space at their ends, as the runtime does."""
    out = []
    for s, e, t in spans:
        e = min(e, len(chars))
        if not any(chars[p] in LINE_BREAKS for p in range(s, e)):
            out.append((s, e, t))
            continue
        a = s
        for p in range(s, e + 1):
            if p < e and chars[p] not in LINE_BREAKS:
                continue
            x, y = a, p
            while x < y and chars[x] in WHITE_SPACE:
                x += 1
            while y > x and chars[y - 1] in WHITE_SPACE:
                y -= 1
            if x < y:
                out.append((x, y, t))
            a = p + 1
    return out


# Full-width digits, letters, decimal point and per cent sign, which some news corpora use where most
# text (and the other corpora) has ASCII ones.
_ASCII_OF_FULL_WIDTH = {
    chr(c): chr(c - 0xFEE0)
    for c in list(range(0xFF10, 0xFF1A)) + list(range(0xFF21, 0xFF3B)) + list(range(0xFF41, 0xFF5B)) + [0xFF0E, 0xFF05]
}


def ascii_forms(sentence):
    """The sentence with full-width digits and letters written in ASCII (same length, same entities)."""
    chars, ents = sentence
    if not any(c in _ASCII_OF_FULL_WIDTH for c in chars):
        return sentence
    return [_ASCII_OF_FULL_WIDTH.get(c, c) for c in chars], ents


def swap_names(sentence, names, rng, rate):
    """The sentence with each person name, at the given rate, replaced by a name drawn from `names`."""
    chars, ents = sentence
    if not any(t == "PERSON" for _, _, t in ents):
        return sentence
    out, out_ents, pos = [], [], 0
    for s, e, t in sorted(ents):
        out.extend(chars[pos:s])
        name = list(rng.choice(names)) if t == "PERSON" and rng.random() < rate else chars[s:e]
        out_ents.append((len(out), len(out) + len(name), t))
        out.extend(name)
        pos = e
    out.extend(chars[pos:])
    return out, out_ents


def joined(sentences, order=None):
    """Sentences joined with line feeds into one document (chars, entities), as a text reaches the engine."""
    chars, ents = [], []
    for i in order if order is not None else range(len(sentences)):
        ch, en = sentences[i]
        if chars:
            chars.append("\n")
        base = len(chars)
        chars.extend(ch)
        ents.extend((base + s, base + e, t) for s, e, t in en)
    return chars, ents


def runtime_windows(chars, toks):
    """Token windows [s, e) of a text as the runtime runs them: each stretch cut into windows."""
    return [(a + s, a + e) for a, b in stretches(chars, toks) for s, e in windows(b - a)]


def windows(n):
    """Token windows [s, e) as the runtime cuts them."""
    out = []
    s = 0
    while True:
        e = min(s + MAX_TOKENS, n)
        out.append((s, e))
        if e == n:
            return out
        s = e - WINDOW_OVERLAP


def text_key(chars):
    """Key for finding a sentence again in another corpus: the text without whitespace, NFKC."""
    return unicodedata.normalize("NFKC", "".join(c for c in chars if c not in WHITE_SPACE))
