// The strip's edits of a clip's time: tempo sync, speed and stretch, keep
// speed, beat markers, the window crop, splits and tempo detection, each
// checked through the undo stack; loop tempo against a real drum loop.
#include "ControlsFixture.h"

#include "model/BeatMap.h"
#include "ui/shared/MediaDecode.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>

#include <cmath>

using morvellan::ClipData;
using morvellan::WarpMarker;

namespace {

const char* kCompus = "/usr/share/sonic-pi/samples/loop_compus.flac";

// Mono zero samples, seconds * rate of them with any fraction cut off: 4 s at 8000 Hz gives 32000.
// The tests use it as sound in which no tempo can be found.
morvellan::Pcm16Buffer silence(double seconds, int rate) { return morvellan::Pcm16Buffer::fromFloats(std::vector<float>(std::size_t(seconds * rate), 0.0f)); }

/** A synced clip of 8 s at 120 BPM of its own, 2 s into the song. */
struct Synced : ctltest::Fixture {
    // The base class is built before this member, so the view already exists when the clip goes
    // in. The clip is also declared before the strip, because members are built in the order they
    // are declared.
    ClipData* clip = add(1, 2.0, 8.0);
    ClipEditControls controls { view.get(), nullptr, 2 };
    // Every marker pair lies on 2 beats per source second, the same 120 BPM as the song, so a
    // second of the clip equals a second of its source. The clip starts at song beat 4. The
    // markers are written before the strip is given the clip, so that it opens on a synced one.
    Synced()
    {
        clip->warp.on = true;
        clip->warp.markers = { { 0.0, 0.0 }, { 1.0, 2.0 }, { 2.0, 4.0 }, { 8.0, 16.0 } };
        controls.setClipId(1);
    }
    // Finds a marker by its source second and not by its index, since edits add and remove
    // markers. If none matches it gives NAN, which equals nothing, so a vanished marker fails the
    // check that asked for it.
    double beatOf(double source) const
    {
        for (const WarpMarker& m : clip->warp.markers)
            if (std::abs(m.sourceSeconds - source) < 1e-9)
                return m.beat;
        return NAN;
    }
};

} // namespace

