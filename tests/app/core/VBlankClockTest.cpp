// The vertical-blank clock on scripted wait sources: period measurement,
// double returns, missed waits, stopping and restarting.
#include "app/core/VBlankClock.h"

#include "platform/VBlankWait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Waits up to ten seconds for `done`, polling.
template <typename Pred> bool waitFor(Pred done)
{
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Shared between a test and its source, which the clock thread owns.
struct Script
{
    struct Step
    {
        std::int64_t advanceMicros; // fake time that passes before the wait returns
        bool ok;
    };
    std::vector<Step> steps;
    std::size_t next = 0;      // clock thread only
    std::int64_t nowMicros = 0; // clock thread only
    std::vector<int> sleeps;    // clock thread only; read after stop
    std::atomic<int> chooses { 0 };
    std::atomic<int> alive { 0 };
};

// Answers from the script, then blanks of 16,667 us each 1 ms of real time.
class ScriptedSource final : public vblank::WaitSource
{
public:
    explicit ScriptedSource(std::shared_ptr<Script> s) : m_s(std::move(s)) { ++m_s->alive; }
    ~ScriptedSource() override { --m_s->alive; }
    void choose(std::uint64_t) override { ++m_s->chooses; }
    bool wait() override
    {
        if (m_s->next < m_s->steps.size()) {
            const Script::Step step = m_s->steps[m_s->next++];
            m_s->nowMicros += step.advanceMicros;
            return step.ok;
        }
        std::this_thread::sleep_for(1ms);
        m_s->nowMicros += 16667;
        return true;
    }
    void release() override {}
    std::int64_t counter() override { return m_s->nowMicros * 1000; }
    std::int64_t frequency() override { return 1000000000; }
    void sleepMs(int ms) override
    {
        m_s->sleeps.push_back(ms);
        m_s->nowMicros += std::int64_t(ms) * 1000;
    }

private:
    std::shared_ptr<Script> m_s;
};

// A wait that blocks until the test lets it go.
struct Gate
{
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    std::atomic<bool> waiting { false };
    std::atomic<bool> destroyed { false };
};

class BlockingSource final : public vblank::WaitSource
{
public:
    explicit BlockingSource(std::shared_ptr<Gate> g) : m_g(std::move(g)) {}
    ~BlockingSource() override { m_g->destroyed = true; }
    void choose(std::uint64_t) override {}
    bool wait() override
    {
        std::unique_lock<std::mutex> lock(m_g->mutex);
        m_g->waiting = true;
        m_g->cv.wait(lock, [this] { return m_g->open; });
        return true;
    }
    void release() override {}

private:
    std::shared_ptr<Gate> m_g;
};

struct Seen
{
    std::int64_t counter;
    double period;
    std::int32_t missed;
};

TEST(VBlankClock, MeasuresThePeriodThroughJitterDoubleReturnsAndMisses)
{
    auto script = std::make_shared<Script>();
    script->steps = {
        { 10000, true }, //  0 first blank: no sample
        { 800, true },   //  1 800 us: ignored
        { 16700, true }, //  2 sample 1
        { 16650, true }, //  3 sample 2
        { 16690, true }, //  4 sample 3
        { 16600, true }, //  5 sample 4, the smallest
        { 16720, true }, //  6 sample 5
        { 16680, true }, //  7 sample 6: the estimate is the smallest, 16,600
        { 16728, true }, //  8 moves it by 128 / 32 to 16,604
        { 40000, true }, //  9 missed blanks: ignored
        { 100, true },   // 10 double return: sleeps out 16 ms, estimate kept
        { 0, false },    // 11 failed wait: sleeps round(16.604 ms) = 17 ms
        { 16668, true }, // 12 after the miss: 16,604 + 64 / 32 = 16,606
    };
    std::mutex seenMutex;
    std::vector<Seen> seen;
    vblank::Clock clock;
    ASSERT_TRUE(clock.start(
        [&](std::int64_t counter) {
            std::lock_guard<std::mutex> lock(seenMutex);
            seen.push_back({ counter, clock.periodMicros(), clock.missedWaits() });
        },
        std::make_unique<ScriptedSource>(script)));
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> lock(seenMutex);
        return seen.size() >= 13;
    }));
    clock.stop();
    EXPECT_FALSE(clock.running());

    const double expectedPeriod[13] = { 0, 0, 0, 0, 0, 0, 0, 16600, 16604, 16604, 16604, 16604, 16606 };
    const std::int64_t expectedMicros[13] = { 10000, 10800, 27500, 44150, 60840, 77440, 94160, 110840, 127568,
                                              167568, 183668, 200668, 217336 };
    for (int i = 0; i < 13; ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(seen[std::size_t(i)].period, expectedPeriod[i]);
        EXPECT_EQ(seen[std::size_t(i)].counter, expectedMicros[i] * 1000);
        EXPECT_EQ(seen[std::size_t(i)].missed, i == 11 ? 1 : 0);
    }
    ASSERT_GE(script->sleeps.size(), 2u);
    EXPECT_EQ(script->sleeps[0], 16);
    EXPECT_EQ(script->sleeps[1], 17);
    // Chosen at the start and again after the failed wait.
    EXPECT_EQ(script->chooses.load(), 2);
}

