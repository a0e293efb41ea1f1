// Adding an automation lane from the window: its span, its look, its messages
// and its undo step; the tempo choice; and a plug-in parameter's menu reached
// through the plug-in host interface, also from an in-house editor.
#include "model/ClipData.h"
#include "plugins/mvphost/HostServices.h"
#include "plugins/vst3/Vst3HostContext.h"
#include "plugins/mvphost/InHousePluginHost.h"
#include "ui/editors/AutomationPicker.h"
#include "ui/plugins/controller/AutoEditorMenus.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/plugins/controller/PluginControllerHost.h"
#include "ui/plugins/StockPluginEditorHost.h"
#include "ui/timeline/FrameDialogs.h"
#include "ui/timeline/TimelineView.h"

#include "tests/support/DynamicEq.h"
#include "tests/support/MenuTexts.h"

#include <QApplication>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QListWidget>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <cstring>

using morvellan::plugins::InHousePluginHost;

namespace {

// The value goes in as the target's default in its own units, between minimum and maximum; the
// lane made from it stores that value scaled to 0..1. Clip and pattern ids stay at their defaults,
// so a test for a clip target sets them afterwards.
Automation::Target target(int kind, int track, double minimum, double maximum, double value, const char* name)
{
    Automation::Target t;
    t.kind = kind;
    t.trackIndex = track;
    t.paramName = QString::fromLatin1(name);
    t.minimum = minimum;
    t.maximum = maximum;
    t.defaultValue = value;
    return t;
}

// A real main window with three tracks, numbered 0 to 2, each with a known colour.
struct Window {
    MainWindow w;
    Window()
    {
        w.timeline->setTrackCount(3);
        w.trackColors = { QColor(Qt::red), QColor(0x3a, 0xa0, 0xff), QColor(Qt::green) };
        // Cleared last, so that the setup leaves no steps and the tests can compare absolute undo
        // counts.
        w.undoStack->clear();
    }
    int laneCount() const { return int(w.timeline->automationLanes.size()); }
    // Counts the lane rows in the track layout, apart from the lanes in the data, so a test can
    // see that undo and redo keep the two in step.
    int laneRows() const
    {
        int n = 0;
        for (const TimelineRows::Row& row : w.timeline->trackRows.rows)
            n += row.kind == TimelineRows::LaneRow ? 1 : 0;
        return n;
    }
};

// Gives a plug-in id above 0, or a value of 0 or less when the equaliser is not there, which the
// test turns into a skip.
std::int32_t dynamicEq()
{
    return openDynamicEq(-1);
}

} // namespace

TEST(AutomationLaneCreation, ASongLaneSpansTheSceneInTheTrackColourAsOneUndoStep)
{
    Window f;
    MainWindow& w = f.w;
    ASSERT_TRUE(w.createAutomationLane(target(Automation::TrackVolume, 1, 0.0, 2.0, 1.5, "Volume"), 1, 0));
    ASSERT_EQ(f.laneCount(), 1);
    // A copy on purpose: undo below removes the lane from the list, and a reference would dangle
    // before the comparisons after redo. The clip reference further down points into this copy.
    const Automation::Lane lane = w.timeline->automationLanes.first();
    EXPECT_EQ(lane.name, QStringLiteral("Volume"));
    EXPECT_EQ(lane.parentTrack, 1);
    EXPECT_TRUE(lane.expanded);
    EXPECT_EQ(lane.curveType, 0);
    EXPECT_EQ(lane.color, QColor(0x3a, 0xa0, 0xff));
    ASSERT_EQ(lane.clips.size(), 1);
    const Automation::Clip& clip = lane.clips[0];
    EXPECT_EQ(clip.name, QStringLiteral("Volume"));
    EXPECT_DOUBLE_EQ(clip.startSeconds, 0.0);
    // The lane reaches the end of the scene but covers at least 30 beats, which would be 15 s at
    // 120 beats per minute, so a nearly empty project still gets a usable span.
    EXPECT_DOUBLE_EQ(clip.durationSeconds,
                     std::max(w.timeline->sceneEndSeconds(), w.timeline->tempoMap().secondsAt(30.0)));
    ASSERT_EQ(clip.points.size(), 2);
    EXPECT_DOUBLE_EQ(clip.points[0].v, 0.75); // 1.5 over 0..2
    EXPECT_DOUBLE_EQ(clip.points[1].t, clip.durationSeconds);
    EXPECT_EQ(w.statusText, QStringLiteral("Added automation lane: Volume"));
    EXPECT_TRUE(w.projectModified);

    ASSERT_EQ(w.undoStack->count(), 1);
    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Add automation: Volume"));
    w.undoStack->undo();
    EXPECT_EQ(f.laneCount(), 0);
    EXPECT_EQ(f.laneRows(), 0);
    w.undoStack->redo();
    ASSERT_EQ(f.laneCount(), 1);
    EXPECT_EQ(f.laneRows(), 1);
    // Redo brings the lane back under its old id, so anything that refers to the lane by id still
    // finds it.
    EXPECT_EQ(w.timeline->automationLanes.first().laneId, lane.laneId);
    EXPECT_EQ(w.timeline->automationLanes.first().clips[0].points, clip.points);

    // The same target again: refused, told, no step.
    EXPECT_FALSE(w.createAutomationLane(target(Automation::TrackVolume, 1, 0.0, 2.0, 1.0, "Volume"), 1, 0));
    // This second target has a default of 1.0 where the first had 1.5, and it still counts as the
    // same one: the default plays no part in the comparison.
    EXPECT_EQ(w.statusText, QStringLiteral("\"Volume\" already has an automation lane on this track"));
    EXPECT_EQ(f.laneCount(), 1);
    EXPECT_EQ(w.undoStack->count(), 1);
}

