// What a decoded file finishes beyond its clips: the effect chain saved beside
// it comes back with its clip as one step, a long recording goes to tempo
// follow, the sounds bin's thumbnail and the preview clip of a bin file.

#include "AudioLoadRig.h"

#include "plugins/load/NotLoadedReport.h"
#include "ui/mainwindow/audio/AudioClips.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/tracks/MixerHooks.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/mainwindow/project/ProjectLive.h"
#include "ui/timeline/ClipCommands.h"
#include "ui/mixer/MixerView.h"
#include "ui/timeline/AssetBinList.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineEditCommands.h"
#include "ui/timeline/TimelineView.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QUndoStack>

#include <algorithm>
#include <atomic>

using loadrig::clipsOfFile;
using loadrig::settle;
using loadrig::waitFor;
using loadrig::waitForLoads;
using morvellan::ClipData;

namespace {

// Returns the window's mixer view, making one parented to the window if there is none yet. It can
// be called again on the same window, since both the view and its undo hooks are set up on first
// need.
MixerView* mixerWithUndo(MainWindow& w)
{
    if (!w.mixerViewWidget)
        w.mixerViewWidget = new MixerView(&w);
    MixerView* mixer = w.mixerViewWidget.data();
    // insertLayoutHook doubles as the sign that the undo hooks are in place, so a mixer that
    // already has them is not hooked a second time.
    if (!mixer->insertLayoutHook)
        installMixerUndoHooks(mixer, w.undoStack, {});
    // Counts every positive id as a live plugin, so the made-up ids the tests hand out pass
    // without a real plugin behind them.
    mixer->pluginLiveHook = [](int id) { return id > 0; };
    return mixer;
}

// Writes a chain file at the path effectChainSidecarPath gives for the audio, with one insert per
// name in the order given. Returns false if the file can't be opened or nothing was written, so
// callers assert on it before relying on the chain.
bool writeSidecar(const QString& audio, const QStringList& names)
{
    // The inserts share one stockUid and differ in their label alone, which is why the tests
    // compare labels to tell the effects and their order apart.
    QJsonArray inserts;
    for (const QString& n : names)
        inserts.append(QJsonObject { { "stockUid", "morvellan.dynamiceq" }, { "label", n } });
    QFile f(effectChainSidecarPath(audio));
    return f.open(QIODevice::WriteOnly)
        && f.write(QJsonDocument(QJsonObject { { "kind", "morvellan.audiofx" }, { "schema", 29 },
                                               { "inserts", inserts } })
                       .toJson())
        > 0;
}

// Drops the ids and keeps the strip's insert order. The index counts from zero: strip 1 here is
// the one messages call "Strip 2".
QStringList insertLabels(MixerView* mixer, int strip)
{
    QStringList out;
    for (const auto& [id, name] : mixer->insertNames(strip))
        out << name;
    return out;
}

// Beats every 0.5 s from 0.2 s, then every 0.4 s from beat 8.
audioclips::TempoFollowResult movingTempo()
{
    audioclips::TempoFollowResult r;
    r.ok = true;
    r.follow = true;
    // The first pulse is the first beat, so both start at 0.2 s.
    r.pulseTimes = { 0.2 };
    double t = 0.2;
    for (int k = 0; k < 40; ++k) {
        // The time is stored before it advances, so beat k is set by the k steps before it. Eight
        // steps of 0.5 s put beat 8 at 4.2 s, and the 0.4 s steps start from there; beat 39, the
        // last, falls at 16.6 s.
        r.beatTimes.append(t);
        t += k < 8 ? 0.5 : 0.4;
    }
    // The segments must agree with the beat times above: 60 / 0.5 is 120 BPM from beat 0, and 60 /
    // 0.4 is 150 BPM from beat 8.
    r.segments = { { 0, 120.0 }, { 8, 150.0 } };
    r.tempo = 132.0;
    r.lowestTempo = 119.6;
    r.highestTempo = 150.4;
    // The reason and the tempo of 132 both turn up in the harness note that the analysis test
    // looks for.
    r.reason = QStringLiteral("the tempo moves");
    return r;
}

/** An audio clip on the timeline of `seconds` of samples at 1000 Hz, as one "Add Clip" step. */
ClipData* longClip(MainWindow& w, double seconds)
{
    ClipData c;
    c.kind = QStringLiteral("audio");
    c.filePath = QStringLiteral("/m/song.wav");
    c.channels = 1;
    c.sampleRate = 1000;
    // The low rate keeps a minute of sound small: 61 s is 61000 mono samples. The level is
    // constant, as the tests using this clip replace the analysis and never look at the sound.
    c.sourceAudio = morvellan::Pcm16Buffer::fromFloats(std::vector<float>(std::size_t(seconds * 1000), 0.1f));
    c.playingAudio = c.sourceAudio;
    c.clipLengthSeconds = seconds;
    // Goes through the timeline command rather than adding the clip by hand, so the undo stack
    // holds the step. The returned pointer is the timeline item's clip, not the local one, and is
    // null if no item was made.
    ClipItem* item = commandclips::recreate(w.timeline, c);
    return item ? item->clip : nullptr;
}

// Matches the start of a note, not the whole line, so a test can leave out the changing tail.
// "tempo follow: " and "tempo follow applied: " stay distinct because they part before the colon.
bool hasNote(const MainWindow& w, const QString& start)
{
    for (const QString& line : w.harnessNotes)
        if (line.startsWith(start))
            return true;
    return false;
}

} // namespace

