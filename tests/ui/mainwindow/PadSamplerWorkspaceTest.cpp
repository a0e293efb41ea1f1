// The pad sampler's workspace window on the main window: F6 and the action
// open and close it, the panel is made once, and the panel's signals reach the
// window (asset bin, unsaved flag, status toasts, slices onto the timeline).
#include "ui/editors/padsampler/PadSamplerPanel.h"
#include "ui/editors/padsampler/PadSliceFiles.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/layout/ShellWidgets.h"
#include "ui/theme/ThemePalette.h"
#include "ui/timeline/AssetBinList.h"
#include "ui/timeline/TimelineView.h"

#include "app/core/ActionRegistry.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>

namespace {

// Writes a mono sawtooth of 4800 frames, 0.1 s at 48 kHz, and returns its path. An empty string
// means the write failed, so callers assert on it before they use the path.
QString writeLoop()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QDir().mkpath(dir);
    std::vector<float> v(4800);
    // Each run of 100 frames climbs from -0.25 to 0.245 and then starts again.
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = float(i % 100) / 200.0f - 0.25f;
    const QString path = dir + "/loop.wav";
    return writePadWav(path, v.data(), std::int64_t(v.size()), 1, 48000) ? path : QString();
}

// Makes the artefact folder on demand and returns the full path for a picture. The macro must
// expand to a string literal, because it is joined with "/" at compile time.
QString shot(const QString& name)
{
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    return QStringLiteral(UI_ARTEFACT_DIR "/") + name;
}

} // namespace

// The action and the key drive the same toggle, mixed so that each one both opens and closes. At
// each step the window pointer, the lit view button and the bin's selection are compared.
TEST(PadSamplerWorkspace, F6AndTheActionOpenAndCloseOneLiveTriggerWindow)
{
    currentPalette().look[8] = 1; // lit view buttons
    MainWindow window;
    ASSERT_EQ(window.padSamplerWindow, nullptr);
    // The bin is a child of the window, which deletes it; nothing here may free it as well.
    auto* bin = new AssetBinList(&window);
    window.assetList = bin;
    bin->addItem("kick.wav");
    window.resize(800, 500);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    struct Step {
        const char* how;
        bool shown;
    };
    // Filled in the first step and compared in the later ones, so a window or panel built a second
    // time would show up as another address.
    QWidget* first = nullptr;
    PadSamplerPanel* panel = nullptr;
    for (const Step s : { Step { "action", true }, Step { "action", false }, Step { "F6", true }, Step { "F6", false },
                          Step { "action", true } }) {
        SCOPED_TRACE(testing::Message() << s.how << ' ' << s.shown);
        // A row is chosen anew before each step; otherwise the -1 checked below could be left over
        // from the step before.
        bin->setCurrentRow(0);
        if (std::string(s.how) == "F6") {
            // An open pad window may have taken the activation, so the main window gets it back
            // before the key is sent.
            window.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
            // The key goes straight to the shortcut handler instead of through Qt's event
            // delivery, so its return value can be checked too.
            QKeyEvent f6(QEvent::KeyPress, Qt::Key_F6, Qt::NoModifier);
            EXPECT_TRUE(window.handleGlobalShortcut(&f6));
        } else {
            EXPECT_TRUE(Actions::trigger(QStringLiteral("view.padSampler")));
        }
        // Lets queued events run before the state is read.
        QApplication::processEvents();
        ASSERT_NE(window.padSamplerWindow, nullptr);
        if (!first) {
            first = window.padSamplerWindow;
            panel = window.padSamplerPanel;
        }
        EXPECT_EQ(window.padSamplerWindow, first); // made once, then shown and closed
        EXPECT_EQ(window.padSamplerPanel, panel);
        EXPECT_EQ(first->isVisible(), s.shown);
        EXPECT_EQ(window.viewLights.contains("pads"), s.shown);
        EXPECT_EQ(bin->currentRow(), -1); // no sound stays chosen in the bin
    }
    auto* tool = dynamic_cast<DawToolWindow*>(first);
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->windowTitle(), QString("Morvellan - Live Trigger"));
    EXPECT_EQ(tool->size(), QSize(1280, 800));
    EXPECT_TRUE(tool->resizable);
    EXPECT_EQ(tool->parentWidget(), &window);
    EXPECT_EQ(panel->window(), tool);
    // The panel's rectangle in window coordinates: 26 pixels of title bar leave 800 - 26 = 774 for
    // the panel, over the full width.
    EXPECT_EQ(QRect(panel->mapTo(tool, QPoint()), panel->size()), QRect(0, 26, 1280, 774)); // all below the title bar
    EXPECT_TRUE(tool->grab().save(shot("pad_workspace_1280x800.png")));
}

