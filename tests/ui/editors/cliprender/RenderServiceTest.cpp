// The clip render service and its job: keys, bookkeeping, cache, previews, logs and fallbacks.
#include "devtools/hooks/PitchAnalysisCore.h"
#include "ui/editors/cliprender/ClipRenderService.h"
#include "ui/editors/cliprender/ClipStretchJob.h"

#include "AudioFixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

using namespace clipstretch;

namespace {

// Qt calls a message handler on whichever thread logs, so the list below is touched only under
// this lock.
std::mutex logMutex;
// Nothing clears the list, so lines from earlier tests stay in it. A check that counts lines needs
// a text that no other captured test writes.
QStringList logLines;

void captureLog(QtMsgType, const QMessageLogContext&, const QString& text)
{
    std::lock_guard<std::mutex> lock(logMutex);
    logLines << text;
}

QStringList logged()
{
    std::lock_guard<std::mutex> lock(logMutex);
    return logLines;
}

// Describes a mono render of everything from start to the end of the buffer. Tests use different
// starts to get different keys from one buffer, and hooks read the start back to tell the renders
// apart.
Params paramsFor(const Samples& audio, int outFrames, int mode = Tape, int start = 0)
{
    Params p;
    p.audio = audio;
    p.channels = 1;
    p.sampleRate = 44100;
    p.sourceStart = start;
    p.sourceFrames = int(audio->size()) - start;
    p.outputFrames = outFrames;
    p.mode = mode;
    return p;
}

// Renders that wait for the test to let them go (or for their cancel flag).
struct Gate {
    std::atomic<bool> open { false };
    std::atomic<int> started { 0 };
    std::mutex m;
    std::vector<int> order;
    Gate()
    {
        // The hook keeps a pointer to this Gate, so the Gate is declared before the service in
        // each test and is destroyed after it.
        setRenderHookForTesting([this](const Params& p) {
            {
                // Recorded before the counter goes up, so once waitStarted(n) has seen n renders,
                // their entries are in the list. The lock covers only this step, so that waiting
                // renders do not block each other.
                std::lock_guard<std::mutex> lock(m);
                order.push_back(p.sourceStart);
            }
            ++started;
            while (!open.load() && !renderCancelled())
                QThread::msleep(1);
            // Returns at least one sample, even for a render with no output frames.
            return std::vector<std::int16_t>(std::size_t(std::max(1, p.outputFrames)), 7);
        });
    }
    ~Gate() { setRenderHookForTesting(nullptr); }
    // Gives up after 20 s without failing by itself; the checks that follow in the test then show
    // the problem.
    void waitStarted(int n)
    {
        QElapsedTimer t;
        t.start();
        while (started.load() < n && t.elapsed() < 20000)
            QThread::msleep(1);
    }
};

Samples buffer(std::size_t n, std::int16_t v = 100)
{
    return std::make_shared<const std::vector<std::int16_t>>(n, v);
}

} // namespace

TEST(ClipRenderKey, tenFieldsAndTwoHashesMakeTheIdentity)
{
    // With no input both hashes are just the starting value. The one-byte case below pins the
    // order of the steps: first the exclusive or, then the multiplication.
    EXPECT_EQ(frameMapHash({}), 0x14650FB0739D0383ull);
    EXPECT_EQ(editsHash({}), 0x14650FB0739D0383ull);
    const unsigned char a = 'a';
    EXPECT_EQ(fnv1a(&a, 1), (0x14650FB0739D0383ull ^ 'a') * 1099511628211ull);

    const auto audio = buffer(1000);
    Params p = paramsFor(audio, 500);
    const Key k = makeKey(p);
    // The source is identified by the address of its sample vector, not by its contents, so a key
    // has meaning only while that vector lives.
    EXPECT_EQ(k.source, std::uint64_t(reinterpret_cast<std::uintptr_t>(audio.get())));
    // In tape mode the edits take no part, and the field is 0 rather than the hash of an empty
    // list.
    EXPECT_EQ(k.editsHash, 0u);
    Params q = p;
    q.focusFrame = 20; // not part of the key
    EXPECT_EQ(makeKey(q), k);
    q.semitones = std::nan("");
    // NaN is not equal to itself, so a key that holds one does not even match a second key made
    // from the same parameters.
    EXPECT_FALSE(makeKey(q) == makeKey(q));
    q = p;
    q.frameMap.points = { { 0, 0 }, { 500, 1000 } };
    EXPECT_FALSE(makeKey(q) == k);

    Params e = p;
    e.mode = PitchEdits;
    e.edits = { { 0.1, 0.2, 1.0, 0.0, 3.0 } };
    Params f = e;
    f.edits[0].tune = -5.0; // the fifth value takes no part
    EXPECT_EQ(makeKey(e), makeKey(f));
    EXPECT_NE(makeKey(e).editsHash, 0u);
    f.edits[0].steady = 0.5;
    EXPECT_FALSE(makeKey(e) == makeKey(f));
}