TEST(WindowAudioLoadFollowUps, ASavedEffectChainComesBackWithItsPlacedClipAsOneStep)
{
    loadrig::Rig rig;
    MainWindow& w = *rig.w;
    MixerView* mixer = mixerWithUndo(w);
    // Ids are handed out from 70 upwards, so the counter also tells how many effects were created.
    // Two effects take 70 and 71 and leave it at 72.
    int next = 70;
    w.sidecarPluginCreator = [&next](const QJsonObject&) { return next++; };
    const QString wav = rig.file(QStringLiteral("loop.wav"));
    ASSERT_TRUE(loadrig::writeTone(wav, 0.5));
    ASSERT_TRUE(writeSidecar(wav, { QStringLiteral("EQ"), QStringLiteral("Comp") }));
    const QString plain = rig.file(QStringLiteral("plain.wav"));
    ASSERT_TRUE(loadrig::writeTone(plain, 0.5));
    // Later counts are relative to this, so steps already on the stack don't matter.
    const int before = w.undoStack->count();

    // Placed once the file arrives: the chain and the clip are one step.
    EXPECT_EQ(w.requestAudioPlacement(wav, 1, 0.0, false, false), nullptr);
    // The null returned above means the placement is pending: the file isn't decoded yet, so
    // neither clip nor chain may show.
    EXPECT_TRUE(insertLabels(mixer, 1).isEmpty()) << "nothing happens before the clip lands";
    ASSERT_TRUE(waitForLoads(w));
    settle();
    ASSERT_EQ(clipsOfFile(w, wav).size(), 1);
    EXPECT_EQ(insertLabels(mixer, 1), (QStringList { "EQ", "Comp" }));
    EXPECT_EQ(w.lastToast, QStringLiteral("Restored 2 effects onto Strip 2"));
    // One step more, not two or three: restoring the two effects must not push entries of its own
    // beside the clip's.
    EXPECT_EQ(w.undoStack->count(), before + 1);
    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Add Clip"));

    // A single undo has to take both the clip and its effects away, and a single redo has to bring
    // both back with the effects in their saved order.
    w.undoStack->undo();
    EXPECT_TRUE(clipsOfFile(w, wav).isEmpty());
    EXPECT_TRUE(insertLabels(mixer, 1).isEmpty());
    w.undoStack->redo();
    EXPECT_EQ(clipsOfFile(w, wav).size(), 1);
    EXPECT_EQ(insertLabels(mixer, 1), (QStringList { "EQ", "Comp" }));

    // Decoded now: placed at once; the strip has effects, so the chain stays out.
    w.lastToast.clear();
    // A non-null result means the clip was placed within the call, so no wait is needed before the
    // checks that follow.
    ASSERT_NE(w.requestAudioPlacement(wav, 1, 2.0, false, false), nullptr);
    EXPECT_EQ(insertLabels(mixer, 1), (QStringList { "EQ", "Comp" }));
    EXPECT_EQ(w.lastToast, QStringLiteral("Strip 2 already has effects - dropped the audio without its saved chain."));
    // The clip is still an undo step of its own even though its chain was refused.
    EXPECT_EQ(w.undoStack->count(), before + 2);

    // A file without a chain places as before, strip untouched.
    EXPECT_EQ(w.requestAudioPlacement(plain, 3, 0.0, false, false), nullptr);
    ASSERT_TRUE(waitForLoads(w));
    settle();
    EXPECT_EQ(clipsOfFile(w, plain).size(), 1);
    EXPECT_TRUE(insertLabels(mixer, 3).isEmpty());
    EXPECT_EQ(w.undoStack->count(), before + 3);
    // Still 72 after the redo, the refused chain and the plain file, so none of them asked the
    // creator for another effect.
    EXPECT_EQ(next, 72) << "each chain effect was made once";
}

