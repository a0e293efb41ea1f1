#!/usr/bin/env python3
"""Reference draws for the MIDI effect chain's random values, written apart from
the C++ code: a splitmix64 chain over the seed, the effect's place, the note's
time key, its pitch and a salt.  Prints the C++ table rows that
MidiFxRunTest.cpp holds: seed, place, start, pitch, salt, the 64-bit value and
the velocity a spread of 20 around 100 gives."""

MASK = (1 << 64) - 1
G = 0x9E3779B97F4A7C15


def mix(z):
    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
    return ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK


def draw(seed, place, key, pitch, salt):
    z = mix((seed + G) & MASK)
    for v in (place, key, pitch, salt):
        z = mix((((z ^ (z >> 31)) ^ (v & MASK)) + G) & MASK)
    out = z ^ (z >> 31)
    return out, (out >> 11) * 2.0 ** -53


def half_away(x):
    return int(x + 0.5) if x >= 0 else -int(-x + 0.5)


def time_key(start):
    return half_away(start * 1024)


CASES = [
    (0, 1, 0.0, 60, 1),
    (7, 1, 0.5, 64, 1),
    (7, 2, 0.5, 64, 1),
    (1234, 3, 12.25, 0, 2),
    (0xFFFFFFFF, 1, 3.0, 127, 3),
    (99, 8, -1.5, 40, 1),
]

if __name__ == "__main__":
    # The plain splitmix64 of state 0: its published first output.
    assert mix(G) ^ (mix(G) >> 31) == 0xE220A8397B1DCDAF
    for seed, place, start, pitch, salt in CASES:
        value, u = draw(seed, place, time_key(start), pitch, salt)
        velocity = min(127, max(1, half_away(100 + (2 * u - 1) * 20)))
        print(f"{{{seed}u, {place}, {start}, {pitch}, {salt}, 0x{value:016X}ull, {velocity}}},")
