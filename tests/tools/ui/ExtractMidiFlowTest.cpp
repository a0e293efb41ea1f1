// Extract MIDI on the real window, offscreen, with the dialog answered and the
// transcriber replaced.
#include "tools/ui/ExtractDialog.h"
#include "tools/ui/ExtractMidiFlow.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/shared/AudioLoader.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/SongSettings.h"
#include "ui/timeline/TimelineView.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

using morvellan::ClipData;

namespace {

a2m::Note note(double start, double end, int pitch, float amplitude = 0.6f)
{
    a2m::Note n;
    n.start = start;
    n.end = end;
    n.pitch = pitch;
    n.amplitude = amplitude;
    return n;
}

struct ExtractRig {
    MainWindow w;
    // Taken from the item the timeline created, not from the local copy, so a change made here,
    // such as a new pitch, is what the flow reads.
    ClipData* clip = nullptr;
    int mode = 0;
    bool snap = false;
    a2m::Result answer;
    // What the transcriber was handed; both stay 0 if the flow never got that far.
    double seenRate = 0.0;
    std::int32_t seenChannels = 0;

    ExtractRig()
    {
        w.headless = true;
        w.timeline->setRowCount(4);
        ClipData c;
        c.name = QStringLiteral("Morning Take");
        c.channels = 2;
        c.sampleRate = 48000;
        c.timelinePositionSeconds = 1.0;
        c.clipLengthSeconds = 0.5;
        // 48000 interleaved samples in two channels are 24000 frames, which at 48 kHz is the 0.5 s
        // given as the clip length.
        c.sourceAudio = morvellan::Pcm16Buffer::fromFloats(std::vector<float>(48000, 0.25f));
        c.playingAudio = c.sourceAudio;
        clip = w.timeline->createClipFromData(c, false)->clip;
        extractmidi::Seams& s = extractmidi::seams();
        // Writes the fields a click on a card would set, so the flow sees an accepted dialog with
        // no user.
        s.runDialog = [this](a2mui::ExtractDialog& d) {
            d.chosen = true;
            d.mode = mode;
            d.snapToKey = snap;
        };
        s.transcribe = [this](const float*, std::int64_t, std::int32_t channels, double rate, const a2m::Options&,
                              const a2m::Progress& progress) {
            seenRate = rate;
            seenChannels = channels;
            // Calls the progress callback once so that this path runs too. Its return value is
            // ignored; a test that wants a cancelled run sets answer.cancelled.
            progress(0.5);
            return answer;
        };
        s.createInstrument = [](const char*, std::int32_t) { return 0; };
    }
    // The lambdas hold a pointer to this rig, so they are cleared before the window and the other
    // members are destroyed.
    ~ExtractRig() { extractmidi::seams() = {}; }

    /** Seconds a number of sixteenths lasts from the clip's start. */
    double at(double sixteenths) const
    {
        // Asks the timeline for the conversion instead of assuming a tempo, so the expected times
        // follow whatever tempo the window starts with.
        return w.timeline->secondsForQuarterBeats(clip->timelinePositionSeconds, sixteenths);
    }
    ClipData* pattern() const
    {
        // Finds the extracted clip by its kind. Null means that no pattern is on the timeline,
        // which is how the tests recognise a run that produced nothing or was undone.
        for (ClipData* c : w.timeline->clips)
            if (c && c->kind == QLatin1String("pattern"))
                return c;
        return nullptr;
    }
    void run() { extractmidi::extractMidiFromClip(w, clip); }
};

} // namespace