TEST(WindowAudioLoadFollowUps, ALongPlacedRecordingIsAnalysedAndTheHarnessAnswerFollows)
{
    loadrig::Rig rig;
    MainWindow& w = *rig.w;
    w.headlessRender = true;
    // These are atomic because the analysis is run as a background job while the test thread waits
    // for its note.
    std::atomic<int> calls { 0 };
    std::atomic<std::size_t> seen { 0 };
    w.tempoFollowAnalysis = [&](const std::vector<float>& mono, int rate) {
        ++calls;
        // Packs two facts into one number: frames in the lower six digits, rate above them. 61000
        // frames at 1000 Hz give 1000061000. This works while a clip has fewer than a million
        // frames.
        seen = mono.size() + std::size_t(rate) * 1000000u;
        return movingTempo();
    };
    // Set before the first request so the answer is there whenever the analysis ends, and left set
    // until the applied note has been seen.
    qputenv("MORVELLAN_TEMPO_FOLLOW_ANSWER", "follow");
    ClipData* clip = longClip(w, 61.0);
    ASSERT_NE(clip, nullptr);
    w.considerTempoFollow(clip, clip->timelinePositionSeconds);
    w.considerTempoFollow(clip, clip->timelinePositionSeconds); // one analysis at a time
    // An EXPECT rather than an ASSERT, so that a timeout still reaches the line that unsets the
    // variable and the answer doesn't leak into later tests.
    EXPECT_TRUE(waitFor([&w] { return hasNote(w, QStringLiteral("tempo follow applied: ")); }));
    qunsetenv("MORVELLAN_TEMPO_FOLLOW_ANSWER");
    // Two requests were made for the same clip, yet the analysis ran once.
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(seen.load(), 61000u + 1000u * 1000000u) << "the clip's mono frames at its rate";
    EXPECT_TRUE(hasNote(w, QStringLiteral("tempo follow: the tempo moves (132.00 BPM")));
    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Follow the Song's Tempo"));
    // The warp is what following the tempo leaves on the clip, so it shows whether the step is
    // applied, undone or redone.
    EXPECT_TRUE(clip->warp.isActive());
    w.undoStack->undo();
    EXPECT_FALSE(clip->warp.isActive());
    w.undoStack->redo();
    EXPECT_TRUE(clip->warp.isActive());
}

