#!/usr/bin/env python3
"""Writes torch.save-style checkpoints without torch, for the stem separation tests.

A stand-in `torch` module gives the pickler the globals torch.save names
(torch.FloatStorage, torch._utils._rebuild_tensor_v2, ...); entries are stored
uncompressed in a zip under <folder>/data.pkl and <folder>/data/<key>.

  make-stems-checkpoint.py cases DIR          reader test files
  make-stems-checkpoint.py scnet OUT [opts]   SCNet weights with random values
"""
import argparse
import array
import collections
import io
import pickle
import random
import struct
import sys
import types
import zipfile

# Stand-in torch module -------------------------------------------------------

torch = types.ModuleType("torch")
torch_utils = types.ModuleType("torch._utils")
torch._utils = torch_utils


def _storage_class(name):
    cls = type(name, (), {})
    cls.__module__ = "torch"
    setattr(torch, name, cls)
    return cls


FloatStorage = _storage_class("FloatStorage")
HalfStorage = _storage_class("HalfStorage")
BFloat16Storage = _storage_class("BFloat16Storage")
DoubleStorage = _storage_class("DoubleStorage")


def _rebuild_tensor_v2(*args):
    raise RuntimeError("stand-in only")


def _rebuild_parameter(*args):
    raise RuntimeError("stand-in only")


for fn in (_rebuild_tensor_v2, _rebuild_parameter):
    fn.__module__ = "torch._utils"
    setattr(torch_utils, fn.__name__, fn)

# Registered only while this script runs; a real torch is never imported here.
sys.modules.setdefault("torch", torch)
sys.modules.setdefault("torch._utils", torch_utils)

STORAGE_TYPES = {"float32": FloatStorage, "float16": HalfStorage, "bfloat16": BFloat16Storage,
                 "float64": DoubleStorage}


class StorageRef:
    def __init__(self, key, dtype, count):
        self.key, self.dtype, self.count = key, dtype, count


class StoredTensor:
    def __init__(self, storage, offset, sizes, strides, parameter):
        self.storage, self.offset, self.sizes, self.strides = storage, offset, sizes, strides
        self.parameter = parameter

    def __reduce__(self):
        if self.parameter:
            return (_rebuild_parameter, (StoredTensor(self.storage, self.offset, self.sizes, self.strides, False),
                                         False, collections.OrderedDict()))
        return (_rebuild_tensor_v2, (self.storage, self.offset, tuple(self.sizes), tuple(self.strides), False,
                                     collections.OrderedDict()))


class _Pickler(pickle.Pickler):
    def persistent_id(self, obj):
        if isinstance(obj, StorageRef):
            return ("storage", STORAGE_TYPES[obj.dtype], obj.key, "cpu", obj.count)
        return None


def _encode(values, dtype):
    if dtype == "float32":
        return array.array("f", values).tobytes()
    if dtype == "float64":
        return array.array("d", values).tobytes()
    if dtype == "float16":
        return b"".join(struct.pack("<e", v) for v in values)
    if dtype == "bfloat16":
        return b"".join(struct.pack("<I", struct.unpack("<I", struct.pack("<f", v))[0])[2:] for v in values)
    raise ValueError(dtype)


class Spec:
    """One tensor: shape, row-major values and how it is stored."""

    def __init__(self, shape, values, dtype="float32", transposed=False, raw16=None, offset=0, strides=None,
                 storage_key=None, parameter=True, storage_extra=0,
                 write_storage=True):
        self.shape, self.values, self.dtype = list(shape), list(values), dtype
        self.transposed, self.raw16, self.offset, self.strides = transposed, raw16, offset, strides
        self.storage_key, self.parameter, self.storage_extra = storage_key, parameter, storage_extra
        self.write_storage = write_storage


def _row_major_strides(shape):
    strides, s = [], 1
    for n in reversed(shape):
        strides.insert(0, s)
        s *= n
    return strides