TEST(ClipRenderService, runsAtMostHalfTheProcessorsUpToThree)
{
    // Half the processor count, rounded down and held between 1 and 3: 5 gives 2, 0 still gives 1,
    // and 16 stops at 3.
    const std::pair<int, int> table[] = { { 0, 1 }, { 1, 1 }, { 2, 1 }, { 3, 1 }, { 4, 2 }, { 5, 2 }, { 6, 3 }, { 16, 3 } };
    for (const auto& [ideal, max] : table)
        EXPECT_EQ(ClipRenderService::maxRunningFor(ideal), max) << ideal;
}

TEST(ClipRenderService, equalKeysShareOneRenderAndTheListenerHearsOnce)
{
    Gate gate;
    ClipRenderService service(1);
    int heard = 0;
    service.setListener([&](const Key&) { ++heard; });
    const auto audio = buffer(2000);
    const Params p = paramsFor(audio, 1000);
    const Key k = makeKey(p);
    // Two requesters ask for the same key, the second of them twice. That must leave one pending
    // render and each requester listed once.
    service.request(k, p, 1);
    service.request(k, p, 2);
    service.request(k, p, 2);
    EXPECT_EQ(service.pendingCount(), 1);
    EXPECT_EQ(service.busyRequesters(), (std::vector<std::int32_t> { 1, 2 }));
    gate.waitStarted(1);
    // Progress is 0 for a render that has not advanced; a key the service does not know gives -1,
    // as the next test checks.
    EXPECT_DOUBLE_EQ(service.progress(k), 0.0);
    gate.open = true;
    ASSERT_TRUE(service.waitIdle(20000));
    // Read straight after waitIdle, so the listener must have been called by the time waitIdle
    // returns.
    EXPECT_EQ(heard, 1);
    ASSERT_TRUE(service.cached(k));
    EXPECT_EQ(service.cached(k)->size(), 1000u);
    service.request(k, p, 3); // answered from the cache
    EXPECT_EQ(service.pendingCount(), 0);
}

TEST(ClipRenderService, requestsStartInOrderAndASwitchedIdCancelsOrDrops)
{
    // One render runs at a time and the Gate holds it, so the queue can be examined at rest. Each
    // nonzero requester wants one key at a time: asking for another withdraws it from the former
    // key. Requests with id 0 stay queued and do not show up among the busy requesters.
    Gate gate;
    ClipRenderService service(1);
    const auto audio = buffer(4000);
    const Params a = paramsFor(audio, 100, Tape, 0), b = paramsFor(audio, 100, Tape, 10),
                 c = paramsFor(audio, 100, Tape, 20), d = paramsFor(audio, 100, Tape, 30);
    EXPECT_DOUBLE_EQ(service.progress(makeKey(a)), -1.0);
    service.request(makeKey(a), a, 7); // starts
    service.request(makeKey(b), b, 8); // queued
    service.request(makeKey(c), c, 0); // queued, kept
    EXPECT_DOUBLE_EQ(service.progress(makeKey(b)), 0.0);
    // Render a must be inside the hook before requester 7 moves on, so that the switch meets a
    // running render and not a queued one.
    gate.waitStarted(1);
    service.request(makeKey(d), d, 7); // 7 leaves a: cancelled
    service.request(makeKey(a), a, 8); // 8 leaves b (dropped), a is cancelled: queued anew
    EXPECT_DOUBLE_EQ(service.progress(makeKey(b)), -1.0);
    EXPECT_EQ(service.pendingCount(), 4); // cancelled a, c, d, a again
    EXPECT_EQ(service.busyRequesters(), (std::vector<std::int32_t> { 7, 8 }));
    gate.open = true;
    ASSERT_TRUE(service.waitIdle(20000));
    // The numbers are the source starts. 10 is absent because b was dropped before it could start,
    // and 0 appears twice because a was cancelled and then rendered afresh.
    EXPECT_EQ(gate.order, (std::vector<int> { 0, 20, 30, 0 }));
    EXPECT_TRUE(service.cached(makeKey(c)));
    EXPECT_TRUE(service.cached(makeKey(a)));
    EXPECT_FALSE(service.cached(makeKey(b)));

    service.request(makeKey(a), Params {}, 1); // no samples: nothing
    EXPECT_EQ(service.pendingCount(), 0);
}

