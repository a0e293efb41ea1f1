// The window's step sequencer: the dock built with the window, its lanes fed
// from the Samples bin and the active pattern, painted steps stored in the
// clip, and gestures and lane operations as undo steps.
#include "ui/mainwindow/patterns/StepSeqWindow.h"

#include "interchange/media/WavIo.h"
#include "plugins/scan/TimingMarks.h"

#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/audio/AudioClips.h"
#include "ui/mainwindow/layout/Overlays.h"
#include "ui/shared/AudioLoadPool.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/stepseq/ChannelRackWindow.h"
#include "ui/stepseq/LaneRow.h"
#include "ui/stepseq/StepCells.h"
#include "ui/stepseq/StepSequencerDock.h"
#include "ui/stepseq/StepSequencerPanel.h"
#include "ui/theme/UiPrefs.h"
#include "ui/timeline/TimelineView.h"

#include "tests/ui/stepseq/StepSeqTestSupport.h"
#include "support/TestSandbox.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QMenu>
#include <QPropertyAnimation>
#include <QVariantAnimation>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

using morvellan::ClipData;

namespace {

using stepseqtest::waitFor;

// Handling one event can post others, so several rounds are run. Objects waiting on deleteLater
// may be left over by processEvents, so their deletion is sent explicitly at the end.
void settle()
{
    for (int i = 0; i < 4; ++i)
        QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Writes the first n steps as text, x for on and a dot for off, so a failed check prints a
// readable picture. A list shorter than n gives a shorter string, which then fails the comparison
// too.
QString onPattern(const QList<LaneStep>& steps, int n)
{
    QString s;
    for (int i = 0; i < n && i < steps.size(); ++i)
        s += steps[i].on ? QLatin1Char('x') : QLatin1Char('.');
    return s;
}

using stepseqtest::actionNamed;

// Each test starts with a shown window, two samples in the bin, an empty undo stack and the dock
// still closed; a test that needs the dock calls open() first.
class StepSeqWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // This setting is shared by the whole process, and it has to be off before the window is
        // constructed, because the window goes by the value it met while being built.
        uiprefs::current().animatePanels = false;
        w = std::make_unique<MainWindow>();
        w->resize(1700, 920);
        w->show();
        settle();
        // Real files: a row whose file does not decode leaves the bin.
        const QString folder = QString::fromStdString(testsupport::sandboxDir()) + QStringLiteral("/samples");
        QDir().mkpath(folder);
        kick = folder + QStringLiteral("/Kick.wav");
        snare = folder + QStringLiteral("/Snare.wav");
        // 4410 samples at 44100 Hz make a tenth of a second at one constant level, so the files
        // decode but hold no hits.
        for (const QString& f : { kick, snare })
            wavio::writeWav(f, std::vector<float>(4410, 0.1f), 4410, 1, 44100);
        w->addAssetFile(kick, false);
        w->addAssetFile(snare, false);
        // Whatever the setup pushed is dropped, so a test's count of undo steps starts at zero.
        w->undoStack->clear();
    }
    QString kick, snare;
    StepSequencerDock* dock() const { return stepseqwin::dockOf(*w); }
    StepSequencerPanel* panel() const { return stepseqwin::panelOf(*w); }
    // The return type must stay void, since GoogleTest's ASSERT macros return from the function
    // without a value.
    void open()
    {
        w->toggleStepSequencer();
        // The height is still moving while the animation runs, so tests may measure the dock only
        // after this wait.
        ASSERT_TRUE(waitFor([&] { return dock()->heightAnim->state() != QAbstractAnimation::Running; }, 5000));
        settle();
    }
    // Held by pointer so that SetUp can change the animation setting before the window is
    // constructed.
    std::unique_ptr<MainWindow> w;
};

} // namespace

