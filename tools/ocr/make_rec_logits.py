#!/usr/bin/python3
"""Turns the PP-OCRv4 recognition model into the one the engine loads, rec_logits.onnx.

The published model ends in a Softmax over its 6625 classes; the engine computes its own softmax from
logits, so the model's output must be the logits: the final Softmax node is removed and the graph's
output becomes the Softmax's input (same shape [N, T, 6625]). Without this every probability the
engine computes would be about 1/6625 and every line would be dropped. The recognition classes (the
keys file, one entry per line) are embedded as the model's custom metadata entry "character". The
graph's elementwise chains are then simplified (simplify_graph.py beside this script; same function,
several times faster on the CPU).

Usage (Debian's python3-onnx):  /usr/bin/python3 tools/ocr/make_rec_logits.py REC.onnx KEYS.txt OUT.onnx
The output is written to OUT.onnx.tmp and renamed, so OUT never holds half a model.
"""

import os
import sys

import onnx

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from simplify_graph import simplify  # noqa: E402


def main(rec_path, keys_path, out_path):
    model = onnx.load(rec_path)
    graph = model.graph
    if len(graph.output) != 1:
        sys.exit("make_rec_logits: expected one graph output, found %d" % len(graph.output))
    out_name = graph.output[0].name
    producers = [n for n in graph.node if out_name in n.output]
    if len(producers) != 1 or producers[0].op_type != "Softmax":
        sys.exit("make_rec_logits: the output %r is not made by a Softmax node" % out_name)
    softmax = producers[0]
    logits = softmax.input[0]
    if any(out_name in n.input for n in graph.node):
        sys.exit("make_rec_logits: the Softmax output is used inside the graph")
    graph.node.remove(softmax)
    graph.output[0].name = logits

    with open(keys_path, "rb") as f:
        keys = f.read().decode("utf-8")
    for p in list(model.metadata_props):
        if p.key == "character":
            model.metadata_props.remove(p)
    entry = model.metadata_props.add()
    entry.key = "character"
    entry.value = keys

    simplify(model)
    onnx.checker.check_model(model)
    tmp = out_path + ".tmp"
    onnx.save(model, tmp)
    os.replace(tmp, out_path)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