def write_checkpoint(path, tensors, protocol=2, folder="archive", wrap=None, extra=None, deflate_entry=None,
                     byteorder="little", entries=None):
    """tensors: name -> Spec (or (shape, values)); wrap: keys under which the dict is nested."""
    storages = {}
    state = collections.OrderedDict()
    for i, (name, spec) in enumerate(tensors.items()):
        if not isinstance(spec, Spec):
            spec = Spec(*spec)
        key = spec.storage_key if spec.storage_key is not None else str(i)
        values = spec.values
        strides = spec.strides
        if spec.transposed:
            rows, cols = spec.shape
            values = [spec.values[r * cols + c] for c in range(cols) for r in range(rows)]
            strides = [1, rows]
        if strides is None:
            strides = _row_major_strides(spec.shape)
        if spec.raw16 is not None:
            data = b"".join(struct.pack("<H", v) for v in spec.raw16)
            count = len(spec.raw16)
        else:
            data = _encode([0.0] * spec.offset + values + [0.0] * spec.storage_extra, spec.dtype)
            count = spec.offset + len(values) + spec.storage_extra
        if spec.write_storage:
            storages[key] = data
        state[name] = StoredTensor(StorageRef(key, spec.dtype, count), spec.offset, spec.shape, strides,
                                   spec.parameter)
    root = state
    for key in reversed(wrap or []):
        root = {key: root}
    if extra:
        merged = dict(extra)
        if isinstance(root, dict) and not isinstance(root, collections.OrderedDict):
            merged.update(root)
        else:
            merged = collections.OrderedDict(list(extra.items()) + list(root.items()))
        root = merged
    buffer = io.BytesIO()
    _Pickler(buffer, protocol=protocol).dump(root)
    files = collections.OrderedDict()
    files[folder + "/data.pkl"] = buffer.getvalue()
    if byteorder is not None:
        files[folder + "/byteorder"] = byteorder.encode()
    for key, data in storages.items():
        files[folder + "/data/" + key] = data
    files[folder + "/version"] = b"3\n"
    for name, data in (entries or {}).items():
        files[name] = data
    with zipfile.ZipFile(path, "w", compression=zipfile.ZIP_STORED) as z:
        for name, data in files.items():
            info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED if name == deflate_entry else zipfile.ZIP_STORED
            z.writestr(info, data)


# SCNet weights -----------------------------------------------------------------

def scnet_shapes(dims=(4, 32, 64, 128), depths=(3, 2, 1), kernels=(3, 4, 16), sources=4, dp_layers=6,
                 audio_channels=2):
    """(name, shape) in checkpoint order for the SCNet layout the loader reads."""
    out = []
    for b in range(3):
        cin, cout = dims[b], dims[b + 1]
        e = "encoder.%d." % b
        for k in range(3):
            out.append((e + "SDlayer.convs.%d.weight" % k, [cout, cin, kernels[k], 1]))
            out.append((e + "SDlayer.convs.%d.bias" % k, [cout]))
            for l in range(depths[k]):
                p = e + "conv_modules.%d.layers.%d." % (k, l)
                c, h = cout, cout
                out += [(p + "0.weight", [c]), (p + "0.bias", [c]),
                        (p + "1.weight", [2 * h, c, 3]), (p + "1.bias", [2 * h]),
                        (p + "3.weight", [h, 1, 3]), (p + "3.bias", [h]),
                        (p + "4.weight", [h]), (p + "4.bias", [h]),
                        (p + "6.weight", [c, h, 1]), (p + "6.bias", [c])]
        out.append((e + "globalconv.weight", [cout, cout, 3, 3]))
        out.append((e + "globalconv.bias", [cout]))
    for i in range(3):
        c = dims[3 - i]
        co = dims[2 - i] if i < 2 else sources * dims[0]
        d = "decoder.%d." % i
        out.append((d + "0.conv.weight", [2 * c, 2 * c, 3, 3]))
        out.append((d + "0.conv.bias", [2 * c]))
        for j in range(3):
            out.append((d + "1.convtrs.%d.weight" % j, [c, co, kernels[j], 1]))
            out.append((d + "1.convtrs.%d.bias" % j, [co]))
    for c in range(dp_layers):
        ch = dims[-1] if c % 2 == 0 else 2 * dims[-1]
        p = "separation_net.dp_modules.%d." % c
        for j in range(2):
            out.append((p + "norm_layers.%d.weight" % j, [ch]))
            out.append((p + "norm_layers.%d.bias" % j, [ch]))
            for suffix in ("", "_reverse"):
                q = p + "lstm_layers.%d." % j
                out += [(q + "weight_ih_l0" + suffix, [4 * ch, ch]), (q + "weight_hh_l0" + suffix, [4 * ch, ch]),
                        (q + "bias_ih_l0" + suffix, [4 * ch]), (q + "bias_hh_l0" + suffix, [4 * ch])]
            out.append((p + "linear_layers.%d.weight" % j, [ch, 2 * ch]))
            out.append((p + "linear_layers.%d.bias" % j, [ch]))
    return out


