#!/usr/bin/python3
"""Lowers the Basic Pitch TF.js graph model into an MA2M graph blob.

usage: basic-pitch-to-ma2m.py MODEL_DIR OUT.ma2m [OUT.cpp]

With OUT.cpp it also writes the source that embeds the blob by .incbin; the
blob's SHA-256 in it makes compiler caches see every change of the blob.

The graph runs on one window of shape [1, 43844, 1], so every shape is known
here: shape arithmetic is folded into constants and only the data path is
emitted, with these operators: Reshape, Slice, Pad, Unsqueeze, Conv, Neg,
Transpose, Concat, Mul, Add, Sub, Div, ReduceSum, ReduceMin, ReduceMax, Sqrt,
Log, Equal, Where, Relu, Sigmoid. Convolutions are NCHW, so the NHWC data is
transposed around each one (back-to-back transposes are merged) and the HWIO
filters are stored as OIHW. Bias adds and ReLUs fused into a convolution are
taken apart; a Maximum becomes Relu(a - b) + b.
"""

import base64
import hashlib
import json
import os
import struct
import sys

import numpy as np

WINDOW = 43844


def fail(message):
    sys.stderr.write("basic-pitch-to-ma2m: %s\n" % message)
    sys.exit(1)


def load_weights(model_dir, manifest):
    values = {}
    for group in manifest:
        data = b"".join(open(os.path.join(model_dir, p), "rb").read() for p in group["paths"])
        offset = 0
        for w in group["weights"]:
            if "quantization" in w:
                fail("quantised weights are not supported")
            dtype = {"float32": np.float32, "int32": np.int32}.get(w["dtype"])
            if dtype is None:
                fail("weight dtype %s" % w["dtype"])
            count = int(np.prod(w["shape"])) if w["shape"] else 1
            arr = np.frombuffer(data, dtype=dtype, count=count, offset=offset).reshape(w["shape"])
            offset += count * 4
            values[w["name"]] = arr.copy()
    return values


def inline_const(node):
    t = node.get("attr", {}).get("value", {}).get("tensor")
    if t is None:
        return None
    dtype = {"DT_FLOAT": np.float32, "DT_INT32": np.int32, "DT_INT64": np.int64}[t["dtype"]]
    shape = [int(d["size"]) for d in t.get("tensorShape", {}).get("dim", [])]
    if "tensorContent" in t:
        arr = np.frombuffer(base64.b64decode(t["tensorContent"]), dtype=dtype)
    else:
        vals = t.get("floatVal") or t.get("intVal") or t.get("int64Val") or [0]
        arr = np.array([float(v) if dtype == np.float32 else int(v) for v in vals], dtype=dtype)
    count = int(np.prod(shape)) if shape else 1
    if arr.size == 1 and count != 1:
        arr = np.full(count, arr[0], dtype=dtype)
    return arr.reshape(shape)


class Dyn:
    """A tensor computed at run time: its blob name and static shape."""

    def __init__(self, name, shape, dtype=0, transpose_of=None):
        self.name = name
        self.shape = tuple(int(d) for d in shape)
        self.dtype = dtype
        self.transpose_of = transpose_of  # (source Dyn, perm) when made by a Transpose


class Emitter:
    def __init__(self):
        self.consts = []  # (name, ndarray)
        self.nodes = []  # (op, inputs, outputs, attributes)
        self.count = 0

    def fresh(self):
        name = "t%d" % self.count
        self.count += 1
        return name

    def const(self, value):
        value = np.asarray(value)
        value = value.astype(np.float32) if value.dtype.kind == "f" else value.astype(np.int64)
        name = self.fresh()
        self.consts.append((name, value))
        return name

    def node(self, op, inputs, shape, attrs=(), dtype=0):
        out = self.fresh()
        self.nodes.append((op, inputs, [out], list(attrs)))
        return Dyn(out, shape, dtype)

    def operand(self, value):
        return value.name if isinstance(value, Dyn) else self.const(value)

    def transpose(self, x, perm):
        perm = [int(p) for p in perm]
        if perm == list(range(len(perm))):
            return x
        if x.transpose_of is not None:
            src, first = x.transpose_of
            combined = [first[p] for p in perm]
            return self.transpose(src, combined)
        shape = [x.shape[p] for p in perm]
        y = self.node("Transpose", [x.name], shape, [("perm", 1, perm)], x.dtype)
        y.transpose_of = (x, perm)
        return y

    def reshape(self, x, shape):
        if tuple(shape) == x.shape:
            return x
        return self.node("Reshape", [x.name, self.const(np.array(shape, dtype=np.int64))], shape, dtype=x.dtype)


