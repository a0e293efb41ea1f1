/*
 * Exercises the video side of the timeline: stored thumbnails, the preview card above a clip,
 * playback follow, the export plan, and a few neighbouring view settings. Most tests fill clip
 * data directly, tell the view with markClipsChanged, move the playhead and call tickVideoCards
 * themselves in place of a running timer. Pictures are decoded by a worker, so tests that need one
 * wait with waitWithEvents before reading the item's state. Clips of the same file form a group,
 * in which only the one that starts first shows a card and holds a source. Paths below /nowhere
 * serve tests that set the state by hand and need no decoded picture.
 */
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/video/VideoExport.h"
#include "ui/timeline/video/VideoSource.h"

#include "../TimelineTestSupport.h"
#include "VideoFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

using namespace videotest;

namespace {

// Path and name are set before markClipsChanged, so the view takes them over together.
morvellan::ClipData* addVideo(tltest::Fixture& f, const QString& path, double start, double length, int track)
{
    morvellan::ClipData* clip = f.add(start, length, track);
    clip->filePath = path;
    clip->name = QFileInfo(path).fileName();
    f.view->markClipsChanged();
    return clip;
}

// setPlayheadSeconds is given a position in pixels here, while playheadSeconds gives back seconds.
// The division keeps the tests in seconds: 700 px times secondsPerPixel ends up at x 700.
void movePlayhead(TimelineView& view, double seconds) { view.setPlayheadSeconds(seconds / view.secondsPerPixel()); }

// Codes a number into a picture so that a test can tell which one was stored. Red holds the
// remainder and green the multiples of 256, so 400 becomes red 144, green 1 and cannot be mistaken
// for 144. The size is larger than a thumbnail may be, so storing has to scale it down.
QImage colour(int value)
{
    QImage img(320, 180, QImage::Format_RGB32);
    img.fill(QColor(value % 256, value / 256, 0));
    return img;
}

} // namespace

TEST(TimelineVideo, NearestThumbnailWithinTheWindow)
{
    QMap<qint64, VideoThumb> thumbs;
    for (qint64 s : { 2, 4, 9 })
        thumbs.insert(s, { colour(int(s)), 0.0 });
    // Slots 2, 4 and 9 are filled. Slot 3 lies one away from both 2 and 4, and the later one wins.
    // The window is inclusive: from 6 a window of 2 reaches 4, while a window of 1 finds nothing.
    const struct {
        qint64 slot, window;
        int expect; // slot of the answer, -1 none
    } cases[] = { { 3, 1, 4 }, { 4, 1, 4 }, { 5, 1, 4 }, { 6, 1, -1 }, { 6, 2, 4 }, { 7, 2, 9 }, { 8, 1, 9 },
                  { 0, 1, -1 }, { 1, 1, 2 }, { 12, 2, -1 } };
    for (const auto& c : cases) {
        const VideoThumb* t = nearestVideoThumb(thumbs, c.slot, c.window);
        if (c.expect < 0) {
            EXPECT_EQ(t, nullptr) << c.slot;
        } else {
            ASSERT_NE(t, nullptr) << c.slot;
            EXPECT_EQ(t->picture.pixelColor(0, 0).red(), c.expect) << c.slot;
        }
    }
}

