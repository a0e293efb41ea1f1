// Deleting and adding tracks in the window: the vacated row, undo, slot reuse
// once the stack lets the delete go, and the status texts.
#include "ui/mainwindow/MainWindow.h"

#include "model/MarkerState.h"
#include "plugins/mvphost/InHousePluginHost.h"

#include "ui/mainwindow/tracks/TrackSlots.h"
#include "ui/mainwindow/tracks/WindowTracks.h"
#include "ui/mixer/MixerView.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackHeaderWidget.h"

#include <QPushButton>
#include <QUndoStack>

#include <gtest/gtest.h>

// Drives a real MainWindow through the track functions and then compares what the timeline tree,
// the mixer strips and the window itself hold for the same row index. An index stays fixed for the
// life of a track: a delete marks the row Vacated and undo turns it back, so the tests can keep
// using the same number. The undo stack decides when a vacated index may be handed out again,
// which makes the order of undo, redo, clear and add part of what is tested. Row counts are read
// from the fresh window at the start, as later expectations are relative to them.
TEST(WindowTrackSlots, DeleteUndoAndReuseThroughTheWindow)
{
    MainWindow w;
    TimelineView* view = w.timeline.data();
    ASSERT_TRUE(view);
    MixerView* mixer = w.mixerViewWidget.data();
    ASSERT_TRUE(mixer);
    const int rows = view->tree.count();
    ASSERT_GE(rows, 4);
    // The name and the mute are set before the delete so that undo has something distinct to bring
    // back. The strip and the window are named separately, and both are read later.
    mixer->renameStrip(3, QStringLiteral("Keys"));
    w.renameTrack(3, QStringLiteral("Keys"));
    mixer->setStripMuteSolo(3, true, false);

    // An empty list is refused without touching the stack's expected text, and the user gets a
    // hint instead.
    EXPECT_FALSE(deleteWindowTracks(w, {}));
    EXPECT_EQ(w.statusText, QStringLiteral("Click a track's header first, then delete it"));

    ASSERT_TRUE(deleteWindowTracks(w, { 3 }));
    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Delete Keys"));
    EXPECT_EQ(view->tree.kind(3), TrackTree::Vacated);
    EXPECT_EQ(view->tree.count(), rows) << "every other track keeps its index";
    EXPECT_FALSE(mixer->isStripMuted(3));
    w.undoStack->undo();
    EXPECT_EQ(view->tree.kind(3), TrackTree::Track);
    EXPECT_TRUE(mixer->isStripMuted(3)) << "the strip comes back with its mute";
    EXPECT_EQ(mixer->trackName(3), QStringLiteral("Keys"));
    // Redo makes the delete undoable again, which is the state the next add needs: row 3 is empty
    // but still claimed by the stack.
    w.undoStack->redo();

    // While the delete can be undone a new row is appended; once dropped, row 3 comes back as "Track 4".
    EXPECT_EQ(addWindowTrack(w), rows);
    // Clearing drops the delete command, and with it the last way back to the old track, so index
    // 3 becomes free for the add below.
    w.undoStack->clear();
    EXPECT_EQ(addWindowTrack(w), 3);
    EXPECT_EQ(view->tree.kind(3), TrackTree::Track);
    EXPECT_EQ(w.trackName(3), QStringLiteral("Track 4"));
    EXPECT_TRUE(w.addTrackButton->isEnabled());
    EXPECT_EQ(w.addTrackButton->toolTip(), QStringLiteral("Add a new track / mixer channel"));

    // Every ordinary track but one gone: the last one stays.
    QList<int> all;
    for (int t = 0; t < view->tree.count(); ++t)
        all.append(t);
    EXPECT_FALSE(deleteWindowTracks(w, all));
    EXPECT_EQ(w.statusText, QStringLiteral("A project needs at least one track"));
}