TEST(WindowAudioLoadFollowUps, OnlyALongClipOfASongWithOneTempoIn44IsAnalysed)
{
    struct Case {
        const char* what;
        double seconds;
        int numerator;
        bool recording;
        bool tempoMarker;
        bool prompt;
        bool analysed;
    };
    // The first two rows pin the length limit: 60 s is long enough and 59.9 s is not. The other
    // rows use 90 s, well past the limit, and change one condition each, so a refusal can come
    // from that condition alone.
    const Case cases[] = {
        { "60 s", 60.0, 4, false, false, false, true },
        { "59.9 s", 59.9, 4, false, false, false, false },
        { "3/4", 90.0, 3, false, false, false, false },
        { "recording", 90.0, 4, true, false, false, false },
        { "a tempo marker", 90.0, 4, false, true, false, false },
        { "a prompt showing", 90.0, 4, false, false, true, false },
    };
    for (const Case& c : cases) {
        // A new window for each case keeps markers, flags and clips of one row from deciding the
        // next.
        loadrig::Rig rig;
        MainWindow& w = *rig.w;
        // A plain int is enough here, because it is read after the jobs have been waited for.
        int calls = 0;
        w.tempoFollowAnalysis = [&calls](const std::vector<float>&, int) {
            ++calls;
            return audioclips::TempoFollowResult {};
        };
        w.songMetreNumerator = c.numerator;
        w.recordingAudio = c.recording;
        if (c.tempoMarker) {
            // The marker carries its own tempo, 100 BPM at beat 8, so the song no longer has a
            // single one.
            TimelineMarker m;
            m.id = 1;
            m.beats = 8.0;
            m.tempo = 100.0;
            w.timeline->setMarkers({ m });
        }
        // Never shown: it is enough that the window's prompt pointer is set.
        QWidget prompt;
        if (c.prompt)
            w.tempoFollowPrompt = &prompt;
        ClipData* clip = longClip(w, c.seconds);
        ASSERT_NE(clip, nullptr) << c.what;
        w.considerTempoFollow(clip, 0.0);
        // A refused clip may leave no job runner at all, hence the null check. Where there is one,
        // it must finish before the calls are counted, or an analysis still running would be
        // missed.
        if (w.tempoFollowJobs) {
            EXPECT_TRUE(w.tempoFollowJobs->waitForDone(30000)) << c.what;
        }
        settle();
        EXPECT_EQ(calls, c.analysed ? 1 : 0) << c.what;
        // Cleared so that the window isn't torn down in a recording state.
        w.recordingAudio = false;
    }
}

TEST(WindowAudioLoadFollowUps, ADroppedLongFileReachesTheAnalysisOfThisBuildOnArrival)
{
    loadrig::Rig rig;
    MainWindow& w = *rig.w;
    w.headlessRender = true;
    const QString wav = rig.file(QStringLiteral("song.wav"));
    // 61 s puts the file just past the 60 s limit. tempoFollowAnalysis is left unset, so the
    // window's own analysis gives the answer.
    ASSERT_TRUE(loadrig::writeTone(wav, 61.0, 8000));
    w.placeAudioAndFollow(wav, 0, 0.0, false);
    // The file isn't decoded yet, so its path is noted for a check on arrival. The set is keyed by
    // the cleaned path, not the one passed in.
    EXPECT_TRUE(w.audioClips().followCheck.contains(QDir::cleanPath(wav)));
    ASSERT_TRUE(waitForLoads(w));
    EXPECT_TRUE(waitFor([&w] { return hasNote(w, QStringLiteral("tempo follow: ")); }));
    // A steady tone has no beats to find. What matters is that the analysis was reached and its
    // answer was noted.
    EXPECT_TRUE(hasNote(w, QStringLiteral("tempo follow: no tempo found"))) << w.harnessNotes.join('\n').toStdString();
    // The path is taken out once its check has been made, so a later arrival of the file doesn't
    // ask again.
    EXPECT_TRUE(w.audioClips().followCheck.isEmpty());
    EXPECT_EQ(clipsOfFile(w, wav).size(), 1);
    EXPECT_FALSE(w.tempoFollowJobs->busy());
}

