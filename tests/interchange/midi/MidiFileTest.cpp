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
    // Ticks in one step, 24 for a tpq of 96. Kept as a double so that a tpq not divisible by four
    // loses nothing.
    const double ticks = tpq / 4.0;
    // Rounds because a step position times the ticks can land a hair beside the whole tick it came
    // from.
    auto t = [ticks](double steps) { return qint64(std::llround(steps * ticks)); };
    QStringList lines;
    for (const midifile::Note& n : r.notes)
        lines << QStringLiteral("note %1 %2 %3 %4").arg(t(n.start)).arg(n.note).arg(n.velocity).arg(t(n.length));
    // A negative controller number marks a pitch bend, which mido lists as its own kind of event.
    for (const midifile::Controller& c : r.controllers)
        lines << (c.controller < 0 ? QStringLiteral("bend %1 %2").arg(t(c.position)).arg(c.value)
                                   : QStringLiteral("cc %1 %2 %3").arg(t(c.position)).arg(c.controller).arg(c.value));
    // Four decimals, to match the %.4f in the mido script.
    for (const midifile::Tempo& m : r.tempos)
        lines << QStringLiteral("tempo %1 %2").arg(t(m.position)).arg(m.bpm, 0, 'f', 4);
    for (const midifile::TimeSignature& s : r.timeSignatures)
        lines << QStringLiteral("sig %1 %2 %3").arg(t(s.position)).arg(s.numerator).arg(s.denominator);
    // Sorted as text before the tpq line is added, because the script also sorts its events and
    // prints tpq last.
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
        // Rounds to a step and back to ticks. With a tpq of 96, a bend at tick 200 is 8.33 steps,
        // so it becomes step 8 and tick 192. Notes, tempos and signatures keep their exact ticks.
        if (f.first() == "cc" || f.first() == "bend")
            f[1] = QString::number(qint64(std::llround(std::llround(f[1].toDouble() / ticks) * ticks)));
        line = f.join(' ');
    }
    // The tpq line is set aside while sorting, since it must stay last. The sort is needed again
    // because a changed tick can change a line's place in text order.
    const QString last = lines.takeLast();
    std::sort(lines.begin(), lines.end());
    lines << last;
    return lines;
}

// Gives each test its own temporary directory, removed with the fixture, and builds MIDI files in
// it from CSV text.
class MidiFileRead : public ::testing::Test
{
protected:
    // Uses EXPECT because the fatal ASSERT macros cannot be used in a function that returns a
    // value. The path comes back even when csvmidi failed, so the caller's own checks then fail as
    // well.
    QString make(const QString& name, const QString& csv)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(midifixtures::writeMidi(csv, path)) << name.toStdString();
        return path;
    }
    QTemporaryDir dir;
};

