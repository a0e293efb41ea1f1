// The audio edit memory, tempo sync, tempo follow's plan, handler and jobs, clip
// effect chains and the panels' lookups.
#include "AudioClipsFixtures.h"

#include "app/core/SettingsStore.h"
#include "ui/browser/FavouriteFolders.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <thread>

#include <cmath>

using audioclips::TempoFollowResult;
using morvellan::ClipData;

namespace {

// A clip with samples in memory only; the path is just a label and the file need not exist. The
// sample count is seconds times rate, so the defaults give 4000 samples.
ClipData audioClip(const QString& path, double seconds = 4.0, int rate = 1000)
{
    ClipData c;
    c.filePath = path;
    c.channels = 1;
    c.sampleRate = rate;
    c.sourceAudio = morvellan::Pcm16Buffer::fromFloats(std::vector<float>(std::size_t(seconds * rate), 0.1f));
    c.playingAudio = c.sourceAudio;
    c.clipLengthSeconds = seconds;
    return c;
}

// Beats every 0.5 s from `first`, then every 0.4 s from beat `change` on.
TempoFollowResult moving(double first, int beats, int change)
{
    TempoFollowResult r;
    r.ok = true;
    r.follow = true;
    // One pulse, at the first beat. It marks where sound begins, which a trim of the lead-in has
    // to stay ahead of.
    r.pulseTimes = { first };
    double t = first;
    for (int k = 0; k < beats; ++k) {
        r.beatTimes.append(t);
        // The gap after beat k depends on k, so beat `change` itself still ends a 0.5 s gap. With
        // first 1.0 and change 8, beat 8 lies at 5.0 s and beat 19 at 5.0 + 11 * 0.4 = 9.4 s.
        t += k < change ? 0.5 : 0.4;
    }
    // 60 / 0.5 is 120 BPM and 60 / 0.4 is 150. The second segment is added even when `change` lies
    // past the last beat, so callers that want a steady tempo replace the list.
    r.segments = { { 0, 120.0 }, { change, 150.0 } };
    // These three are fixed figures, not worked out from the beats. The harness test expects them
    // in its note.
    r.tempo = 132.0;
    r.lowestTempo = 119.6;
    r.highestTempo = 150.4;
    r.reason = QStringLiteral("the tempo moves");
    return r;
}

// Runs the event loop while it waits, because results handed to this thread arrive as events; a
// plain sleep would never see them. After 30 s it gives up and returns the condition's last value,
// so the caller fails instead of hanging.
bool waitFor(const std::function<bool()>& done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

} // namespace

// The memory holds one note per file, shared by the clips that play it. When the clip passed in
// has no edits, the note is taken from another edited clip of that file, and with none left it is
// removed.
TEST(AudioClipsMemory, EditChecksAndTheNoteFollowsTheEditedClip)
{
    ClipData plain;
    EXPECT_FALSE(audioclips::clipHasEdits(&plain));
    EXPECT_FALSE(audioclips::clipHasEdits(nullptr));
    struct Case {
        const char* what;
        std::function<void(ClipData&)> edit;
        bool edited;
    };
    // A difference of 1e-13 in the stretch ratio counts as rounding, while 0.01 is an edit. Pan is
    // not counted as an edit of the audio.
    const Case cases[] = {
        { "stretch a hair off 1", [](ClipData& c) { c.timeStretchRatio = 1.0000000000001; }, false },
        { "stretch", [](ClipData& c) { c.timeStretchRatio = 1.01; }, true },
        { "gain", [](ClipData& c) { c.gainDb = -1.0; }, true },
        { "trim", [](ClipData& c) { c.sourceWindowStartSeconds = 0.01; }, true },
        { "fade", [](ClipData& c) { c.fadeOutSeconds = 0.01; }, true },
        { "reverse", [](ClipData& c) { c.reversed = true; }, true },
        { "pan alone", [](ClipData& c) { c.pan = 0.5; }, false },
    };
    for (const Case& k : cases) {
        // A fresh clip for each case, so that one edit cannot make the next case pass.
        ClipData c;
        k.edit(c);
        EXPECT_EQ(audioclips::clipHasEdits(&c), k.edited) << k.what;
    }

    AudioClipsRig rig;
    ClipData* a = rig.place(audioClip(QStringLiteral("/m/loop.wav")));
    // The same file spelled with "/./". Both clips have to meet under the cleaned path, or the
    // hand-over below would find no second clip.
    ClipData* b = rig.place(audioClip(QStringLiteral("/m/./loop.wav")));
    a->gainDb = -4.0;
    audioclips::noteAudioEdit(rig.host, a);
    ASSERT_TRUE(rig.host.editMemory.contains(QStringLiteral("/m/loop.wav")));
    EXPECT_EQ(rig.host.editMemory.value(QStringLiteral("/m/loop.wav")).props.gainDb, -4.0);
    EXPECT_EQ(audioclips::audioClipForFile(rig.host, QStringLiteral("/m/loop.wav")), a);

    // Set before the first clip loses its gain, so that an edited clip of this file still exists
    // when the note is renewed.
    b->reversed = true;
    a->gainDb = 0.0;
    audioclips::noteAudioEdit(rig.host, a);
    EXPECT_TRUE(rig.host.editMemory.value(QStringLiteral("/m/loop.wav")).props.reversed) << "the other clip's sound";
    b->reversed = false;
    audioclips::noteAudioEdit(rig.host, b);
    // Neither clip is edited now. A note left behind would keep settings that no clip of the file
    // has.
    EXPECT_FALSE(rig.host.editMemory.contains(QStringLiteral("/m/loop.wav")));
    EXPECT_EQ(audioclips::audioClipForFile(rig.host, QStringLiteral("/m/loop.wav")), a) << "the first one without edits";
}

TEST(AudioClipsMemory, LoopTempoTextAndSyncTempoOnThroughUndo)
{
    struct Case {
        double bpm;
        const char* text;
    };
    // The tempo is rounded to one decimal and a trailing ".0" is dropped: 119.97 becomes 120.0 and
    // reads "120", while 119.9 keeps its decimal.
    for (const Case c : { Case { 119.97, "120" }, Case { 119.9, "119.9" }, Case { 128.0, "128" }, Case { 90.04, "90" } })
        EXPECT_EQ(audioclips::loopTempoText(c.bpm), QLatin1String(c.text)) << c.bpm;

    AudioClipsRig rig;
    ClipData* clip = rig.place(audioClip(QStringLiteral("/m/loop.wav"), 2.0));
    audioclips::warpClipToTempo(rig.host, clip);
    EXPECT_TRUE(clip->warp.isActive());
    EXPECT_EQ(clip->stretchMode, 1);
    EXPECT_EQ(rig.undo.undoText(), QStringLiteral("Sync Tempo On"));
    EXPECT_NEAR(clip->warp.markers.last().beat, 4.0, 1e-9) << "2 s at 120 BPM";
    // The second call finds the warp active and pushes nothing, so one undo is enough to turn it
    // off again.
    audioclips::warpClipToTempo(rig.host, clip);
    EXPECT_EQ(rig.undo.count(), 1) << "already warped";
    EXPECT_TRUE(clip->followsSongTempo);
    rig.undo.undo();
    EXPECT_FALSE(clip->warp.isActive());
    // The follow flag belongs to the same undo step as the warp. Were it left set, the clip would
    // claim to follow the tempo without any markers.
    EXPECT_FALSE(clip->followsSongTempo);
    rig.undo.redo();
    EXPECT_TRUE(clip->warp.isActive());
    EXPECT_TRUE(clip->followsSongTempo);
}

TEST(AudioClipsTempoFollow, PlanTrimsQuietLeadInsMovesToBarsAndMarksSegments)
{
    // Downbeat 1 s in, after a silent second: the trim is 2 ms short of it.
    const TempoFollowResult r = moving(1.0, 20, 8);
    audioclips::TempoFollowPlan p = audioclips::tempoFollowPlan(r, 3.0, true, 4);
    EXPECT_EQ(p.baseTempo, 120.0);
    // The first pulse is at 1.0 s and 2 ms are kept ahead of it, so 0.998 s are cut.
    EXPECT_NEAR(p.trim, 0.998, 1e-12);
    // Bars count from 0. The clip sits at 3.0 s, so its downbeat is at 3.002 s, which is 1.501
    // bars of 2 s.
    EXPECT_EQ(p.downbeatBar, 2); // 3.0 + 0.002 over 2 s bars rounds to 2
    // Bar 2 starts at 4.0 s. The clip starts 2 ms earlier, at 3.998 s, so that the downbeat and
    // not the clip's edge falls on the bar.
    EXPECT_NEAR(p.clipStart, 8 * 0.5 - 0.002, 1e-9);
    ASSERT_EQ(p.tempoPoints.size(), 1u);
    // Counted from the start of the song: two bars of 4 beats before the downbeat, then 8 beats to
    // the change of tempo.
    EXPECT_EQ(p.tempoPoints[0].beats, 8.0 + 8.0);
    EXPECT_EQ(p.tempoPoints[0].bpm, 150.0);
    ASSERT_EQ(p.warpMarkers.size(), 3);
    // Marker times count from the start of the file, trim or not. Beat 8 is therefore at 5.0 s
    // here, not at 4.002 s.
    EXPECT_NEAR(p.warpMarkers[1].sourceSeconds, 1.0 + 8 * 0.5, 1e-9);
    EXPECT_NEAR(p.warpMarkers[2].sourceSeconds, 1.0 + 8 * 0.5 + 11 * 0.4, 1e-9);
    // The last of the 20 beats has index 19, and the downbeat is on song beat 8, which makes 27.
    EXPECT_EQ(p.warpMarkers[2].beat, 8.0 + 19.0);

    // Dropped at 0 s with the downbeat on beat 2: moved a bar on, never before the song.
    TempoFollowResult late = moving(0.3, 20, 8);
    late.downbeatIndex = 2;
    // The downbeat is at 0.3 + 2 * 0.5 = 1.3 s, or 0.65 of a bar, and goes to bar 1 at 2.0 s. The
    // clip then starts at 2.0 - 1.3 = 0.7 s.
    p = audioclips::tempoFollowPlan(late, 0.0, false, 4);
    EXPECT_EQ(p.downbeatBar, 1);
    EXPECT_GE(p.clipStart, 0.0);
    // The message counts bars from 1, the plan's downbeatBar from 0: both mean the bar at 2.0 s.
    EXPECT_NEAR(p.clipStart + 0.3 + 2 * 0.5, 2.0, 1e-9) << "the downbeat lands on bar 2";

    // One segment: no tempo points, markers at the first and the last beat.
    TempoFollowResult steady = moving(0.0, 10, 99);
    // Replaces the list because moving() also added a segment at beat 99, far past these ten
    // beats.
    steady.segments = { { 0, 120.0 } };
    p = audioclips::tempoFollowPlan(steady, 0.0, false, 4);
    EXPECT_TRUE(p.tempoPoints.empty());
    ASSERT_EQ(p.warpMarkers.size(), 2);
    EXPECT_EQ(p.warpMarkers[1].beat, 9.0);

    // A default result is not marked ok, and such a result gives a plan without markers.
    TempoFollowResult failed;
    EXPECT_TRUE(audioclips::tempoFollowPlan(failed, 1.0, false, 4).warpMarkers.isEmpty());
}

// The environment variable answers the question in place of a user. Following changes project
// tempo, tempo points, warp and clip position together, so a single undo has to take all of them
// back.
TEST(AudioClipsTempoFollow, HarnessAnswerAppliesOneMacroThatUndoes)
{
    AudioClipsRig rig;
    // The project tempo lives in this variable. The host reads and writes it through the two
    // callbacks, so undo has to go through setProjectTempo to restore it.
    double tempo = 100.0;
    rig.host.projectTempo = [&] { return tempo; };
    rig.host.setProjectTempo = [&](double bpm) { tempo = bpm; };
    rig.host.harness = true;
    QStringList notes;
    rig.host.addHarnessNote = [&](const QString& line) { notes.append(line); };
    ClipData* clip = rig.place(audioClip(QStringLiteral("/m/song.wav"), 12.0));
    // An odd position off the bar lines. Following moves the clip, and undo has to return it to
    // exactly this value.
    clip->timelinePositionSeconds = 0.7;
    auto result = std::make_shared<TempoFollowResult>(moving(0.2, 20, 8));

    // "keep" goes first and must leave the undo stack empty. The count of 1 after the loop then
    // belongs to "follow" alone.
    for (const char* answer : { "keep", "follow" }) {
        qputenv("MORVELLAN_TEMPO_FOLLOW_ANSWER", answer);
        audioclips::onTempoFollowAnalysed(rig.host, result, clip->id, nullptr);
    }
    // The variable belongs to the whole process, so it is removed before it can answer for another
    // test.
    qunsetenv("MORVELLAN_TEMPO_FOLLOW_ANSWER");
    // The tempo and its range are the fixed figures from moving(). The zeros for drift and onsets
    // are fields that it leaves unset.
    EXPECT_EQ(notes.first(),
              QStringLiteral("tempo follow: the tempo moves (132.00 BPM, 119.6-150.4, drift 0 ms, onsets 0.0 -> 0.0, "
                             "2 markers, 0 ms)"));
    ASSERT_EQ(rig.undo.count(), 1) << "only the follow answer applied";
    EXPECT_EQ(rig.undo.undoText(), QStringLiteral("Follow the Song's Tempo"));
    // The project gets the first segment's tempo, not the overall 132. The step to 150 is then a
    // single tempo change.
    EXPECT_EQ(tempo, 120.0);
    EXPECT_EQ(rig.view->countTempoChanges(), 1);
    EXPECT_TRUE(clip->warp.isActive());
    EXPECT_EQ(rig.status(), QStringLiteral("The project's tempo now follows the song: 1 tempo changes, 120 to 150 BPM"));
    EXPECT_TRUE(notes.last().startsWith(QStringLiteral("tempo follow applied: base 120.000 BPM, 1 markers")));

    rig.undo.undo();
    EXPECT_EQ(tempo, 100.0);
    EXPECT_EQ(rig.view->countTempoChanges(), 0);
    EXPECT_FALSE(clip->warp.isActive());
    EXPECT_FALSE(clip->followsSongTempo);
    EXPECT_EQ(clip->timelinePositionSeconds, 0.7);
    rig.undo.redo();
    EXPECT_EQ(tempo, 120.0);
    EXPECT_TRUE(clip->warp.isActive());

    // Tempo changes now exist: a second result asks and applies nothing.
    qputenv("MORVELLAN_TEMPO_FOLLOW_ANSWER", "follow");
    // The redo above put the tempo change back, and this call depends on it. Even with "follow" as
    // the answer the stack must stay at one entry.
    audioclips::onTempoFollowAnalysed(rig.host, result, clip->id, nullptr);
    qunsetenv("MORVELLAN_TEMPO_FOLLOW_ANSWER");
    EXPECT_EQ(rig.undo.count(), 1);
}

// The analysis runs on a worker, and its result has to reach the thread that started it. The flag
// holds the worker back, so that the busy state can be checked without racing it.
TEST(AudioClipsTempoFollow, JobsReportOnTheGuiThreadOnceAndShutDownDropsResults)
{
    audioclips::TempoFollowJobs jobs;
    // One second of silence, then one second at 0.5. The sound starts where the made-up result has
    // its first pulse, so the lead-in before it is quiet.
    std::vector<float> quietThenLoud(2000, 0.0f);
    std::fill(quietThenLoud.begin() + 1000, quietThenLoud.end(), 0.5f);
    const auto audio = morvellan::Pcm16Buffer::fromFloats(quietThenLoud);
    std::atomic<bool> release { false };
    // Called on the worker thread, with the flag captured by reference. The flag has to be atomic,
    // and has to live until the job is over.
    auto analysis = [&](const std::vector<float>& mono, int) {
        while (!release.load())
            std::this_thread::yield();
        TempoFollowResult r = moving(1.0, 4, 99);
        r.segments = { { 0, 120.0 } };
        // Carries the number of mono samples back to the test in a field that is free here: 2000
        // for 2 s at 1000 Hz.
        r.analysisMs = double(mono.size());
        return r;
    };
    audioclips::TempoFollowResultPtr got;
    Qt::HANDLE thread = nullptr;
    ASSERT_TRUE(jobs.start(audio, 1, 1000, 7, analysis, [&](audioclips::TempoFollowResultPtr r, int id) {
        EXPECT_EQ(id, 7);
        got = r;
        thread = QThread::currentThreadId();
    }));
    EXPECT_TRUE(jobs.busy());
    // Refused while the first job is held. The empty callback is harmless because a refused start
    // has no result to deliver.
    EXPECT_FALSE(jobs.start(audio, 1, 1000, 8, analysis, nullptr)) << "one at a time";
    release = true;
    // The flag has been released, but the result still needs this thread's event loop to arrive.
    ASSERT_TRUE(waitFor([&] { return got != nullptr; }));
    EXPECT_EQ(thread, QThread::currentThreadId());
    EXPECT_FALSE(jobs.busy());
    EXPECT_EQ(got->analysisMs, 2000.0);
    // Neither moving() nor the analysis sets this flag; the job works it out from the samples and
    // the result.
    EXPECT_TRUE(got->quietLeadIn);

    // A job still running at shut-down is waited for and its result dropped.
    release = false;
    bool late = false;
    ASSERT_TRUE(jobs.start(audio, 1, 1000, 9, analysis, [&](audioclips::TempoFollowResultPtr, int) { late = true; }));
    // shutDown() blocks this thread until the worker ends, so the flag has to be released from
    // another one. The 50 ms give shutDown() time to start waiting first.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        release = true;
    });
    jobs.shutDown();
    releaser.join();
    // Delivers what may still be queued. Without it a result that was wrongly posted would go
    // unseen and the check below would prove nothing.
    QCoreApplication::processEvents();
    EXPECT_FALSE(late);
    EXPECT_FALSE(jobs.start(audio, 1, 1000, 10, analysis, nullptr)) << "no new job after shut-down";
}