TEST(WindowAudioLoadFollowUps, ThumbnailsComeFromThePeaksAndPreviewClipsFollowTheRememberedEdit)
{
    loadrig::Rig rig;
    MainWindow& w = *rig.w;
    const QString wav = rig.file(QStringLiteral("pad.wav"));
    ASSERT_TRUE(loadrig::writeTone(wav, 2.0));
    // The window's maps are keyed by the cleaned path, while its methods are called with the path
    // as given.
    const QString clean = QDir::cleanPath(wav);
    EXPECT_TRUE(w.assetWaveThumb(wav).isEmpty()) << "nothing before the file arrives";
    EXPECT_EQ(w.ensureAssetPreviewClip(wav), nullptr);

    // A remembered edit of the file that no timeline clip plays: its preview clip is made on arrival.
    morvellan::AudioEditNote note;
    // The note has to be in the edit memory before the file is added, because the arrival is what
    // looks it up.
    note.props.gainDb = -6.0;
    note.props.sourceWindowStartSeconds = 0.5;
    w.audioClips().editMemory.insert(clean, note);
    ASSERT_TRUE(w.addAssetFile(wav, false));
    ASSERT_TRUE(waitForLoads(w));
    settle();

    const QVector<float>& thumb = w.assetWaveThumb(wav);
    ASSERT_EQ(thumb.size(), 220);
    // The tone peaks at about a quarter of full scale, and the thumbnail keeps that level instead
    // of stretching it to fill the height.
    EXPECT_NEAR(*std::max_element(thumb.begin(), thumb.end()), 0.25f, 0.02f);
    EXPECT_GT(*std::min_element(thumb.begin(), thumb.end()), 0.2f) << "a steady tone fills every value";
    EXPECT_TRUE(w.assetWaveThumbs.contains(clean));

    ASSERT_TRUE(w.assetPreviewClips.contains(clean));
    ClipData* preview = w.assetPreviewClips.value(clean).get();
    EXPECT_DOUBLE_EQ(preview->gainDb, -6.0);
    EXPECT_DOUBLE_EQ(preview->sourceWindowStartSeconds, 0.5);
    // All of the 2 s are kept, 88200 samples, although the window starts at 0.5 s: the edit moves
    // the window and doesn't cut the source.
    EXPECT_EQ(preview->sourceAudio.samples().size(), 88200u);
    EXPECT_FALSE(w.timeline->clips.contains(preview)) << "it belongs to no track";
    // The item can be found by its id, yet it is hidden and left out of both the clip list and the
    // item list, so code that walks the timeline doesn't meet it.
    ClipItem* item = w.timeline->clipItemForId(preview->id);
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->isVisible());
    EXPECT_FALSE(w.timeline->clipItems().contains(item));
    EXPECT_EQ(w.ensureAssetPreviewClip(wav), preview) << "one per file, kept";

    // The file arrives again: its thumbnail is made anew from the new peaks.
    w.onAudioLoaded(clean, w.audioClips().decodedAudio.value(clean));
    // Arrival just drops the cached thumbnail; the next request builds it again.
    EXPECT_FALSE(w.assetWaveThumbs.contains(clean));
    EXPECT_EQ(w.assetWaveThumb(wav).size(), 220);

    // The file's bin row goes: so does its thumbnail.
    ASSERT_TRUE(w.assetWaveThumbs.contains(clean));
    // Runs from the last row to the first because taking a row shifts those after it. takeItem
    // hands the item over to the caller, so it has to be deleted here.
    for (int row = w.assetList->count() - 1; row >= 0; --row)
        if (QDir::cleanPath(w.assetList->item(row)->data(AssetBinList::PathRole).toString()) == clean)
            delete w.assetList->takeItem(row);
    EXPECT_FALSE(w.assetWaveThumbs.contains(clean));
}