// The copy takes the next free index at the end, while its place on screen is next to its source.
// Index and display position are therefore checked separately.
TEST(WindowTrackSlots, DuplicateBesideTheSourceAndUndo)
{
    MainWindow w;
    TimelineView* view = w.timeline.data();
    MixerView* mixer = w.mixerViewWidget.data();
    ASSERT_TRUE(view && mixer);
    const int rows = view->tree.count();
    mixer->renameStrip(1, QStringLiteral("Bass"));
    w.renameTrack(1, QStringLiteral("Bass"));
    mixer->setStripMuteSolo(1, true, false);

    ASSERT_TRUE(duplicateWindowTracks(w, { 1 }));
    EXPECT_EQ(w.statusText, QStringLiteral("Duplicated Bass"));
    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Duplicate Bass"));
    EXPECT_EQ(view->tree.count(), rows + 1);
    EXPECT_EQ(w.trackName(rows), QStringLiteral("Bass copy"));
    EXPECT_EQ(mixer->trackName(rows), QStringLiteral("Bass copy"));
    EXPECT_TRUE(mixer->isStripMuted(rows)) << "the copy takes the source's mute";
    // With four rows shown as 0, 1, 2, 3 the copy gets index 4 and the order becomes 0, 1, 4, 2,
    // 3.
    EXPECT_EQ(view->tree.displayOrder.indexOf(rows), view->tree.displayOrder.indexOf(1) + 1);
    w.undoStack->undo();
    // Undoing the duplicate does not shrink the tree: the row stays at its index as Vacated, so
    // redo can fill the same one.
    EXPECT_EQ(view->tree.kind(rows), TrackTree::Vacated);
    w.undoStack->redo();
    EXPECT_EQ(view->tree.kind(rows), TrackTree::Track);
    EXPECT_EQ(w.trackName(rows), QStringLiteral("Bass copy"));
}

TEST(WindowTrackSlots, HeaderMuteAndSoloAreUndoSteps)
{
    MainWindow w;
    MixerView* mixer = w.mixerViewWidget.data();
    ASSERT_TRUE(mixer && w.trackHeaders.size() > 2 && w.trackHeaders[2]);
    TrackHeaderWidget* header = w.trackHeaders[2].data();
    // The signal is emitted directly in place of a click, so the check covers the window's
    // handling of the request and not the button.
    emit header->muteToggleRequested(2, true);
    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Mute %1").arg(mixer->trackName(2)));
    EXPECT_TRUE(mixer->isStripMuted(2));
    emit header->soloToggleRequested(2, true);
    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Solo %1").arg(mixer->trackName(2)));
    // Solo was recorded last, so the first undo takes back the solo and the second the mute.
    w.undoStack->undo();
    EXPECT_FALSE(mixer->isStripSoloed(2));
    w.undoStack->undo();
    EXPECT_FALSE(mixer->isStripMuted(2));
    // The header keeps its own flag, which has to follow the strip on undo as well.
    EXPECT_FALSE(header->muted);
    w.undoStack->redo();
    EXPECT_TRUE(mixer->isStripMuted(2));

    // Nothing is recorded while a project's plug-ins come in.
    const int steps = w.undoStack->count();
    // The count is taken just before, so an unchanged number shows that the unmute request left no
    // step.
    w.overlayWaiting = true;
    emit header->muteToggleRequested(2, false);
    EXPECT_EQ(w.undoStack->count(), steps);
    w.overlayWaiting = false;
    // Index -1 with parameter 0 is recorded as the master's volume, as the undo text shows.
    // Recording works again once the flag is down.
    EXPECT_TRUE(recordWindowMixerParamEdit(w, -1, 0, 1.0f, 0.5f, 3));
    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Change Master Volume"));
}

TEST(WindowTrackSlots, NewTracksTakeTheNextColour)
{
    MainWindow w;
    TimelineView* view = w.timeline.data();
    ASSERT_TRUE(view);
    const QList<QColor>& palette = markers::paletteColors();
    const int rows = view->tree.count();
    // Blank all the colours first, so that the one set on the last row is the known starting point
    // for the next pick.
    for (int t = 0; t < rows && t < w.trackColors.size(); ++t)
        w.trackColors[t] = QColor();
    w.trackColors[rows - 1] = palette[46];
    const int a = addWindowTrack(w);
    ASSERT_EQ(a, rows);
    // 46 + 2 = 48 wraps round to place 1.
    EXPECT_EQ(w.trackColors[a], palette[1]) << "two palette places on, wrapping";
    const int b = addWindowTrack(w);
    // The second pick counts on from the first: 1 + 2 = 3.
    EXPECT_EQ(w.trackColors[b], palette[3]);

    // A track with a colour keeps it; after clearing the first pick is random but from the palette.
    w.trackColors[b] = Qt::red;
    ensureWindowTrackColor(w, b);
    EXPECT_EQ(w.trackColors[b], QColor(Qt::red));
    forgetWindowTrackSlots(w);
    // The colour must be emptied first, since a track that has one keeps it.
    w.trackColors[0] = QColor();
    ensureWindowTrackColor(w, 0);
    EXPECT_TRUE(palette.contains(w.trackColors[0]));
}

