// Reading Standard MIDI Files: files made by csvmidi, checked against mido's
// reading of the same file, and the files that must be refused.
#include "interchange/midi/MidiFile.h"
#include "interchange/midi/MidiFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

namespace {

/** Our reading in mido's lines: ticks back from steps at 4 steps per quarter. */
QStringList ourEvents(const midifile::Result& r, int tpq)
{
    const double ticks = tpq / 4.0;
    auto t = [ticks](double steps) { return qint64(std::llround(steps * ticks)); };
    QStringList lines;
    for (const midifile::Note& n : r.notes)
        lines << QStringLiteral("note %1 %2 %3 %4").arg(t(n.start)).arg(n.pitch).arg(n.velocity).arg(t(n.length));
    for (const midifile::Controller& c : r.controllers)
        lines << (c.controller < 0 ? QStringLiteral("bend %1 %2").arg(t(c.step)).arg(c.value)
                                   : QStringLiteral("cc %1 %2 %3").arg(t(c.step)).arg(c.controller).arg(c.value));
    for (const midifile::Tempo& m : r.tempos)
        lines << QStringLiteral("tempo %1 %2").arg(t(m.position)).arg(m.bpm, 0, 'f', 4);
    for (const midifile::Signature& s : r.signatures)
        lines << QStringLiteral("sig %1 %2 %3").arg(t(s.position)).arg(s.numerator).arg(s.denominator);
    std::sort(lines.begin(), lines.end());
    lines << QStringLiteral("tpq %1").arg(tpq);
    return lines;
}

/** Controller events sit on whole steps: the reference's ticks moved to the nearest step. */
QStringList onWholeSteps(QStringList lines, int tpq)
{
    const double ticks = tpq / 4.0;
    for (QString& line : lines) {
        QStringList f = line.split(' ');
        if (f.first() == "cc" || f.first() == "bend")
            f[1] = QString::number(qint64(std::llround(std::llround(f[1].toDouble() / ticks) * ticks)));
        line = f.join(' ');
    }
    const QString last = lines.takeLast();
    std::sort(lines.begin(), lines.end());
    lines << last;
    return lines;
}

class MidiFileRead : public ::testing::Test
{
protected:
    QString make(const QString& name, const QString& csv)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(midifixtures::writeMidi(csv, path)) << name.toStdString();
        return path;
    }
    QTemporaryDir dir;
};

const char* const kTwoTracks =
    "0, 0, Header, 1, 3, 96\n"
    "1, 0, Start_track\n"
    "1, 0, Tempo, 500000\n"
    "1, 0, Time_signature, 4, 2, 24, 8\n"
    "1, 768, Tempo, 400000\n"
    "1, 1536, Time_signature, 7, 3, 24, 8\n"
    "1, 1536, End_track\n"
    "2, 0, Start_track\n"
    "2, 0, Note_on_c, 0, 60, 100\n"
    "2, 0, Note_on_c, 0, 64, 90\n"
    "2, 96, Note_off_c, 0, 60, 0\n"
    "2, 96, Note_on_c, 0, 64, 0\n"
    "2, 120, Control_c, 0, 7, 99\n"
    "2, 192, Note_on_c, 1, 67, 80\n"
    "2, 200, Pitch_bend_c, 1, 12000\n"
    "2, 384, Note_off_c, 1, 67, 64\n"
    "2, 384, End_track\n"
    "3, 0, Start_track\n"
    "3, 48, Note_on_c, 9, 36, 127\n"
    "3, 60, Note_on_c, 9, 36, 0\n"
    "3, 60, End_track\n"
    "0, 0, End_of_file\n";

} // namespace

TEST_F(MidiFileRead, filesMadeByCsvmidiReadAsMidoReadsThem)
{
    struct Case { const char* name; QString csv; };
    const Case cases[] = {
        {"two-tracks.mid", QString::fromLatin1(kTwoTracks)},
        // Format 0, everything in one track, a note left sounding at the end.
        {"single.mid", QStringLiteral("0, 0, Header, 0, 1, 480\n1, 0, Start_track\n1, 0, Tempo, 468750\n"
                                      "1, 0, Note_on_c, 3, 72, 1\n1, 240, Note_on_c, 3, 74, 50\n"
                                      "1, 960, Note_off_c, 3, 72, 0\n1, 1000, Control_c, 3, 1, 0\n"
                                      "1, 1920, End_track\n0, 0, End_of_file\n")},
        // A repeated pitch: note-offs pair with the oldest note-on.
        {"overlap.mid", QStringLiteral("0, 0, Header, 1, 1, 120\n1, 0, Start_track\n1, 0, Note_on_c, 0, 50, 70\n"
                                       "1, 30, Note_on_c, 0, 50, 80\n1, 60, Note_off_c, 0, 50, 0\n"
                                       "1, 200, Note_off_c, 0, 50, 0\n1, 200, End_track\n0, 0, End_of_file\n")},
    };
    for (const Case& c : cases) {
        const QString path = make(QString::fromLatin1(c.name), c.csv);
        const QStringList reference = midifixtures::midoEvents(path);
        ASSERT_FALSE(reference.isEmpty());
        ASSERT_TRUE(reference.last().startsWith("tpq ")) << reference.join('\n').toStdString();
        const int tpq = reference.last().mid(4).toInt();
        const midifile::Result r = midifile::read(path, 4);
        ASSERT_TRUE(r.ok) << c.name;
        EXPECT_EQ(ourEvents(r, tpq).join('\n').toStdString(), onWholeSteps(reference, tpq).join('\n').toStdString())
            << c.name;
    }
}

