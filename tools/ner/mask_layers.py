#!/usr/bin/python3
"""Masks the input of every residual convolution of an exported model with its attention mask.

    tools/ner/mask_layers.py IN.onnx OUT.onnx

The network masks only its first layer's input (model.py). The runtime packs short stretches of a text
into one window with masked places between them; without a mask between the layers those places carry
activations where a window's own ends have the convolutions' zero padding, and a stretch read beside
others is read a little differently from one read alone. With the mask in front of every convolution
the masked places are zeros in every layer, as the padding is, so a stretch is read the same either
way. A window without masked places (the mask all ones) computes exactly what it computed before: each
value is multiplied by 1. model.py does the same in the graphs it exports from now on.
"""

import sys

import onnx
from onnx import TensorProto, helper


def mask_layers(model):
    graph = model.graph
    if any(n.name == "/mask_layers/Cast" for n in graph.node):
        return model  # already done
    cast = helper.make_node(
        "Cast", ["attention_mask"], ["/mask_layers/mask_f"], name="/mask_layers/Cast", to=TensorProto.FLOAT
    )
    axes = helper.make_tensor("/mask_layers/axes", TensorProto.INT64, [1], [1])
    graph.initializer.append(axes)
    unsqueeze = helper.make_node(
        "Unsqueeze", ["/mask_layers/mask_f", "/mask_layers/axes"], ["/mask_layers/mask"], name="/mask_layers/Unsqueeze"
    )
    nodes = [cast, unsqueeze]
    masked = 0
    for node in graph.node:
        if node.op_type == "Conv" and node.name.startswith("/blocks."):
            out = node.input[0] + "_masked"
            nodes.append(helper.make_node("Mul", [node.input[0], "/mask_layers/mask"], [out], name=node.name + "_mask"))
            node.input[0] = out
            masked += 1
        nodes.append(node)
    if masked == 0:
        sys.exit("no residual convolution (/blocks.*/Conv) in the model")
    del graph.node[:]
    graph.node.extend(nodes)
    return model


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    model = mask_layers(onnx.load(sys.argv[1]))
    onnx.checker.check_model(model)
    onnx.save(model, sys.argv[2])


if __name__ == "__main__":
    main()
