// MIDI file reading: a 1 MB file of notes, controllers and tempo changes
// parsed in memory. Imports run on the GUI thread, so the budget is 10 ms
// (100 MB/s).

#include "BenchTimed.h"
#include "interchange/midi/MidiExport.h"

#include <benchmark/benchmark.h>

namespace {

QByteArray makeMegabyteFile()
{
    midiexport::Song song;
    for (int t = 0; t < 16; ++t) {
        midiexport::Track track;
        track.channel = t;
        for (int n = 0; n < 7000; ++n) {
            midifile::Note note;
            note.note = 36 + (n * 7) % 48;
            note.velocity = 40 + n % 80;
            note.start = n * 0.5;
            note.length = 0.25 + (n % 3) * 0.5;
            track.notes.append(note);
            if (n % 4 == 0)
                track.controllers.append({n % 8 == 0 ? -1 : 7, n * 0.5, n % 128});
        }
        song.tracks.append(track);
    }
    for (int i = 1; i < 200; ++i)
        song.tempoChanges.append({i * 16.0, 90.0 + i % 60});
    return midiexport::midiFileBytes(song);
}

void BM_MidiFileRead(benchmark::State& state)
{
    const QByteArray file = makeMegabyteFile();
    const double megabytes = double(file.size()) / 1e6;
    std::size_t notes = 0;
    benchtimed::timed(state, 10.0 * megabytes, [&] {
        const midifile::Result r = midifile::parse(file, 4);
        notes += std::size_t(r.notes.size());
        benchmark::DoNotOptimize(notes);
    });
    state.counters["megabytes"] = megabytes;
}

} // namespace

BENCHMARK(BM_MidiFileRead)->Unit(benchmark::kMillisecond);
