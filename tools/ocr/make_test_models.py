#!/usr/bin/python3
"""Writes the small OCR models the engine tests run through the real ONNX Runtime.

Both have the interface of the real models (input "x", float, [N, 3, H, W] in blue, green, red order
with the real models' scaling), but compute something a test can predict from the colours it paints:

- detection: the text probability of a pixel is 1 - (R + G + B) / 765, undoing the detection scaling
  exactly, so white is 0, pure red, green or blue about 0.67 and black 1;
- recognition: each column of the line image is one time step ([N, 3, 48, W] -> [N, W, K]); its
  class logits are a linear function of the column's mean (B, G, R): white and the grey padding read
  as the blank, red as "甲", green as "乙", blue as "ab" (a two-character entry), black as a class
  past the end of the charset (which must emit nothing).

Variants for the load errors: the charset written with "\\r\\n", no "character" entry, and a
recognition output of rank 2.

For the graph simplification of the real models (simplify_graph.py), "chain" holds small models made
of the elementwise chains the real models have, each once as written (original-opsetN.onnx) and once
simplified (simplified-opsetN.onnx), and the detection head's upsampling (original-head.onnx,
simplified-head.onnx); the tests run both through the runtime and compare the outputs.

Run with Debian's python3-onnx:  /usr/bin/python3 tools/ocr/make_test_models.py
The outputs (a few KiB) are committed under engine/tests/data/ocr, so the tests need no Python.
"""

import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "engine", "tests", "data", "ocr")

MEAN = [0.485, 0.456, 0.406]  # detection scaling, per input channel (B, G, R)
STD = [0.229, 0.224, 0.225]

CHARSET = "甲\n乙\nab\n"  # -> ["", "甲", "乙", "ab", " "]; the model has one class more


def save(model, folder, name):
    os.makedirs(os.path.join(OUT, folder), exist_ok=True)
    onnx.checker.check_model(model)
    onnx.save(model, os.path.join(OUT, folder, name))


def det_model():
    x = helper.make_tensor_value_info("x", TensorProto.FLOAT, [1, 3, "H", "W"])
    y = helper.make_tensor_value_info("prob", TensorProto.FLOAT, [1, 1, "H", "W"])
    # prob = 1 - sum_c (x_c * std_c + mean_c) / 3 : a 1x1 convolution.
    weight = np.array([-s / 3.0 for s in STD], dtype=np.float32).reshape(1, 3, 1, 1)
    bias = np.array([1.0 - sum(MEAN) / 3.0], dtype=np.float32)
    node = helper.make_node("Conv", ["x", "w", "b"], ["prob"])
    graph = helper.make_graph(
        [node], "det", [x], [y], [numpy_helper.from_array(weight, "w"), numpy_helper.from_array(bias, "b")]
    )
    return helper.make_model(graph, opset_imports=[helper.make_opsetid("", 11)], ir_version=8)


def rec_model(charset, rank3=True):
    x = helper.make_tensor_value_info("x", TensorProto.FLOAT, ["N", 3, 48, "W"])
    # Weights on the column mean (b, g, r), one column per class.
    classes = [
        ((0.3, 0.3, 0.3), 0.5),  # 0 blank: white, grey padding
        ((-3, -3, 3), 0.0),  # 1 甲: red (also when under half of a column, as in a grown box)
        ((-3, 3, -3), 0.0),  # 2 乙: green
        ((3, -3, -3), 0.0),  # 3 ab: blue
        ((0, 0, 0), -10.0),  # 4 " ": never
        ((-3, -3, -3), 0.0),  # 5 past the charset: black
    ]
    weight = np.array([c[0] for c in classes], dtype=np.float32).T  # [3, K]
    bias = np.array([c[1] for c in classes], dtype=np.float32)
    nodes = [
        helper.make_node("ReduceMean", ["x"], ["cols"], axes=[2], keepdims=0),  # [N, 3, W]
        helper.make_node("Transpose", ["cols"], ["steps"], perm=[0, 2, 1]),  # [N, W, 3]
        helper.make_node("MatMul", ["steps", "w"], ["mm"]),  # [N, W, K]
        helper.make_node("Add", ["mm", "b"], ["logits3"]),
    ]
    if rank3:
        out = helper.make_tensor_value_info("logits3", TensorProto.FLOAT, ["N", "W", len(classes)])
    else:
        nodes.append(helper.make_node("ReduceMean", ["logits3"], ["logits2"], axes=[1], keepdims=0))
        out = helper.make_tensor_value_info("logits2", TensorProto.FLOAT, ["N", len(classes)])
    graph = helper.make_graph(
        nodes, "rec", [x], [out], [numpy_helper.from_array(weight, "w"), numpy_helper.from_array(bias, "b")]
    )
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 11)], ir_version=8)
    if charset is not None:
        entry = model.metadata_props.add()
        entry.key = "character"
        entry.value = charset
    return model


