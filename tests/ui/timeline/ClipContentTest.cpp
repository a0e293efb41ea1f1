// An audio clip's content chain: the source window, stretch and warp, renders
// with their preview and key sharing, pitch edits, content reuse and tempo sync.
#include "ui/editors/cliprender/ClipRenderService.h"
#include "ui/editors/cliprender/ClipStretchJob.h"
#include "ui/timeline/ClipCommands.h"
#include "ui/timeline/ClipContent.h"
#include "ui/timeline/ClipItem.h"
#include "TimelineTestSupport.h"
#include "ui/timeline/video/VideoSource.h"

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>

namespace {

using tltest::Fixture;
using Samples = std::shared_ptr<const std::vector<std::int16_t>>;

/** Mono frames counting up from 0 (so a frame's value tells where it came from). */
Samples ramp(int frames)
{
    // The values wrap at 30000 to stay inside 16 bits. With the 8000 frames used here no value
    // repeats, so each one names its source frame.
    auto v = std::make_shared<std::vector<std::int16_t>>(std::size_t(frames));
    for (int i = 0; i < frames; ++i)
        (*v)[std::size_t(i)] = std::int16_t(i % 30000);
    return v;
}

morvellan::ClipData* audioClip(Fixture& f, int id, double start, double length, const Samples& source, int rate = 8000)
{
    // The lane is the id less one, so clips made here with different ids never share a lane and
    // cannot overlap each other.
    morvellan::ClipData* c = f.add(start, length, id - 1, id);
    c->channels = 1;
    c->sampleRate = rate;
    c->sourceAudio.pcm = source;
    // Playback starts out on the source's own buffer. A test can then tell by comparing pcm
    // pointers whether a refresh kept sharing it or built a new one.
    c->playingAudio = c->sourceAudio;
    return c;
}

/** Renders through a stand-in that writes 7 into every frame and counts its calls. */
struct RenderStandIn {
    std::atomic<int> calls { 0 };
    std::mutex mutex;
    // Written under the mutex, because the hook may run on a thread of the service. The tests read
    // it without the lock, which is sound only after waitIdle has returned.
    std::vector<clipstretch::Params> seen;
    // Declared last, so it is destroyed first, while the counter, mutex and list that the hook
    // uses still exist.
    ClipRenderService service { 1 };
    RenderStandIn()
    {
        // The hook is global and captures this, so the destructor has to clear it. A hook left
        // behind would write into a destroyed object in the next test.
        clipstretch::setRenderHookForTesting([this](const clipstretch::Params& p) {
            ++calls;
            {
                std::lock_guard<std::mutex> lock(mutex);
                seen.push_back(p);
            }
            // Pitch edits return the input negated instead of the constant 7, so a frame that held
            // 100 comes back as -100 and shows both that it was rendered and where it came from.
            if (p.mode == clipstretch::PitchEdits) {
                std::vector<std::int16_t> edited = *p.audio;
                for (std::int16_t& s : edited)
                    s = std::int16_t(-s);
                return edited;
            }
            // The result is interleaved, so its size is frames times channels. A channel count of
            // 0 is treated as 1, which keeps the buffer from being empty.
            return std::vector<std::int16_t>(std::size_t(p.outputFrames) * std::size_t(std::max(p.channels, 1)), 7);
        });
    }
    ~RenderStandIn() { clipstretch::setRenderHookForTesting({}); }
};

} // namespace

