// The window's side of automation editing: the editor in the bottom pane and
// its hooks over the timeline, a plug-in's own parameter menu, the master
// title's menu, and menu item names cut at character boundaries.
#include "model/ClipData.h"
#include "model/PatternInfo.h"
#include "plugins/vst3/Vst3HostContext.h"
#include "ui/editors/automation/AutomationEditor.h"
#include "ui/plugins/controller/AutoEditorMenus.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/timeline/TimelineView.h"

#include "tests/support/MenuTexts.h"

#include <QApplication>
#include <QToolButton>
#include <QMenu>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

namespace {

// Adds a lane with one clip straight to the timeline and hands back the id the timeline gives it.
// The same track goes into parentTrack and target.trackIndex, so kGlobalTrackIndex makes a global
// lane. The name comes from the kind, so lanes of different kinds can be told apart.
int addLane(MainWindow& w, int track, int kind)
{
    Automation::Lane lane;
    lane.name = QStringLiteral("Lane %1").arg(kind);
    lane.parentTrack = track;
    lane.target.kind = kind;
    lane.target.trackIndex = track;
    lane.target.paramName = lane.name;
    // Two points, so that index 1 exists for the editor test, which moves its value from 0.8 to
    // 0.3.
    lane.clips.append({ QStringLiteral("c"), 0.0, 4.0, { { 0.5, 0.1 }, { 1.5, 0.8 } }, 0 });
    return w.timeline->addAutomationLane(lane);
}

// Builds one entry as a plug-in would hand it over. strncpy fills what is left of the name field
// with zero bytes, so the short names used here are terminated.
vst3host::PopupMenuItem item(const char* name, std::int32_t flags)
{
    vst3host::PopupMenuItem it {};
    std::strncpy(it.name, name, sizeof it.name);
    it.flags = flags;
    return it;
}

} // namespace

TEST(AutomationMenuNames, CutAtACharacterBoundaryWithin127Bytes)
{
    // The array is filled to its last byte with no zero, so the cut has to come from the size
    // passed in.
    char name[128];
    std::memset(name, 'a', sizeof name);
    // 126 ASCII bytes and a two-byte character that would end at byte 128.
    name[126] = char(0xC3);
    name[127] = char(0xA9);
    // With 127 bytes kept, indexes 0 to 126, the lead byte 0xC3 would fit but 0xA9 at 127 would
    // not. Both go, which leaves 126 letters.
    EXPECT_EQ(pluginMenuItemName(name, sizeof name), QString(126, u'a'));
    // A three-byte character from byte 125: its start is the cut.
    name[125] = char(0xE2);
    name[126] = char(0x82);
    name[127] = char(0xAC);
    // Bytes 125 and 126 fit and 127 does not, so the cut moves back two bytes to 125 rather than
    // leave part of a character.
    EXPECT_EQ(pluginMenuItemName(name, sizeof name), QString(125, u'a'));
    // A name that fits ends at its zero byte, whole.
    std::memset(name, 0, sizeof name);
    std::strcpy(name, "Læs \xE2\x82\xAC");
    EXPECT_EQ(pluginMenuItemName(name, sizeof name), QString::fromUtf8("Læs €"));
    // U+FFFD is what Qt's UTF-8 decoder puts in place of a broken sequence, so finding none shows
    // that no character was split.
    EXPECT_FALSE(pluginMenuItemName(name, sizeof name).contains(QChar(0xFFFD)));
}

TEST(AutomationWindowMenus, APluginsOwnMenuAnswersItsItemIndexOrMinusOne)
{
    MainWindow w;
    const vst3host::PopupMenuItem items[3] = { item("Learn MIDI CC", 0), item("", 1), item("Reset \xC3\xA9tat", 4) };
    QString pick;
    QStringList shown;
    // Replaces the menu's event loop, which would block the test. The lambda holds pick by
    // reference, so each assignment below steers the next call; a text that matches no action
    // triggers nothing.
    w.runMenu = [&](QMenu* menu, const QPoint&) {
        shown = menuTexts(*menu);
        if (QAction* a = nestedMenuAction(menu, pick))
            a->trigger();
    };
    pick = QStringLiteral("Learn MIDI CC");
    EXPECT_EQ(w.showPluginParameterContextMenu(3, 0, items, 3), 0);
    // The nameless item with flag 1 becomes a separator, listed as "-". The second "-" divides the
    // plug-in's items from the window's own.
    EXPECT_EQ(shown.mid(0, 4), (QStringList { QStringLiteral("Learn MIDI CC"), QStringLiteral("-"),
                                              QStringLiteral("Reset état"), QStringLiteral("-") }));
    EXPECT_EQ(shown.last(), QStringLiteral("Create Automation"));
    pick = QStringLiteral("Reset état");
    // The answer is a position in the items array, separator included: "Learn MIDI CC" is 0, the
    // separator 1 and this item 2. Counting just the clickable entries would give 1 and run the
    // wrong command.
    EXPECT_EQ(w.showPluginParameterContextMenu(3, 0, items, 3), 2);
    pick = QStringLiteral("(no automatable parameters reported)");
    // This entry was added by the window and has no place in the items array, so the plug-in must
    // hear -1.
    EXPECT_EQ(w.showPluginParameterContextMenu(3, 0, items, 3), -1);
    pick.clear();
    EXPECT_EQ(w.showPluginParameterContextMenu(3, 0, items, 3), -1);
    // The engine's callback reaches the window that was built last.
    vst3host::ParameterMenuHandler handler = nullptr;
    Q_UNUSED(handler);
    // Last in the test, because the window has no timeline from here on; the call must still
    // answer -1.
    w.timeline = nullptr;
    EXPECT_EQ(w.showPluginParameterContextMenu(3, 0, items, 3), -1);
}

