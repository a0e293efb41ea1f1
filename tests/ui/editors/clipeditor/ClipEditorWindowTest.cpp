// The clip editors as the main window opens them: the bottom pane's panel,
// the quick clip window in both modes with its Chop tab over a fake stock
// sampler, the self-checks, and the bypass of a clip effect.
#include "ClipEditorFixtures.h"
#include "ControlsFixture.h"

#include "model/SamplerState.h"
#include "ui/editors/clipeditor/ClipCardStrip.h"
#include "ui/editors/clipeditor/ClipEditorPanel.h"
#include "ui/editors/clipeditor/ClipSelfChecks.h"
#include "ui/mainwindow/audio/ClipQuickWindow.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/audio/AudioClips.h"
#include "ui/timeline/ClipCommands.h"
#include "ui/timeline/ClipMenu.h"
#include "ui/theme/UiPrefs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <memory>
#include <vector>

using morvellan::ClipData;

namespace {

/** A main window whose timeline holds clips this fixture owns. */
struct WindowRig {
    // Members are destroyed in reverse, so the owned clips are freed before the window. The
    // destructor therefore has to take the clips off the timeline first.
    MainWindow window;
    std::vector<std::unique_ptr<ClipData>> owned;

    // Building the window may leave steps on the stack. Tests below compare the index with 0 and
    // list the whole stack, so it has to start empty.
    WindowRig() { window.undoStack->clear(); }
    ~WindowRig()
    {
        // The quick window shows clips that are about to be freed, and hiding it also ends a
        // running chopper, so it goes before the timeline is emptied.
        if (window.clipQuickWindow)
            window.clipQuickWindow->hide();
        // A clip on the timeline can belong to this fixture, to an undo command, or to neither.
        // Only the last kind is deleted here; deleting one of the others would free it twice.
        for (ClipData* clip : window.timeline->takeClips())
            if (std::none_of(owned.begin(), owned.end(), [clip](const auto& o) { return o.get() == clip; })
                && !commandclips::owns(window.timeline, clip))
                delete clip;
    }
    ClipData* add(int id, double start, double seconds, const QString& path = QStringLiteral("/sounds/loop.wav"))
    {
        auto clip = std::make_unique<ClipData>();
        clip->id = id;
        clip->timelinePositionSeconds = start;
        clip->clipLengthSeconds = seconds;
        // The source window is as long as the clip, so the clip plays its audio at its own speed.
        // Clips with equal path, window and length count as twins in the quick window.
        clip->sourceWindowSeconds = seconds;
        clip->filePath = path;
        clip->name = QStringLiteral("Take %1").arg(id);
        clip->channels = 2;
        clip->sampleRate = 8000;
        // The audio is made in memory, so the default path is just a label and no file has to
        // exist there.
        clip->sourceAudio = ctltest::clickTone(seconds, 8000, 2);
        clip->playingAudio = clip->sourceAudio;
        // The plain pointer is taken before the move, which leaves the local owner empty. It stays
        // valid as long as the rig does.
        ClipData* raw = clip.get();
        owned.push_back(std::move(clip));
        window.timeline->addClipItem(raw, false);
        return raw;
    }
    // qWait() keeps the event loop running, so timers and queued results still arrive; a plain
    // sleep would hold them up.
    void wait(int ms) { QTest::qWait(ms); }
};

// Lists the steps from the oldest on, including undone ones that could still be redone, so a test
// can prove that nothing else was pushed.
QStringList stackTexts(const QUndoStack* stack)
{
    QStringList out;
    for (int i = 0; i < stack->count(); ++i)
        out.append(stack->text(i));
    return out;
}

} // namespace