TEST(AudioClipsEffects, ReorderAndRemoveRoundTripAndKeepTheFirstOwner)
{
    AudioClipsRig rig;
    int reconciles = 0;
    rig.host.reconcileClipEffects = [&] { ++reconciles; };
    ClipData* clip = rig.place(audioClip(QStringLiteral("/m/a.wav")));
    ClipData* other = rig.place(audioClip(QStringLiteral("/m/b.wav")));
    // Gives effect 11 to the other clip first. The chain set next also contains 11, and the
    // ownership must not move.
    audioclips::setClipEffects(rig.host, other->id, { { 11, QStringLiteral("Comp"), false } });
    const QList<morvellan::ClipEffectEntry> chain = { { 10, QStringLiteral("EQ"), false },
                                                      { 11, QStringLiteral("Comp"), false },
                                                      { 12, QStringLiteral("Delay"), true } };
    audioclips::setClipEffects(rig.host, clip->id, chain);
    EXPECT_EQ(rig.host.clipEffectOwners.value(11), other->id);
    EXPECT_EQ(rig.host.clipEffectOwners.value(10), clip->id);
    // One reconcile for each of the two setClipEffects calls. Setting a chain this way adds no
    // undo step, as the count of 0 further down shows.
    EXPECT_EQ(reconciles, 2);

    // Effect 10 is already first and 12 already last, and no entry has the id 99. These calls must
    // not leave empty steps on the undo stack.
    audioclips::moveClipEffect(rig.host, clip->id, 10, -1);
    audioclips::moveClipEffect(rig.host, clip->id, 12, +1);
    audioclips::moveClipEffect(rig.host, clip->id, 99, +1);
    audioclips::removeClipEffect(rig.host, clip->id, 99);
    EXPECT_EQ(rig.undo.count(), 0) << "past either end or unknown";

    // Swaps 10 with its neighbour: 10, 11, 12 becomes 11, 10, 12.
    audioclips::moveClipEffect(rig.host, clip->id, 10, +1);
    EXPECT_EQ(clip->clipEffects[1].instanceId, 10);
    EXPECT_EQ(rig.undo.undoText(), QStringLiteral("Reorder Clip Effects"));
    audioclips::removeClipEffect(rig.host, clip->id, 12);
    EXPECT_EQ(rig.undo.undoText(), QStringLiteral("Remove Delay from Clip"));
    EXPECT_EQ(clip->clipEffects.size(), 2);

    rig.undo.undo();
    rig.undo.undo();
    // Compares whole entries, so the removed Delay has to return in its old place with its name
    // and its flag.
    EXPECT_EQ(clip->clipEffects, chain);
    // Redoes the reorder only, so 11 is first again while 12 is still in the chain.
    rig.undo.redo();
    EXPECT_EQ(clip->clipEffects[0].instanceId, 11);
    EXPECT_EQ(rig.host.clipEffectOwners.value(11), other->id);
}