TEST(AutomationLaneCreation, OnOffTargetsStepAndProjectLanesHaveNoColour)
{
    Window f;
    MainWindow& w = f.w;
    struct Case {
        int kind;
        int owner;
        int curveType;
        bool coloured;
    };
    // Mute and solo have two states and get curve type 1, the step curve; the continuous controls
    // get 0. Only the lane owned by the project has no track to take a colour from.
    const Case cases[] = {
        { Automation::TrackMute, 0, 1, true },
        { Automation::TrackSolo, 0, 1, true },
        { Automation::TrackPan, 0, 0, true },
        { Automation::TrackWidth, 2, 0, true },
        { Automation::MasterVolume, Automation::kGlobalTrackIndex, 0, false },
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(w.createAutomationLane(target(c.kind, c.owner, 0.0, 1.0, 0.0, "Lane"), c.owner, 0)) << c.kind;
        const Automation::Lane& lane = w.timeline->automationLanes.last();
        EXPECT_EQ(lane.curveType, c.curveType) << c.kind;
        EXPECT_EQ(lane.color.isValid(), c.coloured) << c.kind;
    }
    // Tracks outside the timeline end the operation without a word.
    w.statusText.clear();
    // With three tracks, 3 is the first index past the end; -1 and 40 lie further out on either
    // side.
    for (int owner : { -1, 3, 40 })
        EXPECT_FALSE(w.createAutomationLane(target(Automation::TrackVolume, owner, 0.0, 2.0, 1.0, "Volume"), owner, 0));
    // The five lanes added above each left a message, so the text was cleared first; an empty text
    // now shows that the refusals wrote nothing.
    EXPECT_TRUE(w.statusText.isEmpty());
    EXPECT_EQ(f.laneCount(), 5);
}