TEST_F(StepSeqWindow, TheToggleMakesAPatternActiveAndOpensTheDock)
{
    ASSERT_TRUE(dock());
    // The dock exists from the start and is closed by having no height, whereas the channel rack
    // is built but hidden.
    EXPECT_EQ(dock()->height(), 0);
    ChannelRackWindow* rack = stepseqwin::channelRackOf(*w);
    ASSERT_TRUE(rack);
    EXPECT_TRUE(rack->isHidden());
    EXPECT_EQ(rack->stepButtons.size(), 8);
    EXPECT_EQ(rack->stepButtons[0].size(), 16);
    open();
    EXPECT_TRUE(dock()->isShowing());
    // The expected height goes through the dock's own clamp, so the check also holds where 316 is
    // outside the allowed range.
    EXPECT_EQ(dock()->height(), dock()->clampDockHeight(316));
    // No test code chose a pattern; the toggle alone has to supply the active clip, as the lanes
    // need one to store their steps in.
    ClipData* clip = patternclips::activeClip(*w);
    ASSERT_TRUE(clip) << "a pattern clip was made active";
    ASSERT_EQ(panel()->sampleLanes.size(), 2);
    EXPECT_EQ(panel()->sampleLanes[0]->name, QStringLiteral("Kick.wav"));
    EXPECT_TRUE(stepseqwin::dockShown(*w));
    EXPECT_TRUE(w->captureLayout().stepSequencerOpen);
    w->toggleStepSequencer();
    ASSERT_TRUE(waitFor([&] { return dock()->heightAnim->state() != QAbstractAnimation::Running; }, 5000));
    EXPECT_FALSE(w->captureLayout().stepSequencerOpen);
}

TEST_F(StepSeqWindow, APaintedLaneIsStoredAndUndoesAsOneStep)
{
    open();
    ClipData* clip = patternclips::activeClip(*w);
    ASSERT_TRUE(clip);
    StepCellsWidget* cells = panel()->rows.at(0)->cells;
    // Points are taken from the widget's own cell rectangles, so the gesture follows the layout
    // instead of fixed pixels.
    auto at = [&](int step) { return cells->cellRect(step).center().toPoint(); };
    // Press, three moves and release form one gesture over steps 0 to 3. It must end up as a
    // single undo step, not one for each cell.
    QTest::mousePress(cells, Qt::LeftButton, {}, at(0));
    for (int s = 1; s <= 3; ++s)
        QTest::mouseMove(cells, at(s));
    QTest::mouseRelease(cells, Qt::LeftButton, {}, at(3));
    settle();
    // The panel shows two lanes but the clip stores one: a lane that was never painted is not
    // written to the clip.
    ASSERT_EQ(clip->stepLanes.size(), 1);
    EXPECT_EQ(clip->stepLanes[0].assetPath, kick);
    EXPECT_EQ(onPattern(clip->stepLanes[0].steps, 8), QStringLiteral("xxxx...."));
    ASSERT_EQ(w->undoStack->count(), 1);
    EXPECT_EQ(w->undoStack->undoText(), QStringLiteral("Edit Drum Steps"));
    // The clip pointer is not looked up again after undo and redo, so this test relies on the edit
    // changing the same clip object in place.
    w->undoStack->undo();
    settle();
    // Undo takes the stored lane away entirely instead of leaving one with empty steps. The
    // panel's lane stays, since it comes from the bin, and only its steps are cleared.
    EXPECT_TRUE(clip->stepLanes.isEmpty());
    EXPECT_EQ(onPattern(panel()->sampleLanes[0]->steps, 8), QStringLiteral("........")) << "the panel follows";
    w->undoStack->redo();
    settle();
    ASSERT_EQ(clip->stepLanes.size(), 1);
    EXPECT_EQ(onPattern(panel()->sampleLanes[0]->steps, 8), QStringLiteral("xxxx...."));
}