TEST(AudioClipsLookups, MediaUseFollowsCellsNotesAndPathSpelling)
{
    ClipData audio = audioClip(QStringLiteral("D:\\Loops\\Loop.wav"));
    ClipData pattern;
    pattern.kind = QStringLiteral("pattern");
    pattern.samplePath = QStringLiteral("/m/own.wav");
    morvellan::PatternStepLane lane;
    lane.assetPath = QStringLiteral("/m/hat.wav");
    // Both cells start switched off. A lane's sample counts as used only once one of its cells is
    // on.
    lane.steps = { morvellan::LaneStep {}, morvellan::LaneStep {} };
    pattern.stepLanes = { lane };
    // The list holds pointers, so the later changes to the pattern show in the same list.
    QList<ClipData*> clips = { &audio, &pattern };

    // Backslashes, the "." part and letter case all differ from the clip's own path. The drive
    // letter is what makes case irrelevant.
    EXPECT_TRUE(audioclips::isMediaPathUsed(clips, QStringLiteral("d:/loops/./LOOP.wav"))) << "a Windows path: any case";
    ClipData native = audioClip(QStringLiteral("/m/Kick.wav"));
    EXPECT_TRUE(audioclips::isMediaPathUsed({ &native }, QStringLiteral("/m//./Kick.wav")));
    EXPECT_FALSE(audioclips::isMediaPathUsed({ &native }, QStringLiteral("/m/kick.wav"))) << "native paths tell case apart";
    EXPECT_FALSE(audioclips::isMediaPathUsed(clips, QStringLiteral("/m/hat.wav"))) << "only off cells";
    EXPECT_FALSE(audioclips::isMediaPathUsed(clips, QStringLiteral("/m/own.wav"))) << "no notes";
    // One cell out of two is enough for the lane's sample, and a single note is enough for the
    // pattern's own.
    pattern.stepLanes[0].steps[1].on = true;
    pattern.midiNotes.append(morvellan::Note {});
    EXPECT_TRUE(audioclips::isMediaPathUsed(clips, QStringLiteral("/m/hat.wav")));
    EXPECT_TRUE(audioclips::isMediaPathUsed(clips, QStringLiteral("/m/own.wav")));

    const QStringList cells = audioclips::defaultHeaderCells();
    EXPECT_EQ(cells.size(), 15);
    EXPECT_EQ(cells.first(), QStringLiteral("transport.restart"));
    EXPECT_EQ(cells[4], QStringLiteral("separator"));
    EXPECT_EQ(cells.last(), QStringLiteral("tools"));
}

