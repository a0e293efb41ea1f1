// Writing Standard MIDI Files: exact bytes, the clamping rules, and mido
// reading our files back.
#include "interchange/midi/MidiExport.h"
#include "interchange/midi/MidiFixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QtEndian>

#include <functional>
#include <QTemporaryDir>

namespace {

// Checks the MIDI writer by comparing its output with exact bytes, with mido's reading and with
// the project's own reader. Each song starts as a single note of four steps, which a test edits
// before it is turned into bytes or a file. The byte tests then cut one track chunk out of the
// result and compare it as hex, so a mismatch prints readably. Steps become ticks at 960 to the
// quarter, or 240 to a step.
midiexport::Song oneNote()
{
    midiexport::Song song;
    midiexport::Track t;
    midifile::Note n;
    n.note = 60;
    n.velocity = 100;
    n.start = 0;
    n.length = 4;
    t.notes = {n};
    song.tracks = {t};
    return song;
}

// Hex text can hold zero bytes, which would end a plain string literal early.
QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

/** The data of the chunk'th track chunk (0 = tempo track). */
QByteArray trackData(const QByteArray& file, int chunk)
{
    // Skips the 14-byte file header, then hops over each chunk by its 8-byte head plus the
    // big-endian length at offset 4. The lengths are read unchecked, so the chunk asked for must
    // exist.
    qsizetype at = 14;
    for (int i = 0; i < chunk; ++i)
        at += 8 + qFromBigEndian<quint32>(file.constData() + at + 4);
    return file.mid(at + 8, qFromBigEndian<quint32>(file.constData() + at + 4));
}

} // namespace

TEST(MidiExport, oneNoteSongBytes)
{
    const QByteArray file = midiexport::midiFileBytes(oneNote());
    EXPECT_EQ(file.left(14).toHex().toStdString(), "4d546864000000060001000203c0");
    EXPECT_EQ(trackData(file, 0).toHex().toStdString(),
              (QByteArray("\0\xFF\x03\x05Tempo", 9) + hex("00ff510307a120" "00ff58040402180800ff2f00")).toHex().toStdString());
    // The delta 0x87 0x40 is 7 * 128 + 64 = 960 ticks, the four steps of the note.
    EXPECT_EQ(trackData(file, 1).toHex().toStdString(), "00903c648740803c4000ff2f00");
}

