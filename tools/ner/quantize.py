"""Weight-only int8 quantisation of the exported ONNX graph, with python3-onnx alone.

- An embedding table (a float initializer read by Gather) becomes an int8 table with one scale per
  row: Gather(int8 table) -> Cast to float -> Mul by Gather(row scales). Only the rows a text uses are
  turned back into floats, so the large bigram table costs nothing per run.
- A convolution or matrix weight becomes int8 with one scale per output channel, turned back into
  floats by DequantizeLinear in front of the Conv / MatMul / Gemm.
Biases and small tensors stay float. Scales are symmetric (zero point 0), values in [-127, 127].
`fake_quantize` gives the float values the graph computes from the int8 weights, so the float model
and the quantised one can be compared on the same tokens.
"""

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

MIN_ELEMENTS = 1024  # smaller weights stay float


def quantize_rows(w, axis):
    """int8 values and float32 scales of `w`, one scale per index of `axis`."""
    w = np.asarray(w, dtype=np.float32)
    reduce_axes = tuple(i for i in range(w.ndim) if i != axis)
    amax = np.max(np.abs(w), axis=reduce_axes, keepdims=True).astype(np.float32)
    scale = (amax / np.float32(127.0)).astype(np.float32)
    scale[scale == 0] = np.float32(1.0)
    q = np.clip(np.rint(w / scale), -127, 127).astype(np.int8)
    return q, scale.reshape(-1).astype(np.float32)


def fake_quantize(w, axis):
    q, scale = quantize_rows(w, axis)
    shape = [1] * q.ndim
    shape[axis] = -1
    return (q.astype(np.float32) * scale.reshape(shape)).astype(np.float32)


def quantize_model(src, dst):
    model = onnx.load(src)
    g = model.graph
    inits = {t.name: t for t in g.initializer}
    new_nodes = []
    done = {}  # initializer name -> name of its replacement tensors
    remove = set()
    added_inits = []
    stats = {"gather_tables": 0, "weights": 0, "int8_params": 0, "float_params": 0}

    def uniq(base):
        name = base
        k = 0
        while name in inits or any(t.name == name for t in added_inits):
            k += 1
            name = f"{base}_{k}"
        return name

    for node in g.node:
        if node.op_type == "Gather" and node.input[0] in inits and inits[node.input[0]].data_type == TensorProto.FLOAT:
            src_name = node.input[0]
            w = numpy_helper.to_array(inits[src_name])
            if w.ndim == 2 and w.size >= MIN_ELEMENTS:
                if src_name not in done:
                    q, scale = quantize_rows(w, 0)
                    qn, sn = uniq(src_name + "_int8"), uniq(src_name + "_scale")
                    added_inits.append(numpy_helper.from_array(q, qn))
                    added_inits.append(numpy_helper.from_array(scale.reshape(-1, 1), sn))
                    done[src_name] = (qn, sn)
                    remove.add(src_name)
                    stats["gather_tables"] += 1
                    stats["int8_params"] += int(q.size)
                qn, sn = done[src_name]
                out = node.output[0]
                base = uniq(out + "_q")
                new_nodes.append(helper.make_node("Gather", [qn, node.input[1]], [base + "_i8"], axis=0))
                new_nodes.append(helper.make_node("Cast", [base + "_i8"], [base + "_f"], to=TensorProto.FLOAT))
                new_nodes.append(helper.make_node("Gather", [sn, node.input[1]], [base + "_s"], axis=0))
                new_nodes.append(helper.make_node("Mul", [base + "_f", base + "_s"], [out]))
                continue
        if node.op_type in ("Conv", "MatMul", "Gemm") and len(node.input) > 1 and node.input[1] in inits:
            src_name = node.input[1]
            t = inits[src_name]
            w = numpy_helper.to_array(t)
            if t.data_type == TensorProto.FLOAT and w.size >= MIN_ELEMENTS:
                if node.op_type == "Conv":
                    axis = 0
                elif node.op_type == "Gemm":
                    trans_b = next((a.i for a in node.attribute if a.name == "transB"), 0)
                    axis = 0 if trans_b else 1
                else:
                    axis = w.ndim - 1
                key = (src_name, axis)
                if key not in done:
                    q, scale = quantize_rows(w, axis)
                    qn, sn, zn = uniq(src_name + "_int8"), uniq(src_name + "_scale"), uniq(src_name + "_zp")
                    added_inits.append(numpy_helper.from_array(q, qn))
                    added_inits.append(numpy_helper.from_array(scale, sn))
                    added_inits.append(numpy_helper.from_array(np.zeros(scale.shape, dtype=np.int8), zn))
                    deq = uniq(src_name + "_deq")
                    new_nodes.append(helper.make_node("DequantizeLinear", [qn, sn, zn], [deq], axis=axis))
                    done[key] = deq
                    remove.add(src_name)
                    stats["weights"] += 1
                    stats["int8_params"] += int(q.size)
                inputs = list(node.input)
                inputs[1] = done[key]
                rebuilt = helper.make_node(node.op_type, inputs, list(node.output), name=node.name)
                rebuilt.attribute.extend(node.attribute)
                node = rebuilt
        new_nodes.append(node)

    still_used = {i for n in new_nodes for i in n.input}
    keep = [t for t in g.initializer if t.name not in remove or t.name in still_used]
    for t in keep:
        stats["float_params"] += int(np.prod(t.dims)) if t.data_type == TensorProto.FLOAT else 0
    del g.initializer[:]
    g.initializer.extend(keep + added_inits)
    del g.node[:]
    g.node.extend(new_nodes)
    onnx.checker.check_model(model)
    onnx.save(model, dst)
    return stats