TEST(ClipEditorWindow, TheBottomPaneShowsThePanelAndHidesWhenItsClipGoes)
{
    uiprefs::current().animatePanels = false; // the pane closes at once, without its slide
    WindowRig r;
    ClipData* clip = r.add(1, 0.0, 6.0);
    r.window.show();
    r.window.showClipEditor(clip);
    auto* panel = qobject_cast<ClipEditorPanel*>(r.window.clipEditorPage.data());
    // An assertion that ends the test, because the lines after it use the pointer.
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(r.window.clipEditorShown);
    EXPECT_FALSE(r.window.bottomPaneHost->isHidden());
    EXPECT_EQ(panel->clipId, 1);
    EXPECT_EQ(panel->titleLabel->text(), QStringLiteral("Take 1"));

    // An edit through the panel, then undo and redo through the window's stack.
    panel->canvas->onLevelOnRange(1.0, 2.0, -6.0, true);
    EXPECT_EQ(r.window.undoStack->undoText(), QStringLiteral("Make Quieter"));
    r.window.undoStack->undo();
    EXPECT_TRUE(clip->levels.isEmpty());
    EXPECT_TRUE(panel->canvas->levelRanges.isEmpty()) << "the stack's index change refreshes the panel";
    r.window.undoStack->redo();
    EXPECT_EQ(panel->canvas->levelRanges.size(), 1);

    // The opener reuses the one panel; the timeline's own request reaches it too.
    ClipData* other = r.add(2, 8.0, 4.0);
    // The signal is sent just as the timeline would send it. The same panel pointer with a new
    // clip id shows that the page was reused and not built again.
    emit r.window.timeline->openClipEditor(other);
    EXPECT_EQ(qobject_cast<ClipEditorPanel*>(r.window.clipEditorPage.data()), panel);
    EXPECT_EQ(panel->clipId, 2);

    // Undoing the clip's creation closes the panel and the pane.
    r.window.undoStack->push(new AddClipCommand(r.window.timeline, *other));
    // Pushing a command runs it at once, and this undo then takes clip 2 off the timeline. The
    // panel has to notice through the stack, as nothing here calls refresh.
    r.window.undoStack->undo();
    EXPECT_EQ(panel->clipId, 0);
    EXPECT_FALSE(r.window.clipEditorShown);
    EXPECT_TRUE(r.window.bottomPaneHost->isHidden());
}