TEST(ClipRenderService, theCacheEvictsTheOldestUnheldEntryAndForgetsFreedSources)
{
    setRenderHookForTesting([](const Params& p) { return std::vector<std::int16_t>(std::size_t(p.outputFrames), 1); });
    ClipRenderService service(1);
    // The bound is in bytes: 3000 samples of 2 bytes each.
    service.setCacheBoundForTesting(2 * 3000); // three renders of 1000 samples
    auto audio = buffer(5000);
    std::vector<Key> keys;
    for (int i = 0; i < 3; ++i) {
        const Params p = paramsFor(audio, 1000, Tape, i);
        keys.push_back(makeKey(p));
        service.request(keys.back(), p, 0);
        // Waiting after each request fixes the age order of the entries as 0, 1, 2.
        ASSERT_TRUE(service.waitIdle(20000));
    }
    // Reading an entry also renews its age, so the order becomes 1, 2, 0 and the fourth render
    // pushes out entry 1.
    Samples held = service.cached(keys[0]); // 0 is now the newest and held
    Params p4 = paramsFor(audio, 1000, Tape, 3);
    service.request(makeKey(p4), p4, 0);
    // Drops this extra reference to the source. With it in place, the reset of audio further down
    // would not free the buffer.
    p4.audio.reset();
    ASSERT_TRUE(service.waitIdle(20000));
    EXPECT_EQ(service.cacheSizeForTesting(), 3u);
    EXPECT_TRUE(service.cached(keys[0]));
    EXPECT_FALSE(service.cached(keys[1]));
    EXPECT_TRUE(service.cached(keys[2]));

    // The source goes: its renders are never served again, whatever lands at its address.
    audio.reset();
    // The test still holds the render of keys[0], but that does not help: what counts is whether
    // the source is alive.
    EXPECT_FALSE(service.cached(keys[0]));
    EXPECT_FALSE(service.cached(keys[2]));
    setRenderHookForTesting(nullptr);
}

TEST(ClipRenderService, waitIdleReportsATimeOutAndIdleness)
{
    Gate gate;
    ClipRenderService service(1);
    // A timeout of 0 only asks for the present state: true with nothing to do, and false below
    // while the Gate holds a render.
    EXPECT_TRUE(service.waitIdle(0));
    const auto audio = buffer(100);
    const Params p = paramsFor(audio, 10);
    service.request(makeKey(p), p, 1);
    EXPECT_FALSE(service.waitIdle(0));
    gate.open = true;
    EXPECT_TRUE(service.waitIdle(20000));
}

TEST(ClipRenderService, quitCancelsEveryRenderAndWaitsAtMostItsBound)
{
    // Declared outside the block of the service because the hook writes to it from a render
    // thread.
    std::atomic<bool> stuckRunning { false };
    setRenderHookForTesting([&](const Params& p) {
        if (p.sourceStart == 1) { // ignores its cancel flag for a while
            // Tells the test that the stuck render has really begun; shutting down earlier might
            // cancel it before it could get stuck.
            stuckRunning = true;
            QThread::msleep(2500);
            stuckRunning = false;
        }
        while (!renderCancelled())
            QThread::msleep(1);
        return std::vector<std::int16_t>(1, 0);
    });
    {
        // Two renders may run at once, so a and b start and c waits in the queue. The block ends
        // the service before the hook is taken away.
        ClipRenderService service(2);
        const auto audio = buffer(100);
        const Params a = paramsFor(audio, 10, Tape, 0), b = paramsFor(audio, 10, Tape, 1), c = paramsFor(audio, 10, Tape, 2);
        service.request(makeKey(a), a, 1);
        service.request(makeKey(b), b, 2);
        service.request(makeKey(c), c, 3);
        QElapsedTimer t;
        t.start();
        while (!stuckRunning && t.elapsed() < 20000)
            QThread::msleep(1);
        // 200 ms are far less than the 2500 ms sleep, so the result must be false and the render
        // must still be running afterwards.
        EXPECT_FALSE(service.shutDown(200)); // the stuck render is not waited for to its end
        EXPECT_TRUE(stuckRunning.load());
        service.request(makeKey(c), c, 4); // closed: nothing new starts
        EXPECT_EQ(service.pendingCount(), 2);
    }
    setRenderHookForTesting(nullptr);
}