TEST(WindowTrackSlots, VacatedRowsTakeNoPartInTheMenusTracks)
{
    MainWindow w;
    ASSERT_TRUE(w.timeline && w.trackHeaderList->count() > 4);
    for (int row : { 1, 2, 4 })
        w.trackHeaderList->item(row)->setSelected(true);
    // Row 2 is deleted out of the middle of the selection, so its list row stays between two live
    // ones.
    ASSERT_TRUE(deleteWindowTracks(w, { 2 }));
    // Select again after the delete, so the result does not depend on what the delete did to the
    // selection.
    for (int row : { 1, 2, 4 })
        if (QListWidgetItem* item = w.trackHeaderList->item(row))
            item->setSelected(true);
    // Track 1 is part of the selection, so the menu acts on all of it except the vacated row 2.
    EXPECT_EQ(w.menuTracks(1), QList<int>({ 1, 4 }));
    EXPECT_EQ(w.menuTracks(3), QList<int>({ 3 })) << "an unselected track acts alone";
    // A vacated row is no target even when the menu is asked for that row itself.
    EXPECT_TRUE(w.menuTracks(2).isEmpty());
}

TEST(WindowTrackSlots, ADeletedTracksAutomationLaneGoesAndComesBackWithUndo)
{
    MainWindow w;
    TimelineView* view = w.timeline.data();
    ASSERT_TRUE(view && view->tree.count() > 3);
    Automation::Lane lane;
    lane.target.kind = Automation::TrackVolume;
    lane.target.trackIndex = 2;
    lane.parentTrack = 2;
    lane.name = QStringLiteral("Volume");
    const int id = view->addAutomationLane(lane);
    ASSERT_GT(id, 0);
    // The same lane is reused for track 3. Both the target and the parent have to move, or the
    // lane would still be tied to track 2.
    lane.target.trackIndex = 3;
    lane.parentTrack = 3;
    const int stays = view->addAutomationLane(lane);

    ASSERT_TRUE(deleteWindowTracks(w, { 2 }));
    EXPECT_FALSE(view->laneForId(id));
    EXPECT_TRUE(view->laneForId(stays));
    w.undoStack->undo();
    ASSERT_TRUE(view->laneForId(id));
    EXPECT_EQ(view->laneForId(id)->parentTrack, 2);
    // The lane was added first, so undo has to insert it ahead of the surviving one and not append
    // it.
    EXPECT_EQ(view->automationLanes.first().laneId, id) << "back at its place";
    w.undoStack->redo();
    EXPECT_FALSE(view->laneForId(id));
}

TEST(WindowTrackSlots, AnInHouseTrackSelectorLetsGoOfADeletedTrackAndFollowsUndo)
{
    using morvellan::plugins::InHousePluginHost;
    InHousePluginHost& host = InHousePluginHost::instance();
    host.openModule(QStringLiteral(TRACK_SELECTOR_TEST_MODULE));
    const std::int32_t id = host.createInstance("tests.trackselector", 0);
    ASSERT_GT(id, 0);
    const std::int32_t other = host.createInstance("tests.trackselector", 0);
    // The inner scope destroys the window before the plug-in instances are removed below.
    ASSERT_GT(other, 0);
    {
        MainWindow w;
        host.setParameter(id, 0, 3.f);    // points at the deleted track
        host.setParameter(other, 5, 2.f); // no such parameter: left alone
        host.setParameter(other, 0, 2.f); // points at a staying track
        ASSERT_TRUE(deleteWindowTracks(w, { 3 }));
        // A selector that pointed at the deleted track is set to -1, while the one on track 2
        // keeps its value.
        EXPECT_FLOAT_EQ(host.getParameter(id, 0), -1.f);
        EXPECT_FLOAT_EQ(host.getParameter(other, 0), 2.f);
        w.undoStack->undo();
        EXPECT_FLOAT_EQ(host.getParameter(id, 0), 3.f);
        // A second round shows that redo does not lose the remembered 3: undo must restore it
        // again and not the -1.
        w.undoStack->redo();
        EXPECT_FLOAT_EQ(host.getParameter(id, 0), -1.f);
        w.undoStack->undo();
        EXPECT_FLOAT_EQ(host.getParameter(id, 0), 3.f);
        EXPECT_FLOAT_EQ(host.getParameter(other, 0), 2.f);
    }
    // The host is a shared instance that outlives the window, so what was created here has to be
    // removed here.
    host.removeInstance(id);
    host.removeInstance(other);
}