TEST(TimelineVideo, ThumbnailsThinToTheEvenSlotsPast400)
{
    tltest::Fixture f;
    morvellan::ClipData* clip = f.add(0, 120, 0);
    // There is no such file, so only the frames set below can become thumbnails.
    clip->filePath = "/nowhere/clip.mp4";
    ClipItem* item = f.view->clipItemForId(clip->id);
    ASSERT_NE(item, nullptr);
    item->storeVideoThumbnail(1.0); // no picture yet: nothing
    EXPECT_TRUE(item->video.thumbs.isEmpty());
    // The last tick is at 99.98 s, so slots of 0.25 s run from 0 to 399. Fifteen ticks fall into
    // each slot and still leave one thumbnail.
    for (int step = 0; step < 6000; ++step) { // 100 s at 60 ticks per second
        const double t = step / 60.0;
        item->video.frame = colour(int(std::floor(t / item->video.thumbSlotSeconds)));
        item->storeVideoThumbnail(t);
    }
    EXPECT_EQ(item->video.thumbs.size(), 400);
    EXPECT_DOUBLE_EQ(item->video.thumbSlotSeconds, 0.25);
    // The 320 by 180 picture has to fit into 192 by 108.
    EXPECT_LE(item->video.thumbs.first().picture.width(), 192);
    EXPECT_LE(item->video.thumbs.first().picture.height(), 108);
    item->video.frame = colour(400);
    item->storeVideoThumbnail(100.0); // slot 400: the 401st
    // The 401st thumbnail passes the limit: the odd slots go, 0, 2, up to 400 remain, which makes
    // 201, and the slot length doubles.
    EXPECT_EQ(item->video.thumbs.size(), 201);
    EXPECT_DOUBLE_EQ(item->video.thumbSlotSeconds, 0.5);
    // New slot k holds what old slot 2k held.
    for (qint64 k : { 0, 1, 57, 200 })
        EXPECT_EQ(item->video.thumbs.value(k).picture.pixelColor(0, 0), colour(int(2 * k)).pixelColor(0, 0)) << k;
    // A time before the start of the file is not stored.
    item->storeVideoThumbnail(-1.0);
    EXPECT_EQ(item->video.thumbs.size(), 201);
}

TEST(TimelineVideo, PlaybackStoresThumbnailsAndAJumpBackShowsTheNearest)
{
    const QString path = makeVideo("play.mp4", 320, 180, 30, 3.0);
    ASSERT_FALSE(path.isEmpty());
    tltest::Fixture f;
    f.view->setTrackCount(4);
    morvellan::ClipData* clip = addVideo(f, path, 0.0, 3.0, 2);
    ClipItem* item = f.view->clipItemForId(clip->id);
    ASSERT_NE(item, nullptr);
    // The first tick shows the card and creates the source; only after that is there something to
    // wait for.
    f.view->tickVideoCards();
    ASSERT_TRUE(item->video.cardShown);
    ASSERT_TRUE(item->video.source);
    ASSERT_TRUE(waitWithEvents([&] { return item->video.source->infoReady.load(); }));
    // The last position is 174 / 60 = 2.9 s, in slot 11 of 0.25 s each. Playback from the start
    // therefore leaves exactly the slots 0 to 11.
    for (int step = 0; step < 175; ++step) {
        const double t = step / 60.0;
        movePlayhead(*f.view, t);
        f.view->tickVideoCards();
        // Let the worker answer before the next tick, as a real frame rate would.
        waitWithEvents([&] { return !item->video.frame.isNull() && item->video.source->frameSeconds >= t - 0.05; }, 2000);
    }
    EXPECT_GT(item->video.reveal, 0.0);
    const QList<qint64> stored = item->video.thumbs.keys();
    EXPECT_EQ(stored, (QList<qint64> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }));
    // A 2 s jump back, with the thumbnail of its own slot gone: the nearest within one slot shows at once.
    item->video.thumbs.remove(3);
    movePlayhead(*f.view, 175 / 60.0 - 2.0); // 0.917 s: slot 3
    f.view->tickVideoCards();
    // Equal cache keys mean that the frame is the stored thumbnail itself, not just a picture that
    // looks like it.
    EXPECT_EQ(item->video.frame.cacheKey(), item->video.thumbs.value(4).picture.cacheKey());
    // Then the exact picture when the worker answers.
    ASSERT_TRUE(waitWithEvents([&] { return std::abs(item->video.source->frameSeconds - 0.9333) < 0.02; }));
    // A width of 320 proves the decoded picture, since a thumbnail is at most 192 wide.
    ASSERT_TRUE(waitWithEvents([&] { return item->video.frame.width() == 320; }));

    // A glide shows the thumbnails of the passed positions.
    f.view->videoTick.glideTargetSeconds = 2.5;
    movePlayhead(*f.view, 1.6);
    f.view->tickVideoCards();
    EXPECT_TRUE(item->video.showingThumb);
    EXPECT_EQ(item->video.frame.cacheKey(), item->video.thumbs.value(6).picture.cacheKey());
    f.view->videoTick.glideTargetSeconds = -1.0;
    f.view->tickVideoCards();
    EXPECT_FALSE(item->video.showingThumb);

    // Hiding the video fades the card out; the item leaves the tick list at the end.
    clip->videoHidden = true;
    f.view->markClipsChanged();
    // Leaves real time between the ticks, at most 40 times 20 ms, and stops as soon as the list is
    // empty.
    for (int i = 0; i < 40 && !f.view->videoTick.items.isEmpty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        f.view->tickVideoCards();
    }
    EXPECT_TRUE(f.view->videoTick.items.isEmpty());
    EXPECT_LE(item->video.reveal, 0.001);
    EXPECT_FALSE(item->video.thumbs.isEmpty()); // a hidden card keeps its thumbnails

    // Unlike hiding, releasing also drops the source and the shown frame.
    item->releaseVideoPreview();
    EXPECT_FALSE(item->video.source);
    EXPECT_TRUE(item->video.frame.isNull());
}