TEST(WindowAudioLoadFollowUps, APreviewClipIsNotMadeWhileATimelineClipPlaysTheRememberedEdit)
{
    loadrig::Rig rig;
    MainWindow& w = *rig.w;
    const QString wav = rig.file(QStringLiteral("hat.wav"));
    ASSERT_TRUE(loadrig::writeTone(wav, 1.0));
    const QString clean = QDir::cleanPath(wav);
    EXPECT_EQ(w.requestAudioPlacement(wav, 0, 0.0, false, false), nullptr);
    ASSERT_TRUE(waitForLoads(w));
    settle();
    ASSERT_EQ(clipsOfFile(w, wav).size(), 1);
    ClipData* placed = clipsOfFile(w, wav).first();
    // The gain is changed before the capture, so the note and the placed clip hold the same edit
    // and a preview would add nothing.
    placed->gainDb = -3.0;
    morvellan::AudioEditNote note;
    note.props = morvellan::ClipProps::capture(*placed);
    w.audioClips().editMemory.insert(clean, note);
    w.refreshAssetPreviewClip(wav);
    EXPECT_FALSE(w.assetPreviewClips.contains(clean));

    // The timeline clip sounds different now: the remembered edit gets its preview.
    placed->gainDb = 0.0;
    w.refreshAssetPreviewClip(wav);
    ASSERT_TRUE(w.assetPreviewClips.contains(clean));
    // The gain comes from the note, -3 dB, not from the timeline clip, which is now at 0 dB.
    EXPECT_DOUBLE_EQ(w.assetPreviewClips.value(clean)->gainDb, -3.0);
}

TEST(WindowAudioLoadFollowUps, AFileOfAPatternSampleSlotRepublishesTheSequencerOnArrival)
{
    loadrig::Rig rig;
    MainWindow& w = *rig.w;
    const QString slotted = rig.file(QStringLiteral("slotted.wav"));
    const QString other = rig.file(QStringLiteral("other.wav"));
    ASSERT_TRUE(loadrig::writeTone(slotted, 0.5));
    ASSERT_TRUE(loadrig::writeTone(other, 0.5));
    // Reports every upload as successful, so the slot can be filled without a sound engine.
    patternclips::setSampleUploader(w, [](int, const AudioFile&) { return true; });
    ClipData owner;
    owner.kind = QStringLiteral("pattern");
    owner.samplePath = slotted;
    // Claiming the slot is what ties the file to a pattern; the owner clip itself is never put on
    // the timeline.
    ASSERT_GE(patternclips::patternSampleSlot(w, &owner), 64);

    struct Case {
        QString path;
        bool republished;
    };
    // The unrelated file goes first as the control: its arrival must leave the sequencer alone.
    for (const Case& c : { Case { other, false }, Case { slotted, true } }) {
        const int before = w.sequencerSnapshots;
        w.ensureAudioLoaded(c.path);
        ASSERT_TRUE(waitForLoads(w));
        ASSERT_TRUE(w.audioClips().decodedAudio.contains(QDir::cleanPath(c.path)));
        // Checks for growth rather than an exact count, so publishing more than once for an
        // arrival is accepted.
        EXPECT_EQ(w.sequencerSnapshots > before, c.republished) << c.path.toStdString();
    }
}

