// The sequencer thread against an offline render: exact note frames, the
// chase at the start position, stacked notes, controller rows and step hits.

#include "FakeInstrument.h"
#include "TakenLiveEvents.h"

#include "engine/callback/AudioCallback.h"
#include "engine/devices/DeviceState.h"
#include "engine/offline/OfflineRender.h"
#include "engine/pads/PadSampler.h"
#include "engine/sequencer/LiveEventRing.h"
#include "engine/sequencer/SequencerProgress.h"
#include "engine/sequencer/SequencerThread.h"
#include "engine/transport/TransportState.h"
#include "engine/tuning/Tuning.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine;
using seqtest::FakeInstrument;
using seqtest::Received;
using seqtest::TakenHit;
using seqtest::onLiveEvent;

namespace {

constexpr std::int32_t kFake = 900001;
constexpr double kRate = 48000.0;

void onSubBlock(const BlockTransportInfo& info, void* user)
{
    static_cast<FakeInstrument*>(user)->deliver(info.clock, info.frames);
}

SeqNote note(double start, double end, int pitch, int velocity)
{
    SeqNote n;
    n.start = start;
    n.end = end;
    n.target = kFake;
    n.pitch = pitch;
    n.velocity = velocity;
    return n;
}

std::int64_t frameOf(double seconds) { return std::llround(seconds * kRate); }

struct Render {
    std::uint64_t bodyStart = 0;
    std::uint64_t frames = 0;
};

Render renderSeconds(double start, double end, bool patternMode)
{
    Render r;
    EXPECT_TRUE(beginOfflineRender(start, end, 0.0, patternMode));
    r.bodyStart = transportState().engineClock.load() + offlinePrerollFrames();
    std::vector<float> buffer(2 * 512);
    for (;;) {
        const int n = renderOffline(buffer.data(), 512);
        if (n <= 0)
            break;
        r.frames += static_cast<std::uint64_t>(n);
    }
    finishOfflineRender();
    return r;
}

} // namespace

