#!/usr/bin/python3
"""Writes the small recogniser models the engine tests run through the real ONNX Runtime.

Each model has the interface of a real recogniser model: int64 inputs "input_ids", "attention_mask"
and "token_type_ids" of shape [1, n], and float output "logits" of shape [1, n, labels]. The logits of
a token depend only on its id (one row of a constant table per vocabulary id), so a test can spell
out the labels it expects. A token whose attention mask is not 1, or whose token type is not 0, gets
a large bonus on the outside label, so feeding those inputs wrongly shows as missing entities.

Run with Debian's python3-onnx:  /usr/bin/python3 tools/ner/make_test_models.py
The outputs (a few KiB) are committed under engine/tests/data/ner, so the tests need no Python.
"""

import json
import math
import os

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "engine", "tests", "data", "ner")

LABELS = ["O", "B-PERSON", "I-PERSON", "E-PERSON", "S-PERSON", "B-ORG", "I-ORG", "E-ORG", "S-ORG", "S-LOC"]
L = {name: i for i, name in enumerate(LABELS)}

LOW = -30.0  # the logit of a label a token surely is not

# vocabulary line -> what its logits row says
VOCAB = [
    ("[PAD]", {"O": 5.0}),
    ("[UNK]", {"O": 5.0}),
    # [CLS] and [SEP] lean hard to an entity: a decoder that read their rows would report it.
    ("[CLS]", {"S-ORG": 9.0}),
    ("[SEP]", {"S-ORG": 9.0}),
    ("的", {"O": 5.0}),
    ("人", {"S-PERSON": 5.0}),  # every occurrence is a one-token person
    ("张", {"B-PERSON": 5.0}),
    ("三", {"E-PERSON": 5.0}),
    ("公", {"B-ORG": 5.0}),
    ("司", {"E-ORG": 5.0}),
    ("京", {"S-LOC": 5.0}),
    # O and S-ORG tie exactly: the later label (S-ORG) wins.
    ("平", {"O": 5.0, "S-ORG": 5.0}),
    # +0 (O) against -0 (S-ORG): equal as numbers, but +0 is larger in IEEE total order, so O wins.
    ("零", {"O": 0.0, "S-ORG": -0.0}),
    # NaN on S-PERSON is the largest value in total order: the token is a person, its score is NaN.
    ("奇", {"O": 5.0, "S-PERSON": math.nan}),
    # Outside, but with 27 % of the probability on S-PERSON: uncertain at threshold 0.1.
    ("疑", {"O": 2.0, "S-PERSON": 1.0}),
    # Outside with under 1 % elsewhere: never uncertain at 0.1.
    ("弱", {"O": 5.0, "S-PERSON": 0.0}),
    # Outside, but 27 % on B-PERSON and E-PERSON: 王测 is an uncertain two-token person at 0.1, one
    # that the pipeline keeps as an uncertain hit (it begins with a common surname).
    ("王", {"O": 2.0, "B-PERSON": 1.0}),
    ("测", {"O": 2.0, "E-PERSON": 1.0}),
    # Word pieces for ASCII runs.
    ("acme", {"B-ORG": 5.0}),
    ("##corp", {"E-ORG": 5.0}),
    ("bob", {"S-PERSON": 5.0}),
]


def table():
    rows = max(len(VOCAB), 101)  # ids up to 100 (a missing special token) stay inside the table
    t = np.full((rows, len(LABELS)), LOW, dtype=np.float32)
    t[:, L["O"]] = 5.0
    for i, (_, row) in enumerate(VOCAB):
        t[i, :] = LOW
        for label, value in row.items():
            t[i, L[label]] = value
        if "O" not in row:
            t[i, L["O"]] = LOW
    return t


def graph(name, logits_table, output_name="logits", flatten=False):
    ids = helper.make_tensor_value_info("input_ids", TensorProto.INT64, [1, "n"])
    mask = helper.make_tensor_value_info("attention_mask", TensorProto.INT64, [1, "n"])
    types = helper.make_tensor_value_info("token_type_ids", TensorProto.INT64, [1, "n"])
    labels = logits_table.shape[1]
    out_shape = [1, "n", labels] if not flatten else ["n", labels]
    out = helper.make_tensor_value_info(output_name, TensorProto.FLOAT, out_shape)

    # -0 on the other labels: with right inputs the bonus is then +0 on O and -0 elsewhere, and adding
    # it keeps the sign of a zero logit (+0 + -0 would be +0).
    outside_bonus = np.full((labels,), -0.0, dtype=np.float32)
    outside_bonus[L["O"]] = 1000.0
    inits = [
        numpy_helper.from_array(logits_table, "table"),
        numpy_helper.from_array(outside_bonus, "outside_bonus"),
        numpy_helper.from_array(np.array([1], dtype=np.int64), "one"),
        numpy_helper.from_array(np.array([2], dtype=np.int64), "axis2"),
    ]
    if flatten:
        inits.append(numpy_helper.from_array(np.array([0], dtype=np.int64), "axis0"))
    nodes = [
        helper.make_node("Gather", ["table", "input_ids"], ["rows"], axis=0),  # [1, n, labels]
        # wrong = (1 - attention_mask) + token_type_ids, as float, one bonus per wrong input
        helper.make_node("Sub", ["one", "attention_mask"], ["unmasked"]),
        helper.make_node("Add", ["unmasked", "token_type_ids"], ["wrong_i"]),
        helper.make_node("Cast", ["wrong_i"], ["wrong"], to=TensorProto.FLOAT),
        helper.make_node("Unsqueeze", ["wrong", "axis2"], ["wrong3"]),  # [1, n, 1]
        helper.make_node("Mul", ["wrong3", "outside_bonus"], ["bonus"]),  # [1, n, labels]
    ]
    if flatten:
        nodes.append(helper.make_node("Add", ["rows", "bonus"], ["sum"]))
        nodes.append(helper.make_node("Squeeze", ["sum", "axis0"], [output_name]))
    else:
        nodes.append(helper.make_node("Add", ["rows", "bonus"], [output_name]))
    g = helper.make_graph(nodes, name, [ids, mask, types], [out], inits)
    model = helper.make_model(g, opset_imports=[helper.make_opsetid("", 13)], producer_name="quorl-tests")
    model.ir_version = 7
    onnx.checker.check_model(model)
    return model


def write(folder, model, file_name="model.int8.onnx", labels=LABELS, vocab=True):
    path = os.path.join(OUT, folder)
    os.makedirs(path, exist_ok=True)
    onnx.save(model, os.path.join(path, file_name))
    if vocab:
        with open(os.path.join(path, "vocab.txt"), "w", encoding="utf-8", newline="\n") as f:
            f.write("\n".join(token for token, _ in VOCAB) + "\n")
    if labels is not None:
        with open(os.path.join(path, "labels.json"), "w", encoding="utf-8") as f:
            json.dump(labels, f, ensure_ascii=False)


def main():
    t = table()
    # The model the recogniser tests run.
    write("table", graph("table", t))
    # Models that break the output contract.
    write("no-logits", graph("no_logits", t, output_name="scores"))
    write("flat-logits", graph("flat_logits", t, flatten=True))


if __name__ == "__main__":
    main()
