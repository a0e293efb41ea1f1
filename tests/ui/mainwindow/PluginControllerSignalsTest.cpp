// The plug-in controller the window makes at construction and what its
// signals do to the window's status, toasts, overlay, tracks, lanes, patterns
// and dirty flag.
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/layout/Overlays.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/plugins/PluginContainerWindow.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackHeaderWidget.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTimer>

TEST(PluginControllerSignals, TheWindowOwnsTheControllerFromTheStart)
{
    MainWindow window;
    // Made by the constructor, before anything asks for it.
    PluginController* controller = window.findChild<PluginController*>();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(window.pluginController(), controller);
    // The cast gives the address of the host part within the window, which may differ from the
    // window's own address when a class has several bases.
    EXPECT_EQ(controller->host, static_cast<PluginControllerHost*>(&window));
    EXPECT_EQ(controller->parent(), &window);
}

TEST(PluginControllerSignals, StatusToastsRenamesAndDirtyReachTheWindow)
{
    MainWindow window;
    window.resize(900, 600);
    PluginController* controller = window.pluginController();

    // The tests send the controller's signals themselves, so only the window's side is under test.
    // Both live on one thread and the slots have run when emit returns, so no event loop is
    // needed.
    emit controller->statusMessage(QStringLiteral("Scanning plugins"));
    EXPECT_EQ(window.statusText, QStringLiteral("Scanning plugins"));
    ASSERT_NE(window.toastLabel, nullptr);
    EXPECT_EQ(window.toastLabel->text(), QStringLiteral("Scanning plugins"));
    // A status text also shows as a toast, for 4.5 seconds; a requested toast brings its own time,
    // 7 seconds below.
    EXPECT_EQ(window.toastHideTimer->interval(), 4500);

    emit controller->toastRequested(QStringLiteral("Plugin crashed"), 7000);
    EXPECT_EQ(window.toastLabel->text(), QStringLiteral("Plugin crashed"));
    EXPECT_EQ(window.toastHideTimer->interval(), 7000);
    EXPECT_EQ(window.statusText, QStringLiteral("Scanning plugins")); // a toast is not the status

    ASSERT_FALSE(window.trackHeaders.isEmpty());
    // Cleared before each rename, so the flag tells whether that one rename changed the project.
    window.projectModified = false;
    emit controller->trackRenameRequested(0, QStringLiteral("  Bass  "));
    // The spaces around the name are cut off. A name of spaces alone is empty after that, and so
    // leaves both the name and the flag untouched.
    EXPECT_EQ(window.trackHeaders[0]->modelName, QStringLiteral("Bass"));
    EXPECT_TRUE(window.projectModified);
    window.projectModified = false;
    emit controller->trackRenameRequested(0, QStringLiteral("   ")); // blank names are refused
    EXPECT_EQ(window.trackHeaders[0]->modelName, QStringLiteral("Bass"));
    EXPECT_FALSE(window.projectModified);

    // A flag separate from projectModified, checked on its own.
    window.dirty = false;
    emit controller->projectDirty();
    EXPECT_TRUE(window.dirty);
    emit controller->pluginsButtonStateChanged(); // nothing to do yet, and nothing breaks
}

TEST(PluginControllerSignals, TheLoadingOverlayStaysWhileAProjectLoads)
{
    // One row for each state of loadingProject, with whether the overlay must survive the
    // controller's dismissal.
    struct Case {
        bool loadingProject;
        bool visibleAfterDismiss;
    };
    for (const Case c : { Case{false, false}, Case{true, true} }) {
        MainWindow window;
        window.resize(900, 600);
        window.show();
        PluginController* controller = window.pluginController();
        emit controller->loadingOverlayRequested(QStringLiteral("Loading Surge XT"));
        ASSERT_NE(window.loadingOverlay, nullptr);
        EXPECT_TRUE(window.loadingOverlay->isVisible());
        EXPECT_EQ(window.loadingOverlay->message, QStringLiteral("Loading Surge XT"));
        // Set after the overlay is up: it is the state at the time of the dismissal that counts.
        window.loadingProject = c.loadingProject;
        emit controller->loadingOverlayDismissed();
        EXPECT_EQ(window.loadingOverlay->isVisible(), c.visibleAfterDismiss) << c.loadingProject;
        // In the second case the overlay is still showing, so the flag is dropped and the overlay
        // hidden by hand before the window goes.
        window.loadingProject = false;
        window.hideLoadingOverlay();
    }
}

namespace {

// Builds a lane for one plug-in parameter. The track is stored twice, as the target's track and as
// the parent track, and a reassignment has to change both.
Automation::Lane pluginLane(std::int32_t pluginId, int paramId, int track)
{
    Automation::Lane lane;
    lane.target.kind = Automation::PluginParam;
    lane.target.pluginId = pluginId;
    lane.target.paramId = paramId;
    lane.target.trackIndex = track;
    lane.parentTrack = track;
    lane.name = QStringLiteral("Cutoff");
    return lane;
}

} // namespace