// Each row is track, tick, event type and values. At 96 ticks to the quarter a step is 24 ticks,
// so the second tempo at tick 768 falls on step 32 and the 7/8 at tick 1536 on step 64. The
// signature rows give the denominator as a power of two, 3 for 8. Track 2 ends one note with a
// note-off and another with a note-on of velocity 0, so both forms are covered.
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
    // In single.mid, key 74 is never released and lasts one step, 120 ticks at 480 to the quarter,
    // not until the track ends at 1920. In overlap.mid, key 50 gives two notes of 30 ticks, and
    // the note-off at tick 200 finds nothing sounding.
    const Case cases[] = {
        {"two-tracks.mid", QString::fromLatin1(kTwoTracks)},
        // Format 0, everything in one track, a note left sounding at the end.
        {"single.mid", QStringLiteral("0, 0, Header, 0, 1, 480\n1, 0, Start_track\n1, 0, Tempo, 468750\n"
                                      "1, 0, Note_on_c, 3, 72, 1\n1, 240, Note_on_c, 3, 74, 50\n"
                                      "1, 960, Note_off_c, 3, 72, 0\n1, 1000, Control_c, 3, 1, 0\n"
                                      "1, 1920, End_track\n0, 0, End_of_file\n")},
        // A repeated pitch: the second note-on ends the first note.
        {"overlap.mid", QStringLiteral("0, 0, Header, 1, 1, 120\n1, 0, Start_track\n1, 0, Note_on_c, 0, 50, 70\n"
                                       "1, 30, Note_on_c, 0, 50, 80\n1, 60, Note_off_c, 0, 50, 0\n"
                                       "1, 200, Note_off_c, 0, 50, 0\n1, 200, End_track\n0, 0, End_of_file\n")},
    };
    for (const Case& c : cases) {
        const QString path = make(QString::fromLatin1(c.name), c.csv);
        const QStringList reference = midifixtures::midoEvents(path);
        ASSERT_FALSE(reference.isEmpty());
        // When the script fails, midoEvents returns one line starting with "error: ", so this
        // stops the test and prints Python's message.
        ASSERT_TRUE(reference.last().startsWith("tpq ")) << reference.join('\n').toStdString();
        const int tpq = reference.last().mid(4).toInt();
        const midifile::Result r = midifile::read(path, 4);
        ASSERT_TRUE(r.ok) << c.name;
        // Only the reference is moved to whole steps; our reader has already placed its
        // controllers there.
        EXPECT_EQ(ourEvents(r, tpq).join('\n').toStdString(), onWholeSteps(reference, tpq).join('\n').toStdString())
            << c.name;
    }
}

TEST_F(MidiFileRead, stepsTemposAndSignatures)
{
    const midifile::Result r = midifile::read(make("t.mid", QString::fromLatin1(kTwoTracks)), 4);
    ASSERT_TRUE(r.ok);
    // In the order the notes ended, track by track.
    ASSERT_EQ(r.notes.size(), 4);
    EXPECT_DOUBLE_EQ(r.notes[0].start, 0.0);
    EXPECT_DOUBLE_EQ(r.notes[0].length, 4.0);
    // Key 67 starts at tick 192, and 192 / 24 = 8 steps.
    EXPECT_DOUBLE_EQ(r.notes[2].start, 8.0);
    EXPECT_EQ(r.notes[3].note, 36); // the drum at tick 48, in the last track
    EXPECT_DOUBLE_EQ(r.notes[3].start, 2.0);
    EXPECT_DOUBLE_EQ(r.notes[3].length, 0.5);
    // Bends first, then by controller number.
    ASSERT_EQ(r.controllers.size(), 2);
    EXPECT_EQ(r.controllers[0].controller, -1);
    EXPECT_EQ(r.controllers[0].position, 8); // tick 200 = 8.33 steps
    EXPECT_EQ(r.controllers[1].controller, 7);
    EXPECT_EQ(r.controllers[1].position, 5); // tick 120 = 5 steps
    ASSERT_EQ(r.tempos.size(), 2);
    EXPECT_DOUBLE_EQ(r.tempos[0].bpm, 120.0);
    EXPECT_EQ(r.tempos[1].position, 32);
    // 60000000 / 400000 microseconds per quarter is 150 BPM.
    EXPECT_DOUBLE_EQ(r.tempos[1].bpm, 150.0);
    EXPECT_TRUE(r.hasTimeSignature);
    EXPECT_EQ(r.numerator, 4);
    EXPECT_EQ(r.denominator, 4);
    ASSERT_EQ(r.timeSignatures.size(), 2);
    EXPECT_EQ(r.timeSignatures[1].numerator, 7);
    EXPECT_EQ(r.timeSignatures[1].denominator, 8);
    EXPECT_DOUBLE_EQ(r.timeSignatures[1].position, 64.0);

    // Without a signature event the reader reports 4/4 but leaves hasTimeSignature false, so a
    // caller can tell a default from a real 4/4. The only tempo comes late, at tick 192, and no
    // 120 BPM entry is added before it.
    const midifile::Result plain = midifile::read(
        make("p.mid", QStringLiteral("0, 0, Header, 0, 1, 96\n1, 0, Start_track\n1, 0, Note_on_c, 0, 60, 9\n"
                                     "1, 96, Note_off_c, 0, 60, 0\n1, 192, Tempo, 1000000\n1, 192, End_track\n"
                                     "0, 0, End_of_file\n")),
        4);
    ASSERT_TRUE(plain.ok);
    EXPECT_FALSE(plain.hasTimeSignature);
    EXPECT_EQ(plain.numerator, 4);
    ASSERT_EQ(plain.tempos.size(), 1);
    EXPECT_DOUBLE_EQ(plain.tempos[0].bpm, 60.0);
}