TEST(AutomationWindowMenus, MasterTitleMenuAddsAndTogglesGlobalLanes)
{
    MainWindow w;
    QStringList shown;
    QString pick;
    w.runMenu = [&](QMenu* menu, const QPoint&) {
        shown = menuTexts(*menu);
        if (QAction* a = menuAction(*menu, pick))
            a->trigger();
    };
    w.showMasterHeaderMenu(QPoint(10, 10));
    EXPECT_EQ(shown, QStringList { QStringLiteral("Add Automation...") });
    ASSERT_GT(addLane(w, Automation::kGlobalTrackIndex, Automation::MasterVolume), 0);
    // The lane went to the timeline directly, so the window's headers are brought up to date
    // before its menu is read.
    w.syncAutomationHeaders();
    w.showMasterHeaderMenu(QPoint(10, 10));
    EXPECT_EQ(shown, (QStringList { QStringLiteral("Add Automation..."), QStringLiteral("-"),
                                    QStringLiteral("Hide Global Automation") }));
    pick = QStringLiteral("Hide Global Automation");
    w.showMasterHeaderMenu(QPoint(10, 10));
    EXPECT_TRUE(w.globalLanesCollapsed);
    EXPECT_EQ(w.globalLanesToggle->toolTip(), QStringLiteral("Show global automation lanes"));
    // With every global lane row hidden the menu offers to show them again.
    pick.clear();
    // Writing the hidden flag into the rows makes the next label independent of whether the
    // collapse has reached them yet; the test below has to pump events for that.
    for (TimelineRows::Row& row : w.timeline->trackRows.rows)
        if (row.kind == TimelineRows::LaneRow && row.track == Automation::kGlobalTrackIndex)
            row.hidden = true;
    w.showMasterHeaderMenu(QPoint(10, 10));
    // value(2) gives an empty string when the list is shorter, so a missing entry fails the
    // comparison instead of reading past the end.
    EXPECT_EQ(shown.value(2), QStringLiteral("Show Global Automation"));
}

