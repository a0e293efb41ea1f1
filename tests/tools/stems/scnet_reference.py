#!/usr/bin/env python3
"""NumPy reference forward pass of the SCNet network, written from the layer
definitions (PyTorch semantics), for comparison with the C++ network.

  scnet_reference.py GENERATOR CHECKPOINT INPUT OUTPUT N
Writes a small random checkpoint, reads 2 * N float32 input samples (left then
right) and writes the network's 8 output signals of N samples as float32.
"""
import importlib.util
import math
import sys

import numpy as np

DIMS, DEPTHS, KERNELS, STRIDES, SOURCES, DP = (4, 6, 8, 10), (2, 1, 1), (3, 4, 16), (1, 4, 16), 4, 2
SPLIT = (0.175, 0.392)
NFFT, HOP = 64, 16

erf = np.vectorize(math.erf)


def sigmoid(x):
    return 1.0 / (1.0 + np.exp(-x))


def gelu(x):
    return x * 0.5 * (1.0 + erf(x / math.sqrt(2.0)))


def conv1d(x, w, b):
    """x (C, F, T), w (O, C, K), padding K // 2 along T."""
    k = w.shape[2]
    p = k // 2
    xp = np.pad(x, ((0, 0), (0, 0), (p, p)))
    T = x.shape[2]
    y = np.zeros((w.shape[0], x.shape[1], T))
    for u in range(k):
        y += np.einsum("oc,cft->oft", w[:, :, u], xp[:, :, u:u + T])
    return y + (b[:, None, None] if b is not None else 0)


def conv2d(x, w, b):
    """3 x 3, padding 1."""
    C, F, T = x.shape
    xp = np.pad(x, ((0, 0), (1, 1), (1, 1)))
    y = np.zeros((w.shape[0], F, T))
    for i in range(3):
        for j in range(3):
            y += np.einsum("oc,cft->oft", w[:, :, i, j], xp[:, i:i + F, j:j + T])
    return y + b[:, None, None]


def group_norm_per_f(x, g, b):
    mean = x.mean(axis=(0, 2), keepdims=True)
    var = x.var(axis=(0, 2), keepdims=True)
    return (x - mean) / np.sqrt(var + 1e-5) * g[:, None, None] + b[:, None, None]


def conv_module(x, W, prefix, depth):
    for l in range(depth):
        p = prefix + "layers.%d." % l
        a = group_norm_per_f(x, W[p + "0.weight"], W[p + "0.bias"])
        a = conv1d(a, W[p + "1.weight"], W[p + "1.bias"])
        h = a.shape[0] // 2
        a = a[:h] * sigmoid(a[h:])
        dw = W[p + "3.weight"][:, 0, :]
        ap = np.pad(a, ((0, 0), (0, 0), (1, 1)))
        T = a.shape[2]
        a = (dw[:, 0, None, None] * ap[:, :, 0:T] + dw[:, 1, None, None] * ap[:, :, 1:T + 1]
             + dw[:, 2, None, None] * ap[:, :, 2:T + 2] + W[p + "3.bias"][:, None, None])
        a = group_norm_per_f(a, W[p + "4.weight"], W[p + "4.bias"])
        a = a * sigmoid(a)
        a = conv1d(a, W[p + "6.weight"], W[p + "6.bias"])
        x = x + a
    return x


