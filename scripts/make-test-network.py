#!/usr/bin/python3
"""Writes a small proposal-network file with random weights and self-tests whose
expected outputs come from a NumPy forward pass (float32 throughout)."""

import argparse
import struct

import numpy as np


def relu(v):
    return np.maximum(v, np.float32(0))


def forward(layers, picture, extras):
    x = picture.astype(np.float32)
    for weight, bias in layers["conv"]:
        out_rows, in_rows, taps = weight.shape
        width = x.shape[1]
        half = taps // 2
        padded = np.zeros((in_rows, width + taps), dtype=np.float32)
        padded[:, half:half + width] = x
        y = np.empty((out_rows, width), dtype=np.float32)
        for t in range(width):
            window = padded[:, t:t + taps]
            y[:, t] = bias + np.tensordot(weight, window, axes=([1, 2], [0, 1])).astype(np.float32)
        y = relu(y)
        x = np.maximum(y[:, 0::2], y[:, 1::2])
    flat = np.concatenate([x.reshape(-1), extras.astype(np.float32)])
    (w1, b1), (w2, b2), (w3, b3) = layers["dense"]
    h1 = relu(b1 + w1 @ flat)
    h2 = relu(b2 + w2 @ h1)
    logits = (b3 + w3 @ h2).astype(np.float32)
    return (np.float32(1) / (np.exp(-logits) + np.float32(1))).astype(np.float32)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    ap.add_argument("--identity", required=True, help="32 bytes as hex")
    ap.add_argument("--labels", type=int, default=44)
    ap.add_argument("--proposals", type=int, default=2)
    ap.add_argument("--conv", default="4,3,2")
    ap.add_argument("--widths", default="3,5,3")
    ap.add_argument("--hidden", default="8,6")
    ap.add_argument("--tests", type=int, default=2)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--zero-head", action="store_true", help="last layer all zero: every output 0.5")
    ap.add_argument("--offset", type=float, default=0.0, help="added to the first expected output of the last test")
    ap.add_argument("--aux", type=int, default=0)
    args = ap.parse_args()

    frames, channels, extras = 64, 25, 4
    labels, proposals = args.labels, args.proposals
    ks = [int(v) for v in args.conv.split(",")]
    widths = [int(v) for v in args.widths.split(",")]
    h1, h2 = (int(v) for v in args.hidden.split(","))
    rng = np.random.default_rng(args.seed)

    def rand(*shape, scale=0.5):
        return (rng.standard_normal(shape) * scale).astype(np.float32)

    conv = []
    rows = channels
    for k, w in zip(ks, widths):
        conv.append((rand(k, rows, w, scale=0.3), rand(k, scale=0.1)))
        rows = k
    flat = (frames // 8) * rows + extras
    outputs = proposals * labels
    w3, b3 = rand(outputs, h2), rand(outputs, scale=1.0)
    if args.zero_head:
        w3[:] = 0
        b3[:] = 0
    layers = {"conv": conv, "dense": [(rand(h1, flat, scale=0.2), rand(h1, scale=0.1)),
                                      (rand(h2, h1, scale=0.3), rand(h2, scale=0.1)), (w3, b3)]}

    identity = bytes.fromhex(args.identity)
    assert len(identity) == 32
    header = struct.pack("<4s15i", b"A2IN", 2, frames, channels, extras, labels, proposals,
                         ks[0], widths[0], ks[1], widths[1], ks[2], widths[2], h1, h2, args.tests)
    header += identity + struct.pack("<i", args.aux) + bytes(12)
    assert len(header) == 112

    body = bytearray()
    for weight, bias in conv:
        body += weight.tobytes() + bias.tobytes()
    for weight, bias in layers["dense"]:
        body += weight.astype("<f4").tobytes() + bias.astype("<f4").tobytes()
    for t in range(args.tests):
        picture = (rng.integers(0, 256, size=(channels, frames)) / 255.0).astype(np.float32)
        extra = rng.uniform(-0.5, 1.0, size=extras).astype(np.float32)
        expected = forward(layers, picture, extra)
        if t == args.tests - 1:
            expected[0] = np.float32(expected[0] + np.float32(args.offset))
        body += picture.astype("<f4").tobytes() + extra.astype("<f4").tobytes() + expected.astype("<f4").tobytes()

    with open(args.out, "wb") as f:
        f.write(header + bytes(body))


if __name__ == "__main__":
    main()