TEST(AudioClipsLookups, ColoursKeepTheLastTrackAndBackdropsCutNotesToTheClip)
{
    AudioClipsRig rig;
    ClipData a = audioClip(QStringLiteral("C:/Takes/Vox.wav"));
    // Track indexes count from 0, so index 2 takes the third colour, blue.
    a.trackIndex = 2;
    ClipData* placed = rig.place(a);
    const QList<QColor> colours = { Qt::red, Qt::green, Qt::blue };
    audioclips::MediaColours bin;
    // This lookup does more than read: it lets the object remember the file's colour while the
    // clip is still placed. The check after the removal needs it to come first.
    EXPECT_EQ(bin.colour(rig.view.get(), colours, QStringLiteral("c:\\takes\\.\\vox.wav")), QColor(Qt::blue));
    rig.view->removeClipById(placed->id);
    EXPECT_EQ(bin.colour(rig.view.get(), colours, QStringLiteral("C:/Takes/Vox.wav")), QColor(Qt::blue))
        << "the file keeps its last track's colour";
    // A file that was never placed gets a colour from its file name alone. Another folder, other
    // letter case, no timeline and an empty colour list must all give the same one.
    const QColor unplaced = bin.colour(rig.view.get(), colours, QStringLiteral("/m/never.wav"));
    EXPECT_EQ(unplaced, bin.colour(nullptr, {}, QStringLiteral("/other/NEVER.wav"))) << "by the name, any case";

    Automation::Lane lane;
    lane.laneId = 5;
    // The lane hangs below track 1, the track the pattern is put on. The backdrop is looked up by
    // lane and shows the clips of that parent track.
    lane.parentTrack = 1;
    ASSERT_TRUE(rig.view->addAutomationLaneWithId(lane));
    ClipData pattern;
    pattern.kind = QStringLiteral("pattern");
    pattern.name = QStringLiteral("Beat");
    pattern.trackIndex = 1;
    pattern.timelinePositionSeconds = 2.0;
    pattern.clipLengthSeconds = 2.0;
    pattern.patternOffsetSteps = 4.0; // the clip shows its pattern from step 4
    // Starts repeat over steps 0 to 19, so some notes cross the clip's left edge: one from step 3
    // to 5 is cut at step 4. Each pitch is used once, so the highest one seen tells how far the
    // notes were read.
    for (int i = 0; i < 5000; ++i) {
        morvellan::Note n;
        n.startStep = i % 20;
        n.lengthSteps = 2.0;
        n.note = 36 + i;
        pattern.midiNotes.append(n);
    }
    rig.place(pattern);
    const auto backdrop = audioclips::automationClipBackdrop(rig.view.get(), 5);
    ASSERT_EQ(backdrop.size(), 1);
    EXPECT_TRUE(backdrop[0].isPattern);
    EXPECT_EQ(backdrop[0].name, QStringLiteral("Beat"));
    int highest = 0;
    for (const audioclips::BackdropBar& bar : backdrop[0].bars) {
        EXPECT_GE(bar.from, 2.0);
        EXPECT_LE(bar.to, 4.0);
        // A note from step 0 to 2 ends before the clip's first shown step. It has to be left out,
        // not turned into a bar of no or negative length.
        EXPECT_LT(bar.from, bar.to);
        highest = std::max(highest, bar.pitch);
    }
    // The first 4000 notes have pitches 36 to 4035, so 4036 would already be one too many.
    EXPECT_LT(highest, 36 + 4000) << "only the first 4000 notes";
    EXPECT_TRUE(audioclips::automationClipBackdrop(rig.view.get(), 99).isEmpty());
}