TEST(AutomationLaneCreation, AClipLaneSpansItsClipAndAVanishedClipCancels)
{
    Window f;
    MainWindow& w = f.w;
    // The list of clips holds plain pointers, and this test deletes the clip itself further down.
    auto* clip = new morvellan::ClipData;
    clip->id = 77;
    clip->kind = QStringLiteral("pattern");
    clip->patternId = QStringLiteral("p7");
    clip->trackIndex = 2;
    clip->timelinePositionSeconds = 2.0;
    clip->clipLengthSeconds = 3.0;
    w.timeline->clips.append(clip);

    Automation::Target mute = target(Automation::PatternMute, 2, 0.0, 1.0, 1.0, "Pattern Mute");
    mute.clipUid = 77;
    mute.patternId = clip->patternId;
    ASSERT_TRUE(w.createAutomationLane(mute, 2, 77));
    const Automation::Lane& lane = w.timeline->automationLanes.last();
    EXPECT_EQ(lane.curveType, 1);
    ASSERT_EQ(lane.clips.size(), 1);
    EXPECT_DOUBLE_EQ(lane.clips[0].startSeconds, 2.0);
    EXPECT_DOUBLE_EQ(lane.clips[0].durationSeconds, 3.0);
    EXPECT_EQ(lane.clips[0].sourceClipUid, 77);
    ASSERT_EQ(lane.clips[0].points.size(), 2);
    // Point times count from the start of the song, not of the clip: a clip at 2 s lasting 3 s has
    // its points at 2 and 5.
    EXPECT_DOUBLE_EQ(lane.clips[0].points[0].t, 2.0);
    EXPECT_DOUBLE_EQ(lane.clips[0].points[1].t, 5.0);
    EXPECT_DOUBLE_EQ(lane.clips[0].points[1].v, 1.0);

    // The clip went away while the picker was open.
    w.timeline->clips.removeAll(clip);
    // Deleted only after it has left the list, so the timeline keeps no pointer to freed memory.
    delete clip;
    // A different kind from the mute lane, which still exists for clip 77, so the refusal comes
    // from the lost clip and not from the check for duplicates.
    Automation::Target gain = target(Automation::ClipGain, 2, 0.0, 2.0, 1.0, "Clip Gain");
    gain.clipUid = 77;
    const int steps = w.undoStack->count();
    EXPECT_FALSE(w.createAutomationLane(gain, 2, 77));
    EXPECT_EQ(w.statusText, QStringLiteral("Automation cancelled - the clip no longer exists"));
    // The one lane left is the mute lane: it outlives the clip it was made for.
    EXPECT_EQ(f.laneCount(), 1);
    EXPECT_EQ(w.undoStack->count(), steps);
}

TEST(AutomationLaneCreation, TheTempoChoiceAsksForATempoChangeAtThePlayheadAndAddsNoLane)
{
    Window f;
    MainWindow& w = f.w;
    QStringList asked;
    // Takes the place of running the dialog modally, which would wait for a user. It fills in 96
    // and accepts; a widget without a spin box is rejected and not recorded, so the count of
    // titles below would give it away.
    framedlg::execHook() = [&asked](QWidget* widget) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        auto* spin = dialog ? dialog->findChild<QDoubleSpinBox*>() : nullptr;
        if (!spin)
            return int(QDialog::Rejected);
        asked << dialog->windowTitle();
        spin->setValue(96.0);
        return int(QDialog::Accepted);
    };
    w.timeline->setPlayheadSeconds(w.timeline->xForSeconds(w.timeline->tempoMap().secondsAt(6.0))); // takes pixels
    // Read back instead of assuming beat 6, since the way through pixels may not return exactly
    // the same time.
    const double playhead = w.timeline->playheadSeconds();
    ASSERT_GT(playhead, 2.0);
    // The project picker's first row is the tempo.
    w.openGlobalAutomationPicker(QPoint(40, 40));
    auto* popup = dynamic_cast<AutomationPicker::Popup*>(w.automationPicker.data());
    ASSERT_TRUE(popup);
    ASSERT_FALSE(popup->cards().isEmpty());
    QListWidgetItem* row = popup->cards().first().list->item(0);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text(), QStringLiteral("Tempo Change at Playhead"));
    popup->pick(row);
    // The hook outlives this test while its lambda refers to the local list, so it is reset before
    // the checks that may leave the test early.
    framedlg::execHook() = nullptr;
    EXPECT_EQ(f.laneCount(), 0);
    ASSERT_EQ(asked.size(), 1);
    bool found = false;
    // Markers can exist without a tempo; those are passed over, and each one with a tempo must be
    // the new change at the playhead.
    for (const TimelineMarker& m : w.timeline->markers())
        if (m.tempo > 0.0) {
            found = true;
            EXPECT_NEAR(m.beats, w.timeline->tempoMap().beatsAt(playhead), 1e-6);
            EXPECT_DOUBLE_EQ(m.tempo, 96.0);
        }
    EXPECT_TRUE(found);
}