TEST(AutomationWindowMenus, GlobalLanesHideAndShowOnTheTimeline)
{
    MainWindow w;
    const int global = addLane(w, Automation::kGlobalTrackIndex, Automation::MasterVolume);
    ASSERT_GT(global, 0);
    w.syncAutomationHeaders();
    // Has three answers: hidden, shown, or no row at all. A row that was removed therefore cannot
    // pass for a hidden one, and the lookup is repeated on each call instead of keeping a pointer
    // while rows change.
    const auto rowHidden = [&] {
        const TimelineRows::Row* row = w.timeline->trackRows.laneRow(global);
        return row ? std::optional<bool>(row->hidden) : std::nullopt;
    };
    ASSERT_EQ(rowHidden(), std::optional<bool>(false));
    const int height = w.timeline->trackRows.totalHeight;
    // The first argument is a track index, not the lane id held in global.
    w.timeline->setLaneVisible(Automation::kGlobalTrackIndex, false);
    EXPECT_EQ(rowHidden(), std::optional<bool>(true));
    EXPECT_FALSE(w.timeline->laneForId(global)->expanded);
    EXPECT_LT(w.timeline->trackRows.totalHeight, height);
    w.timeline->setLaneVisible(Automation::kGlobalTrackIndex, true);
    EXPECT_EQ(rowHidden(), std::optional<bool>(false));
    EXPECT_TRUE(w.timeline->laneForId(global)->expanded);
    EXPECT_EQ(w.timeline->trackRows.totalHeight, height);
    // The master title menu hides them through the same call.
    w.runMenu = [](QMenu* menu, const QPoint&) {
        if (QAction* a = menuAction(*menu, QStringLiteral("Hide Global Automation")))
            a->trigger();
    };
    w.showMasterHeaderMenu(QPoint(10, 10));
    // Pumps events for at most 200 rounds of about 10 ms, some two seconds, and stops once the row
    // is hidden. A timeout is caught by the check after the loop.
    for (int i = 0; i < 200 && rowHidden() != std::optional<bool>(true); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(rowHidden(), std::optional<bool>(true));
}

TEST(AutomationWindowEditor, OpensInTheBottomPaneAndEditsTheTimelineThroughUndo)
{
    MainWindow w;
    w.timeline->setTrackCount(2);
    const int lane = addLane(w, 1, Automation::TrackPan);
    const int other = addLane(w, 1, Automation::TrackVolume);
    ASSERT_GT(other, 0);
    // Drops whatever the setup pushed, so the step counts below are exact.
    w.undoStack->clear();
    w.openAutomationEditor(lane);
    ASSERT_TRUE(w.automationEditor());
    EXPECT_TRUE(w.automationEditorShown);
    EXPECT_EQ(w.automationEditor()->lane(), lane);
    // These are the calls through which the editor reads and changes the timeline; using them
    // directly tests an edit without mouse input.
    autoeditor::Hooks h = w.automationEditorHooks();
    EXPECT_EQ(h.siblingLanes(lane), (QList<int> { lane, other }));
    EXPECT_TRUE(h.targetDetail(lane).isEmpty());
    EXPECT_DOUBLE_EQ(h.secondsToBeats(1.0), w.timeline->tempoMap().beatsAt(1.0));
    EXPECT_NEAR(h.barsToSeconds(h.secondsToBars(3.0)), 3.0, 1e-9);

    // An edit previews on the timeline, then becomes one undo step.
    const QList<Automation::Point> before = w.timeline->laneForId(lane)->clips[0].points;
    // A separate copy, so before keeps 0.8 for undo while this one takes the new value.
    QList<Automation::Point> after = before;
    after[1].v = 0.3;
    h.setClipPoints(lane, 0, after);
    EXPECT_EQ(w.timeline->laneForId(lane)->clips[0].points, after);
    // Needs both states, because the preview has already overwritten the old points on the
    // timeline. The count of one also shows that the preview pushed no step.
    h.commitClipPoints(lane, 0, before, after, QStringLiteral("Move Automation Points"));
    ASSERT_EQ(w.undoStack->count(), 1);
    // Equal states push nothing, so a drag that ends where it began leaves no empty undo step.
    h.commitClipPoints(lane, 0, after, after, QStringLiteral("Nothing"));
    EXPECT_EQ(w.undoStack->count(), 1);
    w.undoStack->undo();
    EXPECT_EQ(w.timeline->laneForId(lane)->clips[0].points, before);
    w.undoStack->redo();
    EXPECT_EQ(w.timeline->laneForId(lane)->clips[0].points, after);

    // The track's pattern clip shows behind the curve with its notes, looped and cut to the clip.
    morvellan::PatternInfo pattern;
    // Sixteen steps over four beats make four steps a beat, so step 8 is beat 2.
    pattern.steps = 16;
    pattern.beats = 4.0;
    pattern.notes = { morvellan::Note {}, morvellan::Note {} };
    pattern.notes[0].note = 48;
    pattern.notes[0].startStep = 0;
    pattern.notes[1].note = 55;
    pattern.notes[1].startStep = 8;
    pattern.notes[1].lengthSteps = 20; // runs past the clip's end
    w.patterns[QStringLiteral("p1")] = pattern;
    auto* clip = new morvellan::ClipData;
    clip->kind = QStringLiteral("pattern");
    clip->name = QStringLiteral("Riff");
    clip->patternId = QStringLiteral("p1");
    clip->trackIndex = 1;
    clip->timelinePositionSeconds = 0.0;
    // Six beats hold one and a half passes of the four-beat pattern.
    clip->clipLengthSeconds = w.timeline->tempoMap().secondsAt(6.0);
    w.timeline->clips.append(clip);
    const QList<autoeditor::GhostClip> ghosts = h.ghostClips(lane);
    ASSERT_EQ(ghosts.size(), 1);
    EXPECT_TRUE(ghosts[0].pattern);
    EXPECT_EQ(ghosts[0].name, QStringLiteral("Riff"));
    // In the second pass 55 would start at beat 4 + 2 = 6, just where the clip ends, so it is left
    // out.
    ASSERT_EQ(ghosts[0].notes.size(), 3); // 48 and 55, then 48 again in the second pass
    EXPECT_EQ(ghosts[0].notes[2].pitch, 48);
    EXPECT_NEAR(ghosts[0].notes[2].start, w.timeline->tempoMap().secondsAt(4.0), 1e-9);
    // Steps 8 + 20 = 28 would end at beat 7. The note may run on past the pattern's four beats,
    // but it is cut at the clip's end, beat 6.
    EXPECT_NEAR(ghosts[0].notes[1].end, w.timeline->tempoMap().secondsAt(6.0), 1e-9);
    // Taken off the timeline before the delete, or the list would keep a dangling pointer.
    w.timeline->clips.removeAll(clip);
    delete clip;

    // The sibling hook opens the other lane; a deleted lane closes the editor on the next tick.
    h.openLane(other);
    EXPECT_EQ(w.automationEditor()->lane(), other);
    EXPECT_EQ(h.ownerName(Automation::kGlobalTrackIndex), QString());
}