TEST(ClipContent, TheSourceWindowIsClampedForTheBuildAndTheStoredFieldsStay)
{
    // 1 s of source at 8 kHz; the processed buffer is the window's slice.
    struct Case { const char* name; double windowStart, window; int firstFrame, frames; };
    // A window of 0 means up to the end of the file. At 8 kHz a start of 0.25 s is frame 2000 and
    // a window of 0.5 s is 4000 frames. From 0.5 s a window of 3 s would need 24000 frames, but
    // just 4000 are left. A negative start counts as 0 and the window keeps its full 2000 frames.
    const Case cases[] = {
        { "whole file", 0.0, 0.0, 0, 8000 },
        { "inner window", 0.25, 0.5, 2000, 4000 },
        { "window past the end", 0.5, 3.0, 4000, 4000 },
        // A start past the file's end starts 8 samples before it and keeps 8 samples.
        { "start past the end", 5.0, 0.0, 7992, 8 },
        { "negative start", -1.0, 0.25, 0, 2000 },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Fixture f;
        const Samples source = ramp(8000);
        morvellan::ClipData* c = audioClip(f, 1, 2.0, 0.75, source);
        c->sourceWindowStartSeconds = k.windowStart;
        c->sourceWindowSeconds = k.window;
        ClipItem* item = f.view->clipItemForId(1);
        item->refreshContent();
        const auto& played = c->playingAudio.samples();
        ASSERT_EQ(int(played.size()), k.frames);
        EXPECT_EQ(played.front(), (*source)[std::size_t(k.firstFrame)]);
        EXPECT_EQ(played.back(), (*source)[std::size_t(k.firstFrame + k.frames - 1)]);
        // The whole file is played from the source's buffer without a copy; a smaller window gets
        // a buffer of its own.
        EXPECT_EQ(c->playingAudio.pcm == source, k.frames == 8000);
        // The clamping must not leak into the clip: a start of 5.0 s is built from frame 7992, yet
        // the field still reads 5.0.
        EXPECT_DOUBLE_EQ(c->sourceWindowStartSeconds, k.windowStart);
        EXPECT_DOUBLE_EQ(c->sourceWindowSeconds, k.window);
        EXPECT_DOUBLE_EQ(c->clipLengthSeconds, 0.75);
        EXPECT_NEAR(item->contentSeconds(), k.frames / 8000.0, 1e-12);
    }
}

TEST(ClipContent, StretchRatiosAreClampedAndTapeStretchIsTheFinalBuffer)
{
    struct Case { double ratio, stored; int frames; };
    // Ratios are held between 0.05 and 20, and here the clamped value is written back to the clip,
    // unlike the source window. So 40 becomes 20 and gives 8000 * 20 = 160000 frames, and 0.01
    // becomes 0.05 and gives 400.
    const Case cases[] = { { 40.0, 20.0, 160000 }, { 0.01, 0.05, 400 }, { 2.0, 2.0, 16000 }, { 0.5, 0.5, 4000 } };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.ratio);
        Fixture f;
        morvellan::ClipData* c = audioClip(f, 1, 0.0, 1.0, ramp(8000));
        c->timeStretchRatio = k.ratio;
        f.view->clipItemForId(1)->refreshContent();
        EXPECT_DOUBLE_EQ(c->timeStretchRatio, k.stored);
        const auto& played = c->playingAudio.samples();
        ASSERT_EQ(int(played.size()), k.frames);
        // Read end to end: the first and last source frames land on the first and last output frames.
        EXPECT_EQ(played.front(), 0);
        EXPECT_EQ(played.back(), 7999);
        EXPECT_DOUBLE_EQ(c->clipLengthSeconds, 1.0); // the stored length is the clip's own
    }
}