// One field serves both kinds of clip. For a plain clip it holds a speed in percent and sets the
// stretch ratio; for a synced clip it holds the clip's own BPM, and an edit changes the beats of
// its markers.
TEST(ClipTimeEdits, SpeedAndTempoFaces)
{
    ctltest::Fixture f;
    ClipData* plain = f.add(1, 0.0, 4.0);
    ClipData* synced = f.add(2, 6.0, 6.0, 1);
    synced->warp.on = true;
    synced->warp.markers = { { 0.0, 0.0 }, { 6.0, 10.0 } }; // 100 BPM of its own
    ClipEditControls controls(f.view.get(), nullptr, 2);

    controls.setClipId(1);
    EXPECT_EQ(controls.tempoLabel->text(), QStringLiteral("Speed"));
    EXPECT_EQ(controls.tempoField->suffix(), QStringLiteral("%"));
    EXPECT_EQ(controls.syncHint->text(), QStringLiteral("Turn on Sync Tempo to play it in time with the song (120 BPM)."));
    const struct {
        // The ratio is 100 divided by the typed percentage: 200 gives 0.5 and 80 gives 1.25.
        // Typing 10 would give 10, but the ratio is held at 4, which is a quarter of the speed.
        double typed, ratio;
    } speeds[] = { { 200, 0.5 }, { 10, 4.0 }, { 80, 1.25 } };
    for (const auto& s : speeds) {
        controls.tempoField->setValue(s.typed);
        EXPECT_DOUBLE_EQ(plain->timeStretchRatio, s.ratio) << s.typed;
        EXPECT_NEAR(plain->clipLengthSeconds, 4.0 * s.ratio, 1e-3) << s.typed; // the clip takes its new length
        EXPECT_EQ(f.host.stack.undoText(), QStringLiteral("Clip Speed"));
    }
    controls.doubleButton->click(); // 80 % -> 160 %
    EXPECT_DOUBLE_EQ(plain->timeStretchRatio, 100.0 / 160.0);
    controls.tempoField->setValue(300);
    controls.doubleButton->click(); // 600 % is held at 400 %
    EXPECT_DOUBLE_EQ(plain->timeStretchRatio, 0.25);
    EXPECT_EQ(f.host.stack.undoText(), QStringLiteral("Double Speed"));
    // Undoing goes back to the 300 % typed before the button was pressed, not to the 600 % that
    // was held: ratio 1/3, so 4 s of sound last 1.333 s.
    f.host.stack.undo();
    EXPECT_DOUBLE_EQ(plain->timeStretchRatio, 100.0 / 300.0);
    EXPECT_NEAR(plain->clipLengthSeconds, 4.0 / 3.0, 1e-3);

    controls.setClipId(2);
    EXPECT_EQ(controls.tempoLabel->text(), QStringLiteral("BPM"));
    EXPECT_DOUBLE_EQ(controls.tempoField->value(), 100.0);
    EXPECT_TRUE(controls.syncHint->text().startsWith(QStringLiteral("Its own tempo. Plays in time with the song (120 BPM)")));
    EXPECT_EQ(controls.syncSwitch->toolTip(), controls.syncHint->text());
    // Doubling puts 20 beats instead of 10 on the same 6 source seconds, which raises the clip's
    // own tempo from 100 to 200 BPM. Halving takes the same marker back to 10.
    controls.doubleButton->click();
    EXPECT_DOUBLE_EQ(synced->warp.markers[1].beat, 20.0);
    EXPECT_DOUBLE_EQ(controls.tempoField->value(), 200.0);
    controls.halfButton->click();
    EXPECT_DOUBLE_EQ(synced->warp.markers[1].beat, 10.0);
    EXPECT_EQ(f.host.stack.undoText(), QStringLiteral("Half Speed"));

    // Stretch modes: one step per change, none for the mode already on.
    const int steps = f.host.stack.count();
    controls.modeGroup->button(2)->click();
    EXPECT_EQ(synced->stretchMode, 2);
    EXPECT_EQ(f.host.stack.undoText(), QStringLiteral("Stretch Mode"));
    controls.modeGroup->button(2)->click();
    EXPECT_EQ(f.host.stack.count(), steps + 1);
}