// The window is opened on one clip and picks up the other two from the timeline's selection. The
// undo stack then serves as the measure: a change to three clips must be one step, and a clip that
// goes must leave the list.
TEST(ClipEditorWindow, QuickWindowOverThreeClipsOfOneFile)
{
    WindowRig r;
    ClipData* a = r.add(1, 0.0, 4.0);
    ClipData* b = r.add(2, 5.0, 4.0);
    ClipData* c = r.add(3, 10.0, 3.5);
    // The creation of the third clip goes on the stack first, under the later gain step, so that
    // it can be undone near the end.
    r.window.undoStack->push(new AddClipCommand(r.window.timeline, *c));
    for (ClipItem* item : r.window.timeline->clipItems())
        item->setSelected(true);
    r.window.show();
    r.window.showClipQuickWindow(a);
    ClipQuickWindow* w = r.window.clipQuickWindow;
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->clipIds(), (QList<int> { 1, 2, 3 }));
    EXPECT_EQ(w->titleLabel->text(), QStringLiteral("3 audio clips"));
    EXPECT_EQ(w->infoLine->text(), QStringLiteral("Every change applies to all 3"));
    // Chopping and the large canvas are for a single clip; with several, the card strip takes
    // their place.
    EXPECT_TRUE(w->chopTab->isHidden());
    EXPECT_TRUE(w->mainCanvas->isHidden());
    EXPECT_FALSE(w->cardSection->isHidden());
    EXPECT_EQ(w->cardStrip->cards.size(), 3);
    EXPECT_EQ(w->focusedId, 1);
    EXPECT_GE(w->height(), 620);
    EXPECT_EQ(w->cardStrip->cards[2].duration, QStringLiteral("0:03.5"));
    EXPECT_EQ(w->infoLabel->text(), QStringLiteral("Track 1 \u00B7 0:04.0 \u00B7 click to hear"));
    w->resize(840, 620);
    // The resize reaches the layout through the event loop, so it has to run before the picture is
    // taken.
    QApplication::processEvents();
    EXPECT_TRUE(w->copiesButton->isHidden()) << "no copies button for several clips";
    // A peak above 0.5 shows that the card was filled from the clip's samples and is not a flat
    // line.
    EXPECT_GT(*std::max_element(w->cardStrip->cards[0].peaks.begin(), w->cardStrip->cards[0].peaks.end()), 0.5f);
    clipfx::shoot(*w, QStringLiteral("quick_window_three_clips_840x620.png"), 1.0);

    // A Gain drag reaches all three as one step; undo puts all three back.
    const int before = r.window.undoStack->index();
    // These three calls stand for a drag: the knob moves, reports its value, then reports the
    // release. The release closes the edit, so the whole drag counts as one step.
    w->controls->gainKnob->setValue(-6.0);
    w->controls->gainKnob->onValueChanged(-6.0);
    w->controls->gainKnob->onEditFinished();
    EXPECT_EQ(r.window.undoStack->index(), before + 1);
    EXPECT_EQ(r.window.undoStack->undoText(), QStringLiteral("Clip Gain (3 clips)"));
    for (const ClipData* clip : { a, b, c })
        EXPECT_DOUBLE_EQ(clip->gainDb, -6.0);
    r.window.undoStack->undo();
    for (const ClipData* clip : { a, b, c })
        EXPECT_DOUBLE_EQ(clip->gainDb, 0.0);
    r.window.undoStack->redo();
    EXPECT_DOUBLE_EQ(b->gainDb, -6.0);
    // The gain step must be undone again here, or the next undo would take back the gain and leave
    // the third clip in place.
    r.window.undoStack->undo();

    // Undoing the third clip's creation drops its card.
    r.window.undoStack->undo();
    // The window follows the undo without being told by the test.
    EXPECT_EQ(w->clipIds(), (QList<int> { 1, 2 }));
    EXPECT_EQ(w->titleLabel->text(), QStringLiteral("2 audio clips"));
    EXPECT_EQ(w->cardStrip->cards.size(), 2);

    // Repeats and 0 add no companions; one clip is single mode again.
    w->setClips(a, { 0, 1, 1 });
    // 0 names no clip and 1 is the main clip itself, so nothing is left of the companion list and
    // the window returns to its single form.
    EXPECT_FALSE(w->multi());
    EXPECT_FALSE(w->chopTab->isHidden());
    EXPECT_EQ(w->titleLabel->text(), QStringLiteral("Take 1"));
    EXPECT_EQ(w->focusedId, 0);
    // Clip 2 shares the path, the 4 s window and the 4 s length with clip 1. A twin is found by
    // these facts, not by being selected.
    EXPECT_EQ(w->twins, (QList<int> { 2 })) << "same file, window and length";
}