TEST(TimelineVideo, CardOnAClipScreenshot)
{
    const QString path = makeVideo("card.mp4", 1280, 720, 30, 1.0);
    ASSERT_FALSE(path.isEmpty());
    tltest::Fixture f;
    f.view->resize(900, 420);
    f.view->setTrackCount(4);
    morvellan::ClipData* clip = addVideo(f, path, 1.0, 6.0, 2);
    ClipItem* item = f.view->clipItemForId(clip->id);
    movePlayhead(*f.view, 1.5);
    f.view->tickVideoCards();
    ASSERT_TRUE(waitWithEvents([&] { return item->video.source && item->video.source->infoReady.load(); }));
    // 40 ticks with 10 ms between them give the card 0.4 s to become fully visible.
    for (int i = 0; i < 40; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        f.view->tickVideoCards();
    }
    ASSERT_TRUE(waitWithEvents([&] { return !item->video.frame.isNull(); }));
    f.view->tickVideoCards();
    EXPECT_GT(item->video.reveal, 0.999);
    EXPECT_FALSE(item->overlayRect.isEmpty());
    EXPECT_LE(item->overlayRect.width(), 240.0);
    // The card keeps the 16:9 of the file; at the full 240 px it is 135 high.
    EXPECT_NEAR(item->overlayRect.height(), item->overlayRect.width() * 720.0 / 1280.0, 0.5);
    // In item coordinates the clip's top edge is 0 and y grows downwards.
    EXPECT_LT(item->overlayRect.bottom(), 0.0); // above the clip
    QDir().mkpath(MORVELLAN_ARTEFACTS_DIR);
    const QImage shot = f.view->grab().toImage();
    EXPECT_TRUE(shot.save(QString(MORVELLAN_ARTEFACTS_DIR) + "/video-card.png"));
    // The picture is on the card: the card's centre is not the card's fill colour.
    const QPointF centre = f.view->mapFromScene(item->mapToScene(item->overlayRect.center()));
    EXPECT_NE(shot.pixelColor(centre.toPoint()), QColor(10, 10, 12));
}

