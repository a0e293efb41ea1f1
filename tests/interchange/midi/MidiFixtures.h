#pragma once
// MIDI file fixtures for tests: a CSV text turned into a file by csvmidi, and
// the events mido (the reference reader) finds in a file, one line each:
// "note <tick> <pitch> <velocity> <length ticks>", "cc <tick> <controller> <value>",
// "bend <tick> <value 0..16383>", "tempo <tick> <bpm>", "sig <tick> <num> <den>",
// (a note-on on a sounding key ends it; a note still sounding at the end of
// its track lasts one step),
// then "tpq <ticks per quarter>".

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

#include <QFile>

namespace midifixtures {

/** Writes csv through csvmidi into path; false when csvmidi failed. */
inline bool writeMidi(const QString& csv, const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("csvmidi"), {QStringLiteral("-z"), QStringLiteral("-"), path});
    if (!p.waitForStarted(30000))
        return false;
    p.write(csv.toUtf8());
    p.closeWriteChannel();
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

/** The events of a file as mido reads them, sorted. */
inline QStringList midoEvents(const QString& path)
{
    static const char* const script = R"(
import sys, mido
m = mido.MidiFile(sys.argv[1])
lines = []
for track in m.tracks:
    t = 0
    sounding = {}
    for msg in track:
        t += msg.time
        if msg.type == 'note_on' and msg.velocity > 0:
            old = sounding.pop((msg.channel, msg.note), None)
            if old:
                lines.append('note %d %d %d %d' % (old[0], msg.note, old[1], t - old[0]))
            sounding[(msg.channel, msg.note)] = (t, msg.velocity)
        elif msg.type in ('note_on', 'note_off'):
            old = sounding.pop((msg.channel, msg.note), None)
            if old:
                lines.append('note %d %d %d %d' % (old[0], msg.note, old[1], t - old[0]))
        elif msg.type == 'control_change':
            lines.append('cc %d %d %d' % (t, msg.control, msg.value))
        elif msg.type == 'pitchwheel':
            lines.append('bend %d %d' % (t, msg.pitch + 8192))
        elif msg.type == 'set_tempo':
            lines.append('tempo %d %.4f' % (t, mido.tempo2bpm(msg.tempo)))
        elif msg.type == 'time_signature':
            lines.append('sig %d %d %d' % (t, msg.numerator, msg.denominator))
    # A note still sounding at the end of its track lasts one step.
    for (ch, note), (s, v) in sounding.items():
        lines.append('note %d %d %d %d' % (s, note, v, m.ticks_per_beat // 4))
for l in sorted(lines):
    print(l)
print('tpq %d' % m.ticks_per_beat)
)";
    QProcess p;
    // The system interpreter: python3-mido installs there.
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script), path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {QStringLiteral("error: ") + QString::fromUtf8(p.readAllStandardError())};
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace midifixtures
