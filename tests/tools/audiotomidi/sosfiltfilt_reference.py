#!/usr/bin/python3
"""Zero-phase fourth-order Butterworth high-pass of a float32 file (SciPy).

usage: sosfiltfilt_reference.py IN.f32 OUT.f32 CUTOFF RATE
"""
import sys

import numpy as np
from scipy import signal

x = np.fromfile(sys.argv[1], dtype=np.float32).astype(np.float64)
sos = signal.butter(4, float(sys.argv[3]), "highpass", fs=float(sys.argv[4]), output="sos")
pad = len(x) - 2 if len(x) <= 4098 else 4096
signal.sosfiltfilt(sos, x, padtype="odd", padlen=pad).astype(np.float32).tofile(sys.argv[2])
