// The view's context menu and the clip menu: entry texts, where a paste from
// the menu lands, stretch modes, the time-stretch knob, speed entries, a menu
// whose clip went away; and their pictures.
#include "ClipMenuTestSupport.h"
#include "TimelineTestSupport.h"
#include "tests/support/MenuTexts.h"

#include "ui/timeline/ClipItem.h"
#include "ui/timeline/ClipMenu.h"
#include "ui/timeline/FrameDialogs.h"

#include <QAction>
#include <QApplication>
#include <QDial>
#include <QDir>
#include <QGraphicsScene>
#include <QMenu>

#include <gtest/gtest.h>

#include <memory>

using tltest::Fixture;

namespace {

using cmtest::artefact;

/** Answers the view's menu: records its entries and picks one by text (none: empty). */
struct MenuAnswer
{
    // The hook appends to both lists at each menu, so a test clears them before it compares a
    // further menu.
    QStringList texts;
    QList<bool> enabled;
    QString pick;
    QString shot;
    MenuAnswer()
    {
        // Runs when the view is about to execute a menu and returns at once, so the test does not
        // block. The hook captures this object's address, so the object must stay in place until
        // its destructor removes the hook. A widget that is no menu gets -1 and leaves the records
        // untouched.
        framedlg::execHook() = [this](QWidget* w) {
            auto* menu = qobject_cast<QMenu*>(w);
            if (!menu)
                return -1;
            // Separators are left out of both lists, which keeps a text and its enabled flag at
            // the same index.
            for (QAction* a : menu->actions())
                if (!a->isSeparator()) {
                    texts.append(a->text());
                    enabled.append(a->isEnabled());
                }
            if (!shot.isEmpty()) {
                // The menu has not been shown, so it is sized to its contents before the picture
                // is taken.
                menu->adjustSize();
                EXPECT_TRUE(menu->grab().save(artefact(shot)));
            }
            // A null action reports a menu closed without a choice.
            framedlg::pickedAction() = pick.isEmpty() ? nullptr : nestedMenuAction(menu, pick);
            return 0;
        };
    }
    ~MenuAnswer() { framedlg::execHook() = nullptr; }
};

// Replaces the selection instead of adding to it. The clips must already be in the view, as the
// item found by id is used without a check.
void select(Fixture& f, std::initializer_list<morvellan::ClipData*> clips)
{
    f.view->scene()->clearSelection();
    for (morvellan::ClipData* c : clips)
        f.view->clipItemForId(c->id)->setSelected(true);
}

// Seconds divided by seconds per pixel give the scene x. The 20 pixels move the point off the
// lane's top edge and into the lane, and mapFromScene turns it into view coordinates.
QPoint viewPointAt(Fixture& f, double seconds, int track)
{
    return f.view->mapFromScene(QPointF(seconds / f.view->secondsPerPixel(), f.view->laneTopForTrack(track) + 20));
}

} // namespace

TEST(TimelineContextMenu, EntriesCountTheClipboardAndTheSelection)
{
    Fixture f;
    f.view->show();
    morvellan::ClipData* a = f.add(0.0, 1.0, 0);
    morvellan::ClipData* b = f.add(2.0, 1.0, 1);
    morvellan::ClipData* c = f.add(4.0, 1.0, 2);
    MenuAnswer answer;
    // The point at 8 s lies past the last clip, which ends at 5 s. With nothing copied or
    // selected, only Select All Clips has something to act on.
    f.view->showContextMenu(viewPointAt(f, 8.0, 0), QPoint());
    EXPECT_EQ(answer.texts, QStringList({ "Paste Here", "Copy", "Cut", "Duplicate", "Delete", "Select All Clips" }));
    EXPECT_EQ(answer.enabled, QList<bool>({ false, false, false, false, false, true }));

    // Three clips are copied but one stays selected, which separates the two counts: the paste
    // entry names 3, while Copy has no number for a single clip.
    select(f, { a, b, c });
    f.view->copySelection();
    select(f, { a });
    answer.texts.clear();
    answer.enabled.clear();
    answer.shot = "timeline-context-menu";
    f.view->showContextMenu(viewPointAt(f, 8.0, 0), QPoint());
    EXPECT_EQ(answer.texts, QStringList({ "Paste 3 Clips Here", "Copy", "Cut", "Duplicate", "Delete", "Select All Clips" }));
    EXPECT_EQ(answer.enabled, QList<bool>({ true, true, true, true, true, true }));

    select(f, { a, b });
    answer.texts.clear();
    answer.shot.clear();
    // The pick must match the entry's full text, which holds the number of selected clips.
    // Afterwards the clipboard holds these 2 instead of the earlier 3.
    answer.pick = "Copy 2 Clips";
    f.view->showContextMenu(viewPointAt(f, 8.0, 0), QPoint());
    EXPECT_EQ(f.view->clipboard().size(), 2);

    // Duplicate pastes at the playhead on the clips' own lanes and keeps them on the clipboard.
    answer.pick = "Duplicate";
    f.view->showContextMenu(viewPointAt(f, 8.0, 0), QPoint());
    // Three clips plus two copies make five. The copies are appended, so indices 3 and 4 are
    // theirs, on lanes 0 and 1.
    EXPECT_EQ(f.view->clips.size(), 5);
    EXPECT_EQ(f.view->clipboard().size(), 2);
    EXPECT_EQ(f.view->clips[3]->trackIndex, 0);
    EXPECT_EQ(f.view->clips[4]->trackIndex, 1);

    answer.pick = "Select All Clips";
    f.view->showContextMenu(viewPointAt(f, 8.0, 0), QPoint());
    EXPECT_EQ(f.view->scene()->selectedItems().size(), 5);
}