// Follows one transposition through the switches. In tape mode it sits in repitchSemitones and
// changes the length; with the speed kept it sits in pitchSemitones and leaves the length alone.
// Each switch must move the whole amount across, so that the clip never sounds it twice or loses
// it.
TEST(ClipTimeEdits, SyncTempoAndKeepSpeed)
{
    ctltest::Fixture f;
    ClipData* tape = f.add(1, 0.0, 4.0, 0, silence(4.0, 8000));
    tape->repitchSemitones = 3.0;
    // Three semitones up play 2^(3/12) = 1.189 times as fast, so 4 s of sound last 3.364 s. The
    // fixture sets the untransposed length, so it has to be corrected by hand here.
    tape->clipLengthSeconds = 4.0 / std::pow(2.0, 3.0 / 12.0); // tape: faster and shorter
    ClipEditControls controls(f.view.get(), nullptr, 1);
    controls.setClipId(1);
    EXPECT_TRUE(controls.keepSpeedSwitch->isEnabled());
    EXPECT_FALSE(controls.keepSpeedSwitch->isChecked());

    controls.syncSwitch->click();
    EXPECT_TRUE(tape->warp.isActive());
    EXPECT_EQ(tape->stretchMode, 1);
    EXPECT_DOUBLE_EQ(tape->pitchSemitones, 3.0);
    EXPECT_DOUBLE_EQ(tape->repitchSemitones, 0.0);
    EXPECT_EQ(f.host.stack.undoText(), QStringLiteral("Sync Tempo On"));
    ASSERT_FALSE(f.host.statuses.isEmpty());
    EXPECT_TRUE(f.host.statuses.last().startsWith(QStringLiteral("Sync Tempo on: no steady beat found")));
    // Silence gives no tempo: the clip takes the song's, and keeps its speed from now on.
    EXPECT_NEAR(tape->warp.markers.last().beat, 120.0 * 4.0 / 60.0, 1e-9);
    // Eight beats at the song's 120 BPM last 4 s, so the clip gets back the length that the tape
    // transposition had taken from it.
    EXPECT_NEAR(tape->clipLengthSeconds, 4.0, 1e-3);
    EXPECT_FALSE(controls.keepSpeedSwitch->isEnabled());
    EXPECT_TRUE(controls.keepSpeedSwitch->isChecked());
    // Keep speed cannot be switched off while synced.
    const int steps = f.host.stack.count();
    // Calls the method itself, because the switch is disabled here and a click on a disabled
    // button does nothing. The refusal must leave no undo step.
    controls.setKeepSpeed(false);
    EXPECT_EQ(f.host.stack.count(), steps);
    EXPECT_TRUE(controls.keepSpeedSwitch->isChecked());
    // Markers, stretch mode and transposition were changed as one step, so a single undo brings
    // back the tape state.
    f.host.stack.undo();
    EXPECT_FALSE(tape->warp.on);
    EXPECT_DOUBLE_EQ(tape->repitchSemitones, 3.0);

    // Keep speed moves the whole transposition between tape and kept speed.
    tape->repitchSemitones = 5.0;
    tape->stretchMode = 0;
    // The two fields above were written straight into the clip, which the strip does not hear of.
    // Without this refresh the switch could still show an older state, and the click would toggle
    // from there.
    controls.refreshFromClip();
    controls.keepSpeedSwitch->click();
    EXPECT_EQ(tape->stretchMode, 1);
    EXPECT_DOUBLE_EQ(tape->pitchSemitones, 5.0);
    EXPECT_DOUBLE_EQ(tape->repitchSemitones, 0.0);
    EXPECT_EQ(f.host.stack.undoText(), QStringLiteral("Keep Speed On"));
    controls.keepSpeedSwitch->click();
    EXPECT_EQ(tape->stretchMode, 0);
    EXPECT_DOUBLE_EQ(tape->pitchSemitones, 0.0);
    EXPECT_DOUBLE_EQ(tape->repitchSemitones, 5.0);
    EXPECT_EQ(f.host.stack.undoText(), QStringLiteral("Keep Speed Off"));

    // The compact Reverse switch and the chip make the same one step.
    controls.reverseSwitch->click();
    EXPECT_TRUE(tape->reversed);
    // The click was on the switch, so a checked chip shows that both controls follow the clip's
    // one reversed flag.
    EXPECT_TRUE(controls.reverseChip->isChecked());
    EXPECT_EQ(f.host.stack.undoText(), QStringLiteral("Reverse Clip"));
}

TEST(ClipTimeEdits, WarpKnotsAndDetectionTexts)
{
    // The two points given below run at 2 beats per second. A knot between them is interpolated
    // (1.0 gives 2), and one outside continues the line (3.0 gives 6, -1.0 gives -2). 2.0005 lies
    // within 1 ms of a point and adds nothing, so its NAN is never compared.
    const struct {
        double x;
        int count;
        double beat;
    } knots[] = { { 1.0, 3, 2.0 }, { 3.0, 3, 6.0 }, { -1.0, 3, -2.0 }, { 2.0005, 2, NAN } };
    for (const auto& k : knots) {
        QList<WarpMarker> points { { 0.0, 0.0 }, { 2.0, 4.0 } };
        warpInsertKnot(points, k.x);
        ASSERT_EQ(points.size(), k.count) << k.x;
        if (k.count == 3) {
            // Reading the last entry works even for x = 1.0, which lies between the two points:
            // the new knot is appended, not sorted into place. Code that needs the points in order
            // has to sort them itself.
            EXPECT_DOUBLE_EQ(points.last().beat, k.beat) << k.x;
        }
    }
    QList<WarpMarker> none;
    // With no points to interpolate between, the knot is laid on 2 beats per second, so 1.5 s
    // becomes beat 3.
    warpInsertKnot(none, 1.5);
    EXPECT_DOUBLE_EQ(none[0].beat, 3.0);

    auto result = [](bool name, bool exact, double confidence) {
        beatgrid::BeatGridResult r;
        r.ok = true;
        r.bpm = 126.0;
        r.fromFileName = name;
        r.exactLoop = exact;
        r.loopBeats = 8;
        r.confidence = confidence;
        return r;
    };
    // The rows fix the order in which reasons win. A file name's tempo comes first, then an exact
    // loop length, both even at a confidence of 0.1. Confidence decides only when neither holds:
    // 0.29 still warns, 0.3 no longer does.
    const struct {
        beatgrid::BeatGridResult r;
        const char* reason;
    } texts[] = { { result(true, true, 0.9), "the file name's tempo, exact to the loop's 8 beats" },
                  { result(true, false, 0.1), "the file name's tempo, confirmed by the audio" },
                  { result(false, true, 0.1), "exact from the loop's length, 8 beats" },
                  { result(false, false, 0.29), "low confidence: if it plays at half or double speed, use /2 or x2" },
                  { result(false, false, 0.3), "from the audio" } };
    for (const auto& t : texts)
        EXPECT_EQ(tempoDetectionText(t.r), QStringLiteral("Tempo detected: 126.00 BPM (%1)").arg(t.reason));
}

