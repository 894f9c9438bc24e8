#!/usr/bin/python3
"""Trains, exports, quantises, calibrates and evaluates the recogniser's model: one command.

    nice -n 5 tools/ner/train.py                      # the shipped model (see tools/ner/README.md)
    tools/ner/train.py --epochs 1 --max-minutes 3 --out /tmp/ner-smoke   # a quick try

Corpora are character-per-line BIO files (see corpus.py). Sentences of the measuring sets are removed
from the training data before training (compared without whitespace, NFKC-normalised). Seeds are
fixed. Corpora named without a folder are read from --data DIR, else $QUORL_NER_DATA, else
shared/data/ner beside the repository. Checkpoints (one per epoch) and the log go to --work,
outside the repository. The model folder (--out) receives model.int8.onnx, vocab.txt and labels.json;
--results receives the record of the run.
"""

import argparse
import json
import math
import os
import random
import sys
import time

# On a busy machine, OpenMP threads that spin while waiting for each other make every small operation
# wait for a time slice: waiting threads sleep instead. Both must be set before torch starts.
os.environ.setdefault("OMP_WAIT_POLICY", "PASSIVE")
os.environ.setdefault("OMP_NUM_THREADS", "3")

import numpy as np  # noqa: E402
import torch  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import corpus as C  # noqa: E402
import forms as F  # noqa: E402
import lexicon as LX  # noqa: E402
import names as NM  # noqa: E402
import quantize as Q  # noqa: E402
from model import Recogniser  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))

DEFAULT_TRAIN = ["msra_train_bio.txt.gz", "weibo_train.txt.gz", "peoples_daily_dev.txt.gz"]
# The small in-domain sets are repeated so that an epoch sees them as often as their use deserves:
# Weibo's messages are the only social-media text, People's Daily dev the only text of the test's paper.
DEFAULT_OVERSAMPLE = ["weibo_train.txt.gz=4", "peoples_daily_dev.txt.gz=2"]
DEFAULT_MEASURE = ["peoples_daily_test=peoples_daily_test.txt.gz", "weibo_dev=weibo_dev.txt.gz"]
THRESHOLD = 0.1  # the application's threshold of the uncertain-hit pass


def log(*args):
    print(time.strftime("%H:%M:%S"), *args, flush=True)


# ---------------------------------------------------------------------------------------------- data


def encode(vocab, sentences):
    """Model examples: (ids with [CLS]/[SEP], labels with -100 on [CLS]/[SEP]), long ones cut into windows."""
    out = []
    for chars, ents in sentences:
        toks = vocab.tokenize(chars)
        if not toks:
            continue
        labels = C.token_labels(toks, ents)
        for s, e in C.runtime_windows(chars, toks):
            ids = [C.CLS] + [t[0] for t in toks[s:e]] + [C.SEP]
            out.append((ids, [-100] + labels[s:e] + [-100]))
    return out