TEST(ExtractMidiFlow, snapTakesTheNearestScaleNoteAndTiesGoDown)
{
    // Bit n stands for the note n semitones above the root: 0xAB5 has bits 0, 2, 4, 5, 7, 9 and 11
    // set, a major scale. With root 2, pitch 63 is one step above the root and outside the scale;
    // 62 and 64 are equally near, and the lower one wins. Mode 3 answers -1 for a pitch outside
    // the scale, and an empty mask leaves the pitch alone.
    const int cMajor = 0xAB5;
    const std::tuple<int, int, int, int, int> cases[] = {
        // pitch, root, mask, mode, expected
        { 61, 0, cMajor, 0, 60 }, { 61, 0, cMajor, 1, 62 }, { 61, 0, cMajor, 2, 60 }, { 61, 0, cMajor, 3, -1 },
        { 64, 0, cMajor, 3, 64 }, { 63, 0, 0, 0, 63 },        { 66, 2, 0xAB5, 0, 66 }, { 63, 2, 0xAB5, 0, 62 },
    };
    for (const auto& [pitch, root, mask, mode, expected] : cases)
        EXPECT_EQ(extractmidi::snapToScale(pitch, root, mask, mode), expected) << pitch << " " << mode;
}

TEST(ExtractMidiFlow, patternSizeIsWholeBarsOfTheSongMetre)
{
    ExtractRig rig;
    // The times need the rig's own conversion, so the notes start with zeros and are filled in
    // afterwards.
    rig.answer.notes = { note(0.0, 0.0, 60), note(0.0, 0.0, 64) };
    rig.answer.notes[0].end = rig.at(1);
    rig.answer.notes[1].start = rig.at(16);
    rig.answer.notes[1].end = rig.at(17);
    rig.run();
    ClipData* p = rig.pattern();
    ASSERT_TRUE(p);
    // The last note ends at sixteenth 17, just past one 4/4 bar of 16, so the pattern grows to two
    // bars: 32 steps or 8 quarter beats.
    EXPECT_EQ(p->patternSteps, 32);
    EXPECT_DOUBLE_EQ(p->patternBeats, 8.0);
    EXPECT_NEAR(p->midiNotes[1].startStep, 16.0, 1e-6);
    EXPECT_NEAR(p->midiNotes[1].lengthSteps, 1.0, 1e-6);
    EXPECT_NEAR(p->clipLengthSeconds, rig.at(32), 1e-6);

    // A bar holds 16 sixteenths in 4/4 and 12 in 6/8. An end exactly on a bar line adds no bar, 17
    // in 6/8 rounds up to 24, and even an end at 0 gives one full bar.
    const std::tuple<double, int, int, int> sizes[] = {
        { 17, 4, 4, 32 }, { 0.5, 4, 4, 16 }, { 0, 4, 4, 16 }, { 16, 4, 4, 16 }, { 17, 6, 8, 24 }, { 12, 6, 8, 12 },
    };
    for (const auto& [last, n, d, steps] : sizes)
        EXPECT_EQ(extractmidi::patternSizeFor(last, n, d).steps, steps) << last << " in " << n << "/" << d;
}