TEST(ClipTimeEdits, MovingMarkersSnapsToTheSongGridAndKeepsOrder)
{
    Synced f;
    // The drop point is in clip seconds, the expected value in the clip's own beats. The clip
    // starts on song beat 4, so 1.13 s is song beat 4 + 2.26 = 6.26; snapping to quarter beats
    // gives 6.25, and taking off the 4 leaves 2.25.
    const struct {
        double source, clipTime;
        bool free;
        double beat;
    } moves[] = {
        { 2.0, 1.13, false, 2.25 },               // song beat 6.26 snaps to 6.25
        { 2.0, 1.13, true, 2.26 },                // free: exactly where dropped
        { 2.0, 0.2, false, 2.0 + 1.0 / 64.0 },    // never closer than 1/64 beat to its left neighbour
        { 1.0, 0.3, true, 0.6 },
        { 1.0, 7.9, true, 2.0 },                  // nor to its right one (now at 2 + 1/64)
    };
    // The rows build on one another and are not undone in between: the last one is stopped by the
    // place where the third left the marker at 2 s. Reordering them changes the expected beats.
    for (const auto& m : moves) {
        const int steps = f.host.stack.count();
        f.controls.moveBeatMarker(m.source, m.clipTime, m.free, true);
        EXPECT_NEAR(f.beatOf(m.source), m.beat, 1e-9) << m.source << " " << m.clipTime;
        EXPECT_EQ(f.host.stack.count(), steps + 1);
        EXPECT_EQ(f.host.stack.undoText(), QStringLiteral("Move Beat Marker"));
    }
    // The start marker stays where it is, and so does a drag that ends nowhere new.
    const int steps = f.host.stack.count();
    f.controls.moveBeatMarker(0.0, 3.0, true, true);
    EXPECT_DOUBLE_EQ(f.beatOf(0.0), 0.0);
    EXPECT_EQ(f.host.stack.count(), steps);
    // A drag is one step, whatever it passed through.
    f.controls.moveBeatMarker(8.0, 7.0, true, false);
    // The last argument tells whether the drag has ended. While it is false the marker follows the
    // mouse without a step of its own; the call with true closes the drag.
    f.controls.moveBeatMarker(8.0, 7.5, true, false);
    f.controls.moveBeatMarker(8.0, 6.5, true, true);
    EXPECT_EQ(f.host.stack.count(), steps + 1);
    // Undo returns to beat 16, where the marker was before the first of the three calls, and not
    // to one of the positions in between.
    f.host.stack.undo();
    EXPECT_DOUBLE_EQ(f.beatOf(8.0), 16.0);
}