def batches(examples, max_positions, rng, plain_keep=1.0):
    """Batches of example indices, each of one length (no padding), in random order.

    Windows without any entity are kept with probability `plain_keep`, so an epoch spends its time
    where the labels are."""
    by_len = {}
    for i, (x, y) in enumerate(examples):
        if plain_keep < 1.0 and all(v <= 0 for v in y) and rng.random() >= plain_keep:
            continue
        by_len.setdefault(len(x), []).append(i)
    out = []
    for n in sorted(by_len):
        idx = by_len[n]
        rng.shuffle(idx)
        per = max(1, max_positions // n)
        out.extend(idx[k : k + per] for k in range(0, len(idx), per))
    rng.shuffle(out)
    return out


def tensors(examples, idx):
    n = max(len(examples[i][0]) for i in idx)
    ids = torch.zeros((len(idx), n), dtype=torch.long)
    lab = torch.full((len(idx), n), -100, dtype=torch.long)
    mask = torch.zeros((len(idx), n), dtype=torch.long)
    for r, i in enumerate(idx):
        x, y = examples[i]
        ids[r, : len(x)] = torch.tensor(x)
        lab[r, : len(y)] = torch.tensor(y)
        mask[r, : len(x)] = 1
    return ids, mask, lab


# ------------------------------------------------------------------------------------------ predict


@torch.no_grad()
def window_logits(model, vocab, sentences, batch_positions=8192):
    """Per sentence: list of (tokens, [(window start, window end, logits [k, L])])."""
    model.eval()
    items = []  # (sentence index, s, e, ids)
    toks_of = []
    for si, (chars, _) in enumerate(sentences):
        toks = vocab.tokenize(chars)
        toks_of.append(toks)
        if not toks:
            continue
        for s, e in C.runtime_windows(chars, toks):
            items.append((si, s, e, [C.CLS] + [t[0] for t in toks[s:e]] + [C.SEP]))
    result = [[] for _ in sentences]
    order = sorted(range(len(items)), key=lambda i: len(items[i][3]))
    k = 0
    while k < len(order):
        n = len(items[order[k]][3])
        group = []
        while k < len(order) and len(items[order[k]][3]) * (len(group) + 1) <= max(batch_positions, n):
            group.append(order[k])
            k += 1
        n = max(len(items[i][3]) for i in group)
        ids = torch.zeros((len(group), n), dtype=torch.long)
        mask = torch.zeros((len(group), n), dtype=torch.long)
        for r, i in enumerate(group):
            x = items[i][3]
            ids[r, : len(x)] = torch.tensor(x)
            mask[r, : len(x)] = 1
        logits = model(ids, mask, torch.zeros_like(ids)).float().numpy()
        for r, i in enumerate(group):
            si, s, e, x = items[i]
            result[si].append((s, e, logits[r, 1 : len(x) - 1]))
    for r in result:
        r.sort(key=lambda w: w[0])
    return toks_of, result


def predict_spans(toks, wins, temperature=1.0, threshold=None, chars=None):
    """The runtime's detect over one text: (spans, unsure spans, best labels per window).

    With the text's `chars`, spans are cut at line breaks as the runtime cuts them."""
    spans, unsure, labels = [], [], []
    for s, e, lg in wins:
        lg = lg / temperature
        best = lg.shape[1] - 1 - np.argmax(lg[:, ::-1], axis=1)  # ties: the later index wins
        labels.append(best)
        wt = toks[s:e]
        spans.extend(C.decode(wt, best))
        if threshold is not None:
            other = lg[:, 1:]
            b = other.shape[1] - np.argmax(other[:, ::-1], axis=1)
            top = lg[np.arange(len(best)), best][:, None]
            p = np.exp(lg - top)
            score = 1.0 - p[:, 0] / p.sum(axis=1)
            relabel = np.where((best == 0) & (score >= threshold), b, best)
            if (relabel != best).any():
                unsure.extend(C.decode(wt, relabel))
    if chars is not None:
        spans, unsure = C.cut_at_line_breaks(chars, spans), C.cut_at_line_breaks(chars, unsure)
    return spans, unsure, labels


def score_sets(gold, pred):
    out = {}
    for typ in C.TYPES + ["ALL"]:
        g = {x for x in gold if typ == "ALL" or x[-1] == typ}
        p = {x for x in pred if typ == "ALL" or x[-1] == typ}
        tp = len(g & p)
        prec = tp / len(p) if p else 0.0
        rec = tp / len(g) if g else 0.0
        f1 = 2 * prec * rec / (prec + rec) if prec + rec else 0.0
        out[typ] = {
            "gold": len(g),
            "predicted": len(p),
            "correct": tp,
            "precision": round(100 * prec, 2),
            "recall": round(100 * rec, 2),
            "f1": round(100 * f1, 2),
        }
    return out


def evaluate(sentences, toks_of, wins_of, temperature=1.0, threshold=None):
    gold, pred = set(), set()
    added, added_exact, added_overlap = 0, 0, 0
    for si, (chars, ents) in enumerate(sentences):
        for s, e, t in ents:
            gold.add((si, s, e, t))
        spans, unsure, _ = predict_spans(toks_of[si], wins_of[si], temperature, threshold, chars)
        spans = set(spans)
        for s, e, t in spans:
            pred.add((si, s, e, t))
        for u in set(unsure):
            if any(u[0] < x[1] and x[0] < u[1] for x in spans):
                continue
            added += 1
            if (u[0], u[1], u[2]) in {(a, b, c) for a, b, c in ents}:
                added_exact += 1
            if any(u[0] < b and a < u[1] and c == u[2] for a, b, c in ents):
                added_overlap += 1
    return score_sets(gold, pred), {"added": added, "exact": added_exact, "overlapping_same_kind": added_overlap}


def token_agreement(wins_a, wins_b):
    same = total = 0
    for wa, wb in zip(wins_a, wins_b):
        for (_, _, la), (_, _, lb) in zip(wa, wb):
            ba = la.shape[1] - 1 - np.argmax(la[:, ::-1], axis=1)
            bb = lb.shape[1] - 1 - np.argmax(lb[:, ::-1], axis=1)
            same += int((ba == bb).sum())
            total += len(ba)
    return same, total


# ------------------------------------------------------------------------------------------ export


def fake_quantized(model):
    """A copy of the model whose weights are the values the int8 graph computes."""
    import copy

    m = copy.deepcopy(model)
    with torch.no_grad():
        for emb in (m.char_emb, m.bigram_emb):
            emb.weight.copy_(torch.from_numpy(Q.fake_quantize(emb.weight.numpy(), 0)))
        for conv in [m.inp, *m.blocks, m.out]:
            if conv.weight.numel() >= Q.MIN_ELEMENTS:
                conv.weight.copy_(torch.from_numpy(Q.fake_quantize(conv.weight.numpy(), 0)))
    m.eval()
    return m


def export_onnx(model, path):
    model.eval()
    ids = torch.tensor([[C.CLS, 10, 11, 12, C.SEP]], dtype=torch.long)
    torch.onnx.export(
        model,
        (ids, torch.ones_like(ids), torch.zeros_like(ids)),
        path,
        input_names=["input_ids", "attention_mask", "token_type_ids"],
        output_names=["logits"],
        dynamic_axes={
            "input_ids": {1: "n"},
            "attention_mask": {1: "n"},
            "token_type_ids": {1: "n"},
            "logits": {1: "n"},
        },
        opset_version=13,
        do_constant_folding=True,
    )


def new_characters(vocab, sentences):
    """Characters of the sentences (as the tokeniser looks them up) that the vocabulary lacks, most
    frequent first."""
    counts = {}
    for chars, _ in sentences:
        for c in chars:
            if c in C.WHITE_SPACE or C.is_ascii_alnum(c):
                continue
            lc = C.lower_char(c)
            if lc not in vocab.ids and "\n" not in lc and "\r" not in lc:
                counts[lc] = counts.get(lc, 0) + 1
    return sorted(counts, key=lambda c: (-counts[c], c))


# -------------------------------------------------------------------------------------------- main


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument(
        "--train", action="append", help="training corpus (repeatable); default: " + ", ".join(DEFAULT_TRAIN)
    )
    ap.add_argument(
        "--oversample",
        action="append",
        help="FILE=K: repeat a training corpus K times "
        "(repeatable); default: " + ", ".join(DEFAULT_OVERSAMPLE) + "; FILE=1 turns it off",
    )
    ap.add_argument(
        "--packed",
        action="append",
        help="FILE=K: also train on K copies of a training corpus as "
        "documents: its sentences in a shuffled order joined with line feeds, cut into windows as "
        "the runtime cuts a document (a message without a sentence end runs on into the next)",
    )
    ap.add_argument(
        "--measure",
        action="append",
        help="NAME=FILE measuring corpus (repeatable); default: " + ", ".join(DEFAULT_MEASURE),
    )
    C.add_data_option(ap)
    ap.add_argument("--out", default=os.path.join(REPO, "models", "ner"), help="model folder to write")
    ap.add_argument("--results", default=os.path.join(HERE, "results.json"), help="record of the run")
    ap.add_argument("--work", default="/tmp/quorl-ner-work", help="checkpoints and float model")
    ap.add_argument("--epochs", type=int, default=14)
    ap.add_argument("--steps", type=int, default=0, help="training steps (0: --epochs worth, or fitted to --minutes)")
    ap.add_argument(
        "--minutes",
        type=float,
        default=0,
        help="fit the number of steps to this training time, measured on the first 100 steps "
        "(the results record the steps; --steps reproduces the run)",
    )
    ap.add_argument("--max-minutes", type=float, default=0, help="stop training after this long (0: no limit)")
    ap.add_argument(
        "--from-checkpoint",
        nargs="+",
        help="skip training: export this checkpoint, or the mean of "
        "the weights of several (fine-tunings of one model with other seeds)",
    )
    ap.add_argument(
        "--init-from",
        help="start training from this checkpoint's weights and vocabulary (its "
        "architecture is kept; the schedule, data and oversampling are this run's)",
    )
    ap.add_argument(
        "--temperature",
        type=float,
        default=0,
        help="fold this temperature into the last layer instead of choosing one on the grid "
        "(for example the one pipeline_eval.py --temperatures found best through the product)",
    )
    ap.add_argument("--lr", type=float, default=3e-3)
    ap.add_argument("--batch-positions", type=int, default=4096)
    ap.add_argument("--channels", type=int, default=192)
    ap.add_argument("--dilations", default="1,2,4,1", help="one convolution block per dilation")
    ap.add_argument(
        "--lstm", type=int, default=0, help="hidden size of a bidirectional LSTM over the convolutions (0: none)"
    )
    ap.add_argument(
        "--average",
        type=int,
        default=1,
        help="export the mean of the weights of the run's last K epoch checkpoints (1: the last checkpoint alone)",
    )
    ap.add_argument(
        "--ascii-rate",
        type=float,
        default=0.5,
        help="share of training sentences whose full-width "
        "digits and letters are written in ASCII (news corpora use full-width ones, most text ASCII)",
    )
    ap.add_argument(
        "--swap-names",
        action="append",
        help="FILE=R: in the repeats of a training corpus beyond "
        "its first copy, replace each person name at rate R by a name of the training data",
    )
    ap.add_argument(
        "--augment-names",
        action="append",
        help="FILE=K: K more copies (a fraction: that share) of the sentences of a training "
        "corpus that name a person, each name replaced by one drawn from the name tables (names.py: "
        "any surname, compound and minority names, names in Latin letters)",
    )
    ap.add_argument(
        "--forms",
        type=int,
        default=0,
        help="also train on this many form-like documents of our own (forms.py: label-value "
        "lines, rosters, chat logs, e-mails, minutes), made with the run's seed",
    )
    ap.add_argument(
        "--new-characters",
        action="store_true",
        help="with --init-from: characters of the training data "
        "that the checkpoint's vocabulary lacks join it at its end (rows starting as [UNK]'s; the "
        "lexicon's words holding them take only empty slots of its table)",
    )
    ap.add_argument(
        "--add-lstm",
        type=int,
        default=0,
        help="with --init-from a model without an LSTM: add a "
        "bidirectional LSTM of this hidden size over its convolutions",
    )
    ap.add_argument(
        "--lexicon",
        action="store_true",
        help="give the network flags of the dictionary words "
        "(python3-jieba's dict.txt) that begin, continue or end at each token (lexicon.py); with "
        "--init-from a model without them, they join it with zero weights",
    )
    ap.add_argument("--label-smoothing", type=float, default=0.0)
    ap.add_argument("--dropout", type=float, default=0.25)
    ap.add_argument("--plain-keep", type=float, default=0.5, help="share of entity-free windows used per epoch")
    ap.add_argument("--unk-rate", type=float, default=0.01, help="share of characters trained as [UNK]")
    ap.add_argument("--threads", type=int, default=3)
    ap.add_argument("--seed", type=int, default=20261214)
    args = ap.parse_args()

    torch.set_num_threads(args.threads)
    random.seed(args.seed)
    np.random.seed(args.seed)
    torch.manual_seed(args.seed)
    os.makedirs(args.work, exist_ok=True)
    os.makedirs(args.out, exist_ok=True)

    data = C.data_folder(args.data)
    train_files = args.train or DEFAULT_TRAIN
    measure_specs = args.measure or DEFAULT_MEASURE
    measures = {}
    for spec in measure_specs:
        name, _, path = spec.partition("=")
        measures[name] = C.read_corpus(C.data_path(path, data))
    held_out = {C.text_key(ch) for sents in measures.values() for ch, _ in sents}
    args.oversample = args.oversample or DEFAULT_OVERSAMPLE
    repeat = {}
    for spec in args.oversample:
        f, _, k = spec.rpartition("=")
        repeat[os.path.basename(f)] = max(1, int(k))
    train, removed, data_record, kept_of = [], 0, [], {}
    ascii_rng = random.Random(args.seed + 2)
    for f in train_files:
        sents = C.read_corpus(C.data_path(f, data))
        kept = [s for s in sents if C.text_key(s[0]) not in held_out]
        removed += len(sents) - len(kept)
        data_record.append(
            {
                "file": os.path.basename(f),
                "sentences": len(sents),
                "removed_as_in_measuring_sets": len(sents) - len(kept),
                "characters": sum(len(s[0]) for s in kept),
                "repeated": repeat.get(os.path.basename(f), 1),
            }
        )
        for _ in range(repeat.get(os.path.basename(f), 1)):
            # Each copy writes a new random share of the full-width digits and letters in ASCII.
            train.extend(
                C.ascii_forms(x) if args.ascii_rate and ascii_rng.random() < args.ascii_rate else x for x in kept
            )
        kept_of[os.path.basename(f)] = kept
    # Person names of other sentences put in place of a corpus's names: the small social-media corpus
    # then shows its contexts with many more names than its own few hundred.
    swap = {}
    for spec in args.swap_names or []:
        f, _, r = spec.rpartition("=")
        swap[os.path.basename(f)] = float(r)
    if swap:
        names = sorted(
            {
                tuple(ch[s:e])
                for sents in kept_of.values()
                for ch, ents in sents
                for s, e, t in ents
                if t == "PERSON" and 2 <= e - s <= 8
            }
        )
        swap_rng = random.Random(args.seed + 3)
        at = 0
        for f in train_files:
            n = len(kept_of[os.path.basename(f)]) * repeat.get(os.path.basename(f), 1)
            rate = swap.get(os.path.basename(f))
            if rate:
                # The first copy keeps the corpus's own names.
                first = len(kept_of[os.path.basename(f)])
                for i in range(at + first, at + n):
                    train[i] = C.swap_names(train[i], names, swap_rng, rate)
            at += n
        log(f"names swapped in {', '.join(swap)} from {len(names)} names")
    # Names of every form in place of a corpus's names, in more copies of its sentences that name a
    # person: the corpora's few thousand names, mostly of the frequent surnames, teach the model little
    # about a rare or compound surname, a minority name or a name in Latin letters.
    namer = NM.Names() if args.augment_names or args.forms else None
    aug_rng = random.Random(args.seed + 4)
    for spec in args.augment_names or []:
        f, _, k = spec.rpartition("=")
        with_names = [x for x in kept_of[os.path.basename(f)] if any(t == "PERSON" for _, _, t in x[1])]
        # K may have a fraction: that share of the sentences, drawn at random, makes one more copy.
        copies = [with_names] * int(float(k))
        if float(k) % 1:
            copies.append(aug_rng.sample(with_names, round(len(with_names) * (float(k) % 1))))
        for copy in copies:
            for x in copy:
                x = NM.augment(x, namer, aug_rng)
                train.append(C.ascii_forms(x) if args.ascii_rate and aug_rng.random() < args.ascii_rate else x)
        data_record.append(
            {
                "file": os.path.basename(f),
                "augmented_copies": float(k),
                "sentences": len(with_names),
                "note": "the sentences that name a person, names drawn from the name tables",
            }
        )
    # Documents: a corpus's sentences joined in a new random order per copy.
    pack_rng = random.Random(args.seed + 1)
    documents = []
    for spec in args.packed or []:
        f, _, k = spec.rpartition("=")
        kept = kept_of[os.path.basename(f)]
        for _ in range(int(k)):
            order = list(range(len(kept)))
            pack_rng.shuffle(order)
            documents.append(C.joined(kept, order))
        data_record.append(
            {
                "file": os.path.basename(f),
                "documents": int(k),
                "note": "sentences joined with line feeds in a shuffled order, one document per copy",
            }
        )
    form_documents = F.documents(args.forms, args.seed + 5, namer) if args.forms else []
    if form_documents:
        documents.extend(form_documents)
        data_record.append(
            {
                "forms": len(form_documents),
                "characters": sum(len(d[0]) for d in form_documents),
                "note": "form-like documents of forms.py (label-value lines, rosters, chats, e-mails, minutes)",
            }
        )
    log(f"training sentences {len(train)} (removed {removed} found in the measuring sets)")

    base = None
    if args.init_from or args.from_checkpoint:
        # Fine-tuning or exporting: the token ids and the network stay those the weights were trained with.
        base = torch.load(args.init_from or args.from_checkpoint[0])
        souped = None
        if args.from_checkpoint and len(args.from_checkpoint) > 1:
            # Fine-tunings of one base model with other seeds lie in one basin: the mean of their weights
            # predicts like their ensemble at the cost of one model.
            states = [base] + [torch.load(p) for p in args.from_checkpoint[1:]]
            assert all(st["vocab"] == base["vocab"] for st in states), "the checkpoints' vocabularies differ"
            base["model"] = {
                k: (sum(st["model"][k].double() for st in states) / len(states)).to(v.dtype)
                for k, v in base["model"].items()
            }
            souped = [
                {"checkpoint": p, "seed": st["args"]["seed"], "seconds": round(st.get("train_seconds", 0))}
                for p, st in zip(args.from_checkpoint, states)
            ]
            log(f"mean of the weights of {len(states)} checkpoints")
        vocab = C.Vocab(base["vocab"])
        for k in ("channels", "dilations", "lstm"):
            setattr(args, k, base["args"][k])
        base_lexicon = bool(base["args"].get("lexicon"))
        args.lexicon = base_lexicon or (bool(args.lexicon) and bool(args.init_from))
        if args.add_lstm and args.init_from and not args.lstm:
            args.lstm = args.add_lstm
        if args.init_from:
            log(f"starting from {args.init_from} (epoch {base.get('epoch', 0):.2f} of its run)")
    # The run a fine-tuned model started from, kept in its checkpoints and its record.
    started_from = None
    if args.init_from:
        started_from = {
            "checkpoint": os.path.basename(args.init_from),
            "epochs": round(base.get("epoch", 0), 2),
            "seconds": round(base.get("train_seconds", 0)),
            "args": base.get("args"),
        }
    elif args.from_checkpoint:
        started_from = base.get("started_from")
    else:
        vocab = C.Vocab.build(train + form_documents)
    base_vocab_size = len(vocab)
    if args.new_characters and base is not None and args.init_from:
        # New characters go at the end: the checkpoint's token ids stay what its weights learned.
        vocab = C.Vocab(vocab.tokens + new_characters(vocab, train + documents))
        log(f"{len(vocab) - base_vocab_size} new characters: {''.join(vocab.tokens[base_vocab_size:])}")
    examples = encode(vocab, train + documents)
    log(f"vocabulary {len(vocab)}, training windows {len(examples)}, tokens {sum(len(x) - 2 for x, _ in examples)}")

    dilations = tuple(int(d) for d in args.dilations.split(","))
    model = Recogniser(
        len(vocab),
        len(C.LABELS),
        channels=args.channels,
        dilations=dilations,
        dropout=args.dropout,
        lstm=args.lstm,
        lexicon=args.lexicon,
    )
    lexicon_record = None
    if args.lexicon:
        table, lexicon_record = LX.build_table(vocab)
        log(f"lexicon {lexicon_record}")
        if base is not None and base_lexicon:
            # The table the weights were trained with is the checkpoint's; it must be the one the
            # dictionary gives now (same dictionary, same vocabulary).
            base_table = base["model"]["lex_table"].numpy()
            old = table if len(vocab) == base_vocab_size else LX.build_table(C.Vocab(vocab.tokens[:base_vocab_size]))[0]
            assert np.array_equal(base_table, old), "the dictionary's table differs"
            # Words with new characters only fill empty slots: every word of the base keeps its entry.
            table = np.where(base_table != 0, base_table, table)
            lexicon_record["new_character_words_added"] = int((table != base_table).sum())
        with torch.no_grad():
            model.lex_table.copy_(torch.from_numpy(table))
    n_params = sum(p.numel() for p in model.parameters())
    log(f"parameters {n_params}")
    if args.init_from:
        state = dict(base["model"])
        if args.lstm and not base["args"].get("lstm"):
            # A new LSTM over the base's convolutions: the per-token layer keeps the base's weights for the
            # convolutions' channels and starts at zero for the LSTM's, so training starts from the base
            # model's very predictions.
            out_w = torch.zeros_like(model.out.weight)
            out_w[:, : args.channels] = state.pop("out.weight")
            state["out.weight"] = out_w
            state.update({k: v for k, v in model.state_dict().items() if k.startswith("lstm.")})
        if args.lexicon and not base_lexicon:
            # The lexicon's inputs join the base's with zero weights: training starts from its predictions.
            old_in = state["inp.weight"].shape[1]
            w = torch.zeros_like(model.inp.weight)
            w[:, :old_in] = state.pop("inp.weight")
            state["inp.weight"] = w
            t = torch.zeros_like(model.type_emb.weight)
            t[:, :old_in] = state.pop("type_emb.weight")
            state["type_emb.weight"] = t
            state["lex_table"] = model.lex_table.clone()
        if len(vocab) > base_vocab_size:
            # New characters' embeddings start as [UNK]'s: training starts from the base's predictions.
            emb = state["char_emb.weight"]
            state["char_emb.weight"] = torch.cat([emb, emb[C.UNK : C.UNK + 1].repeat(len(vocab) - len(emb), 1)])
        model.load_state_dict(state)
    rng = random.Random(args.seed)
    train_seconds = 0.0
    epochs_done = 0
    history = []

    def save_checkpoint(path):
        """The model and how far training got, as the run stands when called."""
        torch.save(
            {
                "model": model.state_dict(),
                "epoch": epochs_done,
                "train_seconds": train_seconds,
                "history": history,
                "vocab": vocab.tokens,
                "args": vars(args),
                "started_from": started_from,
            },
            path,
        )
    if args.from_checkpoint:
        state = base
        model.load_state_dict(state["model"])
        epochs_done = state.get("epoch", 0)
        train_seconds = state.get("train_seconds", 0.0)
        history = state.get("history", [])
        log(f"loaded {args.from_checkpoint} (epoch {epochs_done})")
    else:
        sparse = [model.char_emb.weight, model.bigram_emb.weight]
        dense = [p for p in model.parameters() if all(p is not q for q in sparse)]
        opts = [torch.optim.AdamW(dense, lr=args.lr, weight_decay=1e-4), torch.optim.SparseAdam(sparse, lr=args.lr)]
        steps_per_epoch = len(batches(examples, args.batch_positions, random.Random(0), args.plain_keep))
        plan = {"total": args.steps or steps_per_epoch * args.epochs}
        warm = 100

        def lr_at(s):
            return min(1.0, (s + 1) / warm) * 0.5 * (1 + math.cos(math.pi * min(1.0, s / plan["total"])))

        scheds = [torch.optim.lr_scheduler.LambdaLR(o, lr_at) for o in opts]
        step = 0
        recent = 0.0
        loss_fn = torch.nn.CrossEntropyLoss(ignore_index=-100, label_smoothing=args.label_smoothing)
        t0 = time.time()
        stop = False
        for epoch in range(10**6):
            if step >= plan["total"]:
                break
            model.train()
            total_loss, nb = 0.0, 0
            for bi, idx in enumerate(batches(examples, args.batch_positions, rng, args.plain_keep)):
                ids, mask, lab = tensors(examples, idx)
                if args.unk_rate > 0:
                    drop = (torch.rand(ids.shape) < args.unk_rate) & (ids > C.SEP)
                    ids = ids.masked_fill(drop, C.UNK)
                logits = model(ids, mask, torch.zeros_like(ids))
                loss = loss_fn(logits.reshape(-1, logits.shape[-1]), lab.reshape(-1))
                for o in opts:
                    o.zero_grad()
                loss.backward()
                torch.nn.utils.clip_grad_norm_(dense, 5.0)
                for o in opts:
                    o.step()
                for sc in scheds:
                    sc.step()
                total_loss += loss.item()
                recent = loss.item() if step == 0 else 0.95 * recent + 0.05 * loss.item()
                nb += 1
                step += 1
                if step == 100 and args.minutes and not args.steps:
                    per_step = (time.time() - t0) / 100
                    plan["total"] = max(200, int(args.minutes * 60 / per_step))
                    log(
                        f"{per_step:.2f} s per step: {plan['total']} steps "
                        f"({plan['total'] / steps_per_epoch:.1f} epochs) in {args.minutes} min"
                    )
                if step >= plan["total"]:
                    break
                if bi % 50 == 0 or step in (10, 20):
                    log(
                        f"epoch {epoch + 1} batch {bi}/{steps_per_epoch} step {step} loss {recent:.4f} "
                        f"({(time.time() - t0) / step:.2f} s per step)"
                    )
                if args.max_minutes and time.time() - t0 > args.max_minutes * 60:
                    stop = True
                    break
            train_seconds = time.time() - t0
            epochs_done = epoch + nb / steps_per_epoch
            history.append(
                {
                    "epoch": round(epochs_done, 2),
                    "steps": step,
                    "loss": round(total_loss / max(nb, 1), 4),
                    "seconds": round(train_seconds),
                }
            )
            ck = os.path.join(args.work, f"epoch{epoch + 1:02d}.pt")
            save_checkpoint(ck)
            log(f"epoch {epoch + 1} done: loss {total_loss / max(nb, 1):.4f}, {train_seconds / 60:.1f} min; {ck}")
            if stop:
                break

    if args.average > 1 and not args.from_checkpoint:
        # The mean of the last epochs' weights: the end of a run wanders around a minimum that the mean
        # lies closer to.
        cks = [os.path.join(args.work, f"epoch{e:02d}.pt") for e in range(1, len(history) + 1)][-args.average :]
        states = [torch.load(p)["model"] for p in cks]
        mean = {k: sum(st[k].double() for st in states) / len(states) for k in states[0]}
        model.load_state_dict({k: v.to(states[0][k].dtype) for k, v in mean.items()})
        save_checkpoint(os.path.join(args.work, "averaged.pt"))
        log(f"averaged the weights of {', '.join(os.path.basename(p) for p in cks)}")

    # Predictions of the float model on the measuring sets, per window as the runtime cuts them.
    model.eval()
    preds = {name: window_logits(model, vocab, sents) for name, sents in measures.items()}

    # Calibration: a temperature on the logits (folded into the last layer) chosen so that the hits the
    # uncertain pass adds at the application's threshold are mostly real entities. A hit counts as
    # real when it lies on an entity of its kind (a hit on part of a name still shows the reviewer a
    # real name). Among the temperatures whose added hits are at least half real, the one with the most
    # exactly right hits wins; when none is, the one with the largest real share.
    grid = [0.05, 0.1, 0.15, 0.2, 0.25, 0.3, 0.35, 0.4, 0.5, 0.6, 0.7, 0.8, 1.0, 1.2, 1.5, 2.0]
    calib = []
    for T in grid:
        add = ex = ov = 0
        for name, sents in measures.items():
            _, u = evaluate(sents, *preds[name], temperature=T, threshold=THRESHOLD)
            add, ex, ov = add + u["added"], ex + u["exact"], ov + u["overlapping_same_kind"]
        calib.append(
            {
                "temperature": T,
                "added": add,
                "exact": ex,
                "overlapping_same_kind": ov,
                "real_share": round(ov / add, 3) if add else None,
            }
        )
    ok = [c for c in calib if c["added"] and c["overlapping_same_kind"] / c["added"] >= 0.5]
    if ok:
        chosen = max(ok, key=lambda c: (c["exact"], c["overlapping_same_kind"]))["temperature"]
    else:
        chosen = max(
            (c for c in calib if c["added"]), key=lambda c: (c["real_share"], c["added"]), default={"temperature": 1.0}
        )["temperature"]
    if args.temperature:
        chosen = args.temperature
    log(f"temperature {chosen}; calibration {calib}")
    with torch.no_grad():
        model.out.weight.div_(chosen)
        model.out.bias.div_(chosen)

    # Export, quantise, and compare the quantised model with the float one.
    float_path = os.path.join(args.work, "model.onnx")
    export_onnx(model, float_path)
    int8_path = os.path.join(args.out, "model.int8.onnx")
    qstats = Q.quantize_model(float_path, int8_path)
    vocab.save(os.path.join(args.out, "vocab.txt"))
    with open(os.path.join(args.out, "labels.json"), "w", encoding="utf-8") as f:
        json.dump(C.LABELS, f)
        f.write("\n")
    log(f"wrote {int8_path} ({os.path.getsize(int8_path) / 1e6:.2f} MB), quantised {qstats}")

    qmodel = fake_quantized(model)
    results = {"float": {}, "int8": {}, "int8_joined": {}, "uncertain_pass": {}, "int8_token_agreement": {}}
    for name, sents in measures.items():
        f_toks, f_wins = window_logits(model, vocab, sents)
        q_toks, q_wins = window_logits(qmodel, vocab, sents)
        results["float"][name], _ = evaluate(sents, f_toks, f_wins)
        results["int8"][name], unsure = evaluate(sents, q_toks, q_wins, threshold=THRESHOLD)
        results["uncertain_pass"][name] = unsure
        # The whole set as one document (sentences joined with line feeds), windows as the runtime cuts
        # them: what pipeline_eval.py gives the product.
        doc = [C.joined(sents)]
        results["int8_joined"][name], _ = evaluate(doc, *window_logits(qmodel, vocab, doc))
        same, total = token_agreement(f_wins, q_wins)
        results["int8_token_agreement"][name] = {"same": same, "tokens": total, "share": round(100 * same / total, 3)}
        log(
            name,
            "int8",
            json.dumps(results["int8"][name]),
            "joined",
            json.dumps(results["int8_joined"][name]),
            "agreement",
            results["int8_token_agreement"][name],
            "uncertain",
            unsure,
        )

    record = {
        "data": {
            "train": data_record,
            "measure": {n: {"sentences": len(s)} for n, s in measures.items()},
            "training_sentences": len(train),
            "training_windows": len(examples),
        },
        "model": {
            "architecture": "character + hashed bigram embeddings"
            + f", convolutions of {args.channels} channels, dilations {args.dilations}"
            + (f", bidirectional LSTM of {args.lstm}" if args.lstm else "")
            + (", word-lexicon flags (lexicon.py)" if args.lexicon else ""),
            **({"lexicon": lexicon_record} if lexicon_record else {}),
            "parameters": n_params,
            "vocabulary": len(vocab),
            "labels": C.LABELS,
            "int8_file_bytes": os.path.getsize(int8_path),
            "quantisation": qstats,
        },
        # An exported checkpoint is recorded with the settings it was trained with.
        "hyper_parameters": {
            k: v
            for k, v in {
                **(base["args"] if args.from_checkpoint else vars(args)),
                "temperature": args.temperature,
            }.items()
            if k
            in (
                "epochs",
                "steps",
                "minutes",
                "dilations",
                "max_minutes",
                "lr",
                "batch_positions",
                "channels",
                "dropout",
                "plain_keep",
                "unk_rate",
                "threads",
                "seed",
                "lstm",
                "label_smoothing",
                "oversample",
                "packed",
                "average",
                "ascii_rate",
                "swap_names",
                "augment_names",
                "forms",
                "new_characters",
                "add_lstm",
                "lexicon",
                "init_from",
                "temperature",
            )
        },
        "training": {
            "epochs_done": round(epochs_done, 2),
            "steps": history[-1]["steps"] if history else None,
            "seconds": round(train_seconds),
            "history": history,
            "machine": f"{os.cpu_count()} cores, {args.threads} training threads, shared with other work",
            "started_from": started_from,
            **({"mean_of": souped} if args.from_checkpoint and souped else {}),
        },
        "calibration": {"threshold": THRESHOLD, "temperature": chosen, "grid": calib},
        "scores": results,
    }
    with open(args.results, "w", encoding="utf-8") as f:
        json.dump(record, f, ensure_ascii=False, indent=1)
        f.write("\n")
    log(f"results in {args.results}")


if __name__ == "__main__":
    main()