TEST(ClipContent, AClipWithoutALengthTakesItsContentsAndRedoKeepsAStoredOne)
{
    Fixture f;
    morvellan::ClipData* c = audioClip(f, 1, 0.0, 0.0, ramp(8000));
    c->timeStretchRatio = 1.5;
    c->repitchSemitones = 12.0; // plays twice as fast
    f.view->clipItemForId(1)->refreshContent();
    // One second of source times 1.5 is 1.5 s, and an octave up halves that to 0.75 s. The stored
    // length of 0 is what lets the refresh fill it in.
    EXPECT_NEAR(c->clipLengthSeconds, 0.75, 1e-9);

    // A clip added through the undo stack keeps its length through undo and redo, and so does a
    // speed edit's undo and redo.
    Fixture g;
    morvellan::ClipData added;
    added.id = 5;
    added.channels = 1;
    added.sampleRate = 8000;
    added.clipLengthSeconds = 0.3;
    added.sourceAudio.pcm = ramp(8000);
    ClipItem* item = commandclips::recreate(g.view.get(), added);
    ASSERT_TRUE(item);
    item->refreshContent();
    // QUndoStack::push calls redo at once, here while the clip is already in the view. The item is
    // used right after, so that first redo has to leave it alive.
    g.host.stack.push(new AddClipCommand(g.view.get(), *item->clip));
    EXPECT_DOUBLE_EQ(item->clip->clipLengthSeconds, 0.3);
    EXPECT_EQ(item->clip->playingAudio.samples().size(), 8000u);
    g.host.stack.undo();
    EXPECT_EQ(g.view->clipItemForId(5), nullptr);
    g.host.stack.redo();
    // Undo took the item out of the view, so the old pointer must not be used again; the clip is
    // found anew by its id.
    item = g.view->clipItemForId(5);
    ASSERT_TRUE(item);
    EXPECT_DOUBLE_EQ(item->clip->clipLengthSeconds, 0.3);
    EXPECT_EQ(item->clip->playingAudio.samples().size(), 8000u);
    editClipWithUndo(item->clip, item, g.view.get(), QStringLiteral("Clip Speed"),
                     [&] { item->clip->timeStretchRatio = 2.0; }, true);
    // The edit rebuilds the content at ratio 2, so 8000 frames become 16000, but the length of 0.3
    // s stays, because a stored length other than 0 is not replaced by the content's.
    EXPECT_EQ(item->clip->playingAudio.samples().size(), 16000u);
    EXPECT_DOUBLE_EQ(item->clip->clipLengthSeconds, 0.3);
    g.host.stack.undo();
    EXPECT_EQ(item->clip->playingAudio.samples().size(), 8000u);
    g.host.stack.redo();
    EXPECT_EQ(item->clip->playingAudio.samples().size(), 16000u);
    EXPECT_DOUBLE_EQ(item->clip->clipLengthSeconds, 0.3);
}

TEST(ClipContent, PlayedAudioWithoutASourceIsNeverCutTwice)
{
    Fixture f;
    morvellan::ClipData* c = f.add(0.0, 1.0, 0, 1);
    c->channels = 1;
    c->sampleRate = 8000;
    c->playingAudio.pcm = ramp(8000);
    // With just a playing buffer there is nothing to cut from afresh. Applying this start to it
    // would drop 4000 of the 8000 frames, and a second refresh would cut what was left again.
    c->sourceWindowStartSeconds = 0.5;
    const Samples played = c->playingAudio.pcm;
    ClipItem* item = f.view->clipItemForId(1);
    item->refreshContent();
    item->refreshContent();
    EXPECT_EQ(c->playingAudio.pcm, played);
}

TEST(ClipContent, AWarpOnTheSongsTempoPlaysTheSliceAndOtherTemposStretch)
{
    struct Case { const char* name; double sourceBeats; int frames; double ratio; bool shared; };
    // A beat lasts 0.5 s at the song's 120 BPM. One second of source holding 1 beat must therefore
    // fit 0.5 s, which is ratio 0.5 and 4000 frames; with 4 beats it fills 2 s, ratio 2 and 16000
    // frames. With 2 beats the ratio is 1 and the source buffer is shared.
    const Case cases[] = {
        { "markers on the song's 120 BPM", 2.0, 8000, 1.0, true },
        { "a 60 BPM loop at 120", 1.0, 4000, 0.5, false },
        { "a 240 BPM loop at 120", 4.0, 16000, 2.0, false },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Fixture f;
        const Samples source = ramp(8000);
        morvellan::ClipData* c = audioClip(f, 1, 1.0, 1.0, source);
        c->warp.on = true;
        c->warp.markers = { { 0.0, 0.0 }, { 1.0, k.sourceBeats } };
        f.view->clipItemForId(1)->refreshContent();
        EXPECT_EQ(int(c->playingAudio.samples().size()), k.frames);
        // The ratio was not set by the test: the refresh derives it from the markers and stores it
        // in the clip.
        EXPECT_DOUBLE_EQ(c->timeStretchRatio, k.ratio);
        EXPECT_EQ(c->playingAudio.pcm == source, k.shared);
        // The time map from the markers: source second 0.5 lies this far into the clip (beats / 2 at 120 BPM).
        ASSERT_GE(c->warpPoints.size(), 2u);
        EXPECT_NEAR(c->warpMap(0.5), 0.25 * k.sourceBeats, 1e-9);
        EXPECT_DOUBLE_EQ(f.view->clipItemForId(1)->warpStart, 1.0);
    }
}

