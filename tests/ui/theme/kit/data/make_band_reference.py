#!/usr/bin/python3
# Expected band peaks of the sox-made sines (sine-<hz>.f32: 44.1 kHz mono
# float, 0.25 s at half scale, from
#   sox -n -r 44100 -b 32 -e floating-point -c 1 -t f32 sine-<hz>.f32 synth 0.25 sine <hz> vol 0.5)
# The bands are filtered with scipy's lfilter; the envelope follows them
# sample by sample. Writes band-reference.csv: file, hop index, low, mid, high.
import math
import numpy as np
from scipy.signal import lfilter

FS = 44100
HOP = 512


def cookbook(hz, high):
    w = 2 * math.pi * hz / FS
    c = math.cos(w)
    alpha = math.sin(w) / 1.4142
    a0 = 1 + alpha
    if high:
        b0, b1 = (1 + c) / 2 / a0, -(1 + c) / a0
    else:
        b0, b1 = (1 - c) / 2 / a0, (1 - c) / a0
    return [b0, b1, b0], [1.0, -2 * c / a0, (1 - alpha) / a0]


def envelope_peaks(band):
    attack = 1 - math.exp(-1 / (FS * 0.0005))
    release = 1 - math.exp(-1 / (FS * 0.07))
    env = 0.0
    peaks, peak = [], 0.0
    for i, v in enumerate(np.abs(band)):
        env += (v - env) * (attack if v > env else release)
        peak = max(peak, np.float32(env))
        if (i + 1) % HOP == 0:
            peaks.append(peak)
            peak = 0.0
    if len(band) % HOP:
        peaks.append(peak)
    return peaks


with open("band-reference.csv", "w") as out:
    for hz in (100, 1000, 10000):
        x = np.fromfile(f"sine-{hz}.f32", dtype="<f4").astype(np.float64)
        low = lfilter(*cookbook(200, False), x)
        mid = lfilter(*cookbook(3000, False), lfilter(*cookbook(200, True), x))
        high = lfilter(*cookbook(3000, True), x)
        bands = [envelope_peaks(b) for b in (low, mid, high)]
        for i, (l, m, h) in enumerate(zip(*bands)):
            out.write(f"sine-{hz}.f32,{i},{l:.7g},{m:.7g},{h:.7g}\n")