TEST(TimelineContextMenu, APasteLandsOnTheStartOfTheGridCellUnderThePointer)
{
    Fixture f;
    f.view->show();
    f.view->setSnapDivision(0); // a bar: 2 s at 120 BPM, 100 px
    morvellan::ClipData* a = f.add(0.0, 1.0, 3);
    select(f, { a });
    f.view->copySelection();
    MenuAnswer answer;
    answer.pick = "Paste Here";
    // With cells of 2 s, 3.9 s lies in the cell from 2 to 4 and the paste starts at 2.0; rounding
    // to the nearest line would give 4.0. The clip came from track 3 and lands on track 1, under
    // the pointer.
    f.view->showContextMenu(viewPointAt(f, 3.9, 1), QPoint());
    ASSERT_EQ(f.view->clips.size(), 2);
    EXPECT_NEAR(f.view->clips.last()->timelinePositionSeconds, 2.0, 1e-9);
    EXPECT_EQ(f.view->clips.last()->trackIndex, 1);
    f.host.stack.undo();
    EXPECT_EQ(f.view->clips.size(), 1);
}

TEST(ClipMenu, StretchModesFadeCurvesAndTheKnob)
{
    Fixture f;
    f.view->show();
    morvellan::ClipData* clip = f.add(0.0, 2.0, 0);
    // A number outside the known modes, as a stored clip might hold; the menu has to show some
    // mode for it.
    clip->stretchMode = 7;
    ClipItem* item = f.view->clipItemForId(clip->id);
    std::unique_ptr<QMenu> menu(new QMenu);
    // There is no main window here: the menu is filled with a null one and works on the view
    // alone.
    MorvellanClipMenu::populate(menu.get(), clip, item, f.view.get(), nullptr, QPoint());
    QMenu* stretch = cmtest::row(menu.get(), "Sync Tempo and Stretch")->submenu;
    ASSERT_NE(stretch, nullptr);
    QAction* tape = nestedMenuAction(stretch, "Tape - Pitch Follows Speed");
    ASSERT_NE(tape, nullptr);
    EXPECT_TRUE(tape->isChecked()) << "an unknown stored mode shows as Tape";
    EXPECT_EQ(tape->toolTip(), "Like a tape or a record: slower is lower. Cheap and artefact-free.");

    // The knob at 200 % doubles the length; closing the submenu records one step.
    auto* knob = stretch->findChild<QDial*>("timeStretchKnob");
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->value(), 100);
    // The knob counts in percent, so 200 gives a ratio of 2.0 and turns 2 s into 4 s. The clip
    // changes at once, while the undo stack stays empty until the submenu closes.
    knob->setValue(200);
    EXPECT_NEAR(clip->timeStretchRatio, 2.0, 1e-9);
    EXPECT_NEAR(clip->clipLengthSeconds, 4.0, 1e-9);
    EXPECT_EQ(f.host.stack.count(), 0) << "not while the knob turns";
    stretch->adjustSize();
    EXPECT_TRUE(stretch->grab().save(artefact("clip-stretch-submenu")));
    // The submenu was never opened, so its closing signal is raised by hand; this is what records
    // the knob's change as a step.
    QMetaObject::invokeMethod(stretch, "aboutToHide");
    EXPECT_EQ(f.host.texts(), QStringList { "Time Stretch" });
    f.host.stack.undo();
    EXPECT_NEAR(clip->clipLengthSeconds, 2.0, 1e-9);
    f.host.stack.redo();
    EXPECT_NEAR(clip->clipLengthSeconds, 4.0, 1e-9);

    // Tape already appears checked, yet triggering it still counts as a change, because the
    // comparison is with the stored number and not with the mode shown.
    tape->trigger();
    EXPECT_EQ(clip->stretchMode, 0);
    EXPECT_EQ(f.host.texts().last(), "Stretch Mode: Tape") << "the stored number changed from 7 to 0";
    nestedMenuAction(stretch, "Beats - Keep Pitch, Crisp Attacks")->trigger();
    EXPECT_EQ(f.host.texts().last(), "Stretch Mode: Beats");

    // The curve already set adds nothing; another one is one step.
    const int steps = f.host.stack.count();
    // The first entry of Fades holds the fade-in curves, as the check of fadeInCurve below
    // confirms.
    QMenu* fadeIn = cmtest::row(menu.get(), "Fades")->submenu->actions()[0]->menu();
    nestedMenuAction(fadeIn, "Linear")->trigger();
    EXPECT_EQ(f.host.stack.count(), steps);
    nestedMenuAction(fadeIn, "S-Curve")->trigger();
    EXPECT_EQ(clip->fadeInCurve, 4);
    EXPECT_EQ(f.host.texts().last(), "Change Fade Curve");
}