TEST(ClipContent, WarpTimeMapsFollowMarkersTempoChangesAndRamps)
{
    morvellan::ClipWarp warp;
    warp.on = true;
    warp.markers = { { 0.0, 0.0 }, { 1.0, 2.0 }, { 2.0, 3.0 } }; // 120 BPM, then 60 BPM
    TempoMap constant(120.0);
    auto map = ClipItem::buildWarpTimeMap(warp, constant, 10.0, 0.0, 0.0, 2.0);
    // Each pair is a second of the clip and the source second heard there. The first two beats
    // take 1 s at 120 BPM, and the third adds 0.5 s, so source second 2 is reached at 1.5 s.
    const std::vector<std::pair<double, double>> expected { { 0.0, 0.0 }, { 1.0, 1.0 }, { 1.5, 2.0 } };
    ASSERT_EQ(map.size(), expected.size());
    for (std::size_t i = 0; i < map.size(); ++i) {
        EXPECT_NEAR(map[i].first, expected[i].first, 1e-9);
        EXPECT_DOUBLE_EQ(map[i].second, expected[i].second);
    }
    // A window start at source 1 s sits at the clip start.
    map = ClipItem::buildWarpTimeMap(warp, constant, 10.0, 1.0, 0.0, 2.0);
    // The points are relative to the clip start, so a later window start shifts them back: the
    // first marker goes from 0 to -1 and the second from 1 to 0.
    EXPECT_NEAR(map.front().first, -1.0, 1e-9);
    EXPECT_NEAR(map[1].first, 0.0, 1e-9);
    // Here the source span runs from 2.0 to 2.0. An empty span gives an empty map, so a caller
    // cannot count on a first point.
    EXPECT_TRUE(ClipItem::buildWarpTimeMap(warp, constant, 0.0, 0.0, 2.0, 2.0).empty());

    // A tempo change at 11 s (beat 22 = beat 2 of the clip) adds the source second under it.
    TempoMap changed;
    changed.assign(120.0, { { 11.0, 60.0, false } });
    map = ClipItem::buildWarpTimeMap(warp, changed, 10.0, 0.0, 0.0, 1.5);
    // Start, tempo change and end make three points. The end lies at source second 1.5 and not on
    // a marker, so its beat is interpolated: halfway between beats 2 and 3.
    ASSERT_EQ(map.size(), 3u);
    EXPECT_DOUBLE_EQ(map[1].second, 1.0);
    EXPECT_NEAR(map[1].first, 1.0, 1e-9);
    EXPECT_NEAR(map[2].first, 1.5, 1e-9); // beat 2.5 of the clip: half a beat at 60 BPM after 1 s

    // A ramp adds a point every 1/32 beat inside the span.
    TempoMap ramped;
    ramped.assign(120.0, { { 10.0, 120.0, true }, { 12.0, 180.0, false } });
    map = ClipItem::buildWarpTimeMap(warp, ramped, 10.0, 0.0, 0.0, 1.0);
    // Source second 0 to 1 covers 2 beats, which is 64 steps of 1/32 beat. That leaves 63 points
    // inside, plus the two ends.
    EXPECT_EQ(map.size(), 2u + 63u);
    // Clip time has to rise strictly; two points at the same time would leave a step of zero
    // length in the map.
    for (std::size_t i = 1; i < map.size(); ++i)
        EXPECT_GT(map[i].first, map[i - 1].first);
}