TEST(TimelineVideo, FollowGlidesToTheCentreAndHoldsAfterAHandScroll)
{
    tltest::Fixture f;
    f.view->resize(820, 400);
    f.view->show();
    f.view->setSceneSeconds(600.0);
    f.view->refreshScene();
    QScrollBar* bar = f.view->horizontalScrollBar();
    // The scroll positions below need room; with too short a range the bar would stop early.
    ASSERT_GT(bar->maximum(), 5000);
    f.view->setFollowPlayback(true);
    qint64 now = 1000000;
    // Replaces the clock, so every elapsed time in this test is exactly what is added to now.
    f.view->follow.nowMs = [&now] { return now; };
    const double width = f.view->viewport()->width();
    const double spp = f.view->secondsPerPixel();
    bar->setValue(0);
    movePlayhead(*f.view, 700.0 * spp);
    f.view->followPlayhead(); // starts afresh: where the playhead is now
    // With no earlier call to measure from, the first step counts as 0.1 s. It closes 1 - exp(-0.1
    // / 0.16), about 46 percent, of the way to the centre: in a view 800 px wide, from 700 to
    // about 561.
    EXPECT_NEAR(f.view->follow.followX, 700.0 + (width / 2 - 700.0) * (1 - std::exp(-0.1 / 0.16)), 1.0);
    const double before = f.view->follow.followX;
    now += 17;
    f.view->followPlayhead();
    // The share of the remaining way covered in 17 ms, which does not depend on the width of the
    // view.
    const double share = (before - f.view->follow.followX) / (before - width / 2);
    EXPECT_NEAR(share, 1.0 - std::exp(-0.017 / 0.16), 1e-6);
    EXPECT_NEAR(share, 0.099, 0.005);
    for (int i = 0; i < 120; ++i) {
        now += 17;
        f.view->followPlayhead();
    }
    // After another 2 s the exponential alone would still leave a tiny rest. The exact match shows
    // that the glide ends on the centre itself.
    EXPECT_DOUBLE_EQ(f.view->follow.followX, width / 2);
    EXPECT_EQ(bar->value(), int(std::lround(700.0 - width / 2)));

    // A hand scroll holds the follow for 1.5 s after it.
    bar->setValue(1500);
    now += 17;
    f.view->followPlayhead();
    EXPECT_EQ(f.view->follow.holdUntilMs, now + 1500);
    const qint64 handAt = now;
    // The last step lands at 88 times 17 = 1496 ms, just inside the hold, and the 40 ms after the
    // loop lead past it.
    while (now < handAt + 1480) {
        now += 17;
        // The playhead keeps moving at normal speed, so there is something to follow during the
        // hold and only the hold keeps the bar still.
        movePlayhead(*f.view, f.view->playheadSeconds() + 17 * 0.001);
        f.view->followPlayhead();
        ASSERT_EQ(bar->value(), 1500) << now - handAt;
    }
    now += 40;
    f.view->followPlayhead();
    now += 17;
    f.view->followPlayhead();
    EXPECT_NE(bar->value(), 1500);

    // After a pause of 300 ms it starts again from the playhead's screen position.
    now += 300;
    const double px = f.view->playheadSeconds() / spp;
    // Read before the call, because followPlayhead moves the bar.
    const int value = bar->value();
    f.view->followPlayhead();
    // The same first step of 0.1 s as at the beginning, from the playhead's place on screen held
    // within the viewport.
    EXPECT_NEAR(f.view->follow.followX,
                std::clamp(px - value, 0.0, width) + (width / 2 - std::clamp(px - value, 0.0, width))
                    * (1 - std::exp(-0.1 / 0.16)),
                1.0);
    f.view->clearFollowState();
    // A followX of -1 stands for no position.
    EXPECT_EQ(f.view->follow.followX, -1.0);
    EXPECT_FALSE(f.view->follow.following);
}

TEST(TimelineVideo, TimeSignatureAndBarWidth)
{
    tltest::Fixture f;
    // Setting the signature that is already in force returns false, so the second half covers a
    // song that was in 4/4 from the start.
    ASSERT_TRUE(f.view->setTimeSignature(4, 4) || timeline::songNumerator() == 4);
    // The rows build on each other: the second 7/8 is refused only because the first one took
    // effect. 7/3 fails on its denominator, 33/4 and 0/4 on their numerator, and 32/32 is still
    // accepted.
    const struct {
        int n, d;
        bool taken;
    } cases[] = { { 7, 3, false }, { 33, 4, false }, { 0, 4, false }, { 7, 8, true }, { 7, 8, false }, { 32, 32, true },
                  { 3, 4, true } };
    for (const auto& c : cases)
        EXPECT_EQ(f.view->setTimeSignature(c.n, c.d), c.taken) << c.n << "/" << c.d;
    f.view->setTimeSignature(7, 8);
    EXPECT_EQ(timeline::songNumerator(), 7);
    EXPECT_EQ(timeline::songDenominator(), 8);
    // A bar of 7/8 is 3.5 quarter notes long, and the zoomed width counts as at least 1.
    EXPECT_DOUBLE_EQ(f.view->pixelsPerBar(), 3.5 * std::max(f.view->zoomFactor() * 100.0, 1.0) * 0.25);
    EXPECT_DOUBLE_EQ(f.view->secondsPerFourBeats(60.0), 4.0);
    // The tempo is held at 999, so 5000 gives 240 / 999, about 0.24 s.
    EXPECT_DOUBLE_EQ(f.view->secondsPerFourBeats(5000.0), 60.0 / 999.0 * 4.0);
}

