// The timeline's clip registry: ids, the engine's clip list after a relayout
// (sound made with sox, played by an offline render), clip gains, retiming to
// a new tempo, clip-bound automation and the script hooks.
#include "SoxTone.h"
#include "TimelineTestSupport.h"

#include "engine/clips/ArrangementClip.h"
#include "engine/devices/DeviceState.h"
#include "engine/mixer/MixerState.h"
#include "engine/offline/OfflineRender.h"
#include "support/TestSandbox.h"
#include "ui/timeline/ClipItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QStyleOptionGraphicsItem>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>

using tltest::Fixture;

namespace {

/** A mono 48 kHz sine made by sox, decoded into the clip's playing audio. */
bool loadSoxTone(morvellan::ClipData& clip, const QString& name, double seconds)
{
    // Phase 25 %: the tone starts at its peak, so its first frame is loud.
    return tltest::loadSoxTone(clip, name, 1, seconds, { "sine", "440", "0", "25" });
}

} // namespace

// An id of 0 asks the view for the next free one. A given id is kept, and the counter moves past
// it only when it is higher: after 40 the next is 41, and adding 7 leaves it at 41.
TEST(TimelineClips, IdsAreGivenInOrderAndKeptWhenGiven)
{
    Fixture f;
    EXPECT_EQ(f.add(0, 1)->id, 1);
    EXPECT_EQ(f.view->nextClipId(), 2);
    EXPECT_EQ(f.add(1, 1, 0, 40)->id, 40);
    EXPECT_EQ(f.view->nextClipId(), 41);
    EXPECT_EQ(f.add(2, 1, 0, 7)->id, 7);
    EXPECT_EQ(f.view->nextClipId(), 41);
    EXPECT_EQ(f.view->clipItemForId(0), nullptr);
    ASSERT_NE(f.view->clipItemForId(40), nullptr);
    EXPECT_EQ(f.view->clipItemForId(40)->clip->timelinePositionSeconds, 1.0);

    // A copy's plug-in placeholder takes the restored id when the table has it.
    morvellan::ClipData copy;
    copy.pluginId = 1980000123;
    // The table maps a placeholder to the id of the restored plug-in. A placeholder that is not in
    // it passes through unchanged.
    f.host.restored.insert(1980000123, 77);
    EXPECT_EQ(f.view->createClipFromData(copy, false)->clip->pluginId, 77);
    copy.pluginId = 1980000124;
    EXPECT_EQ(f.view->createClipFromData(copy, false)->clip->pluginId, 1980000124);
}