TEST(ClipContent, TimeMapsKeepOnlyPointsOffTheLine)
{
    struct Case { const char* name; std::vector<FramePoint> in; std::size_t kept; };
    // The tolerance is 0.01. At 5 the line from (0, 0) to (10, 10) is at 5, so 5.005 is 0.005 off
    // and goes, while 7 is 2 off and stays. After that bend, (7.5, 8.5) lies exactly on the line
    // from (5, 7) to (10, 10) and goes as well.
    const Case cases[] = {
        { "two points", { { 0, 0 }, { 10, 10 } }, 2 },
        { "on the line", { { 0, 0 }, { 5, 5.005 }, { 10, 10 } }, 2 },
        { "a bend", { { 0, 0 }, { 5, 7 }, { 10, 10 } }, 3 },
        { "a bend then a line", { { 0, 0 }, { 5, 7 }, { 7.5, 8.5 }, { 10, 10 } }, 3 },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const auto out = simplifyTimeMap(k.in, 0.01);
        EXPECT_EQ(out.size(), k.kept);
        EXPECT_EQ(out.front(), k.in.front());
        EXPECT_EQ(out.back(), k.in.back());
    }
}

TEST(ClipContent, QualityStretchRendersInTheBackgroundFromThePlayheadAndIdenticalClipsRenderOnce)
{
    // Made before the fixture, so it is destroyed after it: the view holds a pointer to this
    // service.
    RenderStandIn render;
    Fixture f;
    f.view->setRenderService(&render.service);
    // The playhead is given in scene pixels, so 2.25 s is divided by the seconds per pixel. It
    // stands 0.25 s into both clips.
    f.view->setPlayheadX(2.25 / f.view->secondsPerPixel());
    const Samples source = ramp(8000);
    morvellan::ClipData* a = audioClip(f, 1, 2.0, 2.0, source);
    morvellan::ClipData* b = audioClip(f, 2, 2.0, 2.0, source);
    for (morvellan::ClipData* c : { a, b }) {
        c->timeStretchRatio = 2.0;
        c->stretchMode = 1;
    }
    ClipItem* first = f.view->clipItemForId(1);
    ClipItem* second = f.view->clipItemForId(2);
    first->refreshContent();
    second->refreshContent();
    // Meanwhile the quick preview plays.
    EXPECT_NE(first->renderKey, 0u);
    // A key other than 0 marks a render under way. Both clips have the same source and settings,
    // hence the same key, and that is why a single call serves both.
    EXPECT_EQ(first->renderKey, second->renderKey);
    EXPECT_EQ(a->playingAudio.samples().size(), 16000u);
    EXPECT_EQ(a->playingAudio.samples().back(), 7999);
    // The results are in the clips once this returns; the checks below run no event loop of their
    // own. Until then the clips and the list of seen calls must not be read as final.
    ASSERT_TRUE(render.service.waitIdle(20000));
    EXPECT_EQ(render.calls.load(), 1);
    ASSERT_EQ(render.seen.size(), 1u);
    EXPECT_EQ(render.seen[0].mode, clipstretch::Beats);
    EXPECT_EQ(render.seen[0].outputFrames, 16000);
    // The focus counts output frames: 0.25 * 8000 = 2000. In source frames it would be 1000 at
    // ratio 2.
    EXPECT_EQ(render.seen[0].focusFrame, 2000); // 0.25 s into the clip
    for (morvellan::ClipData* c : { a, b }) {
        ASSERT_EQ(c->playingAudio.samples().size(), 16000u);
        EXPECT_EQ(c->playingAudio.samples().front(), 7);
        EXPECT_EQ(c->playingAudio.samples().back(), 7);
    }
    EXPECT_EQ(first->renderKey, 0u);
}

TEST(ClipContent, PitchEditsRenderTheWholeSourceFirst)
{
    RenderStandIn render;
    Fixture f;
    f.view->setRenderService(&render.service);
    morvellan::ClipData* c = audioClip(f, 1, 0.0, 1.0, ramp(8000));
    c->pitchEdits.append(pitchedit::Edit { 0.1, 0.4, 2.0, 0.0, 0.0 });
    ClipItem* item = f.view->clipItemForId(1);
    item->refreshContent();
    // The render is still pending here, so the key is set and the parameters can be read from the
    // item.
    EXPECT_NE(item->renderKey, 0u);
    EXPECT_EQ(item->pendingRender.mode, clipstretch::PitchEdits);
    EXPECT_EQ(c->playingAudio.samples()[100], 100); // the unedited source meanwhile
    ASSERT_TRUE(render.service.waitIdle(20000));
    ASSERT_EQ(render.seen.size(), 1u);
    // The render gets the complete source and returns as many frames as it was given, so positions
    // in the clip stay valid after the edit.
    EXPECT_EQ(render.seen[0].sourceFrames, 8000);
    EXPECT_EQ(render.seen[0].outputFrames, 8000);
    EXPECT_EQ(c->playingAudio.samples()[100], -100);
    EXPECT_EQ(item->renderKey, 0u);
}