// Three replaceable functions on the window stand in for the sampler: one makes it, one gives its
// state, and one receives the finished chops. The test follows a chop from the tab through the
// state to the list of notes handed over.
TEST(ClipEditorWindow, QuickWindowChopsThroughAFakeSampler)
{
    WindowRig r;
    ClipData* clip = r.add(1, 0.0, 4.0, QStringLiteral("/sounds/break_beat.wav"));
    QList<std::int32_t> made, released;
    QVariantList handed;
    QString handedName;
    // The window calls this when the Chop tab is opened. The checks inside make sure that it
    // passes the clip's file and source range.
    r.window.chopSamplerFactory = [&](const QString& path, double start, double length, QWidget* parent) {
        EXPECT_EQ(path, QStringLiteral("/sounds/break_beat.wav"));
        EXPECT_DOUBLE_EQ(start, 0.0);
        EXPECT_DOUBLE_EQ(length, 4.0);
        // The widget gets the parent it was offered, so the parent deletes it along with its other
        // children.
        auto* editor = new QLabel(QStringLiteral("Chops of break_beat"), parent);
        editor->setAlignment(Qt::AlignCenter);
        editor->setMinimumWidth(600);
        made.append(77);
        return MainWindow::ChopSampler { 77, editor };
    };
    r.window.chopSamplerState = [](std::int32_t id) {
        EXPECT_EQ(id, 77);
        SamplerState state;
        SamplerZone zone;
        zone.path = "/sounds/break_beat.wav";
        zone.sampleRate = 8000;
        // 32000 frames at 8000 a second are 4 s, the same length as the clip.
        zone.sampleFrames = 32000;
        state.zones.append(zone);
        // The cuts are out of order on purpose: the chops must come out sorted by time, with keys
        // counting up from 36 in that order.
        state.chop.cuts = { 16000, 0, 8000 };
        state.chop.firstKey = 36;
        return encodeSamplerState(state);
    };
    r.window.chopsToTrackHandler = [&](const QVariantList& chops, const QString& name) {
        handed = chops;
        handedName = name;
    };
    r.window.show();
    r.window.showClipQuickWindow(clip);
    ClipQuickWindow* w = r.window.clipQuickWindow;
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->titleLabel->text(), QStringLiteral("Take 1"));
    EXPECT_EQ(w->infoLine->text(), QStringLiteral("8 kHz  \u00B7  Stereo  \u00B7  4.00 s"));
    EXPECT_FALSE(w->overview->isHidden());
    QApplication::processEvents();
    clipfx::shoot(*w, QStringLiteral("quick_window_single_840x480.png"), 1.0);

    // The sampler is made on this click and not when the window opens, which is why its id is
    // checked from here on.
    w->chopTab->click();
    EXPECT_EQ(w->tab, 1);
    EXPECT_EQ(w->pages->currentIndex(), 1);
    EXPECT_EQ(w->chopperId, 77);
    // The chopper's id is listed as hidden while the tab uses it and has to leave the list when
    // the window is hidden.
    EXPECT_TRUE(r.window.hiddenPluginIds.contains(77));
    EXPECT_EQ(w->openButton->text(), QStringLiteral("Open in Sampler"));
    QApplication::processEvents();
    clipfx::shoot(*w, QStringLiteral("quick_window_chop_840x480.png"), 1.0);
    w->openButton->click();
    QApplication::processEvents();
    // The loop below indexes three entries, so a different number must end the test here.
    ASSERT_EQ(handed.size(), 3);
    // The name comes from the file, break_beat, and not from the clip's own name, Take 1.
    EXPECT_EQ(handedName, QStringLiteral("break_beat chops"));
    // Sorted, the cuts are 0, 8000 and 16000 frames, or 0, 1 and 2 s. At two beats a second they
    // start at beats 0, 2 and 4. The last chop has no cut after it, so it runs to frame 32000: 2
    // s, or 4 beats.
    const struct {
        int key;
        double start, length;
    } chops[] = { { 36, 0.0, 2.0 }, { 37, 2.0, 2.0 }, { 38, 4.0, 4.0 } }; // 120 BPM, 8000 frames a second
    for (int i = 0; i < 3; ++i) {
        const QVariantMap m = handed[i].toMap();
        EXPECT_EQ(m.value("key").toInt(), chops[i].key);
        EXPECT_DOUBLE_EQ(m.value("startBeat").toDouble(), chops[i].start);
        EXPECT_DOUBLE_EQ(m.value("lengthBeats").toDouble(), chops[i].length);
    }

    // Hiding ends the chopper and goes back to Edit.
    w->hide();
    EXPECT_EQ(w->chopperId, 0);
    EXPECT_EQ(w->tab, 0);
    EXPECT_FALSE(r.window.hiddenPluginIds.contains(77));
    EXPECT_EQ(w->openButton->text(), QStringLiteral("Open in Editor"));

    // A clip without a file cannot be chopped.
    clip->filePath.clear();
    r.window.showClipQuickWindow(clip);
    // The tab is asked for in code, and the request is refused with a message, so the window stays
    // on Edit.
    w->setTab(1);
    EXPECT_EQ(w->tab, 0);
    EXPECT_EQ(r.window.lastToast, QStringLiteral("This clip has no audio file to chop yet"));

    EXPECT_EQ(formatClipDuration(3.5), QStringLiteral("0:03.5"));
    // 65.25 s is one minute and 5.25 s, and the half is rounded up to 5.3. A negative length shows
    // as zero.
    EXPECT_EQ(formatClipDuration(65.25), QStringLiteral("1:05.3"));
    EXPECT_EQ(formatClipDuration(-2.0), QStringLiteral("0:00.0"));
}