TEST_F(MidiFileRead, stepsTemposAndSignatures)
{
    const midifile::Result r = midifile::read(make("t.mid", QString::fromLatin1(kTwoTracks)), 4);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.notes.size(), 4);
    EXPECT_DOUBLE_EQ(r.notes[0].start, 0.0);
    EXPECT_DOUBLE_EQ(r.notes[0].length, 4.0);
    EXPECT_DOUBLE_EQ(r.notes[2].start, 2.0); // the drum at tick 48
    EXPECT_DOUBLE_EQ(r.notes[2].length, 0.5);
    EXPECT_DOUBLE_EQ(r.notes[3].start, 8.0);
    ASSERT_EQ(r.controllers.size(), 2);
    EXPECT_EQ(r.controllers[0].step, 5); // tick 120 = 5 steps
    EXPECT_EQ(r.controllers[1].controller, -1);
    EXPECT_EQ(r.controllers[1].step, 8); // tick 200 = 8.33 steps
    ASSERT_EQ(r.tempos.size(), 2);
    EXPECT_DOUBLE_EQ(r.tempos[0].bpm, 120.0);
    EXPECT_DOUBLE_EQ(r.tempos[1].position, 32.0);
    EXPECT_DOUBLE_EQ(r.tempos[1].bpm, 150.0);
    EXPECT_TRUE(r.hasSignature);
    EXPECT_EQ(r.numerator, 4);
    EXPECT_EQ(r.denominator, 4);
    ASSERT_EQ(r.signatures.size(), 2);
    EXPECT_EQ(r.signatures[1].numerator, 7);
    EXPECT_EQ(r.signatures[1].denominator, 8);
    EXPECT_DOUBLE_EQ(r.signatures[1].position, 64.0);

    // No signature: 4/4 without the flag; a late first tempo starts from 120.
    const midifile::Result plain = midifile::read(
        make("p.mid", QStringLiteral("0, 0, Header, 0, 1, 96\n1, 0, Start_track\n1, 0, Note_on_c, 0, 60, 9\n"
                                     "1, 96, Note_off_c, 0, 60, 0\n1, 192, Tempo, 1000000\n1, 192, End_track\n"
                                     "0, 0, End_of_file\n")),
        4);
    ASSERT_TRUE(plain.ok);
    EXPECT_FALSE(plain.hasSignature);
    EXPECT_EQ(plain.numerator, 4);
    ASSERT_EQ(plain.tempos.size(), 2);
    EXPECT_DOUBLE_EQ(plain.tempos[0].bpm, 120.0);
    EXPECT_DOUBLE_EQ(plain.tempos[1].bpm, 60.0);
}

TEST_F(MidiFileRead, missingAndMalformedFilesAreRefused)
{
    QFile good(make("good.mid", QString::fromLatin1(kTwoTracks)));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray bytes = good.readAll();
    ASSERT_TRUE(midifile::parse(bytes, 4).ok);

    QByteArray badStatus = bytes;
    // The first event of the second track (after its 8-byte chunk header and delta 0) loses its status byte
    // and the data that follows has no status to run on.
    const qsizetype second = bytes.indexOf("MTrk", bytes.indexOf("MTrk") + 4);
    ASSERT_GT(second, 0);
    badStatus[second + 9] = char(0x3C);
    QByteArray hugeLength = bytes;
    hugeLength[second + 4] = char(0x7F);

    struct Case { const char* what; QByteArray data; };
    const Case cases[] = {
        {"empty", QByteArray()},
        {"not a MIDI file", QByteArray("RIFF\0\0\0\0WAVEfmt ", 16)},
        {"cut inside a track", bytes.left(bytes.size() - 7)},
        {"cut inside the header", bytes.left(10)},
        {"data without a status", badStatus},
        {"a chunk longer than the file", hugeLength},
        {"a track missing", bytes.left(second)},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(midifile::parse(c.data, 4).ok) << c.what;
    EXPECT_FALSE(midifile::read(dir.filePath("nowhere.mid"), 4).ok);
}