TEST(ClipTimeEdits, AddDeleteQuantizeAndClearMarkers)
{
    Synced f;
    // The new marker takes the beat that the map already has there: between 2 s at beat 4 and 8 s
    // at beat 16 there are 2 beats per second, so 3 s is beat 6 and the playback stays as it was.
    f.controls.addBeatMarker(3.0);
    ASSERT_EQ(f.clip->warp.markers.size(), 5);
    EXPECT_DOUBLE_EQ(f.beatOf(3.0), 6.0); // no beat moves
    f.controls.addBeatMarker(3.0005);     // one lies within 1 ms already
    EXPECT_EQ(f.clip->warp.markers.size(), 5);
    f.controls.deleteBeatMarker(3.0);
    EXPECT_EQ(f.clip->warp.markers.size(), 4);
    f.controls.deleteBeatMarker(0.0); // the start marker cannot go
    EXPECT_EQ(f.clip->warp.markers.size(), 4);

    // Written directly and so without undo steps. Quantizing rounds on the song's grid: beat 2.1
    // is song beat 6.1 and goes to 6.0, while 4.2 is 8.2 and goes to 8.25.
    f.clip->warp.markers[1].beat = 2.1;
    f.clip->warp.markers[2].beat = 4.2;
    f.controls.quantizeBeatMarkers();
    EXPECT_DOUBLE_EQ(f.beatOf(1.0), 2.0);
    EXPECT_DOUBLE_EQ(f.beatOf(2.0), 4.25);
    // Clearing keeps the first and the last marker, because these two carry the clip's overall
    // tempo: 16 beats over 8 s.
    f.controls.clearBeatMarkers();
    ASSERT_EQ(f.clip->warp.markers.size(), 2);
    EXPECT_DOUBLE_EQ(f.clip->warp.markers[1].sourceSeconds, 8.0);
    EXPECT_DOUBLE_EQ(f.clip->warp.markers[1].beat, 16.0);

    // With two markers of which none sits at the window start, deleting one adds the start marker.
    f.clip->warp.markers = { { 1.0, 2.0 }, { 8.0, 16.0 } };
    f.controls.deleteBeatMarker(8.0);
    ASSERT_EQ(f.clip->warp.markers.size(), 2);
    EXPECT_DOUBLE_EQ(f.clip->warp.markers[0].sourceSeconds, 0.0);

    f.controls.syncFromHere(7.7); // less than half a second follows: nothing
    // The refused calls must be absent from this list: the second add, the deletion of the start
    // marker and the sync too close to the end.
    EXPECT_EQ(f.texts(), (QStringList { "Add Beat Marker", "Delete Beat Marker", "Quantize Beat Markers",
                                        "Clear Beat Markers", "Delete Beat Marker" }));
    for (int i = f.host.stack.count(); i > 0; --i)
        f.host.stack.undo();
    // The steps put back whole marker lists, so the last undo ends at the four markers of the
    // start, although some beats were overwritten directly in between.
    EXPECT_EQ(f.clip->warp.markers, (QList<WarpMarker> { { 0.0, 0.0 }, { 1.0, 2.0 }, { 2.0, 4.0 }, { 8.0, 16.0 } }));
}

// A search that finds nothing reports it and leaves clip and undo stack alone. That differs from
// switching Sync Tempo on, which falls back on the song's tempo.
TEST(ClipTimeEdits, SyncFromHereOnSilenceSaysSo)
{
    ctltest::Fixture f;
    ClipData* clip = f.add(1, 0.0, 6.0, 0, silence(6.0, 8000));
    clip->warp.on = true;
    clip->warp.markers = { { 0.0, 0.0 }, { 6.0, 12.0 } };
    ClipEditControls controls(f.view.get(), nullptr, 2);
    controls.setClipId(1);
    // Five seconds follow this marker, well over the half second that syncFromHere asks for, so
    // the search really runs and its failure is what gets reported.
    controls.syncFromHere(1.0);
    EXPECT_EQ(f.host.statuses, QStringList { "No steady beat found after this marker." });
    controls.detectTempo();
    EXPECT_EQ(f.host.statuses.last(), QStringLiteral("No steady beat found in this clip."));
    EXPECT_EQ(f.host.stack.count(), 0);
}