def strided_slice_spec(node, begin, end, strides, rank_in):
    attr = node.get("attr", {})
    mask = lambda k: int(attr.get(k, {}).get("i", "0"))
    if mask("ellipsis_mask"):
        fail("StridedSlice with an ellipsis")
    index = []
    for i in range(len(begin)):
        bit = 1 << i
        if mask("new_axis_mask") & bit:
            index.append(None)
        elif mask("shrink_axis_mask") & bit:
            index.append(int(begin[i]))
        else:
            b = None if mask("begin_mask") & bit else int(begin[i])
            e = None if mask("end_mask") & bit else int(end[i])
            index.append(slice(b, e, int(strides[i])))
    consumed = sum(1 for s in index if s is not None)
    index += [slice(None)] * (rank_in - consumed)
    return tuple(index)


def main():
    if len(sys.argv) not in (3, 4):
        fail("usage: basic-pitch-to-ma2m.py MODEL_DIR OUT.ma2m [OUT.cpp]")
    model_dir, out_path = sys.argv[1], sys.argv[2]
    model = json.load(open(os.path.join(model_dir, "model.json")))
    weights = load_weights(model_dir, model["weightsManifest"])
    nodes = model["modelTopology"]["node"]
    em = Emitter()
    val = {}

    def get(name):
        name = name.lstrip("^")
        if ":" in name:
            base, port = name.rsplit(":", 1)
            if port != "0":
                fail("output port %s" % name)
            name = base
        return val[name]

    signature = model["signature"]
    (input_name,) = [v["name"].split(":")[0] for v in signature["inputs"].values()]
    input_dyn = Dyn(em.fresh(), [1, WINDOW, 1])

    pending = list(nodes)
    done = set()
    while pending:
        progress = False
        rest = []
        for n in pending:
            ins = [i.lstrip("^").split(":")[0] for i in n.get("input", [])]
            if any(i not in done for i in ins):
                rest.append(n)
                continue
            progress = True
            done.add(n["name"])
            val[n["name"]] = lower(em, n, [get(i) for i in n.get("input", []) if not i.startswith("^")],
                                   weights, input_name, input_dyn)
        if not progress:
            fail("graph has a cycle or a missing input")
        pending = rest

    outputs = []
    by_name = {v["name"].split(":")[0]: k for k, v in signature["outputs"].items()}
    for name in by_name:
        outputs.append(get(name))
    # Onsets, notes, contours: the 264-wide output last; of the two 88-wide ones
    # the onset head is the one fed by the concatenation.
    contour = [o for o in outputs if o.shape[-1] == 264]
    others = [o for o in outputs if o.shape[-1] != 264]
    if len(contour) != 1 or len(others) != 2:
        fail("unexpected outputs %s" % [o.shape for o in outputs])
    onset = get("Identity_2") if "Identity_2" in val else others[0]
    note = [o for o in others if o is not onset][0]
    final = []
    for o in (onset, note, contour[0]):
        if not isinstance(o, Dyn):
            fail("constant output")
        final.append(o)
    write_blob(out_path, em, input_dyn.name, [o.name for o in final])
    if len(sys.argv) == 4:
        write_source(sys.argv[3], out_path)
    print("basic-pitch-to-ma2m: %d constants, %d nodes, outputs %s" %
          (len(em.consts), len(em.nodes), [list(o.shape) for o in final]))


