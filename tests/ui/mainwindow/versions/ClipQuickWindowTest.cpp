// The quick clip window as built: sizes, texts and parts, and each report of
// its children reaching the operation it is wired to.
#include "tests/ui/editors/clipeditor/ControlsFixture.h"
#include "ui/editors/clipeditor/ClipCardStrip.h"
#include "ui/editors/clipeditor/ClipWaveformCanvas.h"
#include "ui/mainwindow/audio/ClipQuickWindow.h"
#include "VersionsViewTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QSizeGrip>
#include <QStackedWidget>

#include <cmath>
#include <memory>

TEST(ClipQuickWindow, IsBuiltAtItsSizeWithTheEditorPageShown)
{
    QWidget owner;
    ClipQuickWindow w(nullptr, nullptr, &owner);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Audio Clip"));
    EXPECT_EQ(w.size(), QSize(840, 480));
    EXPECT_EQ(w.minimumSize(), QSize(824, 400));
    ASSERT_NE(w.sizeGrip, nullptr);
    EXPECT_TRUE(w.resizable);
    EXPECT_EQ(w.pages->count(), 2);
    EXPECT_EQ(w.pages->currentWidget(), w.editorPage);
    EXPECT_EQ(w.body->objectName(), QStringLiteral("ClipQuickBody"));
    EXPECT_EQ(w.overview->height(), 62);
    EXPECT_TRUE(w.overview->windowEditMode);
    EXPECT_TRUE(w.overview->hasMouseTracking());
    EXPECT_EQ(w.cardStrip->height(), 158);
    EXPECT_TRUE(w.cardSection->isHidden());
    EXPECT_EQ(w.colourDot->size(), QSize(9, 9));
    EXPECT_EQ(w.focusFrame->objectName(), QStringLiteral("ClipQuickFocus"));
    EXPECT_EQ(w.controls->layoutMode, 1);
    EXPECT_EQ(w.findChildren<QFrame*>(QStringLiteral("ClipQuickRule")).size(), 2);
    EXPECT_TRUE(w.mainCanvas->toolTip().startsWith(QStringLiteral("Click to hear the clip from there.")));
    EXPECT_TRUE(w.overview->toolTip().startsWith(QStringLiteral("The whole file. Drag the two edges")));

    // Four seconds of a swelling tone to look at.
    auto samples = std::make_shared<std::vector<std::int16_t>>(44100 * 4);
    for (size_t i = 0; i < samples->size(); ++i)
        (*samples)[i] = std::int16_t(20000.0 * std::sin(i * 0.05) * std::sin(i * 3.14159 / 44100.0));
    std::vector<float> peaks(400);
    for (size_t i = 0; i < peaks.size(); ++i)
        peaks[i] = float(0.6 * std::abs(std::sin(i * 3.14159 / 100.0)));
    for (ClipWaveformCanvas* c : { w.overview, w.mainCanvas })
        c->setWaveform(samples, 1, 44100, peaks, 4.0, QColor(0x4f, 0x9d, 0xde));
    w.overview->setClipRange(0.5, 3.0);
    w.show();
    QApplication::processEvents();
    EXPECT_TRUE(w.sizeGrip->isVisible());
    w.resize(600, 300);
    EXPECT_EQ(w.size(), QSize(824, 400));
    w.resize(840, 480);
    QApplication::processEvents();
    EXPECT_TRUE(w.grab().save(shot("quick-clip-window-840x480.png")));
}