TEST(WindowAudioLoadFollowUps, TheSoundsBinPaintsEachFileFromItsThumbnail)
{
    loadrig::Rig rig;
    MainWindow& w = *rig.w;
    const QString wav = rig.file(QStringLiteral("loop.wav"));
    ASSERT_TRUE(loadrig::writeTone(wav, 2.0));
    const QString clean = QDir::cleanPath(wav);
    ASSERT_TRUE(w.addAssetFile(wav, false));
    ASSERT_TRUE(waitForLoads(w));
    settle();
    // The window is shown and sized first, so that the list has a real layout when the row's
    // rectangle is read.
    w.resize(1400, 900);
    w.show();
    settle();
    AssetBinList* bin = w.assetList.data();
    ASSERT_NE(bin, nullptr);
    bin->resize(260, 160);
    QListWidgetItem* row = nullptr;
    for (int r = 0; r < bin->count(); ++r)
        if (QDir::cleanPath(bin->item(r)->data(AssetBinList::PathRole).toString()) == clean)
            row = bin->item(r);
    ASSERT_NE(row, nullptr);
    const QRect rowRect = bin->visualItemRect(row);
    ASSERT_FALSE(rowRect.isEmpty());

    // Emptied so that the grab has to make the thumbnail itself; an entry left from earlier would
    // hide a row that paints without asking for one.
    w.assetWaveThumbs.clear();
    const QImage painted = bin->viewport()->grab().toImage();
    EXPECT_TRUE(w.assetWaveThumbs.contains(clean)) << "painting the row makes the thumbnail";
    EXPECT_EQ(w.sampleDurationText(wav), QStringLiteral("2.0s")) << "the length comes from the decoded file";
    const QString artefacts = QStringLiteral(UI_ARTEFACT_DIR);
    QDir().mkpath(artefacts);
    EXPECT_TRUE(painted.save(artefacts + QStringLiteral("/sounds_bin_thumbnail.png")));

    // The same row with a silent thumbnail: only its lower half (the waveform) changes.
    const QVector<float> made = w.assetWaveThumbs.value(clean);
    // A flat thumbnail is stored rather than none, since a missing one would be rebuilt during the
    // paint. The real one goes back after the grab.
    w.assetWaveThumbs.insert(clean, QVector<float>(220, 0.0f));
    const QImage bare = bin->viewport()->grab().toImage();
    w.assetWaveThumbs.insert(clean, made);
    ASSERT_EQ(painted.size(), bare.size());
    const qreal dpr = painted.devicePixelRatio();
    int upper = 0;
    int lower = 0;
    for (int y = int(rowRect.top() * dpr); y < int(rowRect.bottom() * dpr); ++y)
        for (int x = int(rowRect.left() * dpr); x < int(rowRect.right() * dpr); ++x)
            if (painted.pixel(x, y) != bare.pixel(x, y))
                ++(y < rowRect.center().y() * dpr ? upper : lower);
    EXPECT_EQ(upper, 0) << "the name line stays";
    EXPECT_GT(lower, 200) << "the waveform is drawn";

    // A louder file gets a taller waveform once it arrives again.
    AudioFile louder = w.audioClips().decodedAudio.value(clean);
    // Tripled as int and clamped before narrowing, so a loud sample can't wrap round to the
    // opposite sign. The tone goes from about 0.25 to 0.75 and stays below the clamp.
    for (std::int16_t& s : louder.samples)
        s = std::int16_t(std::clamp(int(s) * 3, -32767, 32767));
    w.onAudioLoaded(clean, louder);
    EXPECT_FALSE(w.assetWaveThumbs.contains(clean));
    const QImage loud = bin->viewport()->grab().toImage();
    int louderLower = 0;
    // Compared with the same bare image as before, and from the row's middle down, so both counts
    // measure the waveform alone.
    for (int y = int(rowRect.center().y() * dpr); y < int(rowRect.bottom() * dpr); ++y)
        for (int x = int(rowRect.left() * dpr); x < int(rowRect.right() * dpr); ++x)
            if (loud.pixel(x, y) != bare.pixel(x, y))
                ++louderLower;
    // Three times the level should cover about three times the pixels; asking for more than twice
    // leaves room for edges and rounding.
    EXPECT_GT(louderLower, lower * 2);
    const QVector<float> loudThumb = w.assetWaveThumbs.value(clean);
    ASSERT_EQ(loudThumb.size(), 220);
    EXPECT_NEAR(*std::max_element(loudThumb.begin(), loudThumb.end()), 0.75f, 0.05f);
    EXPECT_TRUE(loud.save(artefacts + QStringLiteral("/sounds_bin_thumbnail_loud.png")));
}

