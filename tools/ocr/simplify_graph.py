#!/usr/bin/python3
"""Rewrites the elementwise chains of the PP-OCRv4 models into fewer, cheaper operations.

The models were converted from another framework operation by operation, so every convolution is
followed by a chain of small elementwise operations on the whole feature map:

    Conv -> Mul(s) -> Add(b) -> Add(3) -> Clip(0, 6) -> Mul(x, .) -> Div(6) -> Mul(s2) -> Add(b2) -> Conv

(a learnable scale and shift, hard-swish written out, another scale and shift). Each of them reads
and writes a feature map of tens of megabytes, and the runtime cannot keep them in its blocked
convolution layout, so on a line batch or a page they cost more time than the convolutions do. This
script folds what is linear into the convolutions' weights and writes hard-swish as two operations:

  1. a Mul or Add by a scalar constant right after a convolution (its only consumer) is folded into
     that convolution's weights and bias;
  2. x * Clip(x + 3, 0, 6) / 6 becomes x * HardSigmoid(x; alpha 1/6, beta 1/2), the same function;
  3. a Mul then an Add by scalar constants right before an unpadded convolution (their only consumer)
     is folded into that convolution (an unpadded convolution sees no border zeros, so
     W(s·x + b) + c = (s·W)x + (c + b·ΣW) holds everywhere).

What remains is kept in the runtime's blocked layout (see the comment before step 4): converting a
feature map to the plain layout and back for every elementwise operation cost about as much as the
operations themselves.

  4. the HardSigmoid of hard-swish on a convolution's output reads it through a channelwise 1x1
     identity convolution, which the runtime fuses with the activation;
  5. a scalar Mul, Add, or Mul then Add on such a hard-swish becomes one channelwise 1x1
     convolution (weight s, bias b: the same multiplication and addition).

The detection head upsamples twice with 2x2 transposed convolutions of stride 2, which the runtime
computes slowly and only in the plain layout:

  6. each becomes a 1x1 convolution to four channels per output channel (its bias, the bias Add and
     the BatchNormalization after it folded in, a Relu or Sigmoid after it fused), and the two
     upsamplings end in one DepthToSpace of block 4 (see step 6 in the code);
  7. x + x * HardSigmoid(g), g one value per channel, becomes x * (HardSigmoid(g) + 1).

The function of the model is unchanged; only the rounding of single-precision arithmetic differs
(the folded weights are computed in double precision and stored in single). Constant nodes become
initialisers. The model's opset, inputs, outputs and metadata are kept.

Usage (Debian's python3-onnx):  /usr/bin/python3 tools/ocr/simplify_graph.py IN.onnx OUT.onnx
As a module: simplify(model) rewrites an onnx.ModelProto in place and returns counts of each rewrite.
The command writes OUT.onnx.tmp and renames it, so OUT never holds half a model.
"""

import os
import sys

import numpy as np
import onnx
from onnx import helper, numpy_helper