// The checks make real edits on the clips and report them as JSON. The test reads the reports and
// then makes sure that the clips and the undo stack are as they were before.
TEST(ClipEditorWindow, SelfChecksReportAndPutEverythingBack)
{
    WindowRig r;
    ClipData* a = r.add(1, 0.0, 4.0);
    r.add(2, 5.0, 4.0);
    r.add(3, 10.0, 4.0);
    ClipEditControls strip(r.window.timeline, &r.window, 1);
    strip.setClipId(1);
    strip.setLinkedClips({ 2, 3 });
    // The checks need time to pass while the event loop runs, so they are given a way to wait.
    auto wait = [&r](int ms) { r.wait(ms); };

    const QJsonObject copies = clipcheck::clipCopiesCheck(&strip, wait);
    EXPECT_EQ(copies["clips"].toInt(), 3);
    ASSERT_EQ(copies["after"].toArray().size(), 3);
    for (const QJsonValue v : copies["after"].toArray()) {
        EXPECT_DOUBLE_EQ(v["pitch"].toDouble(), -2.0);
        EXPECT_DOUBLE_EQ(v["gainDb"].toDouble(), -6.0);
        EXPECT_TRUE(v["reversed"].toBool());
    }
    // Pitch, gain and reverse are three steps in all, not nine: each edit covers the three linked
    // clips at once.
    EXPECT_EQ(copies["undoSteps"].toInt(), 3);
    EXPECT_EQ(copies["restored"], copies["before"]);
    // One undo must change something, which shows that the steps can be taken back singly.
    EXPECT_NE(copies["afterOneUndo"], copies["after"]);
    EXPECT_EQ(r.window.undoStack->index(), 0);

    // The links go first, so the pitch check works on clip 1 alone.
    strip.setLinkedClips({});
    a->repitchSemitones = 1.0; // the check starts from plain tape; this must come back
    a->gainDb = -2.0;
    // The whole set of properties is kept, so the comparison at the end also catches a change to
    // something other than pitch and gain.
    const morvellan::ClipProps kept = morvellan::ClipProps::capture(*a);
    const QJsonObject pitch = clipcheck::clipPitchCheck(&strip, wait);
    const QJsonObject tape = pitch["tapePitchMinus3"].toObject();
    // On plain tape the shift goes into repitch and pitch stays 0. With keep speed on, the same -3
    // is held in pitch and repitch goes to 0.
    EXPECT_DOUBLE_EQ(tape["repitch"].toDouble(), -3.0);
    EXPECT_DOUBLE_EQ(tape["pitch"].toDouble(), 0.0);
    const QJsonObject kept1 = pitch["keepSpeedOn"].toObject();
    EXPECT_DOUBLE_EQ(kept1["pitch"].toDouble(), -3.0);
    EXPECT_DOUBLE_EQ(kept1["repitch"].toDouble(), 0.0);
    EXPECT_EQ(kept1["mode"].toInt(), 1);
    EXPECT_FALSE(kept1["render"]["pending"].toBool());
    EXPECT_DOUBLE_EQ(kept1["render"]["firstHeardMs"].toDouble(), kept1["render"]["renderMs"].toDouble());
    EXPECT_DOUBLE_EQ(pitch["keepSpeedMinus5"]["drag"]["pitchWhileHeld"].toDouble(), -5.0);
    // The knob shows both parts together: -5 semitones and -25 cents make -5.25.
    EXPECT_NEAR(pitch["fineMinus25"]["knobShows"].toDouble(), -5.25, 1e-9);
    EXPECT_TRUE(pitch["warpOn"]["warp"].toBool());
    EXPECT_TRUE(pitch.contains("restored"));
    EXPECT_EQ(pitch["restored"]["undoSteps"].toInt(), 0);
    EXPECT_EQ(morvellan::ClipProps::capture(*a), kept);
    EXPECT_EQ(r.window.undoStack->index(), 0);

    // These controls have a clip but no window behind them. The check gives the same error as for
    // clip id 0 and does not go on.
    ClipEditControls lone(r.window.timeline, nullptr, 1);
    lone.setClipId(1);
    EXPECT_EQ(clipcheck::clipPitchCheck(&lone, wait), (QJsonObject { { "error", "no clip" } }));
    strip.setClipId(0);
    EXPECT_EQ(clipcheck::clipCopiesCheck(&strip, wait), (QJsonObject { { "error", "no clip" } }));
}