TEST_F(StepSeqWindow, ALaneOperationIsAStepLanesEdit)
{
    open();
    ClipData* clip = patternclips::activeClip(*w);
    ASSERT_TRUE(clip);
    // QPointer turns null if the menu is destroyed while events are processed, so the delete at
    // the end is then a harmless delete of null.
    QPointer<QMenu> menu = panel()->rows.at(1)->cells->buildLaneMenu();
    actionNamed(menu, QStringLiteral("Every 4 steps (1/4)"))->trigger();
    settle();
    ASSERT_EQ(w->undoStack->count(), 1);
    EXPECT_EQ(w->undoStack->undoText(), QStringLiteral("Fill Lane"));
    ASSERT_EQ(clip->stepLanes.size(), 1);
    // Steps 0, 4, 8 and 12 are on, four of the first sixteen.
    EXPECT_EQ(onPattern(clip->stepLanes[0].steps, 16), QStringLiteral("x...x...x...x..."));
    w->undoStack->undo();
    // There is no settle() between the undo and these checks, so both the clip and the panel must
    // be up to date as soon as undo() returns; the same goes for redo() below.
    EXPECT_TRUE(clip->stepLanes.isEmpty());
    EXPECT_EQ(onPattern(panel()->sampleLanes[1]->steps, 16), QStringLiteral("................"));
    w->undoStack->redo();
    EXPECT_EQ(onPattern(panel()->sampleLanes[1]->steps, 16), QStringLiteral("x...x...x...x..."));
    EXPECT_EQ(onPattern(clip->stepLanes[0].steps, 16), QStringLiteral("x...x...x...x..."));
    delete menu.data();
}

TEST_F(StepSeqWindow, GripHintsBecomeToastsAndTheStatus)
{
    open();
    SeqDockGrip* grip = dock()->grip;
    QTest::mouseDClick(grip, Qt::LeftButton, {}, QPoint(40, 5));
    // Only the prefix is compared, so the wording of the hint itself may change; on failure the
    // full text is printed.
    EXPECT_TRUE(w->statusText.startsWith(QStringLiteral("Step sequencer: "))) << w->statusText.toStdString();
}

TEST_F(StepSeqWindow, TheBottomPaneSlidesToAHeightAndAwayAgain)
{
    ASSERT_TRUE(w->pianoRollDock && w->dockAnimation);
    // A null page is accepted: the pane is still expected to become visible.
    w->openBottomPane(nullptr);
    settle();
    ASSERT_TRUE(w->pianoRollDock->isVisible());
    w->animateBottomPaneTo(180);
    ASSERT_TRUE(waitFor([&] { return w->dockAnimation->state() != QAbstractAnimation::Running; }, 5000));
    settle();
    EXPECT_EQ(w->pianoRollDock->height(), 180);
    // Zero is a special target: the pane ends up hidden, not merely shown with no height.
    w->animateBottomPaneTo(0);
    ASSERT_TRUE(waitFor([&] { return w->dockAnimation->state() != QAbstractAnimation::Running; }, 5000));
    settle();
    EXPECT_TRUE(w->pianoRollDock->isHidden()) << "a slide to nothing hides the pane";
}