TEST(SequencerRender, NotesControllersAndStepHitsLandOnExactFrames)
{
    audiodev::startRenderOnly(48000, 512);
    FakeInstrument fake(BackendKind::InHouse, 900000, 999999);
    setSubBlockListener(&onSubBlock, &fake);

    const std::vector<SeqNote> notes {
        note(0.25, 1.25, 60, 90),       // spans the start position: chased
        note(0.6, 0.7, 62, 80),
        note(0.7, 0.8, 62, 81),         // starts where the previous one ends
        note(0.9, 1.1, 64, 100),        // stacked pair
        note(0.9, 1.3, 64, 50),
        note(1.234567, 1.5, 65, 70),
        note(1.8, 2.2, 67, 60),
        note(2.0, 2.4, 69, 110),
    };
    publishSeqSnapshot(notes.data(), static_cast<int>(notes.size()), nullptr, 0, 0.0, nullptr, 0, nullptr, 0);
    const SeqCtrlRow rows[] = {
        { 0.1, kFake, 7, 100 }, { 0.2, kFake, 1, 10 }, { 0.3, kFake, 7, 64 }, { 0.4, kFake, 1, 20 },
        { 1.0, kFake, 1, 30 },
    };
    publishSeqCtrlSnapshot(rows, 5, nullptr, 0);
    SeqSongStep step;
    step.start = 1.0;
    step.slot = 4;
    step.ratchets = 4;
    step.span = 0.125;
    publishSeqSongStepSnapshot(&step, 1, 0.125);

    std::vector<TakenHit> taken;
    taken.reserve(64);
    setLiveEventObserver(&onLiveEvent, &taken);
    const Render r = renderSeconds(0.5, 2.5, false);
    setSubBlockListener(nullptr, nullptr);
    setLiveEventObserver(nullptr, nullptr);
    EXPECT_EQ(r.frames, 96000u);
    EXPECT_EQ(offlineLateBlocks(), 0u);

    std::vector<Received> got = fake.take();
    std::vector<Received> noteEvents;
    std::vector<int> ccValues;
    for (const Received& e : got) {
        if (e.kind == Received::NoteOn || e.kind == Received::NoteOff)
            noteEvents.push_back(e);
        if (e.kind == Received::Cc && e.a == 1)
            ccValues.push_back(e.b);
    }
    // Chased: the note-on of pitch 60 is immediate and taken by the first body block.
    ASSERT_FALSE(noteEvents.empty());
    EXPECT_EQ(noteEvents[0].kind, Received::NoteOn);
    EXPECT_EQ(noteEvents[0].a, 60);
    EXPECT_EQ(noteEvents[0].due, 0u);
    EXPECT_EQ(noteEvents[0].delivered, r.bodyStart);

    struct Expect {
        Received::Kind kind;
        int pitch;
        int velocity;
        double t;
    };
    const std::vector<Expect> expected {
        { Received::NoteOn, 62, 80, 0.6 },   { Received::NoteOff, 62, 0, 0.7 },  { Received::NoteOn, 62, 81, 0.7 },
        { Received::NoteOff, 62, 0, 0.8 },   { Received::NoteOn, 64, 100, 0.9 }, { Received::NoteOn, 64, 50, 0.9 },
        { Received::NoteOn, 65, 70, 1.234567 }, { Received::NoteOff, 60, 0, 1.25 },
        { Received::NoteOff, 64, 0, 1.3 },   { Received::NoteOff, 64, 0, 1.3 },  { Received::NoteOff, 65, 0, 1.5 },
        { Received::NoteOn, 67, 60, 1.8 },   { Received::NoteOn, 69, 110, 2.0 }, { Received::NoteOff, 67, 0, 2.2 },
        { Received::NoteOff, 69, 0, 2.4 },
    };
    // Sort what arrived after the chase by due frame (the sequencer sends in
    // window order, so equal frames keep their order).
    std::vector<Received> timed(noteEvents.begin() + 1, noteEvents.end());
    std::stable_sort(timed.begin(), timed.end(), [](const Received& a, const Received& b) { return a.due < b.due; });
    ASSERT_GE(timed.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(timed[i].kind, expected[i].kind);
        EXPECT_EQ(timed[i].a, expected[i].pitch);
        if (expected[i].kind == Received::NoteOn) {
            EXPECT_EQ(timed[i].b, expected[i].velocity);
        }
        const std::int64_t want = frameOf(expected[i].t) - frameOf(0.5);
        EXPECT_EQ(static_cast<std::int64_t>(timed[i].due - r.bodyStart), want);
        EXPECT_EQ(timed[i].delivered, timed[i].due);
    }
    // Anything after that is the release when the render stopped the transport: note-offs only.
    for (std::size_t i = expected.size(); i < timed.size(); ++i)
        EXPECT_EQ(timed[i].kind, Received::NoteOff);

    // Controller rows: the chase applies only the last value of each controller
    // before the start (CC1 20, volume 64), later rows at their time.
    ASSERT_GE(ccValues.size(), 2u);
    EXPECT_EQ(ccValues[0], 20);
    EXPECT_EQ(ccValues[1], 30);
    const ControllerState* c = findControllerState(kFake);
    ASSERT_NE(c, nullptr);
    EXPECT_NEAR(c->volume.load(), (64.0 / 127) * (64.0 / 127), 1e-6);

    // The 4-ratchet step hit at 1.0 s: 0, 1500, 3000 and 4500 frames after the step start.
    // The sample-voice stage takes each at its own frame.
    ASSERT_EQ(taken.size(), 4u);
    const std::uint64_t stepStart = r.bodyStart + static_cast<std::uint64_t>(frameOf(1.0) - frameOf(0.5));
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(taken[k].event.clockFrame - stepStart, static_cast<std::uint64_t>(1500 * k));
        EXPECT_EQ(taken[k].frame, taken[k].event.clockFrame);
        EXPECT_EQ(taken[k].event.slot, &sampleSlot(4));
        EXPECT_EQ(taken[k].event.pitchedSlotNote, 0);
        EXPECT_EQ(taken[k].event.sequenced, 1);
    }
    stopSequencerThread();
    EXPECT_FALSE(isNoteSounding(kFake, 60));
}