// Cropping changes the source window and must also move the clip, so that the sound that is left
// stays at its place in the song. How far it moves depends on direction and stretch.
TEST(ClipTimeEdits, CropKeepsTheAudioInPlace)
{
    ctltest::Fixture f;
    ClipData* back = f.add(1, 2.0, 4.0);
    back->clipLengthSeconds = 8.0;
    back->reversed = true;
    back->timeStretchRatio = 2.0;
    ClipData* fwd = f.add(2, 12.0, 4.0, 1);
    ClipEditControls controls(f.view.get(), nullptr, 2);
    int redraws = 0;
    controls.onChanged = [&] { ++redraws; };

    // Reversed: shortening the end moves the clip right by the removed time, stretched.
    controls.setClipId(1);
    // Cuts the last source second. Played backwards that second comes first and, stretched by 2,
    // lasts 2 s on the timeline, so the clip moves from 2 to 4.
    controls.applyClipRange(0.0, 3.0);
    EXPECT_DOUBLE_EQ(back->sourceWindowSeconds, 3.0);
    EXPECT_DOUBLE_EQ(back->timelinePositionSeconds, 4.0);
    ASSERT_EQ(f.texts(), QStringList { "Crop Clip" });
    const QUndoCommand* macro = f.host.stack.command(0);
    // Window and position are two commands inside one macro, so the user can undo the crop but
    // never just half of it.
    ASSERT_EQ(macro->childCount(), 2);
    EXPECT_EQ(macro->child(0)->text(), QStringLiteral("Crop Clip"));
    EXPECT_EQ(macro->child(1)->text(), QStringLiteral("Move Clip"));
    EXPECT_GT(redraws, 0);
    f.host.stack.undo();
    // The fixture sets no window length, so the undo has to bring back that untouched 0 and not
    // the 4 s of the file.
    EXPECT_DOUBLE_EQ(back->sourceWindowSeconds, 0.0);
    EXPECT_DOUBLE_EQ(back->timelinePositionSeconds, 2.0);
    f.host.stack.redo();
    EXPECT_DOUBLE_EQ(back->timelinePositionSeconds, 4.0);

    // Forwards: an end before start + 0.01 s gives exactly 0.01 s; the start moves the clip.
    controls.setClipId(2);
    // The end lies before the start, so it is set to 1.01. Cutting one second from the front of an
    // unstretched forward clip moves it by one second, from 12 to 13.
    controls.applyClipRange(1.0, 0.5);
    EXPECT_DOUBLE_EQ(fwd->sourceWindowStartSeconds, 1.0);
    EXPECT_NEAR(fwd->sourceWindowSeconds, 0.01, 1e-12);
    EXPECT_DOUBLE_EQ(fwd->timelinePositionSeconds, 13.0);
    // The same window again changes nothing.
    const int steps = f.host.stack.count();
    controls.applyClipRange(1.0, 1.01);
    EXPECT_EQ(f.host.stack.count(), steps);
}

// A split that cannot be done must say why and change nothing; one that is done counts as a single
// step, even with two cuts.
TEST(ClipTimeEdits, SplitTellsWhatItDid)
{
    ctltest::Fixture f;
    f.add(1, 0.0, 4.0);
    f.add(2, 6.0, 4.0, 1);
    ClipEditControls controls(f.view.get(), nullptr, 2);
    controls.setClipId(2);
    // Positions are seconds within the 4 s clip. 0.5 ms counts as its edge, and 3.99 would leave a
    // piece of 10 ms. Cutting at 1.0 and 2.5 gives pieces of 1, 1.5 and 1.5 s, so the view holds
    // four clips together with the untouched neighbour.
    const struct {
        double a, b;
        const char* status;
        int clips;
    } splits[] = {
        { 0.0005, 0.0, "That is the clip's own edge: nothing to split.", 2 },
        { 3.99, 0.0, "Too short to split there.", 2 },
        { 1.0, 2.5, "Split into 3 clips. This editor shows the first.", 4 },
    };
    for (const auto& s : splits) {
        const int steps = f.host.stack.count();
        controls.splitClip(s.a, s.b);
        EXPECT_EQ(f.host.statuses.last(), QString::fromLatin1(s.status));
        EXPECT_EQ(f.view->clipItems().size(), s.clips);
        EXPECT_EQ(f.host.stack.count(), steps + (s.clips > 2 ? 1 : 0));
    }
    EXPECT_EQ(f.host.stack.undoText(), QStringLiteral("Split Clip"));
    // The first piece keeps the old id, which is why an editor open on that id goes on showing it.
    EXPECT_DOUBLE_EQ(f.view->clipItemForId(2)->clip->clipLengthSeconds, 1.0);
    f.host.stack.undo();
    EXPECT_EQ(f.view->clipItems().size(), 2);
    EXPECT_DOUBLE_EQ(f.view->clipItemForId(2)->clip->clipLengthSeconds, 4.0);
}

