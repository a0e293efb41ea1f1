#!/usr/bin/env python3
"""The device view's studio lighting.

  studio_environment.py paint OUT.hdr      paints a neutral studio as an
                                           equirectangular Radiance image
  studio_environment.py sh IN.ktx OUT.ktx  replaces the "sh" entry of a KTX 1
                                           file with the shipped harmonics
"""
import math
import struct
import sys

# Diffuse light of the studio, 3 bands, red green blue per line.
SH = [
    (0.874606, 0.852471, 0.854438),
    (0.0823261, 0.0828415, 0.0889339),
    (0.226044, 0.250814, 0.272672),
    (0.106579, 0.106626, 0.100789),
    (-0.248905, -0.239353, -0.241228),
    (0.152298, 0.166034, 0.182314),
    (0.0689036, 0.0675547, 0.0684059),
    (-0.214784, -0.240279, -0.275506),
    (0.069493, 0.0695639, 0.071361),
]


def smooth(a, b, x):
    t = min(max((x - a) / (b - a), 0.0), 1.0)
    return t * t * (3 - 2 * t)


def radiance(x, y, z):
    """Dim floor and walls, a soft box overhead and a strip light on the right."""
    level = 0.06 + 0.45 * smooth(-0.3, 1.0, y)
    level += 5.0 * smooth(0.82, 0.9, y)
    level += 2.5 * smooth(0.75, 0.85, x) * (1 - smooth(0.3, 0.45, abs(y)))
    return level, level * 0.99, level * 0.97


def rgbe(r, g, b):
    top = max(r, g, b)
    if top < 1e-32:
        return b"\0\0\0\0"
    mantissa, exponent = math.frexp(top)
    scale = mantissa * 256.0 / top
    return bytes((int(r * scale), int(g * scale), int(b * scale), exponent + 128))


def paint(path, width=512, height=256):
    with open(path, "wb") as out:
        out.write(b"#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y %d +X %d\n" % (height, width))
        for j in range(height):
            theta = math.pi * (j + 0.5) / height
            row = bytearray()
            for i in range(width):
                phi = 2 * math.pi * (i + 0.5) / width
                x = math.sin(theta) * math.cos(phi)
                z = math.sin(theta) * math.sin(phi)
                row += rgbe(*radiance(x, math.cos(theta), z))
            out.write(row)


def replace_sh(source, target):
    data = open(source, "rb").read()
    header = list(struct.unpack("<13I", data[12:64]))
    old_bytes = header[12]
    value = "".join("%g %g %g\n" % line for line in SH).encode() + b"\0"
    pair = b"sh\0" + value
    block = struct.pack("<I", len(pair)) + pair
    block += b"\0" * (-len(block) % 4)
    header[12] = len(block)
    with open(target, "wb") as out:
        out.write(data[:12] + struct.pack("<13I", *header) + block + data[64 + old_bytes:])


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "paint":
        paint(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "sh":
        replace_sh(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
