#!/usr/bin/python3
"""Measures a model folder through the product: quorl-probe's recogniser and its whole detection.

    tools/ner/pipeline_eval.py --probe build/tools/quorl-probe --model models/ner [--float DIR] [--data DIR]

Measuring sets named without a folder are read from --data DIR, else $QUORL_NER_DATA, else
shared/data/ner beside the repository.

The sentences of each measuring set are joined with line feeds into one text, as a document would
reach the engine, and given to `quorl-probe ner` (the recogniser alone, windows and uncertain pass as
in the product) and `quorl-probe detect --model` (rules, lists and recogniser, then resolution).
Prints, and with --results merges into the results file:
- the recogniser's entity scores through the product's runtime (exact spans);
- of the person names of each set, the share the whole pipeline finds: a Person span with exactly the
  name's characters, one that holds the whole name (so masking it hides the name), and one that at
  least overlaps it; and the share of Person spans that are names;
- how many uncertain hits the detection adds and how many of them are entities of the set;
- with --float: the share of spans on which the int8 model and the float model agree.
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import corpus as C  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
KIND_TYPE = {"Person": "PERSON", "Address": "LOC", "Org": "ORG"}


def joined(sentences):
    text, gold = [], []
    pos = 0
    for chars, ents in sentences:
        for s, e, t in ents:
            gold.append((pos + s, pos + e, t))
        text.append("".join(chars))
        pos += len(chars) + 1
    return "\n".join(text) + "\n", gold


def probe(exe, args, text):
    run = subprocess.run([exe] + args, input=text.encode("utf-8"), capture_output=True, check=False)
    if run.returncode != 0:
        sys.exit(f"{exe} {' '.join(args)} failed: {run.stderr.decode('utf-8', 'replace')}")
    return [json.loads(line) for line in run.stdout.decode("utf-8").splitlines() if line.strip()]


def f1(gold, pred):
    tp = len(gold & pred)
    p = tp / len(pred) if pred else 0.0
    r = tp / len(gold) if gold else 0.0
    return {
        "gold": len(gold),
        "predicted": len(pred),
        "correct": tp,
        "precision": round(100 * p, 2),
        "recall": round(100 * r, 2),
        "f1": round(200 * p * r / (p + r), 2) if p + r else 0.0,
    }


def overlaps(a, b):
    return a[0] < b[1] and b[0] < a[1]


def dump_persons(path, text, gold, detected):
    """Writes the Person spans that are no name and the names no Person span gives exactly, with context."""
    gold_persons = {(s, e) for s, e, t in gold if t == "PERSON"}
    gold_all = {(s, e): t for s, e, t in gold}
    person_spans = {(d["start"], d["end"]): d for d in detected if d["kind"] == "Person"}
    by_start = sorted(detected, key=lambda d: d["start"])

    def ctx(s, e):
        return text[max(0, s - 12) : s].replace("\n", "/") + "[" + text[s:e] + "]" + text[e : e + 12].replace("\n", "/")

    with open(path, "w", encoding="utf-8") as f:
        for (s, e), d in sorted(person_spans.items()):
            if (s, e) in gold_persons:
                continue
            why = gold_all.get((s, e), "")
            over = [f"{a}-{b}{gold_all[(a, b)]}" for a, b in gold_all if a < e and s < b]
            f.write(f"FP\t{d.get('source')}\t{ctx(s, e)}\t{why}\t{' '.join(over)}\n")
        for s, e in sorted(gold_persons):
            if (s, e) in person_spans:
                continue
            over = [
                f"{d['kind']}/{d.get('source')}:{text[d['start'] : d['end']]}"
                for d in by_start
                if d["start"] < e and s < d["end"]
            ]
            f.write(f"FN\t{ctx(s, e)}\t{' '.join(over)}\n")


def measure(exe, model, name, sentences, float_dir=None, dump=None):
    text, gold = joined(sentences)
    out = {}
    spans = probe(exe, ["ner", "--model", model], text)
    sure = {(s["start"], s["end"], KIND_TYPE[s["kind"]]) for s in spans if not s.get("unsure")}
    gold_set = set(gold)
    out["recogniser"] = {t: f1({g for g in gold_set if g[2] == t}, {p for p in sure if p[2] == t}) for t in C.TYPES}
    out["recogniser"]["ALL"] = f1(gold_set, sure)
    if float_dir:
        fspans = probe(exe, ["ner", "--model", float_dir], text)
        fsure = {(s["start"], s["end"], s["kind"]) for s in fspans if not s.get("unsure")}
        qsure = {(s["start"], s["end"], s["kind"]) for s in spans if not s.get("unsure")}
        union = fsure | qsure
        out["int8_float_span_agreement"] = {
            "same": len(fsure & qsure),
            "union": len(union),
            "share": round(100 * len(fsure & qsure) / max(1, len(union)), 3),
        }

    detected = probe(exe, ["detect", "--model", model], text)
    if dump:
        os.makedirs(dump, exist_ok=True)
        dump_persons(os.path.join(dump, name + ".persons.tsv"), text, gold, detected)
    persons = [(d["start"], d["end"]) for d in detected if d["kind"] == "Person"]
    gold_persons = [(s, e) for s, e, t in gold if t == "PERSON"]
    pset = set(persons)
    exact = sum(1 for g in gold_persons if g in pset)
    # A name counts as found by overlap when some Person span shares a character with it.
    sorted_p = sorted(persons)
    import bisect

    def any_overlap(g, spans_sorted):
        i = bisect.bisect_left(spans_sorted, (g[0], -1))
        for j in (i - 1, i, i + 1):
            if 0 <= j < len(spans_sorted) and overlaps(g, spans_sorted[j]):
                return True
        k = i - 2
        while k >= 0 and spans_sorted[k][1] > g[0]:
            if overlaps(g, spans_sorted[k]):
                return True
            k -= 1
        return False

    gsorted = sorted(gold_persons)
    found_overlap = sum(1 for g in gold_persons if any_overlap(g, sorted_p))

    # A name counts as covered when one Person span holds all its characters: masking that span hides
    # the whole name, also where the span takes in a form of address (王大娘, 陈先生 for the names 王, 陈).
    def covered(g):
        i = bisect.bisect_right(sorted_p, (g[0], len(text) + 1))
        k = i - 1
        while k >= 0 and k >= i - 64:
            if sorted_p[k][0] <= g[0] and g[1] <= sorted_p[k][1]:
                return True
            k -= 1
        return False

    found_covered = sum(1 for g in gold_persons if covered(g))
    real_exact = sum(1 for p in persons if p in set(gold_persons))
    real_overlap = sum(1 for p in persons if any_overlap(p, gsorted))
    out["pipeline_persons"] = {
        "names": len(gold_persons),
        "person_spans": len(persons),
        "names_found_exact": round(100 * exact / max(1, len(gold_persons)), 2),
        "names_found_covered": round(100 * found_covered / max(1, len(gold_persons)), 2),
        "names_found_overlap": round(100 * found_overlap / max(1, len(gold_persons)), 2),
        "person_spans_that_are_names_exact": round(100 * real_exact / max(1, len(persons)), 2),
        "person_spans_that_are_names_overlap": round(100 * real_overlap / max(1, len(persons)), 2),
    }
    unsure = [d for d in detected if d.get("source") == "Unsure"]
    gsorted_all = sorted((s, e) for s, e, _ in gold)
    out["pipeline_uncertain"] = {
        "added": len(unsure),
        "exact_entities": sum(1 for d in unsure if (d["start"], d["end"], KIND_TYPE.get(d["kind"])) in gold_set),
        "overlapping_an_entity": sum(1 for d in unsure if any_overlap((d["start"], d["end"]), gsorted_all)),
    }
    return out


def uncertain_hits(exe, model, sentences):
    """The uncertain hits the whole detection adds: how many, how many are entities, how many overlap one."""
    text, gold = joined(sentences)
    detected = probe(exe, ["detect", "--model", model], text)
    gold_set = set(gold)
    starts = sorted((s, e) for s, e, _ in gold)
    unsure = [d for d in detected if d.get("source") == "Unsure"]

    def overlapping(d):
        import bisect

        i = bisect.bisect_left(starts, (d["start"], -1))
        k = i
        while k < len(starts) and starts[k][0] < d["end"]:
            if overlaps((d["start"], d["end"]), starts[k]):
                return True
            k += 1
        k = i - 1
        while k >= 0 and k >= i - 64:
            if overlaps((d["start"], d["end"]), starts[k]):
                return True
            k -= 1
        return False

    return {
        "added": len(unsure),
        "exact_entities": sum(1 for d in unsure if (d["start"], d["end"], KIND_TYPE.get(d["kind"])) in gold_set),
        "overlapping_an_entity": sum(1 for d in unsure if overlapping(d)),
    }


def temperature_grid(exe, model, folded, temperatures, sets):
    """The uncertain pass through the product at other temperatures: the model's last layer is scaled by
    folded / T (the logits divided by T instead of by the folded temperature), nothing else changes."""
    import numpy as np
    import onnx
    from onnx import numpy_helper

    grid = []
    for t in temperatures:
        work = tempfile.mkdtemp(prefix="quorl-ner-temperature-")
        m = onnx.load(os.path.join(model, "model.int8.onnx"))
        for init in m.graph.initializer:
            if init.name in ("out.weight_scale", "out.bias"):
                scaled = numpy_helper.to_array(init) * np.float32(folded / t)
                init.CopyFrom(numpy_helper.from_array(scaled.astype(np.float32), init.name))
        onnx.save(m, os.path.join(work, "model.int8.onnx"))
        for f in ("vocab.txt", "labels.json"):
            os.symlink(os.path.abspath(os.path.join(model, f)), os.path.join(work, f))
        row = {"temperature": t}
        for name, sentences in sets.items():
            row[name] = uncertain_hits(exe, work, sentences)
        print(json.dumps(row, ensure_ascii=False), flush=True)
        grid.append(row)
    return grid


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--probe", default=os.path.join(HERE, "..", "..", "build", "tools", "quorl-probe"))
    ap.add_argument("--model", default=os.path.join(HERE, "..", "..", "models", "ner"))
    ap.add_argument("--float", dest="float_model", help="the float model.onnx, compared with the int8 one")
    ap.add_argument(
        "--measure", action="append", default=None, help="NAME=FILE (default: People's Daily test and Weibo dev)"
    )
    ap.add_argument("--results", help="results file to add the pipeline's scores to")
    C.add_data_option(ap)
    ap.add_argument("--dump", help="folder for the Person spans that are no name and the names missed")
    ap.add_argument(
        "--temperatures",
        help="comma-separated temperatures: measure only the uncertain pass "
        "through the product at each (the model's folded temperature from --folded or the results)",
    )
    ap.add_argument("--folded", type=float, help="the temperature folded into the model (default: the results file's)")
    args = ap.parse_args()
    data = C.data_folder(args.data)
    specs = args.measure or ["peoples_daily_test=peoples_daily_test.txt.gz", "weibo_dev=weibo_dev.txt.gz"]
    float_dir = None
    if args.float_model:
        float_dir = tempfile.mkdtemp(prefix="quorl-ner-float-")
        os.symlink(os.path.abspath(args.float_model), os.path.join(float_dir, "model.int8.onnx"))
        for f in ("vocab.txt", "labels.json"):
            os.symlink(os.path.abspath(os.path.join(args.model, f)), os.path.join(float_dir, f))
    if args.temperatures:
        folded = args.folded
        if folded is None:
            with open(args.results or os.path.join(HERE, "results.json"), encoding="utf-8") as f:
                folded = json.load(f)["calibration"]["temperature"]
        sets = {}
        for spec in specs:
            name, _, path = spec.partition("=")
            sets[name] = C.read_corpus(C.data_path(path, data))
        grid = temperature_grid(args.probe, args.model, folded, [float(t) for t in args.temperatures.split(",")], sets)
        if args.results:
            with open(args.results, encoding="utf-8") as f:
                results = json.load(f)
            results["calibration"]["through_the_product"] = {"folded": folded, "grid": grid}
            with open(args.results, "w", encoding="utf-8") as f:
                json.dump(results, f, ensure_ascii=False, indent=1)
                f.write("\n")
        return
    record = {}
    for spec in specs:
        name, _, path = spec.partition("=")
        record[name] = measure(
            args.probe, args.model, name, C.read_corpus(C.data_path(path, data)), float_dir, args.dump
        )
        print(name, json.dumps(record[name], ensure_ascii=False, indent=1))
    if args.results:
        with open(args.results, encoding="utf-8") as f:
            results = json.load(f)
        results["through_the_product"] = record
        with open(args.results, "w", encoding="utf-8") as f:
            json.dump(results, f, ensure_ascii=False, indent=1)
            f.write("\n")


if __name__ == "__main__":
    main()