def chain_model(opset):
    """Convolutions followed by the chains simplify_graph.py rewrites, and ones it must leave alone."""
    rng = np.random.default_rng(30 + opset)
    inits = []
    nodes = []

    def const(name, value):
        inits.append(numpy_helper.from_array(np.asarray(value, dtype=np.float32), name))
        return name

    def scalar(name, value):
        # The real models hold these as Constant nodes of shape [1] or [].
        nodes.append(
            helper.make_node(
                "Constant",
                [],
                [name],
                value=numpy_helper.from_array(
                    np.asarray(value, dtype=np.float32).reshape([1] if len(name) % 2 else []), name
                ),
            )
        )
        return name

    def conv(x, out, cin, cout, k, group=1):
        w = const(out + "_weight", rng.normal(0, 0.5, (cout, cin // group, k, k)))
        b = const(out + "_bias", rng.normal(0, 0.5, cout))
        nodes.append(
            helper.make_node(
                "Conv", [x, w, b], [out], kernel_shape=[k, k], group=group, pads=[k // 2] * 4, strides=[1, 1]
            )
        )
        return out

    def binary(op, a, b, out):
        nodes.append(helper.make_node(op, [a, b], [out]))
        return out

    def hard_swish(x, out):
        t = binary("Add", x, scalar(out + "_three", 3.0), out + "_plus3")
        if opset >= 11:
            nodes.append(
                helper.make_node("Clip", [t, scalar(out + "_lo", 0.0), scalar(out + "_hi", 6.0)], [out + "_clip"])
            )
        else:
            nodes.append(helper.make_node("Clip", [t], [out + "_clip"], min=0.0, max=6.0))
        m = binary("Mul", x, out + "_clip", out + "_mul")
        return binary("Div", m, scalar(out + "_six", 6.0), out)

    x = helper.make_tensor_value_info("x", TensorProto.FLOAT, ["N", 4, "H", "W"])
    # Depthwise 3x3, scale and shift (folded into it), hard-swish, scale and shift before a 1x1
    # convolution (folded into that one).
    h = conv("x", "dw", 4, 4, 3, group=4)
    h = binary("Mul", scalar("s1", 1.38), h, "dw_s")
    h = binary("Add", h, scalar("b1", 0.59), "dw_b")
    h = hard_swish(h, "hs1")
    h = binary("Mul", scalar("s2", 0.17), h, "hs1_s")
    h = binary("Add", h, scalar("b2", -0.4), "hs1_b")
    h = conv(h, "pw", 4, 6, 1)
    # Hard-swish again, then scale and shift before a padded 3x3 convolution: not folded (the border
    # zeros would be shifted too) but written as one channelwise convolution.
    h = hard_swish(h, "hs2")
    h = binary("Mul", h, scalar("s3", 0.8), "hs2_s")
    h = binary("Add", h, scalar("b3", 0.25), "hs2_b")
    h = conv(h, "c3", 6, 5, 3)
    # Hard-swish and a shift alone before a padded 3x3 convolution.
    h = hard_swish(h, "hs3")
    h = binary("Add", h, scalar("b5", -0.3), "hs3_b")
    h = conv(h, "c4", 5, 5, 3)
    # A convolution output used twice is not folded into either user.
    h2 = binary("Add", h, scalar("b4", 1.5), "twice_a")
    h = binary("Mul", h, h2, "twice")
    y = helper.make_tensor_value_info("twice", TensorProto.FLOAT, ["N", 5, "H", "W"])
    graph = helper.make_graph(nodes, "chain", [x], [y], inits)
    return helper.make_model(graph, opset_imports=[helper.make_opsetid("", opset)], ir_version=8)


def head_model():
    """The end of the detection model: squeeze-and-excitation with a shortcut, then the head's two 2x2
    transposed convolutions of stride 2 with bias, normalisation and activations, which
    simplify_graph.py rewrites as 1x1 convolutions and one DepthToSpace."""
    rng = np.random.default_rng(31)
    inits = []

    def const(name, value):
        inits.append(numpy_helper.from_array(np.asarray(value, dtype=np.float32), name))
        return name

    def bn(x, out, c):
        return helper.make_node(
            "BatchNormalization",
            [
                x,
                const(out + "_g", rng.uniform(0.5, 1.5, c)),
                const(out + "_b", rng.normal(0, 0.5, c)),
                const(out + "_m", rng.normal(0, 0.5, c)),
                const(out + "_v", rng.uniform(0.5, 1.5, c)),
            ],
            [out],
            epsilon=1e-5,
        )

    nodes = [
        helper.make_node(
            "Conv", ["x", const("c_w", rng.normal(0, 0.5, (6, 4, 3, 3)))], ["c"], kernel_shape=[3, 3], pads=[1, 1, 1, 1]
        ),
        bn("c", "c_bn", 6),
        helper.make_node("Relu", ["c_bn"], ["c_relu"]),
        # Squeeze-and-excitation with a shortcut, as in the detection neck.
        helper.make_node("GlobalAveragePool", ["c_relu"], ["se_pool"]),
        helper.make_node(
            "Conv",
            ["se_pool", const("se_w", rng.normal(0, 1.0, (6, 6, 1, 1))), const("se_b", rng.normal(0, 1.0, 6))],
            ["se_conv"],
        ),
        helper.make_node("HardSigmoid", ["se_conv"], ["se_gate"], alpha=0.2, beta=0.5),
        helper.make_node("Mul", ["c_relu", "se_gate"], ["se_mul"]),
        helper.make_node("Add", ["c_relu", "se_mul"], ["se_out"]),
        helper.make_node(
            "ConvTranspose",
            ["se_out", const("t1_w", rng.normal(0, 0.5, (6, 6, 2, 2)))],
            ["t1"],
            kernel_shape=[2, 2],
            strides=[2, 2],
            pads=[0, 0, 0, 0],
            dilations=[1, 1],
            group=1,
        ),
        helper.make_node("Add", ["t1", const("t1_bias", rng.normal(0, 0.5, (1, 6, 1, 1)))], ["t1_add"]),
        bn("t1_add", "t1_bn", 6),
        helper.make_node("Relu", ["t1_bn"], ["t1_relu"]),
        helper.make_node(
            "ConvTranspose",
            ["t1_relu", const("t2_w", rng.normal(0, 0.5, (6, 1, 2, 2)))],
            ["t2"],
            kernel_shape=[2, 2],
            strides=[2, 2],
            pads=[0, 0, 0, 0],
            dilations=[1, 1],
            group=1,
        ),
        helper.make_node("Add", ["t2", const("t2_bias", [[[[0.3]]]])], ["t2_add"]),
        helper.make_node("Sigmoid", ["t2_add"], ["prob"]),
    ]
    x = helper.make_tensor_value_info("x", TensorProto.FLOAT, ["N", 4, "H", "W"])
    y = helper.make_tensor_value_info("prob", TensorProto.FLOAT, ["N", 1, "H4", "W4"])
    graph = helper.make_graph(nodes, "head", [x], [y], inits)
    return helper.make_model(graph, opset_imports=[helper.make_opsetid("", 11)], ir_version=8)


def main():
    det = det_model()
    for folder, rec in [
        ("tiny", rec_model(CHARSET)),
        ("crlf", rec_model(CHARSET.replace("\n", "\r\n"))),
        ("no-charset", rec_model(None)),
        ("rank2", rec_model(CHARSET, rank3=False)),
    ]:
        save(det, folder, "ch_PP-OCRv4_det_infer.onnx")
        save(rec, folder, "rec_logits.onnx")
    # Only the recognition model: loading must fail on the missing detection model first.
    save(rec_model(CHARSET), "no-det", "rec_logits.onnx")

    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    from simplify_graph import simplify

    for opset in (9, 11):
        save(chain_model(opset), "chain", "original-opset%d.onnx" % opset)
        model = chain_model(opset)
        counts = simplify(model)
        assert counts == {
            "folded_after_conv": 2,
            "hard_swish": 3,
            "folded_before_conv": 1,
            "hard_swish_layout": 3,
            "affine_as_conv": 2,
            "transpose_conv_as_conv": 0,
            "shortcut_excitation": 0,
        }, counts
        save(model, "chain", "simplified-opset%d.onnx" % opset)
    save(head_model(), "chain", "original-head.onnx")
    model = head_model()
    counts = simplify(model)
    assert counts["transpose_conv_as_conv"] == 2 and counts["shortcut_excitation"] == 1, counts
    ops = [n.op_type for n in model.graph.node]
    assert ops == [
        "Conv",
        "BatchNormalization",
        "Relu",
        "GlobalAveragePool",
        "Conv",
        "HardSigmoid",
        "Add",
        "Mul",
        "Conv",
        "Relu",
        "Conv",
        "Sigmoid",
        "DepthToSpace",
    ], ops
    save(model, "chain", "simplified-head.onnx")


if __name__ == "__main__":
    main()
