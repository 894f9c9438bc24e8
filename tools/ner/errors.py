#!/usr/bin/python3
"""Lists a checkpoint's errors on a measuring set, with context: spans it finds that are not entities
of the set (FP), entities it does not find exactly (FN), and what it found there instead.

    tools/ner/errors.py CHECKPOINT [--set weibo_dev.txt.gz] [--type PERSON] [--joined] [--data DIR]

--joined reads the set as one document (sentences joined with line feeds), as pipeline_eval.py gives
it to the product; otherwise every sentence is a text of its own.
"""

import argparse
import os
import sys

os.environ.setdefault("OMP_WAIT_POLICY", "PASSIVE")
os.environ.setdefault("OMP_NUM_THREADS", "1")

import torch  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import corpus as C  # noqa: E402
import train as T  # noqa: E402
from model import Recogniser  # noqa: E402


def context(text, s, e):
    """The span [s, e) of text in brackets with up to 15 characters either side, on one line."""
    return (text[max(0, s - 15) : s] + "[" + text[s:e] + "]" + text[e : e + 15]).replace("\n", "/")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("checkpoint")
    ap.add_argument("--set", default="weibo_dev.txt.gz")
    ap.add_argument("--type", default="PERSON", help="entity type to list (PERSON, LOC, ORG or ALL)")
    ap.add_argument("--joined", action="store_true")
    C.add_data_option(ap)
    ap.add_argument("--threads", type=int, default=1)
    args = ap.parse_args()
    torch.set_num_threads(args.threads)

    state = torch.load(args.checkpoint)
    vocab = C.Vocab(state["vocab"])
    a = state["args"]
    model = Recogniser(
        len(vocab),
        len(C.LABELS),
        channels=a["channels"],
        dilations=tuple(int(d) for d in a["dilations"].split(",")),
        lstm=a.get("lstm", 0),
        lexicon=bool(a.get("lexicon")),
    )
    model.load_state_dict(state["model"])
    sents = C.read_corpus(C.data_path(args.set, C.data_folder(args.data)))
    if args.joined:
        sents = [C.joined(sents)]
    toks_of, wins_of = T.window_logits(model, vocab, sents)
    keep = (lambda t: True) if args.type == "ALL" else (lambda t: t == args.type)
    n_fp = n_fn = n_ok = 0
    for si, (chars, ents) in enumerate(sents):
        spans, _, _ = T.predict_spans(toks_of[si], wins_of[si], chars=chars)
        pred = {x for x in spans if keep(x[2])}
        gold = {x for x in ents if keep(x[2])}
        text = "".join(chars)
        for s, e, t in sorted(pred - gold):
            near = [f"{text[a:b]}/{u}" for a, b, u in ents if a < e and s < b]
            print(f"FP\t{t}\t{context(text, s, e)}\t{' '.join(near) or '-'}")
            n_fp += 1
        for s, e, t in sorted(gold - pred):
            near = [f"{text[a:b]}/{u}" for a, b, u in spans if a < e and s < b]
            print(f"FN\t{t}\t{context(text, s, e)}\t{' '.join(near) or '-'}")
            n_fn += 1
        n_ok += len(pred & gold)
    print(f"# right {n_ok}, FP {n_fp}, FN {n_fn}", file=sys.stderr)


if __name__ == "__main__":
    main()