TEST(AudioClipsLookups, DroppedSamplesCountAudioFilesAndArmingAnnouncesTheFile)
{
    AudioClipsRig rig;
    QStringList added;
    // Returns false for a path with "old" in it. The count in the status must not depend on this
    // answer.
    rig.host.addAssetFile = [&](const QString& p) {
        added.append(p);
        return !p.contains(QLatin1String("old"));
    };
    QString chopped;
    const auto chop = [&](const QString& p) { chopped = p; };
    // A single dropped audio file goes to the chop callback and is not added, so there is no
    // status text.
    audioclips::onStepSequencerSamplesDropped(rig.host, { QStringLiteral("/s/one.wav") }, chop);
    EXPECT_EQ(chopped, QStringLiteral("/s/one.wav"));
    EXPECT_TRUE(rig.statuses.isEmpty());
    audioclips::onStepSequencerSamplesDropped(
        rig.host, { "/s/a.wav", "/s/old.wav", "/s/notes.txt", "/s/b.flac" }, chop);
    // Two WAV files and one FLAC make 3. The text file is skipped, while old.wav counts although
    // addAssetFile returned false for it.
    EXPECT_EQ(rig.status(), QStringLiteral("Added 3 samples to the step sequencer"));
    // One audio file again, but two paths were dropped, so it is added and not chopped. The text
    // uses the singular.
    audioclips::onStepSequencerSamplesDropped(rig.host, { "/s/a.wav", "/s/notes.txt" }, chop);
    EXPECT_EQ(rig.status(), QStringLiteral("Added 1 sample to the step sequencer"));

    QString hint;
    audioclips::armAudioFileForPlacement(rig.host, QStringLiteral("/s/./Kick.wav"), [&](const QString& t) { hint = t; });
    // The armed path is stored cleaned, without the "/./", while the hint shows only the file
    // name.
    EXPECT_EQ(rig.host.armedSamplePath, QStringLiteral("/s/Kick.wav"));
    EXPECT_EQ(hint, QStringLiteral("Armed: Kick.wav - pencil-click the timeline to place"));
}

TEST(AudioClipsLookups, PinnedFolderAndLibraryFoldersGoThroughTheSettings)
{
    QTemporaryDir folder;
    QWidget parent;
    // The second argument stands where a folder dialog would be, so the test picks the folder
    // itself.
    audioclips::pinBrowserFolder(&parent, [&](QWidget*) { return folder.path(); });
    EXPECT_TRUE(favourites::favoriteFolders().contains(folder.path()));
    // Compared with the count taken here and not with 1, as other folders may already be pinned in
    // the settings.
    const int pinned = int(favourites::favoriteFolders().size());
    audioclips::pinBrowserFolder(&parent, [](QWidget*) { return QString(); });
    EXPECT_EQ(favourites::favoriteFolders().size(), pinned) << "a cancelled dialog pins nothing";

    EXPECT_TRUE(audioclips::libraryFolders().isEmpty());
    auto settings = app::openNativeSettings();
    favourites::storeLibraryFolderIn(*settings, folder.path());
    // Writes the pending change out, so that libraryFolders() can read it without relying on this
    // settings object.
    settings->sync();
    EXPECT_EQ(audioclips::libraryFolders(), QStringList { QDir::cleanPath(folder.path()) });
}