TEST(ClipRenderJob, previewWindowsOfLongRenders)
{
    const auto audio = buffer(44100 * 70);
    struct Case {
        const char* name;
        int outSeconds, focus, mode;
        bool bent;
        bool preview;
        int start, lead, frames;
    };
    // Previews begin at 40 s of output and cover 20 s from the focus. With the focus at 59 s of
    // 60, the window is moved back to start at 40 s. Half a second of lead, 22050 frames, goes
    // before it and is added to its length; at 0 there is no room for a lead.
    const Case cases[] = {
        { "39 s", 39, 0, Beats, false, false, 0, 0, 0 },
        { "40 s at 0", 40, 0, Beats, false, true, 0, 0, 44100 * 20 },
        { "60 s near the end", 60, 44100 * 59, Tones, false, true, 44100 * 40, 22050, 44100 * 20 + 22050 },
        { "no focus", 60, -1, Beats, false, false, 0, 0, 0 },
        { "pitch edits", 60, 0, PitchEdits, false, false, 0, 0, 0 },
        { "bent map", 60, 0, Tape, true, false, 0, 0, 0 },
    };
    for (const auto& c : cases) {
        Params p = paramsFor(audio, 44100 * c.outSeconds, c.mode);
        // Half as many source frames as output frames, so the render stretches to double length.
        p.sourceFrames = 44100 * c.outSeconds / 2;
        p.focusFrame = c.focus;
        // A straight map would put output frame 1000 at source frame 500. 700.2 is far off that
        // line, so the map counts as bent and there is no preview.
        if (c.bent)
            p.frameMap.points = { { 0, 0 }, { 1000, 700.2 }, { double(p.outputFrames), double(p.sourceFrames) } };
        Params pv;
        std::int32_t start = -1, lead = -1;
        ASSERT_EQ(previewParams(p, pv, start, lead), c.preview) << c.name;
        if (!c.preview)
            continue;
        EXPECT_EQ(start, c.start) << c.name;
        EXPECT_EQ(lead, c.lead) << c.name;
        EXPECT_EQ(pv.outputFrames, c.frames) << c.name;
        EXPECT_EQ(pv.focusFrame, -1);
        EXPECT_TRUE(pv.frameMap.points.empty());
    }
    FrameMap almost;
    // Frame 1000 should map to 500, and being 0.09 off is still taken as straight.
    almost.points = { { 0, 0 }, { 1000, 500.09 }, { 2000, 1000 } };
    EXPECT_TRUE(FrameMap::isStraight(almost));
}

TEST(ClipRenderJob, aLongBeatsRenderGivesItsPreviewBeforeItsResult)
{
    const int rate = 44100;
    std::vector<float> mono(std::size_t(rate * 48));
    // A 220 Hz tone that is louder for the first 2000 frames of each half second, at 0.45 against
    // 0.21, which gives the beats mode regular attacks to find.
    for (std::size_t i = 0; i < mono.size(); ++i)
        mono[i] = 0.3f * float(std::sin(2 * M_PI * 220.0 * double(i) / rate)) * (i % 22050 < 2000 ? 1.5f : 0.7f);
    const auto audio = fixtures::toPcm(mono, 2);
    ClipRenderService service(2);
    Params p;
    p.audio = audio;
    p.channels = 2;
    p.sampleRate = rate;
    p.sourceFrames = int(mono.size());
    p.outputFrames = int(mono.size() * 1.25); // 60 s
    p.mode = Beats;
    // With 60 s of output and a focus at 10 s, the render meets the conditions for a preview.
    p.focusFrame = rate * 10;
    const Key k = makeKey(p);
    QStringList heard;
    service.setListener([&](const Key& key) {
        ASSERT_EQ(key, k);
        // The finished result is looked up first, so the word preview means that only the partial
        // render was there at the time of the call.
        heard << (service.cached(k) ? "result" : service.partial(k) ? "preview" : "nothing");
    });
    service.request(k, p, 1);
    ASSERT_TRUE(service.waitIdle(240000));
    EXPECT_EQ(heard, (QStringList { "preview", "result" }));
    ASSERT_TRUE(service.cached(k));
    // The vector is interleaved, so its size is frames times the 2 channels.
    EXPECT_EQ(service.cached(k)->size(), std::size_t(p.outputFrames) * 2);
    EXPECT_FALSE(service.partial(k)); // previews end with their run
}