TEST(ClipMenu, SpeedEntriesMarkTheProjectChangedAndAGoneClipIsLeftAlone)
{
    Fixture f;
    f.view->setTrackCount(3);
    // Track 1 becomes a take lane under track 0. The tree's fields are written directly, so its
    // order is rebuilt before the view is told that the tracks changed.
    f.view->tree.setKind(1, TrackTree::TakeLane);
    f.view->tree.parents[1] = 0;
    f.view->tree.rebuildOrder();
    f.view->onTracksChanged();
    morvellan::ClipData* clip = f.add(0.0, 2.0, 1);
    // Halving the speed would double 15 to 30, but the expected ratio is 20: the entry stops at
    // that limit.
    clip->timeStretchRatio = 15.0;
    ClipItem* item = f.view->clipItemForId(clip->id);
    std::unique_ptr<QMenu> menu(new QMenu);
    MorvellanClipMenu::populate(menu.get(), clip, item, f.view.get(), nullptr, QPoint());
    cmtest::entry(menu.get(), "Halve Speed (2x longer)")->trigger();
    EXPECT_EQ(clip->timeStretchRatio, 20.0);
    EXPECT_EQ(f.host.changedMarks, 1);
    cmtest::entry(menu.get(), "Reset Stretch (1.0x)")->trigger();
    EXPECT_EQ(clip->timeStretchRatio, 1.0);
    cmtest::entry(menu.get(), "\u2605\u2605\u2605")->trigger();
    EXPECT_EQ(clip->takeRating, 3);
    // Entry texts count tracks from 1 and the stored channel from 0, so "Track 3" is stored as 2.
    cmtest::entry(menu.get(), "Track 3")->trigger();
    EXPECT_EQ(clip->targetMixerChannel, 2);
    // The speed presets and the play-through track are undo steps; the rating is not.
    EXPECT_EQ(f.host.stack.count(), 3);

    // The clip leaves the view while the menu is open: its entries do nothing.
    f.view->deleteClip(item);
    ASSERT_TRUE(f.view->clips.isEmpty());
    // Counted after the deletion, so a step recorded by the deletion itself is not blamed on the
    // entries.
    const int steps = f.host.stack.count();
    cmtest::entry(menu.get(), "Double Speed (1/2 length)")->trigger();
    cmtest::row(menu.get(), "Fades")->submenu->actions()[1]->menu()->actions()[2]->trigger(); // Exponential
    cmtest::quick(menu.get(), "Delete")->onClick();
    EXPECT_EQ(f.host.stack.count(), steps);
    EXPECT_EQ(f.host.changedMarks, 4);
}