TEST_F(StepSeqWindow, DroppedFilesJoinTheSamplesBinAsLanes)
{
    open();
    StepSequencerPanel* p = panel();
    const QString dir = QString::fromStdString(testsupport::sandboxDir()) + QStringLiteral("/StepDrops");
    QDir().mkpath(dir);
    const QString a = dir + QStringLiteral("/a.wav"), b = dir + QStringLiteral("/b.wav"), c = dir + QStringLiteral("/c.wav");
    const QString held = dir + QStringLiteral("/Held.wav");
    for (const QString& f : { a, b, c, held })
        ASSERT_TRUE(wavio::writeWav(f, std::vector<float>(4410, 0.1f), 4410, 1, 44100));
    // Files decode in the background; the drop's message must outlast every load and its report.
    auto loadsEnded = [&] { return !w->audioLoads || w->audioLoads->loadingCount() == 0; };
    // One file is put in the bin before the drop, which makes three rows (Kick, Snare, Held) and
    // lets the drop below contain a file that is already there.
    ASSERT_TRUE(w->addAssetFile(held, false));
    ASSERT_TRUE(waitFor(loadsEnded, 10000));
    settle();
    emit p->samplesDropped({ a, b, held });
    ASSERT_TRUE(waitFor(loadsEnded, 10000));
    settle();
    EXPECT_EQ(w->lastToast, QStringLiteral("Added 3 samples to the step sequencer"))
        << "a file the bin already holds counts without a second row";
    EXPECT_TRUE(w->audioClips().decodedAudio.contains(a) && w->audioClips().decodedAudio.contains(b));
    // Three rows plus a and b make five, with Held adding none. New rows go to the end, so index 3
    // is the first dropped file.
    ASSERT_EQ(p->sampleLanes.size(), 5);
    EXPECT_EQ(p->sampleLanes[3]->path, a);
    EXPECT_FALSE(w->loadingOverlay && w->loadingOverlay->isVisible()) << "the busy card goes once the files are in";
    // A file dropped alone is also searched for chop points. This one has a constant level, so
    // none are found and it joins whole as the sixth lane.
    emit p->samplesDropped({ c });
    ASSERT_TRUE(waitFor(loadsEnded, 10000));
    settle();
    EXPECT_EQ(w->lastToast, QStringLiteral("Added c.wav as one lane (no chop points found)"));
    EXPECT_EQ(p->sampleLanes.size(), 6);
}

TEST_F(StepSeqWindow, ADroppedLoopIsChoppedIntoOneNamedLanePerHit)
{
    open();
    StepSequencerPanel* p = panel();
    const QString dir = QString::fromStdString(testsupport::sandboxDir()) + QStringLiteral("/StepLoop");
    QDir().mkpath(dir);
    const QString loop = stepseqtest::writeDrumLoop(dir);
    ASSERT_FALSE(loop.isEmpty());
    auto loadsEnded = [&] { return !w->audioLoads || w->audioLoads->loadingCount() == 0; };
    // The loads started in SetUp must end before the drop, or their reports could replace the
    // message that is checked below.
    ASSERT_TRUE(waitFor(loadsEnded, 10000));
    emit p->samplesDropped({ loop });
    ASSERT_TRUE(waitFor(loadsEnded, 10000));
    settle();
    EXPECT_EQ(w->lastToast, QStringLiteral("Chopped loop.wav into 4 lanes"));
    ASSERT_EQ(p->sampleLanes.size(), 6) << "Kick.wav, Snare.wav and the four slices";
    QStringList names;
    // Lanes 0 and 1 are Kick and Snare, so the slices of the loop are lanes 2 to 5.
    for (int i = 2; i < 6; ++i) {
        names << p->sampleLanes[i]->name;
        EXPECT_NE(p->sampleLanes[i]->path, loop) << "each lane plays its own slice";
        EXPECT_TRUE(QFileInfo::exists(p->sampleLanes[i]->path));
    }
    // The third slice gets the same base name as the first, so a number is added to keep the lane
    // names apart.
    EXPECT_EQ(names[2], names[0] + QStringLiteral(" 2")) << names.join(QLatin1Char(',')).toStdString();
    EXPECT_FALSE(names[0].endsWith(QLatin1String(".wav")));
    // The same loop again adds no rows: its slices are in the bin already.
    emit p->samplesDropped({ loop });
    ASSERT_TRUE(waitFor(loadsEnded, 10000));
    settle();
    EXPECT_EQ(p->sampleLanes.size(), 6);
}