namespace {

// The lowest n bytes of v, highest first: be(96, 2) gives 00 60. Higher bytes are dropped.
QByteArray be(quint32 v, int n)
{
    QByteArray out;
    for (int i = n - 1; i >= 0; --i)
        out.append(char((v >> (8 * i)) & 0xFF));
    return out;
}

// A format 1 header. A length above 6 is padded with zeros to match, so header(1, 96, 10) has four
// extra bytes before the first track; a shorter length adds no padding.
QByteArray header(int tracks, int division, quint32 length = 6)
{
    QByteArray h = QByteArray("MThd") + be(length, 4) + be(1, 2) + be(quint32(tracks), 2) + be(quint32(division), 2);
    return h + QByteArray(int(length) - 6 > 0 ? int(length) - 6 : 0, '\0');
}

// A negative length means the real size; other values are written as they are, so a test can
// declare a false one. The parameter is 64 bits wide so that 0xFFFFFFFF arrives as a positive
// number and not as -1.
QByteArray track(const QByteArray& events, qint64 length = -1)
{
    return QByteArray("MTrk") + be(quint32(length < 0 ? events.size() : length), 4) + events;
}

// Takes ints because a list of char would reject constants such as 0x90 as narrowing where char is
// signed.
QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray out;
    for (int b : list)
        out.append(char(b));
    return out;
}

// Parses events as the only track of a file, at 4 steps to the quarter.
midifile::Result one(const QByteArray& events, int division = 96)
{
    return midifile::parse(header(1, division) + track(events), 4);
}

} // namespace

TEST(MidiFileBytes, refusedFiles)
{
    const QByteArray good = header(1, 96) + track(bytes({0, 0x90, 60, 100, 0x60, 0x80, 60, 0}));
    // The base file must parse, or the cases cut from it would be refused for some other reason.
    ASSERT_TRUE(midifile::parse(good, 4).ok);
    struct Case { const char* what; QByteArray data; };
    // A set top bit means another quantity byte follows, so four bytes of 0x81 call for a fifth,
    // one more than the format allows. The file cut by one byte loses the velocity of its
    // note-off; the chunk length that is now too long would not be enough to refuse it, as the
    // next test shows.
    const Case cases[] = {
        {"13 bytes", good.left(13)},
        {"RIFF", QByteArray("RIFF") + good.mid(4)},
        {"data byte without a status", header(1, 96) + track(bytes({0, 60, 100}))},
        {"fifth quantity byte", header(1, 96) + track(bytes({0x81, 0x81, 0x81, 0x81, 0, 0x90, 60, 100}))},
        {"a meta length of five bytes", header(1, 96) + track(bytes({0, 0xFF, 0x01, 0x81, 0x81, 0x81, 0x81, 0}))},
        {"cut inside an event", good.left(good.size() - 1)},
        {"cut inside a delta", header(1, 96) + track(bytes({0x81}))},
        // A later track failing drops the earlier ones too.
        {"second track broken", header(2, 96) + track(bytes({0, 0x90, 60, 100})) + track(bytes({0, 60}))},
    };
    for (const Case& c : cases) {
        const midifile::Result r = midifile::parse(c.data, 4);
        EXPECT_FALSE(r.ok) << c.what;
        // A refused file must leave no events behind and keep the 4/4 defaults, even when an
        // earlier track had been read in full.
        EXPECT_TRUE(r.notes.isEmpty() && r.controllers.isEmpty() && r.tempos.isEmpty() && r.timeSignatures.isEmpty())
            << c.what;
        EXPECT_EQ(r.numerator, 4);
        EXPECT_FALSE(r.hasTimeSignature);
    }
}