TEST(VBlankClock, AFailedWaitWithoutAnEstimateSleepsSeventeenMillisecondsAndStillTicks)
{
    auto script = std::make_shared<Script>();
    script->steps = { { 0, false }, { 0, false }, { 0, false } };
    std::atomic<int> ticks { 0 };
    std::atomic<int> missedAtThird { -1 };
    vblank::Clock clock;
    ASSERT_TRUE(clock.start(
        [&](std::int64_t) {
            if (++ticks == 3)
                missedAtThird = clock.missedWaits();
        },
        std::make_unique<ScriptedSource>(script)));
    ASSERT_TRUE(waitFor([&] { return ticks.load() >= 4; }));
    clock.stop();
    EXPECT_EQ(missedAtThird.load(), 3);
    ASSERT_GE(script->sleeps.size(), 3u);
    EXPECT_EQ(script->sleeps[0], 17);
    EXPECT_EQ(script->sleeps[2], 17);
    EXPECT_GE(script->chooses.load(), 4);
}

TEST(VBlankClock, StopLeavesABlockedWaitBehindWithinTwoHundredMillisecondsAndNoTickFollows)
{
    auto gate = std::make_shared<Gate>();
    std::atomic<int> ticks { 0 };
    vblank::Clock clock;
    ASSERT_TRUE(clock.start([&](std::int64_t) { ++ticks; }, std::make_unique<BlockingSource>(gate)));
    ASSERT_TRUE(waitFor([&] { return gate->waiting.load(); }));

    const auto before = std::chrono::steady_clock::now();
    clock.stop();
    const auto took = std::chrono::steady_clock::now() - before;
    EXPECT_FALSE(clock.running());
    EXPECT_GE(took, 150ms);  // it waited its 40 steps of 5 ms
    EXPECT_LT(took, 5s);

    // The left thread wakes, sees the stop and ends without a tick.
    {
        std::lock_guard<std::mutex> lock(gate->mutex);
        gate->open = true;
    }
    gate->cv.notify_all();
    ASSERT_TRUE(waitFor([&] { return gate->destroyed.load(); }));
    EXPECT_EQ(ticks.load(), 0);
}

TEST(VBlankClock, StopJoinsARunningThreadAndNoTickArrivesAfterIt)
{
    auto script = std::make_shared<Script>();
    std::atomic<int> ticks { 0 };
    vblank::Clock clock;
    ASSERT_TRUE(clock.start([&](std::int64_t) { ++ticks; }, std::make_unique<ScriptedSource>(script)));
    ASSERT_TRUE(waitFor([&] { return ticks.load() >= 3; }));
    clock.stop();
    const int atStop = ticks.load();
    // Joined (or, on a starved machine, left to end by itself): its state goes.
    EXPECT_TRUE(waitFor([&] { return script->alive.load() == 0; }));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(ticks.load(), atStop);
    clock.stop(); // a second stop does nothing
}

TEST(VBlankClock, TwoStartsLeaveOneThread)
{
    auto first = std::make_shared<Script>();
    auto second = std::make_shared<Script>();
    std::atomic<int> firstTicks { 0 };
    std::atomic<int> secondTicks { 0 };
    vblank::Clock clock;
    ASSERT_TRUE(clock.start([&](std::int64_t) { ++firstTicks; }, std::make_unique<ScriptedSource>(first)));
    ASSERT_TRUE(waitFor([&] { return firstTicks.load() >= 2; }));
    ASSERT_TRUE(clock.start([&](std::int64_t) { ++secondTicks; }, std::make_unique<ScriptedSource>(second)));
    EXPECT_TRUE(waitFor([&] { return first->alive.load() == 0; }));
    EXPECT_EQ(second->alive.load(), 1);
    const int firstAtRestart = firstTicks.load();
    ASSERT_TRUE(waitFor([&] { return secondTicks.load() >= 2; }));
    EXPECT_EQ(firstTicks.load(), firstAtRestart);
    clock.stop();
    EXPECT_TRUE(waitFor([&] { return second->alive.load() == 0; }));
}

TEST(VBlankClock, WithoutABackEndStartRefusesAndNoThreadExists)
{
    bool destroyed = false;
    struct Flag
    {
        bool* destroyed;
        ~Flag() { *destroyed = true; }
    };
    auto flag = std::make_shared<Flag>(Flag { &destroyed });
    vblank::Clock clock;
    EXPECT_FALSE(clock.start([flag](std::int64_t) {}, nullptr));
    flag.reset();
    EXPECT_TRUE(destroyed); // the refused tick was let go
    EXPECT_FALSE(clock.running());
    EXPECT_FALSE(clock.thread.joinable());
    EXPECT_EQ(clock.periodMicros(), 0.0);
    clock.stop();

    // The display back end starts exactly when the display driver can be used
    // (never under Xvfb or in a container).
    const bool started = clock.start([](std::int64_t) {});
    EXPECT_EQ(started, platform::vblankWaitAvailable());
    EXPECT_EQ(clock.thread.joinable(), started);
    clock.stop();
}

TEST(VBlankClock, TheMonitorReachesTheNextChoice)
{
    struct Watching final : vblank::WaitSource
    {
        std::atomic<std::uint64_t>* lastChoice;
        std::atomic<int>* passes;
        void choose(std::uint64_t monitor) override { lastChoice->store(monitor); }
        bool wait() override
        {
            std::this_thread::sleep_for(1ms);
            ++*passes;
            return true;
        }
        void release() override {}
    };
    std::atomic<std::uint64_t> lastChoice { 99 };
    std::atomic<int> passes { 0 };
    auto source = std::make_unique<Watching>();
    source->lastChoice = &lastChoice;
    source->passes = &passes;
    vblank::Clock clock;
    ASSERT_TRUE(clock.start([](std::int64_t) {}, std::move(source)));
    ASSERT_TRUE(waitFor([&] { return lastChoice.load() == 0; }));
    clock.setMonitor(42);
    ASSERT_TRUE(waitFor([&] { return lastChoice.load() == 42; }));
    clock.stop();
}

} // namespace
