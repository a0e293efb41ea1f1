// libFuzzer target for the MIDI file reader. Whatever the bytes, it answers
// without reading outside them, and what it accepts is in range and in order.
#include "interchange/midi/MidiFile.h"

#include <QByteArray>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const midifile::Result r = midifile::parse(bytes, 4);
    if (!r.ok)
        return 0;
    for (qsizetype i = 0; i < r.notes.size(); ++i) {
        const midifile::Note& n = r.notes[i];
        if (n.note < 0 || n.note > 127 || n.velocity < 1 || n.velocity > 127 || !std::isfinite(n.start) ||
            !std::isfinite(n.length) || n.length < 1.0 / 256.0)
            std::abort();
    }
    for (qsizetype i = 1; i < r.tempos.size(); ++i)
        if (r.tempos[i - 1].position > r.tempos[i].position)
            std::abort();
    for (const midifile::Tempo& t : r.tempos)
        if (!std::isfinite(t.bpm) || t.bpm <= 0)
            std::abort();
    return 0;
}