TEST(PluginControllerSignals, AReassignedPluginTakesItsLanesAlong)
{
    MainWindow window;
    TimelineView* view = window.timeline;
    ASSERT_NE(view, nullptr);
    // The steps below read the colour at index 2, so at least three tracks are needed.
    ASSERT_GE(window.trackColors.size(), 3);
    // Two lanes belong to plug-in 77, one shown and one hidden. The lane of plug-in 78 is the
    // control that must stay on track 0.
    const int shown = view->addAutomationLane(pluginLane(77, 1, 0));
    const int hidden = view->addAutomationLane(pluginLane(77, 2, 0));
    const int other = view->addAutomationLane(pluginLane(78, 1, 0));
    ASSERT_TRUE(shown && hidden && other);
    // Whether a lane is hidden is kept both by lane id and in its row, so the test sets the two
    // together.
    view->trackRows.laneHidden[hidden] = true;
    view->trackRows.rows[view->trackRows.rowOfLane(hidden)].hidden = true;
    PluginController* controller = window.pluginController();

    // The track sent, then the owner and colour the lanes must end with, and whether the step
    // changes anything. Track -1 leads to owner -1000 and an invalid colour.
    struct Step { int track; int owner; QColor colour; bool moves; };
    const Step steps[] = {
        { 2, 2, window.trackColors[2], true },
        { 2, 2, window.trackColors[2], false }, // already there: nothing moves, nothing is dirtied
        { -1, -1000, QColor(), true },          // off its track: the master's lanes
    };
    for (const Step& s : steps) {
        // Cleared for each step, so the flag shows the effect of that step alone.
        window.dirty = false;
        emit controller->pluginTrackAssignmentChanged(77, s.track);
        EXPECT_EQ(window.dirty, s.moves) << s.track;
        for (int id : { shown, hidden }) {
            // Looked up by id again after each move, as are the rows, so no pointer from before
            // the move is used.
            const Automation::Lane* lane = view->laneForId(id);
            ASSERT_NE(lane, nullptr);
            EXPECT_EQ(lane->parentTrack, s.owner);
            EXPECT_EQ(lane->target.trackIndex, s.owner);
            EXPECT_EQ(lane->color, s.colour);
            const TimelineRows::Row* row = view->trackRows.laneRow(id);
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->track, s.owner);
            EXPECT_EQ(row->hidden, id == hidden) << "each lane keeps whether it showed";
        }
        EXPECT_EQ(view->laneForId(other)->parentTrack, 0);
    }
    // A track the timeline does not have moves nothing.
    window.dirty = false;
    emit controller->pluginTrackAssignmentChanged(77, 500);
    // Still with the master from the last step: an unknown track neither moves the lanes nor sends
    // them back.
    EXPECT_EQ(view->laneForId(shown)->parentTrack, -1000);
    EXPECT_FALSE(window.dirty);
}

TEST(PluginControllerSignals, ANewInstrumentTakesThePatternsFreeNotesAndRoutingIsTold)
{
    MainWindow window;
    window.resize(900, 600);
    auto* clip = new morvellan::ClipData;
    clip->kind = QStringLiteral("pattern");
    clip->patternId = QStringLiteral("pattern_1");
    // Two default notes, which give the 2 in the toast below.
    clip->midiNotes.append(morvellan::Note());
    clip->midiNotes.append(morvellan::Note());
    window.timeline->clips.append(clip);
    // The new instrument is bound to the active pattern, so the clip has to be made active after
    // it joins the timeline.
    patternclips::setActiveClip(window, clip);
    // Answers for the instance, since no plug-in is loaded: id 42 and its path exist only in this
    // test.
    window.instrumentKindProbe = [](std::int32_t, const QString&) { return 1; };
    PluginController* controller = window.pluginController();

    emit controller->instrumentInstantiated(42, QStringLiteral("/x/Synth.so"));
    EXPECT_EQ(clip->pluginId, 42);
    EXPECT_EQ(window.lastToast, QStringLiteral("Bound 2 existing notes to the new instrument"));

    emit controller->instrumentRoutedToTrack(2, 42);
    // Track 2 is zero-based and reads as Track 3. Only the start is compared, because the
    // instrument's name follows.
    EXPECT_TRUE(window.statusText.startsWith(QStringLiteral("Track 3's instrument now plays "))) << window.statusText.toStdString();
}

TEST(PluginControllerSignals, ATransposeChangeRedrawsTheEditorWindowsHoldingTheInstance)
{
    MainWindow window;
    PluginController* controller = window.pluginController();
    PluginContainerWindow* holding = controller->containerWindowForTrack(0);
    PluginContainerWindow* other = controller->containerWindowForTrack(1);
    ASSERT_TRUE(holding && other);
    // Instance 6 sits in the first window only and instance 7 in the second, so a change to 6
    // concerns one window.
    holding->addTab(6, QStringLiteral("Keys"), false, nullptr, true);
    other->addTab(7, QStringLiteral("Pad"), false, nullptr, true);
    int asked = 0;
    // Counts how often a window asks for the pitch values, and answers with a range of 12.
    auto query = [&](int, int& cents, int& range) {
        ++asked;
        cents = 300;
        range = 12;
        return true;
    };
    for (PluginContainerWindow* w : { holding, other })
        w->setPitchCallbacks(query, [](int, int) {}, [](int, int) {});
    // 99 is a value the query never gives, so a window that still holds it was not redrawn.
    holding->bendRange = other->bendRange = 99;
    // Set back because the windows may already have asked while the callbacks were installed; only
    // questions after the signal count.
    asked = 0;
    emit controller->pluginTransposeChanged(6);
    EXPECT_EQ(holding->bendRange, 12); // asked again and redrawn
    EXPECT_EQ(other->bendRange, 99);   // another instance's window is left alone
    EXPECT_EQ(asked, 1);
}
