#!/usr/bin/python3
"""Renders a short test piece through FluidSynth into raw float32 stereo.

usage: render_midi.py scale|bass|drums RATE OUT.f32
The pieces: a C-major piano scale C4..C5 from 0.2 s, an acoustic-bass line
E2 G2 A2 B2 D3 E3 and two bars of a rock beat (kick 36, snare 38, closed hat
42), both from 0.25 s. Notes are half a second apart.
"""
import os
import subprocess
import sys
import tempfile

import mido

SOUNDFONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"


def piece(kind):
    mid = mido.MidiFile(ticks_per_beat=480)
    track = mido.MidiTrack()
    mid.tracks.append(track)
    track.append(mido.MetaMessage("set_tempo", tempo=500000))  # 120 bpm: a beat is 0.5 s
    events = []  # (tick, message)
    lead = 192 if kind == "scale" else 240  # 0.2 s, 0.25 s
    if kind in ("scale", "bass"):
        program, channel = (0, 0) if kind == "scale" else (32, 0)
        keys = [60, 62, 64, 65, 67, 69, 71, 72] if kind == "scale" else [40, 43, 45, 47, 50, 52]
        events.append((0, mido.Message("program_change", program=program, channel=channel)))
        for i, k in enumerate(keys):
            on = lead + i * 480
            events.append((on, mido.Message("note_on", note=k, velocity=100, channel=channel)))
            events.append((on + 400, mido.Message("note_off", note=k, velocity=0, channel=channel)))
        end = lead + len(keys) * 480 + 480
    else:
        for step in range(16):  # eighth notes over two bars
            at = lead + step * 240
            hits = [42]
            if step % 4 == 0:
                hits.append(36)
            if step % 4 == 2:
                hits.append(38)
            for k in hits:
                events.append((at, mido.Message("note_on", note=k, velocity=110, channel=9)))
                events.append((at + 120, mido.Message("note_off", note=k, velocity=0, channel=9)))
        end = lead + 16 * 240 + 480
    events.append((end, mido.Message("control_change", control=123, value=0, channel=0)))
    events.sort(key=lambda e: (e[0], e[1].type == "note_on"))
    now = 0
    for tick, msg in events:
        track.append(msg.copy(time=tick - now))
        now = tick
    return mid


def main():
    kind, rate, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "piece.mid")
        piece(kind).save(path)
        subprocess.run(["fluidsynth", "-ni", "-q", "-g", "0.8", "-r", str(rate), "-T", "raw", "-O", "float",
                        "-F", out, SOUNDFONT, path], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


if __name__ == "__main__":
    main()