TEST(MidiExport, clampedAndOrderedEvents)
{
    struct Case {
        const char* what;
        std::function<void(midiexport::Song&)> edit;
        int chunk;
        const char* expected; // hex of the chunk's events after any name
    };
    // Velocity stays at its default, which the expected bytes show as 0x64.
    auto note = [](int key, double start, double length) {
        midifile::Note n;
        n.note = key;
        n.start = start;
        n.length = length;
        return n;
    };
    const char* tail = "00ff2f00";
    // In the tempo cases, 0.001 steps is 0.24 ticks and rounds to tick 0, and 1 BPM needs 60000000
    // microseconds, more than the three bytes ffffff hold. In the last case 2e6 steps would be
    // 480000000 ticks, past the four-byte limit of 268435455. The note-on lands at 268435454, a
    // delta of 268435214 after the off at 240, which leaves one tick for its off.
    const Case cases[] = {
        {"length 0: off one tick later", [&](auto& s) { s.tracks[0].notes = {note(60, 0, 0)}; }, 1,
         "00903c6401803c40"},
        {"an off before the next on at the same tick",
         [&](auto& s) { s.tracks[0].notes = {note(60, 0, 1), note(60, 1, 1)}; }, 1,
         "00903c648170803c4000903c648170803c40"},
        {"a tempo change at 0.001 steps replaces the first", [](auto& s) { s.tempoChanges = {{0.001, 60}}; }, 0,
         "00ff51030f424000ff580404021808"},
        {"0 BPM is 120, 1 BPM clamps", [](auto& s) { s.tempo = 0; s.tempoChanges = {{4, 1}}; }, 0,
         "00ff510307a12000ff5804040218088740ff5103ffffff"},
        {"6/8, a denominator of 6, a numerator of 300",
         [](auto& s) { s.numerator = 6; s.denominator = 8; s.timeSignatures = {{4, 300, 6}}; }, 0,
         "00ff510307a12000ff5804060318088740ff5804ff021808"},
        {"channel 20 and a bend of 20000",
         [](auto& s) { s.tracks[0].channel = 20; s.tracks[0].notes.clear(); s.tracks[0].controllers = {{-1, 0, 20000}, {300, 0, -4}}; }, 1,
         "00ef7f7f00bf7f00"},
        {"a gap past four quantity bytes stays within them",
         [&](auto& s) { s.tracks[0].notes = {note(60, 0, 1), note(61, 2e6, 1)}; }, 1,
         "00903c648170803c40fffffe0e903d6401803d40"},
    };
    for (const Case& c : cases) {
        // A fresh song for each case keeps one edit from leaking into the next.
        midiexport::Song song = oneNote();
        c.edit(song);
        QByteArray data = trackData(midiexport::midiFileBytes(song), c.chunk);
        if (c.chunk == 0)
            data = data.mid(9); // the "Tempo" name event
        EXPECT_EQ(data.toHex().toStdString(), std::string(c.expected) + tail) << c.what;
    }

    midiexport::Song named = oneNote();
    named.tracks[0].name = QString(200, QLatin1Char('a'));
    const QByteArray data = trackData(midiexport::midiFileBytes(named), 1);
    EXPECT_EQ(data.left(4).toHex().toStdString(), "00ff037f");
    // 127 is the largest length that fits one quantity byte. The zero after the letters is the
    // next event's delta, which proves the text was cut along with its length.
    EXPECT_EQ(data.mid(4, 128), QByteArray(127, 'a') + char(0x00));
}

TEST(MidiExport, writesFilesMidoReads)
{
    QTemporaryDir dir;
    midiexport::Song song = oneNote();
    midiexport::Track second;
    second.channel = 3;
    midifile::Note n;
    n.note = 72;
    n.velocity = 90;
    n.start = 6;
    n.length = 2.5;
    second.notes = {n};
    second.controllers = {{7, 1, 100}, {-1, 2, 8192}};
    song.tracks.append(second);
    song.tempoChanges = {{16, 90}};
    const QString path = dir.filePath("out.mid");
    QString error;
    ASSERT_TRUE(writeMidiFile(path, song, &error)) << error.toStdString();
    const QStringList mido = midifixtures::midoEvents(path);
    // At 240 ticks a step, start 6 is tick 1440, length 2.5 is 600 and the tempo at step 16 is
    // tick 3840.
    EXPECT_EQ(mido.join('|').toStdString(),
              "bend 480 8192|cc 240 7 100|note 0 60 100 960|note 1440 72 90 600|sig 0 4 4|tempo 0 120.0000|"
              "tempo 3840 90.0000|tpq 960");
    // Read back by our reader too.
    const midifile::Result back = midifile::read(path, 4);
    ASSERT_EQ(back.notes.size(), 2);
    EXPECT_DOUBLE_EQ(back.notes[1].length, 2.5);
}

TEST(MidiExport, errorTexts)
{
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(writeMidiFile(dir.filePath("a.mid"), midiexport::Song {}, &error));
    EXPECT_EQ(error, QStringLiteral("Nothing to export - this project has no notes."));
    // The refusal must come before the file is created.
    EXPECT_FALSE(QFile::exists(dir.filePath("a.mid")));
    const QString nowhere = dir.filePath("missing/a.mid");
    EXPECT_FALSE(writeMidiFile(nowhere, oneNote(), &error));
    EXPECT_EQ(error, QStringLiteral("Could not write %1").arg(nowhere));
    // The error pointer is optional, even when writing fails.
    EXPECT_FALSE(writeMidiFile(nowhere, oneNote(), nullptr));
}