def simplify(model):
    graph = model.graph
    consts = {}
    nodes = []
    for n in graph.node:
        if n.op_type == "Constant" and len(n.attribute) == 1 and n.attribute[0].name == "value":
            consts[n.output[0]] = numpy_helper.to_array(n.attribute[0].t)
        else:
            nodes.append(n)
    for init in graph.initializer:
        consts[init.name] = numpy_helper.to_array(init)
    graph_outputs = {o.name for o in graph.output}
    counts = {
        "folded_after_conv": 0,
        "hard_swish": 0,
        "folded_before_conv": 0,
        "hard_swish_layout": 0,
        "affine_as_conv": 0,
        "transpose_conv_as_conv": 0,
        "shortcut_excitation": 0,
    }

    def users(name):
        return [n for n in nodes if name in n.input]

    def only_user(name):
        found = users(name)
        return found[0] if len(found) == 1 and name not in graph_outputs else None

    def scalar_operand(n):
        """(value, other input) of a binary Mul/Add/Div whose one input is a scalar constant."""
        if len(n.input) != 2:
            return None
        a, b = n.input
        if n.op_type != "Div" and a in consts and consts[a].size == 1:
            return float(consts[a].ravel()[0]), b
        if b in consts and consts[b].size == 1:
            return float(consts[b].ravel()[0]), a
        return None

    def conv_params(conv):
        w = consts[conv.input[1]].astype(np.float64)
        if len(conv.input) > 2 and conv.input[2]:
            b = consts[conv.input[2]].astype(np.float64)
        else:
            b = np.zeros(w.shape[0])
        return w, b

    def set_conv_params(conv, w, b, tag):
        wn = "%s_w_%s" % (conv.name or conv.output[0], tag)
        bn = "%s_b_%s" % (conv.name or conv.output[0], tag)
        consts[wn] = w.astype(np.float32)
        consts[bn] = b.astype(np.float32)
        while len(conv.input) < 3:
            conv.input.append("")
        conv.input[1] = wn
        conv.input[2] = bn

    def foldable_conv(n):
        return (
            n is not None
            and n.op_type == "Conv"
            and n.input[1] in consts
            and (len(n.input) < 3 or not n.input[2] or n.input[2] in consts)
        )

    # 1. Scalar Mul/Add after a convolution.
    changed = True
    while changed:
        changed = False
        for conv in list(nodes):
            if not foldable_conv(conv):
                continue
            n = only_user(conv.output[0])
            if n is None or n.op_type not in ("Mul", "Add"):
                continue
            operand = scalar_operand(n)
            if operand is None or operand[1] != conv.output[0]:
                continue
            w, b = conv_params(conv)
            if n.op_type == "Mul":
                w, b = w * operand[0], b * operand[0]
            else:
                b = b + operand[0]
            counts["folded_after_conv"] += 1
            set_conv_params(conv, w, b, "a%d" % counts["folded_after_conv"])
            conv.output[0] = n.output[0]
            nodes.remove(n)
            changed = True

    # 2. Hard-swish written out.
    for add in list(nodes):
        if add.op_type != "Add":
            continue
        operand = scalar_operand(add)
        if operand is None or operand[0] != 3.0:
            continue
        x = operand[1]
        clip = only_user(add.output[0])
        if clip is None or clip.op_type != "Clip" or clip.input[0] != add.output[0]:
            continue
        bounds = {a.name: helper.get_attribute_value(a) for a in clip.attribute}
        lo, hi = bounds.get("min"), bounds.get("max")
        if len(clip.input) >= 3 and clip.input[1] in consts and clip.input[2] in consts:
            lo, hi = float(consts[clip.input[1]]), float(consts[clip.input[2]])
        if lo != 0.0 or hi != 6.0:
            continue
        mul = only_user(clip.output[0])
        if mul is None or mul.op_type != "Mul" or sorted(mul.input) != sorted([x, clip.output[0]]):
            continue
        div = only_user(mul.output[0])
        if div is None or div.op_type != "Div" or div.input[0] != mul.output[0]:
            continue
        operand = scalar_operand(div)
        if operand is None or operand[0] != 6.0:
            continue
        at = nodes.index(add)
        sig = helper.make_node(
            "HardSigmoid", [x], [add.output[0] + "_hsig"], name=add.output[0] + "_hsig", alpha=1.0 / 6.0, beta=0.5
        )
        prod = helper.make_node("Mul", [x, sig.output[0]], [div.output[0]], name=div.output[0] + "_hswish")
        for n in (add, clip, mul, div):
            nodes.remove(n)
        nodes.insert(at, prod)
        nodes.insert(at, sig)
        counts["hard_swish"] += 1

    # 3. Scalar Mul then Add before an unpadded convolution.
    for mul in list(nodes):
        if mul.op_type != "Mul":
            continue
        operand = scalar_operand(mul)
        if operand is None:
            continue
        scale, x = operand
        add = only_user(mul.output[0])
        if add is None or add.op_type != "Add":
            continue
        operand = scalar_operand(add)
        if operand is None or operand[1] != mul.output[0]:
            continue
        shift = operand[0]
        conv = only_user(add.output[0])
        if not foldable_conv(conv) or conv.input[0] != add.output[0]:
            continue
        attrs = {a.name: helper.get_attribute_value(a) for a in conv.attribute}
        if any(attrs.get("pads", [0])) or attrs.get("auto_pad", b"NOTSET") not in (
            b"NOTSET",
            "NOTSET",
            b"VALID",
            "VALID",
        ):
            continue
        w, b = conv_params(conv)
        b = b + shift * w.reshape(w.shape[0], -1).sum(axis=1)
        w = w * scale
        counts["folded_before_conv"] += 1
        set_conv_params(conv, w, b, "p%d" % counts["folded_before_conv"])
        conv.input[0] = x
        nodes.remove(mul)
        nodes.remove(add)

    # The runtime keeps feature maps in a channel-blocked layout between convolutions, which its
    # convolutions (with a fused activation) and its two-tensor Add and Mul read and write directly;
    # any other operation gets its input converted back to the plain layout and its output converted
    # forward again, two more passes over the map. Hard-swish and the scale and shift after it are
    # therefore written with those operations only:

    def channels(name):
        """The channel count of a convolution's output, or of hard-swish or a scale of one."""
        for n in nodes:
            if name in n.output:
                if n.op_type == "Conv" and n.input[1] in consts:
                    return consts[n.input[1]].shape[0]
                if n.op_type == "Mul" and n.name.endswith("_hswish"):
                    return channels(n.input[0])
                if n.op_type == "Conv" and n.name.endswith("_affine"):
                    return channels(n.input[0])
                return None
        return None

    def channelwise_conv(name, x, c, scale, shift):
        """A 1x1 convolution of each channel on its own: scale * x + shift."""
        consts[name + "_w"] = np.full((c, 1, 1, 1), scale, dtype=np.float32)
        consts[name + "_b"] = np.full((c,), shift, dtype=np.float32)
        return helper.make_node(
            "Conv",
            [x, name + "_w", name + "_b"],
            [name],
            name=name,
            group=int(c),
            kernel_shape=[1, 1],
            pads=[0, 0, 0, 0],
            strides=[1, 1],
        )

    # 4. x * HardSigmoid(x) on a convolution's output: the HardSigmoid reads x through a channelwise
    #    identity convolution, which the runtime fuses with the activation.
    for sig in list(nodes):
        if sig.op_type != "HardSigmoid" or not sig.name.endswith("_hsig"):
            continue
        x = sig.input[0]
        c = channels(x)
        if c is None or x in graph_outputs:
            continue
        if sorted(n.op_type for n in users(x)) != ["HardSigmoid", "Mul"]:
            continue
        ident = channelwise_conv(sig.name + "_in", x, c, 1.0, 0.0)
        nodes.insert(nodes.index(sig), ident)
        sig.input[0] = ident.output[0]
        counts["hard_swish_layout"] += 1

    # 5. A scalar Mul, an Add of a scalar, or both, on hard-swish of a convolution's output: one
    #    channelwise convolution (scale * x + shift, the same two roundings).
    for first in list(nodes):
        if first.op_type not in ("Mul", "Add") or first not in nodes:
            continue
        operand = scalar_operand(first)
        if operand is None:
            continue
        x = operand[1]
        c = channels(x)
        producer = [n for n in nodes if x in n.output]
        if c is None or not producer or not producer[0].name.endswith("_hswish"):
            continue
        scale, shift, last = 1.0, 0.0, first
        if first.op_type == "Mul":
            scale = operand[0]
            add = only_user(first.output[0])
            operand2 = scalar_operand(add) if add is not None and add.op_type == "Add" else None
            if operand2 is not None and operand2[1] == first.output[0]:
                shift, last = operand2[0], add
        else:
            shift = operand[0]
        conv = channelwise_conv(last.output[0] + "_affine", x, c, scale, shift)
        conv.output[0] = last.output[0]
        nodes.insert(nodes.index(first), conv)
        nodes.remove(first)
        if last is not first:
            nodes.remove(last)
        counts["affine_as_conv"] += 1

    # 6. A 2x2 transposed convolution with stride 2 (the detection head's upsampling), its bias Add and
    #    the BatchNormalization after it: each input pixel feeds its own 2x2 block of outputs, so it is
    #    a 1x1 convolution to four channels per output channel, with the normalisation folded into its
    #    weights and bias, followed by DepthToSpace (mode DCR: channel (i·2 + j)·C + c becomes pixel
    #    (i, j) of the block of channel c). A Relu or Sigmoid after it moves before the DepthToSpace,
    #    where the runtime fuses it with the convolution.
    def attr(n, name, default=None):
        for a in n.attribute:
            if a.name == name:
                return helper.get_attribute_value(a)
        return default

    for ct in list(nodes):
        if ct.op_type != "ConvTranspose" or ct.input[1] not in consts:
            continue
        w = consts[ct.input[1]].astype(np.float64)
        if (
            w.ndim != 4
            or w.shape[2:] != (2, 2)
            or attr(ct, "group", 1) != 1
            or list(attr(ct, "strides", [1, 1])) != [2, 2]
            or any(attr(ct, "pads", [0, 0, 0, 0]))
            or any(d != 1 for d in attr(ct, "dilations", [1, 1]))
            or attr(ct, "output_padding")
            or attr(ct, "output_shape")
            or attr(ct, "auto_pad", b"NOTSET") not in (b"NOTSET", "NOTSET")
        ):
            continue
        cin, cout = w.shape[0], w.shape[1]
        if len(ct.input) > 2 and ct.input[2]:
            if ct.input[2] not in consts:
                continue
            b = consts[ct.input[2]].astype(np.float64).reshape(cout)
        else:
            b = np.zeros(cout)
        replaced = [ct]
        add = only_user(ct.output[0])
        if add is not None and add.op_type == "Add" and len(add.input) == 2:
            other = add.input[1] if add.input[0] == ct.output[0] else add.input[0]
            if (
                other in consts
                and consts[other].size in (1, cout)
                and (consts[other].size == 1 or consts[other].shape[-3:] == (cout, 1, 1))
            ):
                b = b + consts[other].astype(np.float64).reshape(-1)
                replaced.append(add)
        bn = only_user(replaced[-1].output[0])
        if (
            bn is not None
            and bn.op_type == "BatchNormalization"
            and len(bn.output) == 1
            and all(i in consts for i in bn.input[1:5])
        ):
            gamma, beta, mean, var = (consts[i].astype(np.float64).reshape(cout) for i in bn.input[1:5])
            scale = gamma / np.sqrt(var + np.float64(np.float32(attr(bn, "epsilon", 1e-5))))
            w = w * scale.reshape(1, cout, 1, 1)
            b = (b - mean) * scale + beta
            replaced.append(bn)
        act = only_user(replaced[-1].output[0])
        if act is not None and act.op_type in ("Relu", "Sigmoid"):
            replaced.append(act)
        else:
            act = None
        name = ct.name or ct.output[0]
        source = ct.input[0]
        # Output channel (i·2 + j)·cout + c of the 1x1 convolution holds W[:, c, i, j].
        w2 = w.transpose(2, 3, 1, 0).reshape(4 * cout, cin)
        b2 = np.tile(b, 4)
        block = 2
        # Right after an upsampling rewritten this way: the 1x1 convolution sees each pixel on its
        # own, so it can read the 2x2 blocks before their DepthToSpace (a block-diagonal convolution
        # from the four sub-pixels' channels) and one DepthToSpace of block 4 places all sixteen
        # sub-pixels; the first DepthToSpace, a costly transpose of a large map, goes.
        d2s = [
            n
            for n in nodes
            if n.output[0] == source
            and n.op_type == "DepthToSpace"
            and n.name.endswith("_d2s")
            and attr(n, "blocksize") == 2
        ]
        if d2s and only_user(source) is ct:
            w4 = np.zeros((16 * cout, 4 * cin))
            b4 = np.zeros(16 * cout)
            for i1 in range(2):
                for j1 in range(2):
                    for i2 in range(2):
                        for j2 in range(2):
                            out_ch = ((2 * i1 + i2) * 4 + 2 * j1 + j2) * cout
                            in_ch = (i1 * 2 + j1) * cin
                            w4[out_ch : out_ch + cout, in_ch : in_ch + cin] = w[:, :, i2, j2].T
                            b4[out_ch : out_ch + cout] = b
            w2, b2, block = w4, b4, 4
            source = d2s[0].input[0]
            nodes.remove(d2s[0])
        consts[name + "_as_conv_w"] = w2.reshape(w2.shape[0], w2.shape[1], 1, 1).astype(np.float32)
        consts[name + "_as_conv_b"] = b2.astype(np.float32)
        out = replaced[-1].output[0]
        conv = helper.make_node(
            "Conv",
            [source, name + "_as_conv_w", name + "_as_conv_b"],
            [name + "_as_conv"],
            name=name + "_as_conv",
            kernel_shape=[1, 1],
            pads=[0, 0, 0, 0],
            strides=[1, 1],
        )
        chain = [conv]
        if act is not None:
            chain.append(
                helper.make_node(act.op_type, [conv.output[0]], [name + "_as_conv_act"], name=name + "_as_conv_act")
            )
        # DCR is the default mode (and the only one before opset 11, which has no mode attribute).
        chain.append(
            helper.make_node("DepthToSpace", [chain[-1].output[0]], [out], name=name + "_d2s", blocksize=block)
        )
        at = nodes.index(ct)
        for n in replaced:
            nodes.remove(n)
        for n in reversed(chain):
            nodes.insert(at, n)
        counts["transpose_conv_as_conv"] += 1

    # 7. x + x * HardSigmoid(g) (the detection neck's squeeze-and-excitation with a shortcut, g one
    #    value per channel) becomes x * (HardSigmoid(g) + 1): the Add moves from the feature map to
    #    the per-channel values, one pass over the map less.
    for add in list(nodes):
        if add.op_type != "Add" or len(add.input) != 2:
            continue
        for x, other in ((add.input[0], add.input[1]), (add.input[1], add.input[0])):
            mul = [n for n in nodes if other in n.output]
            if not mul or mul[0].op_type != "Mul" or only_user(other) is not add or x not in mul[0].input:
                continue
            mul = mul[0]
            g = mul.input[1] if mul.input[0] == x else mul.input[0]
            sig = [n for n in nodes if g in n.output]
            if not sig or sig[0].op_type != "HardSigmoid" or only_user(g) is not mul:
                continue
            one = g + "_one"
            consts[one] = np.ones((1,), dtype=np.float32)
            plus = helper.make_node("Add", [g, one], [g + "_plus1"], name=g + "_plus1")
            mul.input[:] = [x, plus.output[0]]
            mul.output[0] = add.output[0]
            nodes.insert(nodes.index(mul), plus)
            nodes.remove(add)
            counts["shortcut_excitation"] += 1
            break

    used = {i for n in nodes for i in n.input} | graph_outputs
    del graph.node[:]
    graph.node.extend(nodes)
    del graph.initializer[:]
    for name, value in consts.items():
        if name in used:
            graph.initializer.append(numpy_helper.from_array(np.asarray(value), name))
    return counts


def main(in_path, out_path):
    model = onnx.load(in_path)
    counts = simplify(model)
    onnx.checker.check_model(model)
    tmp = out_path + ".tmp"
    onnx.save(model, tmp)
    os.replace(tmp, out_path)
    print("simplify_graph: %s: %s" % (os.path.basename(out_path), counts))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(*sys.argv[1:])