TEST(TimelineVideo, ThePlanFollowsTheFirstSourceAndTheUpperTrack)
{
    const QString text = sandboxFile("broken.mp4");
    // A text file under a video name: it can be put on a track, but gives no size or rate.
    ASSERT_TRUE(run("sh", { "-c", "echo nothing > '" + text + "'" }));
    // The plan takes over the size of the file within 1920 by 1080 and makes it even, so 1001
    // becomes 1000. The rate is rounded, 29.97 to 30, and held between 15 and 60. A file that
    // cannot be read gives 1280 by 720 at 30.
    const struct {
        const char* name;
        int w, h;
        double rate;
        int planW, planH, planFps;
    } cases[] = {
        { "hd.mp4", 1920, 1080, 30000.0 / 1001.0, 1920, 1080, 30 },
        { "uhd.mp4", 3840, 2160, 25, 1920, 1080, 25 },
        { "odd.avi", 1000, 1001, 24, 1000, 1000, 24 },
        { "slow.mp4", 320, 180, 10, 320, 180, 15 },
        { "fast.mp4", 320, 180, 120, 320, 180, 60 },
        { "broken.mp4", 0, 0, 0, 1280, 720, 30 },
    };
    for (const auto& c : cases) {
        const QString path = c.w ? makeVideo(c.name, c.w, c.h, c.rate, 0.2) : text;
        ASSERT_FALSE(path.isEmpty()) << c.name;
        tltest::Fixture f;
        addVideo(f, path, 0.0, 2.0, 0);
        EXPECT_TRUE(f.view->hasVideoClips());
        videoexport::Plan plan;
        f.view->buildVideoPlan(plan, 1.0);
        EXPECT_EQ(plan.width, c.planW) << c.name;
        EXPECT_EQ(plan.height, c.planH) << c.name;
        EXPECT_EQ(plan.framesPerSecond, c.planFps) << c.name;
        // The plan covers one second, so it has as many frames as the rate says.
        EXPECT_EQ(plan.frames.size(), std::size_t(c.planFps)) << c.name;
    }
    // 1920 x 1080 x 30 is 62208000 pixels per second, and 0.15 bit for each makes 9331200.
    EXPECT_EQ(videoexport::pictureBitRate(1920, 1080, 30), 9331200);

    // Two files: the upper track wins while both play; a gap fades the last frame to black.
    const QString upper = makeVideo("upper.mp4", 320, 180, 30, 0.2);
    const QString lower = makeVideo("lower.mp4", 320, 180, 30, 0.2);
    tltest::Fixture f;
    f.view->setTrackCount(4);
    addVideo(f, lower, 0.0, 3.0, 3);
    // The smaller track index is the upper one, so this clip covers the one on track 3.
    addVideo(f, upper, 0.5, 1.0, 1);
    addVideo(f, upper, 2.0, 0.5, 1)->sourceWindowStartSeconds = 4.0;
    // It lies on the topmost track for the whole time, yet as sound it must not appear among the
    // sources.
    morvellan::ClipData* audio = f.add(0.0, 3.0, 0);
    audio->filePath = sandboxFile("song.wav");
    videoexport::Plan plan;
    f.view->buildVideoPlan(plan, 3.0);
    // The source numbers in the frames index this list: 0 is the upper file, 1 the lower.
    ASSERT_EQ(plan.sources, (QStringList { upper, lower }));
    ASSERT_EQ(plan.frames.size(), 90u);
    // Frame 48 is at 1.6 s, 0.1 s after the upper clip's end: its last frame, 1/60 s before the
    // end, still covers the lower clip at 1 - 4 x 0.1 = 0.6. At frame 54, 0.3 s after the end, the
    // lower clip shows. Frame 60 starts the third clip at its window of 4.0 s, and frame 75 lies
    // exactly on its end, where fading has not begun.
    const struct {
        int frame, source;
        double seconds, opacity;
    } frames[] = { { 0, 1, 0.0, 1.0 }, { 15, 0, 0.0, 1.0 }, { 30, 0, 0.5, 1.0 }, { 48, 0, 1.0 - 1.0 / 60, 0.6 },
                   { 54, 1, 1.8, 1.0 }, { 60, 0, 4.0, 1.0 }, { 75, 0, 4.5 - 1.0 / 60, 1.0 - 0.0 * 4 } };
    for (const auto& e : frames) {
        const videoexport::PlanFrame& p = plan.frames[std::size_t(e.frame)];
        EXPECT_EQ(p.source, e.source) << e.frame;
        EXPECT_NEAR(p.sourceSeconds, e.seconds, 1e-6) << e.frame;
        EXPECT_NEAR(p.opacity, e.opacity, 1e-5) << e.frame;
    }
    // The filled plan is used again on purpose: a length of zero has to clear the old frames and
    // sources.
    f.view->buildVideoPlan(plan, 0.0);
    EXPECT_TRUE(plan.frames.empty());
    EXPECT_TRUE(plan.sources.isEmpty());

    tltest::Fixture none;
    none.add(0.0, 1.0, 0)->filePath = sandboxFile("song.wav");
    EXPECT_FALSE(none.view->hasVideoClips());
    none.view->buildVideoPlan(plan, 5.0);
    EXPECT_TRUE(plan.frames.empty());
}