// One kit is followed through the window: two pads are loaded from the same file, their slices are
// sent to the timeline and the pads are cleared. After each step the window's own state is
// checked, not the panel's.
TEST(PadSamplerWorkspace, ThePanelsSignalsReachTheWindow)
{
    const QString loop = writeLoop();
    ASSERT_FALSE(loop.isEmpty());
    MainWindow window;
    window.assetList = new AssetBinList(&window);
    ASSERT_NE(window.timeline, nullptr);
    // Needed first: the panel is made when the workspace opens, and padSamplerPanel is read right
    // after.
    window.showPadSamplerWorkspace();
    PadSamplerPanel* panel = window.padSamplerPanel;
    ASSERT_NE(panel, nullptr);

    // A loaded sample goes to the asset bin once; the kit change marks the project.
    window.projectModified = false;
    // Pad 0 gets the later range, frames 1200 to 2400, and pad 1 the earlier one, 0 to 600, so pad
    // order and order in the file differ.
    ASSERT_TRUE(panel->loadSampleOntoPad(0, loop, 1200, 2400, "b"));
    ASSERT_TRUE(panel->loadSampleOntoPad(1, loop, 0, 600, "a"));
    EXPECT_TRUE(window.projectModified);
    int rows = 0;
    // Paths are compared in cleaned form, and the sum counts matching rows. Two loads of the same
    // file must give one row.
    for (int row = 0; row < window.assetList->count(); ++row)
        rows += window.assetList->item(row)->data(AssetBinList::PathRole).toString() == QDir::cleanPath(loop);
    EXPECT_EQ(rows, 1);

    // The pad menu's kit-wide entry places the slices, in kit order, through the window.
    QMenu menu;
    // The menu is only filled, never opened, so no popup blocks the test and the entry can be
    // triggered directly.
    panel->fillPadMenu(&menu, 0);
    const QList<QAction*> actions = menu.actions();
    // The entry is found by its exact text; a changed label ends the test at the assertion below.
    const auto send = std::find_if(actions.begin(), actions.end(), [](const QAction* a) {
        return a->text() == "Send ALL slices to timeline (kit order)";
    });
    ASSERT_NE(send, actions.end());
    (*send)->trigger();
    // The message counts tracks from 1, while the clips below carry trackIndex 0.
    EXPECT_EQ(window.statusText, QString("Placed 2 slices of loop on track 1"));
    std::vector<std::pair<double, double>> placed; // start, length
    for (const morvellan::ClipData* clip : window.timeline->clips)
        if (clip && clip->trackIndex == 0)
            placed.emplace_back(clip->timelinePositionSeconds, clip->clipLengthSeconds);
    // Sorted by start, so the check does not depend on the order in which the timeline lists its
    // clips.
    std::sort(placed.begin(), placed.end());
    // Pad 1's slice comes first although the menu was filled for pad 0: it starts earlier in the
    // file and its name sorts first as well. It lasts 600/48000 = 0.0125 s, and the other slice
    // starts exactly there and lasts 0.025 s.
    const std::vector<std::pair<double, double>> want { { 0.0, 600 / 48000.0 }, { 600 / 48000.0, 1200 / 48000.0 } };
    ASSERT_EQ(placed.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(placed[i].first, want[i].first, 1e-9);
        EXPECT_NEAR(placed[i].second, want[i].second, 1e-9);
    }

    // The panel's texts become the window's status.
    window.projectModified = false;
    // Answers yes in place of the question dialog, which would otherwise wait for a click.
    panel->askQuestion = [](const QString&, const QString&, bool) { return true; };
    panel->clearAllPads();
    EXPECT_EQ(window.statusText, QString("Cleared 2 pad(s)."));
    EXPECT_TRUE(window.projectModified);
}