TEST(StepSeqWindowStart, TheHiddenChannelRackIsMadeOnceUnderItsTimingMark)
{
    uiprefs::current().animatePanels = false;
    QStringList marks;
    // The hooks must be in place before the window is constructed, because the rack is built
    // during that. The clock always answers 700, which fixes the part after the @ sign; the
    // measured milliseconds may be any digits.
    pluginscan::setTimingHooks([] { return std::int64_t(700); }, [&marks](const QString& m) { marks << m; });
    auto w = std::make_unique<MainWindow>();
    // The hooks outlive this test unless removed, and the second one refers to the local list.
    // Removing them here also keeps the later explicit build out of the marks.
    pluginscan::setTimingHooks({}, {});
    const QStringList rack = marks.filter(QRegularExpression(QStringLiteral("^channelrack=\\d+ms@700$")));
    EXPECT_EQ(rack.size(), 1) << marks.join(QLatin1Char(' ')).toStdString();
    ChannelRackWindow* made = stepseqwin::channelRackOf(*w);
    ASSERT_TRUE(made);
    // A second call must keep the existing rack, since other code may already hold a pointer to
    // it.
    stepseqwin::buildChannelRack(*w);
    EXPECT_EQ(stepseqwin::channelRackOf(*w), made) << "built once";
    EXPECT_TRUE(made->isHidden());
}

TEST(BottomPaneCover, APictureOfThePageCoversTheSlideInAndOut)
{
    uiprefs::current().animatePanels = true;
    auto w = std::make_unique<MainWindow>();
    // The window keeps the value it met while being built, so its slides below still run.
    // Resetting the shared setting at once means that a failed ASSERT further down cannot leave it
    // on for other tests.
    uiprefs::current().animatePanels = false;
    w->resize(1200, 800);
    w->show();
    settle();
    QWidget* host = w->bottomPaneHost;
    ASSERT_TRUE(host && w->bottomPaneStack && w->dockAnimation);
    // The cover is recognised by its traits: a visible label directly under the host that lets
    // mouse events through and carries a picture. It is searched for anew after each slide, as an
    // earlier pointer may refer to a deleted label.
    auto coverLabel = [&]() -> QLabel* {
        for (QLabel* l : host->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            if (l->testAttribute(Qt::WA_TransparentForMouseEvents) && !l->pixmap().isNull() && l->isVisible())
                return l;
        return nullptr;
    };
    auto slid = [&] { return w->dockAnimation->state() != QAbstractAnimation::Running; };

    w->openBottomPane(nullptr);
    ASSERT_EQ(w->dockAnimation->state(), QAbstractAnimation::Running);
    // The target is read from the animation, because the host's own height is still growing at
    // this point.
    const int wanted = w->dockAnimation->endValue().toInt();
    EXPECT_GT(wanted, 100);
    QLabel* in = coverLabel();
    ASSERT_TRUE(in) << "the opening pane is covered";
    // The cover has the final height from the start, although the pane beneath it has not reached
    // that height yet.
    EXPECT_EQ(in->height(), wanted);
    EXPECT_EQ(in->width(), host->width());
    EXPECT_FALSE(w->bottomPaneStack->updatesEnabled()) << "the page does not repaint while it slides";
    ASSERT_TRUE(waitFor(slid, 5000));
    settle();
    EXPECT_EQ(coverLabel(), nullptr);
    // Updates must be switched on again when the slide ends, or the page would stay frozen after
    // the cover is gone.
    EXPECT_TRUE(w->bottomPaneStack->updatesEnabled());
    EXPECT_NEAR(host->height(), wanted, 12);

    w->hideBottomPane();
    EXPECT_TRUE(host->isVisible()) << "it slides away first";
    QLabel* out = coverLabel();
    ASSERT_TRUE(out);
    // A label is expected to be at least one pixel high, even if the host reports no height.
    EXPECT_EQ(out->height(), std::max(1, host->height()));
    ASSERT_TRUE(waitFor(slid, 5000));
    settle();
    EXPECT_TRUE(host->isHidden());
    EXPECT_EQ(coverLabel(), nullptr);
    EXPECT_TRUE(w->bottomPaneStack->updatesEnabled());
}