TEST(ClipTimeEdits, DetectTempoOfARealLoop)
{
    if (!QFile::exists(QString::fromLatin1(kCompus)))
        GTEST_SKIP() << "sonic-pi-samples is not installed";
    const mf::DecodedAudio audio = mf::decodeAudioFile(QString::fromLatin1(kCompus));
    ASSERT_TRUE(audio.ok);
    ctltest::Fixture f;
    // The decoded samples are interleaved, so their number is divided by the channels first to get
    // frames, then by the rate.
    const double seconds = double(audio.samples.size()) / audio.channels / audio.sampleRate;
    ClipData* clip = f.add(1, 0.0, seconds, 0, morvellan::Pcm16Buffer::fromFloats(audio.samples), audio.channels,
                           audio.sampleRate);
    // Replaces the path and name that the fixture makes up. This name has no number in it, so the
    // tempo has to come from the loop's length, as the expected message says.
    clip->filePath = QString::fromLatin1(kCompus);
    clip->name = QStringLiteral("loop_compus");
    ClipEditControls controls(f.view.get(), nullptr, 2);
    controls.setClipId(1);
    controls.detectButton->click();
    ASSERT_FALSE(f.host.statuses.isEmpty());
    EXPECT_EQ(f.host.statuses.last(), QStringLiteral("Tempo detected: 148.00 BPM (exact from the loop's length, 16 beats)"));
    EXPECT_TRUE(clip->warp.isActive());
    EXPECT_NEAR(controls.tempoField->value(), 148.0, 1e-6);
    EXPECT_EQ(f.host.stack.undoText(), QStringLiteral("Detect Tempo"));
    f.host.stack.undo();
    EXPECT_FALSE(clip->warp.on);

    // From the second bar on, the same loop keeps its tempo.
    controls.detectTempo();
    // A quarter of a 16-beat loop is 4 beats, so the new start falls on a beat and three quarters
    // of the loop remain to be searched.
    controls.syncFromHere(clip->warp.markers.first().sourceSeconds + seconds / 4.0);
    EXPECT_EQ(f.host.stack.undoText(), QStringLiteral("Sync From Here"));
    EXPECT_TRUE(f.host.statuses.last().endsWith(QStringLiteral(" from this marker on")));
}