TEST(MidiFileBytes, partialFilesReadWhatIsThere)
{
    const QByteArray a = track(bytes({0, 0x90, 60, 100, 0x60, 0x80, 60, 0}));
    const QByteArray b = track(bytes({0, 0x90, 62, 100, 0x60, 0x80, 62, 0}));
    struct Case { const char* what; QByteArray data; int notes; };
    // Any chunk uses up one of the declared tracks: with two declared, the XFIH chunk takes the
    // second place and b is not read. The next track is found from the header's own length, so a
    // longer header still works. In the last two cases a.mid(8) removes the chunk head so that the
    // same events can be wrapped with a false length, which is cut down to the bytes present.
    const Case cases[] = {
        {"three tracks declared, two held", header(3, 96) + a + b, 2},
        {"a text chunk between tracks", header(2, 96) + a + QByteArray("XFIH") + be(0, 4) + b, 1},
        {"no tracks", header(0, 96) + a, 0},
        {"a header beyond the file", QByteArray("MThd") + be(1000, 4) + be(1, 2) + be(1, 2) + be(96, 2) + a, 0},
        {"a longer header", header(1, 96, 10) + a, 1},
        {"a chunk length beyond the file", header(1, 96) + track(a.mid(8), 0x7FFFFFFF), 1},
        {"the largest chunk length", header(1, 96) + track(a.mid(8), 0xFFFFFFFF), 1},
    };
    for (const Case& c : cases) {
        const midifile::Result r = midifile::parse(c.data, 4);
        EXPECT_TRUE(r.ok) << c.what;
        EXPECT_EQ(r.notes.size(), c.notes) << c.what;
    }
}

TEST(MidiFileBytes, divisionsAndNotePairing)
{
    // Division 96: tick 96 is step 4, 24 ticks one step.
    midifile::Result r = one(bytes({0x60, 0x90, 60, 100, 24, 0x80, 60, 0}));
    ASSERT_EQ(r.notes.size(), 1);
    EXPECT_DOUBLE_EQ(r.notes[0].start, 4.0);
    EXPECT_DOUBLE_EQ(r.notes[0].length, 1.0);
    // Division 0 counts 480; 0xE728 is 25 frames of 40 ticks: 500 to a quarter.
    EXPECT_DOUBLE_EQ(one(bytes({0x83, 0x60, 0x90, 60, 100, 0, 0x80, 60, 0}), 0).notes.value(0).start, 4.0);
    // 0x83 0x74 is 3 * 128 + 116 = 500 ticks, one quarter, so step 4. The high byte 0xE7 is -25 as
    // a signed byte, and 25 * 40 ticks a second make 500 in the half second of a quarter at 120
    // BPM. value(0) gives a default note when the list is empty, where an index would be out of
    // range.
    EXPECT_DOUBLE_EQ(one(bytes({0x83, 0x74, 0x90, 60, 100, 0, 0x80, 60, 0}), 0xE728).notes.value(0).start, 4.0);

    // Re-triggered key, an independent channel, velocity 0 as note-off, a stray note-off.
    r = one(bytes({0, 0x90, 60, 100, 0, 0x91, 60, 50, 24, 0x90, 60, 90, 48, 0x80, 60, 0, 0, 0x80, 61, 0,
                   0, 0x91, 60, 0}));
    ASSERT_TRUE(r.ok);
    // Notes are listed as they end. Channel 0 sounds key 60 over ticks 0 to 24, then 24 to 72;
    // channel 1 holds the same key from 0 to 72 and so comes last, with 3 steps. The note-off for
    // key 61 adds nothing.
    ASSERT_EQ(r.notes.size(), 3);
    EXPECT_DOUBLE_EQ(r.notes[0].length, 1.0);
    EXPECT_EQ(r.notes[0].velocity, 100);
    EXPECT_DOUBLE_EQ(r.notes[1].start, 1.0);
    EXPECT_DOUBLE_EQ(r.notes[1].length, 2.0);
    EXPECT_EQ(r.notes[2].velocity, 50);
    EXPECT_DOUBLE_EQ(r.notes[2].length, 3.0);

    // Left open: one unit; off on the same tick: 1/256.
    r = one(bytes({0, 0x90, 64, 100, 0, 0x90, 65, 100, 0, 0x80, 65, 0, 0x60, 0xFF, 0x2F, 0}));
    ASSERT_EQ(r.notes.size(), 2);
    // Key 65 is closed first and so comes before key 64, which is still open. Key 64 gets one step
    // although the track runs on to tick 96, four steps in.
    EXPECT_DOUBLE_EQ(r.notes[0].length, 1.0 / 256.0);
    EXPECT_DOUBLE_EQ(r.notes[1].length, 1.0);

    // Running status survives a meta event.
    r = one(bytes({0, 0x90, 60, 100, 0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20, 24, 60, 0}));
    ASSERT_EQ(r.notes.size(), 1);
    // The last two bytes, 60 and 0, have no status of their own. They reuse 0x90 from before the
    // tempo event and end the note as velocity 0, 24 ticks after it began.
    EXPECT_DOUBLE_EQ(r.notes[0].length, 1.0);
}