def lower(em, n, ins, weights, input_name, input_dyn):
    op = n["op"]
    attr = n.get("attr", {})
    name = n["name"]
    if op == "Placeholder":
        if name != input_name:
            fail("unexpected placeholder %s" % name)
        return input_dyn
    if op == "Const":
        if name in weights:
            return weights[name]
        v = inline_const(n)
        if v is None:
            fail("constant %s without value" % name)
        return v
    if op == "Identity":
        return ins[0]

    const = all(not isinstance(x, Dyn) for x in ins)
    shape_of = lambda x: x.shape if isinstance(x, Dyn) else np.shape(x)

    if op == "Shape":
        return np.array(shape_of(ins[0]), dtype=np.int32)
    if op == "StridedSlice":
        x, begin, end, strides = ins
        index = strided_slice_spec(n, begin, end, strides, len(shape_of(x)))
        if const:
            return np.asarray(x)[index]
        out_shape = np.zeros(x.shape, dtype=np.int8)[index].shape
        starts, ends, axes, steps = [], [], [], []
        axis = 0
        for s in index:
            if s is None:
                continue
            d = x.shape[axis]
            if isinstance(s, int):
                b = s + d if s < 0 else s
                starts.append(b), ends.append(b + 1), axes.append(axis), steps.append(1)
            else:
                b, e, k = s.indices(d)
                if (b, e, k) != (0, d, 1):
                    if k < 0 and e < 0:
                        e = -(1 << 62)
                    starts.append(b), ends.append(e), axes.append(axis), steps.append(k)
            axis += 1
        y = x
        if axes:
            sliced = list(x.shape)
            for b, e, a, k in zip(starts, ends, axes, steps):
                sliced[a] = len(range(*slice(b, e if e > -(1 << 61) else None, k).indices(x.shape[a])))
            y = em.node("Slice", [x.name] + [em.const(np.array(v, dtype=np.int64)) for v in (starts, ends, axes, steps)],
                        sliced, dtype=x.dtype)
        return em.reshape(y, out_shape)
    if op == "Pack":
        axis = int(attr.get("axis", {}).get("i", "0"))
        if const:
            return np.stack([np.asarray(v) for v in ins], axis=axis)
        rank = len(shape_of(ins[0])) + 1
        axis = axis + rank if axis < 0 else axis
        parts = []
        for v in ins:
            if isinstance(v, Dyn):
                s = list(v.shape)
                s.insert(axis, 1)
                parts.append(em.node("Unsqueeze", [v.name, em.const(np.array([axis], dtype=np.int64))], s, dtype=v.dtype))
            else:
                parts.append(np.expand_dims(np.asarray(v), axis))
        return concat(em, parts, axis)
    if op == "ConcatV2":
        axis = int(np.asarray(ins[-1]))
        values = ins[:-1]
        if const:
            return np.concatenate([np.asarray(v) for v in values], axis=axis)
        rank = len(shape_of(values[0]))
        return concat(em, values, axis + rank if axis < 0 else axis)
    if op == "ExpandDims":
        axis = int(np.asarray(ins[1]).reshape(-1)[0])
        if const:
            return np.expand_dims(np.asarray(ins[0]), axis)
        x = ins[0]
        rank = len(x.shape) + 1
        axis = axis + rank if axis < 0 else axis
        s = list(x.shape)
        s.insert(axis, 1)
        return em.node("Unsqueeze", [x.name, em.const(np.array([axis], dtype=np.int64))], s, dtype=x.dtype)
    if op == "Squeeze":
        dims = [int(d) for d in attr.get("squeeze_dims", {}).get("list", {}).get("i", [])]
        if const:
            return np.squeeze(np.asarray(ins[0]), axis=tuple(dims) if dims else None)
        out = np.squeeze(np.zeros(ins[0].shape, dtype=np.int8), axis=tuple(dims) if dims else None).shape
        return em.reshape(ins[0], out)
    if op == "Reshape":
        target = [int(v) for v in np.asarray(ins[1]).reshape(-1)]
        if const:
            return np.asarray(ins[0]).reshape(target)
        out = np.zeros(ins[0].shape, dtype=np.int8).reshape(target).shape
        return em.reshape(ins[0], out)
    if op == "Transpose":
        perm = [int(p) for p in np.asarray(ins[1])]
        if const:
            return np.transpose(np.asarray(ins[0]), perm)
        return em.transpose(ins[0], perm)
    if op in ("Pad", "MirrorPad"):
        x, pads = ins
        pads = np.asarray(pads).astype(np.int64)
        mode = "constant"
        if op == "MirrorPad":
            m = base64.b64decode(attr["mode"]["s"]).decode()
            if m != "REFLECT":
                fail("MirrorPad mode %s" % m)
            mode = "reflect"
        if const:
            return np.pad(np.asarray(x), pads, mode=mode)
        flat = np.concatenate([pads[:, 0], pads[:, 1]])
        s = [d + int(p[0]) + int(p[1]) for d, p in zip(x.shape, pads)]
        attrs = [("mode", 4, "reflect")] if mode == "reflect" else []
        return em.node("Pad", [x.name, em.const(flat)], s, attrs)
    if op in ("Conv2D", "_FusedConv2D"):
        return conv(em, n, ins)
    if op in ("FusedBatchNorm", "FusedBatchNormV3"):
        # Inference form folded into one scale and one offset per channel (last axis).
        x, scale, offset, mean, var = ins[:5]
        eps = float(attr.get("epsilon", {}).get("f", 0.001))
        k = np.asarray(scale, dtype=np.float64) / np.sqrt(np.asarray(var, dtype=np.float64) + eps)
        b = np.asarray(offset, dtype=np.float64) - np.asarray(mean, dtype=np.float64) * k
        if const:
            return (np.asarray(x) * k + b).astype(np.float32)
        m = em.node("Mul", [x.name, em.const(k.astype(np.float32))], x.shape)
        return em.node("Add", [m.name, em.const(b.astype(np.float32))], x.shape)
    if op in ("Mul", "Add", "AddV2", "Sub", "RealDiv", "Maximum", "Square", "DivNoNan"):
        a = ins[0]
        b = ins[0] if op == "Square" else ins[1]
        if const:
            a, b = np.asarray(a), np.asarray(b)
            return {"Mul": lambda: a * b, "Add": lambda: a + b, "AddV2": lambda: a + b, "Sub": lambda: a - b,
                    "RealDiv": lambda: a / b, "Maximum": lambda: np.maximum(a, b), "Square": lambda: a * a,
                    "DivNoNan": lambda: np.where(b == 0, 0, a / np.where(b == 0, 1, b))}[op]()
        shape = np.broadcast_shapes(shape_of(a), shape_of(b))
        kind = {"Mul": "Mul", "Square": "Mul", "Add": "Add", "AddV2": "Add", "Sub": "Sub", "RealDiv": "Div"}.get(op)
        if kind:
            return em.node(kind, [em.operand(a), em.operand(b)], shape)
        if op == "Maximum":
            an, bn = em.operand(a), em.operand(b)
            d = em.node("Sub", [an, bn], shape)
            r = em.node("Relu", [d.name], shape)
            return em.node("Add", [r.name, bn], shape)
        an, bn = em.operand(a), em.operand(b)
        q = em.node("Div", [an, bn], shape)
        z = em.node("Equal", [bn, em.const(np.array(0.0, dtype=np.float32))], shape_of(b), dtype=2)
        return em.node("Where", [z.name, em.const(np.array(0.0, dtype=np.float32)), q.name], shape)
    if op in ("Neg", "Relu", "Sigmoid", "Sqrt", "Log"):
        if const:
            x = np.asarray(ins[0])
            return {"Neg": lambda: -x, "Relu": lambda: np.maximum(x, 0), "Sigmoid": lambda: 1 / (1 + np.exp(-x)),
                    "Sqrt": lambda: np.sqrt(x), "Log": lambda: np.log(x)}[op]()
        return em.node(op, [ins[0].name], ins[0].shape)
    if op in ("Sum", "Min", "Max"):
        x, axes = ins
        axes = [int(a) for a in np.asarray(axes).reshape(-1)]
        keep = bool(attr.get("keep_dims", {}).get("b", False))
        if const:
            f = {"Sum": np.sum, "Min": np.min, "Max": np.max}[op]
            return f(np.asarray(x), axis=tuple(axes), keepdims=keep)
        rank = len(x.shape)
        marked = {a + rank if a < 0 else a for a in axes}
        out = [1 if i in marked else d for i, d in enumerate(x.shape)]
        if not keep:
            out = [d for i, d in enumerate(x.shape) if i not in marked]
        if op == "Sum":
            return em.node("ReduceSum", [x.name, em.const(np.array(axes, dtype=np.int64))], out,
                           [("keepdims", 0, int(keep))])
        return em.node("ReduceMin" if op == "Min" else "ReduceMax", [x.name], out,
                       [("axes", 1, axes), ("keepdims", 0, int(keep))])
    fail("operator %s (%s) has no lowering" % (op, name))