def sd_block(x, W, e):
    F = x.shape[1]
    borders = [0, math.ceil(SPLIT[0] * F), math.ceil((SPLIT[0] + SPLIT[1]) * F), F]
    outs, rows, inputs = [], [], []
    for k in range(3):
        band = x[:, borders[k]:borders[k + 1]]
        n, s, ker = band.shape[1], STRIDES[k], KERNELS[k]
        pad = ker - 1 if s == 1 else (s - n % s) % s
        band = np.pad(band, ((0, 0), (pad // 2, pad - pad // 2), (0, 0)))
        out = (n + pad - ker) // s + 1
        w = W[e + "SDlayer.convs.%d.weight" % k][:, :, :, 0]
        y = np.zeros((w.shape[0], out, x.shape[2]))
        for o in range(out):
            y[:, o] = np.einsum("ocu,cut->ot", w, band[:, o * s:o * s + ker])
        y += W[e + "SDlayer.convs.%d.bias" % k][:, None, None]
        y = conv_module(y, W, e + "conv_modules.%d." % k, DEPTHS[k])
        outs.append(gelu(y))
        rows.append(out)
        inputs.append(n)
    skip = np.concatenate(outs, axis=1)
    return conv2d(skip, W[e + "globalconv.weight"], W[e + "globalconv.bias"]), (skip, rows, inputs)


def dec_block(x, saved, W, d):
    skip, rows, inputs = saved
    x = x + skip
    x = np.concatenate([x, x], axis=0)
    r = conv2d(x, W[d + "0.conv.weight"], W[d + "0.conv.bias"])
    a = r.shape[0] // 2
    g = r[:a] * sigmoid(r[a:])
    outs, start = [], 0
    for j in range(3):
        band = g[:, start:start + rows[j]]
        start += rows[j]
        w = W[d + "1.convtrs.%d.weight" % j][:, :, :, 0]  # (in, out, k)
        s, k = STRIDES[j], KERNELS[j]
        full = s * (rows[j] - 1) + k
        y = np.zeros((w.shape[1], full, g.shape[2]))
        for h in range(rows[j]):
            y[:, h * s:h * s + k] += np.einsum("iou,it->out", w, band[:, h])
        trim = (full - inputs[j]) // 2
        outs.append(y[:, trim:trim + inputs[j]] + W[d + "1.convtrs.%d.bias" % j][:, None, None])
    return np.concatenate(outs, axis=1)


def lstm_dir(x, wih, whh, bih, bhh, reverse):
    B, L, _ = x.shape
    H = whh.shape[1]
    h = np.zeros((B, H))
    c = np.zeros((B, H))
    out = np.zeros((B, L, H))
    steps = range(L - 1, -1, -1) if reverse else range(L)
    for s in steps:
        g = x[:, s] @ wih.T + bih + h @ whh.T + bhh
        i, f, z, o = sigmoid(g[:, :H]), sigmoid(g[:, H:2 * H]), np.tanh(g[:, 2 * H:3 * H]), sigmoid(g[:, 3 * H:])
        c = f * c + i * z
        h = o * np.tanh(c)
        out[:, s] = h
    return out


def dual_path(x, W, p):
    C, F, T = x.shape
    for j in range(2):
        mean, var = x.mean(), x.var()
        n = (x - mean) / np.sqrt(var + 1e-5) * W[p + "norm_layers.%d.weight" % j][:, None, None] \
            + W[p + "norm_layers.%d.bias" % j][:, None, None]
        seq = n.transpose(2, 1, 0) if j == 0 else n.transpose(1, 2, 0)  # (T, F, C) or (F, T, C)
        q = p + "lstm_layers.%d." % j
        fw = lstm_dir(seq, W[q + "weight_ih_l0"], W[q + "weight_hh_l0"], W[q + "bias_ih_l0"], W[q + "bias_hh_l0"], False)
        bw = lstm_dir(seq, W[q + "weight_ih_l0_reverse"], W[q + "weight_hh_l0_reverse"], W[q + "bias_ih_l0_reverse"],
                      W[q + "bias_hh_l0_reverse"], True)
        y = np.concatenate([fw, bw], axis=2) @ W[p + "linear_layers.%d.weight" % j].T + W[p + "linear_layers.%d.bias" % j]
        y = y.transpose(2, 1, 0) if j == 0 else y.transpose(2, 0, 1)
        x = x + y
    return x


def forward(audio, W):
    n = audio.shape[1]
    m = n // HOP + 1
    if m % 2 == 0:
        m += 1
    Lp = m * HOP
    T = Lp // HOP + 1
    spec = []
    for ch in range(2):
        e = np.zeros(Lp)
        e[:n] = audio[ch]
        b = np.pad(e, NFFT // 2, mode="reflect")
        frames = np.stack([b[t * HOP:t * HOP + NFFT] for t in range(T)], axis=1)  # (NFFT, T)
        X = np.fft.rfft(frames, axis=0) / math.sqrt(NFFT)
        spec += [X.real, X.imag]
    x = np.stack(spec)
    saved = []
    for b in range(3):
        x, s = sd_block(x, W, "encoder.%d." % b)
        saved.append(s)
    for c in range(DP):
        x = dual_path(x, W, "separation_net.dp_modules.%d." % c)
        if c % 2 == 0:
            X = np.fft.rfft(x, axis=2, norm="ortho")
            x = np.concatenate([X.real, X.imag], axis=0)
        else:
            h = x.shape[0] // 2
            x = np.fft.irfft(x[:h] + 1j * x[h:], n=2 * (x.shape[2] - 1), axis=2, norm="ortho")
    for i in range(3):
        x = dec_block(x, saved[2 - i], W, "decoder.%d." % i)
    out = []
    for r in range(x.shape[0] // 2):
        X = x[2 * r] + 1j * x[2 * r + 1]
        frames = np.fft.irfft(X, n=NFFT, axis=0) * math.sqrt(NFFT)
        acc = np.zeros(Lp + NFFT)
        cnt = np.zeros(Lp + NFFT)
        for t in range(T):
            acc[t * HOP:t * HOP + NFFT] += frames[:, t]
            cnt[t * HOP:t * HOP + NFFT] += 1
        out.append(acc[NFFT // 2:NFFT // 2 + n] / cnt[NFFT // 2:NFFT // 2 + n])
    return np.stack(out)


def main():
    generator, checkpoint, inp, outp, n = sys.argv[1:6]
    spec = importlib.util.spec_from_file_location("gen", generator)
    gen = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(gen)
    weights = gen.scnet_weights(seed=5, dims=DIMS, depths=DEPTHS, kernels=KERNELS, sources=SOURCES, dp_layers=DP)
    gen.write_checkpoint(checkpoint, weights, protocol=4)
    W = {name: np.array(v, dtype=np.float32).astype(np.float64).reshape(shape) for name, (shape, v) in weights.items()}
    n = int(n)
    audio = np.fromfile(inp, dtype=np.float32).astype(np.float64).reshape(2, n)
    forward(audio, W).astype(np.float32).tofile(outp)


if __name__ == "__main__":
    main()