TEST(ClipMenu, SpeedPresetsGiveTheClipItsNewLengthAndSyncTempoFindsATempo)
{
    Fixture f;
    morvellan::ClipData* clip = f.add(1.0, 4.0, 0);
    // 4 s of mono clicks, one every half second.
    std::vector<std::int16_t> s(4 * 8000, 0);
    // At 8000 samples a second, 4000 samples are half a second, which makes 120 clicks a minute.
    // Each click is 40 samples, or 5 ms, of alternating sign. The last one starts at 28000 and
    // ends well inside the 32000 samples.
    for (std::size_t i = 0; i < s.size(); i += 4000)
        for (std::size_t j = 0; j < 40; ++j)
            s[i + j] = std::int16_t(j % 2 ? 20000 : -20000);
    clip->channels = 1;
    clip->sampleRate = 8000;
    clip->sourceAudio.pcm = std::make_shared<const std::vector<std::int16_t>>(s);
    clip->playingAudio = clip->sourceAudio;
    ClipItem* item = f.view->clipItemForId(clip->id);
    // The audio was written straight into the clip, so the item is told to take up the new
    // content.
    item->refreshContent();
    // Builds a new menu for each entry, so its texts and handlers match the clip's current state.
    // A missing entry ends this lambda but not the test.
    auto run = [&](const char* entry) {
        std::unique_ptr<QMenu> menu(new QMenu);
        MorvellanClipMenu::populate(menu.get(), clip, item, f.view.get(), nullptr, QPoint());
        QAction* a = cmtest::entry(menu.get(), entry);
        ASSERT_NE(a, nullptr) << entry;
        a->trigger();
    };
    run("Halve Speed (2x longer)");
    EXPECT_DOUBLE_EQ(clip->timeStretchRatio, 2.0);
    EXPECT_NEAR(clip->clipLengthSeconds, 8.0, 1e-3);
    // The clip starts at 1 s and is now 8 s long, so its item must reach from 1 s to 9 s, give or
    // take 2 pixels.
    EXPECT_NEAR(item->boundingRect().width(), f.view->xForSeconds(9.0) - f.view->xForSeconds(1.0), 2.0);
    // From ratio 2.0, two halvings lead through 1.0 to 0.5, and the length goes from 8 s through 4
    // s to 2 s.
    run("Double Speed (1/2 length)");
    run("Double Speed (1/2 length)");
    EXPECT_NEAR(clip->clipLengthSeconds, 2.0, 1e-3);
    run("Reset Stretch (1.0x)");
    EXPECT_NEAR(clip->clipLengthSeconds, 4.0, 1e-3);

    // Sync Tempo: the clip's tempo is found, two markers span its file, one step each way.
    const int steps = f.host.stack.count();
    run("Sync Tempo (Follow the Song)");
    ASSERT_TRUE(clip->warp.isActive());
    ASSERT_EQ(clip->warp.markers.size(), 2);
    // The second marker sits at the end of the 4 s file. At 120 BPM a beat lasts half a second, so
    // the same marker carries beat 8.
    EXPECT_DOUBLE_EQ(clip->warp.markers[1].sourceSeconds, 4.0);
    ASSERT_FALSE(f.host.statuses.isEmpty());
    EXPECT_EQ(f.host.statuses.last(),
              QStringLiteral("Sync Tempo on: the clip's tempo is 120.00 BPM, so it now plays in time with the song"));
    EXPECT_NEAR(clip->warp.markers[1].beat, 8.0, 1e-6);
    EXPECT_EQ(f.host.stack.count(), steps + 1);
    EXPECT_EQ(f.host.texts().last(), "Sync Tempo On");
    // Synced, Halve Speed doubles the clip's own tempo: twice the beats, twice as long.
    run("Halve Speed (2x longer)");
    // The marker moves from beat 8 to beat 16 over the same source audio. At the song's 120 BPM,
    // 16 beats last 8 s.
    EXPECT_NEAR(clip->warp.markers[1].beat, 16.0, 1e-6);
    EXPECT_NEAR(clip->clipLengthSeconds, 8.0, 1e-3);
    run("Sync Tempo (Follow the Song)");
    EXPECT_FALSE(clip->warp.on);
    EXPECT_EQ(f.host.texts().last(), "Sync Tempo Off");
    EXPECT_EQ(f.host.texts().value(f.host.texts().size() - 2), "Time Stretch");
    // Three steps are undone in turn: Sync Tempo off, the halved speed, Sync Tempo on. The middle
    // one has to restore both the marker's beat, 16 to 8, and the length, 8 s to 4 s.
    f.host.stack.undo();
    EXPECT_TRUE(clip->warp.isActive());
    f.host.stack.undo(); // the halved speed
    EXPECT_TRUE(clip->warp.isActive());
    EXPECT_NEAR(clip->warp.markers[1].beat, 8.0, 1e-6);
    EXPECT_NEAR(clip->clipLengthSeconds, 4.0, 1e-3);
    f.host.stack.undo();
    EXPECT_FALSE(clip->warp.on);
    EXPECT_NEAR(clip->clipLengthSeconds, 4.0, 1e-3);
}

TEST(ClipMenu, RightClickOpensItWithoutBlockingAndCtrlDeletes)
{
    Fixture f;
    f.view->show();
    morvellan::ClipData* clip = f.add(0.0, 2.0, 0);
    // The call returns the open menu instead of waiting for a choice. The menu deletes itself once
    // closed, so the pointer is not to be used after close().
    QMenu* menu = f.view->showClipMenu(f.view->clipItemForId(clip->id), QPoint(10, 10));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_NE(cmtest::entry(menu, "Paste at Playhead"), nullptr);
    EXPECT_EQ(menu->objectName(), "clipCtxMenu");
    menu->close();
    // Without an item there is no menu, and the caller gets null.
    EXPECT_EQ(f.view->showClipMenu(nullptr, QPoint()), nullptr);
}