TEST(ClipQuickWindow, ChildrenReportToTheirOperations)
{
    ctltest::Fixture f;
    morvellan::ClipData* clip = f.add(5, 0.0, 8.0);
    f.add(7, 10.0, 6.0);
    f.add(9, 20.0, 4.0);
    ClipQuickWindow w(f.view.get(), nullptr);
    w.setClips(clip, {});

    // The overview's edges set the clip's range, then the canvas is refreshed.
    w.overview->onRangeChanged(1.0, 5.0);
    EXPECT_DOUBLE_EQ(w.overview->windowStart, 1.0);
    EXPECT_DOUBLE_EQ(w.overview->windowEnd, 5.0);

    // Main canvas: a click plays, a second click stops, a jump plays from the new place.
    const struct {
        double at;
        bool jump;
        bool playing;
        double playhead;
    } clicks[] = { { 2.0, false, true, 2.0 }, { 3.0, false, false, -1.0 }, { 1.0, true, true, 1.0 },
                   { 4.0, true, true, 4.0 }, { 4.5, false, false, -1.0 } };
    for (const auto& c : clicks) {
        w.mainCanvas->onClicked(c.at, c.jump);
        EXPECT_EQ(w.auditionCanvas == w.mainCanvas, c.playing) << c.at;
        EXPECT_NEAR(w.mainCanvas->playhead, c.playhead, 1e-3) << c.at;
    }

    // Cards: a selected card takes the focus; a played one plays on the focus canvas.
    w.setClips(clip, { 5, 7, 9 });
    EXPECT_EQ(w.focusedId, 5);
    w.cardStrip->cardSelected(7);
    EXPECT_EQ(w.focusedId, 7);
    w.cardStrip->cardPlayed(9);
    EXPECT_EQ(w.focusedId, 9);
    EXPECT_EQ(w.auditionCanvas, w.focusCanvas);
    EXPECT_DOUBLE_EQ(w.focusCanvas->playhead, 0.0);
    // Choosing the focused card again changes nothing; the audition goes on.
    w.cardStrip->cardSelected(9);
    EXPECT_EQ(w.auditionCanvas, w.focusCanvas);
    // Another card while the focus canvas plays: the audition stops first.
    w.cardStrip->cardSelected(7);
    EXPECT_EQ(w.focusedId, 7);
    EXPECT_EQ(w.auditionCanvas, nullptr);
    w.focusCanvas->onClicked(0.5, false);
    EXPECT_EQ(w.auditionCanvas, w.focusCanvas);
    w.focusCanvas->onClicked(0.7, false);
    EXPECT_EQ(w.auditionCanvas, nullptr);

    // The controls' playhead and length.
    w.controls->onAuditionPosition(1.5);
    EXPECT_EQ(w.mainCanvas->playhead, 1.5);
    w.controls->onLengthChanged(12.0);
    EXPECT_EQ(w.mainCanvas->length, 12.0);
    EXPECT_EQ(w.focusCanvas->length, 6.0);
}

TEST(ClipQuickWindow, EditRequestsChangeTheShownClipThroughItsControls)
{
    ctltest::Fixture f;
    morvellan::ClipData* clip = f.add(5, 0.0, 8.0);
    ClipQuickWindow w(f.view.get(), nullptr);
    w.setClips(clip, {});

    // Level requests edit the clip; its levels show on the main canvas unless held.
    w.mainCanvas->onLevelOnRange(0.0, 1.0, -6.0, true);
    ASSERT_EQ(clip->levels.size(), 1);
    EXPECT_EQ(w.mainCanvas->levelRanges, w.controls->levelsInClipTime());
    w.mainCanvas->onLevelShape(1.0, 2.0, -3.0, 0.1, 0.2, false);
    w.mainCanvas->onLevelShape(1.0, 2.0, -3.0, 0.1, 0.2, true);
    EXPECT_EQ(clip->levels.size(), 2);
    EXPECT_EQ(w.mainCanvas->levelRanges.size(), 2);
    w.mainCanvas->onCopyLevels(0.0, 1.0, 4.0, true);
    ASSERT_EQ(clip->levels.size(), 3);
    EXPECT_DOUBLE_EQ(clip->levels.last().start, 4.0);
    w.mainCanvas->onLevelsMany({ cliplevel::Level { 0.0, 0.5, -12.0 } }, true);
    EXPECT_EQ(w.mainCanvas->levelRanges, w.controls->levelsInClipTime());
    EXPECT_EQ(f.texts(), (QStringList { "Make Quieter", "Change Fade", "Copy Level", "Make Quieter" }));

    // A split cuts the clip, one step.
    w.mainCanvas->onSplit(1.0, 2.0);
    EXPECT_EQ(f.view->clipItems().size(), 3);
    EXPECT_EQ(f.host.stack.undoText(), QStringLiteral("Split Clip"));

    // The overview's edges set the clip's window in its file.
    w.overview->onRangeChanged(0.25, 0.75);
    EXPECT_DOUBLE_EQ(clip->sourceWindowStartSeconds, 0.25);
    EXPECT_DOUBLE_EQ(clip->sourceWindowSeconds, 0.5);
    EXPECT_EQ(f.host.stack.undoText(), QStringLiteral("Crop Clip"));
}