// Syncs a loop across a tempo change in the song, where one stretch factor for the whole clip
// would be wrong. The markers shown by the strip are compared with the song's tempo map and with
// the clip's own time map.
TEST(ClipTimeEdits, SyncTempoOfARealLoopAndItsMarkersWhereTheTimelinePlaysThem)
{
    if (!QFile::exists(QString::fromLatin1(kCompus)))
        GTEST_SKIP() << "sonic-pi-samples is not installed";
    const mf::DecodedAudio audio = mf::decodeAudioFile(QString::fromLatin1(kCompus));
    ASSERT_TRUE(audio.ok);
    ctltest::Fixture f;
    // 120 BPM up to beat 8 (4 s), 60 BPM from there.
    TimelineMarker slower;
    slower.id = 1;
    slower.beats = 8.0;
    slower.tempo = 60.0;
    // Has to come before the sync, since the clip's new length depends on the tempo change. The
    // clip starts at 2 s, on beat 4, so four beats are played before the song slows down.
    f.view->setMarkers({ slower });
    const double seconds = double(audio.samples.size()) / audio.channels / audio.sampleRate;
    ClipData* clip = f.add(1, 2.0, seconds, 0, morvellan::Pcm16Buffer::fromFloats(audio.samples), audio.channels,
                           audio.sampleRate);
    clip->filePath = QString::fromLatin1(kCompus);
    clip->name = QStringLiteral("loop_compus");
    ClipEditControls controls(f.view.get(), nullptr, 2);
    controls.setClipId(1);

    controls.syncSwitch->click();
    ASSERT_FALSE(f.host.statuses.isEmpty());
    EXPECT_EQ(f.host.statuses.last(),
              QStringLiteral("Sync Tempo on: the clip's tempo is 148.00 BPM, so it now plays in time with the song"));
    EXPECT_EQ(f.host.stack.undoText(), QStringLiteral("Sync Tempo On"));
    ASSERT_TRUE(clip->warp.isActive());
    ASSERT_EQ(clip->warp.markers.size(), 2);
    EXPECT_NEAR(clip->warp.markers[1].beat, 16.0, 1e-6); // the loop's 16 beats over the whole file
    EXPECT_NEAR(controls.tempoField->value(), 148.0, 1e-3);
    // Its 16 beats from beat 4 on: 2 s at 120 BPM, then 12 beats at 60.
    const double sixteen = 16.0 * 60.0 / 148.0;
    // 16 * seconds / sixteen is the file's length in beats. The first 4 take 2 s, the others a
    // second each: exactly 16 beats would give 2 + 12 = 14 s.
    EXPECT_NEAR(clip->clipLengthSeconds, 2.0 + (16.0 * seconds / sixteen - 4.0), 0.01);

    // A marker added in the slow part: every marker shows where the song reaches its beat.
    controls.addBeatMarker(5.0);
    ASSERT_EQ(clip->warp.markers.size(), 3);
    const TempoMap& song = f.view->tempoMap();
    const QList<ClipEditControls::MarkerInClipTime> shown = controls.markersInClipTime();
    ASSERT_EQ(shown.size(), 3);
    for (const ClipEditControls::MarkerInClipTime& m : shown) {
        const double beat = BeatMap::beatsAt(clip->warp.markers, m.sourceSeconds) - clip->warp.markers[0].beat;
        // For the marker at 5 s, 148 BPM gives beat 12.33, which is song beat 16.33. The song gets
        // there at 4 + 8.33 = 12.33 s, or 10.33 s into the clip.
        const double expected = song.secondsAt(song.beatsAt(2.0) + beat) - 2.0;
        // The end marker can fall a little past the clip's end through rounding, hence the cap at
        // the clip's length.
        EXPECT_NEAR(m.clipSeconds, std::min(expected, clip->clipLengthSeconds), 2e-3) << m.sourceSeconds;
        // The timeline's own map of clip time to source time agrees.
        EXPECT_NEAR(clip->sourceSecondsAt(m.clipSeconds), m.sourceSeconds, 2e-3) << m.sourceSeconds;
    }
    EXPECT_TRUE(shown[0].isAnchor);

    // Two undos, one for the added marker and one for the sync. The single redo further down
    // repeats just the sync, which must also bring back the longer clip.
    f.host.stack.undo();
    f.host.stack.undo();
    EXPECT_FALSE(clip->warp.on);
    EXPECT_NEAR(clip->clipLengthSeconds, seconds, 1e-6);
    f.host.stack.redo();
    EXPECT_TRUE(clip->warp.isActive());
    EXPECT_NEAR(clip->clipLengthSeconds, 2.0 + (16.0 * seconds / sixteen - 4.0), 0.01);
}

TEST(ClipTimeEdits, OnsetsAndTheBeatGridForTheCanvas)
{
    ctltest::Fixture f;
    ClipData* clip = f.add(1, 3.0, 4.0); // a click every half second
    const std::vector<double> onsets = clipOnsets(*clip);
    ASSERT_GE(onsets.size(), 6u);
    for (double t : onsets) {
        EXPECT_LT(std::abs(t - 0.5 * std::round(t / 0.5)), 0.03) << t; // seconds of the source, not frames
        // Rules out positions counted in frames: at 8000 Hz the second click would be at 4000.
        EXPECT_LE(t, 4.0);
    }
    EXPECT_EQ(clipOnsets(*clip), onsets);

    ClipEditControls controls(f.view.get(), nullptr, 2);
    // Asked before a clip is set, the grid must say that it is not valid instead of giving made-up
    // values.
    EXPECT_FALSE(controls.beatGrid().valid);
    controls.setClipId(1);
    const ClipEditControls::BeatGrid grid = controls.beatGrid();
    EXPECT_TRUE(grid.valid);
    EXPECT_DOUBLE_EQ(grid.clipStart, 3.0);
    EXPECT_DOUBLE_EQ(grid.tempo.bpmAt(10.0), 120.0);
    EXPECT_TRUE(controls.soundsInClipTime().isEmpty()); // nothing found for these samples yet
}