def concat(em, values, axis):
    shapes = [v.shape if isinstance(v, Dyn) else np.shape(v) for v in values]
    out = list(shapes[0])
    out[axis] = sum(s[axis] for s in shapes)
    first = values[0]
    dtype = first.dtype if isinstance(first, Dyn) else (1 if np.asarray(first).dtype.kind in "iu" else 0)
    return em.node("Concat", [em.operand(v) for v in values], out, [("axis", 0, axis)], dtype)


def conv(em, n, ins):
    attr = n["attr"]
    x, w = ins[0], np.asarray(ins[1], dtype=np.float32)
    if not isinstance(x, Dyn):
        fail("constant convolution input")
    if base64.b64decode(attr.get("data_format", {}).get("s", "TkhXQw==")).decode() != "NHWC":
        fail("convolution layout")
    dil = [int(v) for v in attr.get("dilations", {}).get("list", {}).get("i", ["1", "1", "1", "1"])]
    if any(d != 1 for d in dil):
        fail("dilated convolution")
    strides = [int(v) for v in attr["strides"]["list"]["i"]]
    sh, sw = strides[1], strides[2]
    kh, kw, cin, cout = w.shape
    _, h, wd, c = x.shape
    if c != cin:
        fail("convolution channels")
    padding = base64.b64decode(attr["padding"]["s"]).decode()
    if padding == "VALID":
        pads = [0, 0, 0, 0]
    elif padding == "SAME":
        oh, ow = -(-h // sh), -(-wd // sw)
        ph = max((oh - 1) * sh + kh - h, 0)
        pw = max((ow - 1) * sw + kw - wd, 0)
        pads = [ph // 2, pw // 2, ph - ph // 2, pw - pw // 2]
    elif padding == "EXPLICIT":
        e = [int(v) for v in attr["explicit_paddings"]["list"]["i"]]
        pads = [e[2], e[4], e[3], e[5]]
    else:
        fail("padding %s" % padding)
    fused = []
    if n["op"] == "_FusedConv2D":
        fused = [base64.b64decode(s).decode() for s in attr["fused_ops"]["list"]["s"]]
        if fused not in (["BiasAdd"], ["BiasAdd", "Relu"]):
            fail("fused operations %s" % fused)
    oh = (h + pads[0] + pads[2] - kh) // sh + 1
    ow = (wd + pads[1] + pads[3] - kw) // sw + 1
    inputs = [em.transpose(x, [0, 3, 1, 2]).name, em.const(np.ascontiguousarray(np.transpose(w, (3, 2, 0, 1))))]
    if fused:
        inputs.append(em.const(np.asarray(ins[2], dtype=np.float32).reshape(-1)))
    attrs = [("strides", 1, [sh, sw]), ("pads", 1, pads), ("group", 0, 1), ("dilations", 1, [1, 1]),
             ("kernel_shape", 1, [kh, kw])]
    y = em.node("Conv", inputs, [1, cout, oh, ow], attrs)
    if "Relu" in fused:
        y = em.node("Relu", [y.name], y.shape)
    return em.transpose(y, [0, 2, 3, 1])


def write_blob(path, em, input_name, output_names):
    out = bytearray()
    s = lambda text: struct.pack("<H", len(text)) + text.encode()
    out += b"MA2M" + struct.pack("<II", 1, len(em.consts))
    for name, v in em.consts:
        dtype = 0 if v.dtype == np.float32 else 1
        out += s(name) + struct.pack("<BB", dtype, v.ndim)
        out += b"".join(struct.pack("<q", d) for d in v.shape)
        out += v.astype("<f4" if dtype == 0 else "<i8").tobytes()
    out += struct.pack("<I", len(em.nodes))
    for op, inputs, outputs, attrs in em.nodes:
        out += s(op) + struct.pack("<B", len(inputs)) + b"".join(s(i) for i in inputs)
        out += struct.pack("<B", len(outputs)) + b"".join(s(o) for o in outputs)
        out += struct.pack("<B", len(attrs))
        for aname, kind, value in attrs:
            out += s(aname) + struct.pack("<B", kind)
            if kind == 0:
                out += struct.pack("<q", value)
            elif kind == 1:
                out += struct.pack("<I", len(value)) + b"".join(struct.pack("<q", v) for v in value)
            elif kind == 4:
                out += s(value)
    out += s(input_name) + struct.pack("<B", len(output_names)) + b"".join(s(o) for o in output_names)
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(out)
    os.replace(tmp, path)


def write_source(path, blob_path):
    digest = hashlib.sha256(open(blob_path, "rb").read()).hexdigest()
    text = (
        "// Generated by scripts/basic-pitch-to-ma2m.py: the converted Basic Pitch graph blob.\n"
        "// blob sha256 %s\n"
        "asm(\".section .rodata\\n\"\n"
        "    \".global morvellan_a2m_blob_start\\n\"\n"
        "    \".global morvellan_a2m_blob_end\\n\"\n"
        "    \".balign 16\\n\"\n"
        "    \"morvellan_a2m_blob_start:\\n\"\n"
        "    \".incbin \\\"%s\\\"\\n\"\n"
        "    \"morvellan_a2m_blob_end:\\n\"\n"
        "    \".byte 0\\n\"\n"
        "    \".previous\\n\");\n" % (digest, os.path.abspath(blob_path)))
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        f.write(text)
    os.replace(tmp, path)


if __name__ == "__main__":
    main()