TEST(ExtractMidiFlow, snapKeyLimitsAndRate)
{
    // Mode 3 is the drums card, whose notes must keep their pitch even with snapping on: 61 stays
    // 61 there and becomes 60 in mode 0.
    for (int mode : { 0, 3 }) {
        ExtractRig rig;
        rig.w.songKeyRoot = 0;
        rig.w.songKeyMode = 1;
        ASSERT_EQ(songsettings::scaleMask(1), 0xAB5u);
        rig.mode = mode;
        rig.snap = true;
        // An octave up doubles the playing speed, so the transcriber must be told 48000 *
        // 2^(12/12) = 96000 Hz to hear the pitches as they sound.
        rig.clip->repitchSemitones = 12;
        // Each note tests a limit. Amplitudes 0, 1 and 0.5 become velocities 1, 127 and 64; the
        // lowest is 1 because a MIDI note-on with velocity 0 means note-off. Pitches 130 and -4
        // are held to 127 and 0, and the start before the clip moves to step 0.
        rig.answer.notes = { note(0.0, 0.1, 61, 0.0f), note(-0.5, 0.2, 130, 1.0f), note(0.1, 0.2, -4, 0.5f) };
        rig.run();
        EXPECT_DOUBLE_EQ(rig.seenRate, 96000.0);
        EXPECT_EQ(rig.seenChannels, 2);
        ClipData* p = rig.pattern();
        ASSERT_TRUE(p);
        ASSERT_EQ(p->midiNotes.size(), 3);
        EXPECT_EQ(p->midiNotes[0].note, mode == 3 ? 61 : 60);
        EXPECT_EQ(p->midiNotes[0].velocity, 1);
        EXPECT_EQ(p->midiNotes[1].note, 127);
        EXPECT_EQ(p->midiNotes[1].velocity, 127);
        EXPECT_DOUBLE_EQ(p->midiNotes[1].startStep, 0.0);
        EXPECT_EQ(p->midiNotes[2].note, 0);
        EXPECT_EQ(p->midiNotes[2].velocity, 64);
        EXPECT_EQ(p->pluginId, 0);
        EXPECT_EQ(p->name, QStringLiteral("Morning Take (MIDI)"));
        EXPECT_EQ(rig.w.trackName(p->trackIndex), QStringLiteral("Morning Take (MIDI)"));
        EXPECT_DOUBLE_EQ(p->timelinePositionSeconds, 1.0);
    }
}

TEST(ExtractMidiFlow, oneUndoStepThatUndoesAndRedoes)
{
    ExtractRig rig;
    rig.answer.notes = { note(0.0, 0.2, 60), note(0.2, 0.4, 62) };
    QUndoStack* stack = rig.w.undoStack;
    // Compared with the count beforehand, because setting up the window may already have filled
    // the stack.
    const int before = stack->count();
    rig.run();
    ASSERT_TRUE(rig.pattern());
    EXPECT_EQ(stack->count(), before + 1);
    EXPECT_EQ(stack->undoText(), QStringLiteral("Extract MIDI"));
    // Kept as a number, since pattern() returns null once the step is undone and the track name
    // still has to be checked then. The status text counts tracks from 1, hence the + 1 below.
    const int track = rig.pattern()->trackIndex;
    EXPECT_NE(track, rig.clip->trackIndex);
    EXPECT_EQ(rig.w.statusText,
              QStringLiteral("Extracted 2 notes from \"Morning Take\" onto Track %1").arg(track + 1));
    EXPECT_EQ(rig.w.trackName(track), QStringLiteral("Morning Take (MIDI)"));
    stack->undo();
    EXPECT_EQ(rig.pattern(), nullptr);
    EXPECT_NE(rig.w.trackName(track), QStringLiteral("Morning Take (MIDI)"));
    stack->redo();
    // The pattern is looked up again here; a pointer from before the undo could not be relied on.
    ASSERT_TRUE(rig.pattern());
    EXPECT_EQ(rig.pattern()->midiNotes.size(), 2);
    EXPECT_EQ(rig.w.trackName(track), QStringLiteral("Morning Take (MIDI)"));
}