TEST(TimelineClips, TheEngineHearsOnlyTheUnmutedClipFromItsStartFrame)
{
    ::setenv("XDG_STATE_HOME", (testsupport::sandboxDir() + "/state").c_str(), 1);
    // The engine is shared by the process and is set up before any clip reaches it. The rate of
    // 48000 matches the tones, so a time in seconds times 48000 gives the expected frame.
    audiodev::startRenderOnly(48000, 512);
    engine::setChannelCount(16);
    engine::setMasterVolume(1.0f);

    Fixture f;
    morvellan::ClipData* first = f.add(0.5, 1.0, 0, 0);
    morvellan::ClipData* second = f.add(0.25, 1.0, 1, 40);
    ASSERT_TRUE(loadSoxTone(*first, QStringLiteral("first.wav"), 1.0));
    ASSERT_TRUE(loadSoxTone(*second, QStringLiteral("second.wav"), 1.0));
    EXPECT_EQ(first->id, 1);
    EXPECT_EQ(second->id, 40);
    EXPECT_EQ(f.view->nextClipId(), 41);
    // Changing a clip's fields does not reach the engine until the relayout below publishes a new
    // list. The muted clip is left out of that list altogether.
    second->isMuted = true;
    first->gainDb = -6.0;
    f.view->relayoutClips();
    EXPECT_TRUE(std::isnan(timeline::engineSeekMirror())) << "the next play seeks";

    const engine::ClipListSnapshot* list = engine::publishedClipList();
    ASSERT_EQ(list->clips.size(), 1u);
    EXPECT_EQ(list->clips[0].clipId, 1);
    // -6 dB is 10^(-6 / 20), about 0.501.
    EXPECT_NEAR(list->clips[0].gain, 0.501, 0.001);

    // Unmuting brings the other clip back.
    second->isMuted = false;
    f.view->relayoutClips();
    // The list is fetched again after each relayout and not read through the earlier pointer,
    // since a relayout publishes a new one.
    EXPECT_EQ(engine::publishedClipList()->clips.size(), 2u);
    second->isMuted = true;
    f.view->relayoutClips();

    ASSERT_TRUE(engine::beginOfflineRender(0.0, 2.0, 0.0, false));
    std::vector<float> out;
    // The output is interleaved stereo, so a chunk holds two floats per frame, while the render
    // call counts in frames and ends the loop by returning 0. Two seconds make 96000 frames, or
    // 192000 floats.
    std::vector<float> chunk(2 * 4096);
    for (int n; (n = engine::renderOffline(chunk.data(), 4096)) > 0;)
        out.insert(out.end(), chunk.begin(), chunk.begin() + 2 * n);
    engine::finishOfflineRender();
    ASSERT_EQ(out.size(), 2u * 96000u);
    std::size_t firstLoud = out.size();
    for (std::size_t i = 0; i < out.size() && firstLoud == out.size(); ++i)
        if (std::fabs(out[i]) > 1e-4f)
            firstLoud = i / 2;
    EXPECT_EQ(firstLoud, 24000u) << "nothing before 0.5 s, the muted clip at 0.25 s is silent";

    // Seeking records the engine position; clearing the view forgets it again.
    f.view->seekToSeconds(1.0);
    EXPECT_DOUBLE_EQ(timeline::engineSeekMirror(), 1.0);
    const QList<morvellan::ClipData*> taken = f.view->takeClips();
    EXPECT_EQ(taken.size(), 2);
    EXPECT_TRUE(engine::publishedClipList()->clips.empty());
    EXPECT_TRUE(std::isnan(timeline::engineSeekMirror()));
}

TEST(TimelineClips, GainsReachTheEngineBothWays)
{
    struct Case {
        double db;
        float scale;
        double gain;
    };
    for (const Case c : { Case { 0.0, 1.0f, 1.0 }, { -6.0, 1.0f, 0.501 }, { 40.0, 1.0f, 63.096 }, { 6.0, 2.0f, 3.991 },
                          { 30.0, 4.0f, 64.0 }, { -200.0, 1.0f, 6.3096e-8 } }) {
        morvellan::ClipData clip;
        clip.gainDb = c.db;
        clip.playingAudio.scale = c.scale;
        clip.playingAudio.pcm = std::make_shared<std::vector<std::int16_t>>(4, 100);
        EXPECT_NEAR(audioClipParams(clip).gain, c.gain, c.gain * 0.001) << c.db;
    }
}