TEST(ClipRenderJob, aFailedKeepPitchRenderIsLoggedAndGivesTheTapeRender)
{
    qInstallMessageHandler(captureLog);
    // Makes renders in beats mode fail on purpose. The service must then store the tape render
    // under the key of the beats request, so the caller still finds a result where it looks.
    setRenderFailureForTesting(Beats);
    std::vector<float> mono = fixtures::sine(500.0, 0.5, 44100, 0.4f);
    const auto audio = fixtures::toPcm(mono, 1);
    ClipRenderService service(1);
    Params p = paramsFor(audio, 30000, Beats);
    const Key k = makeKey(p);
    service.request(k, p, 1);
    ASSERT_TRUE(service.waitIdle(60000));
    Params tape = p;
    // Rendering the same parameters directly in tape mode gives the expected samples.
    tape.mode = Tape;
    ASSERT_TRUE(service.cached(k));
    EXPECT_EQ(*service.cached(k), renderClip(tape));
    EXPECT_TRUE(logged().contains("clipstretch: keep-pitch render failed (forced failure); keeping the tape render"));

    // Now the tape render itself fails, which leaves nothing to fall back on. The result keeps its
    // length of 300 samples, all zero.
    setRenderFailureForTesting(Tape);
    Params t2 = paramsFor(audio, 300, Tape, 5);
    service.request(makeKey(t2), t2, 1);
    ASSERT_TRUE(service.waitIdle(60000));
    EXPECT_EQ(*service.cached(makeKey(t2)), std::vector<std::int16_t>(300, 0)); // the fallback failed too: silence
    // -1 matches none of the modes and so turns the forced failure off. The setting and the
    // message handler are global and would otherwise reach into later tests.
    setRenderFailureForTesting(-1);
    qInstallMessageHandler(nullptr);
}

TEST(ClipRenderJob, theStretchLogWritesStartAndEndLines)
{
    // Set before the service is created, and it stays set for the rest of the process.
    qputenv("MORVELLAN_STRETCH_LOG", "1");
    qInstallMessageHandler(captureLog);
    Gate gate;
    ClipRenderService service(1);
    const auto audio = buffer(4410);
    const Params a = paramsFor(audio, 4410, Tape, 0);
    const Params b = paramsFor(audio, 2000, Tones, 10);
    service.request(makeKey(a), a, 1);
    gate.waitStarted(1);
    // The same requester asks for a different key, which cancels a. That lets a leave the Gate
    // although it is still closed, and b gets the only slot.
    service.request(makeKey(b), b, 1); // a is cancelled
    gate.waitStarted(2);
    gate.open = true;
    ASSERT_TRUE(service.waitIdle(20000));
    const QStringList lines = logged();
    EXPECT_TRUE(lines.contains("clipstretch: run 1 start (4410 frames, mode 0, 0.00 st)")) << lines.join("\n").toStdString();
    EXPECT_TRUE(lines.contains("clipstretch: run 2 start (2000 frames, mode 2, 0.00 st)"));
    // The elapsed time varies from run to run, so the pattern accepts any number of milliseconds
    // and the check is that exactly one such line exists.
    EXPECT_EQ(lines.filter(QRegularExpression("^clipstretch: run 1 cancelled after \\d+ ms$")).size(), 1);
    EXPECT_EQ(lines.filter(QRegularExpression("^clipstretch: run 2 done after \\d+ ms$")).size(), 1);
    EXPECT_FALSE(service.cached(makeKey(a)));
    qInstallMessageHandler(nullptr);
}