TEST(ExtractMidiFlow, everyOutcomeSaysItsOwnText)
{
    {
        ExtractRig rig;
        rig.answer.error = "no audio";
        rig.run();
        ASSERT_FALSE(rig.w.harnessNotes.isEmpty());
        EXPECT_EQ(rig.w.harnessNotes.last(), QStringLiteral("The audio could not be transcribed:\nno audio"));
        EXPECT_EQ(rig.pattern(), nullptr);
    }
    {
        ExtractRig rig;
        rig.run();
        EXPECT_EQ(rig.w.statusText, QStringLiteral("Extract MIDI: no notes found in \"Morning Take\" - try More "
                                                   "notes, or another kind of part"));
    }
    {
        ExtractRig rig;
        rig.answer.cancelled = true;
        // A note is present on purpose: a cancelled result must be dropped even when it holds
        // something usable.
        rig.answer.notes = { note(0, 0.1, 60) };
        // Cleared after the rig is set up, so an empty text at the end means that the run itself
        // said nothing.
        rig.w.statusText.clear();
        rig.run();
        EXPECT_TRUE(rig.w.statusText.isEmpty());
        EXPECT_EQ(rig.pattern(), nullptr);
    }
    {
        ExtractRig rig;
        // The answer has no notes either, yet the text speaks of loading, so the audio is checked
        // before any result is judged.
        rig.clip->sourceAudio = {};
        rig.run();
        EXPECT_EQ(rig.w.statusText, QStringLiteral("Extract MIDI: this clip's audio has not finished loading"));
    }
    {
        ExtractRig rig;
        rig.answer.notes = { note(0, 0.1, 60) };
        // The clip goes while the dialog is open.
        extractmidi::seams().runDialog = [&rig](a2mui::ExtractDialog& d) {
            // The clip disappears while the dialog is open, and the dialog is still accepted with
            // notes waiting. The flow therefore has to find out after the dialog that its clip is
            // gone, and end quietly.
            rig.w.timeline->removeClipItem(rig.w.timeline->clipItemForId(rig.clip->id));
            d.chosen = true;
        };
        rig.w.statusText.clear();
        rig.run();
        EXPECT_TRUE(rig.w.statusText.isEmpty());
        EXPECT_EQ(rig.pattern(), nullptr);
    }
    {
        ExtractRig rig;
        // Leaves the dialog untouched, which stands for a user who closed it without choosing a
        // card.
        extractmidi::seams().runDialog = [](a2mui::ExtractDialog&) {};
        rig.answer.notes = { note(0, 0.1, 60) };
        rig.w.statusText.clear();
        rig.run();
        EXPECT_TRUE(rig.w.statusText.isEmpty());
        EXPECT_EQ(rig.pattern(), nullptr);
    }
}

TEST(ExtractMidiFlow, anUnattendedRunTakesTheSuggestedCardWithoutADialog)
{
    ExtractRig rig;
    extractmidi::seams().runDialog = nullptr;
    rig.clip->name = QStringLiteral("Drum Take");
    a2m::Options seen;
    extractmidi::seams().transcribe = [&](const float*, std::int64_t, std::int32_t, double, const a2m::Options& o,
                                          const a2m::Progress&) {
        seen = o;
        a2m::Result r;
        r.notes = { note(0, 0.1, 36) };
        return r;
    };
    rig.run();
    EXPECT_EQ(seen.mode, 3);
    EXPECT_FLOAT_EQ(seen.sensitivity, 0.5f);
    ASSERT_TRUE(rig.pattern());
    EXPECT_EQ(rig.pattern()->midiNotes.first().note, 36);
}

TEST(ExtractMidiFlow, fmPresetGoesIntoAnMvfmStateOnly)
{
    // The layout used here is a four-byte tag, a float at offset 8 and a 156-byte preset from
    // offset 36, which ends exactly at 192.
    QByteArray state(192, '\0');
    state.replace(0, 4, "MVFM");
    QByteArray written;
    // Captures state by reference, so the edits further down change what the next call reads.
    extractmidi::seams().readState = [&](std::int32_t) { return state; };
    extractmidi::seams().writeState = [&](std::int32_t, const QByteArray& s) {
        written = s;
        return true;
    };
    // Two presets share a name. The later one must win, which the index 1 and the bytes of 'b'
    // confirm.
    extractmidi::fmPresets() = { { QStringLiteral("Glass Pluck"), QByteArray(156, 'a') },
                                 { QStringLiteral("Glass Pluck"), QByteArray(156, 'b') } };
    EXPECT_TRUE(extractmidi::selectFmPreset(5, "Glass Pluck"));
    ASSERT_EQ(written.size(), 192);
    float index = 0;
    // Copied out because a byte array gives no promise of the alignment a float needs.
    std::memcpy(&index, written.constData() + 8, 4);
    EXPECT_EQ(index, 1.0f);
    EXPECT_EQ(written.mid(36, 156), QByteArray(156, 'b'));
    EXPECT_EQ(written.left(8), state.left(8));

    written.clear();
    // Three refusals follow: an unknown name, a foreign tag, and a state that is one byte short
    // and has the wrong tag as well. None of them may write anything.
    EXPECT_FALSE(extractmidi::selectFmPreset(5, "Chrome Lead"));
    state.replace(0, 4, "XXXX");
    EXPECT_FALSE(extractmidi::selectFmPreset(5, "Glass Pluck"));
    state = QByteArray(191, 'M');
    EXPECT_FALSE(extractmidi::selectFmPreset(5, "Glass Pluck"));
    EXPECT_TRUE(written.isEmpty());
    // There is no rig here to clean up, and the lambdas refer to local variables, so the global
    // seams and presets are reset by hand.
    extractmidi::seams() = {};
    extractmidi::fmPresets().clear();
}