TEST(ClipContent, IdenticalClipsOfOneLoadShareTheFirstOnesContent)
{
    Fixture f;
    const Samples source = ramp(8000);
    morvellan::ClipData* a = audioClip(f, 1, 0.0, 1.0, source);
    morvellan::ClipData* b = audioClip(f, 2, 4.0, 1.0, source);
    morvellan::ClipData* c = audioClip(f, 3, 8.0, 1.0, source);
    for (morvellan::ClipData* clip : { a, b, c }) {
        clip->sourceWindowStartSeconds = 0.25;
        clip->reversed = true;
    }
    // This one difference is enough to make the third clip build its own content, although its
    // source, window and reversal match the others.
    c->gainDb = -3.0;
    ClipContentReuse reuse;
    EXPECT_FALSE(reuse.refreshOrReuse(f.view->clipItemForId(1)));
    EXPECT_TRUE(reuse.refreshOrReuse(f.view->clipItemForId(2)));
    EXPECT_FALSE(reuse.refreshOrReuse(f.view->clipItemForId(3)));
    // A null item is turned down without being counted, so the totals below are one hit for clip 2
    // and two misses for clips 1 and 3.
    EXPECT_FALSE(reuse.refreshOrReuse(nullptr));
    EXPECT_EQ(reuse.hits(), 1);
    EXPECT_EQ(reuse.misses(), 2);
    EXPECT_EQ(b->playingAudio.pcm, a->playingAudio.pcm);
    // The window starts at 0.25 s and holds frames 2000 to 7999; played backwards it begins with
    // 7999.
    EXPECT_EQ(a->playingAudio.samples().front(), 7999); // reversed slice
    EXPECT_NE(c->playingAudio.pcm, a->playingAudio.pcm);
    // Each edited clip's sound is handed to the window to remember.
    EXPECT_EQ(f.host.remembered, (QList<morvellan::ClipData*> { a, b, c }));
}