TEST(MidiFileBytes, temposSignaturesAndControllers)
{
    const midifile::Result r = one(bytes({
        0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20,  // 120
        0, 0xFF, 0x51, 3, 0x01, 0x86, 0xA0,  // 600, kept as 400
        0, 0xFF, 0x51, 3, 0, 0, 0,           // dropped
        0, 0xFF, 0x58, 4, 0, 2, 24, 8,       // numerator 0: dropped
        0, 0xFF, 0x58, 4, 5, 7, 24, 8,       // power 7: dropped
        0, 0xFF, 0x58, 4, 6, 3, 24, 8,       // 6/8
        0, 0xB7, 7, 10, 0, 0xE0, 0, 0x40, 0, 0xB0, 1, 5,
        24, 0xB0, 1, 6, 0, 0xE0, 0x7F, 0x7F, 0, 0xB0, 7, 11,
    }));
    ASSERT_TRUE(r.ok);
    // Both tempos sit on tick 0 and both are kept; the reader does not merge them.
    ASSERT_EQ(r.tempos.size(), 2);
    EXPECT_DOUBLE_EQ(r.tempos[0].bpm, 120.0);
    EXPECT_DOUBLE_EQ(r.tempos[1].bpm, 400.0);
    ASSERT_TRUE(r.hasTimeSignature);
    EXPECT_EQ(r.numerator, 6);
    EXPECT_EQ(r.denominator, 8);
    EXPECT_EQ(r.timeSignatures.size(), 1);
    QStringList got;
    for (const midifile::Controller& c : r.controllers)
        got << QStringLiteral("%1@%2=%3").arg(c.controller).arg(c.position).arg(c.value);
    // Channels are merged: controller 7 takes 10 from channel 7 and 11 from channel 0. The order
    // is by controller, then by position, with bends first as -1. Bend data comes low seven bits
    // first, so 0, 0x40 is 64 * 128 = 8192, the centre.
    EXPECT_EQ(got.join(' ').toStdString(), "-1@0=8192 -1@1=16383 1@0=5 1@1=6 7@0=10 7@1=11");
}

TEST(MidiFileBytes, readsAFileFromDisk)
{
    QTemporaryDir dir;
    QFile f(dir.filePath("a.mid"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(header(1, 96) + track(bytes({0, 0x90, 60, 100, 0x60, 0x80, 60, 0})));
    // Closed before reading, so that buffered bytes have reached the disk.
    f.close();
    EXPECT_EQ(midifile::read(f.fileName(), 4).notes.size(), 1);
    // A missing file gives a result that is not ok, just like a refused one.
    EXPECT_FALSE(midifile::read(dir.filePath("nowhere.mid"), 4).ok);
}