TEST(ExtractMidiFlow, realTranscriberHearsAnArpeggiosPitchClasses)
{
    QTemporaryDir dir;
    const auto sox = [](const QStringList& arguments) {
        QProcess p;
        p.start(QStringLiteral("sox"), arguments);
        // A program that cannot be started also ends up false here, which turns into a skip at the
        // first tone.
        return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    QStringList parts;
    for (const char* tone : { "C4", "E4", "G4" }) {
        parts.append(dir.filePath(QString::fromLatin1(tone) + QStringLiteral(".wav")));
        if (!sox({ QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                   QStringLiteral("1"), parts.last(), QStringLiteral("synth"), QStringLiteral("0.5"),
                   QStringLiteral("sine"), QString::fromLatin1(tone), QStringLiteral("vol"), QStringLiteral("0.5") }))
            GTEST_SKIP() << "sox could not make the arpeggio";
    }
    const QString arp = dir.filePath(QStringLiteral("arp.wav"));
    // Given several inputs, sox joins them end to end, so the three half-second tones become one
    // 1.5 s file.
    ASSERT_TRUE(sox(parts + QStringList { arp }));
    const AudioFile file = audio::loadFile(arp);
    ASSERT_TRUE(file.ok) << file.error.toStdString();
    std::vector<float> samples;
    for (std::int16_t v : file.samples)
        samples.push_back(float(v) / 32767.0f * file.gain);
    // The length is passed in frames, so the interleaved sample count is divided by the channels.
    const a2m::Result r = a2m::transcribe(samples.data(), std::int64_t(samples.size()) / file.channels,
                                          file.channels, file.sampleRate, a2m::Options(), [](double) { return true; });
    if (!r.error.empty())
        GTEST_SKIP() << "the transcriber's weights are not in this build: " << r.error;
    // Reducing to pitch classes forgives a wrong octave: C, E and G are 0, 4 and 7. Further
    // classes are allowed.
    std::set<int> classes;
    for (const a2m::Note& n : r.notes)
        classes.insert(n.pitch % 12);
    EXPECT_TRUE(classes.count(0) && classes.count(4) && classes.count(7));
}

// A new song has its sixteen rows as mixer strips before any project is applied.
TEST(ExtractMidiFlow, aNewSongsFirstEmptyTrackTakesTheInstrument)
{
    // Uses a bare window, because the rig sets four timeline rows. With none, the free track has
    // to come from the sixteen mixer strips, whose valid indexes are 0 to 15.
    MainWindow w;
    w.headless = true;
    ASSERT_EQ(w.timeline->rowCount(), 0);
    ASSERT_EQ(w.trackCount(), 16);
    const int track = w.firstFreeTrack(true);
    EXPECT_EQ(track, 0);
    EXPECT_TRUE(w.canTakeInstrument(track));
    EXPECT_TRUE(w.canTakeInstrument(15));
    EXPECT_FALSE(w.canTakeInstrument(16));
    EXPECT_FALSE(w.canTakeInstrument(-1));
}