TEST(ClipEditorWindow, ClipEffectBypassIsOneUndoStep)
{
    WindowRig r;
    ClipData* clip = r.add(1, 0.0, 4.0);
    // The last value is the bypass state, so 11 starts on and 12 starts bypassed.
    clip->clipEffects = { { 11, QStringLiteral("Echo"), false }, { 12, QStringLiteral("Drive"), true } };
    // A step is pushed only when the state changes: 12 is already bypassed and 99 is not on the
    // clip, so both leave the stack alone. The rows build on one another; the last can enable 12
    // because nothing before it did.
    const struct {
        int effect;
        bool bypassed;
        QString text; // empty: nothing pushed
    } cases[] = { { 11, true, "Bypass Clip Effect" }, { 12, true, "" }, { 99, true, "" },
                  { 12, false, "Enable Clip Effect" } };
    for (const auto& c : cases) {
        const int index = r.window.undoStack->index();
        const auto before = clip->clipEffects;
        r.window.setClipEffectBypass(1, c.effect, c.bypassed);
        if (c.text.isEmpty()) {
            EXPECT_EQ(r.window.undoStack->index(), index) << c.effect;
            EXPECT_EQ(clip->clipEffects, before);
            continue;
        }
        EXPECT_EQ(r.window.undoStack->undoText(), c.text);
        const auto after = clip->clipEffects;
        r.window.undoStack->undo();
        EXPECT_EQ(clip->clipEffects, before);
        // The redo is also what leaves the change in place for the next row.
        r.window.undoStack->redo();
        EXPECT_EQ(clip->clipEffects, after);
    }
    EXPECT_TRUE(clip->clipEffects[0].bypassed);
    EXPECT_FALSE(clip->clipEffects[1].bypassed);
    // Effect 11 exists, but on clip 1, so the clip id has to be looked up as well. The full list
    // of steps below shows that nothing was pushed.
    r.window.setClipEffectBypass(5, 11, false); // no such clip
    EXPECT_EQ(stackTexts(r.window.undoStack), (QStringList { "Bypass Clip Effect", "Enable Clip Effect" }));
}