def scnet_weights(seed=1, **kw):
    """name -> (shape, values): fan-in scaled uniform weights, norm weights near 1."""
    rng = random.Random(seed)
    weights = collections.OrderedDict()
    for name, shape in scnet_shapes(**kw):
        n = 1
        for s in shape:
            n *= s
        fan = 1
        for s in shape[1:]:
            fan *= s
        if ".norm_layers." in name or name.endswith(("0.weight", "4.weight")) and ".layers." in name:
            base = 1.0 if name.endswith("weight") else 0.0
            values = [base + rng.uniform(-0.1, 0.1) for _ in range(n)]
        else:
            bound = 1.0 / max(fan, 1) ** 0.5
            if ".lstm_layers." in name:
                bound = 1.0 / shape[-1] ** 0.5 if "weight" in name else 0.05
            values = [rng.uniform(-bound, bound) for _ in range(n)]
        weights[name] = (shape, values)
    return weights


def _cases(folder):
    import os
    os.makedirs(folder, exist_ok=True)
    small = collections.OrderedDict([("a", Spec([2, 3], [1, 2, 3, 4, 5, 6])), ("b", Spec([4], [0.5, -1, 2, 8]))])

    def w(name, tensors=small, **kw):
        write_checkpoint(os.path.join(folder, name), tensors, **kw)

    w("proto2.pt", protocol=2)
    w("proto4.pt", protocol=4)
    w("folder.pt", folder="weights_v1")
    w("deflated.pt", deflate_entry="archive/version")
    w("bigendian.pt", byteorder="big")
    w("nobyteorder.pt", byteorder=None)
    w("emptyprefix.pt", entries={"/data.pkl": b"."})
    w("wrapped.pt", wrap=["state_dict"], extra={"epoch": 12})
    w("model.pt", wrap=["model"], extra={"epoch": 3, "lr": 0.5})
    w("deep.pt", wrap=["model", "state_dict"], extra={"epoch": 3})
    mixed = collections.OrderedDict(small)
    w("mixed.pt", mixed, extra={"epoch": 7, "name": "x"})
    w("half.pt", {"h": Spec([6], [], dtype="float16", raw16=[0x3C00, 0xC000, 0x0001, 0x8000, 0x7C00, 0x7E00])})
    w("bf16.pt", {"h": Spec([1], [], dtype="bfloat16", raw16=[0x3F80])})
    w("transposed.pt", {"t": Spec([2, 3], [1, 2, 3, 4, 5, 6], transposed=True)})
    w("zerosize.pt", {"z": Spec([0, 3], []), "s": Spec([], [4.5])})
    w("short.pt", {"t": Spec([3], [1, 2, 3], offset=0, strides=[1], storage_extra=0),
                   "u": Spec([3], [1, 2], strides=[1])})
    w("negative.pt", {"n": Spec([-1], [1.0])})
    w("negstride.pt", {"n": Spec([2], [1.0, 2.0], strides=[-1])})
    w("double.pt", {"d": Spec([2], [1.0, 2.0], dtype="float64")})
    w("missingstorage.pt", {"m": Spec([2], [1.0, 2.0], storage_key="7", write_storage=False)})
    w("plain.pt", {"p": Spec([2], [1.0, 2.0], parameter=False)})


def main():
    ap = argparse.ArgumentParser()
    sub = ap.add_subparsers(dest="cmd", required=True)
    c = sub.add_parser("cases")
    c.add_argument("folder")
    s = sub.add_parser("scnet")
    s.add_argument("out")
    s.add_argument("--dims", default="4,32,64,128")
    s.add_argument("--depths", default="3,2,1")
    s.add_argument("--kernels", default="3,4,16")
    s.add_argument("--sources", type=int, default=4)
    s.add_argument("--dp-layers", type=int, default=6)
    s.add_argument("--seed", type=int, default=1)
    s.add_argument("--protocol", type=int, default=2)
    s.add_argument("--omit", action="append", default=[], help="leave this name out")
    s.add_argument("--omit-conv-bias", action="store_true", help="no .bias for plain convolutions")
    s.add_argument("--shorten", action="append", default=[], help="drop the last row of this tensor")
    a = ap.parse_args()
    if a.cmd == "cases":
        _cases(a.folder)
        return
    ints = lambda t: tuple(int(v) for v in t.split(","))
    weights = scnet_weights(seed=a.seed, dims=ints(a.dims), depths=ints(a.depths), kernels=ints(a.kernels),
                            sources=a.sources, dp_layers=a.dp_layers)
    if a.omit_conv_bias:
        for name in list(weights):
            if name.endswith(".bias") and (".SDlayer.convs." in name or "globalconv" in name or ".0.conv." in name
                                           or name.endswith((".1.bias", ".6.bias")) and ".layers." in name):
                del weights[name]
    for name in a.omit:
        del weights[name]
    for name in a.shorten:
        shape, values = weights[name]
        row = len(values) // shape[0]
        weights[name] = ([shape[0] - 1] + shape[1:], values[:-row])
    write_checkpoint(a.out, weights, protocol=a.protocol)


if __name__ == "__main__":
    sys.exit(main())