TEST(TimelineVideo, TrackColourReachesItsAutomationLanes)
{
    tltest::Fixture f;
    f.view->setTrackCount(3);
    const QColor red(200, 40, 40), blue(40, 40, 200);
    const struct {
        int id, track;
        QColor colour;
    } lanes[] = { { 11, 1, blue }, { 12, 2, blue }, { 13, 1, red }, { 14, 1, blue } };
    for (const auto& l : lanes) {
        Automation::Lane lane;
        lane.laneId = l.id;
        lane.parentTrack = l.track;
        lane.color = l.colour;
        ASSERT_TRUE(f.view->addAutomationLaneWithId(lane));
    }
    // Only lanes whose colour really changes are returned: 13 is red already and 12 belongs to
    // another track.
    EXPECT_EQ(f.view->recolorTrackAutomationLanes(1, red), (QList<int> { 11, 14 }));
    EXPECT_EQ(f.view->laneForId(14)->color, red);
    EXPECT_EQ(f.view->laneForId(12)->color, blue);
    EXPECT_TRUE(f.view->recolorTrackAutomationLanes(1, red).isEmpty());
    // Neither a negative track nor an invalid colour changes a lane.
    EXPECT_TRUE(f.view->recolorTrackAutomationLanes(-1, red).isEmpty());
    EXPECT_TRUE(f.view->recolorTrackAutomationLanes(2, QColor()).isEmpty());
}