TEST(ClipRenderJob, aThrowingPreviewIsLoggedAndTheFullRenderGoesOn)
{
    qInstallMessageHandler(captureLog);
    setPreviewFailureForTesting(true);
    // Stands in for the full render, so a 45 s result costs almost nothing and only the handling
    // of the failed preview is tested.
    setRenderHookForTesting([](const Params& p) { return std::vector<std::int16_t>(std::size_t(p.outputFrames), 3); });
    ClipRenderService service(1);
    const auto audio = buffer(44100 * 30);
    Params p = paramsFor(audio, 44100 * 45, Tones);
    // 45 s of output and a focus that is set: without both, no preview would be tried and the
    // forced failure would not occur.
    p.focusFrame = 0;
    service.request(makeKey(p), p, 1);
    ASSERT_TRUE(service.waitIdle(20000));
    EXPECT_TRUE(service.cached(makeKey(p)));
    EXPECT_TRUE(logged().contains("clipstretch: preview render failed (forced preview failure)"));
    setPreviewFailureForTesting(false);
    setRenderHookForTesting(nullptr);
    qInstallMessageHandler(nullptr);
}

TEST(ClipRenderJob, modesTapeAndPitchEditsKeepUnchangedSamples)
{
    const auto audio = buffer(1000, 1234);
    Params tape = paramsFor(audio, 1000, Tape);
    EXPECT_EQ(renderClip(tape), *audio); // a straight map of equal length copies
    // Such a tiny transposition counts as none, so the samples are still copied exactly.
    tape.semitones = 0.0000005;
    EXPECT_EQ(renderClip(tape), *audio);
    // Only 10 frames are left after frame 990, but 100 are asked for. The render gives silence of
    // the requested length instead of reading past the end.
    Params missing = paramsFor(audio, 50, Tape, 990);
    missing.sourceFrames = 100; // beyond the source
    EXPECT_EQ(renderClip(missing), std::vector<std::int16_t>(50, 0));

    pitchedit::installPitchAnalysisCore();
    // 63 frames are too few for the pitch renderer, so the edit has no effect and the samples come
    // back as they were.
    Params edits = paramsFor(buffer(63, 99), 63, PitchEdits);
    edits.edits = { { 0.0, 1.0, 2.0, 0.0, 0.0 } };
    EXPECT_EQ(renderClip(edits), std::vector<std::int16_t>(63, 99));
    // Pitch edit mode with an empty list of edits copies the source too.
    Params none = paramsFor(audio, 1000, PitchEdits);
    EXPECT_EQ(renderClip(none), *audio);
}

TEST(ClipRenderService, analysesAnswerAtOnceOnAHitAndLaterOnAMiss)
{
    pitchedit::installPitchAnalysisCore();
    ClipRenderService service(1);
    // One buffer serves all the calls below, since the results are found again by their source
    // buffer.
    const auto audio = fixtures::toPcm(fixtures::sine(220.0, 0.5, 44100, 0.3f), 1);
    std::shared_ptr<const pitchedit::Analysis> got;
    service.startAnalysis(audio, 1, 44100, [&](std::shared_ptr<const pitchedit::Analysis> a) { got = a; });
    // On a miss the callback must not run inside startAnalysis. It is delivered through the event
    // loop, which is why the test processes events until the result arrives.
    EXPECT_FALSE(got);
    QElapsedTimer t;
    t.start();
    while (!got && t.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(got);
    std::shared_ptr<const pitchedit::Analysis> again;
    service.startAnalysis(audio, 1, 44100, [&](std::shared_ptr<const pitchedit::Analysis> a) { again = a; });
    // No events are processed in between, so on a hit the callback must have run before
    // startAnalysis returned, with the same object as before.
    EXPECT_EQ(again.get(), got.get());

    soundpieces::Pieces pieces;
    service.startPieces(audio, 1, 44100, [&](soundpieces::Pieces p) { pieces = p; });
    t.restart();
    while (!pieces && t.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(pieces);
    // The delivered pieces are also the ones stored for this buffer, so a direct lookup finds the
    // same object.
    EXPECT_EQ(pieces.get(), soundpieces::cachedPieces(audio).get());
}
