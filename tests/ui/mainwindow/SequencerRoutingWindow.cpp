// The window's reactions to the mixer's routing signals and to a step lane's
// effects request.
#include "ui/mainwindow/MainWindow.h"

#include "ui/mainwindow/transport/SequencerRouting.h"
#include "ui/mainwindow/tracks/WindowTracks.h"
#include "ui/mixer/MixerView.h"
#include "ui/stepseq/StepLane.h"
#include "ui/timeline/TimelineView.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using morvellan::ClipData;

namespace {

class RoutingWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(w.timeline);
        ASSERT_TRUE(w.mixerViewWidget);
        w.timeline->clips.clear();
    }
    void TearDown() override { w.timeline->clips.clear(); }

    ClipData* audio(int track, const QString& path, int target)
    {
        owned.push_back(std::make_unique<ClipData>());
        ClipData* c = owned.back().get();
        c->id = 7000 + int(owned.size());
        c->trackIndex = track;
        c->filePath = path;
        c->targetMixerChannel = target;
        w.timeline->clips.append(c);
        return c;
    }

    MainWindow w;
    std::vector<std::unique_ptr<ClipData>> owned;
};

TEST_F(RoutingWindow, RoutingAFileMovesItsClipsAndClearingFreesThem)
{
    ClipData* a = audio(0, QStringLiteral("/m/drums.wav"), 2);
    ClipData* b = audio(1, QStringLiteral("/m/bass.wav"), 4);
    w.projectModified = false;
    emit w.mixerViewWidget->channelClipRouted(4, QStringLiteral("/m/drums.wav"));
    EXPECT_EQ(a->targetMixerChannel, 4);
    EXPECT_EQ(b->targetMixerChannel, -1);
    EXPECT_TRUE(w.projectModified);

    emit w.mixerViewWidget->channelRoutingCleared(4);
    EXPECT_EQ(a->targetMixerChannel, -1);

    // Nothing uses the channel: nothing changes and nothing is published.
    w.projectModified = false;
    const int before = w.sequencerSnapshots;
    emit w.mixerViewWidget->channelRoutingCleared(9);
    EXPECT_FALSE(w.projectModified);
    EXPECT_EQ(w.sequencerSnapshots, before);
}

TEST_F(RoutingWindow, ALaneWithoutAChannelTakesTheFirstFreeTrackElseANewOne)
{
    // Track 0 holds a clip: the lane takes track 1 and names it.
    audio(0, QStringLiteral("/m/t0.wav"), -1);
    InstrumentLane kick;
    kick.name = QStringLiteral("Kick");
    seqrouting::laneFxRequested(w, &kick, QPoint(10, 10));
    EXPECT_EQ(kick.mixerChannel, 1);
    EXPECT_EQ(w.trackName(1), QStringLiteral("Kick"));

    // Every track taken: a track is appended for the lane.
    const int tracks = w.trackCount();
    for (int t = 1; t < tracks; ++t)
        audio(t, QStringLiteral("/m/t%1.wav").arg(t), -1);
    InstrumentLane snare;
    snare.name = QStringLiteral("Snare");
    seqrouting::laneFxRequested(w, &snare, QPoint(10, 10));
    EXPECT_EQ(snare.mixerChannel, tracks);
    EXPECT_EQ(w.trackCount(), tracks + 1);
    EXPECT_EQ(w.trackName(tracks), QStringLiteral("Snare"));

    // At the track limit nothing is free and nothing can be added.
    while (addWindowTrack(w) >= 0) {
    }
    for (int t = tracks; t < w.trackCount(); ++t)
        audio(t, QStringLiteral("/m/t%1.wav").arg(t), -1);
    InstrumentLane hat;
    seqrouting::laneFxRequested(w, &hat, QPoint(10, 10));
    EXPECT_EQ(hat.mixerChannel, -1);
    EXPECT_EQ(w.statusText, QStringLiteral("Status: no free mixer channel for this lane"));
}

} // namespace