TEST(ClipEditorWindow, ConvertingAVideosSoundMovesEveryPieceOfItToTheAudioFileInOneStep)
{
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
        GTEST_SKIP() << "ffmpeg missing";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString video = dir.filePath("scene.mp4");
    QProcess ffmpeg;
    // ffmpeg chooses the container by the extension, and .mov takes plain PCM sound. The file is
    // then renamed to .mp4, which still opens because ffmpeg reads the format from the content.
    ffmpeg.start("ffmpeg", { "-v", "error", "-y", "-f", "lavfi", "-i", "color=black:s=64x64:d=2", "-f", "lavfi", "-i",
                             "sine=frequency=440:sample_rate=8000:duration=2", "-ac", "2", "-c:v", "mpeg4", "-c:a",
                             "pcm_s16le", "-shortest", dir.filePath("scene.mov") });
    ASSERT_TRUE(ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0);
    ASSERT_TRUE(QFile::rename(dir.filePath("scene.mov"), video));
    // This variable names the folder that the conversion writes to. It holds for the whole
    // process, so it is removed again before the assertion that could end the test early.
    qputenv("MORVELLAN_CONVERT_OUT", dir.path().toUtf8());

    WindowRig r;
    ClipData* first = r.add(1, 0.0, 1.0, video);
    ClipData* second = r.add(2, 3.0, 1.0, video);
    second->sourceWindowStartSeconds = 1.0;
    second->name = QStringLiteral("My cut");
    // One clip bears the video's file name and the other a name of its own, to show which of them
    // the conversion may rename.
    first->name = QStringLiteral("scene.mp4");
    ClipMenuWindow* calls = clipMenuWindowFor(&r.window);
    calls->convertVideoAudio(first, QStringLiteral("WAV"));
    EXPECT_TRUE(calls->conversionRunning());
    // A second request waits for the first.
    calls->convertVideoAudio(second, QStringLiteral("flac"));
    // The second request is turned down, not queued: both clips end up on the WAV file and not on
    // a flac.
    EXPECT_EQ(calls->statusText(), QStringLiteral("Convert: one conversion is already running - wait for it to finish"));
    QElapsedTimer clock;
    clock.start();
    // The conversion finishes through the event loop, so the loop is kept running, for a minute at
    // most.
    while (calls->conversionRunning() && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    qunsetenv("MORVELLAN_CONVERT_OUT");
    ASSERT_FALSE(calls->conversionRunning());

    // The path is brought to its normal form because it is compared with the clips' paths as text.
    const QString wav = QDir::cleanPath(dir.filePath("scene.wav"));
    ASSERT_TRUE(QFile::exists(wav));
    EXPECT_EQ(first->filePath, wav);
    // This clip was not part of the accepted request. It moves because it plays the same video.
    EXPECT_EQ(second->filePath, wav);
    EXPECT_EQ(first->name, QStringLiteral("scene.wav")); // named after the video: takes the file's bin name
    EXPECT_EQ(second->name, QStringLiteral("My cut"));
    // The cut keeps its place: a clip that began 1 s into the video begins 1 s into the new file,
    // to within 10 ms.
    EXPECT_NEAR(second->sourceWindowStartSeconds, 1.0, 0.01);
    EXPECT_FALSE(second->sourceAudio.samples().empty());
    EXPECT_EQ(r.window.undoStack->undoText(), QStringLiteral("Convert Video to WAV"));
    // A single undo takes both clips back to the video, so they were moved by one step.
    r.window.undoStack->undo();
    EXPECT_EQ(first->filePath, video);
    EXPECT_EQ(second->filePath, video);
    r.window.undoStack->redo();
    EXPECT_EQ(second->filePath, wav);

    // The same name again is refused: the project uses that file now.
    ClipData* third = r.add(3, 6.0, 1.0, video);
    qputenv("MORVELLAN_CONVERT_OUT", dir.path().toUtf8());
    QString warned;
    // The message box runs its own event loop inside convertVideoAudio(), which does not return
    // until the box is closed. This timer fires in that loop, keeps the text and accepts the box;
    // without it the test would hang.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            warned = box->text();
            box->accept();
        }
    });
    closer.start(20);
    calls->convertVideoAudio(third, QStringLiteral("wav"));
    // Stopped at once, so that it cannot close some other box later.
    closer.stop();
    qunsetenv("MORVELLAN_CONVERT_OUT");
    EXPECT_FALSE(calls->conversionRunning());
    EXPECT_EQ(warned,
              QStringLiteral("\"scene.wav\" is already part of this project, so it cannot be replaced. Choose another name."));
    // The third clip was added after the first conversion, so it still plays the video, and the
    // refusal must leave it there.
    EXPECT_EQ(third->filePath, video);
}
