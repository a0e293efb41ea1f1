/*
 * Builds a whole Standard MIDI File in memory and then saves it. midiFileBytes writes the header,
 * collects tempo and metre events for the first track, and turns the notes and controllers of each
 * song track into events with absolute ticks. putTrack sorts such a list, converts the ticks to
 * deltas and adds the track chunk. writeMidiFile refuses a song without tracks and replaces the
 * target only once all bytes are written.
 */
#include "interchange/midi/MidiExport.h"

#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace midiexport {

namespace {

// Four steps make a quarter note, so this must stay a quarter of the 960 written in the file
// header.
constexpr int kTicksPerStep = 240;
// Ticks stay below 2^28 so that every delta fits a four-byte quantity;
// a note-off may take the last tick.
constexpr qint64 kMaxTick = (qint64(1) << 28) - 1;

QByteArray three(char a, char b, char c)
{
    const char bytes[3] = {a, b, c};
    return QByteArray(bytes, 3);
}

struct Event {
    int tick;
    // Sorts events on the same tick, lowest first: in a song track controllers are 1, note-offs 2
    // and note-ons 3.
    int order;
    QByteArray bytes;
};

int tickOf(double steps)
{
    const double t = std::round(steps * kTicksPerStep);
    // Negative positions and NaN both land on tick 0.
    if (!(t > 0))
        return 0;
    // Stops one tick short of the limit, which leaves room for a note-off after a note on the last
    // tick.
    return int(std::min<double>(t, double(kMaxTick - 1)));
}

// Seven bits go in each byte, highest group first, with the top bit set on all but the last: 200
// becomes 0x81 0x48. The loop runs at least once, so 0 still gives one byte.
void putQuantity(QByteArray& out, quint32 v)
{
    char groups[4];
    int n = 0;
    do {
        groups[n++] = char(v & 0x7F);
        v >>= 7;
    } while (v && n < 4);
    while (n-- > 0)
        out.append(char(groups[n] | (n ? 0x80 : 0)));
}

void putBe(QByteArray& out, quint32 v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

QByteArray tempoBytes(double bpm)
{
    const double b = bpm > 0 ? bpm : 120.0;
    // Tempo is stored as microseconds per quarter in three bytes, hence the upper clamp. 120 bpm
    // gives 500000, bytes 07 A1 20.
    const double us = std::clamp(std::round(60000000.0 / b), 1.0, 16777215.0);
    QByteArray e("\xFF\x51\x03", 3);
    putBe(e, quint32(us), 3);
    return e;
}

QByteArray signatureBytes(int numerator, int denominator)
{
    int power = 0;
    // The format stores the denominator as a power of two: 8 gives 3. Other values round down, so
    // 6 is written as 4.
    for (int d = denominator; d >= 2; d /= 2)
        ++power;
    QByteArray e("\xFF\x58\x04", 3);
    e.append(char(std::clamp(numerator, 1, 255)));
    e.append(char(power));
    // 24 MIDI clocks per metronome click, then 8 thirty-second notes per quarter.
    e.append(char(24));
    e.append(char(8));
    return e;
}

void putTrack(QByteArray& out, const QString& name, std::vector<Event>& events)
{
    // Deltas cannot be negative, so the events must be in tick order before they are written. The
    // caller's vector itself is sorted, and full ties keep the order in which they were added.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    QByteArray data;
    if (!name.isEmpty()) {
        // At most 127 bytes, so the length fits in one byte.
        const QByteArray text = name.toUtf8().left(127);
        data.append('\0');
        data.append("\xFF\x03", 2);
        putQuantity(data, quint32(text.size()));
        data.append(text);
    }
    int previous = 0;
    for (const Event& e : events) {
        putQuantity(data, quint32(e.tick - previous));
        previous = e.tick;
        data.append(e.bytes);
    }
    // Delta 0 and the end-of-track event. The length is given because the bytes contain zeros,
    // which would otherwise end the string.
    data.append("\0\xFF\x2F\0", 4);
    out.append("MTrk", 4);
    // The chunk length precedes the data, which is why the track is built in its own buffer first.
    putBe(out, quint32(data.size()), 4);
    out.append(data);
}

} // namespace

QByteArray midiFileBytes(const Song& song)
{
    if (song.tracks.isEmpty())
        return {};
    QByteArray out("MThd\0\0\0\x06\0\x01", 10);
    // The extra track is the tempo track.
    putBe(out, quint32(std::min<qsizetype>(song.tracks.size() + 1, 0xFFFF)), 2);
    out.append("\x03\xC0", 2);

    std::vector<Event> tempo;
    // These two must stay at indexes 0 and 1, since changes at tick 0 below overwrite them there.
    // That way the start has a single tempo and a single metre, and the last such change in the
    // list wins.
    tempo.push_back({0, 0, tempoBytes(song.tempo)});
    tempo.push_back({0, 1, signatureBytes(song.numerator, song.denominator)});
    for (const TempoChange& t : song.tempoChanges) {
        const int tick = tickOf(t.position);
        if (tick > 0)
            tempo.push_back({tick, 0, tempoBytes(t.bpm)});
        else
            tempo[0].bytes = tempoBytes(t.bpm);
    }
    for (const midifile::TimeSignature& s : song.timeSignatures) {
        const int tick = tickOf(s.position);
        if (tick > 0)
            tempo.push_back({tick, 1, signatureBytes(s.numerator, s.denominator)});
        else
            tempo[1].bytes = signatureBytes(s.numerator, s.denominator);
    }
    putTrack(out, QStringLiteral("Tempo"), tempo);

    for (const Track& track : song.tracks) {
        const char channel = char(std::clamp(track.channel, 0, 15));
        std::vector<Event> events;
        events.reserve(std::size_t(track.notes.size() * 2 + track.controllers.size()));
        for (const midifile::Note& n : track.notes) {
            const char key = char(std::clamp(n.note, 0, 127));
            // A note-on with velocity 0 means note-off in MIDI, so the lowest velocity is 1.
            const char velocity = char(std::clamp(n.velocity, 1, 127));
            const int on = tickOf(n.start);
            const int end = tickOf(n.start + std::max(n.length, 0.0));
            // Every note lasts at least one tick: one of length 0 at tick 480 ends at 481.
            // Otherwise its note-off would sort before its own note-on.
            const int off = int(std::min<qint64>(std::max<qint64>(end, qint64(on) + 1), kMaxTick));
            events.push_back({on, 3, three(char(0x90 | channel), key, velocity)});
            // The lower order puts this before a note-on at the same tick, so a repeated key ends
            // its old note first and the new one is not cut off.
            events.push_back({off, 2, three(char(0x80 | channel), key, char(64))});
        }
        for (const Controller& c : track.controllers) {
            const int tick = tickOf(c.position);
            if (c.controller == -1) {
                const int v = std::clamp(c.value, 0, 16383);
                // The 14-bit bend goes out low seven bits first: the centre, 8192, becomes 0 and
                // 64.
                events.push_back({tick, 1, three(char(0xE0 | channel), char(v & 0x7F), char((v >> 7) & 0x7F))});
            } else {
                events.push_back({tick, 1,
                                  three(char(0xB0 | channel), char(std::clamp(c.controller, 0, 127)),
                                              char(std::clamp(c.value, 0, 127)))});
            }
        }
        putTrack(out, track.name, events);
    }
    return out;
}

} // namespace midiexport

bool writeMidiFile(const QString& path, const midiexport::Song& song, QString* error)
{
    auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    if (song.tracks.isEmpty())
        return fail(QStringLiteral("Nothing to export - this project has no notes."));
    const QByteArray bytes = midiexport::midiFileBytes(song);
    // Written beside the target and renamed over it, so a failed write leaves the old file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("Could not write %1").arg(path));
    // The target is replaced only by the commit, so both the byte count and the commit must
    // succeed.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        file.cancelWriting();
        return fail(QStringLiteral("Could not finish writing %1").arg(path));
    }
    return true;
}
