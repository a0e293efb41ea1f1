#!/usr/bin/python3
"""Writes tempo_reference.mid and tempo_reference.json: seconds of beat and bar
positions under held tempo changes and metre changes, summed with mido's
tick2second, as an independent check of the tempo and metre maps.

Run again only to change the cases (needs python3-mido): /usr/bin/python3 make_tempo_reference.py
"""
import json
import mido

TPB = 960
# (beat, bpm) held tempo changes; the first entry is the song tempo at beat 0.
TEMPOS = [(0, 120.0), (8, 60.0), (13.5, 174.25), (21, 97.0), (40.25, 960.0), (41, 20.0)]
# (beat, numerator, denominator), each on a bar line of the metre before it.
METRES = [(0, 4, 4), (8, 3, 4), (14, 7, 8), (24.5, 5, 16), (29.5, 4, 4)]


def tempo_us(bpm):
    return int(round(60_000_000 / bpm))


def build_file():
    mid = mido.MidiFile(ticks_per_beat=TPB)
    track = mido.MidiTrack()
    mid.tracks.append(track)
    events = [(int(round(b * TPB)), 0, mido.MetaMessage('set_tempo', tempo=tempo_us(bpm))) for b, bpm in TEMPOS]
    events += [(int(round(b * TPB)), 1, mido.MetaMessage('time_signature', numerator=n, denominator=d))
               for b, n, d in METRES]
    events.sort(key=lambda e: (e[0], e[1]))
    last = 0
    for tick, _, msg in events:
        track.append(msg.copy(time=tick - last))
        last = tick
    track.append(mido.MetaMessage('end_of_track', time=0))
    return mid


def seconds_at_tick(mid, target):
    """Sum of tick2second over the tempo events before target, as a player would."""
    tempo = 500000
    tick = 0
    secs = 0.0
    for msg in mid.tracks[0]:
        if tick + msg.time > target:
            break
        secs += mido.tick2second(msg.time, TPB, tempo)
        tick += msg.time
        if msg.type == 'set_tempo':
            tempo = msg.tempo
    return secs + mido.tick2second(target - tick, TPB, tempo)


def bar_starts(mid, count):
    """Bar start ticks from the file's time signatures."""
    sigs = []
    tick = 0
    for msg in mid.tracks[0]:
        tick += msg.time
        if msg.type == 'time_signature':
            sigs.append((tick, msg.numerator, msg.denominator))
    out = []
    start = 0
    for bar in range(count):
        out.append(start)
        num, den = [(n, d) for t, n, d in sigs if t <= start][-1]
        start += num * TPB * 4 // den
    return out


def main():
    mid = build_file()
    mid.save('tempo_reference.mid')
    again = mido.MidiFile('tempo_reference.mid')
    # The file stores whole microseconds per beat; the maps get the tempo those hold.
    tempos = []
    tick = 0
    for msg in again.tracks[0]:
        tick += msg.time
        if msg.type == 'set_tempo':
            tempos.append({'beats': tick / TPB, 'bpm': mido.tempo2bpm(msg.tempo)})
    beats = [0, 1, 4.5, 8, 9.25, 13.5, 13.501, 20, 21, 33.333, 40.25, 40.5, 41, 41.75, 60, 100]
    # Positions are whole ticks; the beats stored are those ticks' beats.
    ticks = [int(round(b * TPB)) for b in beats]
    points = [{'beats': t / TPB, 'seconds': seconds_at_tick(again, t)} for t in ticks]
    bars = [{'bar': i, 'beats': t / TPB, 'seconds': seconds_at_tick(again, t)}
            for i, t in enumerate(bar_starts(again, 16))]
    data = {
        'ticksPerBeat': TPB,
        'tempos': tempos,
        'metres': [{'beats': b, 'numerator': n, 'denominator': d} for b, n, d in METRES],
        'points': points,
        'bars': bars,
    }
    with open('tempo_reference.json', 'w') as f:
        json.dump(data, f, indent=1)


if __name__ == '__main__':
    main()