TEST(SequencerRender, PatternStepRatchetsAndLoopedNotes)
{
    audiodev::startRenderOnly(48000, 512);
    FakeInstrument fake(BackendKind::InHouse, 900000, 999999);
    // One-bar pattern at 120 BPM: 2 s, 16 steps of 0.125 s.
    TransportState& t = transportState();
    t.patternLengthFrames.store(96000);
    t.patternLengthBeats.store(4.0);
    const SeqNote pn[] = { note(0.5, 0.75, 72, 100) };
    publishSeqSnapshot(nullptr, 0, pn, 1, 2.0, nullptr, 0, nullptr, 0);
    SeqStepHit hit;
    hit.step = 2;
    hit.slot = 7;
    hit.ratchets = 4;
    publishSeqStepSnapshot(&hit, 1, 16, 0.125);
    const SeqCtrlRow rows[] = { { 0.05, kFake, 1, 6 }, { 1.9, kFake, 1, 5 } };
    publishSeqCtrlSnapshot(nullptr, 0, rows, 2);

    std::vector<TakenHit> taken;
    taken.reserve(64);
    setLiveEventObserver(&onLiveEvent, &taken);
    const Render r = renderSeconds(0.0, 3.0, true);
    setLiveEventObserver(nullptr, nullptr);
    // The note plays once per cycle: at 0.5 s and, after the wrap at 2 s, at 2.5 s.
    std::vector<std::uint64_t> ons;
    std::vector<int> cc;
    for (const Received& e : fake.take()) {
        if (e.kind == Received::NoteOn && e.a == 72)
            ons.push_back(e.due - r.bodyStart);
        if (e.kind == Received::Cc && e.a == 1)
            cc.push_back(e.b);
    }
    EXPECT_EQ(ons, (std::vector<std::uint64_t> { 24000, 120000 }));
    // Controller rows once per cycle: the wrap applies (last, 2 s] and then [0, pos].
    EXPECT_EQ(cc, (std::vector<int> { 6, 5, 6 }));
    ASSERT_EQ(taken.size(), 8u); // two cycles of four ratchets, the second cycle's at 2 s + step 2
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(taken[k].frame - r.bodyStart, 12000u + 1500u * k);
        EXPECT_EQ(taken[4 + k].frame - r.bodyStart, 96000u + 12000u + 1500u * k);
    }
    stopSequencerThread();
}

TEST(SequencerRender, AStepAtTimeZeroSoundsOnceOnTheFirstRenderOfTheEngineClock)
{
    audiodev::startRenderOnly(48000, 512);
    stopSequencerThread();
    transportState().engineClock.store(0); // as the first render after start-up
    TransportState& t = transportState();
    t.patternLengthFrames.store(96000);
    t.patternLengthBeats.store(4.0);
    SeqSongStep steps[2];
    steps[0].start = 0.0;
    steps[0].slot = 3;
    steps[1].start = 0.5;
    steps[1].slot = 3;
    SeqStepHit hit;
    hit.step = 0;
    hit.slot = 5;
    std::vector<TakenHit> taken;
    taken.reserve(64);
    auto framesOf = [&](const Render& r) {
        std::vector<std::uint64_t> f;
        for (const TakenHit& h : taken) {
            EXPECT_EQ(h.event.sequenced, 1);
            f.push_back(h.frame - r.bodyStart);
        }
        taken.clear();
        return f;
    };
    setLiveEventObserver(&onLiveEvent, &taken);
    // Song mode: the first render starts at clock 0, the second later on.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        publishSeqSnapshot(nullptr, 0, nullptr, 0, 0.0, nullptr, 0, nullptr, 0);
        publishSeqSongStepSnapshot(steps, 2, 0.125);
        const Render r = renderSeconds(0.0, 1.0, false);
        if (pass == 0) {
            EXPECT_EQ(r.bodyStart, 0u);
        }
        EXPECT_EQ(framesOf(r), (std::vector<std::uint64_t> { 0, 24000 }));
    }
    // Pattern mode from clock 0: step 0 once per cycle, the seam at 2 s included.
    stopSequencerThread();
    transportState().engineClock.store(0);
    publishSeqSnapshot(nullptr, 0, nullptr, 0, 2.0, nullptr, 0, nullptr, 0);
    publishSeqStepSnapshot(&hit, 1, 16, 0.125);
    const Render r = renderSeconds(0.0, 3.0, true);
    EXPECT_EQ(r.bodyStart, 0u);
    EXPECT_EQ(framesOf(r), (std::vector<std::uint64_t> { 0, 96000 }));
    setLiveEventObserver(nullptr, nullptr);
    publishSeqStepSnapshot(nullptr, 0, 16, 0.125);
    publishSeqSongStepSnapshot(nullptr, 0, 0.125);
    stopSequencerThread();
}