TEST(TimelineVideo, OnlyTheGroupsEarliestClipPreviewsAndTheFrameFollowsTheGroup)
{
    tltest::Fixture f;
    const QString path = QStringLiteral("/nowhere/cut.mp4");
    // Added first although it starts later, so the order of adding cannot decide who leads the
    // group.
    morvellan::ClipData* later = addVideo(f, path, 4.0, 2.0, 1);
    later->sourceWindowStartSeconds = 10.0;
    morvellan::ClipData* first = addVideo(f, path, 1.0, 2.0, 0);
    f.view->refreshVideoGroups();
    ClipItem* lead = f.view->clipItemForId(first->id);
    ClipItem* other = f.view->clipItemForId(later->id);
    ASSERT_TRUE(lead && other);
    EXPECT_TRUE(lead->video.cardShown);
    EXPECT_FALSE(other->video.cardShown);
    EXPECT_FALSE(other->video.source) << "the later clip holds no decoder";
    const QList<morvellan::ClipData*> group = f.view->videoGroupOf(later);
    ASSERT_EQ(group, (QList<morvellan::ClipData*> { first, later })) << "in start order";

    // A time inside a clip is its offset plus the window start: 4.5 is 0.5 s into the later clip,
    // so 10.5 in the file. After an end the last frame fades by 4 per second, which leaves 0.6
    // after 0.1 s.
    const struct { double t; morvellan::ClipData* clip; double source, opacity; } picks[] = {
        { 0.5, first, 0.0, 1.0 },                      // before the group: the first clip's first frame
        { 1.5, first, 0.5, 1.0 },
        { 4.5, later, 10.5, 1.0 },                     // inside the later clip: its frame
        { 3.1, first, 2.0 - 1.0 / 60.0, 0.6 },         // 0.1 s after an end: its last frame, fading
        { 6.1, later, 12.0 - 1.0 / 60.0, 0.6 },
        { 6.3, nullptr, 0.0, 0.0 },                    // 0.3 s after: nothing
    };
    for (const auto& p : picks) {
        const VideoHit hit = videoFrameAt(group, p.t, true);
        EXPECT_EQ(hit.clip, p.clip) << p.t;
        if (p.clip) {
            EXPECT_NEAR(hit.sourceSeconds, p.source, 1e-9) << p.t;
            EXPECT_NEAR(hit.opacity, p.opacity, 1e-9) << p.t;
        }
    }
    // The file does not exist, so the worker cannot report it as ready; the flag is set by hand to
    // let the frame choice run.
    lead->video.source->infoReady = true;
    movePlayhead(*f.view, 6.1);
    lead->showVideoFrameAt(6.1);
    // Dimming is the opposite of the opacity, 1 - 0.6, and becomes 1 where no clip is found.
    EXPECT_NEAR(lead->video.dimming, 0.4, 1e-9);
    lead->showVideoFrameAt(6.3);
    EXPECT_DOUBLE_EQ(lead->video.dimming, 1.0);

    // Muting a clip of the group changes its fingerprint: the leader's thumbnails go.
    lead->video.thumbs.insert(3, { colour(3), 0.0 });
    lead->video.thumbSlotSeconds = 1.0;
    later->isMuted = true;
    f.view->markClipsChanged();
    f.view->refreshVideoGroups();
    EXPECT_TRUE(lead->video.thumbs.isEmpty());
    EXPECT_DOUBLE_EQ(lead->video.thumbSlotSeconds, 0.25);
    EXPECT_EQ(videoFrameAt(group, 4.5, false).clip, nullptr) << "muted clips are not picked";

    // Hiding the video of one clip hides the whole file; the first clip's setting rules the group.
    f.view->setVideoHiddenForFile(later, true);
    EXPECT_TRUE(first->videoHidden && later->videoHidden);
    EXPECT_FALSE(lead->video.cardShown);
    // A direct write to a clip that does not lead the group lasts only until the groups are
    // refreshed.
    later->videoHidden = false;
    f.view->markClipsChanged();
    f.view->refreshVideoGroups();
    EXPECT_TRUE(later->videoHidden) << "follows the first clip";
    f.view->setVideoHiddenForFile(first, false);
    EXPECT_TRUE(lead->video.cardShown);
    f.view->setVideoStillForFile(later, true);
    EXPECT_TRUE(first->videoStill && later->videoStill);
}