// Halving the tempo doubles start times, because clips keep their beat: 2 s at 120 BPM is beat 4,
// which is 4 s at 60. A pattern's length is counted in steps and doubles as well, while recorded
// audio keeps its seconds.
TEST(TimelineClips, RetimingKeepsBeatsAndBoundAutomationFollowsItsClip)
{
    Fixture f;
    morvellan::ClipData* audio = f.add(2.0, 1.0, 0);
    morvellan::ClipData* pattern = f.add(1.0, 2.0, 1, 0, QStringLiteral("pattern"));
    pattern->patternSteps = 16;
    Automation::Lane lane;
    lane.laneId = 3;
    lane.parentTrack = 0;
    Automation::Clip bound;
    bound.startSeconds = 2.0;
    bound.durationSeconds = 1.0;
    bound.sourceClipUid = audio->id;
    bound.points = { { 2.0, 0.1 }, { 2.5, 0.5 }, { 3.0, 0.9 } };
    lane.clips = { bound };
    ASSERT_TRUE(f.view->addAutomationLaneWithId(lane));

    f.view->setTempo(60.0);
    EXPECT_DOUBLE_EQ(audio->timelinePositionSeconds, 4.0);
    EXPECT_DOUBLE_EQ(audio->clipLengthSeconds, 1.0) << "an audio clip keeps its seconds";
    EXPECT_DOUBLE_EQ(pattern->timelinePositionSeconds, 2.0);
    EXPECT_DOUBLE_EQ(pattern->clipLengthSeconds, 4.0) << "16 steps at 60 BPM";
    const Automation::Clip& moved = f.view->laneForId(3)->clips[0];
    EXPECT_DOUBLE_EQ(moved.startSeconds, 4.0);
    EXPECT_DOUBLE_EQ(moved.durationSeconds, 1.0) << "bound to a clip that kept its seconds";
    // Point times are positions on the timeline, not offsets into the clip. The middle point stays
    // 0.5 s after the start and moves from 2.5 to 4.5 s.
    EXPECT_DOUBLE_EQ(moved.points[1].t, 4.5);

    // The clip grows to 2 s: the points spread with it.
    audio->clipLengthSeconds = 2.0;
    f.view->relayoutClips();
    const Automation::Clip& spread = f.view->laneForId(3)->clips[0];
    EXPECT_DOUBLE_EQ(spread.durationSeconds, 2.0);
    // Points stretch around the clip's start: the last one was 1 s after 4.0 and is now 2 s after
    // it.
    EXPECT_DOUBLE_EQ(spread.points[2].t, 6.0);

    // It goes with its clip.
    f.view->removeClipById(audio->id);
    // The lane itself stays; only the automation clip bound to the removed clip is gone.
    EXPECT_TRUE(f.view->laneForId(3)->clips.isEmpty());
}

// The listener check is asked once per event, before any payload is made. While it answers no,
// nothing runs.
TEST(TimelineClips, HooksAreBuiltOnlyForAListener)
{
    QList<QPair<QString, QVariantMap>> ran;
    int asked = 0;
    bool listening = false;
    timelinehooks::listens() = [&](int) {
        ++asked;
        return listening;
    };
    timelinehooks::run() = [&](const QString& name, int, const QVariantMap& payload) { ran.append({ name, payload }); };
    Fixture f;
    f.add(1.0, 2.0, 3);
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_EQ(asked, 1);

    listening = true;
    morvellan::ClipData* clip = f.add(1.5, 2.0, 4);
    f.view->removeClipById(clip->id);
    ASSERT_EQ(ran.size(), 2);
    EXPECT_EQ(ran[0].first, QStringLiteral("clipAdded"));
    EXPECT_EQ(ran[0].second.value(QStringLiteral("uid")).toInt(), clip->id);
    EXPECT_EQ(ran[0].second.value(QStringLiteral("track")).toInt(), 4);
    EXPECT_EQ(ran[0].second.value(QStringLiteral("startSeconds")).toDouble(), 1.5);
    EXPECT_EQ(ran[0].second.value(QStringLiteral("lengthSeconds")).toDouble(), 2.0);
    EXPECT_FALSE(ran[0].second.value(QStringLiteral("pattern")).toBool());
    EXPECT_EQ(ran[1].first, QStringLiteral("clipRemoved"));
    // The map keeps its keys sorted, so this list proves that a removal carries exactly these
    // three.
    EXPECT_EQ(ran[1].second.keys(), QStringList({ "name", "track", "uid" }));
    EXPECT_EQ(f.host.removed.size(), 1);
    // Both hooks are process-wide and capture locals of this test by reference, so they are
    // cleared before those locals go away.
    timelinehooks::listens() = nullptr;
    timelinehooks::run() = nullptr;
}

// Batches nest: only the end that closes the outermost one commits to the engine, and it does so
// once however many were open. An end without a begin is ignored.
TEST(TimelineClips, BatchesRelayoutOnceAtTheirEnd)
{
    Fixture f;
    f.view->beginClipBatch();
    f.view->beginClipBatch();
    const int commits = f.view->engineCounts.commits;
    f.view->endClipBatch();
    EXPECT_EQ(f.view->engineCounts.commits, commits);
    f.view->endClipBatch();
    EXPECT_EQ(f.view->engineCounts.commits, commits + 1);
    f.view->endClipBatch(); // not open: nothing
    EXPECT_EQ(f.view->engineCounts.commits, commits + 1);
}