// Published right after the render began, without waiting for the sequencer:
// the render waits until a pass has read the publication; a snapshot replacing
// one whose look-ahead is covered adds the steps after those already queued.
TEST(SequencerRender, StepsPublishedAsTheRenderBeginsSoundOnTheirFrames)
{
    audiodev::startRenderOnly(48000, 512);
    publishSeqSnapshot(nullptr, 0, nullptr, 0, 0.0, nullptr, 0, nullptr, 0);
    SeqSongStep steps[3];
    for (SeqSongStep& st : steps)
        st.slot = 3;
    steps[0].start = 0.25;
    steps[1].start = 0.5;
    steps[2].start = 0.75;
    std::vector<TakenHit> taken;
    taken.reserve(64);
    setLiveEventObserver(&onLiveEvent, &taken);
    struct Case {
        const char* name;
        int before, beforeCount; // the steps published before the render
        int after, afterCount;   // and right after it began
        std::vector<std::uint64_t> frames;
    };
    const Case cases[] = {
        { "nothing before", 0, 0, 0, 3, { 12000, 24000, 36000 } },
        { "covered before", 1, 1, 1, 2, { 24000, 36000 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        publishSeqSongStepSnapshot(steps + c.before, c.beforeCount, 0.125);
        ASSERT_TRUE(beginOfflineRender(0.0, 1.0, 0.0, false));
        const std::uint64_t bodyStart = transportState().engineClock.load() + offlinePrerollFrames();
        publishSeqSongStepSnapshot(steps + c.after, c.afterCount, 0.125);
        std::vector<float> buffer(2 * 512);
        while (renderOffline(buffer.data(), 512) > 0) {
        }
        finishOfflineRender();
        std::vector<std::uint64_t> frames;
        for (const TakenHit& h : taken)
            frames.push_back(h.frame - bodyStart);
        taken.clear();
        EXPECT_EQ(frames, c.frames);
    }
    setLiveEventObserver(nullptr, nullptr);
    publishSeqSongStepSnapshot(nullptr, 0, 0.125);
    stopSequencerThread();
}

TEST(SequencerRender, ExpressionPointsFollowTheirNote)
{
    audiodev::startRenderOnly(48000, 512);
    FakeInstrument fake(BackendKind::InHouse, 900000, 999999);
    const SeqExprPoint points[] = { { 0.1f, 0.5f, 1 }, { 0.0f, 1.0f, 0 }, { 0.5f, 0.2f, 2 } /* past the end */ };
    SeqNote n = note(0.25, 0.5, 60, 100);
    n.firstPoint = 0;
    n.pointCount = 3;
    publishSeqSnapshot(&n, 1, nullptr, 0, 0.0, points, 3, nullptr, 0);
    const Render r = renderSeconds(0.0, 1.0, false);
    std::vector<Received> ex;
    for (const Received& e : fake.take())
        if (e.kind == Received::Expression)
            ex.push_back(e);
    ASSERT_EQ(ex.size(), 2u);
    EXPECT_EQ(ex[0].b, 0); // pitch point at time 0: at the note's start frame
    EXPECT_EQ(ex[0].due - r.bodyStart, 12000u);
    EXPECT_FLOAT_EQ(ex[0].value, 1.0f);
    EXPECT_EQ(ex[1].b, 1);
    EXPECT_EQ(ex[1].due - r.bodyStart, 12000u + 4800u);
    stopSequencerThread();
}

TEST(SequencerRender, AStoppedSequencerIsNotWaitedFor)
{
    audiodev::startRenderOnly(48000, 512);
    publishSeqSnapshot(nullptr, 0, nullptr, 0, 0.0, nullptr, 0, nullptr, 0);
    stopSequencerThread();
    sequencerProgress().flushRequests.fetch_add(1); // a refresh after the stop: nobody will see it
    const Render r = renderSeconds(0.0, 0.5, false);
    EXPECT_EQ(r.frames, 24000u);
    EXPECT_EQ(offlineLateBlocks(), 0u);
}

TEST(SequencerRender, SequencedGatePadNoteStopsAtItsNoteOff)
{
    audiodev::startRenderOnly(48000, 512);
    std::vector<float> sample(48000, 0.5f);
    ASSERT_TRUE(loadPadSample(0, sample.data(), 48000, 1, 48000));
    PadParams params;
    params.note = 36;
    params.mode = 1; // gate
    setPadParams(0, params);
    SeqNote n;
    n.start = 0.1;
    n.end = 0.2;
    n.target = kPadSamplerTarget;
    n.pitch = 36;
    n.velocity = 127;
    publishSeqSnapshot(&n, 1, nullptr, 0, 0.0, nullptr, 0, nullptr, 0);
    ASSERT_TRUE(beginOfflineRender(0.0, 0.5, 0.0, false));
    std::vector<float> out(2 * 24000);
    int done = 0;
    while (done < 24000) {
        const int got = renderOffline(out.data() + 2 * done, std::min(512, 24000 - done));
        if (got <= 0)
            break;
        done += got;
    }
    finishOfflineRender();
    ASSERT_EQ(done, 24000);
    auto peak = [&](int from, int to) {
        float m = 0.0f;
        for (int i = from; i < to; ++i)
            m = std::max(m, std::fabs(out[2 * i]));
        return m;
    };
    EXPECT_GT(peak(4900, 9500), 0.01f);   // sounding between its note-on and note-off
    EXPECT_LT(peak(11000, 24000), 1e-6f); // released: silent well after 0.2 s
    stopSequencerThread();
}