TEST(TimelineVideo, PreviewBoxesAreHeldBetweenTheirLimits)
{
    // The width follows the clip, held between 80 and 240, and the height follows from the
    // picture's shape, held between 48 and 200. In the last row 100 px would need a height of 400,
    // so the height stops at 200 while the width stays.
    const struct { int w, h; double clipPx; double boxW, boxH; } cases[] = {
        { 1920, 1080, 50.0, 80.0, 48.0 },  // 16:9 on 50 px: 80 wide, 45 raised to 48
        { 640, 480, 400.0, 240.0, 180.0 }, // 4:3 on 400 px: held at 240 wide
        { 0, 0, 160.0, 160.0, 90.0 },      // size unknown: 16:9
        { 480, 1920, 100.0, 100.0, 200.0 },
    };
    for (const auto& c : cases) {
        tltest::Fixture f;
        f.view->setTrackCount(8);
        // The length is worked out from pixels, so the clip gets the wanted width whatever the
        // zoom.
        morvellan::ClipData* clip = addVideo(f, QStringLiteral("/nowhere/box.mp4"), 2.0, c.clipPx * f.view->secondsPerPixel(), 5);
        clip->videoStill = true;
        ClipItem* item = f.view->clipItemForId(clip->id);
        ASSERT_TRUE(item);
        item->placeVideoPreview();
        EXPECT_TRUE(item->overlayRect.isEmpty()) << "nothing without a video source";
        // A bare source with only its size filled in is enough to place the box; nothing is
        // decoded.
        item->video.source = std::make_shared<VideoSource>();
        item->video.source->width = c.w;
        item->video.source->height = c.h;
        item->placeVideoPreview();
        EXPECT_NEAR(item->overlayRect.width(), c.boxW, 1e-9) << c.w << "x" << c.h;
        EXPECT_NEAR(item->overlayRect.height(), c.boxH, 1e-9) << c.w << "x" << c.h;
        EXPECT_DOUBLE_EQ(item->overlayRect.left(), 0.0) << "a still box starts at the clip";
        // The box ends 4 px above the clip.
        EXPECT_DOUBLE_EQ(item->overlayRect.top(), -c.boxH - 4.0) << "above the clip";
    }
}

TEST(TimelineVideo, GroupPreviewScreenshotShowsTheLaterClipsFrame)
{
    const QString path = sandboxFile("group-ntsc.mp4");
    // A moving test pattern at the NTSC rate, so frame times do not fall on round numbers and
    // neighbouring frames differ.
    ASSERT_TRUE(run("ffmpeg", { "-v", "error", "-y", "-f", "lavfi", "-i",
                                "testsrc2=size=1920x1080:rate=30000/1001:duration=3", "-c:v", "libx264", "-preset",
                                "ultrafast", "-pix_fmt", "yuv420p", path }));
    tltest::Fixture f;
    f.view->resize(1000, 460);
    f.view->setTrackCount(5);
    morvellan::ClipData* first = addVideo(f, path, 1.0, 2.0, 3);
    morvellan::ClipData* later = addVideo(f, path, 4.0, 3.0, 3);
    later->sourceWindowStartSeconds = 1.0;
    ClipItem* lead = f.view->clipItemForId(first->id);
    // This is 1 s into the later clip, whose window starts at 1 s, so the card of the first clip
    // has to show second 2 of the file.
    movePlayhead(*f.view, 5.0);
    f.view->show();
    f.view->tickVideoCards();
    ASSERT_TRUE(waitWithEvents([&] { return lead->video.source && lead->video.source->infoReady.load(); }));
    EXPECT_FALSE(f.view->clipItemForId(later->id)->video.source);
    for (int i = 0; i < 40; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        f.view->tickVideoCards();
    }
    ASSERT_TRUE(waitWithEvents([&] {
        // The tick belongs inside the wait: a decoded picture reaches the item only when the cards
        // are ticked.
        f.view->tickVideoCards();
        return !lead->video.frame.isNull() && std::abs(lead->video.shownSeconds - 2.0) < 0.05;
    }));
    // The playhead is inside a clip, so nothing is faded.
    EXPECT_NEAR(lead->video.dimming, 0.0, 1e-9);
    // The box spans the group: from the first clip's start, at most 240 px, 16:9.
    EXPECT_DOUBLE_EQ(lead->overlayRect.width(), 240.0);
    EXPECT_DOUBLE_EQ(lead->overlayRect.height(), 135.0);
    const QString dir = QString(MORVELLAN_ARTEFACTS_DIR) + "/../../artefacts";
    QDir().mkpath(dir);
    const QImage shot = f.view->grab().toImage();
    EXPECT_TRUE(shot.save(dir + "/timeline_video_preview.png"));
    const QPointF centre = f.view->mapFromScene(lead->mapToScene(lead->overlayRect.center()));
    EXPECT_NE(shot.pixelColor(centre.toPoint()), QColor(10, 10, 12));
}
