// Pictures of the step sequencer at the sizes that matter, for looking at.
#include "ui/stepseq/ChannelRackWindow.h"
#include "ui/stepseq/LaneRow.h"
#include "ui/stepseq/SeqWidgets.h"
#include "ui/stepseq/StepCells.h"
#include "ui/stepseq/StepSequencerDock.h"
#include "ui/stepseq/StepSequencerPanel.h"
#include "ui/theme/UiPrefs.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Four passes, because handling one event can post others, such as a layout change that then asks
// for a repaint. It returns without waiting for time to pass, so an animation still running is not
// waited out.
void settle()
{
    for (int i = 0; i < 4; ++i)
        QApplication::processEvents();
}

// Returns the grabbed picture in device pixels, so callers compare its size with the logical size
// times devicePixelRatio().
QImage save(QWidget* w, const char* name)
{
    QDir().mkpath(QStringLiteral(MORVELLAN_ARTEFACTS_DIR));
    const QImage shot = w->grab().toImage();
    shot.save(QStringLiteral(MORVELLAN_ARTEFACTS_DIR "/%1").arg(QLatin1String(name)));
    return shot;
}

void fourLanes(StepSequencerPanel& panel)
{
    panel.setSampleSources({ { QStringLiteral("/s/kick.wav"), QStringLiteral("Kick 808") },
                             { QStringLiteral("/s/snare.wav"), QStringLiteral("Snare Tight") },
                             { QStringLiteral("/s/hat.wav"), QStringLiteral("Closed HH") },
                             { QStringLiteral("/s/open.wav"), QStringLiteral("Open HH Long Tail Sample") } });
    // The constant seed goes in before generateBeat() is called, and the hand edits below come
    // after it, on top of the generated beat.
    panel.seedSource = [] { return 7u; };
    panel.generateBeat(0.6f);
    // The indexing here and below relies on lanes 0 to 3 existing, one for each sample source, and
    // on more than 20 steps in the kick lane.
    InstrumentLane* kick = panel.sampleLanes[0];
    kick->steps[6].on = true;
    kick->steps[6].velocity = 0.4f;
    kick->steps[10].on = true;
    kick->steps[10].ratchet = 3;
    kick->steps[14].on = true;
    kick->steps[14].probability = 0.5f;
    kick->steps[20].on = true; // past the pattern's end
    panel.sampleLanes[1]->muted = true;
    panel.sampleLanes[3]->soloed = true;
    panel.setStepCount(16);
    // Comes after the direct writes to the lanes and the new step count, so that the rows are
    // built from the final state.
    panel.rebuildLanes(panel.collectLanes());
    panel.fillPatternCombo({ { QStringLiteral("p1"), QStringLiteral("Pattern 1") } }, QStringLiteral("p1"));
}

// The share of pixels that differ from the most common colour.
double busyShare(const QImage& img)
{
    // Samples every second pixel in both directions, about a quarter of the image.
    QHash<QRgb, int> counts;
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2)
            ++counts[img.pixel(x, y)];
    int top = 0, total = 0;
    for (int c : counts) {
        top = std::max(top, c);
        total += c;
    }
    // With 1000 samples of which 750 share one colour the result is 0.25. A blank picture gives 0,
    // and so does an empty image, where the division is skipped.
    return total ? 1.0 - double(top) / total : 0.0;
}

} // namespace

TEST(StepPictures, RegularAndCompact)
{
    StepSequencerPanel panel;
    panel.resize(1200, 316);
    fourLanes(panel);
    panel.rows[0]->setExpanded(true);
    panel.show();
    settle();
    panel.setEditMode(Velocity);
    panel.setPlayingStep(4);
    settle();
    const QImage regular = save(&panel, "stepseq_regular.png");
    EXPECT_EQ(regular.size(), QSize(1200, 316) * panel.devicePixelRatio());
    EXPECT_GT(busyShare(regular), 0.2);

    panel.setEditMode(Steps);
    panel.setCompact(true);
    settle();
    const QImage compact = save(&panel, "stepseq_compact.png");
    EXPECT_GT(busyShare(compact), 0.2);
}

TEST(StepPictures, EmptyAndDragging)
{
    StepSequencerPanel panel;
    panel.resize(1200, 316);
    panel.show();
    settle();
    // No lanes were added, so the hint should show. isVisible() also needs the panel itself to be
    // shown, hence the check after show().
    ASSERT_TRUE(panel.dropHint && panel.dropHint->isVisible());
    save(&panel, "stepseq_empty.png");
    // The event keeps only a pointer to this data, which must therefore outlive the sendEvent()
    // call.
    QMimeData mime;
    mime.setUrls({ QUrl::fromLocalFile(QStringLiteral("/tmp/loop.wav")) });
    QDragEnterEvent enter(QPoint(500, 150), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(&panel, &enter);
    settle();
    EXPECT_TRUE(panel.dropHint->active);
    save(&panel, "stepseq_dragging.png");
}

TEST(StepPictures, FloatingWindowAndChannelRack)
{
    // Switched off before the dock exists, since settle() would not wait for a sliding panel.
    uiprefs::current().animatePanels = false;
    QWidget top;
    auto* column = new QVBoxLayout(&top);
    column->setContentsMargins(0, 0, 0, 0);
    // The empty widget takes all the stretch and so keeps the dock at the bottom.
    column->addWidget(new QWidget(&top), 1);
    auto* dock = new StepSequencerDock(&top);
    column->addWidget(dock);
    top.resize(1200, 800);
    top.show();
    fourLanes(*dock->panel);
    dock->showDocked();
    settle();
    dock->setFloating(true);
    settle();
    ASSERT_TRUE(dock->floatWindow);
    save(dock->floatWindow, "stepseq_floating.png");

    ChannelRackWindow rack(nullptr, 8, 16);
    rack.show();
    // Checks one button per row, at columns 0, 3, 6, 9, 12, 15, 2 and 5; the remainder keeps rows
    // 6 and 7 within the 16 steps.
    for (int t = 0; t < 8; ++t)
        rack.stepButtons[t][(t * 3) % 16]->setChecked(true);
    rack.muteButtons[2]->setChecked(true);
    settle();
    const QImage shot = save(&rack, "channel_rack.png");
    EXPECT_EQ(shot.size(), QSize(920, 420) * rack.devicePixelRatio());
}

TEST(StepPictures, APlayheadMovedAlongLeavesWhatAWholeRepaintDraws)
{
    StepSequencerPanel panel;
    panel.resize(1200, 316);
    fourLanes(panel);
    panel.show();
    settle();
    // Two steps at a time past the chance dot of step 14, and round the pattern's end.
    for (int step = 9; step < 16 + 4; step += 2) {
        // Takes the values 9, 11, 13, 15, 17 and 19. Settling after each move lets it be painted
        // by itself; otherwise Qt could merge several moves into one repaint.
        panel.setPlayingStep(step);
        settle();
    }
    QTest::qWait(400); // the hit pulses fade out
    settle();
    // grab() draws the whole panel afresh, while grabWindow() reads what the successive updates
    // left in the window. Both become RGB32 so that their pixel values compare directly.
    const QImage whole = panel.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage onScreen =
        panel.screen()->grabWindow(panel.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(onScreen.size(), whole.size());
    int differing = 0;
    for (int y = 0; y < whole.height(); ++y)
        for (int x = 0; x < whole.width(); ++x)
            differing += whole.pixel(x, y) != onScreen.pixel(x, y);
    EXPECT_EQ(differing, 0);
}
