// Undo and redo from the window flash the clips the step changed on the
// timeline, and only while interface animations are on.
#include "ui/editors/padsampler/PadSliceFiles.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/theme/UiPrefs.h"
#include "ui/timeline/TimelineView.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QStandardPaths>
#include <QTest>
#include <QUndoStack>

#include <vector>

// Exports two slices as clips, then undoes and redoes that step with animations on and off,
// comparing the undo index, the clips and the flash entries. The animation setting is shared by
// the whole process, so it is saved first and put back at the end.
TEST(UndoFlash, AStepsClipsFlashOnUndoAndRedoOnlyWithAnimationsOn)
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QDir().mkpath(dir);
    std::vector<float> tone(9600, 0.25f);
    const QString loop = dir + "/flash.wav";
    ASSERT_TRUE(writePadWav(loop, tone.data(), int(tone.size()), 1, 48000));
    const bool animateBefore = uiprefs::current().animatePanels;
    for (const bool animate : { true, false }) {
        SCOPED_TRACE(animate ? "animations on" : "animations off");
        uiprefs::current().animatePanels = animate;
        MainWindow window;
        window.resize(1400, 800);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        TimelineView* view = window.timeline.data();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->isVisible());
        // Two slices of 4800 samples make two clips in one undo step: a single undo empties the
        // timeline.
        window.exportPadSlices(loop, { { 0, 4800 }, { 4800, 9600 } }, true);
        ASSERT_EQ(view->clips.size(), 2);
        const int index = window.undoStack->index();

        window.undoWithFlash(true);
        EXPECT_EQ(window.undoStack->index(), index - 1);
        EXPECT_TRUE(view->clips.isEmpty());
        // The clips are gone by now, yet their two flashes remain.
        EXPECT_EQ(view->flashEntries().size(), animate ? 2 : 0);

        window.undoWithFlash(false);
        EXPECT_EQ(window.undoStack->index(), index);
        EXPECT_EQ(view->clips.size(), 2);
        // Two, not four: entries from the undo do not add up with those of the redo.
        EXPECT_EQ(view->flashEntries().size(), animate ? 2 : 0);
    }
    uiprefs::current().animatePanels = animateBefore;
}