// Taking the clips hands them to the caller and destroys their items. An item that holds the mouse
// leaves the scene at once but is deleted later by the event loop, because deleting it inside its
// own handler would pull the object from under running code.
TEST(TimelineClips, ClearingFreesItemsAtOnceExceptTheOneHoldingTheMouse)
{
    Fixture f;
    QList<QPointer<ClipItem>> items;
    for (int i = 0; i < 3; ++i)
        items.append(f.view->clipItemForId(f.add(i * 2.0, 1.0, i)->id));
    f.view->show();
    items[1]->grabMouse(); // as inside its own press handler
    ASSERT_EQ(f.view->scene()->mouseGrabberItem(), items[1].data());
    const QList<morvellan::ClipData*> taken = f.view->takeClips();
    EXPECT_EQ(taken.size(), 3);
    EXPECT_TRUE(items[0].isNull());
    EXPECT_TRUE(items[2].isNull());
    ASSERT_FALSE(items[1].isNull()) << "its handler may still be running";
    EXPECT_EQ(items[1]->scene(), nullptr);
    // Runs the pending deletion now, as the test has no event loop to return to.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(items[1].isNull());
    // The clips themselves survive and come back.
    for (morvellan::ClipData* clip : taken)
        f.view->addClipItem(clip, false);
    EXPECT_EQ(f.view->clipItems().size(), 3);
}

// A start before zero is drawn at x 0, and row 2 begins at 2 * 72 px plus a gap of 1. A track of
// -1 is drawn in the first row. The kind is compared with its case, so "Pattern" is not a pattern.
TEST(TimelineClips, ItemsPlaceThemselvesFromTheirClip)
{
    Fixture f;
    ClipItem* zero = f.view->clipItemForId(f.add(-3.0, 0.0, 2)->id);
    EXPECT_EQ(zero->width, 1.0) << "a clip of no length is still 1 px wide";
    EXPECT_EQ(zero->pos().x(), 0.0);
    EXPECT_EQ(zero->pos().y(), 2 * 72 + 1);
    ClipItem* stray = f.view->clipItemForId(f.add(1.0, 1.0, -1)->id);
    EXPECT_EQ(stray->pos().y(), 1.0);
    EXPECT_TRUE(stray->isVisible());
    EXPECT_FALSE(f.view->clipItemForId(f.add(0, 1, 0, 0, QStringLiteral("Pattern"))->id)->isPattern);

    // The value is set by property name, the way a Qt animation would set it. It is held between 0
    // and 1, and a value that is not a number counts as 0.
    for (const double p : { 1.7, -0.2, std::nan("") }) {
        zero->setProperty("dissolveProgress", p);
        EXPECT_EQ(zero->dissolveProgress(), std::isnan(p) || p < 0 ? 0.0 : 1.0) << p;
    }
}

// The first paint makes 48 particles and later paints must reuse the same layout, or the dissolve
// would flicker. Positions are fractions of the clip and may begin slightly outside its left and
// top edges.
TEST(TimelineClips, ADissolvePaintsTheSameParticlesEveryFrame)
{
    Fixture f;
    ClipItem* item = f.view->clipItemForId(f.add(0.0, 2.0, 1)->id);
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->particles.empty()) << "made only when a dissolve paints";
    item->setDissolveProgress(0.4);
    auto frame = [item] {
        // The image has 100 px to spare on each side, so that particles drifting out of the clip
        // are still compared.
        QImage image(item->boundingRect().size().toSize() + QSize(200, 200), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.translate(100, 100);
        QStyleOptionGraphicsItem option;
        // A view normally fills this in; painting by hand has to mark the whole item as exposed.
        option.exposedRect = item->boundingRect();
        item->paint(&painter, &option, nullptr);
        return image;
    };
    const QImage first = frame();
    ASSERT_EQ(item->particles.size(), 48u);
    for (const ClipItem::Particle& q : item->particles) {
        EXPECT_TRUE(q.fx > -0.02 && q.fx < 1.0 && q.fy > -0.04 && q.fy < 1.0);
        EXPECT_TRUE(q.size >= 2.0 && q.size <= 5.5);
    }
    EXPECT_EQ(frame(), first);
}
