// The arrangement frame's state through the window: the song tempo view flags
// and the punch region a project gives are the ones the view shows and the
// build writes; the painted headers show the mixer's channels and inserts.

#include "model/ProjectState.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mixer/MixerView.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackHeaderWidget.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <tuple>

TEST(FrameStateWindow, TheSongTempoViewAndPunchGoThroughTheWindow)
{
    struct Case { bool tabs, unlocked, row, punch; double in, out; };
    // The first case sets a punch region that is on, the second one that is off but keeps its
    // range, and the third leaves everything at its defaults.
    for (const Case c : { Case { true, false, true, true, 2.0, 6.5 }, Case { false, true, false, false, 1.0, 3.0 },
                          Case { false, false, false, false, 0.0, 0.0 } }) {
        morvellan::ProjectState song;
        song.metadata.songTempoTabs = c.tabs;
        song.metadata.songTempoUnlocked = c.unlocked;
        song.metadata.songTempoRow = c.row;
        song.metadata.punchEnabled = c.punch;
        song.metadata.punchInSeconds = c.in;
        song.metadata.punchOutSeconds = c.out;
        MainWindow w;
        w.applyProjectState(song);
        TimelineView* view = w.timeline.data();
        // The view is read after the project is applied, and the same one is used for the rest of
        // the case.
        ASSERT_TRUE(view);
        EXPECT_EQ(view->songTempoViewJson(), QJsonObject({ { "tabs", c.tabs }, { "unlocked", c.unlocked }, { "row", c.row } }));
        // The project stores unlocked while the view answers locked, so the value is turned round
        // on the way.
        EXPECT_EQ(view->songTempoLocked(), !c.unlocked);
        EXPECT_EQ(view->punchEnabled(), c.punch);
        EXPECT_EQ(view->punchInSeconds(), c.in);
        EXPECT_EQ(view->punchOutSeconds(), c.out);
        // Built from the window's present state, so a value that was applied but not kept by the
        // view would be lost here.
        const morvellan::ProjectState built = w.buildProjectState();
        const morvellan::ProjectMetadata& m = built.metadata;
        EXPECT_EQ(std::tuple(m.songTempoTabs, m.songTempoUnlocked, m.songTempoRow), std::tuple(c.tabs, c.unlocked, c.row));
        EXPECT_EQ(std::tuple(m.punchEnabled, m.punchInSeconds, m.punchOutSeconds), std::tuple(c.punch, c.in, c.out));
        // Written and read again: the object is there exactly when a flag is set.
        const QJsonObject written = built.metadata.toJson();
        EXPECT_EQ(written.contains("songTempoView"), c.tabs || c.unlocked || c.row);
        // Reading what was written and writing it again must give the same object, also when the
        // song tempo part was left out.
        EXPECT_EQ(morvellan::ProjectMetadata::fromJson(written).toJson(), written);

        // The view's own changes reach the build.
        view->setSongTempoView(c.tabs, c.unlocked, !c.row); // tabs hidden = shown before, lock flipped, row flipped
        // The range and the switch are set separately: the region can be moved while punch is off.
        view->setPunchRange(4.0, 9.0);
        view->setPunchEnabled(!c.punch);
        const morvellan::ProjectMetadata after = w.buildProjectState().metadata;
        // The first argument of setSongTempoView hides the tabs and the second locks the view, so
        // passing the old values flips both. In the first case tabs goes from true to false and
        // unlocked from false to true.
        EXPECT_EQ(after.songTempoTabs, !c.tabs);
        EXPECT_EQ(after.songTempoUnlocked, !c.unlocked);
        EXPECT_EQ(after.songTempoRow, !c.row);
        EXPECT_EQ(after.punchEnabled, !c.punch);
        EXPECT_EQ(after.punchInSeconds, 4.0);
        EXPECT_EQ(after.punchOutSeconds, 9.0);

        // A second project without them clears them.
        w.applyProjectState(morvellan::ProjectState());
        // The same view now holds the changed flags and the range 4 to 9; none of it may leak into
        // the next project.
        EXPECT_EQ(view->songTempoViewJson(), QJsonObject({ { "tabs", false }, { "unlocked", false }, { "row", false } }));
        EXPECT_FALSE(view->punchEnabled());
        EXPECT_EQ(view->punchOutSeconds(), 0.0);
    }
}

TEST(FrameStateWindow, PaintedHeadersFollowTheMixersChannelsAndInserts)
{
    MainWindow w;
    // Applying an empty project gives the window the mixer and the headers checked next.
    w.applyProjectState(morvellan::ProjectState());
    ASSERT_TRUE(w.mixerViewWidget);
    ASSERT_GE(w.trackHeaders.size(), 3);
    // Only these two headers get the painted look, and the state read below belongs to it, so
    // state may be asked for tracks 1 and 2 only.
    for (int t : { 1, 2 })
        w.trackHeaders[t]->setPaintedLook(true);
    MixerView* mixer = w.mixerViewWidget.data();
    ASSERT_TRUE(mixer->insertsChangedHook);
    auto state = [&](int t) {
        const TrackHeaderPaintState* p = w.trackHeaders[t]->painted.get();
        return std::pair(p->hasChannel, p->hasInserts);
    };
    // A strip's place in the list need not be its track id, so the strip is searched for by id,
    // passing over the master.
    int at = -1;
    for (int i = 0; i < mixer->strips.size(); ++i)
        if (!mixer->strips[i].isMaster && mixer->strips[i].trackId == 1)
            at = i;
    ASSERT_GE(at, 0);
    MixerInsert effect;
    effect.name = QStringLiteral("Echo");
    effect.pluginId = 4242;
    mixer->strips[at].inserts.append(effect);
    // Writing to the strips directly tells nobody, so the hook is called by hand to make the
    // headers read the mixer again.
    mixer->insertsChangedHook();
    EXPECT_EQ(state(1), std::pair(true, true));
    // Track 2 has a channel but no insert: the effect must show on its own track only.
    EXPECT_EQ(state(2), std::pair(true, false));
    mixer->strips[at].inserts.clear();
    mixer->insertsChangedHook();
    // Removing the insert takes back its mark and leaves the channel's.
    EXPECT_EQ(state(1), std::pair(true, false));
}