TEST(WindowAudioLoadFollowUps, PreviewClipsGoWithTheProjectAndTakeTheBinEntry)
{
    loadrig::Rig rig;
    MainWindow& w = *rig.w;
    const QString wav = rig.file(QStringLiteral("vox.wav"));
    ASSERT_TRUE(loadrig::writeTone(wav, 2.0));
    const QString clean = QDir::cleanPath(wav);
    ASSERT_TRUE(w.addAssetFile(wav, false));
    ASSERT_TRUE(waitForLoads(w));
    settle();

    // No remembered edit: the bin's stored entry of the file shapes the preview.
    morvellan::AssetState entry;
    entry.path = wav;
    entry.trimStartSeconds = 0.25;
    entry.sourceWindowSeconds = 1.0;
    entry.timeStretchRatio = 1.5;
    entry.stretchMode = 2;
    w.appliedState.assetBin = { entry };
    ClipData* preview = w.ensureAssetPreviewClip(wav);
    ASSERT_NE(preview, nullptr);
    EXPECT_DOUBLE_EQ(preview->sourceWindowStartSeconds, 0.25);
    EXPECT_DOUBLE_EQ(preview->sourceWindowSeconds, 1.0);
    EXPECT_DOUBLE_EQ(preview->timeStretchRatio, 1.5);
    EXPECT_EQ(preview->stretchMode, 2);
    // Copied out because the preview is destroyed when the next project is applied, and the
    // pointer must not be read after that.
    const int id = preview->id;
    ASSERT_NE(w.timeline->clipItemForId(id), nullptr);

    // Another project is applied: the preview and its item go, and a new one comes from the new state.
    w.applyProjectState(morvellan::ProjectState());
    EXPECT_TRUE(w.assetPreviewClips.isEmpty());
    EXPECT_EQ(w.timeline->clipItemForId(id), nullptr);
    // The applied project emptied the bin; the file comes into the new one.
    ASSERT_TRUE(w.addAssetFile(wav, false));
    ASSERT_TRUE(waitForLoads(w));
    ClipData* fresh = w.ensureAssetPreviewClip(wav);
    ASSERT_NE(fresh, nullptr);
    EXPECT_DOUBLE_EQ(fresh->sourceWindowStartSeconds, 0.0) << "the old project's entry is gone";
    EXPECT_DOUBLE_EQ(fresh->timeStretchRatio, 1.0);

    // A remembered edit wins over the entry.
    w.dropAssetPreviewClips();
    // The kept preview was dropped just above, because ensureAssetPreviewClip would otherwise
    // return it unchanged. The entry and the note are now both present and disagree on the start:
    // 0.25 s against 0.5 s.
    w.appliedState.assetBin = { entry };
    morvellan::AudioEditNote note;
    note.props.sourceWindowStartSeconds = 0.5;
    w.audioClips().editMemory.insert(clean, note);
    ClipData* edited = w.ensureAssetPreviewClip(wav);
    ASSERT_NE(edited, nullptr);
    EXPECT_DOUBLE_EQ(edited->sourceWindowStartSeconds, 0.5);
    // The note replaces the entry as a whole: the stretch is the note's default of 1.0, not the
    // entry's 1.5.
    EXPECT_DOUBLE_EQ(edited->timeStretchRatio, 1.0);

    // Clearing the project (what New Project runs) drops it too.
    const int editedId = edited->id;
    ASSERT_NE(w.timeline->clipItemForId(editedId), nullptr);
    // Calls the live apply directly instead of applyProjectState, so the previews have to go on
    // this path too.
    projectlive::applyLive(w, morvellan::ProjectState());
    EXPECT_TRUE(w.assetPreviewClips.isEmpty());
    EXPECT_EQ(w.timeline->clipItemForId(editedId), nullptr);
}