TEST(ClipContent, SyncTempoMovesRepitchIntoPitchAndTellsWhatItFound)
{
    // clicks: the tempo of the clicks in the clip's audio, 0 for silence.
    struct Case { const char* name; QString file; double clicks; double length; QString text; double beatsAtEnd; };
    const QString beat = QStringLiteral("Sync Tempo on: no steady beat found, so the clip keeps its speed and follows "
                                        "tempo changes from here. Set its tempo in the audio editor if it should sync.");
    // Four seconds of audio hold tempo * 4 / 60 beats: 8 at 120 BPM and 6.2 at 93. A clip without
    // a beat and without a length is counted at the song's 120 BPM, which again gives 8.
    const Case cases[] = {
        // Repitched an octave up the clip's 4 s cover 16 beats: 16 beats over 4 s of source is 240 BPM.
        { "no beat: the clip's own span", "/tmp/pad.wav", 0.0, 4.0, beat, 16.0 },
        { "no beat and no span: the song's tempo", "/tmp/pad.wav", 0.0, 0.0, beat, 8.0 },
        { "a detected tempo", "/tmp/groove.wav", 120.0, 4.0,
          "Sync Tempo on: the clip's tempo is 120.00 BPM, so it now plays in time with the song", 8.0 },
        { "a tempo from the name", "/tmp/loop 93 BPM.wav", 93.0, 4.0,
          "Sync Tempo on: the clip's tempo is 93.00 BPM (from its file name), so it now plays in time with the song",
          93.0 * 4 / 60 },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RenderStandIn render;
        Fixture f;
        f.view->setRenderService(&render.service);
        // 4 s at 8 kHz: clicks at the case's tempo, or silence.
        auto s = std::make_shared<std::vector<std::int16_t>>(32000, 0);
        for (int n = 0; k.clicks > 0.0; ++n) {
            // Each click's place is worked out from its number and not from the previous click. At
            // 93 BPM clicks are about 5161.29 frames apart, and adding up a rounded step would
            // drift away from the tempo.
            const std::size_t i = std::size_t(std::llround(n * 60.0 / k.clicks * 8000));
            if (i >= s->size())
                break;
            // A click is 20 samples swinging between 20000 and -20000, cut short if the buffer
            // ends first.
            for (std::size_t j = 0; j < 20 && i + j < s->size(); ++j)
                (*s)[i + j] = std::int16_t(j % 2 ? -20000 : 20000);
        }
        morvellan::ClipData* c = audioClip(f, 1, 0.0, k.length, s);
        c->filePath = k.file;
        c->name = QStringLiteral("clip");
        c->repitchSemitones = 12.0;
        ClipItem* item = f.view->clipItemForId(1);
        item->setSyncTempo(true);
        EXPECT_TRUE(c->warp.on);
        // The octave has to change fields: a repitch alters the speed along with the pitch, which
        // would work against the tempo sync. The sound stays an octave up.
        EXPECT_DOUBLE_EQ(c->pitchSemitones, 12.0);
        EXPECT_DOUBLE_EQ(c->repitchSemitones, 0.0);
        EXPECT_EQ(c->stretchMode, 1);
        ASSERT_EQ(c->warp.markers.size(), 2u);
        EXPECT_EQ(c->warp.markers[0], (morvellan::WarpMarker { 0.0, 0.0 }));
        EXPECT_DOUBLE_EQ(c->warp.markers[1].sourceSeconds, 4.0);
        EXPECT_NEAR(c->warp.markers[1].beat, k.beatsAtEnd, 1e-9);
        ASSERT_FALSE(f.host.statuses.isEmpty());
        EXPECT_EQ(f.host.statuses.last(), k.text);
        // The clip now lasts as long as its beats do on the song's 120 BPM.
        EXPECT_NEAR(c->clipLengthSeconds, k.beatsAtEnd / 2.0, 1.0 / 8000);
        item->setSyncTempo(true); // already on: nothing
        EXPECT_EQ(f.host.statuses.size(), 1);
        item->setSyncTempo(false);
        EXPECT_FALSE(c->warp.on);
        // Switching off keeps the markers, so the tempo that was found is not lost.
        EXPECT_EQ(c->warp.markers.size(), 2u);
        render.service.waitIdle(20000);
    }
}

TEST(ClipContent, ClipTempoRescalesMarkersAndAZeroSpanCountsAs120)
{
    struct Case { const char* name; QList<morvellan::WarpMarker> markers; double bpm; QList<double> beats; };
    // Beats are scaled about the first marker, which keeps its own. From 120 to 60 BPM, beat 2
    // becomes 2 * 60 / 120 = 1. Two markers at the same source second have no tempo to measure, so
    // 120 is assumed: 240 / 120 doubles the distance of 4 beats, and 8 becomes 4 + 8 = 12. A tempo
    // of 5000 is first cut to 999.
    const Case cases[] = {
        { "120 to 60", { { 0.0, 0.0 }, { 1.0, 2.0 } }, 60.0, { 0.0, 1.0 } },
        { "zero span as 120", { { 1.0, 4.0 }, { 1.0, 8.0 } }, 240.0, { 4.0, 12.0 } },
        { "clamped to 999", { { 0.0, 0.0 }, { 1.0, 2.0 } }, 5000.0, { 0.0, 2.0 * 999 / 120 } },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Fixture f;
        morvellan::ClipData* c = audioClip(f, 1, 0.0, 1.0, ramp(8000));
        c->warp.on = true;
        c->warp.markers = k.markers;
        f.view->clipItemForId(1)->setClipTempo(k.bpm);
        ASSERT_EQ(c->warp.markers.size(), 2u);
        EXPECT_NEAR(c->warp.markers[0].beat, k.beats[0], 1e-9);
        EXPECT_NEAR(c->warp.markers[1].beat, k.beats[1], 1e-9);
    }
}