TEST(AutomationLaneCreation, AParameterMenuThroughThePluginHostAndFromAnInHouseEditor)
{
    const std::int32_t id = dynamicEq();
    if (id <= 0)
        GTEST_SKIP() << "the dynamic equaliser is not built";
    Window f;
    MainWindow& w = f.w;
    const QList<MainWindow::PluginParameter> parameters = w.pluginParameterList(id);
    // The test uses the parameters at positions 0 to 3 of this list, hence more than three.
    ASSERT_GT(parameters.size(), 3);
    QStringList shown;
    QString pick;
    // Stands in for showing the menu: it records the texts and triggers the entry named by pick,
    // if there is one. Both are captured by reference, so each step sets pick before the call and
    // reads shown after it.
    w.runMenu = [&](QMenu* menu, const QPoint&) {
        shown = menuTexts(*menu);
        if (QAction* a = menuAction(*menu, pick))
            a->trigger();
    };
    // Calling through the interface tests the path a plug-in controller takes, not the window's
    // own methods.
    PluginControllerHost& host = w;
    const QString name = parameters[2].name;
    host.showParameterAutomationMenu(id, 2, QString(), QPoint(5, 5));
    EXPECT_EQ(shown, (QStringList { QStringLiteral("Automate \"%1\"").arg(name), QStringLiteral("-"),
                                    QStringLiteral("Create Automation") }));
    // A display name of the window's own replaces the parameter's; choosing it adds the lane on the project.
    pick = QStringLiteral("Automate \"Band Gain\"");
    host.showParameterAutomationMenu(id, 2, QStringLiteral("Band Gain"), QPoint(5, 5));
    ASSERT_EQ(f.laneCount(), 1);
    const Automation::Lane& lane = w.timeline->automationLanes.first();
    EXPECT_EQ(lane.target.kind, Automation::PluginParam);
    EXPECT_EQ(lane.target.pluginId, id);
    // The call passed the position 2, while the lane stores the parameter's id.
    EXPECT_EQ(lane.target.paramId, parameters[2].id);
    EXPECT_EQ(lane.parentTrack, Automation::kGlobalTrackIndex);
    EXPECT_EQ(lane.name, QStringLiteral("Band Gain"));
    host.showParameterAutomationMenu(id, 2, QStringLiteral("Band Gain"), QPoint(5, 5));
    EXPECT_EQ(shown.value(0), QStringLiteral("\"Band Gain\" is already automated"));
    // A parameter the plug-in does not list leaves only the submenu.
    host.showParameterAutomationMenu(id, int(parameters.size()), QString(), QPoint(5, 5));
    // The list's size is the first position past its end.
    EXPECT_EQ(shown, QStringList { QStringLiteral("Create Automation") });

    // The in-house editor names the parameter by its id; the menu finds its place in the list.
    pick.clear();
    StockPluginEditorHost editor(id, QStringLiteral("Dynamic EQ"), nullptr, false);
    connectParameterAutomationMenu(editor, &host);
    ASSERT_TRUE(editor.parameterMenu);
    // Here the second argument is the parameter's id, where the host's own call takes a position;
    // the connected function translates one into the other.
    editor.parameterMenu(id, parameters[3].id, QString(), QPoint(5, 5));
    EXPECT_EQ(shown.value(0), QStringLiteral("Automate \"%1\"").arg(parameters[3].name));

    // A plug-in's own menu: its automate entry adds the lane and answers -1.
    vst3host::PopupMenuItem items[3] {};
    std::strcpy(items[0].name, "Learn");
    items[1].flags = 1;
    std::strcpy(items[2].name, "Reset");
    pick = QStringLiteral("Automate \"%1\"").arg(parameters[1].name);
    // The plug-in's own entries are answered with their index in items, so -1 tells the caller
    // that none of them was chosen.
    EXPECT_EQ(w.showPluginParameterContextMenu(id, 1, items, 3), -1);
    ASSERT_EQ(f.laneCount(), 2);
    EXPECT_EQ(w.timeline->automationLanes.last().target.paramId, parameters[1].id);
    pick = QStringLiteral("Reset");
    EXPECT_EQ(w.showPluginParameterContextMenu(id, 1, items, 3), 2);
    // The three entries of the plug-in take places 0 to 2 and one more text follows, which puts
    // the window's automate entry at 4. It now reports the lane added by the call before.
    EXPECT_EQ(shown.value(4), QStringLiteral("\"%1\" is already automated").arg(parameters[1].name));
    // The instance belongs to a shared host that outlives this test, so it is removed by hand.
    InHousePluginHost::instance().removeInstance(id);
}