TEST(ClipContent, LevelEnvelopesFromAnOverviewAndFromSamples)
{
    EnvelopeColumns e;
    peakEnvelopeFromOverview(e, { 0.2f, -0.8f, 0.4f }, 5);
    EXPECT_EQ(e.count, 5);
    // Five columns over three values take values 0, 0, 1, 1 and 2. The sign is dropped, so -0.8
    // gives 0.8, and the dip mirrors the peak.
    EXPECT_EQ(e.peak, (std::vector<float> { 0.2f, 0.2f, 0.8f, 0.8f, 0.4f }));
    EXPECT_EQ(e.dip, e.peak);
    // An overview holds no loudness, so the rms is set to half the peak: 0.4 for 0.8.
    EXPECT_FLOAT_EQ(e.rms[2], 0.4f);

    struct Empty { const char* name; std::vector<float> overview; int n; };
    for (const Empty& k : { Empty { "one column", { 0.5f, 0.5f }, 1 }, Empty { "one value", { 0.5f }, 4 } }) {
        SCOPED_TRACE(k.name);
        peakEnvelopeFromOverview(e, k.overview, k.n);
        // A refused call leaves no columns but still sizes the peaks to the requested number and
        // fills them with zeros, so nothing of the previous envelope remains.
        EXPECT_EQ(e.count, 0);
        EXPECT_EQ(e.peak, std::vector<float>(std::size_t(std::max(k.n, 0)), 0.0f));
    }

    // Stereo at 4 Hz: frames (L, R) mixed per frame; two columns over 0.5..1.5 s hold frames 2..3 and 4..5.
    const std::vector<std::int16_t> pcm { 0, 0, 0, 0, 100, 300, -400, -200, 1000, 1000, 50, 50, 0, 0 };
    peakEnvelopeFromPcm(e, pcm, 2, 0.5, 1.5, 4, 2);
    ASSERT_EQ(e.count, 2);
    // At 4 Hz, 0.5 s is frame 2. Frame 2 mixes to (100 + 300) / 2 = 200 and frame 3 to (-400 -
    // 200) / 2 = -300: the first is the peak, the second the dip, stored as a positive number.
    // Full scale is 32767.
    EXPECT_FLOAT_EQ(e.peak[0], 200.0f / 32767);
    EXPECT_FLOAT_EQ(e.dip[0], 300.0f / 32767);
    EXPECT_FLOAT_EQ(e.rms[0], float(std::sqrt((200.0 * 200 + 300.0 * 300) / 2) / 32767));
    EXPECT_FLOAT_EQ(e.peak[1], 1000.0f / 32767);
    // Frames 4 and 5 mix to 1000 and 50. Neither goes below zero, so the dip is 0.
    EXPECT_FLOAT_EQ(e.dip[1], 0.0f);
    struct Refused { const char* name; int channels; double from, to; int rate; };
    for (const Refused& k : { Refused { "no channels", 0, 0, 1, 4 }, Refused { "no rate", 2, 0, 1, 0 },
                              Refused { "no span", 2, 1, 1, 4 } }) {
        SCOPED_TRACE(k.name);
        peakEnvelopeFromPcm(e, pcm, k.channels, k.from, k.to, k.rate, 3);
        EXPECT_EQ(e.count, 0);
        EXPECT_EQ(e.peak.size(), 3u);
    }
}

TEST(ClipContent, WithoutARenderNodeNoGpuDeviceIsMade)
{
    QFile node(QStringLiteral("/dev/dri/renderD128"));
    if (node.open(QIODevice::ReadWrite))
        GTEST_SKIP() << "this machine has a render node";
    AVBufferRef* device = nullptr;
    EXPECT_FALSE(VideoSource::createGpuDevice(&device));
    // The pointer must still be null after a failed call, since a caller would take any other
    // value for a device it has to release.
    EXPECT_EQ(device, nullptr);
    EXPECT_FALSE(VideoSource::createGpuDevice());
}
